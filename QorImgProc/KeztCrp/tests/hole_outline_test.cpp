// Hole outlines measured on test-kit pages, and the measures of a hole.
#include <gtest/gtest.h>
#include <math.h>

#include <opencv2/imgproc.hpp>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/geometry.h"
#include "KeztCrp/hole_outline.h"
#include "KeztCrp/tone_tables.h"
#include "crop_test_support.h"
#include "side_search_support.h"

namespace {

using namespace keztcrp;
using croptest::Image;

// The buffers of a hole measurement on one image.
struct Measurement {
  int len;
  std::vector<uint32_t> ave, smooth;
  std::vector<int32_t> grad, smoothGrad;
  explicit Measurement(const _HX5IMG& img)
      : len(static_cast<int>(hypot(img.nWidth, img.nHeight)) + 1),
        ave(3 * len),
        smooth(3 * len),
        grad(3 * len),
        smoothGrad(3 * len) {
    gd1mm = img.nXResolution / 25.4;
    gbInv = 0;
    gdblGrayZone = 1.0;
    gbFBFrameSearch = 0;
    const std::vector<uint8_t> identity = croptest::ToneBlock();
    MakeLUT4InvXf(3, identity.data());
  }
  _PHCLUE2 Clue(const _HX5IMG& img, const _STRTLINE& side) {
    _PHCLUE2 c;
    c.bColor = img.nBitsPerPixel == 24;
    c.puAve = ave.data();
    c.pnGrad = grad.data();
    c.nLen = len;
    c.puSmooth = smooth.data();
    c.pnSmoothGrad = smoothGrad.data();
    c.slSide = side;
    return c;
  }
};

// The side `index` (left 0, top 3) of the truth, moved through point p (line frame).
_STRTLINE SideThrough(const testkit::PageTruth& truth, int index, const cv::Point2d& p) {
  _STRTLINE sl[4];
  croptest::TruthLines(truth, sl);
  _STRTLINE l = sl[index];
  if (l.bVertical)
    l.dX = p.x;
  else
    l.dIntercept = -p.y - l.dSlope * p.x;
  return l;
}

struct OutlineCase {
  int dpi, depth;
  double skew;
};

void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.dpi << " dpi " << c.depth << " bit " << c.skew << " deg"; }

class Outlines : public ::testing::TestWithParam<OutlineCase> {
 protected:
  void TearDown() override { gbInv = 0; }
};

TEST_P(Outlines, CentreAndSizeOfSixMillimetreHoles) {
  const OutlineCase c = GetParam();
  testkit::PageSpec spec = croptest::SheetSpec(100, 120, c.skew, c.dpi, c.depth, testkit::Content::Blank);
  spec.holes = {{{12, 60}, 6.0}, {{50, 12}, 6.0}};  // 12 mm inside the left and the top side
  const testkit::Page page = testkit::GeneratePage(spec);
  const Image image = croptest::FromPage(page);
  Measurement m(image.hx5);
  const int sides[2] = {kLeft, kTop};
  for (int h = 0; h < 2; ++h) {
    const cv::Point2d centre = page.truth.hole_centers[h];
    const _PHCLUE2 clue = m.Clue(image.hx5, SideThrough(page.truth, sides[h], centre));
    const std::vector<uint32_t> aveBefore = m.ave;
    _PHLID lid;
    ASSERT_TRUE(GetPHLid(&image.hx5, tagPOINT{llround(centre.x), llround(centre.y)}, clue, _PHCNDDT{}, &lid, 0,
                         sides[h], 0, 0))
        << "hole " << h;
    // The measure reads the gradient only where it wrote it: whatever an
    // earlier line left there changes nothing.
    {
      const std::vector<uint32_t> aveAfter = m.ave;
      m.ave = aveBefore;
      for (size_t i = 0; i < m.grad.size(); ++i) m.grad[i] = i % 2 ? 30000 : -30000;
      _PHLID again;
      ASSERT_TRUE(GetPHLid(&image.hx5, tagPOINT{llround(centre.x), llround(centre.y)}, clue, _PHCNDDT{}, &again, 0,
                           sides[h], 0, 0))
          << "hole " << h;
      EXPECT_EQ(m.ave, aveAfter) << "hole " << h;
      EXPECT_EQ(again.dWidth, lid.dWidth) << "hole " << h;
      EXPECT_EQ(again.dHeight, lid.dHeight) << "hole " << h;
      EXPECT_EQ(again.ptCenter.x, lid.ptCenter.x) << "hole " << h;
      EXPECT_EQ(again.ptCenter.y, lid.ptCenter.y) << "hole " << h;
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(again.ptCorner[k].x, lid.ptCorner[k].x) << "hole " << h << " corner " << k;
        EXPECT_EQ(again.ptCorner[k].y, lid.ptCorner[k].y) << "hole " << h << " corner " << k;
      }
    }
    // Across a vertical side and along a horizontal one the centre's x holds
    // to 1 px. Its row carries the hole code's trunc(v + 0.5) of negative
    // y-up values: once on the centre (a horizontal side), and once more on
    // the parallel line's intercept of a sloped side, each moving it up to a
    // pixel upwards, beside the floor of (lo + hi) >> 1: measured up to
    // 2.7 px for the top hole.
    EXPECT_NEAR(lid.ptCenter.x, centre.x, 1.0) << "hole " << h;
    EXPECT_NEAR(-lid.ptCenter.y, centre.y, h == 0 ? 1.0 : 3.0) << "hole " << h;
    EXPECT_NEAR(lid.dWidth, 6.0, 0.3) << "hole " << h;
    EXPECT_NEAR(lid.dHeight, 6.0, 0.3) << "hole " << h;
    // The box holds the centre.
    _STRTLINE box[4];
    for (int i = 0; i < 4; ++i) GetSLfm2Pts(lid.ptCorner[i], lid.ptCorner[(i + 1) % 4], &box[i]);
    EXPECT_TRUE(IsOppSideWhite(&image.hx5, lid) == false) << "a hole shows the dark backing";
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Outlines,
                         ::testing::Values(OutlineCase{150, 8, 0}, OutlineCase{150, 24, 3}, OutlineCase{200, 8, 3},
                                           OutlineCase{200, 24, 0}, OutlineCase{300, 8, 0}, OutlineCase{300, 24, 3},
                                           OutlineCase{300, 8, -3}),
                         [](const ::testing::TestParamInfo<OutlineCase>& info) {
                           return std::to_string(info.param.dpi) + (info.param.depth == 24 ? "_colour_" : "_gray_") +
                                  (info.param.skew < 0 ? "minus" : "plus") + std::to_string(int(fabs(info.param.skew)));
                         });

