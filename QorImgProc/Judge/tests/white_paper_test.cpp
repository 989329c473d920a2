#include "Judge/white_paper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Judge/hx5_judge.h"
#include "judge_test_support.h"

namespace hx5judge {
namespace {

// Pages of kW x kH (150 mm x 200 mm at 300 dpi): 4 mm margins, step 7, distance 4.
using judgetest::kH;
using judgetest::kW;
using judgetest::Page;
using judgetest::SamplePoints;

int Judge(Page& page, int level) {
  judgetest::LogFolder folder;
  const _HX5IMG img = page.Hx5();
  const int32_t l = level;
  return Hx5JugWhitePaper(&img, &l);
}

void DarkPoints(Page& page, int count, uint8_t value = 0) {
  for (auto [x, y] : SamplePoints(page.width, page.height, page.dpi, count)) page.SetGray(x, y, value);
}

TEST(WhitePaper, SensitivityTables) {
  EXPECT_EQ(SensitivityOf(-2, false).threshold, 30);
  EXPECT_EQ(SensitivityOf(-1, false).threshold, 35);
  EXPECT_EQ(SensitivityOf(0, false).budgetFactor, 24);
  EXPECT_EQ(SensitivityOf(2, false).budgetFactor, 30);
  EXPECT_EQ(SensitivityOf(7, false).threshold, 40);
  EXPECT_EQ(SensitivityOf(-3, true).threshold, 25);
  EXPECT_EQ(SensitivityOf(1, true).threshold, 30);
  EXPECT_EQ(SensitivityOf(-2, true).budgetFactor, 20);
}

TEST(WhitePaper, MarginsAndDistance) {
  EXPECT_EQ(MarginPixels(1895, 12), 48);   // 157 "mm" of 12 dots
  EXPECT_EQ(MarginPixels(1896, 12), 192);  // 158
  EXPECT_EQ(NeighbourDistance(299), 2);
  EXPECT_EQ(NeighbourDistance(300), 4);
  EXPECT_EQ(NeighbourDistance(599), 4);
  EXPECT_EQ(NeighbourDistance(600), 6);
}

// At 300 dpi and level 0 the budget is 12 x 24 / 7 = 41 dark points.
TEST(WhitePaper, BudgetBoundaryAt300Dpi) {
  Page blank(kW, kH, 300, 8);
  EXPECT_EQ(Judge(blank, 0), 1);
  Page at41(kW, kH, 300, 8);
  DarkPoints(at41, 41);
  EXPECT_EQ(Judge(at41, 0), 1);
  Page at42(kW, kH, 300, 8);
  DarkPoints(at42, 42);
  EXPECT_EQ(Judge(at42, 0), 0);
  // Level 2 allows 12 x 30 / 7 = 51.
  Page at51(kW, kH, 300, 8);
  DarkPoints(at51, 51);
  EXPECT_EQ(Judge(at51, 2), 1);
  DarkPoints(at51, 52);
  EXPECT_EQ(Judge(at51, 2), 0);
}

TEST(WhitePaper, DifferenceMustExceedThreshold) {
  Page exactly(kW, kH, 300, 8);
  DarkPoints(exactly, 42, 255 - 40);
  EXPECT_EQ(Judge(exactly, 0), 1);
  Page over(kW, kH, 300, 8);
  DarkPoints(over, 42, 255 - 41);
  EXPECT_EQ(Judge(over, 0), 0);
  // Level -2 (T = 30) already counts a difference of 31, with budget 12 x 20 / 7 = 34.
  Page lower(kW, kH, 300, 8);
  DarkPoints(lower, 35, 255 - 31);
  EXPECT_EQ(Judge(lower, -2), 0);
}

TEST(WhitePaper, LightPointsOnDarkPaperAreNotCounted) {
  // Only points darker than a neighbour count.
  Page page(kW, kH, 300, 8, 100);
  DarkPoints(page, 500, 255);
  EXPECT_EQ(Judge(page, 0), 1);
}

TEST(WhitePaper, MarginDependsOnRegionWidth) {
  // Dark points at x = 100, between the 4 mm and the 16 mm margin.
  for (int width : {1895, 1896}) {
    Page page(width, 1000, 300, 8);
    for (int i = 0; i < 60; ++i) page.SetGray(48 + 7 * 7, 48 + 7 * i, 0);
    EXPECT_EQ(Judge(page, 0), width == 1895 ? 0 : 1) << width;
  }
}

TEST(WhitePaper, RegionNarrowerThanMarginsIsNotBlank) {
  Page page(96, 1000, 300, 8);  // 2 x 48
  EXPECT_EQ(Judge(page, 0), 0);
  Page wider(98, 1000, 300, 8);
  EXPECT_EQ(Judge(wider, 0), 1);
}

TEST(WhitePaper, RegionOfInterestLimitsTheJudgement) {
  Page page(kW, kH, 300, 8);
  DarkPoints(page, 100);  // in the top rows
  _HX5IMG img = page.Hx5();
  img.nRoiTop = 600;
  const int32_t level = 0;
  judgetest::LogFolder folder;
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), 1);
  img.nRoiTop = 0;
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), 0);
  img.nRoiBottom = kH;  // outside the image
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), -1003);
}

