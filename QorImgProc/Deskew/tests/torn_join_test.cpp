// Side extensions, corner joins and side interpolation of the torn-edge
// lists, on small images with a known paper outline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Deskew/corner_connection.h"
#include "Deskew/edge_interpolation.h"
#include "Deskew/side_extension.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::EightConnected;
using deskew_test::OwnedImage;
using deskew_test::Points;

// Paper (200) on columns and rows 10 to 49 of a dark (10) 60 x 60 image;
// `torn(x, y)` removes paper.
template <typename Torn>
OwnedImage Paper(Torn torn) {
  OwnedImage img(60, 60, 8, 200, 10);
  for (int y = 10; y <= 49; ++y)
    for (int x = 10; x <= 49; ++x)
      if (!torn(x, y)) img.at(x, y) = 200;
  return img;
}

OwnedImage TornUpperLeft() {
  return Paper([](int x, int y) { return x + y < 30; });
}
OwnedImage TornLowerRight() {
  return Paper([](int x, int y) { return x + y > 79; });
}

// The square of the paper: left x = 10, bottom row 49, right x = 49, top row 10.
struct PaperSquare {
  _LINE lines[kSides] = {{true, 10, 0, 0}, {false, 0, 0, -49}, {true, 49, 0, 0}, {false, 0, 0, -10}};
};

struct Work {
  std::vector<unsigned> profile = std::vector<unsigned>(100);
  std::vector<int> gradient = std::vector<int>(100);
};

void ConnectUL(OwnedImage& img, EdgeList* top, bool topFlag, EdgeList* left, bool leftFlag) {
  PaperSquare s;
  Work w;
  ConnectEdgesUL(img.get(), s.lines, top, topFlag, left, leftFlag, w.profile.data(), w.gradient.data(), 100,
                 kCommonBlock);
}

TEST(CornerJoin, NeighbouringEndsAreLeftAlone) {
  OwnedImage img = TornUpperLeft();
  for (int flags = 0; flags < 4; ++flags) {
    EdgeList top = Points({{11, 10}, {12, 10}}), left = Points({{10, 11}, {10, 12}});
    ConnectUL(img, &top, flags & 1, &left, flags & 2);
    EXPECT_EQ(top.size() + left.size(), 4u) << flags;
  }
  // Ends that already overlap: nothing either.
  EdgeList top = Points({{8, 12}, {9, 12}}), left = Points({{12, 8}, {12, 9}});
  ConnectUL(img, &top, false, &left, false);
  EXPECT_EQ(top.size() + left.size(), 4u);
  // An empty list joins nothing.
  EdgeList empty;
  ConnectUL(img, &top, true, &empty, true);
  EXPECT_EQ(top.size(), 2u);
}

TEST(CornerJoin, StraightJoinsGoIntoTheSteepOrTheFlatList) {
  OwnedImage img(60, 60, 8, 200, 200);
  // Steep: one point per row strictly between, into the left list.
  EdgeList top = Points({{20, 5}, {21, 5}}), left = Points({{10, 25}, {10, 26}});
  ConnectUL(img, &top, false, &left, false);
  EXPECT_EQ(top.size(), 2u);
  ASSERT_EQ(left.size(), 2u + 19u);
  int row = 6;
  for (auto it = left.begin(); row <= 24; ++it, ++row) {
    EXPECT_EQ(it->y, row);
    EXPECT_EQ(it->nFlag, -1);
  }
  EXPECT_EQ(left.front().x, 20);
  // Flat: one point per column strictly between, into the top list.
  top = Points({{30, 5}, {31, 5}});
  left = Points({{10, 10}, {10, 11}});
  ConnectUL(img, &top, false, &left, false);
  EXPECT_EQ(left.size(), 2u);
  ASSERT_EQ(top.size(), 2u + 19u);
  EXPECT_EQ(top.front(), (_EDGE{11, 10, -1}));
  EXPECT_TRUE(EightConnected(top));
}