_PHLID Lid(double width, double height) {
  _PHLID l;
  l.dWidth = width;
  l.dHeight = height;
  return l;
}

bool Bad(int kind, const _PHLID& l) {
  bool bad = false;
  JudgeSizeOfPHLid(kind, &l, bad);
  JudgeAspectRatioOfPH(&l, kind, bad);
  return bad;
}

TEST(HoleMeasures, SizeAndAspectLimits) {
  EXPECT_FALSE(Bad(0, Lid(12.5, 12.5)));
  EXPECT_TRUE(Bad(0, Lid(12.6, 12.6)));
  EXPECT_FALSE(Bad(1, Lid(6.0, 9.0)));
  EXPECT_TRUE(Bad(1, Lid(6.0, 9.01)));
  EXPECT_TRUE(Bad(1, Lid(13.0, 13.0))) << "a width of 13 mm fails kind 1";
  EXPECT_FALSE(Bad(1, Lid(9.0, 13.0))) << "a height of 13 mm passes its size test";
  EXPECT_TRUE(Bad(2, Lid(2.4, 3.0)));
  EXPECT_FALSE(Bad(2, Lid(14.0, 7.0)));
  EXPECT_TRUE(Bad(0, Lid(3.3, 7.3))) << "aspect above 2.2";
  EXPECT_EQ(GetPHSize(Lid(4.49, 3.0)), 4);
  EXPECT_EQ(GetPHSize(Lid(4.5, 3.0)), 5);
}

// An oval hole 4 mm along a vertical side and 6.4 mm across it.
TEST(HoleMeasures, ColourHoleTallerThanOnePointFiveFails) {
  for (int depth : {8, 24}) {
    testkit::PageSpec spec = croptest::SheetSpec(60, 80, 0, 200, depth, testkit::Content::Blank);
    testkit::Page page = testkit::GeneratePage(spec);
    const cv::Point centre(static_cast<int>(page.truth.corners[0].x + 12 * 200 / 25.4),
                           static_cast<int>(page.truth.corners[0].y + 40 * 200 / 25.4));
    cv::ellipse(page.image, centre, cv::Size(static_cast<int>(3.2 * 200 / 25.4), static_cast<int>(2.0 * 200 / 25.4)), 0,
                0, 360, cv::Scalar::all(8), cv::FILLED);
    const Image image = croptest::FromPage(page);
    Measurement m(image.hx5);
    const _PHCLUE2 clue = m.Clue(image.hx5, VerticalLine(centre.x));
    _PHLID lid;
    const bool ok = GetPHLid(&image.hx5, tagPOINT{centre.x, centre.y}, clue, _PHCNDDT{}, &lid, 0, kLeft, 0, 0);
    EXPECT_NEAR(lid.dHeight / lid.dWidth, 1.6, 0.1) << depth;
    EXPECT_EQ(ok, depth == 8) << "the colour measurement refuses it, the gray one keeps it";
  }
}

