// Automatic-size pages of the white-backing models on every paper level:
// paper darker than the backing (225), a little darker (240), as light as it
// (250) and lighter (255), A4 and A5, fed straight and 3 degrees askew. The
// page is the sheet within 2 mm or, where the sheet's edges cannot be told
// from the backing, the whole window read; it is never smaller than the sheet.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_io.h"
#include "testkit/page_generator.h"
#include "testkit/white_backing.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kBackingDpi = 150;
constexpr double kBackingPxPerMm = kBackingDpi / 25.4;
constexpr double kToleranceMm = 2.0;
// The detectors place each side of the cut a few tenths of a millimetre
// inside the sheet's edge on purpose, and the upright inner rectangle of an
// askew sheet whose skew is found a tenth of a degree off loses as much
// again (an A4 sheet: half a millimetre).
constexpr double kInsideMm = 1.0;
constexpr double kMarginMm = 4.0;  // backing the scanner reads before and after the sheet

struct PaperSize {
    const char* name;
    double widthMm, heightMm;
};
const PaperSize kSizes[] = {{"A4", 210, 297}, {"A5", 148, 210}};
const int kPapers[] = {225, 240, 250, 255};
const double kSkews[] = {0, 3};

struct SheetCase {
    PaperSize size;
    int paper;
    double skew;
    cv::Size sheet;  // pixels, upright
};

std::vector<SheetCase> Cases() {
    std::vector<SheetCase> cases;
    for (const PaperSize& size : kSizes)
        for (int paper : kPapers)
            for (double skew : kSkews) cases.push_back({size, paper, skew, {}});
    return cases;
}

// One model of each family that reads the sheet on its white backing, with
// how its scanner reads the backing around the sheet: the lamp's thin shadow
// along the leading edge, and for PellaxL a dark rim all round. PellaxL's
// detector, which looks for that rim, is also fed on the thin shadow alone:
// it then finds no sheet it can trust and keeps the whole window.
struct WhiteModel {
    const char* model;
    const char* name;
    const char* backing;
    bool cutsDarkPaper;  // paper darker than the backing comes out cut
};
const WhiteModel kWhiteModels[] = {{"qx-8494", "Brandor3", "", true},
                                   {"qx-2414", "Brandor4", "", true},
                                   {"qx-2244", "PellaxL", "backing_shadow = 3 200 outline\n", true},
                                   {"qx-2244", "PellaxLThinShadow", "", false},
                                   {"qx-244L", "Nurvio", "", true}};

void PrintTo(const WhiteModel& m, std::ostream* os) { *os << m.name << " " << m.model; }

// The sheet alone, printed with text on paper of the given level.
testkit::Page Sheet(const PaperSize& size, int paper) {
    testkit::PageSpec spec;
    spec.width_mm = size.widthMm;
    spec.height_mm = size.heightMm;
    spec.canvas_width_mm = size.widthMm;
    spec.canvas_height_mm = size.heightMm;
    spec.dpi = kBackingDpi;
    spec.depth = 8;
    spec.content = testkit::Content::Text;
    const uint8_t level = static_cast<uint8_t>(paper);
    spec.document_color = {level, level, level};
    return testkit::GeneratePage(spec);
}

std::string FileOf(const PaperSize& size, int paper) {
    return std::string(size.name) + "-" + std::to_string(paper) + ".png";
}

// The box an askew sheet takes on the backing.
cv::Size2d Box(cv::Size sheet, double skew) {
    const double c = std::cos(skew * CV_PI / 180), s = std::sin(skew * CV_PI / 180);
    return {sheet.width * c + sheet.height * s, sheet.height * c + sheet.width * s};
}

enum class Outcome { Cut, Window, Wrong };
const char* Name(Outcome o) { return o == Outcome::Cut ? "cut" : o == Outcome::Window ? "window" : "WRONG"; }

struct Measured {
    Outcome outcome;
    double dw, dh;  // mm, page less sheet
};

// Cut: the sheet within the tolerance, not more than a few tenths inside it.
// Window: the whole read, the sheet's box with the backing before and after
// it, as wide as the scanner reads (an askew A4 sheet's corners may reach
// past that).
Measured Judge(const cv::Mat& page, const SheetCase& c) {
    const double dw = (page.cols - c.sheet.width) / kBackingPxPerMm, dh = (page.rows - c.sheet.height) / kBackingPxPerMm;
    const bool near = std::fabs(dw) <= kToleranceMm && std::fabs(dh) <= kToleranceMm;
    if (near && dw >= -kInsideMm && dh >= -kInsideMm) return {Outcome::Cut, dw, dh};
    const cv::Size2d box = Box(c.sheet, c.skew);
    const bool whole = page.cols > c.sheet.width && page.rows >= box.height + 2 * kMarginMm * kBackingPxPerMm - 2;
    return {whole ? Outcome::Window : Outcome::Wrong, dw, dh};
}

