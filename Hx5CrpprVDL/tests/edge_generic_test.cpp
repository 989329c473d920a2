// The generic edge scanners on hand-made mini images and profiles.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "edge_generic.h"
#include "params.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdl::PointList;
using vdl::PositionList;
using vdltest::FillRect;
using vdltest::MakeImage;
using vdltest::OwnedImage;

class GenericScanners : public ::testing::Test {
 protected:
  void SetUp() override {
    vdl::ResetParametersForTest();
    vdl::gbTatesujiJudge = 0;
    vdl::gbTekari = 0;
    vdl::gn1500um = 0;
  }
};

std::vector<int> Positions(const PositionList& l) { return std::vector<int>(l.begin(), l.end()); }

TEST_F(GenericScanners, ColumnHitsAgainstTheReference) {
  const struct {
    const char* what;
    std::vector<unsigned char> profile;
    std::vector<int> hits;
  } cases[] = {
      // Only sample 4 differs by more than 6 with a slope of 5 or more.
      {"one departing sample: one position", {100, 100, 100, 104, 110, 110, 110, 110}, {4}},
      {"a difference of exactly 6 is no hit", {100, 100, 106, 112, 106, 100, 100}, {}},
      {"a difference of 7 is", {100, 100, 107, 112, 107, 100, 100}, {2, 4}},
      {"a slope of 4 is no hit", {100, 104, 107, 108, 108, 108, 108}, {}},
      {"a slope of 5 is", {100, 103, 107, 108, 108, 108, 108}, {2}},
      {"first and last departing samples", {100, 100, 130, 160, 160, 130, 100, 100}, {2, 5}},
      {"a profile of two samples", {100, 200}, {}},
  };
  for (const auto& c : cases) {
    PositionList out;
    vdl::GetEdgeVSub(static_cast<int>(c.profile.size()), c.profile.data(), 100, &out);
    EXPECT_EQ(Positions(out), c.hits) << c.what;
  }
}

TEST_F(GenericScanners, ColumnWithOnlyATopEdgeGivesOneTopPoint) {
  // 100 dpi: columns every 2 mm from column 7. Rows from 30 are 11 levels
  // brighter: the 5 x 5 means 100, 102, 104, 106, 108, 111 depart at row 31
  // alone (108: 8 from the reference, slope 111 - 106).
  OwnedImage img = MakeImage(60, 60, 8, 100, 100, 100);
  FillRect(img, 0, 30, 59, 59, 111);
  std::vector<unsigned char> std(60);
  vdl::MakeStdData(&img.img, std.data());
  PointList list;
  ASSERT_EQ(vdl::GetEdgeV1(&img.img, std.data(), 0, &list), 0);
  ASSERT_FALSE(list.empty());
  for (const auto& p : list) {
    EXPECT_EQ(p.side, vdl::kSideTop);
    EXPECT_EQ(p.y, 31);
    EXPECT_EQ(p.mark, 0);
  }
  EXPECT_EQ(list.front().x, 7);
}

TEST_F(GenericScanners, ColourChannelsArePooledBeforeTheExtremes) {
  OwnedImage img = MakeImage(40, 120, 24, 100, 100, 40);
  for (int y = 20; y <= 60; ++y)
    for (int x = 0; x < 40; ++x) img.At(x, y)[0] = 200;  // channel 0: rows 20..60
  for (int y = 30; y <= 90; ++y)
    for (int x = 0; x < 40; ++x) img.At(x, y)[2] = 200;  // channel 2: rows 30..90
  std::vector<unsigned char> std(3 * 40);
  vdl::MakeStdData(&img.img, std.data());
  PointList list;
  ASSERT_EQ(vdl::GetEdgeV1(&img.img, std.data(), 0, &list), 0);
  ASSERT_EQ(list.size(), 2u * 4);  // columns 7, 15, 23, 31
  for (const auto& p : list) {
    if (p.side == vdl::kSideTop) {
      EXPECT_EQ(p.y, 18);  // from channel 0
    } else {
      EXPECT_EQ(p.y, 92);  // from channel 2
    }
  }
}

