// Skew search by trial rotation, distances and line moves.
#include <gtest/gtest.h>

#include <cmath>

#include "line_correction.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdl::PointList;

// Edge points every 10 pixels on the sides of the upright square
// (100, 100) - (200, 200).
void Square(PointList* vertical, PointList* horizontal) {
  // Both ends are included, so each side gets 11 points, and a corner such as (100, 100) lands in
  // both lists, once as left and once as top.
  for (int i = 100; i <= 200; i += 10) {
    vertical->push_back({100, i, vdl::kSideLeft, 0});
    vertical->push_back({200, i, vdl::kSideRight, 0});
    horizontal->push_back({i, 100, vdl::kSideTop, 0});
    horizontal->push_back({i, 200, vdl::kSideBottom, 0});
  }
}

// Either sign passes: the square is symmetric, so trial turns of 1 and -1 degree fit it equally
// well.
TEST(GetSkewAngle, CoarseSearchCannotReturnZero) {
  PointList vertical, horizontal;
  Square(&vertical, &horizontal);
  _STRTLINE lines[4] = {};
  double angle = 12.3;  // ignored in mode 0
  ASSERT_EQ(vdl::GetSkewAngle(nullptr, &vertical, &horizontal, 0, lines, &angle), 0);
  EXPECT_EQ(std::fabs(angle), 1.0);
}

TEST(GetSkewAngle, EqualCostsKeepTheSmallerAngle) {
  // One point per side: every trial line passes through its point, so every
  // angle costs 0 and the first one tried stays.
  PointList vertical = {{100, 150, vdl::kSideLeft, 0}};
  PointList horizontal = {{150, 100, vdl::kSideTop, 0}};
  _STRTLINE lines[4] = {};
  // Mode 1 searches round the angle passed in: from 0.0 the first trial is -2.0. Mode 0 then
  // ignores that value and ends on its own first trial, -45.0.
  double angle = 0.0;
  ASSERT_EQ(vdl::GetSkewAngle(nullptr, &vertical, &horizontal, 1, lines, &angle), 0);
  EXPECT_EQ(angle, -2.0);
  ASSERT_EQ(vdl::GetSkewAngle(nullptr, &vertical, &horizontal, 0, lines, &angle), 0);
  EXPECT_EQ(angle, -45.0);
}

TEST(GetSkewAngle, FineSearchFindsTheUprightSides) {
  PointList vertical, horizontal;
  Square(&vertical, &horizontal);
  _STRTLINE lines[4] = {};
  double angle = 1.0;
  ASSERT_EQ(vdl::GetSkewAngle(nullptr, &vertical, &horizontal, 1, lines, &angle), 0);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(lines[0].bVertical, 1);
  EXPECT_EQ(lines[0].dX, 100.0);
  EXPECT_EQ(lines[2].bVertical, 1);
  EXPECT_EQ(lines[2].dX, 200.0);
  // The lines come back as left, bottom, right, top. Intercepts are in a Y-up frame while rows
  // count down, so the bottom side at row 200 has -200 and the top side at row 100 has -100.
  EXPECT_EQ(lines[1].dSlope, 0.0);
  EXPECT_EQ(lines[1].dIntercept, -200.0);
  EXPECT_EQ(lines[3].dSlope, 0.0);
  EXPECT_EQ(lines[3].dIntercept, -100.0);
}

TEST(GetSkewAngle, TurnedCounterClockwiseIsPositive) {
  // A square turned 3 degrees counter-clockwise on the image (rows down).
  PointList vertical, horizontal;
  const double a = 3.0 * M_PI / 180.0;
  const auto turned = [&](double x, double y, int64_t side) {
    // The turn is about (150, 150). For example (250, 150) goes to (249.86, 144.77), rounded to
    // (250, 145): the right end rises.
    const double dx = x - 150, dy = y - 150;
    return _POINTP{std::lround(150 + dx * std::cos(a) + dy * std::sin(a)),
                   std::lround(150 - dx * std::sin(a) + dy * std::cos(a)), side, 0};
  };
  for (int i = 50; i <= 250; i += 5) {
    vertical.push_back(turned(50, i, vdl::kSideLeft));
    vertical.push_back(turned(250, i, vdl::kSideRight));
    horizontal.push_back(turned(i, 50, vdl::kSideTop));
    horizontal.push_back(turned(i, 250, vdl::kSideBottom));
  }
  _STRTLINE lines[4] = {};
  double angle = 0.0;
  // Mode 0 has to run first, because it leaves its rough angle in the variable that mode 1 starts
  // from.
  ASSERT_EQ(vdl::GetSkewAngle(nullptr, &vertical, &horizontal, 0, lines, &angle), 0);
  ASSERT_EQ(vdl::GetSkewAngle(nullptr, &vertical, &horizontal, 1, lines, &angle), 0);
  EXPECT_NEAR(angle, 3.0, 0.2);
  EXPECT_GT(lines[1].dSlope, 0.0);  // top and bottom rise in the Y-up frame
}

TEST(GetSkewAngle, EmptyListWritesNothing) {
  PointList vertical, horizontal = {{1, 1, 3, 0}};
  _STRTLINE lines[4] = {};
  double angle = 5.0;
  // One empty list is enough for -4, even though the other holds a point.
  EXPECT_EQ(vdl::GetSkewAngle(nullptr, &vertical, &horizontal, 0, lines, &angle), -4);
  EXPECT_EQ(angle, 5.0);
}

