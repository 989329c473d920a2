/*
 * Checks how the four sides of a sheet are corrected: moved outwards past a tab, put back when one
 * side was found too far in, and widened by fixed margins. Sides travel as _LINE records in arrays
 * ordered left, bottom, right, top, and are read back after the call. Rows are stored negated, so
 * row 250 is an intercept of -250 and moving a top side up raises its intercept. The calls that
 * sample the image also take two scratch arrays, one for the profile and one for the gradient.
 */
#include "Deskew/tabs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Deskew/analysis_image.h"
#include "Deskew/image_buffers.h"
#include "Deskew/line_geometry.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

using deskew_test::kDpi;

using deskew_test::Mm;

// The sides through the sheet's outermost paper pixels, in side order.
void TrueSides(const testkit::PageTruth& t, _LINE* sides) {
  // The corners are rounded to whole pixels first, so on a skewed sheet these lines can differ
  // slightly from the exact outline. Offsets are measured against these lines, not against the
  // outline.
  auto through = [](cv::Point2d a, cv::Point2d b) {
    _LINE l;
    GetLineFromTwoPoints(tagPOINT{std::lround(a.x), std::lround(a.y)}, tagPOINT{std::lround(b.x), std::lround(b.y)}, &l);
    return l;
  };
  const cv::Point2d* c = t.corners;  // top-left, top-right, bottom-right, bottom-left
  sides[kLeft] = through(c[0], c[3]);
  sides[kBottom] = through(c[3], c[2]);
  sides[kRight] = through(c[1], c[2]);
  sides[kTop] = through(c[0], c[1]);
}

// For parallel lines, the difference of their distances from the origin is the perpendicular shift
// between them. The sign tells the direction, which the caller drops with fabs.
double SignedOffset(const _LINE& moved, const _LINE& original) {
  return GetDistance_New(tagPOINT{0, 0}, moved) - GetDistance_New(tagPOINT{0, 0}, original);
}

struct DiagonalBuffers {
  // Members are initialised in the order they are declared, so n has to stay ahead of the two
  // vectors whose sizes come from it. Both hold two elements more than the length handed to the
  // calls.
  explicit DiagonalBuffers(const I3ipImageInfo& img) : n(GetDiagonalLength(&img)), profile(n + 2), gradient(n + 2) {}
  int n;
  std::vector<unsigned> profile;
  std::vector<int> gradient;
};

struct TabCase {
  testkit::Side side;
  double depthMm;
  double skew;
};

class Tabs : public ::testing::TestWithParam<TabCase> {};

TEST_P(Tabs, ADeepTabMovesItsSideOutAShallowOneDoesNot) {
  const TabCase c = GetParam();
  testkit::PageSpec spec = deskew_test::DarkSheet(kDpi, c.skew);
  spec.width_mm = 148;
  spec.height_mm = 210;
  spec.canvas_width_mm = 190;
  spec.canvas_height_mm = 250;
  spec.tabs = {{c.side, 40, 15, c.depthMm}};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage img = deskew_test::Analysed(page);
  _LINE sides[4], result[4];
  TrueSides(page.truth, sides);
  DiagonalBuffers b(img.info);
  const bool moved = CheckTabs(img.get(), b.profile.data(), b.gradient.data(), b.n, sides, 3, result, kCommonBlock);
  // testkit::Side and the side indices run in different orders, so the value is mapped by name and
  // not cast.
  const int index = c.side == testkit::Side::Left     ? kLeft
                    : c.side == testkit::Side::Right  ? kRight
                    : c.side == testkit::Side::Top    ? kTop
                                                      : kBottom;
  // 2 mm splits the depths in use: 8 mm has to move the side, 1.5 mm has to leave it.
  const bool deep = c.depthMm > 2;
  EXPECT_EQ(moved, deep);
  // All four results are read in the shallow cases too, so CheckTabs must fill them even when it
  // returns false. Sides without a deep tab must come back exactly equal, with no rounding.
  for (int i = 0; i < 4; ++i) {
    const double offset = fabs(SignedOffset(result[i], sides[i]));
    if (i == index && deep) {
      EXPECT_NEAR(offset, Mm(c.depthMm), Mm(1)) << "the tab's side";
    } else {
      EXPECT_EQ(offset, 0) << "side " << i;
    }
  }
}

std::string TabCaseName(const ::testing::TestParamInfo<TabCase>& info) {
  static const char* const kNames[] = {"top", "right", "bottom", "left"};
  // The index keeps names unique: the right side has two deep cases, right_deep_0 and
  // right_deep_4.
  return std::string(kNames[static_cast<int>(info.param.side)]) + (info.param.depthMm > 2 ? "_deep" : "_shallow") +
         "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Sides, Tabs,
                         ::testing::Values(TabCase{testkit::Side::Right, 8, 0}, TabCase{testkit::Side::Left, 8, 0},
                                           TabCase{testkit::Side::Top, 8, 0}, TabCase{testkit::Side::Bottom, 8, 0},
                                           TabCase{testkit::Side::Right, 8, 5}, TabCase{testkit::Side::Top, 8, -4},
                                           TabCase{testkit::Side::Right, 1.5, 0},
                                           TabCase{testkit::Side::Bottom, 1.5, 3}),
                         TabCaseName);