TEST_F(GenericScanners, StreakTestRejectsAThinLineFromTheFirstExaminedRow) {
  vdl::gbTatesujiJudge = 1;
  // A thin background line at column 10 from row 12 down, the document from
  // column 40 and row 20. Sampled rows 7, 15, 23, 31, 39 ... (k = 1, 2, 3,
  // 4, 5 ...); rows 1, 4, 7 ... of the scan are examined.
  OwnedImage img = MakeImage(120, 100, 8, 100, 100, 30);
  FillRect(img, 10, 12, 10, 99, 255);
  FillRect(img, 40, 20, 119, 99, 220);
  std::vector<unsigned char> std(120);
  vdl::MakeStdData(&img.img, std.data());
  PointList list;
  ASSERT_EQ(vdl::GetEdgeH1(&img.img, std.data(), 0, &list), 0);
  int onLine = 0;
  int onSheet = 0;
  for (const auto& p : list) {
    if (p.side != vdl::kSideLeft) continue;
    (p.y == 15 || p.y == 23 ? onLine : onSheet) += 1;
    if (p.y == 15 || p.y == 23) {
      EXPECT_LT(p.x, 14) << "row " << p.y << ": before the examined row the line counts";
    } else {
      EXPECT_NEAR(p.x, 38, 2) << "row " << p.y;
    }
  }
  EXPECT_EQ(onLine, 2);
  EXPECT_EQ(onSheet, 9);  // rows 31 .. 94
}

TEST_F(GenericScanners, CandidateNearTheBorderIsRejectedUnrecorded) {
  OwnedImage img = MakeImage(60, 60, 8, 100, 100, 30);
  std::vector<unsigned char> std(60, 30);
  PositionList streaks;
  EXPECT_EQ(vdl::is_point_edge(&img.img, std.data(), 5, 0, &streaks, 1, 1), 2);  // column 1 inside
  EXPECT_TRUE(streaks.empty());
  EXPECT_EQ(vdl::is_point_edge(&img.img, std.data(), 55, 0, &streaks, 1, 0), 2);  // column 59 inside
  EXPECT_TRUE(streaks.empty());
  EXPECT_EQ(vdl::is_point_edge(&img.img, std.data(), 5, 0, &streaks, 2, 1), 1);  // not an examined row
  // Plain background beside a candidate: recorded as a streak.
  EXPECT_EQ(vdl::is_point_edge(&img.img, std.data(), 20, 0, &streaks, 4, 0), 2);
  EXPECT_EQ(Positions(streaks), std::vector<int>{20});
  EXPECT_EQ(vdl::is_point_edge(&img.img, std.data(), 20, 0, &streaks, 2, 0), 2);
}

// A column of one value above row `edge` and another from it on.
OwnedImage TopEdge(int edge, uint8_t above, uint8_t below, int height = 120) {
  OwnedImage img = MakeImage(20, height, 8, 100, 100, above);
  FillRect(img, 0, edge, 19, height - 1, below);
  return img;
}

TEST_F(GenericScanners, TopWindowLengthFollowsTheShineSwitch) {
  // 100 dpi: 5 mm = 19 rows, 3.5 mm = 13. A coarse top at row 40, the edge
  // at row 50: only the longer window (from row 36) reaches it.
  OwnedImage img = TopEdge(50, 40, 220);
  for (int tekari : {0, 1}) {
    vdl::gbTekari = tekari;
    PointList list = {{10, 40, vdl::kSideTop, 0}};
    ASSERT_EQ(vdl::GetEdgeV2(&img.img, &list, 0, 0, 1), 0);
    if (tekari == 0) {
      EXPECT_NEAR(list.front().y, 50, 1);
    } else {
      EXPECT_LT(list.front().y, 48);
    }
  }
  // With the shine switch on but most top points above row 19 the long
  // window serves as well.
  vdl::gbTekari = 1;
  PointList high = {{10, 40, vdl::kSideTop, 0}, {12, 10, vdl::kSideTop, 0}, {14, 12, vdl::kSideTop, 0}};
  ASSERT_EQ(vdl::GetEdgeV2(&img.img, &high, 0, 0, 1), 0);
  EXPECT_NEAR(high.front().y, 50, 1);
}

