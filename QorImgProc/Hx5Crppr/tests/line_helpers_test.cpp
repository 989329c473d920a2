/*
 * Checks the line, corner and angle helpers against numbers worked out by hand. Lines live in a
 * frame where y is the negated row, so the top line has the larger intercept, while the image
 * corners given to GetTriApex are plain rows. SortStraightLine puts the sides in the order left,
 * bottom, right, top, and the inputs of GetAllXPoints4 and ExpandDocArea are in that order.
 */
#include "Hx5Crppr/line_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hx5_test_support.h"

namespace hx5crppr {
namespace {

using hx5_test::Flat;
using hx5_test::Vertical;

// The members are slope, intercept, vertical flag and column; the column counts only for a
// vertical line, so it stays 0 here.
_STRTLINE Sloped(double a, double b) { return _STRTLINE{a, b, 0, 0}; }

TEST(Hx5Lines, Intersections) {
  tagPOINT p;
  // A vertical line has no slope to solve with, so it is tried as the first and as the second
  // argument.
  GetXPoint(Vertical(10), Flat(-20), &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, -20);
  GetXPoint(Flat(-20), Vertical(10), &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, -20);
  GetXPoint(Sloped(1, 0), Sloped(-1, 9), &p);  // x = 4.5: truncated
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 4);
  // 2x = -7 gives x = -3.5, and cutting towards zero makes it -3 where rounding down would give
  // -4.
  GetXPoint(Flat(-7), Sloped(2, 0), &p);
  EXPECT_EQ(p.x, -3);
  GetXPoint(Sloped(0.5, 0), Sloped(0.5, 3), &p);  // parallel: saturated
  EXPECT_EQ(p.x, std::numeric_limits<int64_t>::max());
}

TEST(Hx5Lines, Distances) {
  // The point is in rows and the line is not: row 20 becomes y = -20 and lies on the line.
  EXPECT_EQ(GetDistance_1(tagPOINT{10, 20}, Flat(-20)), 0.0);
  EXPECT_EQ(GetDistance_1(tagPOINT{3, 7}, Vertical(10)), 7.0);
  EXPECT_NEAR(GetDistance_1(tagPOINT{10, 0}, Sloped(1, 0)), 7.0710678, 1e-6);
  EXPECT_NEAR(GetDistance_1(tagPOINT{100000, 0}, Sloped(1, 0)), 70710.678, 1e-2);  // 64-bit squares
}

TEST(Hx5Lines, LineThroughTwoPoints) {
  _STRTLINE l;
  // Equal columns would divide by zero, so the result must be the vertical form with its column.
  GetSLfm2Points(tagPOINT{5, -1}, tagPOINT{5, -9}, &l);
  EXPECT_EQ(l.bVertical, 1);
  EXPECT_EQ(l.dX, 5);
  GetSLfm2Points(tagPOINT{0, 1}, tagPOINT{2, 5}, &l);
  EXPECT_EQ(l.dSlope, 2);
  EXPECT_EQ(l.dIntercept, 1);
}

TEST(Hx5Lines, SortStraightLineAndCorners) {
  _STRTLINE lines[4] = {Flat(-20), Vertical(10), Flat(-200), Vertical(100)};  // top, left, bottom, right
  SortStraightLine(lines);
  EXPECT_EQ(lines[kSideLeft].dX, 10);
  EXPECT_EQ(lines[kSideBottom].dIntercept, -200);
  EXPECT_EQ(lines[kSideRight].dX, 100);
  EXPECT_EQ(lines[kSideTop].dIntercept, -20);
  tagPOINT pts[4];
  GetAllXPoints4(lines, pts);
  // Left side first, lower corner before upper, then the right side likewise; y stays negated.
  const tagPOINT want[4] = {{10, -200}, {10, -20}, {100, -200}, {100, -20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pts[i].x, want[i].x) << i;
    EXPECT_EQ(pts[i].y, want[i].y) << i;
  }
  // Equal intercepts: T2 goes to the bottom.
  _STRTLINE tie[4] = {Sloped(0.1, -50), Vertical(1), Sloped(-0.1, -50), Vertical(5)};
  SortStraightLine(tie);
  EXPECT_EQ(tie[kSideBottom].dSlope, -0.1);
  EXPECT_EQ(tie[kSideTop].dSlope, 0.1);
  // Three steep lines: the third fills a flat place.
  _STRTLINE odd[4] = {Vertical(1), Vertical(5), Vertical(9), Flat(-3)};
  SortStraightLine(odd);
  EXPECT_EQ(odd[kSideLeft].dX, 1);
  EXPECT_EQ(odd[kSideRight].dX, 5);
}

TEST(Hx5Lines, SortXPointsKeepsEqualColumnsInOrder) {
  // Sorted, the points run round the outline: up the left column in y, 5 then 50, and back down
  // the right one, 60 then 3.
  tagPOINT pts[4] = {{10, 50}, {10, 5}, {90, 3}, {90, 60}};
  SortXPoints(pts);
  EXPECT_EQ(pts[0].y, 5);
  EXPECT_EQ(pts[1].y, 50);
  EXPECT_EQ(pts[2].y, 60);
  EXPECT_EQ(pts[3].y, 3);
}

TEST(Hx5Lines, ExpandDocArea) {
  const double t = 0.1;
  _STRTLINE lines[4] = {Sloped(-10, 1000), Sloped(t, -500), Sloped(-10, 3000), Sloped(t, -100)};
  tagPOINT pts[4];
  ExpandDocArea(lines, pts, 5);
  // Moving a line by 5 at right angles to itself shifts its intercept by 5 / cos(atan(slope)):
  // about 5.02 for slope 0.1 and 50.25 for slope -10. With a negative slope a smaller intercept
  // lies further left, hence the minus for the left side below.
  const double moveFlat = 5 / cos(atan(t)), moveSteep = 5 / cos(atan(-10.0));
  EXPECT_DOUBLE_EQ(lines[kSideLeft].dIntercept, 1000 - moveSteep);
  EXPECT_DOUBLE_EQ(lines[kSideRight].dIntercept, 3000 + moveSteep);
  EXPECT_DOUBLE_EQ(lines[kSideBottom].dIntercept, -500 - moveFlat);
  EXPECT_DOUBLE_EQ(lines[kSideTop].dIntercept, -100 + moveFlat);
  _STRTLINE axis[4] = {Vertical(10), Flat(-200), Vertical(100), Flat(-20)};
  ExpandDocArea(axis, pts, 3);
  EXPECT_EQ(axis[kSideLeft].dX, 7);
  EXPECT_EQ(axis[kSideRight].dX, 103);
  EXPECT_EQ(axis[kSideBottom].dIntercept, -203);
  EXPECT_EQ(axis[kSideTop].dIntercept, -17);
  // The corners are taken from the moved lines: (10, -200) has become (7, -203).
  EXPECT_EQ(pts[0].x, 7);
  EXPECT_EQ(pts[0].y, -203);
}

TEST(Hx5Lines, CornerTriangles) {
  hx5_test::OwnedHx5 img(200, 100, 8, 100);
  // Corners (rows): upper-left off the left border, the others inside.
  const tagPOINT corners[4] = {{-10, 10}, {10, 90}, {190, 90}, {190, 10}};
  _TRIAPEX tri;
  // The edge from (-10, 10) to (10, 90) meets column 0 half way, at row 50; the upper edge stays
  // on row 10.
  GetTriApex(img.get(), corners, 0, &tri);
  EXPECT_EQ(tri.apex.x, -10);
  EXPECT_EQ(tri.apex.y, 10);
  EXPECT_EQ(tri.first.x, 0);    // on the left border, towards the lower-left corner
  EXPECT_EQ(tri.first.y, 50);
  EXPECT_EQ(tri.second.x, 0);   // towards the upper-right corner: row 10
  EXPECT_EQ(tri.second.y, 10);
  // The right edge is vertical, so prolonged up to row 0 it keeps column 190.
  GetTriApex(img.get(), corners, 3, &tri);  // inside: the top row
  EXPECT_EQ(tri.apex.x, 190);
  EXPECT_EQ(tri.first.y, 0);
  EXPECT_EQ(tri.second.y, 0);
  EXPECT_EQ(tri.second.x, 190);
}

TEST(Hx5Lines, AngleRelations) {
  struct Snap {
    std::vector<double> in, out;
  };
  // The first angle stays, and the others snap to it plus a multiple of 900. With 900 first, 1780
  // becomes 1800, and 450, half way between 0 and 900, goes to 0.
  for (const Snap& c : {Snap{{900, 1780, 450}, {900, 1800, 0}}, Snap{{100, 1850}, {100, 1900}},
                        Snap{{100, 150}, {100, 100}}, Snap{{100}, {100}}}) {
    std::vector<double> a = c.in;
    GetRectTheta(a.data(), static_cast<int>(a.size()));
    EXPECT_EQ(a, c.out);
  }
  // The partner of a first angle a >= 0 is a - 1800 (so 0 paired with 1800,
  // which looks like a partner, is not counted).
  const double good[4] = {0, -1800, 900, -900};
  const double bad[4] = {0, 0, 0, 900};
  const double example[4] = {0, 1800, 900, -900};
  // In `example` only 900 and -900 are partners, which is too few for four angles; `good` has two
  // such pairs.
  EXPECT_FALSE(IsGoodRelation(example, 4));
  EXPECT_TRUE(IsGoodRelation(good, 4));
  EXPECT_FALSE(IsGoodRelation(bad, 4));
  // Only the first angle is read, and one angle has no other to disagree with.
  EXPECT_TRUE(IsGoodRelation(bad, 1));
  const double three[3] = {-300, 1500, 200};  // -300 + 1800 = 1500: count 2
  EXPECT_TRUE(IsGoodRelation(three, 3));
}

}  // namespace
}  // namespace hx5crppr
