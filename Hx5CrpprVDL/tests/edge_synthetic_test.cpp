// Edge points on reduced generator pages: every refined point near the
// truth sides, and none on the background streaks each scanner is built for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "edge_generic.h"
#include "edge_series.h"
#include "params.h"
#include "reduced_image.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdl::PointList;

// The tolerance of an edge point, met by every point that lies on the side it
// is filed under (measured worst 1.01 reduced pixels). Two kinds of points
// miss it and are held here to their measured
// figures: a row near a turned sheet's top or bottom meets that side before
// the left or right one, and the horizontal refiner cannot move such a point
// across the nearly horizontal edge (measured worst 2.29); and within 5 mm of
// a corner the refiners' 2 x 2 window can miss the sheet that the coarse
// 5 x 5 window saw, which leaves the point at its window's start (measured
// worst 9.74).
constexpr double kOwnSideTolerancePx = 2.0;
constexpr double kCrossSideBoundPx = 2.5;
constexpr double kCornerZoneBoundPx = 10.0;

struct ReducedPage {
  testkit::Page page;
  vdltest::OwnedImage full;
  _HX5IMG mini{};
  std::unique_ptr<uint8_t, decltype(&free)> pixels{nullptr, &free};
  int step = 1;

  // Distance of a reduced point from the sheet's outline (a row near a
  // turned sheet's corner meets the top or bottom side first, so a point
  // may lie on a side other than the one it is filed under).
  double DistanceToOutline(const _POINTP& p, int* nearestSide = nullptr) const {
    const cv::Point2d* c = page.truth.corners;  // TL, TR, BR, BL
    const int sideOfSegment[4] = {vdl::kSideTop, vdl::kSideRight, vdl::kSideBottom, vdl::kSideLeft};
    const cv::Point2d q(static_cast<double>(p.x), static_cast<double>(p.y));
    double best = 1e9;
    for (int i = 0; i < 4; ++i) {
      const cv::Point2d a = c[i] / step;
      const cv::Point2d b = c[(i + 1) % 4] / step;
      const cv::Point2d d = b - a;
      const double t = std::max(0.0, std::min(1.0, (q - a).dot(d) / d.dot(d)));
      const double dist = std::hypot(q.x - (a.x + t * d.x), q.y - (a.y + t * d.y));
      if (dist < best) {
        best = dist;
        if (nearestSide) *nearestSide = sideOfSegment[i];
      }
    }
    return best;
  }

  // Distance from the nearest corner.
  double DistanceToCorner(const _POINTP& p) const {
    double best = 1e9;
    for (const cv::Point2d& c : page.truth.corners) best = std::min(best, std::hypot(p.x - c.x / step, p.y - c.y / step));
    return best;
  }
};

ReducedPage Reduce(const testkit::PageSpec& spec, int target) {
  ReducedPage r;
  r.page = testkit::GeneratePage(spec);
  r.full = vdltest::FromMat(r.page.image, spec.dpi);
  r.mini.nBitsPerPixel = r.full.img.nBitsPerPixel;
  r.mini.nXResolution = target;
  r.mini.nYResolution = target;
  EXPECT_EQ(vdl::GetMiniImg(&r.full.img, &r.mini), 0);
  r.pixels.reset(r.mini.pData);
  r.step = spec.dpi / target;
  return r;
}

testkit::PageSpec A5OnA4(int dpi, int depth, double skew) {
  testkit::PageSpec spec;
  spec.width_mm = 148;
  spec.height_mm = 210;
  spec.canvas_width_mm = 210;
  spec.canvas_height_mm = 297;
  spec.dpi = dpi;
  spec.depth = depth;
  spec.content = testkit::Content::Text;
  spec.skew_deg = skew;
  spec.background_color = {30, 30, 30};
  return spec;
}

struct Found {
  PointList lr;
  PointList tb;
};

