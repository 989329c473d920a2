// What a batch promises a front-end that drives the backend's entries itself:
// settings stand while pages wait, and pages are never lost to a step.
// SANE_PROBE calls the entries one per argument (sane_probe.cpp).
#include "scanimage_runner.h"

#include "testkit/image_compare.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <sane/sane.h>

#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kOptionResolution = 4;

// "params 0 <pixels> <lines> <bytes per line> ..." -> bytes per line x lines.
long long FrameBytes(const std::string& params) {
    std::istringstream in(params);
    std::string word;
    int status = -1, pixels = 0, lines = 0, bytesPerLine = 0;
    in >> word >> status >> pixels >> lines >> bytesPerLine;
    return static_cast<long long>(bytesPerLine) * lines;
}

// A set between the front and the back of a duplex sheet would change the
// size of the back, which is already scanned: it is refused as busy, the
// back is served as announced, and once the batch is over a set works again.
TEST_F(ScanimageE2E, SetsDuringABatchAreRefusedAndPagesKeepTheirSize) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage probe(dir_);
        probe.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true));
        const std::string set = "set=" + std::to_string(kOptionResolution) + ":300";
        const Result r = probe.Wait(probe.Start({"init", "open=qx-3706wu:001:005", "start", "params", "read", set,
                                                 "start", "params", set, "read", "start", "cancel", set, "close",
                                                 "exit"},
                                                "probe", SANE_PROBE),
                                    "probe");
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), 15u) << r.out << r.err;
        EXPECT_EQ(out[2], "start 0");
        const long long front = FrameBytes(out[3]);
        EXPECT_GT(front, 0) << out[3];
        EXPECT_EQ(out[4], "read 5 " + std::to_string(front));
        EXPECT_EQ(out[5], "set 4 " + std::to_string(SANE_STATUS_DEVICE_BUSY)) << "the back is still to come";
        EXPECT_EQ(out[6], "start 0");
        const long long back = FrameBytes(out[7]);
        EXPECT_EQ(out[7], out[3]) << "the back is told its own size, the front's here";
        EXPECT_EQ(out[8], "set 4 " + std::to_string(SANE_STATUS_DEVICE_BUSY));
        EXPECT_EQ(out[9], "read 5 " + std::to_string(back));
        EXPECT_EQ(out[10], "start " + std::to_string(SANE_STATUS_NO_DOCS));
        EXPECT_EQ(out[12], "set 4 0") << "the batch is over";
    }));
}

// Without autofeed each start scans one sheet: a sheet whose only page is
// skipped as blank is followed by the next one, not taken for the end of
// the stack.
TEST_F(ScanimageE2E, ABlankSheetSkippedWithoutAutofeedIsFollowedByTheNext) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        constexpr int kDpi = 100;
        const std::vector<cv::Mat> sides = WriteDistinctSides(scanimage.dir(), 2, 210, 297, kDpi);
        ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "blank.png").string(),
                                    cv::Mat(sides[0].size(), CV_8UC3, cv::Scalar::all(255))));
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + SheetOfFiles("blank.png", "", kDpi) +
                           SheetOfFiles("side1.png", "", kDpi) + SheetOfFiles("side2.png", "", kDpi));
        const Result r = scanimage.Run({"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-front", "--resolution",
                                        std::to_string(kDpi), "--page-auto=no", "--autofeed=no",
                                        "--blank-page-skip=yes", "--batch=page%d.pnm"});
        EXPECT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            const cv::Mat page = testkit::ReadImage((scanimage.dir() / ("page" + std::to_string(n) + ".pnm")).string());
            ASSERT_LE(page.cols, sides[n - 1].cols);
            ASSERT_LE(page.rows, sides[n - 1].rows);
            const cv::Mat fed = sides[n - 1](cv::Rect(0, 0, page.cols, page.rows));
            EXPECT_GT(testkit::Correlation(page, fed), 0.9) << "sheet " << n + 1;
        }
    }));
}

