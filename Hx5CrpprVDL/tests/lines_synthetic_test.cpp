// Side lines and corners of generator pages from edge points sampled along
// the truth rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "corner_geometry.h"
#include "line_fitting.h"
#include "sincos_table.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdl::PointList;

// Points every `stepPx` along the segment a -> b, rounded to pixels.
void Sample(cv::Point2d a, cv::Point2d b, double stepPx, int64_t side, PointList* out) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  // Starting half a step in keeps the corners themselves out of the samples. A segment of zero
  // length never enters the loop, so the division by `length` is not reached.
  for (double t = stepPx / 2; t < length; t += stepPx) {
    const cv::Point2d p = a + (b - a) * (t / length);
    out->push_back({std::lround(p.x), std::lround(p.y), side, 0});
  }
}

TEST(LinesOnGeneratorPages, CornersWithinTwoPixelsAndSkewWithinAFifthDegree) {
  ASSERT_EQ(vdl::ComputeSinCosTbl(), 0);
  const int dpi = 100;
  // There is no fixture here, so the test sets the globals the fitting reads; gnRhDiff is half the
  // resolution, 50 at 100 dpi.
  vdl::gnRhDiff = dpi >> 1;
  vdl::g_bRecieptSize = 0;
  double worstCorner = 0.0;
  double worstSkew = 0.0;
  for (double skew = -3.0; skew <= 3.0; skew += 0.5) {
    SCOPED_TRACE(skew);
    testkit::PageSpec spec;
    spec.width_mm = 148;
    spec.height_mm = 210;
    spec.canvas_width_mm = 210;
    spec.canvas_height_mm = 297;
    spec.dpi = dpi;
    spec.depth = 8;
    spec.content = testkit::Content::Blank;
    spec.skew_deg = skew;
    const testkit::Page page = testkit::GeneratePage(spec);
    const cv::Point2d* c = page.truth.corners;  // TL, TR, BR, BL
    const double step = testkit::MmToPx(2.0, dpi);
    // At 2 mm spacing the 148 mm sides get 74 points and the 210 mm sides 105, far more votes than
    // a single stray can add.
    PointList vertical, horizontal;
    Sample(c[0], c[3], step, vdl::kSideLeft, &vertical);
    Sample(c[1], c[2], step, vdl::kSideRight, &vertical);
    Sample(c[0], c[1], step, vdl::kSideTop, &horizontal);
    Sample(c[3], c[2], step, vdl::kSideBottom, &horizontal);
    // Stray points in the background.
    vertical.push_back({12, 40, vdl::kSideLeft, 0});
    vertical.push_back({800, 1100, vdl::kSideRight, 0});
    horizontal.push_back({400, 15, vdl::kSideTop, 0});
    horizontal.push_back({30, 1150, vdl::kSideBottom, 0});

    // The longer image side is used so that the square the fitting counts in covers the whole
    // page, including the strays near its far edges.
    const int maxDim = std::max(page.image.cols, page.image.rows);
    _STRTLINE lines[4] = {};
    double found = 0.0;
    ASSERT_EQ(vdl::GetStraightLine(maxDim, &vertical, &horizontal, 1.0, 1, lines, &found), 4);
    // Sorting has to come before the intersection: the corners are compared with the truth index
    // by index, so the lines must be in side order first.
    ASSERT_EQ(vdl::SortStraightLine(lines), 0);
    tagPOINT corners[4];
    ASSERT_EQ(vdl::GetAllXPoints4(lines, corners), 0);
    const std::vector<cv::Point2d> truth = vdltest::CropperCorners(page.truth, true);
    for (int i = 0; i < 4; ++i) {
      const double dx = std::fabs(corners[i].x - truth[i].x);
      const double dy = std::fabs(corners[i].y - truth[i].y);
      worstCorner = std::max({worstCorner, dx, dy});
      EXPECT_LE(dx, 2.0) << "corner " << i;
      EXPECT_LE(dy, 2.0) << "corner " << i;
    }
    // The maxima run over all 13 pages, so the figures printed at the end show how much of the 2
    // pixel and 0.2 degree limits is used.
    worstSkew = std::max(worstSkew, std::fabs(found - vdltest::CropperSkew(page.truth)));
    EXPECT_NEAR(found, vdltest::CropperSkew(page.truth), 0.2);
  }
  RecordProperty("worst_corner_px", std::to_string(worstCorner));
  RecordProperty("worst_skew_deg", std::to_string(worstSkew));
  std::printf("worst corner error %.2f px, worst skew error %.3f deg\n", worstCorner, worstSkew);
  vdl::FreeSinCosTable();
}

}  // namespace
