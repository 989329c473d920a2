#include "Deskew/edge_linking.h"

#include <gtest/gtest.h>

#include <vector>

#include "deskew_test_support.h"

namespace deskew {
namespace {

// A one-byte image over pixels it owns.
struct Gray {
  std::vector<uint8_t> pixels;
  I3ipImageInfo info{};
  Gray(int w, int h, uint8_t fill) : pixels(static_cast<size_t>(w) * h, fill) {
    info.size = 40;
    info.bitsPerPixel = 8;
    info.resolution = 200;
    info.width = w;
    info.height = h;
    info.bytesPerLine = w;
    info.dataSize = w * h;
    info.data = pixels.data();
  }
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * info.width + x]; }
};

TEST(EdgeLinking, WhereComeFromNamesTheEightNeighbours) {
  const _EDGE a{5, 5, 0};
  const int expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int dx[8] = {-1, -1, -1, 0, 1, 1, 1, 0}, dy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(WhereComeFrom(a, _EDGE{5 + dx[k], 5 + dy[k], 0}), expected[k]) << k;
  EXPECT_EQ(WhereComeFrom(a, a), 8);
}

TEST(EdgeLinking, MaxGradientLooksOnlyAtPairsInsideTheImage) {
  Gray g(5, 5, 200);
  g.at(0, 1) = 20;  // left of (1, 1) and above (0, 2)
  g.at(4, 0) = 30;  // right of (3, 0)
  EXPECT_EQ(GetMaxGradient(&g.info, _EDGE{3, 0, 0}), 170);   // first row: the left-right pair only
  EXPECT_EQ(GetMaxGradient(&g.info, _EDGE{0, 2, 0}), 180);   // first column: above-below only
  EXPECT_EQ(GetMaxGradient(&g.info, _EDGE{4, 4, 0}), -1);    // a corner has no pair
  EXPECT_EQ(GetMaxGradient(&g.info, _EDGE{2, 2, 0}), -1);    // no dark pixel in any pair
  EXPECT_EQ(GetMaxGradient(&g.info, _EDGE{-1, 2, 0}), -1);   // outside
  g.at(2, 2) = 15;
  EXPECT_EQ(GetMaxGradient(&g.info, _EDGE{2, 2, 0}), -1);    // too dark itself
  g.at(2, 2) = 16;
  g.at(1, 1) = 40;  // above-left of (2, 2), against below-right 200
  EXPECT_EQ(GetMaxGradient(&g.info, _EDGE{2, 2, 0}), 160);
}

TEST(EdgeLinking, WeightTablesTouchEveryRowAndColumn) {
  struct Case {
    int side, from;
    bool forward;
    int k;
    double weight;
  };
  const Case cases[] = {
      {0, 1, false, 5, 1.5},  {0, 2, true, 3, 1.13},  {0, 8, false, 7, 0},    {0, 3, false, 0, 1.13},
      {1, 4, false, 0, 1.5},  {1, 5, true, 6, 1.13},  {1, 6, false, 2, 1.5},  {1, 7, true, 4, 1.13},
      {2, 8, true, 1, 1.13},  {2, 3, true, 5, 1},     {2, 1, false, 6, 1.13}, {2, 6, false, 3, 0.75},
      {3, 4, false, 7, 1},    {3, 7, true, 2, 1},     {3, 5, false, 4, 0},    {3, 2, true, 7, 0.75},
      {9, 8, true, 3, 1.5},   {3, 0, false, 1, 1.13}, {3, 8, false, 9, 0},    {0, 8, true, 6, 0.5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetWeight(c.side, c.from, c.forward, c.k), c.weight)
        << c.side << " " << c.from << " " << c.forward << " " << c.k;
  for (int side = 0; side < 4; ++side)
    for (bool forward : {false, true})
      for (int from = 1; from <= 8; ++from) EXPECT_EQ(GetWeight(side, from, forward, from - 1), 0.0);
}

TEST(EdgeLinking, NextEdgeTakesTheLowerCodeOnATie) {
  Gray g(9, 9, 200);
  for (int y = 0; y < 9; ++y) g.at(0, y) = g.at(1, y) = 20;  // dark columns 0 and 1
  EdgeList list{{2, 1, 0}, {2, 8, 0}};
  _EDGE out{};
  // From (2, 4), come from above, left side walking backward: down-left (code
  // 3) and down (code 4) both score 180 x 1; the lower code wins.
  ASSERT_TRUE(GetNextEdge(&g.info, _EDGE{2, 4, 7}, 0, 8, false, &list, std::next(list.begin()), &out));
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.y, 5);
  EXPECT_EQ(out.nFlag, 7);
}

// Dark from column 4 on: from (2, 4) the best is right (code 6, 180 x 1.13),
// then down-right (code 5, 180 x 1).
Gray DarkRight() {
  Gray g(9, 9, 200);
  for (int y = 0; y < 9; ++y)
    for (int x = 4; x < 9; ++x) g.at(x, y) = 20;
  return g;
}

