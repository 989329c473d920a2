// Intersections, side order and corners.
#include <gtest/gtest.h>

#include "corner_geometry.h"

namespace {

// The fields are slope, intercept, a flag for vertical lines, and the X that counts when the flag
// is set. Y points up, so image row 100 is Y = -100.
const _STRTLINE kVertical100{0, 0, 1, 100};
const _STRTLINE kVertical200{0, 0, 1, 200};
const _STRTLINE kRow100{0, -100, 0, 0};
const _STRTLINE kRow200{0, -200, 0, 0};

TEST(GetXPoint, IntersectionsAndParallels) {
  tagPOINT p{};
  EXPECT_EQ(vdl::GetXPoint(kVertical100, _STRTLINE{0.5, -300, 0, 0}, &p), 0);
  EXPECT_EQ(p.x, 100);
  // Y = 0.5 * 100 - 300.
  EXPECT_EQ(p.y, -250);

  // Parallel lines return 1 and must leave the output point as it was, which the preset 7s reveal.
  const tagPOINT untouched{7, 7};
  const struct {
    _STRTLINE a, b;
  } parallel[] = {{{0.5, 1, 0, 0}, {0.5, -9, 0, 0}}, {kRow100, kRow200}, {kVertical100, kVertical200}};
  for (const auto& c : parallel) {
    p = untouched;
    EXPECT_EQ(vdl::GetXPoint(c.a, c.b, &p), 1);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 7);
  }

  // (10.7, -20.7) truncates toward zero.
  EXPECT_EQ(vdl::GetXPoint(_STRTLINE{0, 0, 1, 10.7}, _STRTLINE{0, -20.7, 0, 0}, &p), 0);
  EXPECT_EQ(p.x, 10);
  // Flooring would give -21 here.
  EXPECT_EQ(p.y, -20);
  // Neither line is vertical here: X - 31.4 = -20.7 gives X = 10.7.
  EXPECT_EQ(vdl::GetXPoint(_STRTLINE{0, -20.7, 0, 0}, _STRTLINE{1.0, -31.4, 0, 0}, &p), 0);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, -20);
}

TEST(SortStraightLine, OrdersLeftBottomRightTop) {
  _STRTLINE lines[4] = {kRow100, kVertical200, kRow200, kVertical100};
  ASSERT_EQ(vdl::SortStraightLine(lines), 0);
  EXPECT_EQ(lines[0].dX, 100);
  EXPECT_EQ(lines[1].dIntercept, -200);
  EXPECT_EQ(lines[2].dX, 200);
  EXPECT_EQ(lines[3].dIntercept, -100);

  // Only the line of slope 3.0 is steep enough for a left or right side; 0.9 counts as a flat one.
  // Without two of each the sort fails and keeps the order it was given.
  _STRTLINE one[4] = {kRow100, _STRTLINE{3.0, 5, 0, 0}, kRow200, _STRTLINE{0.9, 0, 0, 0}};
  EXPECT_EQ(vdl::SortStraightLine(one), -4);
  EXPECT_EQ(one[1].dSlope, 3.0);
  EXPECT_EQ(one[3].dSlope, 0.9);
}

TEST(GetAllXPoints4, CornersAndFailures) {
  // The lines are in SortStraightLine's order: left, bottom, right, top. The corners come out as
  // upper-left, lower-left, lower-right, upper-right.
  const _STRTLINE square[4] = {kVertical100, kRow200, kVertical200, kRow100};
  tagPOINT out[4] = {};
  ASSERT_EQ(vdl::GetAllXPoints4(square, out), 0);
  const int64_t expected[4][2] = {{100, -100}, {100, -200}, {200, -200}, {200, -100}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[i].x, expected[i][0]) << i;
    EXPECT_EQ(out[i].y, expected[i][1]) << i;
  }

  const struct {
    const char* what;
    _STRTLINE lines[4];
  } failures[] = {
      {"opposite diagonals", {{0.9, -10, 0, 0}, kVertical100, {-0.9, -300, 0, 0}, kVertical200}},
      // Left and right lines cross between the top and bottom lines.
      {"bow-tie", {{-2.0, 150, 0, 0}, kRow200, {2.0, -450, 0, 0}, kRow100}},
      {"no horizontal partner", {kRow100, kVertical100, kVertical200, _STRTLINE{0, 0, 1, 300}}},
  };
  for (const auto& c : failures) {
    EXPECT_EQ(vdl::GetAllXPoints4(c.lines, out), -4) << c.what;
  }
}

}  // namespace