TEST(CornerJoin, BothEndsReliableTraceTheTear) {
  OwnedImage img = TornUpperLeft();
  EdgeList top = Points({{20, 10}, {21, 10}}), left = Points({{10, 20}, {10, 21}});
  ConnectUL(img, &top, true, &left, true);
  // Traced from the left list's end (it lies lower) along the diagonal tear.
  EXPECT_EQ(top.size(), 2u);
  // The path runs on the paper's edge pixels and ends next to the top list.
  ASSERT_EQ(left.size(), 2u + 10u);
  EXPECT_EQ(left.front(), (_EDGE{20, 11, 1}));
  for (auto it = left.begin(); it->nFlag == 1; ++it) EXPECT_TRUE(it->x + it->y == 30 || it->x + it->y == 31) << *it;
  EXPECT_TRUE(EightConnected(left));
  // A one-point list is not traced: the straight join (mark -1) instead.
  top = Points({{20, 10}, {21, 10}});
  left = Points({{10, 20}});
  ConnectUL(img, &top, true, &left, true);
  ASSERT_EQ(top.size(), 2u + 9u);
  EXPECT_EQ(top.front(), (_EDGE{11, 19, -1}));
}

TEST(CornerJoin, LowerRightTracesFromTheBottomWhenItEndsFurtherLeft) {
  OwnedImage img = TornLowerRight();
  PaperSquare s;
  Work w;
  // Bottom ends at (30, 49), right at (49, 30): the right end is higher,
  // which would pick the right list by rows; by columns the bottom is traced.
  EdgeList bottom = Points({{29, 49}, {30, 49}}), right = Points({{49, 29}, {49, 30}});
  ConnectEdgesLR(img.get(), s.lines, &bottom, true, &right, true, w.profile.data(), w.gradient.data(), 100,
                 kCommonBlock);
  EXPECT_EQ(right.size(), 2u);
  ASSERT_EQ(bottom.size(), 2u + 18u);
  EXPECT_EQ(bottom.back(), (_EDGE{48, 31, 1}));
  for (const _EDGE& e : bottom) {
    if (e.nFlag == 1) {
      EXPECT_TRUE(e.x + e.y == 78 || e.x + e.y == 79) << e;
    }
  }
  EXPECT_TRUE(EightConnected(bottom));
}

TEST(SideExtension, OnlyOneReliableEndIsExtended) {
  OwnedImage img = TornUpperLeft();
  // Only the left end is reliable: the left chain grows up to the top list.
  EdgeList top = Points({{20, 10}, {21, 10}}), left = Points({{10, 20}, {10, 21}, {10, 22}});
  ConnectUL(img, &top, false, &left, true);
  EXPECT_EQ(top.size(), 2u);
  ASSERT_GT(left.size(), 3u);
  EXPECT_TRUE(EightConnected(left));
  EXPECT_LE(std::abs(left.front().x - 20) + std::abs(left.front().y - 10), 2) << left.front();
  // The search works on 3 x 3 means: within a pixel of the edge pixels.
  for (const _EDGE& e : left) {
    if (e.nFlag == 1) {
      EXPECT_LE(std::abs(e.x + e.y - 30), 2) << e;
    }
  }
}

TEST(SideExtension, ATouchingEndGainsNothingAndAOnePointChainRunsStraight) {
  OwnedImage img = TornUpperLeft();
  PaperSquare s;
  Work w;
  EdgeList top = Points({{20, 10}, {21, 10}});
  EdgeList touching = Points({{19, 11}, {18, 12}});
  ExtendDocEdgesToTop(img.get(), w.profile.data(), w.gradient.data(), 100, &top, &touching, &s.lines[kLeft], true,
                      kCommonBlock);
  EXPECT_EQ(touching.size(), 2u);
  // A single point has no direction: the straight run from the top list's
  // nearest point, one per row, put in front as it runs.
  EdgeList single = Points({{10, 25}});
  ExtendDocEdgesToTop(img.get(), w.profile.data(), w.gradient.data(), 100, &top, &single, &s.lines[kLeft], true,
                      kCommonBlock);
  ASSERT_EQ(single.size(), 1u + 14u);
  EXPECT_EQ(single.front().y, 11);
  EXPECT_EQ(single.front().nFlag, 1);
  EXPECT_EQ(single.back(), (_EDGE{10, 25, 0}));
  EXPECT_TRUE(EightConnected(single));
}

