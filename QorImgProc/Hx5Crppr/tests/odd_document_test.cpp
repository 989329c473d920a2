#include "Hx5Crppr/odd_document.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Hx5Crppr/line_helpers.h"
#include "hx5_test_support.h"

namespace hx5crppr {
namespace {

using hx5_test::Flat;
using hx5_test::OwnedHx5;
using hx5_test::Vertical;

TEST(Hx5OddDocument, DeskewAngleOfASideLine) {
  double skew = 0;
  GetDskwAngle_NV(_STRTLINE{1.0, 0.0, 0, 0.0}, &skew);  // atan(1) lies just below the steep bound
  EXPECT_NEAR(skew, -44.999999994, 1e-8);
  GetDskwAngle_NV(_STRTLINE{-0.01, 0.0, 0, 0.0}, &skew);
  EXPECT_NEAR(skew, 0.573, 0.001);
  GetDskwAngle_NV(_STRTLINE{100.0, 0.0, 0, 0.0}, &skew);  // a steep side agrees with its flat partner
  double flat = 0;
  GetDskwAngle_NV(_STRTLINE{-0.01, 0.0, 0, 0.0}, &flat);
  EXPECT_NEAR(skew, flat, 1e-7);  // the bound 1.570796327 is pi / 2 to 9 places
  GetDskwAngle_NV(Vertical(50), &skew);  // the flag is not looked at: slope 0
  EXPECT_EQ(skew, 0.0);
}

TEST(Hx5OddDocument, PointsTurnHalfAwayFromZero) {
  tagPOINT p{10, 0};
  RotatePoint(&p, 0);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 0);
  RotatePoint(&p, 90);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 10);
  PointList a{{10, 0}}, b{{0, 10}};  // rows: a turn by 90 degrees in the line frame
  RotateEdges(&a, &b, 90);
  EXPECT_EQ(a.front().x, 0);
  EXPECT_EQ(a.front().y, -10);
  EXPECT_EQ(b.front().x, 10);
  EXPECT_EQ(b.front().y, 0);
}

TEST(Hx5OddDocument, LongPagesAreIrregular) {
  // Series 12, sensor 16 mm: (32 + 431.8) * 1.03 = 477.7 mm.
  PointList points{{1, 1}, {2, 2}};
  for (double mm : {477.0, 478.0}) {
    OwnedHx5 tall(10, static_cast<int>(mm * 100 / 25.4 + 0.5), 8, 100);
    const bool odd = IsOddDoc(tall.get(), &points, &points, &points, &points, 0, 0, 12, 16.0);
    EXPECT_EQ(odd, mm > 477.7) << mm;
  }
}

TEST(Hx5OddDocument, ManyPointsOffTheSidesAreIrregular) {
  OwnedHx5 page(100, 100, 8, 100);
  PointList copy, kept, v{{1, 1}};
  for (int i = 0; i < 10; ++i) copy.push_back({i, i});
  for (int i = 0; i < 6; ++i) kept.push_back({i, i});
  EXPECT_FALSE(IsOddDoc(page.get(), &copy, &kept, &v, &v, 1, 0, 0, 10.0));  // kept share 0.7
  EXPECT_TRUE(IsOddDoc(page.get(), &copy, &kept, &v, &v, 0, 0, 0, 10.0));   // 0.6
  PointList empty;
  EXPECT_FALSE(IsOddDoc(page.get(), &empty, &empty, &empty, &empty, 0, 0, 0, 10.0));  // NaN share
}

TEST(Hx5OddDocument, BadPointsAreRemovedAndCounted) {
  gnDistTh = 8;
  const _STRTLINE lines[4] = {Vertical(10), Flat(-200), Vertical(300), Flat(-20)};
  PointList h{{18, 100}, {150, 200}, {150, 100}}, v{{150, 20}, {150, 60}};
  int countH = -1, countV = -1;
  RmvBadEdge_NV(&h, &v, lines, &countH, &countV);
  // 8 pixels from the left side stays; (150, 200) lies on the lower side.
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.front().x, 18);
  EXPECT_EQ(countH, 1);
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(countV, 0);
}

TEST(Hx5OddDocument, CircumscribedRectangle) {
  PointList a{{5, 40}, {50, 10}}, b{{95, 60}, {30, 90}};
  _STRTLINE lines[4];
  SetCircumscribedRect(&a, &b, lines, 2.0, 100, 0, 0);
  EXPECT_EQ(lines[0].dX, 10);
  EXPECT_EQ(lines[2].dX, 190);
  EXPECT_EQ(lines[1].dIntercept, -180);
  EXPECT_EQ(lines[3].dIntercept, -20);
  SetCircumscribedRect(&a, &b, lines, 1.0, 100, 7, 0);  // series 7: x within 15 columns of a side ignored
  EXPECT_EQ(lines[0].dX, 30);
  EXPECT_EQ(lines[2].dX, 50);
  EXPECT_EQ(lines[3].dIntercept, -10);
  PointList none;
  SetCircumscribedRect(&none, &none, lines, 1.0, 100, 0, 0);
  EXPECT_EQ(lines[0].dX, INT_MAX);
  EXPECT_EQ(lines[2].dX, -1);
}

TEST(Hx5OddDocument, NoLineGivesAnAxisParallelRectangle) {
  OwnedHx5 page(400, 600, 8, 200), analysis(200, 300, 8, 100);
  PointList a{{20, 30}, {150, 250}}, b{{60, 10}, {120, 280}};
  _STRTLINE lines[4]{};
  _HX5DOCPOS pos{};
  _HX5GDPINFO info{};
  pos.dSkew = 3;
  GetDocPosForOddDoc(page.get(), analysis.get(), &a, &b, lines, 0, 7.0, &pos, &info);
  EXPECT_EQ(pos.dSkew, 0.0);
  // left x lower, lower x right, right x upper, upper x left; scaled by 2.
  EXPECT_EQ(pos.pt[0].x, 40);
  EXPECT_EQ(pos.pt[0].y, -560);
  EXPECT_EQ(pos.pt[1].x, 300);
  EXPECT_EQ(pos.pt[1].y, -560);
  EXPECT_EQ(pos.pt[2].x, 300);
  EXPECT_EQ(pos.pt[2].y, -20);
  EXPECT_EQ(pos.pt[3].x, 40);
  EXPECT_EQ(pos.pt[3].y, -20);
}

}  // namespace
}  // namespace hx5crppr
