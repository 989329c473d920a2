// Golden hashes of what two family page pipelines write with every
// correction on (automatic size with deskew and crop, punch-hole removal,
// automatic rotation, blank-page skip): the steps may be made faster, never
// change a byte. Skewed A6 sheets with punch holes on the black backing, one
// printed upside down, one side blank. Run with DRAVO_GOLDEN_PRINT=1 to list
// what a build gives.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace e2e {
namespace {

uint64_t Fnv1a(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

struct GoldenScan {
    const char* model;
    const char* name;
    std::vector<std::string> options;
    std::vector<uint64_t> pages;  // page1.pnm, page2.pnm, ... (a blank side is skipped)
};

const std::vector<GoldenScan>& Scans() {
    static const std::vector<GoldenScan> scans = {
#include "family_golden.inc"
    };
    return scans;
}

// Side n of the two sheets: skewed, holes on the binding edge, the second
// printed upside down, the fourth blank.
void WriteSheetSides(const fs::path& dir, int dpi) {
    for (int i = 0; i < 4; ++i) {
        testkit::PageSpec spec;
        spec.width_mm = 105;
        spec.height_mm = 148;
        spec.canvas_width_mm = 121;
        spec.canvas_height_mm = 164;
        spec.dpi = dpi;
        spec.skew_deg = (i % 2 ? -1.0 : 1.0) * (0.6 + 0.4 * i);
        spec.content = i == 3 ? testkit::Content::Blank : i == 2 ? testkit::Content::Mixed : testkit::Content::Text;
        spec.text_lines = 10 + 3 * i;
        spec.orientation = i == 1 ? 180 : 0;
        spec.document_color = {252, 250, 244};
        spec.noise_sigma = 2.0;
        spec.noise_seed = 11 + i;
        if (i < 3)
            for (double y : {40.0, 108.0}) spec.holes.push_back({{i % 2 ? 93.0 : 12.0, y}, 6.0, -1});
        const testkit::Page page = testkit::GeneratePage(spec);
        ASSERT_TRUE(testkit::WritePng((dir / ("side" + std::to_string(i + 1) + ".png")).string(), page));
    }
}

TEST_F(ScanimageE2E, FamilyPagesWithEveryCorrectionKeepTheirRecordedBytes) {
    EXPECT_ISOLATED(kIsolated, [this] {
        const bool print = std::getenv("DRAVO_GOLDEN_PRINT") != nullptr;
        for (const GoldenScan& scan : Scans()) {
            const FamilyModel& m = FamilyModelNamed(scan.model);
            const std::string folder = std::string(scan.model) + "-" + scan.name;
            const int dpi = scan.name[std::string(scan.name).find('-') + 1] == '2' ? 200 : 300;
            Scanimage scanimage(dir_ / folder);
            WriteSheetSides(scanimage.dir(), dpi);
            const fs::path d = scanimage.dir();
            scanimage.Scenario(FamilyScanner(m, m.model) +
                               SheetOfFiles((d / "side1.png").string(), (d / "side2.png").string(), dpi) +
                               SheetOfFiles((d / "side3.png").string(), (d / "side4.png").string(), dpi));
            std::vector<std::string> args = {"-d", Device(m), "--source", "Adf-duplex", "--page-auto=yes",
                                             "--hole-punch-removal=yes", "--rotation", "Auto",
                                             "--blank-page-skip=yes", "--batch=page%d.pnm"};
            args.insert(args.end(), scan.options.begin(), scan.options.end());
            const Result r = scanimage.Run(args, scan.name);
            EXPECT_EQ(r.status, 0) << folder << ": " << r.err;
            std::vector<uint64_t> hashes;
            for (int page = 1; fs::exists(d / ("page" + std::to_string(page) + ".pnm")); ++page)
                hashes.push_back(Fnv1a(ReadAll(d / ("page" + std::to_string(page) + ".pnm"))));
            EXPECT_EQ(hashes, scan.pages) << folder;
            if (print) {
                std::string line = std::string("        {\"") + scan.model + "\", \"" + scan.name + "\", {";
                for (size_t i = 0; i < scan.options.size(); ++i) line += (i ? ", \"" : "\"") + scan.options[i] + "\"";
                line += "}, {";
                for (size_t i = 0; i < hashes.size(); ++i) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%s0x%016llxull", i ? ", " : "",
                                  static_cast<unsigned long long>(hashes[i]));
                    line += text;
                }
                std::printf("%s}},\n", line.c_str());
            }
        }
        return 0;
    });
}

}  // namespace
}  // namespace e2e