// Rows supplied on demand are counted from the region's first row: a region
// lower down takes every row first and is judged as if they were all there.
TEST(WhitePaper, SuppliedRowsOfARegionLowerDownAreAllMadeFirst) {
  struct Made {
    Page* page;
    std::vector<uint8_t> pixels;  // the rows made so far are copied in
    int last = -1;
    static void Ready(void* context, int first, int last) {
      Made& m = *static_cast<Made*>(context);
      for (int y = first; y <= last; ++y)
        std::copy_n(m.pixels.begin() + y * m.page->bytesPerLine, m.page->bytesPerLine,
                    m.page->pixels.begin() + y * m.page->bytesPerLine);
      if (last > m.last) m.last = last;
    }
  };
  Page source(kW, kH, 300, 8);
  DarkPoints(source, 100);
  Page page(kW, kH, 300, 8, 0);  // black until rows are made
  Made made{&page, source.pixels};
  const RowSupply supply{Made::Ready, &made};
  judgetest::LogFolder folder;
  const int32_t level = 0;
  for (const int top : {0, 40}) {
    _HX5IMG expected = source.Hx5();
    expected.nRoiTop = top;
    _HX5IMG img = page.Hx5();
    img.nRoiTop = top;
    EXPECT_EQ(JugWhitePaper(&img, &level, &supply), Hx5JugWhitePaper(&expected, &level)) << "top " << top;
  }
  EXPECT_EQ(made.last, kH - 1);
  EXPECT_EQ(page.pixels, source.pixels);
}

TEST(WhitePaper, UnsupportedImages) {
  judgetest::LogFolder folder;
  const int32_t level = 0;
  Page colour(100, 100, 300, 24);
  _HX5IMG img = colour.Hx5();
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), -1003);
  Page low(100, 100, 20, 8);
  img = low.Hx5();
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), -1003);
  img.nXResolution = 300;
  img.nYResolution = 24;
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), -1003);
  EXPECT_EQ(Hx5JugWhitePaper(nullptr, &level), -1003);
  img = low.Hx5();
  img.nImageSize = 100;  // smaller than its rows
  img.nXResolution = img.nYResolution = 300;
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), -1003);
}

TEST(WhitePaper, LowYResolutionKeepsNeighboursInsideTheImage) {
  // 600 dpi across, 25 dpi down: the vertical margin (4 rows) is smaller than
  // the neighbour distance (6); the judgement must not read above the image.
  Page page(2000, 40, 600, 8);
  const std::vector<uint8_t> before = page.pixels;
  const _HX5IMG img = page.Hx5();
  _HX5IMG tight = img;
  tight.nYResolution = 25;
  const int32_t level = 0;
  judgetest::LogFolder folder;
  EXPECT_EQ(Hx5JugWhitePaper(&tight, &level), 1);
  EXPECT_EQ(page.pixels, before);
}

TEST(WhitePaper2, DoubledNeighbourDistance) {
  // 9 x 9 dark blocks centred on sample points: at distance 4 the neighbours
  // are dark too, at distance 8 they are white.
  Page page(kW, kH, 300, 8);
  for (auto [x, y] : SamplePoints(kW, kH, 300, 60))
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) page.SetGray(x + dx, y + dy, 0);
  judgetest::LogFolder folder;
  const _HX5IMG img = page.Hx5();
  const int32_t level = 0;
  uint8_t wide = 0;
  const int narrow = Hx5JugWhitePaper2(&img, &level, nullptr, nullptr, &wide);
  wide = 1;
  const int wider = Hx5JugWhitePaper2(&img, &level, nullptr, nullptr, &wide);
  EXPECT_EQ(narrow, 1);
  EXPECT_EQ(Hx5JugWhitePaper(&img, &level), 1);
  EXPECT_EQ(wider, 0);
  EXPECT_EQ(Hx5JugWhitePaper2(&img, &level, nullptr, nullptr, nullptr), narrow);
}

}  // namespace
}  // namespace hx5judge
