#include "Deskew/edge_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Deskew/analysis_image.h"
#include "Deskew/image_buffers.h"
#include "deskew_test_support.h"
#include "testkit/simd_levels.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

constexpr EXT_CROP_INFO kFirstAttempt{0, 16, false, false};

// A three-row image whose middle row is `levels` (the rows above and below
// are equal, so the 3 x 3 means follow the row).
OwnedImage RowImage(const std::vector<uint8_t>& levels, int dpi = 200) {
  OwnedImage img(static_cast<int>(levels.size()), 3, 8, dpi);
  for (int y = 0; y < 3; ++y)
    for (size_t x = 0; x < levels.size(); ++x) img.at(static_cast<int>(x), y) = levels[x];
  return img;
}

std::vector<uint8_t> Levels(int n, uint8_t background, int from, int to, uint8_t paper) {
  std::vector<uint8_t> v(n, background);
  for (int x = from; x <= to; ++x) v[x] = paper;
  return v;
}

struct Edges {
  int first = -1, second = -1;
};

Edges FindOnRow(const std::vector<uint8_t>& levels, bool streak, int minGap = 79,
                EXT_CROP_INFO ext = kFirstAttempt) {
  OwnedImage img = RowImage(levels);
  const int n = static_cast<int>(levels.size());
  std::vector<unsigned> avg(n + 1);
  std::vector<int> g(n + 1);
  GetAverageRow(img.get(), 1, 3, avg.data());
  GetGradient(avg.data(), n, g.data());
  Edges e;
  GetEdge(avg.data(), g.data(), n, 1, n - 2, minGap, streak, &e.first, &e.second, ext);
  return e;
}

// The profile of a row or column as written: GetAverage at each position
// but the ends, which repeat their neighbours; zeros on a line too short.
std::vector<unsigned> BoxProfile(OwnedImage& img, int line, bool row) {
  const int n = static_cast<int>(row ? img.info.width : img.info.height);
  std::vector<unsigned> v(n + 1, 7);
  if (n < 3) {
    std::fill(v.begin(), v.begin() + n, 0u);
    return v;
  }
  const int stride = static_cast<int>(img.info.bytesPerLine);
  for (int k = 1; k <= n - 2; ++k) v[k] = GetAverage(row ? &img.at(k, line) : &img.at(line, k), stride, 3);
  v[0] = v[1];
  v[n - 1] = v[n - 2];
  return v;
}

// Whole rows and columns of boxes, whose sums slide along the line, are
// GetAverage at every position, the ends repeated, on images from one
// pixel up.
TEST(EdgeSearch, RowAndColumnProfilesAreTheBoxAtEachPosition) {
  uint32_t seed = 4242;
  for (const auto& size : {std::pair{1, 1}, {2, 3}, {3, 3}, {4, 7}, {37, 29}, {120, 3}}) {
    const int w = size.first, h = size.second;
    OwnedImage img(w, h, 8, 200);
    for (uint8_t& v : img.pixels) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<uint8_t>(seed >> 16);
    }
    const int stride = static_cast<int>(img.get()->bytesPerLine);
    auto want = [&](int n, auto at) {
      std::vector<unsigned> v(n + 1, 7);
      if (n < 3) {
        std::fill(v.begin(), v.begin() + n, 0u);
        return v;
      }
      for (int k = 1; k <= n - 2; ++k) v[k] = at(k);
      v[0] = v[1];
      v[n - 1] = v[n - 2];
      return v;
    };
    for (int row = 1; row + 1 < h; ++row) {
      std::vector<unsigned> avg(w + 1, 7);
      GetAverageRow(img.get(), row, 3, avg.data());
      EXPECT_EQ(avg, want(w, [&](int x) { return GetAverage(&img.at(x, row), stride, 3); })) << w << " x " << h;
    }
    for (int column = 1; column + 1 < w; ++column) {
      std::vector<unsigned> avg(h + 1, 7);
      GetAverageColumn(img.get(), column, 3, avg.data());
      EXPECT_EQ(avg, want(h, [&](int y) { return GetAverage(&img.at(column, y), stride, 3); })) << w << " x " << h;
    }
  }
}

class EdgeSearchAtLevel : public testkit::AtSimdLevel {};

