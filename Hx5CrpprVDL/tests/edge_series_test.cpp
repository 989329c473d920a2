// The series scanners on hand-made profiles and mini images.
#include <gtest/gtest.h>

#include <vector>

#include "edge_generic.h"
#include "edge_series.h"
#include "params.h"
#include "test_images.h"
#include "vdl_state.h"

namespace {

using vdl::PointList;
using vdltest::FillRect;
using vdltest::MakeImage;
using vdltest::OwnedImage;

class SeriesScanners : public ::testing::Test {
 protected:
  // Tests start in series 1; a case for series 2 sets gnYokoSuji itself.
  void SetUp() override {
    vdl::ResetParametersForTest();
    vdl::gnYokoSuji = 1;
  }
};

// One channel: a column profile with the given step at row y, flat streak
// references with the given gradient at y, reference level 100.
struct Column {
  std::vector<unsigned char> column = std::vector<unsigned char>(60, 100);
  std::vector<unsigned char> streak = std::vector<unsigned char>(60, 50);
  // Holds raw pointers into the two vectors above, so the Column must outlive every use of its
  // planes. A copy would still point into the original's vectors.
  vdl::ColumnPlanes planes{};

  // y must be from 1 to 58, since the rows on both sides are written. Only streak[y - 1] is
  // raised, so the streak gradient at y is exactly streakGradient; values below -50 would wrap
  // round in the unsigned char.
  Column(int y, int before, int at, int after, int streakGradient) {
    column[y - 1] = static_cast<unsigned char>(before);
    column[y] = static_cast<unsigned char>(at);
    column[y + 1] = static_cast<unsigned char>(after);
    streak[y - 1] = static_cast<unsigned char>(50 + streakGradient);
    planes.column[0] = column.data();
    planes.streakA[0] = streak.data();
    planes.streakB[0] = streak.data();
    planes.reference[0] = 100;
  }
};

TEST_F(SeriesScanners, HorizontalStreakCorrectionOfColumnGradients) {
  OwnedImage img = MakeImage(60, 60, 8, 100, 100);  // 3.6 mm = 14 rows, 10 mm = 39
  const struct {
    const char* what;
    int yokoSuji;
    int y;
    int gradient;  // column[y-1] - column[y+1]
    int streakGradient;
    int pos2;      // the percentage of rows 11..38
    int threshold;
    int expected;
  } cases[] = {
      {"series 2: no edge in the first 3.6 mm", 2, 13, -100, 0, 0, 4, 0},
      {"series 2: from row 14 on", 2, 14, -100, 0, 0, 4, 1},
      {"series 1: row 13 counts", 1, 13, -100, 0, 0, 4, 1},
      {"as large as the streak's: vanishes", 1, 20, -10, -15, 0, 4, 0},
      {"larger: loses the streak's", 1, 20, -30, -15, 0, 4, 1},
      {"larger, the streak capped at 20: keeps 10", 1, 20, -30, -50, 0, 9, 1},
      {"larger, capped: 10 is not above 10", 1, 20, -30, -50, 0, 10, 0},
      {"a streak of the other sign: no correction", 1, 20, -10, 15, 0, 4, 1},
      {"50 %: a smaller gradient halved (-5)", 1, 20, -10, -15, 50, 4, 1},
      {"50 %: halved below the threshold", 1, 20, -8, -15, 50, 4, 0},
  };
  // The gradients here are negative, and their size must exceed the threshold. For -30 beside a
  // streak of -50, the streak counts as -20 and -10 remains: an edge for threshold 9, none for 10.
  // With 50 %, -8 becomes -4, which is not above 4.
  for (const auto& c : cases) {
    vdl::gnYokoSuji = c.yokoSuji;
    vdl::gnYokoSujiCoefficient_Pos2 = c.pos2;
    // Rows y - 1 and y stay at 150, well above the reference level of 100, so the cases differ
    // only in the gradient: -30 puts 180 into row y + 1.
    Column col(c.y, 150, 150, 150 - c.gradient, c.streakGradient);
    EXPECT_EQ(vdl::N7744_IsEdgeV(&img.img, col.planes, 1, c.y, c.threshold), c.expected) << c.what;
  }
}

TEST_F(SeriesScanners, RampedTopThreshold) {
  // 100 dpi: the ramp runs from row 25 (6.5 mm) to row 39 (10 mm).
  EXPECT_EQ(vdl::Nurvio_AdjustTopThreshold(24, 4, 15, 25, 39), 4);
  // The threshold climbs from 4 to 15 over 14 rows, with fractions dropped: row 26 gives 4 + 11 /
  // 14, still 4, and row 27 gives 4 + 22 / 14, which is 5.
  EXPECT_EQ(vdl::Nurvio_AdjustTopThreshold(26, 4, 15, 25, 39), 4);
  EXPECT_EQ(vdl::Nurvio_AdjustTopThreshold(27, 4, 15, 25, 39), 5);
  EXPECT_EQ(vdl::Nurvio_AdjustTopThreshold(39, 4, 15, 25, 39), 15);
  OwnedImage img = MakeImage(60, 60, 8, 100, 100);
  for (int y : {26, 27}) {
    // The same step of 5 passes the threshold 4 of row 26 and fails the threshold 5 of row 27,
    // because the gradient has to be larger, not equal.
    Column col(y, 150, 150, 155, 0);  // a step of 5
    const int threshold = vdl::Nurvio_AdjustTopThreshold(y, 4, 15, 25, 39);
    EXPECT_EQ(vdl::N7744_IsEdgeV(&img.img, col.planes, 1, y, threshold), y == 26 ? 1 : 0) << y;
  }
}

TEST_F(SeriesScanners, RampMakesTheBottomScanNeedMoreThan15) {
  // A 20-level step at row 15 (above the ramp): gradients of 8.
  OwnedImage img = MakeImage(40, 120, 8, 100, 100, 100);
  FillRect(img, 8, 15, 31, 119, 120);
  // One buffer holds four profiles one after the other: two of 40 samples along the width, then
  // two of 120 along the height.
  std::vector<unsigned char> border(2 * (40 + 120));
  unsigned char* top = border.data();
  unsigned char* left = top + 2 * 40;
  unsigned char* right = left + 120;
  vdl::N7744_MakeStdData(&img.img, top, top + 40, left, right);
  std::vector<unsigned char> work(120);
  for (int ramp : {0, 1}) {
    // Starting at -1 shows that the scan writes both results; a missing bottom edge comes back as
    // 0, not as the untouched -1.
    int topY = -1;
    int bottomY = -1;
    vdl::N7744_GetEdgeVSub(&img.img, top, left, right, work.data(), 14, &topY, &bottomY, ramp, 0);
    EXPECT_EQ(topY, 14) << ramp;
    // The gradient of 8 is enough for the bottom scan without the ramp, but not for the 15 it
    // demands with it. The top edge stays at row 14 either way, since that row lies above the
    // ramp.
    EXPECT_EQ(bottomY, ramp ? 0 : 16) << ramp;
  }
}

// Owns the border samples that its profiles point into, so it has to live as long as the scan that
// uses them. The profiles are taken from the image at construction, so drawing must be finished by
// then.
struct Sweep {
  std::vector<unsigned char> border;
  vdl::BorderProfiles profiles{};

