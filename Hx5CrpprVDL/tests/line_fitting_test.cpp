// Hough line fitting and the pruning of side points.
#include <gtest/gtest.h>

#include <cmath>

#include "line_fitting.h"
#include "sincos_table.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdl::PointList;

// Builds the sine and cosine tables before each test and frees them afterwards. The globals are
// reset as well because they outlive a test: one test switches g_bRecieptSize on, and
// GetStraightLine can set gbTopSLOK.
class LineFitting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vdl::ComputeSinCosTbl(), 0);
    vdl::gnRhDiff = 50;
    vdl::g_bRecieptSize = 0;
    vdl::gbTopSLOK = 0;
  }
  void TearDown() override { vdl::FreeSinCosTable(); }
};

// One point per row without gaps, so `count` is also the number of votes the column can give its
// own line.
PointList ColumnPoints(int x, int y0, int count, int64_t side = vdl::kSideLeft) {
  PointList l;
  for (int i = 0; i < count; ++i) l.push_back({x, y0 + i, side, 0});
  return l;
}

PointList Row(int y, int x0, int count, int64_t side = vdl::kSideTop) {
  PointList l;
  for (int i = 0; i < count; ++i) l.push_back({x0 + i, y, side, 0});
  return l;
}

void Append(PointList& to, const PointList& from) { to.insert(to.end(), from.begin(), from.end()); }

TEST_F(LineFitting, OneVerticalEdgeGivesOneVerticalLine) {
  const PointList vertical = ColumnPoints(100, 0, 300);
  const PointList horizontal;
  const std::vector<vdl::hough::Peak> peaks = vdl::hough::StrongestCells(400, &vertical, &horizontal, 1);
  // A single edge already yields 384 peaks, so the size of this list says nothing about the number
  // of lines; GetStraightLine below reduces them to one.
  ASSERT_EQ(peaks.size(), 384u);
  // Votes stop at 255 although 300 points lie on the line, so edges longer than that can no longer
  // be told apart by strength.
  EXPECT_EQ(peaks[0].votes, 255);  // saturated
  EXPECT_EQ(peaks[0].theta, 0);
  EXPECT_EQ(peaks[0].rho, 100);

  _STRTLINE lines[4] = {};
  double skew = 99.0;
  ASSERT_EQ(vdl::GetStraightLine(400, &vertical, &horizontal, 1.0, 1, lines, &skew), 1);
  EXPECT_EQ(lines[0].bVertical, 1);
  EXPECT_DOUBLE_EQ(lines[0].dX, 100.0);
  EXPECT_EQ(lines[0].dSlope, 0.0);
  EXPECT_EQ(lines[0].dIntercept, 0.0);
  EXPECT_DOUBLE_EQ(skew, 0.0);
}

TEST_F(LineFitting, TopEdgeRisingToTheRightHasNegativeSkew) {
  // Image points (0, 100) to (1000, 90): the page turned counter-clockwise.
  PointList horizontal;
  for (int x = 0; x <= 1000; ++x) horizontal.push_back({x, std::lround(100 - x / 100.0), vdl::kSideTop, 0});
  const PointList vertical;
  const std::vector<vdl::hough::Peak> peaks = vdl::hough::StrongestCells(1100, &vertical, &horizontal, 1);
  // Theta is in tenths of a degree. The edge climbs 10 rows in 1000 columns, about 0.57 degrees,
  // so its normal lies near -89.4 degrees instead of -90, giving -894.
  EXPECT_NEAR(peaks[0].theta, -894, 2);
  _STRTLINE lines[4] = {};
  double skew = 0.0;
  ASSERT_EQ(vdl::GetStraightLine(1100, &vertical, &horizontal, 1.0, 1, lines, &skew), 1);
  EXPECT_EQ(lines[0].bVertical, 0);
  EXPECT_NEAR(lines[0].dSlope, 0.01, 0.002);
  EXPECT_NEAR(lines[0].dIntercept, -100.0, 1.0);
  // The sign is opposite to that of GetSkewAngle, which reports a counter-clockwise turn as
  // positive. The slope is positive all the same, being measured in the Y-up frame.
  EXPECT_NEAR(skew, -0.6, 0.1);
}