// Rows are boxed many positions at a time: rows of every length from one
// step less to several steps and a tail, with the extremes 0 and 255, give
// the written profile at each level.
TEST_P(EdgeSearchAtLevel, RowProfilesAreTheBoxAtEachPosition) {
  uint32_t seed = 77;
  for (int w : {1, 3, 8, 9, 10, 15, 17, 18, 19, 31, 34, 35, 50, 257}) {
    OwnedImage img(w, 5, 8, 200);
    for (uint8_t& v : img.pixels) {
      seed = seed * 1103515245u + 12345u;
      v = (seed >> 28) == 0 ? 255 : (seed >> 28) == 1 ? 0 : static_cast<uint8_t>(seed >> 16);
    }
    for (int x = 0; x < w; ++x) img.at(x, 0) = img.at(x, 1) = img.at(x, 2) = 255;  // a box of all 255
    for (int row = 1; row <= 3; ++row) {
      std::vector<unsigned> avg(w + 1, 7);
      GetAverageRow(img.get(), row, 3, avg.data());
      EXPECT_EQ(avg, BoxProfile(img, row, true)) << w << " wide, row " << row;
    }
  }
}

// GetEdge's scans as written: every position tested in turn.
Edges ScanAsWritten(const std::vector<unsigned>& avg, const std::vector<int>& g, int from, int to, int minGap,
                    bool streak, EXT_CROP_INFO ext) {
  const int n = static_cast<int>(avg.size()), threshold = EdgeThreshold(ext);
  auto bright = [&](int i) { return avg[i - 1] > kBrightAverage && avg[i + 1] > kBrightAverage; };
  Edges e;
  bool max;
  int len;
  for (int i = from; i <= to; ++i) {
    if (bright(i)) break;
    if (std::abs(g[i]) <= threshold || !IsPeak(g.data(), i, true, &max) || !max) continue;
    if (streak && IsStreak(avg.data(), g.data(), n, from, to, true, i, true, &len)) {
      i += len;
      continue;
    }
    e.first = i;
    break;
  }
  for (int i = to; i >= from; --i) {
    if (bright(i)) break;
    if (std::abs(g[i]) <= threshold || !IsPeak(g.data(), i, false, &max) || max) continue;
    if (streak && IsStreak(avg.data(), g.data(), n, from, to, false, i, false, &len)) {
      i -= len;
      continue;
    }
    if (!(e.first != -1 && i - e.first < minGap)) e.second = i;
    break;
  }
  return e;
}

// The scans pass quiet positions several at a time: on profiles of steps,
// streaks, noise near the threshold and bright stretches, of every length
// around the steps, the edges are those of the scans as written.
TEST_P(EdgeSearchAtLevel, EdgesAreThoseOfTheScansAsWritten) {
  uint32_t seed = 5;
  auto next = [&seed](uint32_t m) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % m; };
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = 3 + static_cast<int>(next(trial % 10 == 0 ? 400 : 70));
    std::vector<unsigned> avg(n);
    unsigned level = next(2) ? 0x7000 + next(0x2000) : next(0x10000);
    for (int k = 0; k < n; ++k) {
      if (next(12) == 0) level = next(0x10000);                            // a step
      avg[k] = std::min(0xFF00u, level + next(trial % 3 == 0 ? 9000 : 600));  // noise about the threshold
    }
    std::vector<int> g(n);
    GetGradient(avg.data(), n, g.data());
    const EXT_CROP_INFO ext = trial % 4 == 0 ? EXT_CROP_INFO{1, static_cast<int>(next(16)), false, false}
                                             : kFirstAttempt;
    const bool streak = trial % 2 == 0;
    const int minGap = static_cast<int>(next(40));
    const int from = 1 + static_cast<int>(next(3)), to = std::max(from - 1, n - 2 - static_cast<int>(next(3)));
    Edges got;
    GetEdge(avg.data(), g.data(), n, from, to, minGap, streak, &got.first, &got.second, ext);
    const Edges want = ScanAsWritten(avg, g, from, to, minGap, streak, ext);
    ASSERT_EQ(got.first, want.first) << "trial " << trial;
    ASSERT_EQ(got.second, want.second) << "trial " << trial;
  }
}

