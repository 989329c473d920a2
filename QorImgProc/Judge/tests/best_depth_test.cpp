#include "Judge/best_depth.h"

#include <gtest/gtest.h>

#include "Judge/hx5_judge.h"
#include "QorKeztCtl/kezt_engines.h"
#include "QorKeztCtl/kezt_exports.h"

#include <memory>
#include "judge_test_support.h"

namespace hx5judge {
namespace {

using judgetest::Page;

int Decide(Page& page, int level = 0) {
  const _HX5IMG img = page.Hx5();
  const int32_t l = level;
  return Hx5GetBestDepth(&img, &l);
}

// The decision on an already reduced page.
int DecideReduced(Page& reduced, int level = 0) {
  const _HX5IMG img = reduced.Hx5();
  const DepthSensitivity s = DepthSensitivityOf(level);
  return img_best_is_color(&img, s.regionSize, static_cast<uint8_t>(s.threshold));
}

TEST(BestDepth, ReductionFactorByResolution) {
  const std::pair<int, int> table[] = {{99, 1},  {100, 2}, {149, 2}, {150, 3}, {199, 3}, {200, 4},
                                       {299, 4}, {300, 6}, {399, 6}, {400, 8}, {599, 8}, {600, 12}};
  for (auto [dpi, k] : table) EXPECT_EQ(ReductionFactor(dpi), k) << dpi;
}

TEST(BestDepth, SensitivityByLevel) {
  const int k[] = {20, 25, 25, 30, 35, 35, 40, 40, 42, 43, 45};
  const int z[] = {2, 2, 3, 3, 3, 4, 7, 12, 12, 15, 15};
  for (int level = -5; level <= 5; ++level) {
    EXPECT_EQ(DepthSensitivityOf(level).threshold, k[level + 5]);
    EXPECT_EQ(DepthSensitivityOf(level).regionSize, z[level + 5]);
  }
  EXPECT_EQ(DepthSensitivityOf(6).threshold, 35);
  EXPECT_EQ(DepthSensitivityOf(-6).regionSize, 4);
}

TEST(BestDepth, ReductionAveragesBlocksAndReversesChannels) {
  Page page(13, 7, 300, 24);  // k = 6: 2 x 1 blocks, the rest dropped
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) page.SetRgb(x, y, 10, static_cast<uint8_t>(x), static_cast<uint8_t>(y == 0 ? 7 : 0));
  page.FillRgb(6, 0, 6, 6, 200, 100, 50);
  _HX5IMG reduced{};
  const _HX5IMG img = page.Hx5();
  std::unique_ptr<uint8_t[]> pixels(ReduceByBlocks(img, 6, &reduced));
  ASSERT_TRUE(pixels);
  EXPECT_EQ(reduced.nWidth, 2);
  EXPECT_EQ(reduced.nHeight, 1);
  EXPECT_EQ(reduced.nBytesPerLine, 6);
  EXPECT_EQ(reduced.nXResolution, 50);
  // First block: R 10, G (0+..+5)*6/36 = 2 (truncated), B 42/36 = 1; stored B, G, R.
  EXPECT_EQ(pixels[0], 1);
  EXPECT_EQ(pixels[1], 2);
  EXPECT_EQ(pixels[2], 10);
  EXPECT_EQ(pixels[3], 50);
  EXPECT_EQ(pixels[4], 100);
  EXPECT_EQ(pixels[5], 200);
}

TEST(BestDepth, GrayPageIsMonochromeAtOnce) {
  judgetest::LogFolder folder;
  Page page(600, 600, 300, 24);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x) {
      const int v = x % 222;
      page.SetRgb(x, y, static_cast<uint8_t>(v), static_cast<uint8_t>(v + 34), static_cast<uint8_t>(v));
    }
  // max - min is 34 at most: below K = 35 everywhere.
  EXPECT_EQ(Decide(page), kDepthMono);
}

TEST(BestDepth, ColouredPixelRule) {
  // One row of 11 pixels on a tiny reduced page where 11 is over a quarter.
  struct Case {
    uint8_t r, g, b;
    int expected;
  } cases[] = {{100, 65, 65, kDepthColour},  // max - min 35
               {100, 66, 66, kDepthMono},    // 34
               {61, 0, 0, kDepthColour},     // largest byte 61
               {60, 0, 0, kDepthMono}};      // 60
  judgetest::LogFolder folder;
  for (const Case& c : cases) {
    Page reduced(6, 6, 50, 24);
    for (int i = 0; i < 11; ++i) reduced.SetRgb(i % 6, i / 6, c.r, c.g, c.b);
    EXPECT_EQ(DecideReduced(reduced), c.expected) << int(c.r) << "," << int(c.g);
  }
}

