#include "Hx5Crppr/edge_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Hx5Crppr/image_prep.h"
#include "hx5_test_support.h"

namespace hx5crppr {
namespace {

using hx5_test::OwnedHx5;

std::vector<int> Found(const std::vector<uint8_t>& p, uint8_t level, bool nv = false) {
  PositionList positions;
  if (nv) {
    GetEdgeNV(p.data(), level, nullptr, 0, static_cast<int>(p.size()), &positions);
  } else {
    GetEdge(p.data(), level, nullptr, 0, static_cast<int>(p.size()), &positions);
  }
  return {positions.begin(), positions.end()};
}

std::vector<uint8_t> Step(int n, uint8_t before, int at, uint8_t after) {
  std::vector<uint8_t> p(n, before);
  std::fill(p.begin() + at, p.end(), after);
  return p;
}

TEST(Hx5EdgeSearch, ProfileTestIsStrict) {
  std::vector<uint8_t> p(20, 100);
  p[9] = 106;  // departs by exactly 6: no candidate
  p[10] = 120;
  EXPECT_EQ(Found(p, 100), (std::vector<int>{10}));  // departs, and p[11] - p[9] = -6
  std::vector<uint8_t> flat(20, 100);
  flat[9] = 104;  // departs by 4 only
  flat[10] = 120;  // departs, but its neighbours differ by exactly 4
  EXPECT_TRUE(Found(flat, 100).empty());
  std::vector<uint8_t> gentle(20, 100);
  for (int i = 5; i < 20; ++i) gentle[i] = static_cast<uint8_t>(100 + 2 * (i - 4));  // neighbours 4 apart
  EXPECT_TRUE(Found(gentle, 100).empty());
}

TEST(Hx5EdgeSearch, OneOrTwoOutermostCandidates) {
  EXPECT_EQ(Found(Step(30, 250, 10, 200), 250), (std::vector<int>{10}));  // both scans meet at 10
  std::vector<uint8_t> dip(30, 250);
  dip[15] = dip[16] = 100;
  EXPECT_EQ(Found(dip, 250), (std::vector<int>{15, 16}));
  std::vector<uint8_t> lone(30, 250);
  lone[15] = 100;  // its neighbours are equal: not steep anywhere
  EXPECT_TRUE(Found(lone, 250).empty());
  EXPECT_EQ(Found(Step(30, 250, 28, 100), 250), (std::vector<int>{28}));
  EXPECT_TRUE(Found(std::vector<uint8_t>(30, 250), 250).empty());
}

TEST(Hx5EdgeSearch, SecondSeriesColumnTest) {
  std::vector<uint8_t> rise = Step(80, 100, 50, 120);
  EXPECT_EQ(Found(rise, 100, true), (std::vector<int>{50}));
  std::vector<uint8_t> fall = Step(80, 120, 50, 100);
  EXPECT_TRUE(Found(fall, 100, true).empty());
  EXPECT_EQ(Found(fall, 100), (std::vector<int>{49}));
}

TEST(Hx5EdgeSearch, StreakCheckProbesFurtherIn) {
  // A document on rows 40 to 160 from column 100, and a grey streak on the
  // backing at column 50 over the whole height.
  OwnedHx5 img(200, 200, 8, 100, 250);
  for (int y = 40; y <= 160; ++y)
    for (int x = 100; x < 190; ++x) img.at(x, y) = 200;
  for (int y = 0; y < 200; ++y) img.at(50, y) = 150;
  std::vector<uint8_t> dev(200), mean(200);
  MakeStdData(img.get(), 0, dev.data(), mean.data());
  // The reference row (row 2) holds the streak too: a streak that shows from
  // the top is no departure. Use a clean reference instead.
  std::vector<uint8_t> clean(200, 250);

  PositionList rejected;
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 48, 0, &rejected, 1, 0), 2);
  EXPECT_EQ(std::vector<int>(rejected.begin(), rejected.end()), (std::vector<int>{48}));
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 48, 0, &rejected, 2, 0), 2);  // recorded: refused
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 49, 0, &rejected, 2, 0), 1);  // rows 2, 3: no check
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 49, 0, &rejected, 3, 0), 1);
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 49, 0, &rejected, 4, 0), 2);
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 98, 0, &rejected, 1, 0), 1);  // the document
  PositionList none;
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 195, 0, &none, 1, 0), 2);  // probe off the image
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(is_point_edge(img.get(), dev.data(), clean.data(), 3, 0, &none, 1, 1), 2);
  EXPECT_TRUE(none.empty());

  // Through GetEdgeH: with the check the streak gives no left point.
  PointList points;
  gbTatesujiJudge = 1;
  ASSERT_EQ(GetEdgeH(img.get(), dev.data(), clean.data(), 0, &points, false), 0);
  gbTatesujiJudge = 0;
  for (const tagPOINT& p : points) EXPECT_GT(p.x, 90) << "row " << p.y;
  PointList unchecked;
  ASSERT_EQ(GetEdgeH(img.get(), dev.data(), clean.data(), 0, &unchecked, false), 0);
  EXPECT_TRUE(std::any_of(unchecked.begin(), unchecked.end(), [](const tagPOINT& p) { return p.x < 60; }));
}

