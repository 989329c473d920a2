#include "Judge/white_paper3.h"

#include <gtest/gtest.h>

#include "Judge/hx5_judge.h"
#include "judge_test_support.h"

namespace hx5judge {
namespace {

using judgetest::Page;

int Judge3(Page& page, int level, uint32_t* index, uint8_t wide = 0) {
  const _HX5IMG img = page.Hx5();
  const int32_t l = level;
  return Hx5JugWhitePaper3(&img, &l, nullptr, nullptr, &wide, index);
}

void Block(Page& page, int x0, int y0, int w, int h, uint8_t v) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) page.SetGray(x, y, v);
}

TEST(WhitePaper3, HistogramSliceIsLimited) {
  double hist[256] = {};
  hist[20] = 10.0;
  hist[240] = 90.0;
  const int t = img_hist_bw(hist);
  EXPECT_GT(t, 20);
  EXPECT_LE(t, 240);
  // A page of paper at 250 and ink at 30 gives a slice within 190..210.
  Page page(400, 400, 100, 8, 250);
  Block(page, 100, 100, 200, 200, 30);
  const int slice = img_slice_make(page.pixels.data(), page.bytesPerLine, 0, 0, 399, 399);
  EXPECT_GE(slice, kSliceMin);
  EXPECT_LE(slice, kSliceMax);
  // Uniform histograms keep the first of equal minima.
  double flat[256] = {};
  EXPECT_EQ(img_hist_bw(flat), 10);
}

TEST(WhitePaper3, HistogramCountsEveryFourthPixelInPercent) {
  Page page(8, 8, 100, 8, 200);
  page.SetGray(0, 0, 10);
  page.SetGray(1, 0, 10);  // not sampled
  double hist[256];
  img_hist_make(page.pixels.data(), page.bytesPerLine, 0, 0, 7, 7, hist);
  EXPECT_DOUBLE_EQ(hist[10], 25.0);
  EXPECT_DOUBLE_EQ(hist[200], 75.0);
}

TEST(WhitePaper3, BudgetScalesWithTheA4Area) {
  // A4 at 300 dpi is 2481 x 3508 in this rule: the full budget, 12 x 24 / 7.
  EXPECT_EQ(ScaledBudget(2481, 3508, 300, 300, 24), 41);
  EXPECT_EQ(ScaledBudget(2481, 1754, 300, 300, 24), 20);
}

TEST(WhitePaper3, BlankPageGivesIndexZero) {
  judgetest::LogFolder folder;
  Page page(1240, 1754, 150, 8, 240);
  uint32_t index = 99;
  EXPECT_EQ(Judge3(page, 0, &index), 1);
  EXPECT_EQ(index, 0u);
}

TEST(WhitePaper3, TextMakesItNotBlankWithAnIndex) {
  judgetest::LogFolder folder;
  Page page(1240, 1754, 150, 8, 240);
  // Two lines of 3 mm "letters" two pixels thick.
  for (int line = 0; line < 2; ++line)
    for (int c = 0; c < 60; ++c) {
      const int x = 200 + 14 * c;
      const int y = 400 + 100 * line;
      Block(page, x, y, 2, 18, 20);
      Block(page, x, y, 10, 2, 20);
    }
  uint32_t index = 0;
  EXPECT_EQ(Judge3(page, 0, &index), 0);
  EXPECT_GT(index, 0u);
}

TEST(WhitePaper3, SpecksAreNoise) {
  judgetest::LogFolder folder;
  // 300 single dark pixels on sample points: far over the budget, but each
  // one is smaller than the noise size.
  Page specks(1240, 1754, 150, 8, 240);
  for (auto [x, y] : judgetest::SamplePoints(1240, 1754, 150, 300)) specks.SetGray(x, y, 0);
  uint32_t index = 0;
  EXPECT_EQ(Judge3(specks, 0, &index), 1);
  EXPECT_EQ(index, 0u);
  // The plain indexed core has no noise rule.
  JudgeWork work;
  work.threshold = 25;
  work.dotsPerMm = 6;
  EXPECT_EQ(img_gray2mono_imgall_uragami(specks.pixels.data(), specks.bytesPerLine, 1240, 1754,
                                         static_cast<int>(specks.pixels.size()), 150, 150, 0, 0, 1239, 1753, 24,
                                         &work, &index),
            0);
  EXPECT_GT(index, 0u);
}

TEST(WhitePaper3, SmallPagesNeedMoreContrastAtTheEdge) {
  judgetest::LogFolder folder;
  // An 80 mm card at 150 dpi (margin 24, step 4): square outlines of
  // difference 40, over T = 25 but not over T + 15, count only in the middle.
  for (bool middle : {false, true}) {
    Page card(472, 472, 150, 8, 240);
    for (int i = 0; i < 4; ++i) {
      const int x0 = (middle ? 224 : 44) + 16 * i;
      const int y0 = middle ? 224 : 44;
      Block(card, x0, y0, 9, 1, 200);
      Block(card, x0, y0 + 8, 9, 1, 200);
      Block(card, x0, y0, 1, 9, 200);
      Block(card, x0 + 8, y0, 1, 9, 200);
    }
    uint32_t index = 0;
    EXPECT_EQ(Judge3(card, 0, &index), middle ? 0 : 1) << middle;
  }
}

TEST(WhitePaper3, ReducesPagesFrom600Dpi) {
  judgetest::LogFolder folder;
  Page page(2400, 3000, 600, 8, 240);
  uint32_t index = 5;
  EXPECT_EQ(Judge3(page, 0, &index), 1);
  for (int line = 0; line < 3; ++line) Block(page, 400, 600 + 200 * line, 1600, 40, 10);
  EXPECT_EQ(Judge3(page, 0, &index), 0);
  EXPECT_GT(index, 0u);
  Page tiny(3, 3, 600, 8);
  EXPECT_EQ(Judge3(tiny, 0, &index), -1003);
}

TEST(WhitePaper3, UnsupportedImages) {
  judgetest::LogFolder folder;
  Page colour(100, 100, 300, 24);
  uint32_t index = 0;
  EXPECT_EQ(Judge3(colour, 0, &index), -1003);
  Page low(100, 100, 24, 8);
  EXPECT_EQ(Judge3(low, 0, &index), -1003);
  const int32_t level = 0;
  Page ok(300, 300, 100, 8);
  const _HX5IMG img = ok.Hx5();
  EXPECT_EQ(Hx5JugWhitePaper3(&img, &level, nullptr, nullptr, nullptr, nullptr), 1);
}

}  // namespace
}  // namespace hx5judge
