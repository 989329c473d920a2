/*
 * Checks the helpers that build, join and clean the lists of edge points along a torn sheet's four
 * sides. Some trim lists where two sides meet or drop points beyond the corners, some look for the
 * next edge point in the image or extend a trace until it meets another list, and the rest fit a
 * line or test points against limits. Points are (x, y) plus a third value, while fitted lines use
 * Y = -y. Many helpers take a flag that chooses the front or the back of a list, and the cases
 * cover both ends as well as empty lists.
 */
#include "Deskew/torn_edge_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;
using deskew_test::Points;

// A square document: left x = 10, bottom row 50, right x = 60, top row 5.
void SquareSides(_LINE* lines) {
  lines[kLeft] = _LINE{true, 10, 0, 0};
  // A horizontal side keeps its row as a negated intercept, since lines are written with Y = -y; a
  // vertical side uses only dX.
  lines[kBottom] = _LINE{false, 0, 0, -50};
  lines[kRight] = _LINE{true, 60, 0, 0};
  lines[kTop] = _LINE{false, 0, 0, -5};
}

// When the neighbour is found further in, it is removed together with everything passed on the
// way. For (5, 5) scanned from the front, (20, 20), (30, 30) and the neighbour (6, 6) all go and
// (40, 40) stays. A neighbour already at the scanned end costs nothing, and a failed search leaves
// the list as it was.
TEST(TornEdgeLists, FullyCloseToTrimsThePassedElements) {
  struct Case {
    const char* name;
    EdgeList list;
    _EDGE point;
    bool fromFront;
    bool result;
    EdgeList after;
  };
  const Case cases[] = {
      {"neighbour at the scanned end", Points({{1, 1}, {20, 20}}), {0, 0, 0}, true, true, Points({{1, 1}, {20, 20}})},
      {"neighbour third from the front", Points({{20, 20}, {30, 30}, {6, 6}, {40, 40}}), {5, 5, 0}, true, true,
       Points({{40, 40}})},
      {"neighbour third from the back", Points({{40, 40}, {6, 6}, {30, 30}, {20, 20}}), {5, 5, 0}, false, true,
       Points({{40, 40}})},
      {"an equal point is no neighbour", Points({{5, 5}, {6, 6}, {9, 9}}), {5, 5, 0}, true, true,
       Points({{9, 9}})},
      {"no neighbour", Points({{5, 5}, {9, 9}}), {20, 20, 0}, true, false, Points({{5, 5}, {9, 9}})},
      {"empty", EdgeList{}, {0, 0, 0}, false, false, EdgeList{}},
  };
  for (const Case& c : cases) {
    // Each case works on a copy because the call changes the list in place.
    EdgeList list = c.list;
    EXPECT_EQ(IsFullyCloseTo(c.point, &list, c.fromFront), c.result) << c.name;
    EXPECT_EQ(list, c.after) << c.name;
  }
}

TEST(TornEdgeLists, SurplusesAtACornerGoDownToTheFirstNeighbours) {
  // Touching only diagonally at their ends: nothing removed.
  EdgeList top = Points({{10, 11}, {11, 11}, {12, 11}}), left = Points({{11, 10}, {11, 9}});
  // (10, 11) and (11, 10) are the two fronts and touch diagonally, which already counts as
  // neighbouring.
  RemoveSurplusesUL(&top, &left);
  EXPECT_EQ(top.size(), 3u);
  EXPECT_EQ(left.size(), 2u);
  // Overlapping past each other: both trimmed to the first pair of neighbours.
  top = Points({{8, 12}, {9, 12}, {10, 12}, {11, 12}, {12, 12}});
  left = Points({{11, 9}, {11, 10}, {11, 11}, {11, 12}, {11, 13}});
  // Here the neighbouring pair itself is kept. From the front, (8, 12) and (9, 12) are two or more
  // columns away from column 11, while (10, 12) touches (11, 11), so both lists now begin with
  // that pair.
  RemoveSurplusesUL(&top, &left);
  EXPECT_EQ(top.front(), (_EDGE{10, 12, 0}));
  EXPECT_EQ(left.front(), (_EDGE{11, 11, 0}));
  // Lists that do not reach each other are left alone.
  top = Points({{12, 5}, {13, 5}});
  left = Points({{5, 12}, {5, 13}});
  RemoveSurplusesUL(&top, &left);
  EXPECT_EQ(top.size() + left.size(), 4u);
  // Lower right: scanned from both lists' backs.
  EdgeList bottom = Points({{40, 50}, {48, 50}, {49, 50}, {50, 50}, {51, 50}, {52, 50}});
  EdgeList right = Points({{50, 40}, {50, 47}, {50, 48}, {50, 49}, {50, 50}, {50, 51}, {50, 52}});
  // From the back, (52, 50) is two columns from the right list and is dropped. (51, 50) touches
  // (50, 51), so (50, 52) goes as well and the pair becomes the new ends.
  RemoveSurplusesLR(&bottom, &right);
  EXPECT_EQ(bottom.back(), (_EDGE{51, 50, 0}));
  EXPECT_EQ(right.back(), (_EDGE{50, 51, 0}));
}

