// Automatic rotation through scanimage on a family model: sheets whose print
// is turned a quarter, a half and three quarters come back upright, and an
// upright sheet stays as it is.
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

}  // namespace
}  // namespace e2e
