// The duplex side-line choice, with backs made by the test kit.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/duplex_sides.h"
#include "KeztCrp/geometry.h"
#include "side_search_support.h"
#include "testkit/back_side.h"

namespace {

using namespace keztcrp;
using croptest::AnalysisPage;

class Duplex : public ::testing::Test {
 protected:
  // Reloads the gaps and limits into the globals, which the tests change. One test also calls this
  // halfway through to drop the gaps it has just measured.
  void SetUp() override {
    LoadDupGaps(nullptr, &gnShdwAGapX, &gnShdwAGapY, &gnShdwBGapX, &gnShdwBGapY);
    LoadDupGapSliceParam(nullptr, &gnDupCrpGapSliceX, &gnDupCrpGapSliceY, &gnDupCrpBigRhGap, &gnDupCrpBigThGap);
    gbLoadGaps = 1;
  }
};

// Four sides of a page side, in left, bottom, right, top order.
bool SideOrderLines(AnalysisPage& a, _STRTLINE lines[4]) {
  double skew;
  int nSL;
  // The count is looked at only after a successful search, since it has no start value. Fewer than
  // four sides are refused because the missing ones would be constructed lines and not measured
  // edges.
  if (a.DocPos(lines, &skew, &nSL) != 0 || nSL != 4) return false;
  MakeRect(lines);
  return true;
}

struct Pair {
  testkit::Page front, back;
};

// The gaps are given in pixels at 200 dpi, while the stored gaps are in tenths of a millimetre.
Pair MakePair(double skew, int gapX, int gapY) {
  Pair p{testkit::GeneratePage(croptest::SheetSpec(120, 160, skew, 200, 8, testkit::Content::Blank)), {}};
  p.back = testkit::MakeBackSide(p.front, gapX, gapY, 8);
  return p;
}

TEST_F(Duplex, FirstSheetStoresTheMeasuredGaps) {
  const Pair pair = MakePair(3, 8, 3);
  AnalysisPage a(pair.front);
  _STRTLINE front[4];
  ASSERT_TRUE(SideOrderLines(a, front));
  AnalysisPage b(pair.back);
  _STRTLINE back[4];
  ASSERT_TRUE(SideOrderLines(b, back));
  _HOUGHRSLT ra, rb;
  // The result holds a pointer to the line array, not a copy, so the arrays must stay alive and
  // unmoved until the choice is made.
  SetHoughRslt(front, nullptr, nullptr, nullptr, 4, &ra);
  SetHoughRslt(back, nullptr, nullptr, nullptr, 4, &rb);
  EXPECT_TRUE(GetBestSLs(&a.img(), &ra, &b.img(), &rb));
  EXPECT_EQ(abs(gnShdwAGapX), 10) << "round(8 x 254 / 200)";
  // The vertical gap is measured too; the fitted corners round to +/-1 px.
  EXPECT_NEAR(gnShdwAGapY, 3 * 254.0 / 200, 254.0 / 200);
  EXPECT_EQ(abs(gnShdwBGapX), 10);
  EXPECT_NEAR(gnShdwBGapY, -3 * 254.0 / 200, 254.0 / 200);

  // A front measurement that fails leaves the back unmeasured too.
  SetUp();
  _STRTLINE off[4];
  memcpy(off, front, sizeof off);
  // Adding 40 slopes to the intercept gives every y at an x smaller by 40. That works only for a
  // line stored by its slope, which the next check makes sure of.
  off[kLeft].dIntercept += 40 * off[kLeft].dSlope;  // 40 px to the left
  ASSERT_FALSE(off[kLeft].bVertical);
  SetHoughRslt(off, nullptr, nullptr, nullptr, 4, &ra);
  GetBestSLs(&a.img(), &ra, &b.img(), &rb);
  EXPECT_EQ(gnShdwAGapX, 0);
  EXPECT_EQ(gnShdwBGapX, 0);
}

TEST_F(Duplex, FrontWithoutLinesTakesTheBacksMirroredLines) {
  const Pair pair = MakePair(3, 8, 3);
  AnalysisPage a(pair.front);
  AnalysisPage b(pair.back);
  _STRTLINE front[4], back[4];
  ASSERT_TRUE(SideOrderLines(a, front));
  ASSERT_TRUE(SideOrderLines(b, back));
  _HOUGHRSLT ra, rb;
  SetHoughRslt(front, nullptr, nullptr, nullptr, 4, &ra);
  SetHoughRslt(back, nullptr, nullptr, nullptr, 4, &rb);
  GetBestSLs(&a.img(), &ra, &b.img(), &rb);  // stores the gaps

  _STRTLINE none[4] = {};
  SetHoughRslt(none, nullptr, nullptr, nullptr, 0, &ra);
  // The choice can rewrite the arrays it is given, so the back's lines are fitted afresh before
  // they are used again.
  ASSERT_TRUE(SideOrderLines(b, back));
  SetHoughRslt(back, nullptr, nullptr, nullptr, 4, &rb);
  EXPECT_TRUE(GetBestSLs(&a.img(), &ra, &b.img(), &rb));
  EXPECT_EQ(ra.nSL, 4);
  double corners[4][2];
  // The lines are read from the array that was passed in empty: the choice filled it through the
  // result's pointer.
  croptest::RectCorners(none, corners);
  for (int i = 0; i < 4; ++i)
    EXPECT_LE(hypot(corners[i][0] - pair.front.truth.corners[i].x, corners[i][1] - pair.front.truth.corners[i].y),
              3.0)
        << "corner " << i;
}

TEST_F(Duplex, MeasurementStopsAtTheSlice) {
  const _STRTLINE own[4] = {VerticalLine(100), SlopedLine(0, -400), VerticalLine(300), SlopedLine(0, -100)};
  // With a limit of 12, a shift of 11 is measured and one of 12 is refused. On refusal both
  // outputs keep their start value of -99.
  for (int shift : {11, 12}) {
    _STRTLINE moved[4];
    memcpy(moved, own, sizeof moved);
    moved[kLeft].dX += shift;
    moved[kRight].dX += shift;
    int gapX = -99, gapY = -99;
    EXPECT_EQ(GetLghtShdwGaps(own, moved, 12, 12, &gapX, &gapY), shift < 12 ? 1 : 0) << shift;
    EXPECT_EQ(gapX, shift < 12 ? shift : -99);
    EXPECT_EQ(gapY, shift < 12 ? 0 : -99);
  }
}

TEST_F(Duplex, ExactlyOneDegreeDoesNotStartTheSetTest) {
  // A line whose angle differs from a vertical line's by exactly 1.0 degree.
  double m = -1.0 / tan(kPiNineDigits / 180.0);
  double rho, theta = 0;
  for (int step = 0; step < 1000; ++step) {
    GetRhTh(SlopedLine(m, 5000), &rho, &theta);
    if (theta == 1.0) break;
    m = nextafter(m, theta > 1.0 ? -1e9 : 0);
  }
  ASSERT_EQ(theta, 1.0);
  const _STRTLINE own[4] = {VerticalLine(100), SlopedLine(0, -400), VerticalLine(300), SlopedLine(0, -100)};
  _STRTLINE mirrored[4];
  memcpy(mirrored, own, sizeof mirrored);
  mirrored[kLeft] = SlopedLine(m, 5000);  // far off: the set test would fail
  // The start value of 7 shows that the flags are really cleared. The huge distance limit in the
  // call leaves the angle as the only reason to start the set test.
  int flags[4] = {7, 7, 7, 7};
  EXPECT_EQ(GetAdoptFlag4ShdwSLs(own, mirrored, flags, 1e9), 1);
  for (int f : flags) EXPECT_EQ(f, 0);
  // With the limit lowered to 9, the same line does start the set test, and being far off it
  // fails.
  gnDupCrpBigThGap = 9;
  EXPECT_EQ(GetAdoptFlag4ShdwSLs(own, mirrored, flags, 1e9), 0);
}

TEST_F(Duplex, OnlyAFartherOutLineIsAdopted) {
  // The limit is 23.6 pixels, so the shift of 24 is just beyond it and the shift of 23 just
  // within.
  const double bigRho = 200 * 30 / 254.0;  // 3 mm at 200 dpi
  const _STRTLINE own[4] = {VerticalLine(100), SlopedLine(0, -400), VerticalLine(300), SlopedLine(0, -100)};
  _STRTLINE mirrored[4];
  memcpy(mirrored, own, sizeof mirrored);
  mirrored[kLeft].dX = 100 - 24;  // 3.05 mm farther out
  int flags[4] = {};
  EXPECT_EQ(GetAdoptFlag4ShdwSLs(own, mirrored, flags, bigRho), 1);
  EXPECT_EQ(flags[kLeft], 1);
  mirrored[kLeft].dX = 100 + 80;  // farther in
  // A line farther in does not make the call fail; it only clears the flag left from the adoption
  // before.
  EXPECT_EQ(GetAdoptFlag4ShdwSLs(own, mirrored, flags, bigRho), 1);
  EXPECT_EQ(flags[kLeft], 0);
  mirrored[kLeft].dX = 100 - 23;  // within 3 mm
  GetAdoptFlag4ShdwSLs(own, mirrored, flags, bigRho);
  EXPECT_EQ(flags[kLeft], 0);
}

TEST_F(Duplex, UnmeasuredGapsDecayToAFixedPoint) {
  croptest::Image front(100, 100, 8, 300), back(100, 100, 8, 300);
  _STRTLINE a[4] = {}, b[4] = {};
  _HOUGHRSLT ra, rb;
  // Neither side has lines, so nothing can be measured and only the conversion between units
  // touches the stored gap.
  SetHoughRslt(a, nullptr, nullptr, nullptr, 0, &ra);
  SetHoughRslt(b, nullptr, nullptr, nullptr, 0, &rb);
  gnShdwAGapX = 10;
  std::vector<int> seen;
  for (int sheet = 0; sheet < 3; ++sheet) {
    EXPECT_TRUE(GetBestSLs(&front.hx5, &ra, &back.hx5, &rb));
    seen.push_back(gnShdwAGapX);
  }
  // The values fit a gap cut to whole pixels and then rounded back to tenths of a millimetre. At
  // 300 dpi 10 gives 11 pixels and then 9.3, 9 gives 10 pixels and then 8.5, and 8 gives 9 pixels
  // and then 7.6, which rounds to 8 again.
  EXPECT_EQ(seen, (std::vector<int>{9, 8, 8}));
  int aX, aY, bX, bY;
  GetCurrGaps(300, &aX, &aY, 300, &bX, &bY);
  EXPECT_EQ(aX, 9);
}

TEST_F(Duplex, MirroringKeepsTheIndex) {
  const _STRTLINE own[4] = {VerticalLine(100), SlopedLine(0.5, -400), VerticalLine(300), SlopedLine(2.0, -100)};
  _STRTLINE m[4];
  GetShadowSLs(1000, 800, own, 4, m);
  // Mirroring takes x to the width minus x, here 1000 - 100 = 900. The right line goes to 700, so
  // afterwards the line at the left index lies to the right of the other.
  EXPECT_EQ(m[kLeft].dX, 900) << "the mirrored left line keeps index 0";
  EXPECT_NEAR(m[kBottom].dSlope, -0.5, 1e-9);
  EXPECT_NEAR(m[kTop].dSlope, -2.0, 0.01);
  // This form also takes the gaps in pixels, and the horizontal one is subtracted after mirroring:
  // 1000 - 300 - 8 = 692.
  GetShadowSLs(1000, 800, 8, 3, own, 4, m);
  EXPECT_EQ(m[kRight].dX, 1000 - 300 - 8);
}

}  // namespace