TEST_F(GenericScanners, WindowsHeldInsideTheRows) {
  // A top point at row 2 reads from row 1; a bottom point near the end reads
  // the window that ends at row height - 2.
  OwnedImage img = TopEdge(4, 40, 220, 60);
  FillRect(img, 0, 55, 19, 59, 40);
  PointList list = {{10, 2, vdl::kSideTop, 0}, {10, 58, vdl::kSideBottom, 0}};
  ASSERT_EQ(vdl::GetEdgeV2(&img.img, &list, 0, 0, 0), 0);
  EXPECT_NEAR(list.front().y, 4, 1);
  EXPECT_NEAR(list.back().y, 55, 1);
  EXPECT_LE(list.back().y, 58);
}

TEST_F(GenericScanners, ShineMovesAWeakBrightTopEdge) {
  vdl::gbTekari = 1;
  // Backing 225, sheet 240 from row 30: a weak, bright step.
  OwnedImage img = TopEdge(30, 225, 240);
  for (int useShine : {1, 0}) {
    PointList list = {{10, 31, vdl::kSideTop, 0}};
    ASSERT_EQ(vdl::GetEdgeV2(&img.img, &list, 0, useShine, 1), 0);
    // Window start 31 - 13 / 4 = 28; SecondEdgePosFront 25 tenths of a mm.
    EXPECT_EQ(list.front().y, useShine ? 28 + 10 : 30) << useShine;
  }
  // A strong step is no shine.
  OwnedImage strong = TopEdge(30, 100, 240);
  PointList list = {{10, 31, vdl::kSideTop, 0}};
  ASSERT_EQ(vdl::GetEdgeV2(&strong.img, &list, 0, 1, 1), 0);
  EXPECT_NEAR(list.front().y, 30, 1);
}

TEST_F(GenericScanners, WeakBottomWindowsDroppedOnlyWithDropWeak) {
  // White sheet over a dark backing below: no rise of more than 32.
  OwnedImage img = TopEdge(70, 220, 40);
  for (int drop : {1, 0}) {
    PointList list = {{10, 70, vdl::kSideBottom, 0}};
    ASSERT_EQ(vdl::GetEdgeV2(&img.img, &list, drop, 0, 0), 0);
    if (drop) {
      EXPECT_TRUE(list.empty());
    } else {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_NEAR(list.front().y, 70, 1);
    }
  }
}

TEST_F(GenericScanners, BackwardScanRules) {
  vdl::gn1500um = 5;
  const struct {
    const char* what;
    std::vector<int> g;
    int mode;
    int result;
    int pos;
  } cases[] = {
      // Falling steadily into a strong rise at 10: no maximum before it.
      {"strong rise without an earlier maximum", {0, 0, -1, -2, -3, -4, -5, -6, -7, -8, -40, -8, 0, 0}, 0, 1, 5},
      {"the first maximum before the rise", {0, 0, 3, 9, 3, 1, 0, -1, -2, -3, -40, -3, 0, 0}, 0, 1, 3},
      // The end of a plateau counts as a maximum.
      {"a plateau's end before the rise", {0, 0, 3, 9, 3, 0, 0, -1, -2, -3, -40, -3, 0, 0}, 0, 1, 6},
      {"no rise of more than 32", {0, 0, 3, 20, 3, 0, -5, -32, -5, 0, 0, 0, 0, 0}, 0, 0, 7},
      {"mode 1: the strongest extreme", {0, 0, 3, 20, 3, 0, -5, -32, -5, 0, 0, 0, 0, 0}, 1, 1, 7},
      {"no extreme at all", std::vector<int>(14, 0), 0, 0, -1},
      {"too short", {0, 9, -9, 0}, 1, 1, -1},
  };
  for (const auto& c : cases) {
    int pos = 99;
    EXPECT_EQ(vdl::GetEdgeBck(c.g.data(), static_cast<int>(c.g.size()), 0, c.mode, &pos), c.result) << c.what;
    EXPECT_EQ(pos, c.pos) << c.what;
  }
}

