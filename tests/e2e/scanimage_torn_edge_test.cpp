// Edge repair through scanimage: a sheet with a torn corner, fed on the
// black backing with page auto, comes back cut to the sheet with the missing
// corner painted in the paper's colour.
#include "scanimage_runner.h"

#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr int kTornEdgeDpi = 200;
constexpr double kTornMm = 30;

testkit::PageSpec TornSheet() {
    testkit::PageSpec spec;
    spec.width_mm = 148;
    spec.height_mm = 210;
    spec.canvas_width_mm = 190;
    spec.canvas_height_mm = 250;
    spec.dpi = kTornEdgeDpi;
    spec.depth = 24;
    spec.skew_deg = 4;
    spec.content = testkit::Content::Text;
    spec.document_color = {250, 250, 245};
    spec.background_color = {0, 0, 0};
    spec.torn_corner = {testkit::Corner::TopRight, kTornMm};
    return spec;
}

// Share of the pixels more than 3 px inside the torn corner's triangle (in
// the upright page: its upper-right corner) within 20 levels of the paper.
double PaintedShare(const cv::Mat& page, int* pixels) {
    const double legs = kTornMm * kTornEdgeDpi / 25.4;
    const double w = page.cols;
    int inside = 0, painted = 0;
    for (int y = 0; y < static_cast<int>(legs); ++y)
        for (int x = static_cast<int>(w - legs); x < page.cols; ++x) {
            // distance into the triangle from its cut, the line x' + y = legs with x' = w - x
            const double depth = (legs - (w - 0.5 - x) - (y + 0.5)) / std::sqrt(2.0);
            if (depth <= 3 || w - 1 - x < 3 || y < 3) continue;
            ++inside;
            const cv::Vec3b p = page.at<cv::Vec3b>(y, x);
            const cv::Vec3b paper(245, 250, 250);  // BGR
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - paper[c]) <= 20;
            painted += near;
        }
    *pixels = inside;
    return inside == 0 ? 0 : static_cast<double>(painted) / inside;
}

void ScanTornSheet(const fs::path& dir, bool repair) {
    Scanimage scanimage(dir);
    const testkit::Page page = testkit::GeneratePage(TornSheet());
    ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "sheet.png").string(), page));
    scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu", "transfer = auto\nbackground = 0\n") +
                       SheetOfFiles("sheet.png", "", kTornEdgeDpi));
    std::vector<std::string> args = {"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-front", "--mode", "Color",
                                     "--resolution", std::to_string(kTornEdgeDpi), "--page-auto=yes",
                                     std::string("--edge-repair=") + (repair ? "yes" : "no")};
    if (!repair) args.insert(args.end(), {"--bgcolor", "Black"});  // inactive with edge repair
    args.insert(args.end(), {"--tone-adjustment", "Custom", "--shadow", "0", "--highlight", "255", "--gamma", "1",
                             "--batch=page%d.pnm"});
    const Result r = scanimage.Run(args);
    ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
    const cv::Mat scanned = testkit::ReadImage((scanimage.dir() / "page1.pnm").string());
    ASSERT_EQ(scanned.type(), CV_8UC3);
    const double pxPerMm = kTornEdgeDpi / 25.4;
    EXPECT_NEAR(scanned.cols, page.truth.document_size.width, pxPerMm);
    EXPECT_NEAR(scanned.rows, page.truth.document_size.height, pxPerMm);
    int pixels = 0;
    const double share = PaintedShare(scanned, &pixels);
    ASSERT_GT(pixels, 1000);
    if (repair)
        EXPECT_GE(share, 0.95);
    else
        EXPECT_LT(share, 0.05) << "without edge repair the backing shows in the torn corner";
}

TEST_F(ScanimageE2E, TornCornerIsPaintedWithEdgeRepair) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanTornSheet(dir_, true); }));
}

TEST_F(ScanimageE2E, TornCornerShowsTheBackingWithoutEdgeRepair) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanTornSheet(dir_, false); }));
}

}  // namespace
}  // namespace e2e
