// Deskew and crop through scanimage: a skewed sheet fed on the black backing
// with page auto comes back upright and cut to the sheet.
#include "scanimage_runner.h"

#include "testkit/image_compare.h"
#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include <string>

namespace e2e {
namespace {

constexpr int kDeskewDpi = 200;

testkit::PageSpec SkewedSheet(double skew) {
    testkit::PageSpec layout;
    layout.width_mm = 148;
    layout.height_mm = 210;
    layout.canvas_width_mm = 190;
    layout.canvas_height_mm = 250;
    layout.dpi = kDeskewDpi;
    layout.depth = 24;
    layout.skew_deg = skew;
    layout.content = testkit::Content::Mixed;
    layout.document_color = {250, 250, 245};
    layout.background_color = {0, 0, 0};
    return layout;
}

// Backing left on the page: dark pixels in the blank 3 mm band along the
// edges (the printed content keeps farther in), as a share of the page.
double BackingShare(const cv::Mat& page, double pxPerMm) {
    cv::Mat gray;
    cv::cvtColor(page, gray, cv::COLOR_BGR2GRAY);
    const int band = static_cast<int>(3 * pxPerMm);
    cv::Mat dark = gray < 60;
    dark(cv::Rect(band, band, gray.cols - 2 * band, gray.rows - 2 * band)).setTo(0);
    return cv::countNonZero(dark) / static_cast<double>(gray.total());
}

// Mean darkness of every row of a band of columns, or of every column of a
// band of rows.
std::vector<double> Profile(const cv::Mat& gray, cv::Rect band, bool perRow) {
    cv::Mat sums;
    cv::reduce(gray(band), sums, perRow ? 1 : 0, cv::REDUCE_AVG, CV_64F);
    return std::vector<double>(sums.begin<double>(), sums.end<double>());
}

// The shift of b against a (within +-limit) that makes them agree best.
int BestOffset(const std::vector<double>& a, const std::vector<double>& b, int limit) {
    int best = 0;
    double bestCost = 1e300;
    for (int d = -limit; d <= limit; ++d) {
        double cost = 0;
        for (int i = limit; i + limit < static_cast<int>(std::min(a.size(), b.size())); ++i)
            cost += (a[i] - b[i + d]) * (a[i] - b[i + d]);
        if (cost < bestCost) bestCost = cost, best = d;
    }
    return best;
}

// The page's remaining turn (degrees): how far the text lines in a band on
// the right sit below the same lines in a band on the left. And its shift
// (pixels) against the reference.
void Misalignment(const cv::Mat& page, const cv::Mat& reference, double* degrees, double* shift) {
    cv::Mat a, b;
    cv::cvtColor(page, a, cv::COLOR_BGR2GRAY);
    cv::cvtColor(reference, b, cv::COLOR_BGR2GRAY);
    const int w = a.cols, h = a.rows;
    const cv::Rect left(w / 8, 0, w / 8, h), right(w * 5 / 8, 0, w / 8, h);
    const int drop = BestOffset(Profile(a, left, true), Profile(a, right, true), 20);
    *degrees = std::atan2(drop, right.x - left.x) * 180 / CV_PI;
    const int dy = BestOffset(Profile(b, cv::Rect(0, 0, w, h), true), Profile(a, cv::Rect(0, 0, w, h), true), 20);
    const int dx = BestOffset(Profile(b, cv::Rect(0, 0, w, h), false), Profile(a, cv::Rect(0, 0, w, h), false), 20);
    *shift = std::hypot(dx, dy);
}

void ScanSkewedSheet(const fs::path& dir) {
    Scanimage scanimage(dir);
    const testkit::Page page = testkit::GeneratePage(SkewedSheet(5));
    ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "sheet.png").string(), page));
    scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu", "transfer = auto\nbackground = 0\n") +
                       SheetOfFiles("sheet.png", "", kDeskewDpi));
    const Result r = scanimage.Run({"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-front", "--mode", "Color",
                                    "--resolution", std::to_string(kDeskewDpi), "--page-auto=yes", "--edge-repair=no", "--bgcolor", "Black",
                                    "--tone-adjustment", "Custom", "--shadow", "0", "--highlight", "255", "--gamma", "1",
                                    "--batch=page%d.pnm"});
    ASSERT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
    const cv::Mat scanned = testkit::ReadImage((scanimage.dir() / "page1.pnm").string());
    ASSERT_EQ(scanned.type(), CV_8UC3);

    // Cut to the sheet: its size within 1 mm, almost no backing left.
    const double pxPerMm = kDeskewDpi / 25.4;
    EXPECT_NEAR(scanned.cols, page.truth.document_size.width, pxPerMm) << r.err;
    EXPECT_NEAR(scanned.rows, page.truth.document_size.height, pxPerMm);
    EXPECT_LT(BackingShare(scanned, pxPerMm), 0.01);

    // Upright: it lines up with the same sheet printed straight within
    // 0.3 degree and 1 mm.
    testkit::PageSpec straight = SkewedSheet(0);
    straight.canvas_width_mm = straight.width_mm;
    straight.canvas_height_mm = straight.height_mm;
    const testkit::Page upright = testkit::GeneratePage(straight);
    cv::Mat reference;
    cv::cvtColor(upright.image, reference, cv::COLOR_RGB2BGR);
    const cv::Rect common(0, 0, std::min(scanned.cols, reference.cols), std::min(scanned.rows, reference.rows));
    double degrees = 99, shift = 99;
    Misalignment(scanned(common), reference(common), &degrees, &shift);
    EXPECT_LT(std::fabs(degrees), 0.3);
    EXPECT_LT(shift, pxPerMm);
}

TEST_F(ScanimageE2E, SkewedSheetOnBlackComesBackUprightAndCut) {
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanSkewedSheet(dir_); }));
}

}  // namespace
}  // namespace e2e