TEST(EdgeLinking, ACandidateListedBeforeTheTargetIsNeverTaken) {
  Gray g = DarkRight();
  _EDGE out{};
  EdgeList free{{2, 0, 0}, {2, 8, 0}};
  ASSERT_TRUE(GetNextEdge(&g.info, _EDGE{2, 4, 0}, 0, 8, false, &free, std::prev(free.end()), &out));
  EXPECT_EQ(out.x, 3);
  EXPECT_EQ(out.y, 4);
  EdgeList listed{{2, 0, 0}, {3, 4, 0}, {2, 8, 0}};
  ASSERT_TRUE(GetNextEdge(&g.info, _EDGE{2, 4, 0}, 0, 8, false, &listed, std::prev(listed.end()), &out));
  EXPECT_EQ(out.x, 3);
  EXPECT_EQ(out.y, 5);
  EdgeList first{{3, 4, 0}, {2, 8, 0}};  // the list's first point is never looked at
  ASSERT_TRUE(GetNextEdge(&g.info, _EDGE{2, 4, 0}, 0, 8, false, &first, std::prev(first.end()), &out));
  EXPECT_EQ(out.y, 4);
}

TEST(EdgeLinking, StraightRunsAlongASideLine) {
  EdgeList list{{10, 2, 0}, {10, 9, 0}};
  auto at = std::next(list.begin());
  const _LINE steep{false, 0, -1.0, 0.0};  // Y = -x: column = row
  InsertLinearEdgesVert(&list, -1, list.front(), *at, at, steep, 6, 7);
  std::vector<std::pair<int, int>> got;
  for (const _EDGE& e : list) got.emplace_back(e.x, e.y);
  // rows 3 to 6 (stops before the image height 7), columns clamped at width - 1 = 5
  const std::vector<std::pair<int, int>> want = {{10, 2}, {3, 3}, {4, 4}, {5, 5}, {5, 6}, {10, 9}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(at->y, 9);  // the position still names the same point
  EdgeList none{{0, 4, 0}, {0, 5, 0}};
  auto end = std::next(none.begin());
  InsertLinearEdgesVert(&none, -1, none.front(), *end, end, _LINE{true, -3, 0, 0}, 6, 7);
  EXPECT_EQ(none.size(), 2u);
  EdgeList flat{{0, 0, 0}, {4, 0, 0}};
  auto q = std::next(flat.begin());
  InsertLinearEdgesHorz(&flat, 1, flat.front(), *q, q, _LINE{false, 0, 0.0, 2.0}, 10, 10);  // above the image
  for (const _EDGE& e : flat) EXPECT_EQ(e.y, 0);
  EXPECT_EQ(flat.size(), 5u);
}

TEST(EdgeLinking, StraightRunsClampToColumnZero) {
  EdgeList list{{0, 0, 0}, {0, 4, 0}};
  auto at = std::next(list.begin());
  InsertLinearEdgesVert(&list, 0, list.front(), *at, at, _LINE{true, -3, 0, 0}, 6, 7);
  ASSERT_EQ(list.size(), 5u);
  for (const _EDGE& e : list) EXPECT_EQ(e.x, 0);
}

// Bright from column 5 on, too dark to count (below 16) left of it.
Gray BrightFromColumnFive() {
  Gray g(20, 20, 200);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 5; ++x) g.at(x, y) = 10;
  return g;
}

TEST(EdgeLinking, ConnectDiscreteEdgesLinksAlongTheContrast) {
  Gray g = BrightFromColumnFive();
  _LINE lines[4] = {{true, 5, 0, 0}, {false, 0, 0, -19}, {true, 19, 0, 0}, {false, 0, 0, 0}};
  EdgeList list{{5, 2, 0}, {5, 12, 0}};
  ASSERT_TRUE(ConnectDiscreteEdges(&g.info, lines, 0, &list, _EDGE{5, 1, 0}, true, true, false));
  EdgeList want{{5, 2, 0}};
  for (int y = 3; y <= 12; ++y) want.push_back(_EDGE{5, y, 1});
  EXPECT_EQ(list, want);

  // A list of one point links trivially; equal points give a budget of 0.
  EdgeList one{{5, 2, 0}};
  EXPECT_TRUE(ConnectDiscreteEdges(&g.info, lines, 0, &one, _EDGE{5, 1, 0}, true, false, false));
  EdgeList same{{5, 2, 0}, {5, 2, 0}};
  EXPECT_FALSE(ConnectDiscreteEdges(&g.info, lines, 0, &same, _EDGE{5, 1, 0}, true, false, false));
  // With the check on, a point outside its side refuses the list untouched.
  EdgeList outside{{5, 2, 0}, {2, 12, 0}};
  EXPECT_FALSE(ConnectDiscreteEdges(&g.info, lines, 0, &outside, _EDGE{5, 1, 0}, true, true, false));
  EXPECT_EQ(outside.size(), 2u);
  // No contrast to follow: the first step fails, nothing is inserted.
  Gray flat(20, 20, 200);
  EdgeList blind{{5, 2, 0}, {5, 12, 0}};
  EXPECT_FALSE(ConnectDiscreteEdges(&flat.info, lines, 0, &blind, _EDGE{5, 1, 0}, true, false, false));
  EXPECT_EQ(blind.size(), 2u);
  // A target off the edge is never reached: the walk stops when its budget
  // (2 steps per pixel of the distance, rounded: 2 x 2) is used up, and the
  // points it made stay.
  EdgeList off{{5, 2, 0}, {7, 3, 0}};
  EXPECT_FALSE(ConnectDiscreteEdges(&g.info, lines, 0, &off, _EDGE{5, 1, 0}, true, false, true));
  EXPECT_EQ(off.size(), 2u + 4u);
  EdgeList offLong{{5, 2, 0}, {7, 3, 0}};
  EXPECT_FALSE(ConnectDiscreteEdges(&g.info, lines, 0, &offLong, _EDGE{5, 1, 0}, true, false, false));
  EXPECT_EQ(offLong.size(), 2u + 16u);
}

}  // namespace
}  // namespace deskew