TEST(TornEdgeLists, NeighbourSearchNeedsSevenPixelsAcross) {
  OwnedImage img(20, 20, 8, 200, 200);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x <= 3; ++x) img.at(x, y) = 20;  // dark up to column 3
  std::vector<unsigned> profile(40);
  std::vector<int> gradient(40);
  _EDGE c[3];
  int s[3];
  // The search goes one row down from (3, 10) and looks three pixels to each side, columns 0 to 6,
  // which just fits. Bit 0 of the result says that candidate 0, straight ahead, was found.
  const int found =
      GetNeighboringEdgesVert(img.get(), profile.data(), gradient.data(), 40, _EDGE{3, 10, 5}, true, c, s, kCommonBlock);
  EXPECT_TRUE(found & 1);
  // The third value of the starting edge is carried over to the candidate.
  EXPECT_EQ(c[0], (_EDGE{3, 11, 5}));  // the step lies between columns 3 and 4: the smaller column on the tie
  EXPECT_GT(s[0], 4096);
  // From column 2, three pixels to the left would reach column -1, so the call returns 0 although
  // the step is close by.
  EXPECT_EQ(GetNeighboringEdgesVert(img.get(), profile.data(), gradient.data(), 40, _EDGE{2, 10, 5}, true, c, s,
                                    kCommonBlock),
            0);
  EXPECT_EQ(GetNeighboringEdgesVert(img.get(), profile.data(), gradient.data(), 40, _EDGE{16, 10, 5}, true, c, s,
                                    kCommonBlock),
            0);
  // The rows of the turning candidates must fit too.
  EXPECT_EQ(GetNeighboringEdgesVert(img.get(), profile.data(), gradient.data(), 40, _EDGE{5, 17, 5}, true, c, s,
                                    kCommonBlock),
            0);
  // Across a row edge the horizontal search finds the straight candidate.
  OwnedImage rows(20, 20, 8, 200, 200);
  for (int y = 0; y <= 8; ++y)
    for (int x = 0; x < 20; ++x) rows.at(x, y) = 20;
  // With false the search goes towards smaller x, from column 10 to 9. The step lies between rows
  // 8 and 9, and the smaller row is taken although the start was on row 9.
  const int horz = GetNeighboringEdgesHorz(rows.get(), profile.data(), gradient.data(), 40, _EDGE{10, 9, 0}, false,
                                           c, s, kCommonBlock);
  EXPECT_TRUE(horz & 1);
  EXPECT_EQ(c[0], (_EDGE{9, 8, 0}));
}

TEST(TornEdgeLists, LeastSquaresLine) {
  _LINE l{};
  EdgeList column = Points({{7, 3}, {7, 9}, {7, 4}});
  // Equal x values have no finite slope, so the fit switches to the vertical form and gives the
  // common column.
  GetLineWithLeastSquares(&column, &l);
  EXPECT_TRUE(l.bVertical);
  EXPECT_EQ(l.dX, 7);
  EdgeList slanted = Points({{1, 3}, {2, 5}, {3, 7}});  // Y = -y = -2x - 1
  GetLineWithLeastSquares(&slanted, &l);
  EXPECT_FALSE(l.bVertical);
  EXPECT_DOUBLE_EQ(l.dSlope, -2.0);
  EXPECT_DOUBLE_EQ(l.dIntercept, -1.0);
  EdgeList empty;
  // l still holds the slanted line from the previous call, so these checks show that an empty list
  // overwrites it with a vertical line at column 0.
  GetLineWithLeastSquares(&empty, &l);
  EXPECT_TRUE(l.bVertical);
  EXPECT_EQ(l.dX, 0);
}

