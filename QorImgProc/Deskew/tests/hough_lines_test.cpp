#include "Deskew/hough_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Deskew/line_geometry.h"
#include "Deskew/sincos_tables.h"
#include "numeric/round_half_away.h"
#include "page_scratch.h"
#include "testkit/simd_levels.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::kPi;

class Hough : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateSinCosTable(), 0); }
};

// A peak list owned by the test.
struct Peaks {
  std::vector<int32_t> votes = std::vector<int32_t>(kHoughPeaks), theta = std::vector<int32_t>(kHoughPeaks),
                       rho = std::vector<int32_t>(kHoughPeaks);
  _HOUGH_XFORM_DATA data{kHoughPeaks, votes.data(), theta.data(), rho.data(), nullptr};
  int used = 0;
  Peaks& Add(int v, int t, int r) {
    votes[used] = v;
    theta[used] = t;
    rho[used] = r;
    ++used;
    return *this;
  }
  // Votes, angles and distances in one list.
  std::vector<int32_t> All() const {
    std::vector<int32_t> all = votes;
    all.insert(all.end(), theta.begin(), theta.end());
    all.insert(all.end(), rho.begin(), rho.end());
    return all;
  }
};

struct Picked {
  int n;
  double distances[4], angles[4];
};

Picked Group(const Peaks& p, double pixelsPerMm = 8) {
  Picked out{};
  out.n = Make8Groups(&p.data, pixelsPerMm, out.distances, out.angles);
  return out;
}

TEST_F(Hough, SinCosTableIsBuiltOnce) {
  _SINCOS* table = gSinCos;
  EXPECT_EQ(CreateSinCosTable(), 0);
  EXPECT_EQ(gSinCos, table);
  EXPECT_EQ(table[0].dSin, 0.0);
  EXPECT_EQ(table[0].dCos, 1.0);
  EXPECT_DOUBLE_EQ(table[900].dSin, 1.0);
}

TEST_F(Hough, VotesSaturateInsteadOfWrapping) {
  const int d = 1000;
  std::vector<uint8_t> acc(2 * d * kHoughAngles);
  PointList same(300, tagPOINT{500, 10});
  Vote(same, d, acc.data());
  EXPECT_EQ(acc[static_cast<size_t>(500 + d) * kHoughAngles + 0], 255);  // 300 votes read 255
  EXPECT_EQ(acc[static_cast<size_t>(-10 + d) * kHoughAngles + 450], 255);  // 90 degrees: rho = -y

  PointList outside = {tagPOINT{5000, 0}};  // beyond the accumulator: no vote, no write
  Vote(outside, d, acc.data());
}

// The votes and peaks at each level with a copy of its own, against the plain code.
class HoughAtLevel : public testkit::AtSimdLevelOf<Hough> {};

// Points inside, on the accumulator's border, halfway cases, far outside
// (beyond 32 bits too) and one repeated until its cells saturate: the votes
// as written at the plain level and at each other.
TEST_P(HoughAtLevel, VotesAreThePlainCodes) {
  const int d = 700;
  PointList points;
  uint32_t seed = 11;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, static_cast<int64_t>(seed >> 8); };
  for (int i = 0; i < 2000; ++i) points.push_back(tagPOINT{next() % 1100 - 200, next() % 1100 - 200});
  for (int64_t v : std::initializer_list<int64_t>{0, 1, -1, 699, 700, -700, -701, 5000, 3000000000LL, -3000000000LL})
    points.push_back(tagPOINT{v, v / 2}), points.push_back(tagPOINT{-v, v});
  for (int i = 0; i < 300; ++i) points.push_back(tagPOINT{120, 80});
  const auto vote = [&] {
    std::vector<uint8_t> accumulator(2 * d * kHoughAngles);
    Vote(points, d, accumulator.data());
    return accumulator;
  };
  // The votes as written: each distance rounded half away from zero.
  std::vector<uint8_t> want(2 * d * kHoughAngles);
  for (const tagPOINT& p : points)
    for (int t = 0; t < kHoughAngles; ++t) {
      const double v = static_cast<double>(p.x) * gSinCos[2 * t].dCos - static_cast<double>(p.y) * gSinCos[2 * t].dSin;
      const int64_t rho = dravo::RoundHalfAwaySaturating<int64_t>(v);
      if (rho < -d || rho >= d) continue;
      uint8_t& cell = want[static_cast<size_t>(rho + d) * kHoughAngles + t];
      if (cell < 255) ++cell;
    }
  EXPECT_TRUE(want == testkit::AtPlainLevel(vote)) << "at the plain level";
  EXPECT_TRUE(want == vote());
  EXPECT_GT(std::count_if(want.begin(), want.end(), [](uint8_t v) { return v > 0; }), 1000);
}

