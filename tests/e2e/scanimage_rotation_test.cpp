// Automatic rotation through scanimage on a family model: sheets whose print
// is turned a quarter, a half and three quarters come back upright, and an
// upright sheet stays as it is; a batch whose pages are detected while the
// scan thread renders the next side never brings scanimage down.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_compare.h"
#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kRotationDpi = 200;
constexpr int kAngles[] = {0, 90, 180, 270};

cv::Mat GrayOf(const cv::Mat& image) {
    cv::Mat gray = image;
    if (image.channels() == 3) cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    return gray;
}

cv::Mat TurnedClockwise(const cv::Mat& m, int degrees) {
    if (degrees % 360 == 0) return m;
    cv::Mat out;
    cv::rotate(m, out, degrees == 90 ? cv::ROTATE_90_CLOCKWISE
                       : degrees == 180 ? cv::ROTATE_180
                                        : cv::ROTATE_90_COUNTERCLOCKWISE);
    return out;
}

// The clockwise turn that brings the page back onto the sheet as it was fed
// (cut to the sheet), or -1 when no turn shows that sheet.
int TurnBackToFed(const cv::Mat& page, const cv::Mat& fed) {
    int best = -1;
    double likeness = 0.5;
    for (int turn : kAngles) {
        const cv::Mat candidate = TurnedClockwise(page, turn);
        if (std::abs(double(candidate.cols) / candidate.rows - double(fed.cols) / fed.rows) > 0.1) continue;
        cv::Mat sized;
        cv::resize(GrayOf(candidate), sized, fed.size(), 0, 0, cv::INTER_AREA);
        const double score = testkit::Correlation(sized, GrayOf(fed));
        if (score > likeness) likeness = score, best = turn;
    }
    return best;
}

TEST_F(ScanimageE2E, AutomaticRotationBringsTurnedSheetsUpright) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        const FamilyModel& model = FamilyModelNamed("qx-8134");
        std::string scenario = FamilyScanner(model, model.model);
        std::vector<cv::Mat> fed;
        for (int angle : kAngles) {
            testkit::PageSpec spec;
            spec.dpi = kRotationDpi;
            spec.text_lines = 24;
            spec.noise_sigma = 2;
            spec.orientation = angle;
            const testkit::Page sheet = testkit::GeneratePage(spec);
            const std::string file = "turned" + std::to_string(angle) + ".png";
            ASSERT_TRUE(testkit::WritePng((scanimage.dir() / file).string(), sheet));
            scenario += SheetOfFiles(file, "", kRotationDpi);
            testkit::PageSpec cut = spec;
            cut.canvas_width_mm = cut.width_mm;
            cut.canvas_height_mm = cut.height_mm;
            fed.emplace_back();
            cv::cvtColor(testkit::GeneratePage(cut).image, fed.back(), cv::COLOR_RGB2BGR);
        }
        scanimage.Scenario(scenario);
        const Result r = scanimage.Run({"-d", Device(model), "-v", "--source", "Adf-front", "--mode", "Color",
                                        "--resolution", std::to_string(kRotationDpi), "--page-auto=yes", "--rotation",
                                        "Auto", "--batch=page%d.pnm"});
        ASSERT_NE(r.err.find("Batch terminated, 4 pages scanned"), std::string::npos) << r.err;
        for (int n = 1; n <= 4; ++n) {
            const cv::Mat page = testkit::ReadImage((scanimage.dir() / ("page" + std::to_string(n) + ".pnm")).string());
            ASSERT_FALSE(page.empty()) << n;
            // The turn the backend gave the page undoes the one the print was fed with.
            const int turnBack = TurnBackToFed(page, fed[n - 1]);
            ASSERT_NE(turnBack, -1) << "page " << n << " is not the sheet fed";
            EXPECT_EQ((kAngles[n - 1] - turnBack + 360) % 360, 0)
                << "page " << n << " (fed turned " << kAngles[n - 1] << ") turned back by " << turnBack;
        }
    }));
}

// The pages' orientation is detected by the page workers while the scan
// thread (here the simulator's rendering) runs OpenCV loops of its own. Held
// to one core, scanimage's threads interleave at every turn: a detection that
// changed OpenCV's process-wide thread count under another thread's loop
// brought scanimage down in one such run of twelve here, of two when loaded.
TEST_F(ScanimageE2E, RotationAutoBatchOnOneCoreNeverCrashes) {
    EXPECT_ISOLATED(kIsolated, Body([&] {
        constexpr int kDpi = 300;
        constexpr int kRuns = 5;
        Scanimage scanimage(dir_);
        const FamilyModel& model = FamilyModelNamed("qx-8724");
        testkit::PageSpec upright;
        upright.dpi = kDpi;
        upright.text_lines = 24;
        upright.noise_sigma = 2;
        testkit::PageSpec turned = upright;
        turned.width_mm = 148;
        turned.height_mm = 210;
        turned.orientation = 90;
        testkit::PageSpec blank = upright;
        blank.content = testkit::Content::Blank;
        const struct {
            const char* file;
            const testkit::PageSpec& spec;
        } sides[] = {{"upright.png", upright}, {"turned.png", turned}, {"blank.png", blank}};
        for (const auto& side : sides)
            ASSERT_TRUE(testkit::WritePng((scanimage.dir() / side.file).string(), testkit::GeneratePage(side.spec)));
        scanimage.Scenario(FamilyScanner(model, model.model) + SheetOfFiles("upright.png", "blank.png", kDpi) +
                           SheetOfFiles("turned.png", "blank.png", kDpi) + "skew = 0.7\n");  // fed askew
        scanimage.PinToCpu(FirstAllowedCpu());
        for (int run = 1; run <= kRuns; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            for (int n = 1; n <= 4; ++n) fs::remove(scanimage.dir() / ("page" + std::to_string(n) + ".pnm"));
            const Result r = scanimage.Run({"-d", Device(model), "-v", "--source", "Adf-duplex", "--mode", "Color",
                                            "--resolution", std::to_string(kDpi), "--jpeg=yes", "--page-auto=yes",
                                            "--hole-punch-removal=yes", "--rotation", "Auto",
                                            "--blank-page-skip=yes", "--batch=page%d.pnm"},
                                           "run" + std::to_string(run));
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
            const Pnm first = ParsePnm(ReadAll(scanimage.dir() / "page1.pnm"));
            const Pnm second = ParsePnm(ReadAll(scanimage.dir() / "page2.pnm"));
            EXPECT_TRUE(first.Whole() && second.Whole());
            // The upright page stays upright, the turned print comes back across.
            EXPECT_LT(first.width, first.height);
            EXPECT_GT(second.width, second.height);
        }
    }));
}

}  // namespace
}  // namespace e2e
