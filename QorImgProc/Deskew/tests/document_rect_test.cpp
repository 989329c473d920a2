/*
 * Checks how four detected side lines are squared into a rectangle, and how its sides are matched
 * back to lines. Tests build lines from pixel points, run MakeRect on a fresh copy for each order
 * of the last three lines, and compare against one table of sides. The first line is the reference
 * that fixes the rectangle's direction, so it is never permuted.
 */
#include "Deskew/document_rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Deskew/line_geometry.h"

namespace deskew {
namespace {

// Rows count downward but the line equation uses Y = -row, so (10, 20) to (100, 23) has slope
// -1/30 and row 200 appears as intercept -200.
_LINE Through(int x1, int y1, int x2, int y2) {
  _LINE l;
  GetLineFromTwoPoints(tagPOINT{x1, y1}, tagPOINT{x2, y2}, &l);
  return l;
}

struct Expected {
  bool vertical;
  double value;  // dX, or dIntercept
  double slope;
};

void ExpectRect(const _LINE* got, const Expected* want, const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(what + " side " + std::to_string(i));
    EXPECT_EQ(got[i].bVertical, want[i].vertical);
    if (want[i].vertical) {
      EXPECT_NEAR(got[i].dX, want[i].value, 1e-9);
    } else {
      // Looser than the slope check because the tables round intercepts to four decimals, as in
      // -202.7667.
      EXPECT_NEAR(got[i].dIntercept, want[i].value, 1e-3);
      EXPECT_NEAR(got[i].dSlope, want[i].slope, 1e-9);
    }
  }
}

// Every order of lines 1 to 3 gives the same rectangle.
void ExpectEveryOrder(const _LINE (&lines)[4], bool inner, const Expected* want, const std::string& what) {
  // Must start sorted, or next_permutation would stop before visiting all six orders.
  int order[3] = {1, 2, 3};
  do {
    _LINE l[4] = {lines[0], lines[order[0]], lines[order[1]], lines[order[2]]};
    MakeRect(l, inner);
    ExpectRect(l, want, what + (inner ? " inner" : " outer"));
  } while (std::next_permutation(order, order + 3));
}

TEST(DocumentRect, VerticalReference) {
  const _LINE lines[4] = {_LINE{true, 10, 0, 0}, Through(100, 20, 104, 200), Through(10, 20, 100, 17),
                          Through(10, 200, 100, 205)};
  // Sides come out as left, bottom, right, top. Corners count in whole pixels: the right and
  // bottom lines cross near (104.12, 205.23), giving 104 and 205.
  const Expected outer[4] = {{true, 10, 0}, {false, -205, 0}, {true, 104, 0}, {false, -17, 0}};
  const Expected inner[4] = {{true, 10, 0}, {false, -200, 0}, {true, 100, 0}, {false, -20, 0}};
  ExpectEveryOrder(lines, false, outer, "vertical");
  ExpectEveryOrder(lines, true, inner, "vertical");
}

TEST(DocumentRect, HorizontalReference) {
  const _LINE lines[4] = {Through(10, 20, 100, 20), Through(10, 200, 100, 206), Through(10, 20, 13, 200),
                          Through(100, 20, 97, 206)};
  const Expected outer[4] = {{true, 10, 0}, {false, -206, 0}, {true, 100, 0}, {false, -20, 0}};
  const Expected inner[4] = {{true, 13, 0}, {false, -200, 0}, {true, 97, 0}, {false, -20, 0}};
  ExpectEveryOrder(lines, false, outer, "horizontal");
  ExpectEveryOrder(lines, true, inner, "horizontal");
}

TEST(DocumentRect, SlantedReference) {
  const _LINE lines[4] = {Through(10, 20, 100, 23), Through(10, 200, 100, 206), Through(10, 20, 13, 200),
                          Through(100, 23, 97, 206)};
  const double top = -19 - 2.0 / 3;
  // Sides across the reference have slope 30. The outer right one passes through (97, 206): 30 *
  // 97 - 3116 = -206.
  const Expected outer[4] = {{false, -320, 30}, {false, -202.7667, -1.0 / 30}, {false, -3116, 30}, {false, top, -1.0 / 30}};
  const Expected inner[4] = {{false, -590, 30}, {false, -199.5667, -1.0 / 30}, {false, -3023, 30}, {false, top, -1.0 / 30}};
  ExpectEveryOrder(lines, false, outer, "slanted");
  ExpectEveryOrder(lines, true, inner, "slanted");
}

TEST(DocumentRect, ConvertList) {
  struct Case {
    std::vector<_LINE> lines, rect;
    std::vector<int> map;
  };
  const _LINE A = Through(10, 20, 100, 23), B = Through(10, 200, 100, 206), E = Through(10, 20, 13, 200),
              F = Through(100, 23, 97, 206);
  _LINE slanted[4] = {A, B, E, F};
  MakeRect(slanted, false);
  const _LINE top{false, 0, 0, -20}, bottom{false, 0, 0, -200}, left{true, 10, 0, 0}, right{true, 100, 0, 0};
  _LINE axis[4] = {top, right, bottom, left};
  MakeRect(axis, false);
  // Entry i of the map is the index in lines of the line matching rect[i]. Only the last case
  // tells this from the inverse, which would be {1, 3, 0, 2}.
  const Case cases[] = {
      {{F, A, E, B}, {slanted, slanted + 4}, {2, 3, 0, 1}},
      {{top, right, bottom, left}, {axis, axis + 4}, {3, 2, 1, 0}},
      {{left, right, top, bottom}, {top, left, bottom, right}, {2, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    int map[4] = {-1, -1, -1, -1};
    MakeConvertList(c.lines.data(), c.rect.data(), map);
    EXPECT_EQ(std::vector<int>(map, map + 4), c.map);
  }
}

}  // namespace
}  // namespace deskew