// After a failed sheet in a batch, every start reports the failure until the
// front-end cancels (so none mistakes the sheets after it for the next
// pages); a cancel ends the batch, and the next start goes on with the
// sheets still in the feeder: the scanner is never left stuck.
TEST_F(ScanimageE2E, AFailureStandsUntilCancelThenTheNextSheetIsScanned) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage probe(dir_);
        probe.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true) + Sheet(2, true) + Sheet(3, true) +
                       "[fault]\nkind = paper_jam\nsheet = 2\n");
        // Duplex, the default: two frames per sheet.
        const Result r = probe.Wait(probe.Start({"init", "open=qx-3706wu:001:005", "start", "read", "start", "read",
                                                 "start", "start", "cancel", "start", "read", "start", "read", "start",
                                                 "cancel", "close", "exit"},
                                                "probe", SANE_PROBE),
                                    "probe");
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), 17u) << r.out << r.err;
        const std::string jammed = "start " + std::to_string(SANE_STATUS_JAMMED);
        EXPECT_EQ(out[2], "start 0") << "sheet 1, front";
        EXPECT_EQ(out[4], "start 0") << "sheet 1, back";
        EXPECT_EQ(out[6], jammed) << "sheet 2 jams";
        EXPECT_EQ(out[7], jammed) << "until the front-end cancels";
        EXPECT_EQ(out[9], "start 0") << "sheet 3 after the cancel";
        EXPECT_EQ(out[10].substr(0, 7), "read 5 ");
        EXPECT_EQ(out[11], "start 0");
        EXPECT_EQ(out[12].substr(0, 7), "read 5 ");
        EXPECT_EQ(out[13], "start " + std::to_string(SANE_STATUS_NO_DOCS));
    }));
}

// Settings this model's page pipeline cannot make are not offered: scanimage
// refuses them before anything reaches the scanner, never a sheet scanned
// whose pages are then dropped or made without the step asked for.
TEST_F(ScanimageE2E, SettingsThePipelineCannotMakeAreNotOffered) {
    const std::vector<std::vector<std::string>> cases = {
        {"--mode", "Auto-color-detect"},
        {"--mode", "Multi-image-output"},
        {"--rotation", "Auto"},
        {"--hole-punch-removal=yes"},
        {"--color-cleanup", "Automatic"},
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options[0]);
        EXPECT_ISOLATED(kIsolated, Body([&] {
            Scanimage scanimage(dir_);
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true));
            std::vector<std::string> args = {"-d", "dravo:qx-3706wu:001:005", "--resolution", "100",
                                             "--batch=page%d.pnm"};
            args.insert(args.end(), options.begin(), options.end());
            const Result r = scanimage.Run(args);
            EXPECT_NE(r.status, 0) << r.err;
            EXPECT_FALSE(fs::exists(scanimage.dir() / "page1.pnm"));
            // No load (31) and no scan (1B) command reached the device.
            for (const std::string& line : Lines(ReadAll(scanimage.dir() / "trace.txt"))) {
                std::istringstream words(line);
                std::vector<std::string> tokens;
                for (std::string w; words >> w;) tokens.push_back(w);
                if (tokens.size() < 21 || tokens[0] != "OUT" || tokens[1] != "43") continue;
                EXPECT_NE(tokens[20], "31") << line;
                EXPECT_NE(tokens[20], "1B") << line;
            }
        }));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

// Split, rotation and merge are steps of this pipeline: each gives its pages,
// in the size the front-end is told.
TEST_F(ScanimageE2E, SplitRotationAndMergeGiveTheirPages) {
    constexpr int kWidth = 826, kLines = 1169;  // A4 at 100 dpi
    const struct {
        const char* name;
        std::vector<std::string> options;
        int pages;
        int width, lines;
    } cases[] = {
        {"split", {"--split-image=yes"}, 4, kWidth, kLines / 2},
        {"rotation 90", {"--rotation", "90"}, 2, kLines, kWidth},
        {"rotation 180", {"--rotation", "180"}, 2, kWidth, kLines},
        {"merge", {"--front-back-merging=yes", "--back-side-location", "Bottom"}, 1, kWidth, 2 * kLines},
        {"merge side by side", {"--front-back-merging=yes", "--back-side-location", "Right"}, 1, 2 * kWidth, kLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ISOLATED(kIsolated, Body([&] {
            Scanimage scanimage(dir_);
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true));
            std::vector<std::string> args = {"-d", "dravo:qx-3706wu:001:005", "--resolution", "100",
                                             "--source", "Adf-duplex", "--page-auto=no", "-v",
                                             "--batch=page%d.pnm"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Result r = scanimage.Run(args);
            const std::string done = "Batch terminated, " + std::to_string(c.pages) +
                                     (c.pages == 1 ? " page scanned" : " pages scanned");
            EXPECT_NE(r.err.find(done), std::string::npos) << r.err;
            for (int n = 1; n <= c.pages; ++n) {
                SCOPED_TRACE("page " + std::to_string(n));
                const Pnm pnm = ParsePnm(ReadAll(scanimage.dir() / ("page" + std::to_string(n) + ".pnm")));
                EXPECT_TRUE(pnm.Whole());
                EXPECT_NEAR(pnm.width, c.width, 1) << pnm.width << "x" << pnm.height;
                EXPECT_NEAR(pnm.height, c.lines, 1) << pnm.width << "x" << pnm.height;
            }
        }));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
}

}  // namespace
}  // namespace e2e