  explicit Sweep(const _HX5IMG& img) {
    // A 24-bit image needs three samples for each column and row, one per channel. The buffer is
    // exactly as long as the four profiles together.
    const int w = img.nWidth * (img.nBitsPerPixel == 24 ? 3 : 1);
    const int h = img.nHeight * (img.nBitsPerPixel == 24 ? 3 : 1);
    border.assign(2 * (w + h), 0);
    unsigned char* b = border.data();
    vdl::N7744_MakeStdData(&img, b, b + w, b + 2 * w, b + 2 * w + h);
    profiles = vdl::BorderProfiles{b, b + w, b + 2 * w, b + 2 * w + h};
  }
};

// A column's points are marked doubtful when its top and bottom lie within 2 mm, or when it has a
// top alone. The three areas show one case each: a band of two rows, a faint step without a
// bottom, and a band 51 rows high.
TEST_F(SeriesScanners, DoubtfulMarksOfColumns) {
  OwnedImage img = MakeImage(120, 120, 8, 100, 100, 100);
  FillRect(img, 10, 40, 39, 41, 200);    // a thin band: top and bottom within 2 mm
  FillRect(img, 40, 40, 79, 119, 111);   // a faint step: a top row alone
  FillRect(img, 80, 40, 109, 90, 200);   // a tall band
  Sweep sweep(img.img);
  PointList list;
  ASSERT_EQ(vdl::N7744_GetEdgeV(&img.img, sweep.profiles, 120, 0, &list, 0), 0);
  int thin = 0, faint = 0, tall = 0;
  for (const auto& p : list) {
    // At 100 dpi the 2 mm step is 7 columns, so the areas are told apart by the last sampled
    // column in each: 35 and 77. Columns 7 and 112 lie outside the bands; a point there would
    // upset the exact counts below.
    if (p.x <= 35) {
      ++thin;
      EXPECT_EQ(p.mark, 1) << p.x;
    } else if (p.x <= 77) {
      ++faint;
      EXPECT_EQ(p.side, vdl::kSideTop) << p.x;
      EXPECT_EQ(p.mark, 1) << p.x;
    } else {
      ++tall;
      EXPECT_EQ(p.mark, 0) << p.x;
    }
  }
  EXPECT_EQ(thin, 2 * 4);   // columns 14, 21, 28, 35
  EXPECT_EQ(faint, 6);      // columns 42 .. 77
  EXPECT_EQ(tall, 2 * 4);   // columns 84 .. 105
}

// At 102 dpi a sweep counted from the region's left edge 25 would give 33. The expected 32 is the
// next multiple of 8, so the sampled columns do not shift with the region.
TEST_F(SeriesScanners, SweepStartsOnAMultipleOfTheStep) {
  // 102 dpi: a 2 mm step of 8 pixels.
  OwnedImage img = MakeImage(200, 60, 8, 102, 102, 100);
  FillRect(img, 5, 20, 194, 40, 200);
  Sweep sweep(img.img);
  for (const auto& c : {std::make_pair(0, 8), std::make_pair(25, 32)}) {
    // Only the region changes between the runs; the border profiles were made before and serve
    // both.
    img.img.nRoiLeft = c.first;
    PointList list;
    ASSERT_EQ(vdl::N7744_GetEdgeV(&img.img, sweep.profiles, 60, 0, &list, 0), 0);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().x, c.second) << "region left " << c.first;
  }
}

