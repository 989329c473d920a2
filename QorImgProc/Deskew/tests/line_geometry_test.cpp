/*
 * Checks the line, point and edge-list geometry against values worked by hand. Points and edges
 * count y downwards as image rows do, while a line is y = dSlope * x + dIntercept with y upwards,
 * so image row r has intercept -r; a vertical line carries only dX. Side arrays run left, bottom,
 * right, top, and both the sorting and the corner filling depend on that order. Several functions
 * have a tagPOINT and an _EDGE form, which can differ in integer width and in what they do with
 * repeated points.
 */
#include "Deskew/line_geometry.h"

#include "deskew_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace deskew {
namespace {

using deskew_test::kPi;

using deskew_test::Vertical;
_LINE Sloped(double a, double b) { return _LINE{false, 0, a, b}; }
using deskew_test::Row;

// Copies the list into a vector so that one comparison covers order, coordinates and flags.
std::vector<_EDGE> Points(const EdgeList& list) { return {list.begin(), list.end()}; }


TEST(LineGeometry, LineFromTwoPoints) {
  _LINE l;
  // With y negated the points are (10, -20) and (20, -10), hence slope 1 and intercept -20 - 10 =
  // -30.
  GetLineFromTwoPoints(tagPOINT{10, 20}, tagPOINT{20, 10}, &l);
  EXPECT_FALSE(l.bVertical);
  EXPECT_DOUBLE_EQ(l.dSlope, 1.0);
  EXPECT_DOUBLE_EQ(l.dIntercept, -30.0);
  EXPECT_EQ(l.dX, 0.0);

  // Filled with a slope and intercept first, to show that the vertical result clears both.
  l = Sloped(3, 4);
  GetLineFromTwoPoints(_EDGE{5, 1, 0}, _EDGE{5, 9, 0}, &l);
  EXPECT_TRUE(l.bVertical);
  EXPECT_EQ(l.dX, 5.0);
  EXPECT_EQ(l.dSlope, 0.0);
  EXPECT_EQ(l.dIntercept, 0.0);

  GetLineFromTwoPoints(_EDGE{7, 7, 0}, _EDGE{7, 7, 0}, &l);  // one point: vertical
  EXPECT_TRUE(l.bVertical);
  EXPECT_EQ(l.dX, 7.0);
}

TEST(LineGeometry, VertexIsRoundedHalfAwayFromZero) {
  struct Case {
    _LINE l1, l2;
    int64_t x, Y;
  };
  // The vertex keeps the lines' upward y, so row 20 gives y = -20. Halves move away from zero on
  // both sides: 2.5 becomes 3 and -2.5 becomes -3.
  const Case cases[] = {
      {Vertical(10), Row(20), 10, -20},
      {Row(20), Vertical(10), 10, -20},
      {Vertical(2.5), Sloped(0, -2.5), 3, -3},
      {Vertical(-2.5), Sloped(0, 2.5), -3, 3},
      {Sloped(1, 0), Sloped(-1, 10), 5, 5},
      {Sloped(1, 0), Vertical(4), 4, 4},
      {Row(7), Sloped(2, 0), -4, -7},  // x = (b1 - b2) / a2 = -3.5
  };
  for (const Case& c : cases) {
    tagPOINT p;
    GetVertex(c.l1, c.l2, &p);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.Y);
    // The flag is preset because GetVertex must write only the coordinates of an edge.
    _EDGE e{0, 0, 9};
    GetVertex(c.l1, c.l2, &e);
    EXPECT_EQ(e.x, c.x);
    EXPECT_EQ(e.y, c.Y);
    EXPECT_EQ(e.nFlag, 9);
  }
}

// Equal slopes make the divisor zero. Different intercepts give 10 / 0, which is clamped to the
// largest value of the coordinate's type, 64 bits for tagPOINT and 32 for _EDGE; identical lines
// have no defined quotient and give 0.
TEST(LineGeometry, VertexOfParallelLinesSaturates) {
  tagPOINT p;
  GetVertex(Sloped(0.5, 0), Sloped(0.5, 10), &p);
  EXPECT_EQ(p.x, std::numeric_limits<int64_t>::max());
  _EDGE e;
  GetVertex(Sloped(0.5, 0), Sloped(0.5, 10), &e);
  EXPECT_EQ(e.x, std::numeric_limits<int32_t>::max());
  GetVertex(Sloped(0.5, 3), Sloped(0.5, 3), &e);  // the same line: 0 / 0
  EXPECT_EQ(e.x, 0);
  EXPECT_EQ(e.y, 0);
}