TEST_F(LineFitting, WeakInputWritesNothing) {
  const PointList vertical = ColumnPoints(50, 10, 6);  // at most 6 votes in any cell
  const PointList horizontal;
  _STRTLINE lines[4];
  // The sevens and the 42 are marker values: any write to the lines' flags or to the skew would
  // show, since finding no line must leave the caller's data alone.
  for (auto& l : lines) l = _STRTLINE{7.0, 7.0, 7, 7.0};
  double skew = 42.0;
  EXPECT_EQ(vdl::GetStraightLine(100, &vertical, &horizontal, 1.0, 1, lines, &skew), 0);
  for (const auto& l : lines) EXPECT_EQ(l.bVertical, 7);
  EXPECT_EQ(skew, 42.0);
}

// The columns are 30 pixels apart, less than the fixture's gnRhDiff of 50. Two columns of 300
// points both saturate and merge at (100 + 130) / 2 = 115; with 100 points the second one is
// discarded and does not pull the result off 100.
TEST_F(LineFitting, CloseParallelPeaksNeverBecomeTwoLines) {
  const struct {
    const char* what;
    int secondCount;
    double expectedX;
  } cases[] = {
      {"as strong: one group, rho averaged", 300, 115.0},
      {"much weaker: dropped", 100, 100.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PointList vertical = ColumnPoints(100, 0, 300);
    Append(vertical, ColumnPoints(130, 0, c.secondCount));
    const PointList horizontal;
    _STRTLINE lines[4] = {};
    double skew = 0.0;
    ASSERT_EQ(vdl::GetStraightLine(400, &vertical, &horizontal, 1.0, 1, lines, &skew), 1);
    EXPECT_EQ(lines[0].bVertical, 1);
    EXPECT_DOUBLE_EQ(lines[0].dX, c.expectedX);
  }
}

TEST_F(LineFitting, ScaleMultipliesRho) {
  PointList vertical = ColumnPoints(100, 20, 200);
  PointList horizontal = Row(50, 150, 200);
  for (double scale : {1.0, 2.0}) {
    _STRTLINE lines[4] = {};
    double skew = 0.0;
    ASSERT_EQ(vdl::GetStraightLine(400, &vertical, &horizontal, scale, 1, lines, &skew), 2);
    // Both edges have 200 points, so neither is clearly stronger; the flag, not the index, tells
    // which line is which.
    const _STRTLINE& v = lines[0].bVertical ? lines[0] : lines[1];
    const _STRTLINE& h = lines[0].bVertical ? lines[1] : lines[0];
    EXPECT_DOUBLE_EQ(v.dX, 100.0 * scale);
    EXPECT_NEAR(h.dIntercept, -50.0 * scale, 1e-6);
    EXPECT_NEAR(h.dSlope, 0.0, 1e-6);
  }
}

// Two lines per direction is the limit. By point count the edges rank 200, 190, 180, 170, 120,
// 110, so the extra column and row come last. They lie 100 pixels from their neighbours, well
// beyond gnRhDiff, so closeness is not what excludes them.
TEST_F(LineFitting, SecondParallelAndThirdPerpendicularAreSkipped) {
  PointList vertical = ColumnPoints(100, 100, 200);
  Append(vertical, ColumnPoints(300, 100, 190, vdl::kSideRight));
  Append(vertical, ColumnPoints(200, 150, 120, vdl::kSideLeft));  // a second parallel candidate
  PointList horizontal = Row(100, 100, 180);
  Append(horizontal, Row(300, 100, 170, vdl::kSideBottom));
  Append(horizontal, Row(200, 130, 110));  // a third perpendicular candidate
  _STRTLINE lines[4] = {};
  double skew = 1.0;
  ASSERT_EQ(vdl::GetStraightLine(400, &vertical, &horizontal, 1.0, 1, lines, &skew), 4);
  int verticals = 0;
  for (const auto& l : lines) {
    if (l.bVertical) {
      ++verticals;
      EXPECT_TRUE(l.dX == 100.0 || l.dX == 300.0) << l.dX;
    } else {
      EXPECT_TRUE(std::fabs(l.dIntercept + 100.0) < 1e-6 || std::fabs(l.dIntercept + 300.0) < 1e-6)
          << l.dIntercept;
    }
  }
  EXPECT_EQ(verticals, 2);
  EXPECT_DOUBLE_EQ(skew, 0.0);
  // The top line (row 100, 180 votes) is more than half as strong as the bottom.
  EXPECT_EQ(vdl::gbTopSLOK, 1);
}

// The top row has 60 points against 200 at the bottom, less than half, so the flag keeps the 0
// from SetUp. Two parallel lines are also a valid result without any perpendicular one.
TEST_F(LineFitting, WeakTopLineLeavesTheFlag) {
  PointList vertical;
  PointList horizontal = Row(300, 50, 200, vdl::kSideBottom);
  Append(horizontal, Row(100, 50, 60));
  _STRTLINE lines[4] = {};
  double skew = 0.0;
  ASSERT_EQ(vdl::GetStraightLine(400, &vertical, &horizontal, 1.0, 1, lines, &skew), 2);
  EXPECT_EQ(vdl::gbTopSLOK, 0);
}

TEST_F(LineFitting, ReceiptSkewWithoutWeightsFallsBackToThePlainMean) {
  vdl::g_bRecieptSize = 1;
  // Both lists empty of counted points would give zero weights: feed the
  // points through the other list's weight instead by keeping one list empty.
  PointList horizontal;
  for (int x = 0; x <= 600; ++x) horizontal.push_back({x, std::lround(100 - x / 100.0), vdl::kSideTop, 0});
  const PointList vertical;
  _STRTLINE lines[4] = {};
  double skew = 0.0;
  ASSERT_EQ(vdl::GetStraightLine(700, &vertical, &horizontal, 1.0, 1, lines, &skew), 1);
  // Dividing by a weight sum of zero would give NaN or infinity here.
  EXPECT_TRUE(std::isfinite(skew));
  EXPECT_NEAR(skew, -0.6, 0.1);
}

TEST_F(LineFitting, PointsOutsideTheSquareAreNotCounted) {
  PointList vertical = ColumnPoints(100, 0, 300);
  // The four strays each break one bound of the 400-pixel square: x too large, x negative, y too
  // large and, in the horizontal list, y negative. The column must come out as if they were
  // absent.
  vertical.push_back({450, 10, vdl::kSideRight, 0});
  vertical.push_back({-5, 10, vdl::kSideLeft, 0});
  vertical.push_back({10, 100000, vdl::kSideLeft, 0});
  const PointList horizontal = {{20, -3, vdl::kSideTop, 0}};
  _STRTLINE lines[4] = {};
  double skew = 0.0;
  ASSERT_EQ(vdl::GetStraightLine(400, &vertical, &horizontal, 1.0, 1, lines, &skew), 1);
  EXPECT_DOUBLE_EQ(lines[0].dX, 100.0);
}

// A side point survives only with a horizontal point in the window on its inner side. For the left
// side at 50 the window ends before 50 + 19 = 69; for the right side at 90 it reaches back to
// about 71. So 60 and 80 serve both sides, while 69 serves neither.
TEST(RmvBadEdge2, TwoFiveMillimetreWindowsBesideEachSidePoint) {
  vdltest::OwnedImage img = vdltest::MakeImage(200, 200, 8, 100, 100);  // d = 19
  const struct {
    const char* what;
    std::vector<int64_t> horizontalX;
    int leftCount;
    int expected;
    size_t leftLeft;
  } cases[] = {
      {"points in both windows", {60, 80}, 5, 0, 5},
      {"69 is in neither window", {69, 80}, 5, -4, 0},
      {"four left points survive: too few", {60, 80}, 4, -4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PointList vertical;
    for (int i = 0; i < c.leftCount; ++i) vertical.push_back({50, 10 + i, vdl::kSideLeft, 0});
    for (int i = 0; i < 5; ++i) vertical.push_back({90, 10 + i, vdl::kSideRight, 0});
    PointList horizontal;
    for (int64_t x : c.horizontalX) horizontal.push_back({x, 5, vdl::kSideTop, 0});
    // The list is pruned in place even when the call fails: in the second case the left points are
    // gone along with the -4. Fewer than five left points also give -4, though the four remain in
    // the list.
    EXPECT_EQ(vdl::RmvBadEdge2(&img.img, &vertical, &horizontal), c.expected);
    size_t left = 0;
    for (const auto& p : vertical) left += p.side == vdl::kSideLeft;
    EXPECT_EQ(left, c.leftLeft);
    EXPECT_GE(horizontal.front().x, horizontal.back().x);  // left sorted descending
  }
  PointList none;
  PointList some = {{1, 1, 0, 0}};
  // Either list being empty gives -4, whatever the other holds.
  EXPECT_EQ(vdl::RmvBadEdge2(&img.img, &none, &some), -4);
  EXPECT_EQ(vdl::RmvBadEdge2(&img.img, &some, &none), -4);
}

}  // namespace
