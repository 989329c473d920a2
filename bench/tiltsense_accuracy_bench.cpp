// The orientation unit on the generator's validation or test pages
// (units/tiltsense/modelgen/pages.py), each turned to the four angles and
// passed through the unit's entry: right / wrong / undecided per angle,
// face and resolution, and the time per page. When tesseract is installed
// (Debian's tesseract-ocr with tesseract-ocr-osd) the same turned pages go
// through `tesseract --psm 0` for comparison. A timing harness, not a test:
//
//   bench_tiltsense_accuracy <pages folder> [--shard K/N] [--no-tesseract] [--models <dic_DL folder>]
//   bench_tiltsense_accuracy --merge <result files...>
//
// Every detection prints one "[ result ]" line; --merge sums such lines
// from several shards (run side by side, one detection per process).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "rowcode/row_code.h"
#include "imagecodec/image_file.h"
#include "entry_answer.h"
#include "page_set.h"
#include "testkit/run_program.h"
#include "tiltsense_unit.h"

namespace {

namespace fs = std::filesystem;
using tiltsense::testing_support::Figures;
using tiltsense::testing_support::Outcome;
using tiltsense::testing_support::SetPage;

const char* const kTesseract = "/usr/bin/tesseract";

struct Result {
    SetPage page;
    int angle = 0;
    Outcome unit = Outcome::Undecided, tesseract = Outcome::Undecided;
    double unitMs = 0.0, tesseractMs = -1.0;  // -1: tesseract not run
};

const char* Name(Outcome o) { return o == Outcome::Right ? "right" : o == Outcome::Wrong ? "wrong" : "undecided"; }
Outcome Parse(const std::string& s) {
    return s == "right" ? Outcome::Right : s == "wrong" ? Outcome::Wrong : Outcome::Undecided;
}

// tesseract's "Rotate: R" turns the page clockwise by R degrees to make it
// upright; a page whose content was turned clockwise by `angle` needs
// (360 - angle) % 360. No answer (too few characters) is undecided.
Outcome TesseractOutcome(const std::string& osd, int angle) {
    const size_t at = osd.find("Rotate:");
    if (at == std::string::npos) return Outcome::Undecided;
    const int rotate = std::atoi(osd.c_str() + at + 7);
    return rotate == (360 - angle) % 360 ? Outcome::Right : Outcome::Wrong;
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Summarize(const std::vector<Result>& results) {
    Figures unit, tesseract;
    std::vector<double> unitMs, tesseractMs;
    for (const Result& r : results) {
        unit.Add(r.page, r.angle, r.unit, -1);
        unitMs.push_back(r.unitMs);
        if (r.tesseractMs >= 0) {
            tesseract.Add(r.page, r.angle, r.tesseract, -1);
            tesseractMs.push_back(r.tesseractMs);
        }
    }
    std::printf("\n== the unit, through its entry (instruction level %s)\n",
                rowcode::SimdLevelName(rowcode::AllowedSimdLevel()));
    unit.Print();
    auto times = [](const char* who, std::vector<double> v) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        std::printf("[ time    ] %-10s mean %.0f ms, median %.0f ms, slowest %.0f ms per page (%zu pages)\n", who,
                    sum / v.size(), v[v.size() / 2], v.back(), v.size());
    };
    if (!tesseractMs.empty()) {
        std::printf("\n== tesseract --psm 0\n");
        for (const auto& [a, t] : tesseract.angle) Figures::Line("at " + std::to_string(a) + " degrees", t);
        for (const auto& [d, t] : tesseract.dpi) Figures::Line(std::to_string(d) + " dpi", t);
        Figures::Line("all", tesseract.all);
    }
    times("unit", unitMs);
    times("tesseract", tesseractMs);
}

std::vector<Result> ReadResults(const std::vector<std::string>& files) {
    std::vector<Result> out;
    for (const std::string& file : files) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("[ result ]", 0) != 0) continue;
            std::istringstream f(line.substr(10));
            Result r;
            std::string unit, tess;
            if (f >> r.page.file >> r.page.family >> r.page.face >> r.page.script >> r.page.kind >> r.page.dpi >>
                r.angle >> unit >> r.unitMs >> tess >> r.tesseractMs) {
                r.unit = Parse(unit);
                r.tesseract = Parse(tess);
                out.push_back(r);
            }
        }
    }
    return out;
}