TEST(SideExtension, StraightFallbackAimsAtTheFirstOfEquallyNearPoints) {
  const EdgeList approached = Points({{15, 10}, {25, 10}});
  const _EDGE start{20, 30, 0};
  EdgeList fromFirst, fromLast, leftTwin;
  ExtendDocEdgesToTopLineary(start, &approached, true, 60, 60, &fromFirst);
  ExtendDocEdgesToTopLineary(start, &approached, false, 60, 60, &fromLast);
  ExtendDocEdgesToLeftLineary(start, &approached, true, 60, 60, &leftTwin);
  ASSERT_EQ(fromFirst.size(), 19u);  // rows 11 to 29
  EXPECT_EQ(fromFirst.front(), (_EDGE{15, 11, 1}));
  EXPECT_EQ(fromLast.front(), (_EDGE{25, 11, 1}));
  EXPECT_EQ(leftTwin, fromFirst);
  EdgeList below, rightTwin;
  const EdgeList under = Points({{20, 40}});
  ExtendDocEdgesToBottomLineary(_EDGE{20, 30, 0}, &under, true, 60, 60, &below);
  ExtendDocEdgesToRightLineary(_EDGE{20, 30, 0}, &under, true, 60, 60, &rightTwin);
  ASSERT_EQ(below.size(), 9u);  // rows 31 to 39
  EXPECT_EQ(below.front(), (_EDGE{20, 31, 1}));
  EXPECT_EQ(rightTwin, below);
}

TEST(ContentEdges, LinkedPointsAreThePapersEdge) {
  OwnedImage img = Paper([](int, int) { return false; });
  PaperSquare s;
  Work w;
  // Along the left edge (columns 9 | 10) the points link: not content edges.
  EdgeList edge = Points({{9, 20}, {9, 25}});
  EXPECT_FALSE(AreContentsEdgesVert(img.get(), w.profile.data(), w.gradient.data(), 100, s.lines, kLeft, &edge,
                                    kCommonBlock, true, true));
  EXPECT_TRUE(EightConnected(edge));
  // One point: false after the checks.
  EdgeList one = Points({{9, 20}});
  EXPECT_FALSE(AreContentsEdgesVert(img.get(), w.profile.data(), w.gradient.data(), 100, s.lines, kLeft, &one,
                                    kCommonBlock, true, true));
  // In the middle of the paper there is no contrast to follow.
  EdgeList inside = Points({{30, 20}, {30, 25}});
  EXPECT_TRUE(AreContentsEdgesVert(img.get(), w.profile.data(), w.gradient.data(), 100, s.lines, kLeft, &inside,
                                   kCommonBlock, true, false));
  // With the check, a point outside the side is content at once.
  EdgeList outside = Points({{3, 20}, {9, 25}});
  EXPECT_TRUE(AreContentsEdgesVert(img.get(), w.profile.data(), w.gradient.data(), 100, s.lines, kLeft, &outside,
                                   kCommonBlock, true, true));
  EXPECT_EQ(outside.size(), 2u);
  // The same along the top edge with the horizontal search.
  EdgeList topEdge = Points({{20, 9}, {26, 9}});
  EXPECT_FALSE(AreContentsEdgesHorz(img.get(), w.profile.data(), w.gradient.data(), 100, s.lines, kTop, &topEdge,
                                    kCommonBlock, true, true));
}