TEST_F(GenericScanners, ColourTieRules) {
  // Three planes of 10 samples; equal magnitudes in planes 0 and 1.
  std::vector<int> g(30, 0);
  g[5] = 50;       // plane 0, position 5
  g[10 + 3] = -50;  // plane 1, position 3
  int pos = 0;
  int strength = 0;
  vdl::GetEdgeFwd(g.data(), 10, 1, &pos, &strength);
  EXPECT_EQ(pos, 5);  // forward: the larger position
  EXPECT_EQ(strength, 50);
  vdl::GetEdgeBck(g.data(), 10, 1, 1, &pos);
  EXPECT_EQ(pos, 3);  // backward: the one met later (the later plane)

  std::vector<int> one(10, 0);
  one[4] = 30;
  one[7] = 30;
  vdl::GetEdgeBck(one.data(), 10, 0, 1, &pos);
  EXPECT_EQ(pos, 4);  // within a plane the backward scan meets 4 last
  vdl::GetEdgeFwd(one.data(), 10, 0, &pos, nullptr);
  EXPECT_EQ(pos, 7);
}

TEST_F(GenericScanners, WindowWithoutExtremeReadsNothingBeforeIt) {
  // The profile buffer holds exactly the window: reading p[-1] would be
  // caught by the address sanitizer.
  std::unique_ptr<unsigned char[]> profile(new unsigned char[13]);
  for (int i = 0; i < 13; ++i) profile[i] = 225;
  EXPECT_EQ(vdl::IsShine(profile.get(), 13, 0, 1, -1, -1), 0);
  EXPECT_EQ(vdl::IsShine(profile.get(), 13, 0, 1, 5, 3), 1);
  EXPECT_EQ(vdl::IsShine(profile.get(), 13, 0, 3, 5, 3), 0);  // no such face

  // A window without any step leaves the point where the scanner put it
  // (taken literally, "start + pos" with pos -1 would move it one row
  // above its window, onto a place where nothing was found).
  OwnedImage flat = MakeImage(60, 60, 8, 100, 100, 225);
  vdl::gbTekari = 1;
  PointList list = {{10, 30, vdl::kSideTop, 0}, {12, 30, vdl::kSideBottom, 0}};
  ASSERT_EQ(vdl::GetEdgeV2(&flat.img, &list, 0, 1, 1), 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().y, 30);
  EXPECT_EQ(list.back().y, 30);
  ASSERT_EQ(vdl::GetEdgeV2(&flat.img, &list, 1, 0, 0), 0);
  ASSERT_EQ(list.size(), 1u) << "dropWeak still removes a bottom point without a step";
  EXPECT_EQ(list.front().y, 30);
  PointList sides = {{20, 30, vdl::kSideLeft, 0}, {40, 30, vdl::kSideRight, 0}};
  ASSERT_EQ(vdl::GetEdgeH2(&flat.img, &sides, 0), 0);
  EXPECT_EQ(sides.front().x, 20);
  EXPECT_EQ(sides.back().x, 40);
}

TEST_F(GenericScanners, PointBesideTheDocumentKeepsItsPlace) {
  // A column just outside a skewed sheet's corner: the scanner's 5 x 5 mean
  // reaches the sheet, the refiner's 2 x 2 mean does not. The point must not
  // be thrown above the sheet, where it would carry the top line with it.
  OwnedImage img = MakeImage(60, 60, 8, 100, 100, 30);
  FillRect(img, 9, 12, 50, 59, 240);
  PointList list = {{7, 11, vdl::kSideTop, 0}, {20, 10, vdl::kSideTop, 0}};
  ASSERT_EQ(vdl::GetEdgeV2(&img.img, &list, 0, 0, 0), 0);
  EXPECT_EQ(list.front().y, 11);
  EXPECT_EQ(list.back().y, 12);
}

TEST_F(GenericScanners, RowRefinerPicksTheStrongestStep) {
  OwnedImage img = MakeImage(120, 20, 24, 100, 100, 40);
  FillRect(img, 30, 0, 89, 19, 230);
  PointList list = {{28, 10, vdl::kSideLeft, 0}, {92, 10, vdl::kSideRight, 0}};
  ASSERT_EQ(vdl::GetEdgeH2(&img.img, &list, 0), 0);
  EXPECT_NEAR(list.front().x, 30, 1);
  EXPECT_NEAR(list.back().x, 90, 1);
}

}  // namespace