TEST(TornEdgeLists, DepthAndOutsideTests) {
  _LINE lines[kSides];
  SquareSides(lines);
  const double ppmm = 1.0;  // 40 pixels is 40 mm
  EdgeList list = Points({{10, 20}, {50, 20}});
  // The limit itself is allowed: (50, 20) is exactly 40 pixels from the left side at column 10,
  // and only (51, 30), at 41, is too deep.
  EXPECT_FALSE(TooDeepEdgesExist(&list, lines[kLeft], ppmm));
  list.push_back(_EDGE{51, 30, 0});
  EXPECT_TRUE(TooDeepEdgesExist(&list, lines[kLeft], ppmm));
  EdgeList empty;
  EXPECT_FALSE(TooDeepEdgesExist(&empty, lines[kLeft], ppmm));

  struct Case {
    int side;
    _EDGE inside, outside;
  };
  // One pixel beyond a side is tolerated and two are not. For the left side at column 10, column 9
  // still passes and column 8 counts as outside.
  const Case cases[] = {{kLeft, {9, 20, 0}, {8, 20, 0}},
                        {kBottom, {30, 51, 0}, {30, 52, 0}},
                        {kRight, {61, 20, 0}, {62, 20, 0}},
                        {kTop, {30, 4, 0}, {30, 3, 0}}};
  for (const Case& c : cases) {
    // A single point outside is enough, even when the list also holds points that pass.
    EdgeList in{c.inside}, out{c.inside, c.outside};
    EXPECT_FALSE(SomeEdgesExistOutside(&in, lines, c.side)) << c.side;
    EXPECT_TRUE(SomeEdgesExistOutside(&out, lines, c.side)) << c.side;
  }
}

// Left and right lists are cut to the rows between top and bottom, 5 to 50, and top and bottom
// lists to the columns between left and right, 10 to 60. Points on the limits are kept, and the
// points that remain keep their order.
TEST(TornEdgeLists, NoiseBeyondTheCornersGoes) {
  _LINE lines[kSides];
  SquareSides(lines);
  EdgeList left = Points({{10, 4}, {10, 5}, {10, 50}, {10, 51}});
  RemoveNoiseEdgesLeft(&left, lines);
  EXPECT_EQ(left, Points({{10, 5}, {10, 50}}));
  EdgeList right = Points({{60, 4}, {60, 30}, {60, 51}});
  RemoveNoiseEdgesRight(&right, lines);
  EXPECT_EQ(right, Points({{60, 30}}));
  EdgeList top = Points({{9, 5}, {10, 5}, {60, 5}, {61, 5}});
  RemoveNoiseEdgesTop(&top, lines);
  EXPECT_EQ(top, Points({{10, 5}, {60, 5}}));
  EdgeList bottom = Points({{9, 50}, {35, 50}, {61, 50}});
  RemoveNoiseEdgesBottom(&bottom, lines);
  EXPECT_EQ(bottom, Points({{35, 50}}));
}