// Ten coloured reduced pixels are monochrome whatever their shape; the
// eleventh sends the page on to the later tests, here the region test.
TEST(BestDepth, TenVersusElevenColouredPixels) {
  judgetest::LogFolder folder;
  // 300 dpi, 1200 x 1200 -> 200 x 200 reduced at 50 dpi (margin 8).
  for (int count : {10, 11}) {
    Page page(1200, 1200, 300, 24);
    // A 4 x 4 box outline drawn pixel by pixel: first row, first column, diagonal.
    const std::pair<int, int> cells[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2},
                                         {0, 3}, {1, 1}, {2, 2}, {3, 3}, {3, 1}};
    for (int i = 0; i < count; ++i)
      page.FillRgb(6 * (50 + cells[i].first), 6 * (50 + cells[i].second), 6, 6, 255, 0, 0);
    EXPECT_EQ(Decide(page), count == 10 ? kDepthMono : kDepthColour) << count;
  }
}

TEST(BestDepth, TwoPercentLimit) {
  judgetest::LogFolder folder;
  // 1000 x 1000 reduced at 50 dpi: isolated coloured pixels, none a region.
  for (int count : {19999, 20000}) {
    Page reduced(1000, 1000, 50, 24);
    int placed = 0;
    for (int y = 40; y < 960 && placed < count; y += 2)
      for (int x = 40; x < 960 && placed < count; x += 2, ++placed) reduced.SetRgb(x, y, 0, 0, 200);
    ASSERT_EQ(placed, count);
    EXPECT_EQ(DecideReduced(reduced), count == 20000 ? kDepthColour : kDepthMono) << count;
  }
}

TEST(BestDepth, QuarterOfThePageIsColour) {
  judgetest::LogFolder folder;
  Page reduced(20, 20, 50, 24);  // A / 4 = 100: isolated pixels, at 25 % colour
  int placed = 0;
  for (int y = 0; y < 20; y += 2)
    for (int x = 0; x < 20; x += 2, ++placed) reduced.SetRgb(x, y, 0, 200, 0);
  ASSERT_EQ(placed, 100);
  EXPECT_EQ(DecideReduced(reduced), kDepthColour);
}

// A 4 x 4 patch of the reduced page (24 x 24 at 300 dpi).
struct PatchCase {
  int x, y, level, expected;
};

TEST(BestDepth, ColouredPatchInsideAndOutsideTheMargin) {
  judgetest::LogFolder folder;
  const PatchCase cases[] = {
      {100, 100, 0, kDepthColour},  // inside, Z = 4
      {100, 100, 1, kDepthMono},    // inside, Z = 7
      {2, 100, 0, kDepthMono},      // wholly in the left margin (8 reduced pixels)
      {100, 192, 0, kDepthMono},    // wholly in the bottom margin
      {5, 100, 0, kDepthMono},      // only column 8 lies inside: a 1 x 4 region
  };
  for (const PatchCase& c : cases) {
    Page page(1200, 1200, 300, 24);
    page.FillRgb(6 * c.x, 6 * c.y, 24, 24, 20, 40, 220);
    EXPECT_EQ(Decide(page, c.level), c.expected) << c.x << "," << c.y << " level " << c.level;
  }
}

TEST(BestDepth, SixHundredDpiIsReducedByTwelve) {
  judgetest::LogFolder folder;
  // 2400 x 2400 at 600 dpi -> 200 x 200 at 50 dpi; a 48 x 48 patch is 4 x 4.
  Page page(2400, 2400, 600, 24);
  page.FillRgb(1200, 1200, 48, 48, 220, 30, 30);
  EXPECT_EQ(Decide(page), kDepthColour);
  Page smaller(2400, 2400, 600, 24);
  smaller.FillRgb(1200, 1200, 36, 48, 220, 30, 30);  // 3 x 4
  EXPECT_EQ(Decide(smaller), kDepthMono);
}

TEST(BestDepth, NinetyNineDpiIsNotReduced) {
  judgetest::LogFolder folder;
  Page page(400, 400, 99, 24);  // margin 3 x 4 = 12
  page.FillRgb(200, 200, 4, 4, 0, 180, 0);
  EXPECT_EQ(Decide(page), kDepthColour);
  Page low(400, 400, 24, 24);  // the region test needs 25 dpi
  low.FillRgb(200, 200, 4, 4, 0, 180, 0);
  EXPECT_EQ(Decide(low), kDepthUnsupported);
}