TEST(Distances, UnsignedSignedAndMoves) {
  const tagPOINT p{10, 20};
  // The initialisers are slope, intercept, vertical flag and X. Points carry image rows, so row 20
  // against intercept -25 is 5 away.
  const _STRTLINE x4{0, 0, 1, 4};
  EXPECT_EQ(vdl::GetDistance(p, x4), 6.0);
  EXPECT_EQ(vdl::GetDistance(p, _STRTLINE{0, -25, 0, 0}), 5.0);
  EXPECT_NEAR(vdl::GetDistance(tagPOINT{0, 0}, _STRTLINE{1.0, -10, 0, 0}), std::sqrt(50.0), 1e-9);
  // The sign depends on which side the line stands for: negative is inside the page, positive
  // outside. X = 10 is inside a left line at X = 4 (side 0) but outside a right line there (side
  // 2). Side 9 gives the same result as side 3, the top.
  EXPECT_EQ(vdl::GetDistance2(p, x4, 0), -6);
  EXPECT_EQ(vdl::GetDistance2(p, x4, 2), 6);
  EXPECT_EQ(vdl::GetDistance2(p, _STRTLINE{0, -25, 0, 0}, 1), -5);  // above the bottom line: inside
  EXPECT_EQ(vdl::GetDistance2(p, _STRTLINE{0, -25, 0, 0}, 3), 5);
  EXPECT_EQ(vdl::GetDistance2(p, _STRTLINE{0, -25, 0, 0}, 9), 5);

  _STRTLINE sloped{2.0, 0, 0, 0};
  // The slope is kept and the intercept solved for. Image point (3, 5) is (3, -5) in the Y-up
  // frame, so -5 = 2 * 3 + b gives b = -11.
  vdl::MoveLineOnPnt(tagPOINT{3, 5}, &sloped);
  EXPECT_EQ(sloped.dIntercept, -11.0);
  _STRTLINE v{0, 0, 1, 0};
  vdl::MoveLineOnPnt(tagPOINT{3, 5}, &v);
  EXPECT_EQ(v.dX, 3.0);
  _STRTLINE h{0, 0, 0, 0};
  vdl::MoveLineOnPnt(tagPOINT{3, 5}, &h);
  EXPECT_EQ(h.dIntercept, -5.0);
}

TEST(ModOutLine1, TooFewCandidatesInOneListLeavesTheLine) {
  vdltest::OwnedImage img = vdltest::MakeImage(600, 600, 8, 100, 100);  // 5 mm = 19, an inch = 100
  PointList vertical, horizontal;
  for (int i = 0; i < 4; ++i) vertical.push_back({300, 10 * i, vdl::kSideRight, 0});
  for (int i = 0; i < 50; ++i) horizontal.push_back({250 + i, 10, vdl::kSideTop, 0});
  _STRTLINE right{0, 0, 1, 100};
  EXPECT_EQ(vdl::ModOutLine1(&img.img, &vertical, &horizontal, &right, vdl::kSideRight), 0);
  EXPECT_EQ(right.dX, 100.0);
  // The marks hold distances from the line at X = 100 and are written even when it stays: 300 -
  // 100 = 200 and 299 - 100 = 199.
  EXPECT_EQ(vertical.front().mark, 200);
  EXPECT_EQ(horizontal.back().mark, 199);

  // A fifth far vertical candidate: the line moves out to the outermost.
  vertical.push_back({320, 50, vdl::kSideRight, 0});
  EXPECT_EQ(vdl::ModOutLine1(&img.img, &vertical, &horizontal, &right, vdl::kSideRight), 1);
  EXPECT_EQ(right.dX, 320.0);
}

TEST(ModSkewLine1, MovesOntoTheFullestTwoMillimetreBand) {
  vdltest::OwnedImage img = vdltest::MakeImage(100, 100, 8, 100, 100);  // band width 8
  // Distances from X = 0.4: 0.4, 1.6, 1.4, 1.6, 7.6 and 8.6 (bands 0, 1, 1, 1, 7, 8).
  PointList points = {{0, 1, 0, 0}, {2, 2, 0, 0}, {-1, 3, 0, 0}, {2, 4, 0, 0}, {8, 5, 0, 0}, {9, 6, 0, 0}};
  _STRTLINE line{0, 0, 1, 0.4};
  ASSERT_EQ(vdl::ModSkewLine1(&img.img, &points, &line), 0);
  // Band 1 holds three points, the other bands one each. The point at X = -1 shares it with those
  // at X = 2, so distances are unsigned; list order then decides for X = 2.
  EXPECT_EQ(line.dX, 2.0);  // through the first point of band 1
  const int64_t marks[] = {0, 1, 1, 1, 7, 8};
  int i = 0;
  for (const auto& p : points) EXPECT_EQ(p.mark, marks[i++]);

  PointList far = {{50, 1, 0, 0}};
  _STRTLINE unchanged{0, 0, 1, 0.4};
  // The lone point is 49.6 away, beyond the band range. The result is still 0, so it does not tell
  // whether the line moved.
  ASSERT_EQ(vdl::ModSkewLine1(&img.img, &far, &unchanged), 0);
  EXPECT_EQ(unchanged.dX, 0.4);
}

}  // namespace