// The peak scans pass over blocks of weak cells; they must take the same
// peaks in the same order as a cell-by-cell scan: ties, a full list whose
// last entry rises, saturated cells, cells in the rows' last four.
TEST_P(HoughAtLevel, PeaksAreThePlainCodes) {
  const int d = 300;
  std::vector<uint8_t> acc(2 * d * kHoughAngles);
  uint32_t seed = 5;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (uint8_t& cell : acc) cell = next() % 64 == 0 ? static_cast<uint8_t>(next() % 40) : 0;
  for (int k = 0; k < 3000; ++k) acc[next() % acc.size()] = static_cast<uint8_t>(240 + next() % 16);
  for (int row = 0; row < 2 * d; row += 7) acc[static_cast<size_t>(row) * kHoughAngles + kHoughAngles - 1 - row % 4] = 255;
  auto take = [&] {
    std::vector<int32_t> votes(kHoughPeaks), theta(kHoughPeaks), rho(kHoughPeaks);
    _HOUGH_XFORM_DATA peaks{kHoughPeaks, votes.data(), theta.data(), rho.data(), nullptr};
    TakePeaks(acc.data(), d, &peaks);
    votes.insert(votes.end(), theta.begin(), theta.end());
    votes.insert(votes.end(), rho.begin(), rho.end());
    return votes;
  };
  // Cell by cell: a cell enters the descending list when it beats its last
  // entry, after the entries it does not beat.
  std::vector<int32_t> votes(kHoughPeaks, 0), theta(kHoughPeaks, 0), rho(kHoughPeaks, 0);
  for (int row = 0; row < 2 * d; ++row)
    for (int t = 0; t < kHoughAngles; ++t) {
      const int v = acc[static_cast<size_t>(row) * kHoughAngles + t];
      if (v <= votes.back()) continue;
      const auto at = std::find_if(votes.begin(), votes.end(), [v](int32_t e) { return e < v; }) - votes.begin();
      votes.insert(votes.begin() + at, v), votes.pop_back();
      theta.insert(theta.begin() + at, 2 * t), theta.pop_back();
      rho.insert(rho.begin() + at, row - d), rho.pop_back();
    }
  votes.insert(votes.end(), theta.begin(), theta.end());
  votes.insert(votes.end(), rho.begin(), rho.end());
  const std::vector<int32_t> want = testkit::AtPlainLevel(take);
  EXPECT_EQ(votes, want);
  EXPECT_EQ(want, take());
  EXPECT_EQ(255, want[0]);
  EXPECT_GE(want[kHoughPeaks - 1], 241);  // the list filled and its floor rose
}