// The rows and columns every 2 mm make their profiles only as far as the
// scans read them: the points are those of whole-line profiles and
// gradients through GetEdge, on sheets with streaks and noise on the
// backing, sheets reaching an end, blank and bright pages, and lines too
// short for a mean, with either threshold, at each level.
TEST_P(EdgeSearchAtLevel, LinesEvery2MmGiveTheWholeLineResult) {
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  struct Sheet {
    int w, h, left, top, right, bottom;
    uint8_t backing, paper;
  };
  const Sheet sheets[] = {{400, 300, 40, 30, 350, 260, 20, 220}, {400, 300, 0, 0, 399, 299, 20, 220},
                          {400, 300, 380, 10, 399, 290, 20, 220}, {300, 400, 5, 390, 290, 399, 30, 200},
                          {200, 200, 50, 50, 150, 150, 200, 220}, {240, 200, 60, 40, 180, 160, 25, 25},
                          {2, 300, 0, 0, 1, 299, 20, 220},        {300, 2, 10, 0, 290, 1, 20, 220}};
  for (const Sheet& sh : sheets)
    for (const EXT_CROP_INFO ext : {kFirstAttempt, EXT_CROP_INFO{1, 3, false, false}}) {
      OwnedImage img(sh.w, sh.h, 8, 150);
      for (int y = 0; y < sh.h; ++y)
        for (int x = 0; x < sh.w; ++x) {
          const bool paper = x >= sh.left && x <= sh.right && y >= sh.top && y <= sh.bottom;
          int v = (paper ? sh.paper : sh.backing) + static_cast<int>(next() % 9) - 4;
          if (!paper && (x % 37 == 3 || y % 41 == 5)) v += 60;  // thin bright streaks on the backing
          img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
      for (const bool rows : {true, false}) {
        const int n = rows ? sh.w : sh.h, lines = rows ? sh.h : sh.w;
        std::vector<unsigned> avg(n + 1, 7);
        std::vector<int> g(n + 1, 7);
        PointList first, second;
        if (rows)
          GetEdgeHorz(img.get(), avg.data(), g.data(), &first, &second, ext);
        else
          GetEdgeVert(img.get(), avg.data(), g.data(), &first, &second, ext);
        PointList wantFirst, wantSecond;
        for (int k = 1;; ++k) {
          const int line = static_cast<int>(2 * k * 150 / 25.4);
          if (line >= lines - 1) break;
          const std::vector<unsigned> a = BoxProfile(img, line, rows);
          std::vector<int> d(n + 1, 7);
          GetGradient(a.data(), n, d.data());
          Edges e;
          GetEdge(a.data(), d.data(), n, 1, n - 2, static_cast<int>(150 * 10.0 / 25.4), rows, &e.first, &e.second,
                  ext);
          auto at = [&](int p) { return rows ? tagPOINT{p, line} : tagPOINT{line, p}; };
          if (e.first != -1) wantFirst.push_back(at(e.first));
          if (e.second != -1) wantSecond.push_back(at(e.second));
        }
        auto same = [](const PointList& a, const PointList& b) {
          return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                            [](const tagPOINT& p, const tagPOINT& q) { return p.x == q.x && p.y == q.y; });
        };
        const std::string what = std::to_string(sh.w) + " x " + std::to_string(sh.h) + (rows ? ", rows" : ", columns") +
                                 ", retry " + std::to_string(ext.nRetry);
        EXPECT_TRUE(same(first, wantFirst)) << what;
        EXPECT_TRUE(same(second, wantSecond)) << what;
        if (sh.w == 400 && sh.left == 40 && ext.nRetry == 0) {
          EXPECT_FALSE(first.empty()) << what;
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EdgeSearchAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST(EdgeSearch, AveragesAreScaledMeansOfThreeByThree) {
  OwnedImage img(4, 3, 8, 200, 30);
  img.at(2, 0) = 200;
  EXPECT_EQ(GetAverage(&img.at(1, 1), 4, 99), (8 * 30 + 200) * 256 / 9u);
  std::vector<unsigned> avg(5, 7);
  GetAverageRow(img.get(), 1, 3, avg.data());
  EXPECT_EQ(avg[0], avg[1]);  // ends repeat the nearest computed value
  EXPECT_EQ(avg[3], avg[2]);
  EXPECT_EQ(avg[4], 7u);      // nothing beyond the width
  std::vector<unsigned> local(5, 7);
  GetLocalAverageRow(img.get(), 1, 3, 2, 2, local.data());
  EXPECT_EQ(local[1], 7u);
  EXPECT_EQ(local[2], avg[2]);
  GetLocalAverageColumn(img.get(), 2, 3, 1, 1, local.data());
  EXPECT_EQ(local[1], avg[2]);

  const unsigned profile[5] = {10, 20, 5, 40, 40};
  int g[5] = {9, 9, 9, 9, 9};
  GetGradient(profile, 5, g);
  EXPECT_EQ(std::vector<int>(g, g + 5), (std::vector<int>{0, -5, 20, 35, 0}));
  int lg[5] = {9, 9, 9, 9, 9};
  GetLocalGradient(profile, 2, 2, lg);
  EXPECT_EQ(std::vector<int>(lg, lg + 5), (std::vector<int>{9, 9, 20, 9, 9}));
}

TEST(EdgeSearch, PeakCases) {
  struct Case {
    std::vector<int> g;
    int i;
    bool forward;
    bool peak, max;
  };
  const Case cases[] = {
      {{0, 5, 9, 9, 4}, 2, true, true, true},     // equal right neighbour looked past
      {{0, 5, 9, 9, 4}, 3, true, true, true},     // equal left neighbour looked past
      {{7, 3, 0, 0}, 0, false, true, true},       // no left value, backward
      {{7, 3, 0, 0}, 0, true, false, false},      // no left value, forward
      {{3, 7, 0, 0}, 0, false, true, false},      // a minimum at the start
      {{4, 4, 1, 0}, 1, false, true, true},       // i = 1 with g[0] = c: no left value
      {{2, 5, 5, 5, 1, 0}, 1, true, false, false},  // plateau of three: its ends are no peak
      {{2, 5, 5, 5, 1, 0}, 3, true, false, false},
      {{0, -5, -9, -2, 0}, 2, true, true, false},
      {{0, 1, 2, 3, 4, 0}, 2, true, false, false},
  };
  for (const Case& c : cases) {
    bool max = true;
    EXPECT_EQ(IsPeak(c.g.data(), c.i, c.forward, &max), c.peak) << ::testing::PrintToString(c.g) << " i " << c.i;
    EXPECT_EQ(max, c.max) << ::testing::PrintToString(c.g) << " i " << c.i;
  }
}

TEST(EdgeSearch, PaperOnARowGivesBothEdges) {
  const Edges e = FindOnRow(Levels(1000, 30, 100, 900, 200), true);
  EXPECT_EQ(e.first, 100);
  EXPECT_EQ(e.second, 900);
}

// Across a sharp step the two gradients astride it tie when the step divides
// by three (white on black): the first peak met from outside, on the backing,
// is taken. Otherwise truncation tips it onto the paper.
TEST(EdgeSearch, SharpStepTiesOnTheBackingPixel) {
  const Edges white = FindOnRow(Levels(1000, 0, 100, 900, 255), true);
  EXPECT_EQ(white.first, 99);
  EXPECT_EQ(white.second, 901);
  const Edges tinted = FindOnRow(Levels(1000, 0, 100, 900, 250), true);
  EXPECT_EQ(tinted.first, 100);
  EXPECT_EQ(tinted.second, 900);
}

TEST(EdgeSearch, StreakIsSkippedOnlyWithTheStreakTest) {
  std::vector<uint8_t> row = Levels(1000, 30, 300, 900, 200);
  for (int x = 40; x <= 42; ++x) row[x] = 180;
  EXPECT_EQ(FindOnRow(row, true).first, 300);
  EXPECT_EQ(FindOnRow(row, false).first, 39);

  // Mirror: a streak right of the paper.
  std::vector<uint8_t> right = Levels(1000, 30, 100, 700, 200);
  for (int x = 950; x <= 952; ++x) right[x] = 180;
  EXPECT_EQ(FindOnRow(right, true).second, 700);
  EXPECT_EQ(FindOnRow(right, false).second, 953);

  int len = -1;
  const unsigned avg[4] = {};
  const int g[4] = {};
  EXPECT_FALSE(IsStreak(avg, g, 4, 0, 3, true, 1, true, &len));  // no room for the backing before it
  EXPECT_EQ(len, 0);
}

TEST(EdgeSearch, NothingOnADarkOrBrightStartingRow) {
  const Edges dark = FindOnRow(std::vector<uint8_t>(500, 30), true);
  EXPECT_EQ(dark.first, -1);
  EXPECT_EQ(dark.second, -1);
  // The paper touches both borders: the scans stop at once.
  const Edges bright = FindOnRow(std::vector<uint8_t>(500, 220), true);
  EXPECT_EQ(bright.first, -1);
  EXPECT_EQ(bright.second, -1);
  // Paper from the left border: only the right edge.
  const Edges leftOpen = FindOnRow(Levels(500, 30, 0, 300, 220), true);
  EXPECT_EQ(leftOpen.first, -1);
  EXPECT_EQ(leftOpen.second, 300);
}

TEST(EdgeSearch, SecondEdgeCloserThanMinGapIsDropped) {
  const Edges narrow = FindOnRow(Levels(500, 30, 100, 170, 220), true, 79);
  EXPECT_EQ(narrow.first, 100);
  EXPECT_EQ(narrow.second, -1);
  const Edges wide = FindOnRow(Levels(500, 30, 100, 180, 220), true, 79);
  EXPECT_EQ(wide.second, 180);
}

TEST(EdgeSearch, ThresholdOfTheSecondAttempt) {
  EXPECT_EQ(EdgeThreshold({1, 8, false, false}), 2048);
  EXPECT_EQ(EdgeThreshold({1, 15, false, false}), 3840);
  EXPECT_EQ(EdgeThreshold({1, 16, false, false}), 4096);
  EXPECT_EQ(EdgeThreshold({0, 8, false, false}), 4096);
  // Never below one grey level; halved on a four-times enlargement.
  EXPECT_EQ(EdgeThreshold({1, 0, false, false}), 256);
  EXPECT_EQ(EdgeThreshold({1, 0, false, false, true}), 128);
  EXPECT_EQ(EdgeThreshold({1, 8, false, false, true}), 1024);
  EXPECT_EQ(EdgeThreshold({0, 16, false, false, true}), 2048);
  // A step of 15 grey levels peaks at 2560 on columns 99 and 100 (the first
  // of two equal values is the peak): found only below the default.
  const std::vector<uint8_t> faint = Levels(500, 30, 100, 400, 45);
  EXPECT_EQ(FindOnRow(faint, true, 79, {1, 8, false, false}).first, 99);
  EXPECT_EQ(FindOnRow(faint, true, 79, {1, 16, false, false}).first, -1);
  EXPECT_EQ(FindOnRow(faint, true, 79, {0, 8, false, false}).first, -1);
}

TEST(EdgeSearch, RowsEvery2MmAt300Dpi) {
  OwnedImage img(500, 100, 8, 300, 30);
  for (int y = 0; y < 100; ++y)
    for (int x = 150; x <= 250; ++x) img.at(x, y) = 220;
  std::vector<unsigned> avg(600);
  std::vector<int> g(600);
  PointList left, right;
  GetEdgeHorz(img.get(), avg.data(), g.data(), &left, &right, kFirstAttempt);
  std::vector<int64_t> rows;
  for (const tagPOINT& p : left) {
    rows.push_back(p.y);
    EXPECT_EQ(p.x, 150);
  }
  EXPECT_EQ(rows, (std::vector<int64_t>{23, 47, 70, 94}));
  EXPECT_TRUE(right.empty());  // 100 pixels apart, minGap 118

  for (int y = 0; y < 100; ++y)
    for (int x = 251; x <= 270; ++x) img.at(x, y) = 220;
  GetEdgeHorz(img.get(), avg.data(), g.data(), &left, &right, kFirstAttempt);
  ASSERT_EQ(right.size(), 4u);
  EXPECT_EQ(right.front().x, 270);
}

// Edge points of test-kit sheets against their true outline.
struct SheetCase {
  int dpi;
  double skew;
};

class SheetEdges : public ::testing::TestWithParam<SheetCase> {};

void ExpectOnOutline(const PointList& list, const testkit::Page& page, double scale, const std::string& what) {
  for (const tagPOINT& p : list) {
    const cv::Point2d canvas(p.x / scale, p.y / scale);
    EXPECT_LE(deskew_test::DistanceToOutline(canvas, page.truth.corners) * scale, 2.0)
        << what << " point (" << p.x << ", " << p.y << ")";
  }
}

template <typename Key>
void ExpectRunning(const PointList& list, Key key, const std::string& what) {
  int64_t last = -1;
  for (const tagPOINT& p : list) {
    EXPECT_GT(key(p), last) << what;
    last = key(p);
  }
}

TEST_P(SheetEdges, PointsLieOnTheSheetsOutline) {
  const SheetCase c = GetParam();
  testkit::PageSpec spec = deskew_test::DarkSheet(c.dpi, c.skew);
  spec.canvas_width_mm = 320;  // room for the turned sheet
  spec.canvas_height_mm = 380;
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);

  I3ipImageInfo analysis;
  double scale;
  bool allocated;
  ASSERT_EQ(GetAnalyticalImage(in.get(), kAnalysisSubtractBackground, &analysis, &scale, &allocated), 0);
  const int diagonal = GetDiagonalLength(&analysis);
  std::vector<unsigned> avg(diagonal);
  std::vector<int> g(diagonal);
  PointList lists[4];
  GetEdgeHorz(&analysis, avg.data(), g.data(), &lists[kLeft], &lists[kRight], kFirstAttempt);
  GetEdgeVert(&analysis, avg.data(), g.data(), &lists[kTop], &lists[kBottom], kFirstAttempt);
  FreeMem(analysis.data);

  // Rows and columns every 2 mm across the sheet's extent each give a point.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const cv::Point2d& p : page.truth.corners) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  const double step = testkit::MmToPx(2, c.dpi);
  for (int side = 0; side < 4; ++side) {
    const double extent = side % 2 == 0 ? maxY - minY : maxX - minX;
    EXPECT_GE(static_cast<double>(lists[side].size()), extent / step - 3) << "side " << side;
  }
  ExpectOnOutline(lists[kLeft], page, scale, "left");
  ExpectOnOutline(lists[kRight], page, scale, "right");
  ExpectOnOutline(lists[kTop], page, scale, "top");
  ExpectOnOutline(lists[kBottom], page, scale, "bottom");
  ExpectRunning(lists[kLeft], [](const tagPOINT& p) { return p.y; }, "left");
  ExpectRunning(lists[kRight], [](const tagPOINT& p) { return p.y; }, "right");
  ExpectRunning(lists[kTop], [](const tagPOINT& p) { return p.x; }, "top");
  ExpectRunning(lists[kBottom], [](const tagPOINT& p) { return p.x; }, "bottom");
}

INSTANTIATE_TEST_SUITE_P(DarkBacking, SheetEdges,
                         ::testing::Values(SheetCase{200, -15}, SheetCase{200, 0}, SheetCase{200, 7},
                                           SheetCase{300, -15}, SheetCase{300, 0}, SheetCase{300, 7}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                           const double s = info.param.skew;
                           return std::to_string(info.param.dpi) + "dpi_skew" + (s < 0 ? "m" : "") +
                                  std::to_string(static_cast<int>(fabs(s)));
                         });

TEST(EdgeSearch, BrightStreaksOnTheBackingGiveNoPoint) {
  testkit::PageSpec spec = deskew_test::DarkSheet(200, 3);
  spec.width_mm = 150;
  spec.height_mm = 200;
  spec.canvas_width_mm = 220;
  spec.canvas_height_mm = 230;
  const int leftStreak = static_cast<int>(testkit::MmToPx(15, 200));
  const int rightStreak = static_cast<int>(testkit::MmToPx(205, 200));
  spec.streaks = {{leftStreak, 3, 200}, {rightStreak, 3, 200}};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage in = deskew_test::FromPage(page);  // analysed as it is (200 dpi, flag 0x4)
  std::vector<unsigned> avg(3000);
  std::vector<int> g(3000);
  PointList left, right;
  GetEdgeHorz(in.get(), avg.data(), g.data(), &left, &right, kFirstAttempt);
  EXPECT_GT(left.size(), 80u);
  EXPECT_GT(right.size(), 80u);
  ExpectOnOutline(left, page, 1.0, "left");
  ExpectOnOutline(right, page, 1.0, "right");
}

}  // namespace
}  // namespace deskew

namespace deskew {
namespace {

// The framed form's zero frame is itself a rising step: a backing of 25 grey
// levels peaks at 4267 there, just above the default threshold, so every row
// reports the frame; 24 and darker do not.
TEST(EdgeSearch, FramedFormSeesTheFrameAboveABackingOf24) {
  for (const int backing : {24, 25}) {
    OwnedImage page(300, 20, 8, 200, static_cast<uint8_t>(backing));
    for (int y = 0; y < 20; ++y)
      for (int x = 100; x < 200; ++x) page.at(x, y) = 235;
    I3ipImageInfo framed;
    ASSERT_EQ(ModifyImageForAnalysis(page.get(), false, false, &framed), 0);
    std::vector<unsigned> avg(400);
    std::vector<int> g(400);
    PointList left, right;
    GetEdgeHorz(&framed, avg.data(), g.data(), &left, &right, kFirstAttempt);
    FreeMem(framed.data);
    // Rows 31 and 47 lie wholly inside the page.
    ASSERT_GE(left.size(), 2u);
    for (auto p = std::next(left.begin()); p != left.end(); ++p)
      EXPECT_EQ(p->x, backing == 25 ? kAnalysisFrame : 100 + kAnalysisFrame) << backing << " row " << p->y;
  }
}

}  // namespace
}  // namespace deskew