TEST(BestDepth, BadImages) {
  const int32_t level = 0;
  EXPECT_EQ(Hx5GetBestDepth(nullptr, &level), kDepthBadArgument);
  Page gray(100, 100, 300, 8);
  _HX5IMG img = gray.Hx5();
  EXPECT_EQ(Hx5GetBestDepth(&img, &level), kDepthUnsupported);
  Page colour(100, 100, 300, 24);
  img = colour.Hx5();
  img.nBytesPerLine = 200;  // shorter than its pixels
  EXPECT_EQ(Hx5GetBestDepth(&img, &level), kDepthBadArgument);
  img = colour.Hx5();
  EXPECT_EQ(Hx5GetBestDepth(&img, nullptr), kDepthMono);
  EXPECT_EQ(img_best_is_color(nullptr, 4, 35), kDepthBadArgument);
}

// The dispatcher's request record.
class DocBestDepth : public ::testing::Test {
 protected:
  judgetest::LogFolder folder;
  Page page{600, 600, 300, 24};
  KEZT_DCM_S_INPARAM param{};
  KEZT_DCM_S_OUTPARAM result{sizeof(KEZT_DCM_S_OUTPARAM), -7};
};

TEST_F(DocBestDepth, ColourAndMono) {
  KEZT_S_IMAGEINFO_EX info = page.Info();
  ASSERT_EQ(GetDocBestDepth(&info, &param, nullptr, &result), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(result.nResult, 1);
  page.FillRgb(300, 300, 60, 60, 255, 0, 0);
  ASSERT_EQ(GetDocBestDepth(&info, &param, nullptr, &result), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(result.nResult, 0);
}

TEST_F(DocBestDepth, Checks) {
  KEZT_S_IMAGEINFO_EX info = page.Info();
  EXPECT_EQ(GetDocBestDepth(nullptr, &param, nullptr, &result), KEZT_C_ERR_PARAMETER);
  info.nPixelType = 1;
  EXPECT_EQ(GetDocBestDepth(&info, &param, nullptr, &result), KEZT_C_ERR_PIXELTYPE);
  info = page.Info();
  info.nDepth = 8;
  EXPECT_EQ(GetDocBestDepth(&info, &param, nullptr, &result), KEZT_C_ERR_PARAMETER);
  info = page.Info();
  info.nColorSeq = 6;
  EXPECT_EQ(GetDocBestDepth(&info, &param, nullptr, &result), KEZT_C_ERR_PARAMETER);
  info = page.Info();
  info.Rect.nXOffset = 1;
  EXPECT_EQ(GetDocBestDepth(&info, &param, nullptr, &result), KEZT_C_ERR_PARAMETER);
  info = page.Info();
  EXPECT_EQ(GetDocBestDepth(&info, nullptr, nullptr, &result), KEZT_C_ERR_PARAMETER);
  info.nXResolution = info.nYResolution = 20;
  page.FillRgb(300, 300, 60, 60, 255, 0, 0);  // reaches the region test
  EXPECT_EQ(GetDocBestDepth(&info, &param, nullptr, &result), KEZT_C_ERR_PIXELTYPE);
  EXPECT_EQ(result.nResult, -7);
  KEZT_S_IP_MODE mode{sizeof(KEZT_S_IP_MODE), KEZT_IP_KIND_BEST_DEPTH, 2};
  EXPECT_EQ(keztctl::DCMExec(&mode, &info, &param, nullptr, &result, nullptr), KEZT_C_ERR_NOTSUPPORT);
}

TEST_F(DocBestDepth, ThroughKeztControl) {
  page.FillRgb(300, 300, 60, 60, 255, 0, 0);
  uint8_t tone[256] = {};
  KEZT_S_CTL ctl{};
  ctl.dwFunction = KEZT_FUNC_BEST_DEPTH;
  keztctl_image in[2] = {};
  in[0].data = page.pixels.data();  // 600 x 3 is a multiple of 4: no padding
  in[0].resolution = 300;
  in[0].width = 600;
  in[0].height = 600;
  in[0].depth = 24;
  keztctl_image out[2] = {};
  out[0].result = 77;
  ASSERT_EQ(kezt_control(&ctl, in, out, tone), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(out[0].result, 0u);
  page.FillRgb(300, 300, 60, 60, 255, 255, 255);
  ASSERT_EQ(kezt_control(&ctl, in, out, tone), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(out[0].result, 1u);
}

}  // namespace
}  // namespace hx5judge
