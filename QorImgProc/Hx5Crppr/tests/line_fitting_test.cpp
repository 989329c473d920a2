/*
 * Feeds GetStraightLine with made-up edge points and checks the number of lines it returns, the
 * skew and the line positions. Rectangle builds turned outlines with the sides and the flat edges
 * in separate lists, as the fitter takes them; other tests write single columns of points by hand.
 * Points are in rows that grow downwards, while a fitted flat line has its row negated and the
 * skew has the opposite sign of the counter-clockwise turn. The fixture sets the shared tables and
 * globals before each test.
 */
#include "Hx5Crppr/line_fitting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Deskew/sincos_tables.h"
#include "Hx5Crppr/line_helpers.h"

namespace hx5crppr {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Hx5LineFitting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables outlive a test, so only the first one builds them; a failure here keeps the test
    // body from running.
    if (deskew::gpSinCos_1 == nullptr) {
      ASSERT_EQ(deskew::MakeSinCosTbl(), 0);
    }
    gnRhDiff = 50;  // a quarter inch at 200 dpi
    gn1inch = 200;
    // Cleared each time, so that the 1 expected in ScaleAndTopSideCheck can only come from that
    // test's own call.
    gbTopSLOK = 0;
  }
};

// The outline of a w x h rectangle turned by `skew` degrees counter-clockwise
// on the screen about (cx, cy), a point every `step` pixels: left and right
// sides into `sides`, top and bottom into `tops`.
void Rectangle(double w, double h, double cx, double cy, double skew, double step, PointList* sides, PointList* tops) {
  const double a = skew * kPi / 180, c = cos(a), s = sin(a);
  auto turn = [&](double x, double y) { return tagPOINT{std::lround(cx + x * c + y * s), std::lround(cy - x * s + y * c)}; };
  auto add = [&](PointList* list, double x0, double y0, double x1, double y1) {
    // Cut to whole steps, and both corners are left out: a side of 1575 at step 16 gives n = 98
    // and 97 points.
    const int n = static_cast<int>(std::hypot(x1 - x0, y1 - y0) / step);
    for (int k = 1; k < n; ++k) list->push_back(turn(x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n));
  };
  add(sides, -w / 2, -h / 2, -w / 2, h / 2);
  add(sides, w / 2, -h / 2, w / 2, h / 2);
  add(tops, -w / 2, -h / 2, w / 2, -h / 2);
  add(tops, -w / 2, h / 2, w / 2, h / 2);
}

TEST_F(Hx5LineFitting, RectangleAtEverySkew) {
  for (const int fine : {1, 0}) {
    double worst = 0;
    for (int skew = -15; skew <= 15; ++skew) {
      PointList sides, tops;
      Rectangle(1181, 1575, 800, 950, skew, 16, &sides, &tops);
      _STRTLINE lines[4] = {};
      // 99 is far from every expected skew, so a result that was not written fails the check
      // below.
      double fitted = 99;
      ASSERT_EQ(GetStraightLine(1900, &sides, &tops, 1.0, fine, lines, &fitted, false), 4) << skew;
      EXPECT_NEAR(fitted, -skew, fine ? 0.2 : 1.0) << "skew " << skew << (fine ? " fine" : " coarse");
      worst = std::max(worst, fabs(fitted + skew));
      SortStraightLine(lines);
      EXPECT_TRUE(IsSteep(lines[kSideLeft]) && IsSteep(lines[kSideRight])) << skew;
    }
    RecordProperty(fine ? "worst_fine_deg" : "worst_coarse_deg", std::to_string(worst));
  }
}

TEST_F(Hx5LineFitting, OneEdgeOneLine) {
  PointList side, none;
  // The whole-number division moves x one column every 20 rows, from 405 at the top to 444 at the
  // bottom, in 50 points.
  for (int y = 100; y < 900; y += 16) side.push_back(tagPOINT{400 + y / 20, y});
  _STRTLINE lines[4] = {};
  double skew = 99;
  ASSERT_EQ(GetStraightLine(1000, &side, &none, 1.0, 1, lines, &skew, false), 1);
  EXPECT_NEAR(skew, -atan(1.0 / 20) * 180 / kPi, 0.2);  // turned counter-clockwise on the screen
}