void InterpolateLeft(EdgeList* list, bool* flags) {
  OwnedImage img(60, 60, 8, 200, 200);  // no contrast: every trace fails
  PaperSquare s;
  Work w;
  flags[0] = flags[1] = false;
  InterpolateEdgesLeft(img.get(), list, s.lines, w.profile.data(), w.gradient.data(), 100, flags);
}

TEST(SideInterpolation, AnEmptySideBecomesItsCornerSegment) {
  EdgeList list;
  bool flags[2] = {true, true};
  InterpolateLeft(&list, flags);
  EXPECT_FALSE(flags[0]);
  EXPECT_FALSE(flags[1]);
  ASSERT_EQ(list.size(), 39u);  // the vertex (10, 10) and rows 11 to 48
  int row = 10;
  for (const _EDGE& e : list) EXPECT_EQ(e, (_EDGE{10, row++, -1}));
}

TEST(SideInterpolation, NearPointsGainStraightRuns) {
  EdgeList list = Points({{10, 12}, {10, 15}, {11, 16}, {10, 30}}, 5);
  bool flags[2];
  InterpolateLeft(&list, flags);
  EXPECT_TRUE(flags[0]);
  EXPECT_TRUE(flags[1]);
  ASSERT_EQ(list.size(), 19u);  // rows 12 to 30
  int row = 12;
  for (const _EDGE& e : list) {
    EXPECT_EQ(e.y, row++);
    EXPECT_EQ(e.nFlag, 0);
  }
  EdgeList single = Points({{10, 30}}, 5);
  InterpolateLeft(&single, flags);
  EXPECT_TRUE(flags[0]);
  EXPECT_FALSE(flags[1]);
  EXPECT_EQ(single, Points({{10, 30}}, 0));
}

TEST(SideInterpolation, FailedTracesBecomeStraightRunsToTheVertices) {
  // Far points up to the list's end: removed, then the run to the row
  // before the end vertex (10, 49).
  EdgeList tail = Points({{10, 20}, {10, 30}, {25, 40}});
  bool flags[2];
  InterpolateLeft(&tail, flags);
  EXPECT_TRUE(flags[0]);
  EXPECT_FALSE(flags[1]);
  EXPECT_EQ(tail.back(), (_EDGE{10, 48, -1}));
  EXPECT_EQ(tail.size(), 29u);  // rows 20 to 48
  EXPECT_TRUE(EightConnected(tail));
  // Far points before the first near point: removed, the run from the start
  // vertex (10, 10) instead.
  EdgeList head = Points({{25, 15}, {10, 30}, {10, 31}});
  InterpolateLeft(&head, flags);
  EXPECT_FALSE(flags[0]);
  EXPECT_TRUE(flags[1]);
  EXPECT_EQ(head.front(), (_EDGE{10, 11, -1}));
  EXPECT_EQ(head.size(), 21u);  // rows 11 to 31
}

TEST(SideInterpolation, ASuppliedSideKeepsItsListAndItsCornersStayOpen) {
  OwnedImage img(60, 60, 8, 200, 200);
  PaperSquare s;
  Work w;
  EdgeList lists[kSides];
  lists[kTop] = Points({{30, 10}}, 7);
  // The top line comes last: with three detected lines it was supplied.
  InterpolateEdges(img.get(), lists, s.lines, 3, w.profile.data(), w.gradient.data(), 100, kCommonBlock);
  EXPECT_EQ(lists[kTop], Points({{30, 10}}, 7));
  EXPECT_EQ(lists[kLeft].front(), (_EDGE{10, 10, -1}));  // rebuilt, not joined to the top
  EXPECT_EQ(lists[kRight].front(), (_EDGE{49, 10, -1}));
  // The lower corners of the rebuilt sides meet.
  EXPECT_EQ(lists[kLeft].back(), (_EDGE{10, 48, -1}));
  EXPECT_EQ(lists[kBottom].front(), (_EDGE{10, 49, -1}));
}

}  // namespace
}  // namespace deskew
