#include "Judge/blank_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "QorKeztCtl/kezt_engines.h"
#include "QorKeztCtl/kezt_exports.h"
#include "Judge/white_paper.h"
#include "judge_test_support.h"
#include "testkit/simd_levels.h"

namespace hx5judge {
namespace {

// Pages of kW x kH (150 mm x 200 mm at 300 dpi): budget 41 at level 0.
using judgetest::kH;
using judgetest::kW;
using judgetest::Page;

KEZT_BPD_S_INPARAM Param(int detectLevel = 0, int wLevel = 0, int bLevel = 0) {
  KEZT_BPD_S_INPARAM p{};
  p.cbSize = sizeof p;
  p.nDetectLevel = detectLevel;
  p.nWLevel = wLevel;
  p.nBLevel = bLevel;
  return p;
}

int JudgeRecord(KEZT_S_IMAGEINFO_EX info, KEZT_BPD_S_INPARAM param, int* verdict) {
  KEZT_BPD_S_OUTPARAM result{};
  result.cbSize = sizeof result;
  result.nResult = -7;
  const int rc = JugBlankPage(&info, &param, nullptr, &result);
  *verdict = result.nResult;
  return rc;
}

// Dark points on the sample grid: gray 0, or a colour whose gray value is 0.
Page PageWithDarkPoints(int depth, int count) {
  Page page(kW, kH, 300, depth);
  for (auto [x, y] : judgetest::SamplePoints(kW, kH, 300, count)) {
    if (depth == 8)
      page.SetGray(x, y, 0);
    else
      page.SetRgb(x, y, 0, 0, 0);
  }
  return page;
}

class BlankPageBudget : public ::testing::TestWithParam<int> {};

TEST_P(BlankPageBudget, FortyOneDarkPointsStayBlank) {
  judgetest::LogFolder folder;
  const int depth = GetParam();
  int verdict = 0;
  Page at41 = PageWithDarkPoints(depth, 41);
  ASSERT_EQ(JudgeRecord(at41.Info(), Param(), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(verdict, 1);
  Page at42 = PageWithDarkPoints(depth, 42);
  ASSERT_EQ(JudgeRecord(at42.Info(), Param(), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(verdict, 0);
  // Level 2 gives the 42 points room again.
  ASSERT_EQ(JudgeRecord(at42.Info(), Param(2), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(verdict, 1);
}

INSTANTIATE_TEST_SUITE_P(GrayAndColour, BlankPageBudget, ::testing::Values(8, 24));

TEST(BlankPage, ColourIsJudgedByItsLuminance) {
  // (77 R + 151 G + 28 B) >> 8: pure blue 255 is gray 27, far darker than
  // white; pure yellow (255, 255, 0) is gray 227, within T = 40 of white.
  judgetest::LogFolder folder;
  int verdict = 0;
  Page blue(kW, kH, 300, 24);
  Page yellow(kW, kH, 300, 24);
  for (auto [x, y] : judgetest::SamplePoints(kW, kH, 300, 42)) {
    blue.SetRgb(x, y, 0, 0, 255);
    yellow.SetRgb(x, y, 255, 255, 0);
  }
  ASSERT_EQ(JudgeRecord(blue.Info(), Param(), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(verdict, 0);
  ASSERT_EQ(JudgeRecord(yellow.Info(), Param(), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(verdict, 1);
}

// A colour page's gray copy is made row by row as the judgement reads, into
// a buffer kept from the page before: rows read only as the lower or only as
// the upper neighbours of the sample points must be made too, whatever that
// page left there.
TEST(BlankPage, ColourRowsReadOnlyAsNeighboursAreConverted) {
  judgetest::LogFolder folder;
  const auto points = judgetest::SamplePoints(kW, kH, 300, 2);
  const int first = points[0].second;
  const int step = points[1].first - points[0].first;
  const int d = NeighbourDistance(300);
  ASSERT_LT(step, 2 * d);  // so that the other vertical neighbour falls on black
  for (const bool lowerLighter : {true, false}) {
    int verdict = -1;
    Page black(kW, kH, 300, 24, 0);
    ASSERT_EQ(JudgeRecord(black.Info(), Param(), &verdict), KEZT_C_ERR_NOERROR);
    EXPECT_EQ(verdict, 1);  // no point darker than a neighbour
    // Each sample row and the d - 1 rows below (or above) it black, the rest
    // white: only that one neighbour of a sample point is lighter than it.
    Page stripes(kW, kH, 300, 24);
    for (int y = 0; y < kH; ++y) {
      const int offset = ((y - first) % step + step) % step;
      const bool dark = lowerLighter ? offset < d : offset == 0 || offset > step - d;
      if (dark) stripes.FillRgb(0, y, kW, 1, 0, 0, 0);
    }
    ASSERT_EQ(JudgeRecord(stripes.Info(), Param(), &verdict), KEZT_C_ERR_NOERROR);
    EXPECT_EQ(verdict, 0) << (lowerLighter ? "lower" : "upper") << " neighbours";
  }
}

TEST(BlankPage, GrayConversion) {
  const uint8_t rgb[] = {255, 255, 255, 0, 0, 255, 10, 20, 30, 0xEE, 0xEE};  // two extra bytes per row
  uint8_t gray[3] = {};
  EXPECT_EQ(ConvertColorToGrayscale(rgb, gray, 3, 1, 2), 1);
  EXPECT_EQ(gray[0], 255);
  EXPECT_EQ(gray[1], 27);
  EXPECT_EQ(gray[2], (77 * 10 + 151 * 20 + 28 * 30) >> 8);
}

// The gray conversion gives (77 R + 151 G + 28 B) >> 8 at each level: every
// pairing of R and G levels (B with them, white and black among them),
// widths ending on and between the vector steps, rows with extra bytes.
class GrayConversionLevels : public testkit::AtSimdLevel {};

TEST_P(GrayConversionLevels, GivesTheFormulasBytes) {
  for (const int width : {1, 7, 8, 9, 15, 16, 17, 31, 33, 65536 + 11}) {
    const int height = 2, extra = 5;
    const size_t row = 3 * static_cast<size_t>(width) + extra;
    std::vector<uint8_t> rgb(row * height, 0xEE);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int i = x + y * 40503;
        uint8_t* p = &rgb[y * row + 3 * static_cast<size_t>(x)];
        p[0] = static_cast<uint8_t>(i);
        p[1] = static_cast<uint8_t>(i >> 8);
        p[2] = static_cast<uint8_t>(x % 3 == 0 ? p[1] : i * 7 + y);
      }
    const auto convert = [&] {
      std::vector<uint8_t> gray(static_cast<size_t>(width) * height, 0xA5);
      EXPECT_EQ(ConvertColorToGrayscale(rgb.data(), gray.data(), width, height, extra), 1);
      return gray;
    };
    const std::vector<uint8_t> gray = convert();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &rgb[y * row + 3 * static_cast<size_t>(x)];
        ASSERT_EQ(gray[static_cast<size_t>(y) * width + x], (77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8)
            << "width " << width << " pixel " << x << ", " << y;
      }
    EXPECT_EQ(gray, testkit::AtPlainLevel(convert)) << "width " << width;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, GrayConversionLevels,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2,
                                              rowcode::SimdLevel::kAvx512}),
                         testkit::SimdLevelName);

TEST(BlankPage, BlackAndWhitePagesUseTheRatio) {
  std::vector<uint8_t> bits(1000, 0);
  KEZT_S_IMAGEINFO_EX info{};
  info.cbSize = sizeof info;
  info.pImageData = bits.data();
  info.nDepth = 1;
  info.nWidth = 800;
  info.nHeight = 10;
  info.nBytesPerLine = 100;
  info.nImageSize = 1000;
  info.nXResolution = info.nYResolution = 300;
  int verdict = 0;
  ASSERT_EQ(JudgeRecord(info, Param(0, 0, 1), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(verdict, 1);
  ASSERT_EQ(JudgeRecord(info, Param(0, 0, 0), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(verdict, 0);
  // The detect level is not checked for black-and-white pages.
  ASSERT_EQ(JudgeRecord(info, Param(9, 0, 1), &verdict), KEZT_C_ERR_NOERROR);
  EXPECT_EQ(JudgeRecord(info, Param(0, 16, 0), &verdict), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(JudgeRecord(info, Param(0, 0, -1), &verdict), KEZT_C_ERR_PARAMETER);
}

struct CheckCase {
  const char* name;
  std::function<void(KEZT_S_IMAGEINFO_EX&, KEZT_BPD_S_INPARAM&)> spoil;
  int expected;
};

class BlankPageChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(BlankPageChecks, Refused) {
  judgetest::LogFolder folder;
  Page page(200, 200, 300, 8);
  KEZT_S_IMAGEINFO_EX info = page.Info();
  KEZT_BPD_S_INPARAM param = Param();
  GetParam().spoil(info, param);
  int verdict = 0;
  EXPECT_EQ(JudgeRecord(info, param, &verdict), GetParam().expected);
  EXPECT_EQ(verdict, -7);  // the result record is left alone
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankPageChecks,
    ::testing::Values(
        CheckCase{"DetectLevel3", [](auto&, auto& p) { p.nDetectLevel = 3; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"DetectLevelMinus3", [](auto&, auto& p) { p.nDetectLevel = -3; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"ParamSizeZero", [](auto&, auto& p) { p.cbSize = 0; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"ImageSizeZero", [](auto& i, auto&) { i.cbSize = 0; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"NoPixels", [](auto& i, auto&) { i.pImageData = nullptr; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"GrayWithDepth24", [](auto& i, auto&) { i.nDepth = 24; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"GrayWithColourSeq", [](auto& i, auto&) { i.nColorSeq = 1; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"ColourBgr",
                  [](auto& i, auto&) {
                    i.nPixelType = 2;
                    i.nDepth = 24;
                    i.nColorSeq = 6;
                  },
                  KEZT_C_ERR_PARAMETER},
        CheckCase{"ZeroWidth", [](auto& i, auto&) { i.nWidth = 0; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"RowsShorterThanPixels", [](auto& i, auto&) { i.nBytesPerLine = 100; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"ImageSizeTooSmall", [](auto& i, auto&) { i.nImageSize -= 1; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"RectSet", [](auto& i, auto&) { i.Rect.nHeight = 1; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"Flavor2", [](auto& i, auto&) { i.nPixelFlavor = 2; }, KEZT_C_ERR_PARAMETER},
        CheckCase{"Resolution20",
                  [](auto& i, auto&) { i.nXResolution = i.nYResolution = 20; },
                  KEZT_C_ERR_PIXELTYPE}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(BlankPage, OutputImageMustBeNullAndResultPresent) {
  Page page(200, 200, 300, 8);
  KEZT_S_IMAGEINFO_EX info = page.Info();
  KEZT_BPD_S_INPARAM param = Param();
  KEZT_S_IMAGEINFO_EX out{};
  KEZT_BPD_S_OUTPARAM result{};
  EXPECT_EQ(JugBlankPage(&info, &param, &out, &result), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(JugBlankPage(&info, &param, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(JugBlankPage(&info, nullptr, nullptr, &result), KEZT_C_ERR_PARAMETER);
}

TEST(BlankPage, OnlySubModeOneIsSupported) {
  Page page(200, 200, 300, 8);
  KEZT_S_IMAGEINFO_EX info = page.Info();
  KEZT_BPD_S_INPARAM param = Param();
  KEZT_BPD_S_OUTPARAM result{};
  for (uint32_t sub : {0u, 2u}) {
    KEZT_S_IP_MODE mode{sizeof(KEZT_S_IP_MODE), KEZT_IP_KIND_BLANK_PAGE, sub};
    EXPECT_EQ(keztctl::BPDExec(&mode, &info, &param, nullptr, &result, nullptr), KEZT_C_ERR_NOTSUPPORT);
  }
}

// The whole way in through the library's control entry.
TEST(BlankPage, ThroughKeztControl) {
  judgetest::LogFolder folder;
  uint8_t tone[256];
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<uint8_t>(i);
  for (int depth : {8, 24}) {
    for (int count : {41, 42}) {
      Page page = PageWithDarkPoints(depth, count);
      // kezt_control takes unpadded rows.
      std::vector<uint8_t> rows;
      for (int y = 0; y < kH; ++y) rows.insert(rows.end(), page.At(0, y), page.At(0, y) + kW * depth / 8);
      KEZT_S_CTL ctl{};
      ctl.dwFunction = KEZT_FUNC_BLANK_PAGE;
      keztctl_image in[2] = {};
      in[0].data = rows.data();
      in[0].resolution = 300;
      in[0].width = kW;
      in[0].height = kH;
      in[0].depth = static_cast<uint32_t>(depth);
      keztctl_image out[2] = {};
      out[0].result = 77;
      ASSERT_EQ(kezt_control(&ctl, in, out, tone), KEZT_C_ERR_NOERROR) << depth;
      EXPECT_EQ(out[0].result, count == 41 ? 1u : 0u) << depth << " " << count;
    }
  }
}

}  // namespace
}  // namespace hx5judge