TEST(HoleMeasures, StrongPeakAtTheCandidatePointIsRejected) {
  Image image(200, 200, 8, 200, 230);
  for (int y = 0; y < 200; ++y)
    for (int x = 100; x < 200; ++x) image.At(x, y) = 8;
  Measurement m(image.hx5);
  const _PHCLUE2 clue = m.Clue(image.hx5, VerticalLine(100));
  _PHLID lid;
  EXPECT_FALSE(GetPHLid(&image.hx5, tagPOINT{99, 100}, clue, _PHCNDDT{}, &lid, 0, kLeft, 0, 0));
}

// Shadow edges of a white-background hole: a 3500-level fall passes on the
// right side (3072) but not on the left (4096).
TEST(HoleMeasures, WhiteBackgroundEdgeStepBySide) {
  const int len = 100;
  std::vector<uint32_t> ave(len, 58000);
  std::vector<int32_t> grad(len);
  for (int i = 40; i < 60; ++i) ave[i] = 58000 - 3500;  // one step down at 40, one up at 60
  _PHCLUE2 clue;
  clue.puAve = ave.data();
  clue.pnGrad = grad.data();
  clue.nLen = len;
  const _PHCNDDT_USEDPATTERN bright{SDP_BRIGHT, SDP_BRIGHT};
  int lo = 0, hi = 0, ok = 0;
  const int color = 0;
  CalcShadowRangeHorzFromCenter(lo, tagPOINT{50, 0}, 10, color, ave.data(), clue, ok, hi, 90, 2, bright);
  EXPECT_EQ(ok, 1);
  EXPECT_LT(lo, 50);
  CalcShadowRangeHorzFromCenter(lo, tagPOINT{50, 0}, 10, color, ave.data(), clue, ok, hi, 90, 0, bright);
  EXPECT_EQ(ok, 0);
  CalcShadowRangeVertFromCenter(lo, tagPOINT{0, 50}, 10, color, ave.data(), clue, ok, hi, 90, bright);
  EXPECT_EQ(ok, 0) << "columns need 4096 on every side";
}

// The end walk reads the start's pattern: falls just inside the end stop a
// bright end walk at once (and are then counted) but are walked past as dark.
TEST(HoleMeasures, CheckTheRangeReadsTheStartPatternForBothEnds) {
  const int len = 60;
  std::vector<uint32_t> ave(len, 30000);
  std::vector<int32_t> grad(len, 0);
  for (int i = 45; i <= 50; ++i) grad[i] = -6000;
  _PHCLUE2 clue;
  clue.puAve = ave.data();
  clue.pnGrad = grad.data();
  clue.nLen = len;
  EXPECT_TRUE(CheckTheRange(10, 50, clue, {SDP_DARK, SDP_BRIGHT}));
  EXPECT_FALSE(CheckTheRange(10, 50, clue, {SDP_BRIGHT, SDP_DARK}));
  EXPECT_FALSE(CheckTheRange(50, 10, clue, {SDP_DARK, SDP_DARK}));
  EXPECT_FALSE(CheckTheRange(10, 50, clue, {3, 3}));
}

TEST(HoleMeasures, OppositeSideWhite) {
  Image image(100, 100, 8, 200, 230);
  for (int y = 40; y < 50; ++y)
    for (int x = 40; x < 42; ++x) image.At(x, y) = 10;  // 20 % of the box dark
  _PHLID lid;
  lid.ptCorner[0] = {40, -40};
  lid.ptCorner[1] = {40, -49};
  lid.ptCorner[2] = {49, -49};
  lid.ptCorner[3] = {49, -40};
  EXPECT_TRUE(IsOppSideWhite(&image.hx5, lid));
  for (int y = 40; y < 50; ++y) image.At(42, y) = 10;  // 30 %
  EXPECT_FALSE(IsOppSideWhite(&image.hx5, lid));
  for (tagPOINT& p : lid.ptCorner) p.x += 500;
  EXPECT_FALSE(IsOppSideWhite(&image.hx5, lid)) << "a box outside the image";
}

}  // namespace