Found Generic(ReducedPage& r) {
  Found f;
  std::vector<unsigned char> std(static_cast<size_t>(r.mini.nWidth) * (r.mini.nBitsPerPixel == 24 ? 3 : 1));
  vdl::MakeStdData(&r.mini, std.data());
  EXPECT_EQ(vdl::GetEdgeH1(&r.mini, std.data(), 0, &f.lr), 0);
  EXPECT_EQ(vdl::GetEdgeV1(&r.mini, std.data(), 0, &f.tb), 0);
  EXPECT_EQ(vdl::GetEdgeH2(&r.mini, &f.lr, 0), 0);
  EXPECT_EQ(vdl::GetEdgeV2(&r.mini, &f.tb, 0, 0, 0), 0);
  return f;
}

Found Series(ReducedPage& r, bool nurvio) {
  Found f;
  const int channels = r.mini.nBitsPerPixel == 24 ? 3 : 1;
  const int w = r.mini.nWidth * channels;
  const int h = r.mini.nHeight * channels;
  std::vector<unsigned char> border(2 * (w + h));
  unsigned char* b = border.data();
  vdl::N7744_MakeStdData(&r.mini, b, b + w, b + 2 * w, b + 2 * w + h);
  const vdl::BorderProfiles profiles{b, b + w, b + 2 * w, b + 2 * w + h};
  EXPECT_EQ(vdl::N7744_GetEdgeH(&r.mini, profiles, w, h, 0, &f.lr, 0), 0);
  if (nurvio) {
    int xMin = r.mini.nWidth - 3;
    int xMax = 2;
    for (const auto& p : f.lr) xMin = std::min<int>(xMin, p.x), xMax = std::max<int>(xMax, p.x);
    std::vector<unsigned char> inner(2 * h);
    vdl::Nurvio_MakeStdData(&r.mini, xMin, xMax, inner.data(), inner.data() + h);
    EXPECT_EQ(vdl::Nurvio_GetEdgeV(&r.mini, profiles, inner.data(), inner.data() + h, h, 0, xMin, xMax, &f.tb, 0, 0),
              0);
  } else {
    EXPECT_EQ(vdl::N7744_GetEdgeV(&r.mini, profiles, h, 0, &f.tb, 0), 0);
  }
  EXPECT_EQ(vdl::N7744_RmvEdgeV(&r.mini, &f.tb, &f.lr), 0);
  EXPECT_EQ(vdl::GetEdgeH2(&r.mini, &f.lr, 0), 0);
  EXPECT_EQ(vdl::GetEdgeV2(&r.mini, &f.tb, 0, 0, 0), 0);
  return f;
}

// Points on their own side within the tolerance, the others within the
// bounds above; enough points filed under each side. Points on `skipColumns`
// (x, reduced) are left out and counted.
int ExpectOnTheSides(const ReducedPage& r, const Found& f, const std::vector<int>& skipColumns = {}) {
  int perSide[4] = {};
  double worstOwn = 0.0, worstOther = 0.0, worstCorner = 0.0;
  int own = 0, other = 0, corner = 0, skipped = 0;
  const double cornerZone = 5.0 * r.mini.nXResolution / 25.4;
  for (const PointList* list : {&f.lr, &f.tb}) {
    for (const auto& p : *list) {
      if (std::any_of(skipColumns.begin(), skipColumns.end(), [&](int x) { return std::abs(p.x - x) <= 1; })) {
        ++skipped;
        continue;
      }
      int nearest = -1;
      const double d = r.DistanceToOutline(p, &nearest);
      const char* kind = nullptr;
      double bound = 0.0;
      if (r.DistanceToCorner(p) < cornerZone) {
        ++corner, worstCorner = std::max(worstCorner, d), kind = "corner zone", bound = kCornerZoneBoundPx;
      } else if (nearest == p.side) {
        ++own, worstOwn = std::max(worstOwn, d), kind = "own side", bound = kOwnSideTolerancePx;
      } else {
        ++other, worstOther = std::max(worstOther, d), kind = "other side", bound = kCrossSideBoundPx;
      }
      EXPECT_LE(d, bound) << kind << ": side " << p.side << " point (" << p.x << ", " << p.y << ")";
      ++perSide[p.side];
    }
  }
  for (int s = 0; s < 4; ++s) EXPECT_GE(perSide[s], 10) << "side " << s;
  std::printf("  own side %d (worst %.2f), other side %d (worst %.2f), corner zone %d (worst %.2f), skipped %d\n",
              own, worstOwn, other, worstOther, corner, worstCorner, skipped);
  return skipped;
}