TEST_F(SeriesScanners, VerticalStreakCorrectionNearTheBorders) {
  OwnedImage img = MakeImage(200, 60, 8, 100, 100);  // 5 mm = 19 columns
  const struct {
    const char* what;
    int x, gradient, top, bottom, expected;
  } cases[] = {
      {"smaller than the reference: halved", 5, 6, 10, 0, 3},
      {"8 or more beside 8 or more: loses 4", 5, 10, 9, 0, 6},
      {"negative, halved", 5, -6, 0, -10, -3},
      {"negative, loses 4", 190, -12, -20, -3, -8},
      {"reference of the other sign", 5, 6, -10, -2, 6},
      {"away from the borders", 100, 6, 10, 10, 6},
      {"just inside the 5 mm", 18, 6, 10, 0, 3},
      {"just outside", 19, 6, 10, 0, 6},
  };
  // The references of both borders count: -6 is halved because of the bottom's -10 alone. At
  // column 190, -12 becomes -8 and not -6, so the loss of 4 for values of 8 or more goes before
  // the halving, even beside a larger reference of -20.
  for (const auto& c : cases) {
    // The function corrects the gradient in place, so it works on a copy of the table's value.
    int b = c.gradient;
    EXPECT_EQ(vdl::N7744_RmvEdgeHImg(&img.img, &b, c.top, c.bottom, c.x), 0);
    EXPECT_EQ(b, c.expected) << c.what;
  }
}

// Keeps the order of the list, so the comparisons also check that a removal leaves the remaining
// points in their order.
std::vector<int64_t> Xs(const PointList& l) {
  std::vector<int64_t> out;
  for (const auto& p : l) out.push_back(p.x);
  return out;
}

TEST_F(SeriesScanners, RemovalOfDoubtfulAndBorderPoints) {
  OwnedImage img = MakeImage(400, 100, 8, 100, 100);  // 5, 10, 20 mm: 19, 39, 78
  // The middle values, 100 and 300, bound the document for the test of doubtful points; the points
  // around them are slightly off, as on a real edge.
  const PointList sides = {{100, 5, 0, 0}, {102, 9, 0, 0}, {98, 13, 0, 0},
                           {300, 5, 2, 0}, {301, 9, 2, 0}, {299, 13, 2, 0}};
  {
    SCOPED_TRACE("medians 100 and 300");
    // Unmarked points can go too: 20 and 30 lie within 10 mm (39 columns) of the border, and no
    // point follows between 39 and 78, the next being 150. Doubtful 330 has 345 within 5 mm (19
    // columns), while 380 is 35 columns from it and is removed.
    PointList p = {{20, 5, 3, 0},  {30, 5, 3, 0},    // a cluster at the left border
                   {200, 5, 3, 1},                   // doubtful, inside: kept
                   {380, 5, 3, 1},                   // doubtful, outside, alone: removed
                   {330, 5, 3, 1}, {345, 5, 3, 0},   // doubtful, outside, supported: kept
                   {150, 5, 3, 0}};
    ASSERT_EQ(vdl::N7744_RmvEdgeV(&img.img, &p, &sides), 0);
    EXPECT_EQ(Xs(p), (std::vector<int64_t>{200, 330, 345, 150}));
    // 200 and 330 came in marked 1, so the call also clears the marks of the points it keeps.
    for (const auto& q : p) EXPECT_EQ(q.mark, 0);
  }
  {
    SCOPED_TRACE("a point between 10 and 20 mm keeps the border cluster");
    // 60 lies between 39 and 78, so the points run on from the border into the page and 20 is not
    // taken for a separate cluster.
    PointList p = {{20, 5, 3, 0}, {60, 5, 3, 0}, {200, 5, 3, 0}};
    vdl::N7744_RmvEdgeV(&img.img, &p, &sides);
    EXPECT_EQ(Xs(p), (std::vector<int64_t>{20, 60, 200}));
  }
  {
    SCOPED_TRACE("no left points: every doubtful point is outside");
    const PointList rightOnly = {{300, 5, 2, 0}};
    // Without a left edge there is no inside, so even 200 and 250, left of the right edge at 300,
    // are removed. The unmarked 150 is not subject to this test and stays.
    PointList p = {{200, 5, 3, 1}, {150, 5, 3, 0}, {250, 5, 3, 1}};
    vdl::N7744_RmvEdgeV(&img.img, &p, &rightOnly);
    EXPECT_EQ(Xs(p), (std::vector<int64_t>{150}));
  }
}

}  // namespace