struct SheetCase {
  double skew;
  uint8_t paper;
  int depth;
  bool shadow;
};

class WhiteBackedSheets : public ::testing::TestWithParam<SheetCase> {};

double DistanceToOutline(double x, double y, const cv::Point2d* c) {
  double best = 1e300;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d a = c[i], b = c[(i + 1) % 4], ab = b - a, p(x, y);
    const double t = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
    best = std::min(best, cv::norm(p - (a + t * ab)));
  }
  return best;
}

TEST_P(WhiteBackedSheets, CoarsePointsLieOnTheOutline) {
  const SheetCase c = GetParam();
  testkit::PageSpec spec = hx5_test::WhiteBackedSheet(100, c.skew, c.paper, c.depth);
  if (!c.shadow) spec.shadow.width_mm = 0;
  spec.width_mm = 148;
  spec.height_mm = 210;
  spec.canvas_width_mm = 200;
  spec.canvas_height_mm = 250;
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedHx5 img = hx5_test::FromPage(page);
  const int planes = c.depth == 24 ? 3 : 1;
  std::vector<uint8_t> dev(img.img.nWidth * planes), mean(img.img.nWidth * planes);
  MakeStdData(img.get(), 0, dev.data(), mean.data());
  PointList h, v;
  ASSERT_EQ(GetEdgeH(img.get(), dev.data(), mean.data(), 0, &h, false), 0);
  ASSERT_EQ(GetEdgeV(img.get(), dev.data(), mean.data(), 0, &v, false), 0);
  EXPECT_GT(h.size(), 150u);
  EXPECT_GT(v.size(), 100u);
  // The target is 2 pixels. Unskewed sheets keep it; on a skewed sheet a
  // row crosses the slanted top and bottom sides at a shallow angle, and the
  // 5 x 5 window departs from the backing two rows before the row itself
  // reaches the paper: up to 2.54 pixels measured, the bound held here.
  const double limit = c.skew == 0 ? 2.0 : 2.6;
  double worst = 0;
  for (const PointList* list : {&h, &v})
    for (const tagPOINT& p : *list) {
      const double d = DistanceToOutline(static_cast<double>(p.x), static_cast<double>(p.y), page.truth.corners);
      worst = std::max(worst, d);
      EXPECT_LE(d, limit) << "point (" << p.x << ", " << p.y << ")";
    }
  RecordProperty("worst_px", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Sheets, WhiteBackedSheets,
                         ::testing::Values(SheetCase{0, 225, 8, true}, SheetCase{0, 235, 8, true},
                                           SheetCase{-8, 225, 8, true}, SheetCase{5, 235, 8, true},
                                           SheetCase{3, 225, 24, true}, SheetCase{-8, 225, 8, false},
                                           SheetCase{5, 235, 8, false}, SheetCase{3, 225, 24, false}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                           const SheetCase& c = info.param;
                           return std::string(c.skew < 0 ? "m" : "") + std::to_string(static_cast<int>(fabs(c.skew))) +
                                  "deg_paper" + std::to_string(c.paper) + "_" + std::to_string(c.depth) + "bit" +
                                  (c.shadow ? "_shadow" : "");
                         });

TEST(Hx5EdgeSearch, PeakPickers) {
  const int n = 40;
  // Restricted, keep weak clear, every peak before n/5 + n/4 = 18.
  std::vector<int> early(n, 0);
  early[5] = 20;
  int pos = 0;
  EXPECT_TRUE(GetEdgeFwd(early.data(), n, 0, 0, &pos, false, true));
  EXPECT_EQ(pos, n / 3 + n / 4);
  std::vector<int> late(n, 0);
  late[35] = 20;  // after n - 18 = 22: passed over by the backward picker
  EXPECT_TRUE(GetEdgeBck(late.data(), n, 0, 0, &pos, false, true));
  EXPECT_EQ(pos, n - (n / 3 + n / 4));

  // Signed peaks: the first rise of 6 or more wins over a stronger one later.
  std::vector<int> rises(n, 0);
  rises[8] = 7;
  rises[20] = 50;
  EXPECT_TRUE(GetEdgeFwd(rises.data(), n, 0, 1, &pos, true, false));
  EXPECT_EQ(pos, 8);
  EXPECT_TRUE(GetEdgeFwd(rises.data(), n, 0, 1, &pos, false, false));
  EXPECT_EQ(pos, 20);
  // Equal peaks: the forward picker keeps the later one too.
  std::vector<int> twins(n, 0);
  twins[10] = 9;
  twins[30] = 9;
  EXPECT_TRUE(GetEdgeFwd(twins.data(), n, 0, 1, &pos, false, false));
  EXPECT_EQ(pos, 30);
  EXPECT_TRUE(GetEdgeBck(twins.data(), n, 0, 1, &pos, false, false));
  EXPECT_EQ(pos, 10);  // collected from the far end: the one met later wins

  // Reverse-step rule (bottom side): no step below gcEdgeBckLevel (-32): false.
  // Set here: a page request of another test leaves the series' level behind.
  gcEdgeBckLevel = -32;
  gn1500um = 6;
  std::vector<int> shallow(n, 0);
  shallow[20] = -20;
  EXPECT_FALSE(GetEdgeBck(shallow.data(), n, 0, 0, &pos, false, false));
  // A deep reverse step with no positive maximum beyond it: its index - 1.5 mm.
  std::vector<int> deep(n, 0);
  deep[25] = -60;
  EXPECT_TRUE(GetEdgeBck(deep.data(), n, 0, 0, &pos, false, false));
  EXPECT_EQ(pos, 25 - 6);
  // With a positive maximum beyond (lower index): that maximum.
  deep[12] = 15;
  EXPECT_TRUE(GetEdgeBck(deep.data(), n, 0, 0, &pos, false, false));
  EXPECT_EQ(pos, 12);
  // An empty list, keep weak and restricted clear: false.
  std::vector<int> none(n, 0);
  EXPECT_FALSE(GetEdgeBck(none.data(), n, 0, 0, &pos, false, false));
  EXPECT_EQ(pos, -1);
  EXPECT_TRUE(GetEdgeBck(none.data(), n, 0, 1, &pos, false, false));
}

TEST(Hx5EdgeSearch, TooBrightClasses) {
  std::vector<uint8_t> tail(20, 100);
  tail[18] = tail[19] = 224;
  for (int cls : {0, 5, -1}) EXPECT_FALSE(TooBright(tail.data(), 20, 0, cls)) << cls;
  EXPECT_TRUE(TooBright(tail.data(), 20, 0, 1));   // two of 224 at the very end
  EXPECT_FALSE(TooBright(tail.data(), 20, 0, 2));  // 242 needed
  std::vector<uint8_t> three(20, 100);
  three[5] = three[6] = three[7] = 253;
  EXPECT_TRUE(TooBright(three.data(), 20, 0, 3));
  EXPECT_TRUE(TooBright(three.data(), 20, 0, 4));
  three[7] = 250;
  EXPECT_FALSE(TooBright(three.data(), 20, 0, 3));  // a run of two
  std::vector<uint8_t> colour(60, 100);
  colour[0] = colour[1] = 250;  // first plane: not read
  EXPECT_FALSE(TooBright(colour.data(), 20, 1, 2));
  colour[25] = colour[26] = 250;
  EXPECT_TRUE(TooBright(colour.data(), 20, 1, 2));
}

TEST(Hx5EdgeSearch, RemoveNoiseEdgeDropsLonePoints) {
  OwnedHx5 img(400, 300, 8, 100);  // 10 mm = 39 pixels
  PointList spread, row;
  for (int x = 0; x < 400; x += 40) spread.push_back(tagPOINT{x, 5});
  RemoveNoiseEdge(img.get(), &spread, &row, 10.0);
  EXPECT_TRUE(spread.empty());
  PointList pairs = {{10, 0}, {12, 0}, {200, 0}, {-5, 0}};  // outside the image: left alone
  RemoveNoiseEdge(img.get(), &pairs, &row, 10.0);
  EXPECT_EQ(pairs.size(), 3u);
  PointList byRow = {{0, 10}, {0, 20}, {0, 290}};
  RemoveNoiseEdge(img.get(), &spread, &byRow, 10.0);
  EXPECT_EQ(byRow.size(), 2u);
}

TEST(Hx5EdgeSearch, SmallHelpers) {
  OwnedHx5 img(10, 10, 24, 100);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) img.at(x, y, 1) = static_cast<uint8_t>(10 * y);
  EXPECT_EQ(AveColor(img.get(), 2, 3, 1, 0), 40u);  // rows 3, 4, 5
  EXPECT_EQ(AveColor(img.get(), 2, 3, 1, 1), 20u);  // rows 3, 2, 1

  const _STRTLINE sides[4] = {{0, 0, 1, -5}, {0, -100, 0, 0}, {0, 0, 1, 80}, {0, -10, 0, 0}};
  for (unsigned column : {0u, 40u, 80u, 100u}) EXPECT_FALSE(IsTopSnsEnb(sides, column));  // corner at -5
  const _STRTLINE inside[4] = {{0, 0, 1, 5}, {0, -100, 0, 0}, {0, 0, 1, 80}, {0, -10, 0, 0}};
  EXPECT_TRUE(IsTopSnsEnb(inside, 40));
  EXPECT_FALSE(IsTopSnsEnb(inside, 81));
}

}  // namespace
}  // namespace hx5crppr
