// Line and rectangle geometry.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/geometry.h"
#include "crop_test_support.h"

namespace {

using namespace keztcrp;
using croptest::V;

// Pins the line and rectangle geometry on small inputs worked out by hand, then on a rectangle
// turned through 31 angles. Lines keep y as the negated image row, so the intercept -20 is row 20
// and a larger y lies higher on the page. GetDistance is an exception: its point carries the plain
// row, so {3, 4} is 6 away from intercept -10. Sets of four sides come out as left, bottom, right,
// top. The table cases run through one parameterised test; MakeRect's result is also checked
// through GetXPt and MakeConvList.
_STRTLINE L(double slope, double intercept) { return SlopedLine(slope, intercept); }

// Fields that a kind of line does not use are compared too, so a computed line matches V or L only
// if it fills dX, slope and intercept just as they do.
bool Same(const _STRTLINE& a, const _STRTLINE& b, double tol = 1e-9) {
  return a.bVertical == b.bVertical && fabs(a.dX - b.dX) <= tol && fabs(a.dSlope - b.dSlope) <= tol &&
         fabs(a.dIntercept - b.dIntercept) <= tol;
}

// The bodies are lambdas without captures, which convert to a plain function pointer. The name
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct GeometryCase {
  const char* name;
  void (*run)();
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTable, Holds) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryTable,
    ::testing::Values(
        GeometryCase{"crossing_vertical_horizontal",
                     [] {
                       tagPOINT p;
                       GetXPt(V(10), L(0, -5), &p);
                       EXPECT_EQ(p.x, 10);
                       EXPECT_EQ(p.y, -5);
                     }},
        GeometryCase{"crossing_rounds_half_up",
                     [] {
                       tagPOINT p;
                       // The lines y = x and y = 1 - x cross at (0.5, 0.5). The whole-number
                       // overload rounds that to (1, 1); the _ACCPT overload below keeps the
                       // fraction.
                       GetXPt(L(1, 0), L(-1, 1), &p);
                       EXPECT_EQ(p.x, 1);
                       EXPECT_EQ(p.y, 1);
                       _ACCPT a;
                       GetXPt(L(1, 0), L(-1, 1), &a);
                       EXPECT_DOUBLE_EQ(a.x, 0.5);
                       EXPECT_DOUBLE_EQ(a.y, 0.5);
                     }},
        GeometryCase{"crossing_rounds_away_from_zero",
                     [] {
                       tagPOINT p;
                       // Halves go away from zero on both sides: -2.5 becomes -3 and 2.5 becomes
                       // 3.
                       GetXPt(V(-2.5), L(0, 2.5), &p);
                       EXPECT_EQ(p.x, -3);
                       EXPECT_EQ(p.y, 3);
                       EXPECT_EQ(RoundHalfAwaySaturating<int64_t>(-2.5), -3);
                       EXPECT_EQ(RoundHalfAwaySaturating<int64_t>(2.5), 3);
                     }},
        GeometryCase{"parallel_lines_stay_finite",
                     [] {
                       tagPOINT p;
                       // Equal slopes have no crossing, so no particular point is expected, just
                       // coordinates that stay within 32-bit magnitude.
                       GetXPt(L(0.5, 1), L(0.5, 2), &p);
                       EXPECT_LE(llabs(p.x), 2147483647);
                       EXPECT_LE(llabs(p.y), 2147483647);
                     }},
        GeometryCase{"vertical_line_from_two_points",
                     [] {
                       _STRTLINE l;
                       // Equal x values would divide by zero in a slope, so the result is a
                       // vertical line. The second pair gives (5 - 1) / (2 - 0) = 2 with intercept
                       // 1.
                       GetSLfm2Pts({5, 1}, {5, 9}, &l);
                       EXPECT_TRUE(Same(l, V(5)));
                       GetSLfm2Pts({0, 1}, {2, 5}, &l);
                       EXPECT_TRUE(Same(l, L(2, 1)));
                     }},
        GeometryCase{"sort_corners",
                     [] {
                       tagPOINT p[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
                       SortXPts(p);
                       // The left pair comes first with rising y, then the right pair with falling
                       // y, so the corners follow each other round the rectangle.
                       const tagPOINT want[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
                       for (int i = 0; i < 4; ++i) EXPECT_TRUE(p[i].x == want[i].x && p[i].y == want[i].y) << i;
                     }},
        GeometryCase{"sort_sides_equal_intercepts",
                     [] {
                       // The verticals are told apart by x: 3 goes left, 20 goes right. The flat
                       // lines tie, so their input order decides.
                       _STRTLINE sl[4] = {L(0, -5), V(20), L(0, -5), V(3)};
                       sl[2].dX = 1;  // tells the two flat lines apart
                       SortSLs(sl);
                       EXPECT_TRUE(Same(sl[0], V(3)));
                       EXPECT_TRUE(Same(sl[2], V(20)));
                       EXPECT_EQ(sl[3].dX, 0) << "the lower index goes on top";
                       EXPECT_EQ(sl[1].dX, 1);
                     }},
        GeometryCase{"rect_of_axis_rectangle_given_top_right_left_bottom",
                     [] {
                       // Given as top, right, left, bottom; MakeRect sorts the sides in place
                       // before it returns them.
                       _STRTLINE sl[4] = {L(0, -20), V(110), V(10), L(0, -220)};
                       MakeRect(sl);
                       EXPECT_TRUE(Same(sl[0], V(10)));
                       EXPECT_TRUE(Same(sl[1], L(0, -220)));
                       EXPECT_TRUE(Same(sl[2], V(110)));
                       EXPECT_TRUE(Same(sl[3], L(0, -20)));
                     }},
        GeometryCase{"rect_of_trapezoid_keeps_the_first_side",
                     [] {
                       // Left vertical at 10; right side leaning out from 100 at the top to 120 at the bottom.
                       tagPOINT a{100, -20}, b{120, -220};
                       _STRTLINE right;
                       GetSLfm2Pts(a, b, &right);
                       _STRTLINE sl[4] = {V(10), L(0, -220), right, L(0, -20)};
                       MakeRect(sl);
                       EXPECT_TRUE(Same(sl[0], V(10)));
                       // The leaning side is replaced by one parallel to the left side through its
                       // outermost corner, so x becomes 120 and not 100, and the rectangle still
                       // covers the trapezoid.
                       EXPECT_TRUE(Same(sl[2], V(120))) << sl[2].dX << " " << sl[2].bVertical;
                     }},
        GeometryCase{"distance_to_horizontal_line",
                     [] { EXPECT_DOUBLE_EQ(GetDistance({3, 4}, L(0, -10)), 6.0); }},
        GeometryCase{"distance_to_sloped_line",
                     [] { EXPECT_NEAR(GetDistance({0, 0}, L(1, -10)), sqrt(50.0), 0.01); }},
        GeometryCase{"correct_sides_into_a_clip",
                     [] {
                       // Moving the origin by (dx, dy) takes dx from a vertical line's x and turns
                       // an intercept b into b + slope * dx - dy. With whole offsets the third
                       // line gives 7.9 + 20 + 20 = 47.9, and the fraction is dropped to 47; the
                       // fractional offsets below keep it.
                       _STRTLINE sl[4] = {V(15), L(0, -30), L(2, 7.9), V(15)};
                       CrrctSLs(sl, 10, -20);
                       EXPECT_EQ(sl[0].dX, 5);
                       EXPECT_EQ(sl[1].dIntercept, -10);
                       EXPECT_EQ(sl[2].dIntercept, 47);
                       _STRTLINE real[4] = {V(15), L(0, -30), L(2, 7.9), V(15)};
                       CrrctSLs(real, 10.5, -20.25);
                       EXPECT_DOUBLE_EQ(real[0].dX, 4.5);
                       EXPECT_DOUBLE_EQ(real[1].dIntercept, -9.75);
                       EXPECT_DOUBLE_EQ(real[2].dIntercept, 7.9 + 20.25 + 21.0);
                     }},
        GeometryCase{"neighbours_by_x_or_y",
                     [] {
                       // Being close in either x or y is enough, however far apart the points are
                       // in the other. A difference of 5 fails under a limit of 5.9 in the next
                       // check, as it does when the limit is cut to 5 and must not be reached.
                       EXPECT_EQ(ArePtsNghbr({0, 0}, {100, 2}, 5.0), 1);
                       EXPECT_EQ(ArePtsNghbr({0, 0}, {100, 5}, 5.9), 0);
                       EXPECT_EQ(ArePtsNghbr({0, 0}, {4, 50}, 5.0), 1);
                     }},
        GeometryCase{"point_list_sort_is_stable",
                     [] {
                       std::list<tagPOINT> pts = {{3, 1}, {1, 2}, {3, 3}, {1, 4}};
                       // The second argument picks x as the key and the last one the direction, 1
                       // for rising. Points with equal x keep their order, so y reads 2, 4 for x =
                       // 1 and then 1, 3 for x = 3.
                       SortPtList(pts, 1, 1);
                       const int64_t ys[4] = {2, 4, 1, 3};
                       int i = 0;
                       for (const tagPOINT& p : pts) EXPECT_EQ(p.y, ys[i++]);
                       SortPtList(pts, 1, 0);
                       const int64_t down[4] = {1, 3, 2, 4};
                       i = 0;
                       for (const tagPOINT& p : pts) EXPECT_EQ(p.y, down[i++]);
                       std::list<tagPOINT> none;
                       SortPtList(none, 0, 1);
                       EXPECT_TRUE(none.empty());
                     }},
        GeometryCase{"gray_zone_and_skew_rect",
                     [] {
                       // A zone of 2.4 works as 2 pixels here: the lower strip of the 100 x 50
                       // area starts at 50 - 2 = 48, and x = 2 still belongs to the left strip
                       // while 3 does not.
                       gdblGrayZone = 2.4;
                       tagRECT rc[4];
                       SetGrayZone(100, 50, rc);
                       EXPECT_EQ(rc[1].top, 48);
                       EXPECT_EQ(IsPtInGrayZone({2, 25}, rc), 1);
                       EXPECT_EQ(IsPtInGrayZone({3, 25}, rc), 0);
                       // This global has no fixture to reset it in this table, so the case does so
                       // itself.
                       gdblGrayZone = 0;
                       _STRTLINE sl[4] = {V(10), L(0, -220), V(110), L(0, -20)};
                       EXPECT_EQ(PtInSkewRect(sl, {50, -100}), 1);
                       EXPECT_EQ(PtInSkewRect(sl, {50, -10}), 0);
                     }},
        GeometryCase{"all_corners_and_point_matching", [] {
                       _STRTLINE sl[4] = {V(10), L(0, -220), V(110), L(0, -20)};
                       tagPOINT pts[4];
                       GetAllXPts4(sl, pts);
                       EXPECT_EQ(pts[0].y, -220);
                       EXPECT_EQ(pts[3].x, 110);
                       EXPECT_EQ(pts[3].y, -20);
                       // For points, conv[i] is the place in b of a[i]. {1, 1} occurs twice in b
                       // and the first place, 1, is taken; {9, 9} has no match, which is reported
                       // as 4, one past the last index.
                       const tagPOINT a[4] = {{1, 1}, {2, 2}, {3, 3}, {9, 9}};
                       const tagPOINT b[4] = {{3, 3}, {1, 1}, {2, 2}, {1, 1}};
                       int conv[4];
                       MakeConvList(a, b, conv);
                       EXPECT_EQ(conv[0], 1);
                       EXPECT_EQ(conv[1], 2);
                       EXPECT_EQ(conv[2], 0);
                       EXPECT_EQ(conv[3], 4);
                     }}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// A rectangle turned by any angle within 15 degrees comes back as the same
// four sides, its corners within a pixel, and MakeConvList names their origin.
TEST(MakeRect, ExactRectangleAtEveryAngle) {
  for (int deg = -15; deg <= 15; ++deg) {
    const double a = deg * kPiNineDigits / 180.0, c = cos(a), s = sin(a);
    // Turns an offset from the centre, then negates the row to get the line frame. At 0 degrees
    // the upper left corner is (500, -500) and the lower left (500, -1300), so that angle also
    // covers exactly vertical sides.
    auto at = [&](double x, double y) {  // image-frame offsets turned about (800, 900)
      return tagPOINT{RoundHalfAwaySaturating<int64_t>(800 + x * c - y * s),
                      -RoundHalfAwaySaturating<int64_t>(900 + x * s + y * c)};
    };
    const tagPOINT tl = at(-300, -400), tr = at(300, -400), br = at(300, 400), bl = at(-300, 400);
    _STRTLINE in[4];
    GetSLfm2Pts(tl, bl, &in[2]);  // given out of order on purpose
    GetSLfm2Pts(bl, br, &in[0]);
    GetSLfm2Pts(tr, br, &in[3]);
    GetSLfm2Pts(tl, tr, &in[1]);
    // MakeRect works in place, so it gets a copy; the untouched input is needed for MakeConvList.
    _STRTLINE rect[4] = {in[0], in[1], in[2], in[3]};
    MakeRect(rect);
    tagPOINT got[4];
    GetXPt(rect[kTop], rect[kLeft], &got[0]);
    GetXPt(rect[kTop], rect[kRight], &got[1]);
    GetXPt(rect[kBottom], rect[kRight], &got[2]);
    GetXPt(rect[kBottom], rect[kLeft], &got[3]);
    const tagPOINT want[4] = {tl, tr, br, bl};
    for (int i = 0; i < 4; ++i) {
      // The corners were rounded to whole pixels before the sides were built, so the recovered
      // ones may be off by one.
      EXPECT_LE(llabs(got[i].x - want[i].x), 1) << deg << " corner " << i;
      EXPECT_LE(llabs(got[i].y - want[i].y), 1) << deg << " corner " << i;
    }
    int conv[4];
    // For sides the list runs the other way than for points: conv is indexed by the side of the
    // finished rectangle and holds its place in the input. The left side was given as in[2], so
    // conv[kLeft] is 2.
    MakeConvList(in, rect, conv);
    EXPECT_EQ(conv[kLeft], 2) << deg;
    EXPECT_EQ(conv[kBottom], 0) << deg;
    EXPECT_EQ(conv[kRight], 3) << deg;
    EXPECT_EQ(conv[kTop], 1) << deg;
  }
}

}  // namespace