namespace {

// Every scanner on images down to one pixel: nothing outside is read
// (checked by the address sanitizer build).
TEST(EdgeScannerBounds, TinyImagesAreReadOnlyInside) {
  // The results are only checked for success; the test is about the reads. Buffers are sized
  // exactly for the image, so a step past their end is one the sanitizer can see.
  vdl::ResetParametersForTest();
  for (int depth : {8, 24}) {
    for (int side : {1, 2, 3, 5, 6, 9, 16}) {
      SCOPED_TRACE(::testing::Message() << depth << "-bit, " << side << " x " << side);
      OwnedImage img = MakeImage(side, side, depth, 100, 100, 90);
      // Puts a corner of the bright area at the middle so that the scanners meet steps. With side
      // 1 the rectangle covers the single pixel.
      FillRect(img, side / 2, side / 2, side - 1, side - 1, 200);
      const int channels = depth == 24 ? 3 : 1;
      const int w = side * channels;
      const int h = side * channels;
      std::vector<unsigned char> std(w);
      vdl::MakeStdData(&img.img, std.data());
      PointList lr, tb;
      for (int tatesuji : {0, 1}) {
        vdl::gbTatesujiJudge = tatesuji;
        EXPECT_EQ(vdl::GetEdgeH1(&img.img, std.data(), 0, &lr), 0);
        EXPECT_EQ(vdl::GetEdgeV1(&img.img, std.data(), 0, &tb), 0);
      }
      // Two points lie outside on purpose, one just past the last row and column and one at column
      // -3, so the refiners must hold their windows inside the image themselves.
      PointList refine = {{0, 0, 0, 0}, {side - 1, side - 1, 1, 0}, {side, side, 2, 0}, {-3, 5, 3, 0}};
      EXPECT_EQ(vdl::GetEdgeH2(&img.img, &refine, 0), 0);
      EXPECT_EQ(vdl::GetEdgeV2(&img.img, &refine, 1, 1, 1), 0);
      std::vector<unsigned char> border(2 * (w + h));
      unsigned char* b = border.data();
      vdl::N7744_MakeStdData(&img.img, b, b + w, b + 2 * w, b + 2 * w + h);
      const vdl::BorderProfiles profiles{b, b + w, b + 2 * w, b + 2 * w + h};
      // Two profiles of h samples each, one behind the other, for the columns from 0 to side.
      std::vector<unsigned char> inner(2 * h);
      vdl::Nurvio_MakeStdData(&img.img, 0, side, inner.data(), inner.data() + h);
      for (int yoko : {1, 2}) {
        vdl::gnYokoSuji = yoko;
        EXPECT_EQ(vdl::N7744_GetEdgeH(&img.img, profiles, w, h, 0, &lr, 1), 0);
        EXPECT_EQ(vdl::N7744_GetEdgeV(&img.img, profiles, h, 1, &tb, 1), 0);
        EXPECT_EQ(vdl::Nurvio_GetEdgeV(&img.img, profiles, inner.data(), inner.data() + h, h, 0, 0, side, &tb, 1, 1),
                  0);
      }
      EXPECT_EQ(vdl::N7744_RmvEdgeV(&img.img, &tb, &lr), 0);
    }
  }
}

}  // namespace