TEST(TabStage, ASideOnTheBorderStays) {
  OwnedImage img(300, 300, 8, kDpi, 0);
  // The left side lies on column 0, so there is no room to move it outwards.
  _LINE sides[4] = {{true, 0, 0, 0}, {false, 0, 0, -250}, {true, 200, 0, 0}, {false, 0, 0, -50}};
  DiagonalBuffers b(img.info);
  MoveLeftLineToLeaveTabs(img.get(), sides, b.profile.data(), b.gradient.data(), b.n, kCommonBlock);
  EXPECT_EQ(sides[kLeft].dX, 0);
  MoveLinesToLeaveTabs(img.get(), sides, b.profile.data(), b.gradient.data(), b.n, kCommonBlock);
  EXPECT_EQ(sides[kRight].dX, 200);  // nothing beyond: every probe empty
  EXPECT_EQ(sides[kTop].dIntercept, -50);
}

TEST(TabStage, NothingToSampleIsEmpty) {
  // The length 141 passed below is the whole-number diagonal of a 100 by 100 image, and the arrays
  // of 200 leave room to spare.
  OwnedImage img(100, 100, 8, kDpi, 200);
  std::vector<unsigned> profile(200);
  std::vector<int> gradient(200);
  _LINE outside{true, -50, 0, 0}, top{false, 0, 0, -10}, bottom{false, 0, 0, -90};
  EXPECT_TRUE(NoObjectOnTheLine(img.get(), profile.data(), gradient.data(), 141, outside, top, bottom, false,
                                kCommonBlock));
  _LINE across{true, 50, 0, 0};
  EXPECT_FALSE(NoObjectOnTheLine(img.get(), profile.data(), gradient.data(), 141, across, top, bottom, false,
                                 kCommonBlock));  // bright all along
}

TEST(TabStage, BestRectRebuildsASideFromTheOppositeOne) {
  OwnedImage img(600, 600, 8, kDpi, 0);
  for (int y = 100; y <= 500; ++y)
    for (int x = 100; x <= 500; ++x) img.at(x, y) = 200;
  // The left side 30 mm inside the sheet.
  _LINE sides[4] = {{true, 100 + Mm(30), 0, 0}, {false, 0, 0, -500}, {true, 500, 0, 0}, {false, 0, 0, -100}};
  DiagonalBuffers b(img.info);
  // Only the left side is wrong here. It must return to column 100 within 2 pixels, while the
  // three correct sides stay exactly as they were.
  GetBestRect(img.get(), b.profile.data(), b.gradient.data(), b.n, sides, kCommonBlock);
  EXPECT_NEAR(sides[kLeft].dX, 100, 2);
  EXPECT_EQ(sides[kRight].dX, 500);
  EXPECT_EQ(sides[kTop].dIntercept, -100);
  EXPECT_EQ(sides[kBottom].dIntercept, -500);
}

TEST(TabStage, OverCropMargins) {
  const double t = tan(0.2);
  _LINE sides[4] = {{true, 100, 0, 0}, {false, 0, 0, -500}, {false, 0, -1 / t, 2000}, {false, 0, t, -50}};
  // The margins run left, right, top, bottom, unlike the sides. At 200 dpi, 254 is 2.54 mm or 20
  // pixels, so the others are 40, 60 and 80 pixels.
  const _OVERCROP_INFO margins{254, 508, 762, 1016};  // 2.54, 5.08, 7.62 and 10.16 mm
  MoveLines(sides, 200, &margins);
  EXPECT_DOUBLE_EQ(sides[kLeft].dX, 80);
  EXPECT_DOUBLE_EQ(sides[kBottom].dIntercept, -580);
  // A slanted line moves by changing its intercept, so the perpendicular margin is divided by the
  // cosine of the line's angle. For this steep side that is 40 / sin(0.2), about 201.3.
  const double right = 40 / sin(3.14159265358979323846 / 2 - fabs(atan(-1 / t)));
  EXPECT_DOUBLE_EQ(sides[kRight].dIntercept, 2000 + right);
  // The angle 0.2 is used directly instead of being recovered from the slope, so the comparison
  // below allows for rounding.
  const double top = 60 / sin(3.14159265358979323846 / 2 - 0.2);
  EXPECT_NEAR(sides[kTop].dIntercept, -50 + top, 1e-9);
}

}  // namespace
}  // namespace deskew