TEST(LineGeometry, Distances) {
  EXPECT_NEAR(GetDistance_New(tagPOINT{10, 0}, Sloped(1, 0)), 7.0710678, 1e-7);
  EXPECT_DOUBLE_EQ(GetDistance_New(tagPOINT{3, 7}, Vertical(10)), 7.0);
  // The point's y is negated before it meets the line: row 7 to row 20 is 13, whereas mixing the
  // two directions would give 27.
  EXPECT_DOUBLE_EQ(GetDistance_New(tagPOINT{3, 7}, Row(20)), 13.0);
  EXPECT_NEAR(GetDistance_New(_EDGE{10, 0, 0}, Sloped(1, 0)), 7.0710678, 1e-7);
  EXPECT_DOUBLE_EQ(GetDistance_New(_EDGE{3, 7, 0}, Row(20)), 13.0);
  EXPECT_DOUBLE_EQ(GetDistance_New(tagPOINT{0, 0}, tagPOINT{3, 4}), 5.0);
  EXPECT_DOUBLE_EQ(GetDistance_New(_EDGE{0, 0, 1}, _EDGE{-3, -4, 2}), 5.0);
}

TEST(LineGeometry, PointTests) {
  EXPECT_TRUE(IsEqual(1.0, 1.0 + 5e-11));
  EXPECT_FALSE(IsEqual(1.0, 1.0 + 2e-10));
  EXPECT_TRUE(IsSamePoint(_EDGE{1, 2, 0}, _EDGE{1, 2, 5}));
  EXPECT_TRUE(IsSamePoint(tagPOINT{1, 2}, tagPOINT{1, 2}));
  EXPECT_FALSE(IsSamePoint(tagPOINT{1, 2}, tagPOINT{2, 1}));
  // A diagonal step counts as neighbouring, but a point is not its own neighbour.
  EXPECT_TRUE(IsNeighbor(_EDGE{5, 5, 0}, _EDGE{6, 4, 0}));
  EXPECT_FALSE(IsNeighbor(_EDGE{5, 5, 0}, _EDGE{5, 5, 0}));
  EXPECT_FALSE(IsNeighbor(_EDGE{5, 5, 0}, _EDGE{7, 5, 0}));
}

TEST(LineGeometry, AngleTests) {
  struct Case {
    double t;
    bool orthogonal;
  };
  // Angles here are tenths of a degree. The orthogonal ranges include their lower end and exclude
  // their upper one: 450 up to 1350, and 2250 up to 3150.
  for (const Case& c : {Case{450.0, true}, Case{1349.9, true}, Case{1350.0, false}, Case{449.9, false},
                        Case{2250.0, true}, Case{3149.9, true}, Case{3150.0, false}, Case{0.0, false}})
    EXPECT_EQ(IsOrthogonal_New(c.t), c.orthogonal) << c.t;
  // The two-angle form works on radians: the differences 0.8 and 0.7 lie on either side of a
  // quarter of pi, about 0.785.
  EXPECT_TRUE(IsOrthogonal_New(0.1, 0.9));
  EXPECT_FALSE(IsOrthogonal_New(0.1, 0.8));

  struct SkewCase {
    _LINE l;
    bool big;
  };
  const double deg = kPi / 180;
  // Skew is measured from the nearer axis, so 89.5 degrees is only half a degree off vertical and
  // not big.
  for (const SkewCase& c : {SkewCase{Sloped(tan(0.5 * deg), 0), false}, SkewCase{Sloped(tan(89.5 * deg), 0), false},
                            SkewCase{Sloped(tan(10 * deg), 0), true}, SkewCase{Sloped(-tan(10 * deg), 0), true},
                            SkewCase{Vertical(3), false}, SkewCase{Sloped(0, 5), false}})
    EXPECT_EQ(IsBigSkew(c.l), c.big) << c.l.dSlope;

  // The angle is the turn back to the nearer axis, so its sign flips past the diagonal: a slope of
  // 0.1 radians gives -0.1, but 80 degrees gives +10. Both diagonals give -45 degrees.
  EXPECT_DOUBLE_EQ(GetDeskewAngle(Sloped(1.0, 0)), -kPi / 4);
  EXPECT_DOUBLE_EQ(GetDeskewAngle(Sloped(-1.0, 0)), -kPi / 4);
  EXPECT_DOUBLE_EQ(GetDeskewAngle(Sloped(tan(0.1), 0)), -0.1);
  EXPECT_NEAR(GetDeskewAngle(Sloped(tan(80 * deg), 0)), 10 * deg, 1e-12);
  EXPECT_EQ(GetDeskewAngle(Vertical(5)), 0.0);
}