// Only the cells the points' bounding box can reach are cleared and read
// from a kept block full of stale counts: the peaks are those of every point
// voting into a whole clean accumulator, for sheet outlines at skews either
// way (many votes on few lines, the peak list filling up), scattered points
// (few votes everywhere), points off the page and far away, one point, none.
TEST_P(HoughAtLevel, VotedPeaksAreThoseOfAWholeAccumulator) {
  const int d = 1100;
  uint32_t seed = 21;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, static_cast<int64_t>(seed >> 8); };
  auto outline = [](double degrees, int x0, int y0) {
    std::vector<PointList> lists(kSides);
    const double a = degrees * kPi / 180, c = cos(a), s = sin(a);
    auto at = [&](double u, double v) {
      return tagPOINT{static_cast<int64_t>(std::lround(x0 + u * c - v * s)),
                      static_cast<int64_t>(std::lround(y0 + u * s + v * c))};
    };
    for (int k = 0; k <= 600; k += 12) lists[kLeft].push_back(at(0, k)), lists[kRight].push_back(at(420, k));
    for (int k = 0; k <= 420; k += 12) lists[kTop].push_back(at(k, 0)), lists[kBottom].push_back(at(k, 600));
    return lists;
  };
  std::vector<std::vector<PointList>> cases = {outline(1.3, 150, 100), outline(-4, 100, 160), outline(0, 0, 0),
                                               outline(33, 400, 20), std::vector<PointList>(kSides)};
  std::vector<PointList> scattered(kSides), away(kSides), one(kSides);
  for (int i = 0; i < 400; ++i) scattered[i % kSides].push_back(tagPOINT{next() % 700, next() % 760});
  for (int i = 0; i < 40; ++i) away[i % kSides].push_back(tagPOINT{next() % 3000 - 1500, next() % 3000 - 1500});
  away[kTop].push_back(tagPOINT{3000000000LL, -5});
  one[kRight].push_back(tagPOINT{500, 300});
  cases.push_back(scattered), cases.push_back(away), cases.push_back(one);
  const size_t cells = size_t{2} * d * kHoughAngles;
  for (size_t c = 0; c < cases.size(); ++c) {
    const PointList* lists = cases[c].data();
    const auto kept = [&] {
      void* blocks[4];
      for (void*& b : blocks) memset(b = qorimgproc::TakePageScratch(cells), 77, cells);
      for (void* b : blocks) qorimgproc::GivePageScratch(b);
      Peaks got;
      EXPECT_EQ(TakeVotedPeaks(lists, d, &got.data), 0) << "case " << c;
      return got.All();
    };
    Peaks want;
    {
      std::vector<uint8_t> whole(cells);
      testkit::AtPlainLevel([&] {
        for (int side = 0; side < kSides; ++side) Vote(lists[side], d, whole.data());
        TakePeaks(whole.data(), d, &want.data);
        return 0;
      });
    }
    EXPECT_EQ(testkit::AtPlainLevel(kept), want.All()) << "case " << c << " at the plain level";
    EXPECT_EQ(kept(), want.All()) << "case " << c;
    if (c == 0) {
      EXPECT_GT(want.votes[kHoughPeaks - 1], 0) << "the list fills";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, HoughAtLevel, testkit::SimdLevels({rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST_F(Hough, ALongSideKeepsItsExactAngle) {
  PointList lists[4];
  for (int y = 0; y < 300; ++y) lists[kLeft].push_back(tagPOINT{500, y});
  _LINE lines[4] = {};
  int count = -1;
  double angle = 99;
  ASSERT_EQ(HoughXform(lists, 1200, 8, lines, &count, &angle), 0);
  ASSERT_GE(count, 1);
  EXPECT_TRUE(lines[0].bVertical);
  EXPECT_EQ(lines[0].dX, 500);
  EXPECT_EQ(angle, 0.0);
}

// Only the accumulator rows the points can reach are cleared and read: a
// side at the largest distance either way (a column right of the origin,
// a row below it) is still found, and kept blocks full of stale counts give
// the lines of clean ones.
TEST_F(Hough, StaleScratchRowsNeverCount) {
  const int d = 900;
  const size_t cells = size_t{2} * d * kHoughAngles;
  struct Case {
    bool vertical;  // a column x = 600, else a row y = 600
    int along;      // the side's first position along it
  };
  for (const Case c : {Case{true, 0}, Case{true, 300}, Case{false, 0}, Case{false, 300}}) {
    PointList lists[4];
    for (int k = 0; k <= 120; ++k)  // 121 votes, below the stale counts
      lists[c.vertical ? kRight : kBottom].push_back(c.vertical ? tagPOINT{600, c.along + k}
                                                                : tagPOINT{c.along + k, 600});
    struct Found {
      int result = -1, count = -1;
      double angle = 99;
      _LINE lines[4] = {};
    };
    auto find = [&](uint8_t stale) {
      void* blocks[4];
      for (void*& b : blocks) memset(b = qorimgproc::TakePageScratch(cells), stale, cells);
      for (void* b : blocks) qorimgproc::GivePageScratch(b);
      Found f;
      f.result = HoughXform(lists, d, 8, f.lines, &f.count, &f.angle);
      return f;
    };
    const Found clean = find(0), stale = find(200);
    const std::string what = std::string(c.vertical ? "column" : "row") + " from " + std::to_string(c.along);
    ASSERT_EQ(clean.result, 0) << what;
    ASSERT_EQ(clean.count, 1) << what;
    if (c.vertical) {
      EXPECT_TRUE(clean.lines[0].bVertical) << what;
      EXPECT_EQ(clean.lines[0].dX, 600) << what;
    } else {
      EXPECT_FALSE(clean.lines[0].bVertical) << what;
      EXPECT_NEAR(clean.lines[0].dIntercept, -600, 1e-6) << what;
    }
    EXPECT_EQ(stale.result, clean.result) << what;
    ASSERT_EQ(stale.count, clean.count) << what;
    EXPECT_EQ(stale.angle, clean.angle) << what;
    EXPECT_EQ(stale.lines[0].bVertical, clean.lines[0].bVertical) << what;
    EXPECT_EQ(stale.lines[0].dX, clean.lines[0].dX) << what;
    EXPECT_EQ(stale.lines[0].dSlope, clean.lines[0].dSlope) << what;
    EXPECT_EQ(stale.lines[0].dIntercept, clean.lines[0].dIntercept) << what;
  }
}

TEST_F(Hough, FewerThanTenVotesFindNoSide) {
  PointList lists[4];
  for (int y = 0; y < 9; ++y) lists[kLeft].push_back(tagPOINT{500, 100 + 20 * y});
  _LINE lines[4] = {};
  int count = -1;
  double angle = 99;
  EXPECT_EQ(HoughXform(lists, 1200, 8, lines, &count, &angle), 54);
  EXPECT_EQ(count, 0);
  lists[kLeft].push_back(tagPOINT{500, 400});
  EXPECT_EQ(HoughXform(lists, 1200, 8, lines, &count, &angle), 0);
  EXPECT_EQ(count, 1);
}

// The outline of a w x h rectangle turned by `skew` degrees (counter-
// clockwise on the screen) about (cx, cy), a point every `step` pixels,
// sorted into the four side lists.
void RectanglePoints(double w, double h, double cx, double cy, double skew, double step, PointList* lists,
                     cv::Point2d corners[4]) {
  const double a = skew * kPi / 180, c = cos(a), s = sin(a);
  auto turn = [&](double x, double y) {  // y downwards, counter-clockwise on the screen
    return cv::Point2d(cx + x * c + y * s, cy - x * s + y * c);
  };
  const cv::Point2d local[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  for (int i = 0; i < 4; ++i) corners[i] = turn(local[i].x, local[i].y);
  auto add = [&](int side, cv::Point2d from, cv::Point2d to) {
    const int n = static_cast<int>(std::hypot(to.x - from.x, to.y - from.y) / step);
    for (int k = 1; k < n; ++k) {
      const cv::Point2d p = turn(from.x + (to.x - from.x) * k / n, from.y + (to.y - from.y) * k / n);
      lists[side].push_back(tagPOINT{std::lround(p.x), std::lround(p.y)});
    }
  };
  add(kLeft, local[0], local[3]);
  add(kBottom, local[3], local[2]);
  add(kRight, local[1], local[2]);
  add(kTop, local[0], local[1]);
}

TEST_F(Hough, RectangleSidesAndAngleAtEverySkew) {
  for (int skew = -15; skew <= 15; ++skew) {
    PointList lists[4];
    cv::Point2d corners[4];
    // 150 x 200 mm at 200 dpi, a point every 2 mm, in a 1600 x 1900 image.
    RectanglePoints(1181, 1575, 800, 950, skew, 16, lists, corners);
    _LINE lines[4];
    int count = 0;
    double angle = 0;
    ASSERT_EQ(HoughXform(lists, 2484, 8, lines, &count, &angle), 0) << skew;
    ASSERT_EQ(count, 4) << skew;
    EXPECT_NEAR(angle, -skew, 0.2) << "provisional angle at skew " << skew;
    SortLines(lines);
    const int pairs[4][2] = {{kTop, kLeft}, {kTop, kRight}, {kBottom, kRight}, {kBottom, kLeft}};
    for (int i = 0; i < 4; ++i) {
      tagPOINT v;
      GetVertex(lines[pairs[i][0]], lines[pairs[i][1]], &v);
      EXPECT_NEAR(std::hypot(v.x - corners[i].x, -v.y - corners[i].y), 0, 4.0) << "corner " << i << " skew " << skew;
    }
  }
}

TEST_F(Hough, AxisAndClassBounds) {
  struct Axis {
    int rho, theta;
    bool axis;
  };
  for (const Axis& c : {Axis{0, 19, true}, Axis{0, -19, true}, Axis{0, 20, false}, Axis{0, 881, true},
                        Axis{0, -919, true}, Axis{0, 920, false}, Axis{0, 1781, true}, Axis{0, -1819, true},
                        Axis{0, 1780, false}, Axis{1, 0, false}})
    EXPECT_EQ(IsAlmostAxis(c.rho, c.theta), c.axis) << c.rho << " " << c.theta;

  struct Class {
    int rho1, rho2, d;
    bool same;
  };
  for (const Class& c : {Class{300, 399, 0, true}, Class{300, 400, 0, false}, Class{300, 350, 49, true},
                         Class{300, 350, 50, false}, Class{50, 50, 1751, true}, Class{50, 51, 1751, false},
                         Class{50, 50, 1750, false}, Class{50, 50, -1849, true}, Class{50, 50, 1850, false}})
    EXPECT_EQ(IsSameClass(c.rho1, c.rho2, 100, c.d, 50), c.same) << c.rho1 << " " << c.rho2 << " " << c.d;
}

TEST_F(Hough, ParallelPeakIsAcceptedOnlyBeyondTheTolerance) {
  struct Case {
    int apart, votes;
    int n;
    double distance0;
  };
  const Case cases[] = {
      {100, 45, 1, 300},  // own group, not accepted as a side
      {101, 45, 2, 300},  // accepted
      {90, 45, 1, 345},   // joins the strongest group
      {90, 41, 1, 300},   // same class but more than 8 votes below: dropped
  };
  for (const Case& c : cases) {
    Peaks p;
    p.Add(50, 0, 300).Add(c.votes, 0, 300 + c.apart);
    const Picked out = Group(p);
    EXPECT_EQ(out.n, c.n) << c.apart;
    EXPECT_EQ(out.distances[0], c.distance0) << c.apart;
  }
}

TEST_F(Hough, SecondOrthogonalSideMustLieBeyondTheTolerance) {
  for (const int apart : {100, 101}) {
    Peaks p;
    p.Add(50, 0, 300).Add(45, 900, 200).Add(44, 900, 200 + apart);
    const Picked out = Group(p);
    EXPECT_EQ(out.n, apart == 100 ? 2 : 3) << apart;
    EXPECT_EQ(out.angles[1], 900);
  }
  // Parallel and orthogonal sides in one list; a peak half a turn away near
  // the corner joins group 0 with its angle turned back.
  Peaks p;
  p.Add(60, 6, 30).Add(58, -1796, 20).Add(55, 902, 200).Add(54, 10, 900).Add(53, 898, 1500).Add(40, 300, 700);
  const Picked out = Group(p);
  EXPECT_EQ(out.n, 4);
  EXPECT_EQ(out.distances[0], 25);
  EXPECT_EQ(out.angles[0], 5);
  EXPECT_EQ(out.angles[1], 902);
  EXPECT_EQ(out.angles[2], 10);
  EXPECT_EQ(out.distances[2], 900);
  EXPECT_EQ(out.angles[3], 898);
}

TEST_F(Hough, StrayPeakLeadsASecondPass) {
  Peaks p;
  p.Add(50, 0, 300).Add(40, 300, 500).Add(39, 1200, 700);
  const Picked out = Group(p);
  EXPECT_EQ(out.n, 2);
  EXPECT_EQ(out.distances[0], 500);
  EXPECT_EQ(out.angles[0], 300);
  EXPECT_EQ(out.angles[1], 1200);

  // The second pass ends alone too: the first pass's group 0 stays.
  Peaks alone;
  alone.Add(50, 0, 300).Add(48, 5, 320).Add(40, 300, 500);
  const Picked one = Group(alone);
  EXPECT_EQ(one.n, 1);
  EXPECT_EQ(one.distances[0], 310);
  EXPECT_EQ(one.angles[0], 2.5);
}

TEST_F(Hough, AveragedDeskewAngle) {
  const double mixed[4] = {10, 905, 15, 898};
  EXPECT_DOUBLE_EQ(GetAveragedDeskewAngle(mixed, 4), -0.7);
  const double diagonal[2] = {450, -460};  // near a diagonal: 450 -> -450, -460 -> -440
  EXPECT_DOUBLE_EQ(GetAveragedDeskewAngle(diagonal, 2), -44.5);
  const double wrapped[3] = {-1790, -880, 1350};
  EXPECT_DOUBLE_EQ(GetAveragedDeskewAngle(wrapped, 3), (-10 - 20 - 450) / 3.0 / 10);
}

TEST_F(Hough, LinesFromNormalForm) {
  const double rho[4] = {120, 40, 0, 100};
  const double theta[4] = {900, 1800, 1200, 300};
  _LINE lines[4];
  Get4LinesFromRhoTheta(rho, theta, 4, lines);
  EXPECT_FALSE(lines[0].bVertical);
  EXPECT_EQ(lines[0].dSlope, 0);
  EXPECT_EQ(lines[0].dIntercept, -120);
  EXPECT_TRUE(lines[1].bVertical);
  EXPECT_EQ(lines[1].dX, 40);
  EXPECT_NEAR(lines[2].dSlope, tan(30 * kPi / 180), 1e-12);
  EXPECT_EQ(lines[2].dIntercept, 0);
  EXPECT_NEAR(lines[3].dSlope, -1 / tan(30 * kPi / 180), 1e-9);
  EXPECT_NEAR(lines[3].dIntercept, 200, 1e-9);
  // Every point of the normal form lies on the line: x cos t - y sin t = rho.
  const double x = 50, y = (x * cos(kPi / 6) - 100) / sin(kPi / 6);
  EXPECT_NEAR(-y, lines[3].dSlope * x + lines[3].dIntercept, 1e-9);
}

TEST_F(Hough, ExamineLineOrderMovesTheBestAgreeingSideFirst) {
  _LINE lines[4] = {{true, 1, 0, 0}, {true, 2, 0, 0}, {true, 3, 0, 0}, {true, 4, 0, 0}};
  const double agreeing[4] = {30, 900, 0, 905};  // row sums 85, 35, 35, 35: line 1, the first of three
  ASSERT_EQ(ExamineLineOrder(lines, 4, agreeing), 0);
  EXPECT_EQ(lines[0].dX, 2);
  EXPECT_EQ(lines[1].dX, 1);
  const double spread[4] = {0, 120, 240, 360};  // every row sum is 359 or more
  ASSERT_EQ(ExamineLineOrder(lines, 4, spread), 0);
  EXPECT_EQ(lines[0].dX, 2);
}

}  // namespace
}  // namespace deskew