class ReducedPages : public ::testing::Test {
 protected:
  void SetUp() override {
    vdl::ResetParametersForTest();
    vdl::gbTatesujiJudge = 0;
    vdl::gbTekari = 0;
    vdl::gnYokoSuji = 0;
  }
};

TEST_F(ReducedPages, GenericPointsLieOnTheSides) {
  const struct {
    int dpi, target, depth;
    double skew;
  } cases[] = {{300, 100, 24, 1.5}, {300, 100, 8, -2.0}, {150, 75, 8, 0.0}, {150, 75, 24, -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi to " << c.target << ", " << c.depth << "-bit, skew " << c.skew);
    std::printf("generic %d -> %d dpi, %d-bit, skew %+.1f\n", c.dpi, c.target, c.depth, c.skew);
    ReducedPage r = Reduce(A5OnA4(c.dpi, c.depth, c.skew), c.target);
    ExpectOnTheSides(r, Generic(r));
  }
}

TEST_F(ReducedPages, SeriesPointsLieOnTheSides) {
  vdl::gnYokoSuji = 1;
  for (bool nurvio : {false, true}) {
    for (int dpi : {300, 150}) {
      SCOPED_TRACE(::testing::Message() << (nurvio ? "Nurvio" : "N7744") << " at " << dpi);
      std::printf("%s %d dpi\n", nurvio ? "Nurvio" : "N7744", dpi);
      ReducedPage r = Reduce(A5OnA4(dpi, 24, 1.0), dpi / 3);
      ExpectOnTheSides(r, Series(r, nurvio));
    }
  }
}

TEST_F(ReducedPages, GenericStreakTestKeepsSidePointsOffBackgroundLines) {
  vdl::gbTatesujiJudge = 1;
  testkit::PageSpec spec = A5OnA4(300, 8, 1.0);
  // Lines 6 mm inside the canvas's left and right edges, showing from canvas
  // row 81 (reduced row 27): the first sampled row that sees them (31, the
  // fourth) is one the streak test examines. A line that is already in the
  // reference row (row 2) is no departure from it at all.
  const int canvasWidth = static_cast<int>(std::lround(testkit::MmToPx(210, 300)));
  spec.streaks = {{71, 3, 200, 81}, {canvasWidth - 74, 3, 200, 81}};
  ReducedPage r = Reduce(spec, 100);
  const Found f = Generic(r);
  std::vector<int> lines;
  for (const auto& s : spec.streaks) lines.push_back((s.column_px + 1) / 3);
  for (const auto& p : f.lr) {
    for (int x : lines) EXPECT_GT(std::abs(p.x - x), 2) << "left/right point on a line at row " << p.y;
  }
  // The column scan has no streak test: where a line starts it departs from
  // the reference, a top point (and a bottom one) on each line.
  const int onLines = ExpectOnTheSides(r, f, lines);
  EXPECT_EQ(onLines, 4);
}

// The series streaks: vertical ones within 5 mm of the image's left and right
// borders, through the top and bottom rows; streaks across the feed direction
// above the sheet, beside it and below it, showing in the border columns.
testkit::PageSpec SeriesStreakPage(std::vector<int> streakRows) {
  testkit::PageSpec spec = A5OnA4(300, 24, -1.0);
  const int canvasWidth = static_cast<int>(std::lround(testkit::MmToPx(210, 300)));
  spec.streaks = {{30, 3, 90}, {canvasWidth - 40, 3, 90}};
  for (int row : streakRows) spec.row_streaks.push_back({row, 3, 90});
  return spec;
}

TEST_F(ReducedPages, SeriesCorrectionsKeepPointsOffBorderStreaks) {
  vdl::gnYokoSuji = 1;
  // Reduced rows 70, 511 and 1120: sampled rows 10, 73 and 160, which the
  // row scan's streak test examines; 60 lies between sampled rows.
  const testkit::PageSpec spec = SeriesStreakPage({180, 210, 1533, 3360});
  ReducedPage r = Reduce(spec, 100);
  const Found f = Series(r, false);
  for (const auto& p : f.lr) {
    for (const auto& s : spec.streaks) {
      EXPECT_GT(std::abs(p.x - (s.column_px + 2) / 3), 2) << "left/right point on a streak at row " << p.y;
    }
  }
  for (const auto& p : f.tb) {
    for (const auto& s : spec.row_streaks) {
      EXPECT_GT(std::abs(p.y - (s.row_px + 2) / 3), 2) << "top/bottom point on a streak at column " << p.x;
    }
  }
  ExpectOnTheSides(r, f);
}

TEST_F(ReducedPages, SeriesStreakCrossingOnAnUnexaminedRowGivesASidePoint) {
  // Known miss: a streak across the feed
  // direction lifts its sampled row above the reference, so where it crosses
  // a vertical border streak the row shows a side edge; on a row the streak
  // test does not examine (row 1134, the 162nd) it is taken.
  vdl::gnYokoSuji = 1;
  const testkit::PageSpec spec = SeriesStreakPage({3402});
  ReducedPage r = Reduce(spec, 100);
  const Found f = Series(r, false);
  int atCrossing = 0;
  for (const auto& p : f.lr) {
    for (const auto& s : spec.streaks) {
      if (std::abs(p.x - (s.column_px + 2) / 3) <= 2) {
        EXPECT_EQ(p.y, 1134);
        ++atCrossing;
      }
    }
  }
  EXPECT_EQ(atCrossing, 2);
}

TEST_F(ReducedPages, ShineBandAtTheLeadingEdge) {
  // A light backing, a sheet barely brighter and a brighter band of 1 mm
  // along its leading edge: the top edge found is weak and bright.
  vdl::gbTekari = 1;
  testkit::PageSpec spec = A5OnA4(300, 8, 0.0);
  spec.content = testkit::Content::Blank;
  spec.background_color = {222, 222, 222};
  spec.document_color = {226, 226, 226};
  spec.shine = {1.0, 240};
  ReducedPage r = Reduce(spec, 100);
  const double truthTop = (r.page.truth.corners[0].y + 0.5) / 3;  // first sheet row, reduced
  for (int useShine : {0, 1}) {
    Found f;
    std::vector<unsigned char> std(static_cast<size_t>(r.mini.nWidth));
    vdl::MakeStdData(&r.mini, std.data());
    ASSERT_EQ(vdl::GetEdgeV1(&r.mini, std.data(), 0, &f.tb), 0);
    const PointList coarse = f.tb;
    ASSERT_EQ(vdl::GetEdgeV2(&r.mini, &f.tb, 0, useShine, 1), 0);
    int tops = 0;
    auto before = coarse.begin();
    for (const auto& p : f.tb) {
      const auto& c = *before++;
      if (p.side != vdl::kSideTop || p.x < 130 || p.x > 690) continue;
      ++tops;
      if (useShine) {
        // SecondEdgePosFront: 2.5 mm (10 rows) below the window's start.
        EXPECT_EQ(p.y, c.y - 13 / 4 + 10) << p.x;
      } else {
        EXPECT_NEAR(p.y, truthTop, 2.0) << p.x;
      }
    }
    EXPECT_GT(tops, 50);
  }
}

}  // namespace