// The median tone, along the middle of each side of the page, of the line
// 2 mm in from that side: top, left, bottom, right.
std::vector<int> TonesInsideTheSides(const cv::Mat& page) {
    const int in = static_cast<int>(kToleranceMm * kBackingPxPerMm);
    const auto median = [](const cv::Mat& line) {
        cv::Mat sorted = line.clone().reshape(1, 1);
        cv::sort(sorted, sorted, cv::SORT_ASCENDING);
        return static_cast<int>(sorted.at<uint8_t>(0, sorted.cols / 2));
    };
    const cv::Range across(page.cols / 10, page.cols - page.cols / 10), down(page.rows / 10, page.rows - page.rows / 10);
    return {median(page(cv::Range(in, in + 1), across)), median(page(down, cv::Range(in, in + 1))),
            median(page(cv::Range(page.rows - 1 - in, page.rows - in), across)),
            median(page(down, cv::Range(page.cols - 1 - in, page.cols - in)))};
}

class WhiteBackingPaperLevels : public ScanimageE2E, public ::testing::WithParamInterface<WhiteModel> {};

TEST_P(WhiteBackingPaperLevels, ThePageIsTheSheetOrTheWholeWindow) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        const WhiteModel& white = GetParam();
        const FamilyModel& model = FamilyModelNamed(white.model);
        Scanimage scanimage(dir_);
        std::vector<SheetCase> cases = Cases();
        for (const PaperSize& size : kSizes)
            for (int paper : kPapers) {
                const testkit::Page page = Sheet(size, paper);
                ASSERT_TRUE(testkit::WritePng((scanimage.dir() / FileOf(size, paper)).string(), page));
                for (SheetCase& c : cases)
                    if (c.paper == paper && c.size.name == size.name) c.sheet = page.truth.document_size;
            }
        // One batch: the sheets in the order of the cases, each fed with its skew.
        std::string sheets;
        for (const SheetCase& c : cases) {
            std::string sheet = SheetOfFiles(FileOf(c.size, c.paper), "", kBackingDpi);
            sheet.insert(sheet.size() - 1, "skew = " + std::to_string(c.skew) + "\n");
            sheets += sheet;
        }
        scanimage.Scenario(FamilyScanner(model, model.model) + white.backing + sheets);
        const Result r = scanimage.Run({"-d", Device(model), "--source", "Adf-front", "--mode", "Gray",
                                        "--resolution", std::to_string(kBackingDpi), "--page-auto=yes",
                                        // Tones as read, so that the pages show paper and backing apart.
                                        "--tone-adjustment", "Custom", "--shadow", "0", "--highlight", "255",
                                        "--gamma", "1", "--batch=page%d.pnm"});
        ASSERT_NE(r.err.find("Batch terminated, " + std::to_string(cases.size()) + " pages scanned"),
                  std::string::npos)
            << r.err;
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const SheetCase& c = cases[n];
            const fs::path file = scanimage.dir() / ("page" + std::to_string(n + 1) + ".pnm");
            const cv::Mat page = testkit::ReadImage(file.string());
            ASSERT_FALSE(page.empty()) << file;
            const Measured m = Judge(page, c);
            std::printf("%s %s paper %d skew %g: page %d x %d, sheet %d x %d (%+.2f / %+.2f mm): %s\n", white.name,
                        c.size.name, c.paper, c.skew, page.cols, page.rows, c.sheet.width, c.sheet.height, m.dw,
                        m.dh, Name(m.outcome));
            EXPECT_NE(m.outcome, Outcome::Wrong)
                << c.size.name << " paper " << c.paper << " skew " << c.skew << ": " << m.dw << " / " << m.dh << " mm";
            // Where paper and backing read apart, a cut page shows paper 2 mm
            // inside each side: it lies on the sheet, not shifted off it.
            if (m.outcome == Outcome::Cut && c.paper <= 240) {
                const std::vector<int> tones = TonesInsideTheSides(page);
                for (int side = 0; side < 4; ++side)
                    EXPECT_NEAR(tones[side], c.paper, 6) << c.size.name << " paper " << c.paper << " skew " << c.skew
                                                         << ", side " << side << " (top, left, bottom, right)";
            }
            // Paper darker than the backing shows its edges: it is cut.
            if (c.paper == 225 && white.cutsDarkPaper) {
                EXPECT_EQ(m.outcome, Outcome::Cut) << c.size.name << " skew " << c.skew;
            }
        }
    }));
}

INSTANTIATE_TEST_SUITE_P(OneModelPerFamily, WhiteBackingPaperLevels, ::testing::ValuesIn(kWhiteModels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