TEST(TornEdgeLists, InertialExtensionAlongOneColumn) {
  OwnedImage img(20, 20, 8, 200, 200);
  // A trace in column 5 going up meets the top list at its first point.
  EdgeList trace = Points({{5, 12}, {5, 11}, {5, 10}}, 1);
  EdgeList top = Points({{6, 3}, {7, 3}, {8, 3}});
  // The trace continues straight up in column 5 and stops at (5, 4), the first point that touches
  // (6, 3) diagonally. Added points carry the trace's third value of 1, and the top list loses
  // nothing because its neighbour is its front.
  ASSERT_TRUE(ExtendDocEdgesToTopInertially(img.get(), _EDGE{5, 10, 1}, &top, true, &trace));
  EXPECT_EQ(trace, Points({{5, 12}, {5, 11}, {5, 10}, {5, 9}, {5, 8}, {5, 7}, {5, 6}, {5, 5}, {5, 4}}, 1));
  EXPECT_EQ(top.size(), 3u);
  // Aimed past the other list it leaves the image; its points stay.
  EdgeList away = Points({{2, 3}, {1, 3}});
  EdgeList lost = Points({{5, 12}, {5, 11}}, 1);
  // Column 5 never comes next to column 2, so the walk runs up to row 0, the last one inside the
  // image, and fails. The caller gets the longer list even though the result is false.
  EXPECT_FALSE(ExtendDocEdgesToTopInertially(img.get(), _EDGE{5, 11, 1}, &away, true, &lost));
  EXPECT_EQ(lost.back(), (_EDGE{5, 0, 1}));
  // A start already beyond the goal's row fills along that row.
  EdgeList late = Points({{5, 2}}, 1);
  EdgeList goal = Points({{9, 3}, {10, 3}});
  // The start on row 2 is already above the goal's row 3. The fill steps diagonally to (6, 3) and
  // then follows row 3 to (8, 3), next to the goal's front at (9, 3).
  ASSERT_TRUE(ExtendDocEdgesToTopInertially(img.get(), _EDGE{5, 2, 1}, &goal, true, &late));
  EXPECT_EQ(late, Points({{5, 2}, {6, 3}, {7, 3}, {8, 3}}, 1));
  // A flat trace extended leftwards towards the left list's last point.
  EdgeList flat = Points({{12, 15}, {11, 15}, {10, 15}}, 1);
  EdgeList left = Points({{3, 5}, {3, 10}, {3, 14}});
  // With false the target is the back of the left list, (3, 14). Row 15 is followed leftwards
  // until (4, 15) touches it diagonally.
  ASSERT_TRUE(ExtendDocEdgesToLeftInertially(img.get(), _EDGE{10, 15, 1}, &left, false, &flat));
  EXPECT_EQ(flat.back(), (_EDGE{4, 15, 1}));
}

TEST(TornEdgeLists, LimitPredicatesCompareWithTheFrontOrThePointBeforeTheLast) {
  using Predicate = bool (*)(_EDGE, const EdgeList*, bool);
  // From the back, the reference is the point before the last one. For example, (14, 35) passes
  // the bottom test against (12, 30), although it lies above the last point at row 40.
  const EdgeList list = Points({{10, 20}, {12, 30}, {14, 40}});  // front (10, 20), before last (12, 30)
  struct Case {
    const char* name;
    Predicate predicate;
    _EDGE point;
    bool fromFront;
    bool result;
  };
  const Case cases[] = {
      {"bottom: at the front", IsBottomLimit, {10, 20, 0}, true, true},
      {"bottom: right of the front", IsBottomLimit, {11, 25, 0}, true, false},
      {"bottom: above the front", IsBottomLimit, {9, 19, 0}, true, false},
      {"bottom: at the point before the last", IsBottomLimit, {12, 30, 0}, false, true},
      {"bottom: beyond it", IsBottomLimit, {13, 31, 0}, false, true},
      {"bottom: left of it", IsBottomLimit, {11, 31, 0}, false, false},
      {"bottom: not the last point", IsBottomLimit, {14, 35, 0}, false, true},
      {"top: above and left", IsTopLimit, {9, 19, 0}, true, true},
      {"top: below", IsTopLimit, {9, 21, 0}, true, false},
      {"top: back, right and above", IsTopLimit, {13, 29, 0}, false, true},
      {"left: above and left", IsLeftLimit, {10, 20, 0}, true, true},
      {"left: below", IsLeftLimit, {9, 21, 0}, true, false},
      {"left: back, below and left", IsLeftLimit, {12, 35, 0}, false, true},
      {"left: back, right", IsLeftLimit, {13, 35, 0}, false, false},
      {"right: front column", IsRightLimit, {10, 0, 0}, true, true},
      {"right: left of the front", IsRightLimit, {9, 99, 0}, true, false},
      {"right: back column, any row", IsRightLimit, {12, 99, 0}, false, true},
      {"right: left of the back", IsRightLimit, {11, 0, 0}, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.predicate(c.point, &list, c.fromFront), c.result) << c.name;

  // Without a reference point the answer is false.
  const EdgeList one = Points({{10, 20}}), none;
  // Looking from the back needs at least two points, so a single point gives false there but still
  // serves as the front. The tested point equals that front, which shows that all four limits
  // include the reference itself.
  for (Predicate p : {IsBottomLimit, IsTopLimit, IsLeftLimit, IsRightLimit}) {
    EXPECT_FALSE(p(_EDGE{10, 20, 0}, &one, false));
    EXPECT_TRUE(p(_EDGE{10, 20, 0}, &one, true));
    EXPECT_FALSE(p(_EDGE{10, 20, 0}, &none, true));
  }
}

}  // namespace
}  // namespace deskew