TEST(LineGeometry, LongPageLimitsAt300Dpi) {
  struct Case {
    double apart;
    bool b17;
    bool pairIsVertical;
    bool longPage;
  };
  // Either pair of opposite sides can make the page long. The limit falls between 4326 and 4327
  // pixels, about 14.4 inches at 300 dpi, or with b17 set between 5253 and 5254, about 17.5
  // inches.
  const Case cases[] = {{4326, false, true, false}, {4327, false, true, true},   {5253, true, true, false},
                        {5254, true, true, true},   {4326, false, false, false}, {4327, false, false, true}};
  for (const Case& c : cases) {
    _LINE lines[4] = {Vertical(100), Row(200), Vertical(300), Row(50)};
    if (c.pairIsVertical) {
      lines[kRight] = Vertical(100 + c.apart);
    } else {
      lines[kBottom] = Row(50 + c.apart);
    }
    EXPECT_EQ(IsLongPage(lines, 300, c.b17), c.longPage) << c.apart << (c.b17 ? " 17in" : " 14in");
  }
}

TEST(LineGeometry, TooDeepBeyondFortyMillimetres) {
  // Forty millimetres is 314.96 pixels at this scale, so 314 and 316 bracket the limit.
  const double pxPerMm = 200 / 25.4;
  EXPECT_FALSE(IsTooDeep(Vertical(0), tagPOINT{314, 0}, pxPerMm));  // 39.9 mm
  EXPECT_TRUE(IsTooDeep(Vertical(0), tagPOINT{316, 0}, pxPerMm));
}

TEST(LineGeometry, SortLinesIntoSideOrder) {
  _LINE lines[4] = {Row(200), Vertical(100), Row(20), Vertical(10)};
  SortLines(lines);
  EXPECT_TRUE(lines[kLeft].bVertical);
  EXPECT_EQ(lines[kLeft].dX, 10);
  // Intercepts grow upwards, so the bottom side has the smaller one: -200 against -20 for the top.
  EXPECT_EQ(lines[kBottom].dIntercept, -200);
  EXPECT_EQ(lines[kRight].dX, 100);
  EXPECT_EQ(lines[kTop].dIntercept, -20);

  // Equal intercepts: the first flat line in index order stays top.
  _LINE tie[4] = {Sloped(0.1, -50), Sloped(-0.1, -50), Vertical(5), Vertical(1)};
  SortLines(tie);
  EXPECT_EQ(tie[kTop].dSlope, 0.1);
  EXPECT_EQ(tie[kBottom].dSlope, -0.1);
  EXPECT_EQ(tie[kLeft].dX, 1);
  EXPECT_EQ(tie[kRight].dX, 5);

  // Steep slanted lines count as vertical ones.
  _LINE steep[4] = {Sloped(-20, 4000), Row(10), Sloped(-20, 1000), Row(300)};
  // Steep lines are ordered by where they cross, not by slope: at y = 0 these two have x = 4000 /
  // 20 = 200 and x = 1000 / 20 = 50, so the second is the left one.
  SortLines(steep);
  EXPECT_EQ(steep[kLeft].dIntercept, 1000);
  EXPECT_EQ(steep[kRight].dIntercept, 4000);
  EXPECT_EQ(steep[kTop].dIntercept, -10);
}

TEST(LineGeometry, SortPointsIntoCornerOrder) {
  tagPOINT pts[4] = {{100, 10}, {10, 200}, {10, 10}, {100, 200}};
  SortPoints(pts);
  // Starts at the smallest x and y and goes along the larger y first, matching the left, bottom,
  // right, top order of the sides.
  const tagPOINT want[4] = {{10, 10}, {10, 200}, {100, 200}, {100, 10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pts[i].x, want[i].x) << i;
    EXPECT_EQ(pts[i].y, want[i].y) << i;
  }
}

TEST(LineGeometry, ShiftAndScaleLines) {
  _LINE lines[4] = {Vertical(40), Row(30), Sloped(2, 10), Vertical(7)};
  // The offsets are subtracted in the line's upward y, which is why moving rows up by 16 takes -16
  // here but +16 in ShiftEdges. A slanted line's intercept also gains slope times the x offset.
  ShiftLines(lines, 3, 16.0, -16.0);
  EXPECT_EQ(lines[0].dX, 24);
  EXPECT_EQ(lines[1].dIntercept, -14);  // row 30 becomes row 14
  EXPECT_EQ(lines[2].dIntercept, 10 + 16 + 2 * 16);
  EXPECT_EQ(lines[3].dX, 7);  // beyond n
  // The factor divides: 24 / 0.5 = 48. With n = 2 the slanted line keeps its shifted intercept.
  ScaleLines(lines, 2, 0.5);
  EXPECT_EQ(lines[0].dX, 48);
  EXPECT_EQ(lines[1].dIntercept, -28);
  EXPECT_EQ(lines[2].dIntercept, 10 + 16 + 2 * 16);
}