TEST_F(Hx5LineFitting, ALineAcrossZeroAndHalfATurnJoinsOneCluster) {
  // A vertical side at x = 10: its cells at 0.2 degree (rho 10) and 179.8
  // degrees (rho -10) get equal votes and join with rho negated.
  PointList side, none;
  for (int y = 0; y < 100; ++y) side.push_back(tagPOINT{10, y});
  _STRTLINE lines[4] = {};
  double skew = 99;
  ASSERT_EQ(GetStraightLine(200, &side, &none, 1.0, 1, lines, &skew, false), 1);
  EXPECT_EQ(lines[0].bVertical, 1);
  EXPECT_DOUBLE_EQ(lines[0].dX, 10);
  EXPECT_EQ(skew, 0);
}

TEST_F(Hx5LineFitting, NearFortyFiveDegreesTheSidesAgree) {
  // On both sides of the diagonal: at 46 degrees the `sides` are flatter than the `tops`, yet the
  // skew must be -46 and not fold back to 44.
  for (const double skew : {44.0, 46.0}) {
    PointList sides, tops;
    Rectangle(900, 1000, 1000, 1000, skew, 16, &sides, &tops);
    _STRTLINE lines[4] = {};
    double fitted = 0;
    ASSERT_EQ(GetStraightLine(2000, &sides, &tops, 1.0, 1, lines, &fitted, false), 4) << skew;
    EXPECT_NEAR(fitted, -skew, 0.2) << skew;
  }
}

TEST_F(Hx5LineFitting, VotesSaturateAndMinimums) {
  PointList side, none;
  // All 300 points vote for the same line; a byte counter that wrapped round would keep only 44 of
  // them.
  for (int y = 0; y < 300; ++y) side.push_back(tagPOINT{500, y});
  _STRTLINE lines[4] = {};
  double skew = 99;
  ASSERT_EQ(GetStraightLine(1000, &side, &none, 1.0, 1, lines, &skew, false), 1);
  EXPECT_EQ(lines[0].bVertical, 1);
  EXPECT_DOUBLE_EQ(lines[0].dX, 500);

  PointList six;
  for (int y = 0; y < 6; ++y) six.push_back(tagPOINT{300, 100 + 50 * y});
  // Marker values: a fit that finds too few votes must leave both the lines and the skew as they
  // were.
  _STRTLINE untouched[4] = {{1, 2, 0, 3}};
  skew = 99;
  EXPECT_EQ(GetStraightLine(1000, &six, &none, 1.0, 1, untouched, &skew, false), 0);
  EXPECT_EQ(untouched[0].dSlope, 1);
  EXPECT_EQ(skew, 99);
  EXPECT_EQ(GetStraightLine(1000, &six, &none, 1.0, 1, untouched, &skew, true), 1);  // relaxed: 6 votes do
  EXPECT_EQ(GetStraightLine(1000, &none, &none, 1.0, 1, untouched, &skew, true), 0);
}

TEST_F(Hx5LineFitting, ScaleAndTopSideCheck) {
  PointList sides, tops;
  Rectangle(800, 1000, 600, 700, 0, 16, &sides, &tops);
  _STRTLINE lines[4] = {};
  double skew;
  // The scale multiplies the positions: the left side at column 600 - 400 = 200 comes back as 400,
  // the top at row 700 - 500 = 200 as intercept -400.
  ASSERT_EQ(GetStraightLine(1400, &sides, &tops, 2.0, 1, lines, &skew, false), 4);
  SortStraightLine(lines);
  EXPECT_NEAR(lines[kSideLeft].dX, 2 * 200, 2);
  EXPECT_NEAR(lines[kSideTop].dIntercept, -2 * 200, 2);
  EXPECT_EQ(gbTopSLOK, 1);  // both flat sides as strong
}

}  // namespace
}  // namespace hx5crppr