int Measure(const std::string& folder, int shard, int shards, bool withTesseract, const char* models) {
    const tiltsense::testing_support::StartedUnit unitFolder("tiltsense-bench", models);
    if (unitFolder.result() != 0) {
        std::fprintf(stderr, "the unit did not start\n");
        return 1;
    }
    withTesseract = withTesseract && access(kTesseract, X_OK) == 0;
    if (!withTesseract) std::printf("(tesseract not run: %s missing or --no-tesseract)\n", kTesseract);
    const std::vector<SetPage> pages = tiltsense::testing_support::ReadPageSet(folder);
    std::vector<Result> results;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (static_cast<int>(i % shards) != shard) continue;
        const SetPage& p = pages[i];
        const cv::Mat rgb = tiltsense::testing_support::LoadRgb(folder, p);
        if (rgb.empty()) {
            std::fprintf(stderr, "cannot read %s\n", p.file.c_str());
            continue;
        }
        for (int angle : {0, 90, 180, 270}) {
            Result r;
            r.page = p;
            r.angle = angle;
            // Timed: the entry alone, as tesseract is timed on a page it
            // reads; turning the page (a copy of up to 100 MB) is the harness's.
            const cv::Mat turned = tiltsense::testing_support::Turned(rgb, angle);
            const auto start = std::chrono::steady_clock::now();
            r.unit = tiltsense::testing_support::EntryAnswerOfTurned(turned, p.dpi, angle).outcome;
            r.unitMs = Ms(std::chrono::steady_clock::now() - start);
            if (withTesseract) {
                // tesseract reads the turned page from a lossless file.
                const fs::path file = unitFolder.path() / "turned.png";
                cv::Mat bgr;
                cv::cvtColor(turned, bgr, cv::COLOR_RGB2BGR);
                imagecodec::WritePngFile(file.string(), bgr);
                const auto t0 = std::chrono::steady_clock::now();
                int status = 0;
                const std::string osd = testkit::RunProgram(
                    {kTesseract, file.string(), "stdout", "--psm", "0", "--dpi", std::to_string(p.dpi)}, {}, &status);
                r.tesseractMs = Ms(std::chrono::steady_clock::now() - t0);
                r.tesseract = TesseractOutcome(osd, angle);
                fs::remove(file);
            }
            std::printf("[ result ] %s %s %s %s %s %d %d %s %.1f %s %.1f\n", p.file.c_str(), p.family.c_str(),
                        p.face.c_str(), p.script.c_str(), p.kind.c_str(), p.dpi, angle, Name(r.unit), r.unitMs,
                        Name(r.tesseract), r.tesseractMs);
            std::fflush(stdout);
            results.push_back(r);
        }
    }
    Summarize(results);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--merge") == 0) {
        Summarize(ReadResults(std::vector<std::string>(argv + 2, argv + argc)));
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s <pages folder> [--shard K/N] [--no-tesseract] [--models <dic_DL folder>] | "
                     "--merge <files...>\n",
                     argv[0]);
        return 2;
    }
    int shard = 0, shards = 1;
    bool withTesseract = true;
    // A candidate's model folder (laid out as dic_DL) instead of the committed one.
    const char* models = TILTSENSE_DIC_DIR;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shard") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d/%d", &shard, &shards) != 2 || shards < 1 || shard < 0 || shard >= shards)
                return 2;
        } else if (std::strcmp(argv[i], "--no-tesseract") == 0) {
            withTesseract = false;
        } else if (std::strcmp(argv[i], "--models") == 0 && i + 1 < argc) {
            models = argv[++i];
        }
    }
    return Measure(argv[1], shard, shards, withTesseract, models);
}