TEST(LineGeometry, ShiftEdgesRoundsTheOffsets) {
  EdgeList lists[4] = {{{20, 30, -1}}, {{5, 5, 0}}, {}, {{1, 1, 0}}};
  // The offset 15.6 is rounded to 16 before use, so row 30 becomes 14. Lists from index n on stay
  // as they are.
  ShiftEdges(lists, 2, 16.0, 15.6);
  EXPECT_EQ(lists[0].front(), (_EDGE{4, 14, -1}));
  EXPECT_EQ(lists[1].front(), (_EDGE{-11, -11, 0}));
  EXPECT_EQ(lists[3].front(), (_EDGE{1, 1, 0}));
  PointList points[4] = {{{20, 30}}, {}, {}, {}};
  ShiftEdges(points, 1, 16.0, 16.0);
  EXPECT_EQ(points[0].front().x, 4);
  EXPECT_EQ(points[0].front().y, 14);
}

TEST(LineGeometry, ScaleEdgesHalfFillsInBetweenAndAtTheCorners) {
  EdgeList lists[4] = {{{10, 10, 1}, {11, 14, 2}, {11, 18, 3}},
                       {{13, 20, 4}, {30, 20, 5}},
                       {{32, 8, 6}, {32, 19, 7}},
                       {{12, 8, 8}, {30, 8, 9}}};
  ScaleEdges(lists, 1, 0.5);  // n is not consulted
  // Coordinates double and a midpoint goes between neighbours, with the later point's flag: (20,
  // 20) and (22, 28) give (21, 24) with flag 2. The final point is the corner, halfway from (22,
  // 36) to the bottom's first point (26, 40), and it takes the flag of the left's last point.
  const std::vector<_EDGE> left = {{20, 20, 1}, {21, 24, 2}, {22, 28, 2}, {22, 32, 3}, {22, 36, 3}, {24, 38, 3}};
  EXPECT_EQ(Points(lists[kLeft]), left);
  const std::vector<_EDGE> bottom = {{26, 40, 4}, {43, 40, 5}, {60, 40, 5}, {62, 39, 5}};
  EXPECT_EQ(Points(lists[kBottom]), bottom);
  // Here the corner goes in front: halfway from the top's last point (60, 16) to the right's first
  // (64, 16), with the flag of the latter.
  const std::vector<_EDGE> right = {{62, 16, 6}, {64, 16, 6}, {64, 27, 7}, {64, 38, 7}};
  EXPECT_EQ(Points(lists[kRight]), right);
  const std::vector<_EDGE> top = {{22, 18, 8}, {24, 16, 8}, {42, 16, 9}, {60, 16, 9}};
  EXPECT_EQ(Points(lists[kTop]), top);
}

TEST(LineGeometry, ScaleEdgesHalfWithAnEmptyListAddsOnlyTheCornersItCan) {
  EdgeList lists[4] = {{{10, 10, 0}}, {}, {{30, 10, 0}}, {{20, 2, 0}}};
  ScaleEdges(lists, 4, 0.5);
  EXPECT_EQ(lists[kLeft].size(), 1u);    // needs the bottom's first point
  EXPECT_TRUE(lists[kBottom].empty());
  EXPECT_EQ(lists[kRight].size(), 2u);   // top's last point is there
  EXPECT_EQ(lists[kTop].size(), 2u);     // left's first point is there
  // Halfway between the left's first point at (20, 20) and the top's own first at (40, 4), both
  // already doubled.
  EXPECT_EQ(lists[kTop].front(), (_EDGE{30, 12, 0}));
}

TEST(LineGeometry, ScaleEdgesDoubleRemovesRepeatedPoints) {
  EdgeList lists[4] = {{{-3, 5, 1}, {-4, 6, 2}, {-3, 5, 3}, {8, 8, 4}}, {}, {}, {}};
  ScaleEdges(lists, 4, 2.0);
  // Halving adds 0.5 and cuts towards zero, so -3 and -4 both become -1, and 5 and 6 both become
  // 3. The first three points then coincide; the earliest stays with its flag, since flags play no
  // part in the comparison.
  const std::vector<_EDGE> want = {{-1, 3, 1}, {4, 4, 4}};
  EXPECT_EQ(Points(lists[kLeft]), want);
  PointList points[4] = {{{-3, 5}, {-4, 6}}, {}, {}, {}};
  ScaleEdges(points, 4, 2.0);
  ASSERT_EQ(points[0].size(), 2u);  // the point form only divides
  EXPECT_EQ(points[0].back().x, -1);
  EXPECT_EQ(points[0].back().y, 3);
}

}  // namespace
}  // namespace deskew
