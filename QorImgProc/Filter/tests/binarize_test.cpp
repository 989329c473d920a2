// The four binarization methods on gradients, on rendered text and on the
// small fixtures that show their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

#include "Filter/binarize.h"
#include "filter_test_image.h"
#include "testkit/page_generator.h"

namespace keztfilter {
namespace {

using filtertest::Gradient;
using filtertest::Image;
using filtertest::kTEMK2;
using filtertest::MonoFor;

// Each test states the row-end fill it runs with.
struct Fill {
  explicit Fill(int on) { nPadding = on; }
  ~Fill() { nPadding = 0; }
};

Image Uniform(int width, int height, int value) {
  Image image(width, height, 8);
  image.Paint([&](int, int) { return value; });
  return image;
}

// 8x8 Bayer order scaled to 2..254.
std::vector<uint8_t> BayerMatrix() {
  static const int order[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
  std::vector<uint8_t> m(64);
  for (int i = 0; i < 64; ++i) m[i] = static_cast<uint8_t>(order[i] * 4 + 2);
  return m;
}

KEZT_S_SQVREX Sqvr(int K, int W, int B, int H, int D, const KEZT_S_IMAGEINFO* ref) {
  return KEZT_S_SQVREX{36, K, W, B, H, D, 1, const_cast<KEZT_S_IMAGEINFO*>(ref)};
}

const KEZT_S_ERROR_DIFFUSION kNarrowClip = {20, 1, 2, 200, 40};
const KEZT_S_ERROR_DIFFUSION kNarrowNoClip = {20, 1, 0, 200, 40};
const KEZT_S_ERROR_DIFFUSION kWideNoClip = {20, 2, 0, 200, 40};

// Share of light pixels in columns [x0, x1) of a 1-bit page.
double LightShare(Image& mono, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < mono.info.nHeight; ++y)
    for (int x = x0; x < x1; ++x) n += mono.Bit(x, y);
  return static_cast<double>(n) / ((x1 - x0) * mono.info.nHeight);
}

TEST(FixThreshold, LightAtOrAboveTheThreshold) {
  Fill fill(0);
  for (int t : {0, 1, 128, 255, 256}) {
    SCOPED_TRACE(t);
    Image in = Gradient();
    Image out = MonoFor(in);
    ASSERT_EQ(FixThreshold(&in.info, &out.info, t), 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 256; ++x) ASSERT_EQ(out.Bit(x, y), x >= t ? 1 : 0) << x;
  }
}

TEST(RowEnd, FillSetsTheBitsPastTheLastPixelElseTheyKeepOrClear) {
  // Width 10: the second byte of a row holds 2 pixels and 6 spare bits.
  Image in = Uniform(10, 3, 0);
  const std::vector<uint8_t> dither(64, 255);
  const KEZT_S_SQVREX sqvr = Sqvr(1000, 8, 128, 0, 0, &in.info);
  for (int method = 0; method < 4; ++method) {
    for (int fillOn : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " fill " << fillOn);
      Fill fill(fillOn);
      Image out = MonoFor(in, 0x15);
      int rc = -99;
      if (method == 0) rc = FixThreshold(&in.info, &out.info, 128);
      if (method == 1) rc = Dither(&in.info, &out.info, dither.data());
      if (method == 2) rc = ErrorDiffusion(&in.info, &out.info, &kNarrowClip, 0);
      if (method == 3) rc = SimpleQVR(&in.info, &out.info, &sqvr, nullptr, 0, 1, 0);
      ASSERT_EQ(rc, 0);
      const uint8_t expected = fillOn ? 0x3F : (method == 3 ? 0x00 : 0x15);
      for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(out.Row(y)[0], 0x00);
        EXPECT_EQ(out.Row(y)[1], expected);
      }
    }
  }
}

TEST(Dither, MatrixThresholdsTileThePage) {
  Fill fill(0);
  const std::vector<uint8_t> m = BayerMatrix();
  // A uniform page lights exactly the matrix cells at or below its value.
  for (int v : {0, 2, 100, 128, 253, 255}) {
    SCOPED_TRACE(v);
    Image in = Uniform(16, 16, v);
    Image out = MonoFor(in);
    ASSERT_EQ(Dither(&in.info, &out.info, m.data()), 0);
    int cells = 0;
    for (uint8_t t : m) cells += t <= v;
    EXPECT_EQ(out.CountLight(), 4 * cells);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(out.Bit(x, y), out.Bit(x % 8, y % 8));
  }
  // On a gradient the share of light pixels grows with the value.
  Image in = Gradient(16);
  Image out = MonoFor(in);
  ASSERT_EQ(Dither(&in.info, &out.info, m.data()), 0);
  double last = -1;
  for (int x0 = 0; x0 < 256; x0 += 32) {
    const double share = LightShare(out, x0, x0 + 32);
    EXPECT_GT(share, last);
    EXPECT_NEAR(share, (x0 + 16) / 256.0, 0.07);
    last = share;
  }
  EXPECT_EQ(Dither(&in.info, &out.info, nullptr), KEZT_C_ERR_PARAMETER);
}

TEST(SimpleQVR, EveryPixelFlatKeepsTheBaseThreshold) {
  Fill fill(0);
  Image in = Gradient();
  for (int variant : {0, 1}) {
    SCOPED_TRACE(variant);
    Image curve = MonoFor(in), fixed = MonoFor(in);
    const KEZT_S_SQVREX p = Sqvr(1000, 3, 90, 20, 20, &in.info);
    ASSERT_EQ(SimpleQVR(&in.info, &curve.info, &p, nullptr, 0, variant, 0), 0);
    // Variant 1 compares with T = B; variant 0 tests value + B - T >= 128.
    ASSERT_EQ(FixThreshold(&in.info, &fixed.info, variant ? 90 : 128), 0);
    EXPECT_EQ(curve.pixels, fixed.pixels);
  }
}

// The banded curve pixel by pixel, as written: each threshold from its left
// and upper neighbours' and the window's range and mid value.
std::vector<int> ReferenceCurveBits(const Image& in, const KEZT_S_SQVREX& p, const uint8_t* tone, int radius) {
  const int w = in.info.nWidth, h = in.info.nHeight;
  const KEZT_S_IMAGEINFO& info = in.info;
  auto at = [&](int x, int y) { return static_cast<int>(info.pImageData[y * info.nBytesPerLine + x]); };
  std::vector<int> above(w, p.nBase), bits;
  for (int y = 0; y < h; ++y) {
    int left = p.nBase;
    for (int x = 0; x < w; ++x) {
      int hi = 0, lo = 255;
      for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy)
        for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
          hi = std::max(hi, at(xx, yy));
          lo = std::min(lo, at(xx, yy));
        }
      int mid = (hi + lo) >> 1;
      if (tone != nullptr) mid = tone[10 + mid];
      const int sum = left + above[x];
      const int t = hi - lo < p.nContrast ? (sum * 8) / 16 : (p.nWeight * sum + (8 - p.nWeight) * 2 * mid) / 16;
      const int T = p.nBase < t ? std::max(p.nBase, t - p.nLower) : std::min(p.nBase, t + p.nUpper);
      above[x] = left = T;
      bits.push_back(at(x, y) >= T);
    }
  }
  return bits;
}

// The curve runs two rows side by side, with a shift for the division and a
// sum for the band where the record allows: every record and page shape
// gives the bits of the plain recurrence.
TEST(SimpleQVR, BandedCurveGivesThePlainRecurrencesBits) {
  Fill fill(0);
  std::vector<uint8_t> tone(10 + 256);
  for (int i = 0; i < 256; ++i) tone[10 + i] = static_cast<uint8_t>((i * 3) / 4 + 20);
  const struct {
    int K, W, B, H, D;
    bool tone;
  } records[] = {{40, 4, 128, 40, 40, false}, {20, 6, 110, 10, 60, true}, {60, 0, 90, 0, 0, false},
                 {40, 4, -20, 40, 40, false}, {40, 4, 128, -5, 30, false}, {10, 9, 128, 40, 40, false}};
  for (int height : {1, 2, 7, 8}) {
    Image in(37, height, 8);
    in.Paint([](int x, int y) { return (x * 7 + y * 13) % 50 + ((x / 5 + y / 3) % 2 ? 150 : 30); });
    for (const auto& r : records) {
      for (int wide : {0, 1}) {
        SCOPED_TRACE(testing::Message() << height << " rows, B " << r.B << " H " << r.H << " W " << r.W
                                        << (r.tone ? " tone" : "") << " wide " << wide);
        const KEZT_S_SQVREX p = Sqvr(r.K, r.W, r.B, r.H, r.D, &in.info);
        Image out = MonoFor(in);
        ASSERT_EQ(SimpleQVR(&in.info, &out.info, &p, r.tone ? tone.data() : nullptr, wide, 1, 0), 0);
        const std::vector<int> expected = ReferenceCurveBits(in, p, r.tone ? tone.data() : nullptr, wide ? 2 : 1);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < 37; ++x) ASSERT_EQ(out.Bit(x, y), expected[y * 37 + x]) << x << "," << y;
      }
    }
  }
}

TEST(SimpleQVR, FullNeighbourWeightIgnoresTheLocalMidValue) {
  Fill fill(0);
  Image in = Gradient();
  Image curve = MonoFor(in), fixed = MonoFor(in);
  const KEZT_S_SQVREX p = Sqvr(0, 8, 100, 30, 30, &in.info);
  ASSERT_EQ(SimpleQVR(&in.info, &curve.info, &p, nullptr, 0, 1, 0), 0);
  ASSERT_EQ(FixThreshold(&in.info, &fixed.info, 100), 0);
  EXPECT_EQ(curve.pixels, fixed.pixels);
}

TEST(SimpleQVR, MidValueFollowsTheLocalRangeAndTheToneBlock) {
  // W 0, no band: T is the local mid value (max + min) / 2 of the 3x3 range,
  // which on a gradient equals the pixel itself: every pixel is light.
  Fill fill(0);
  Image in = Gradient();
  Image out = MonoFor(in);
  const KEZT_S_SQVREX p = Sqvr(0, 0, 128, 0, 0, &in.info);
  ASSERT_EQ(SimpleQVR(&in.info, &out.info, &p, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(out.CountLight(), 256 * 8);

  // A tone block that inverts the mid value: T = 255 - x.
  std::vector<uint8_t> tone(10 + 256);
  for (int i = 0; i < 256; ++i) tone[10 + i] = static_cast<uint8_t>(255 - i);
  ASSERT_EQ(SimpleQVR(&in.info, &out.info, &p, tone.data(), 0, 1, 0), 0);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(out.Bit(x, 3), x >= 128 ? 1 : 0) << x;
}

TEST(SimpleQVR, TEMK2JudgesFlatnessByEdgeDifferences) {
  // A dark dot in a field of 200: its 3x3 range (200) passes K = 100, so the
  // plain rule finds edges there and T drops to the mid value 100, lighting
  // the field. Its edge differences stay below 8 x K, so under the TEMK2 rule
  // every pixel is flat, T stays B = 220 and the whole field is dark.
  Fill fill(0);
  Image in(16, 16, 8);
  in.Paint([](int x, int y) { return x == 8 && y == 8 ? 0 : 200; });
  const KEZT_S_SQVREX p = Sqvr(100, 0, 220, 0, 0, &in.info);
  Image plain = MonoFor(in), temk2 = MonoFor(in);
  ASSERT_EQ(SimpleQVR(&in.info, &plain.info, &p, nullptr, 0, 1, 0), 0);
  ASSERT_EQ(SimpleQVR(&in.info, &temk2.info, &p, nullptr, 0, 1, kTEMK2), 0);
  EXPECT_EQ(temk2.CountLight(), 0);
  EXPECT_EQ(plain.Bit(9, 8), 1);
  EXPECT_EQ(plain.Bit(8, 8), 0);
  EXPECT_EQ(plain.Bit(0, 0), 0);
}

TEST(SimpleQVR, ReferenceImageGivesTheRange) {
  // The range comes from the reference: a flat reference keeps T at B even
  // where the input itself has edges.
  Fill fill(0);
  Image in(16, 4, 8);
  in.Paint([](int x, int) { return x % 2 ? 200 : 60; });
  Image flat = Uniform(16, 4, 90);
  Image out = MonoFor(in);
  const KEZT_S_SQVREX p = Sqvr(5, 0, 100, 0, 0, &flat.info);
  ASSERT_EQ(SimpleQVR(&in.info, &out.info, &p, nullptr, 0, 1, 0), 0);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(out.Bit(x, 2), x % 2) << x;
  // A reference smaller than the output is refused.
  Image small = Uniform(8, 4, 90);
  const KEZT_S_SQVREX bad = Sqvr(5, 0, 100, 0, 0, &small.info);
  EXPECT_EQ(SimpleQVR(&in.info, &out.info, &bad, nullptr, 0, 1, 0), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(SimpleQVR(&in.info, &out.info, nullptr, nullptr, 0, 1, 0), KEZT_C_ERR_PARAMETER);
}

TEST(ErrorDiffusion, SameResultOnEveryRun) {
  Fill fill(0);
  for (const KEZT_S_ERROR_DIFFUSION& r : {kNarrowClip, kNarrowNoClip, kWideNoClip}) {
    for (int variant : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kernel " << r.dwKernel << " variant " << variant);
      Image in = Uniform(64, 32, 128);
      Image first = MonoFor(in), second = MonoFor(in);
      ASSERT_EQ(ErrorDiffusion(&in.info, &first.info, &r, variant), 0);
      rand();  // the generator's state between runs does not matter
      ASSERT_EQ(ErrorDiffusion(&in.info, &second.info, &r, variant), 0);
      EXPECT_EQ(first.pixels, second.pixels);
      EXPECT_NEAR(LightShare(first, 0, 64), 0.5, 0.1);
    }
  }
}

TEST(ErrorDiffusion, LeavesTheProcessGeneratorAlone) {
  Fill fill(0);
  Image in = Uniform(64, 32, 128);
  Image out = MonoFor(in);
  srand(7);
  const int expected = rand();
  srand(7);
  ASSERT_EQ(ErrorDiffusion(&in.info, &out.info, &kWideNoClip, 1), 0);
  EXPECT_EQ(rand(), expected);
}

TEST(ErrorDiffusion, GradientDensityFollowsTheValue) {
  Fill fill(0);
  for (const KEZT_S_ERROR_DIFFUSION& r : {kNarrowNoClip, kWideNoClip}) {
    for (int variant : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kernel " << r.dwKernel << " variant " << variant);
      Image in = Gradient(64);
      Image out = MonoFor(in);
      ASSERT_EQ(ErrorDiffusion(&in.info, &out.info, &r, variant), 0);
      for (int x0 = 16; x0 < 240; x0 += 32) EXPECT_NEAR(LightShare(out, x0, x0 + 32), (x0 + 16) / 255.0, 0.08) << x0;
      EXPECT_LT(LightShare(out, 0, 8), 0.05);
      EXPECT_GT(LightShare(out, 248, 256), 0.9);
    }
  }
}

TEST(ErrorDiffusion, ClippingFixesVeryLightAndVeryDarkPixels) {
  Fill fill(0);
  Image in(97, 41, 8);
  in.Paint([](int x, int y) { return (x * 37 + y * 91) % 256; });
  for (const KEZT_S_ERROR_DIFFUSION& r :
       {kNarrowClip, KEZT_S_ERROR_DIFFUSION{20, 2, 2, 200, 40}}) {
    for (int variant : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kernel " << r.dwKernel << " variant " << variant);
      Image out = MonoFor(in);
      ASSERT_EQ(ErrorDiffusion(&in.info, &out.info, &r, variant), 0);
      for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 97; ++x) {
          if (in.At(x, y) > 200) {
            ASSERT_EQ(out.Bit(x, y), 1) << x << "," << y;
          }
          if (in.At(x, y) < 40) {
            ASSERT_EQ(out.Bit(x, y), 0) << x << "," << y;
          }
        }
    }
  }
}

TEST(ErrorDiffusion, KernelZeroIsWideFromThreeHundredOneDpi) {
  Fill fill(0);
  const KEZT_S_ERROR_DIFFUSION byResolution = {20, 0, 0, 200, 40};
  for (int dpi : {300, 301}) {
    SCOPED_TRACE(dpi);
    Image in = Gradient(32, dpi);
    Image chosen = MonoFor(in), wide = MonoFor(in), narrow = MonoFor(in);
    ASSERT_EQ(ErrorDiffusion(&in.info, &chosen.info, &byResolution, 1), 0);
    ASSERT_EQ(ErrorDiffusionWide(&in.info, &wide.info, &kWideNoClip), 0);
    ASSERT_EQ(ErrorDiffusion(&in.info, &narrow.info, &kNarrowNoClip, 1), 0);
    ASSERT_NE(wide.pixels, narrow.pixels);
    EXPECT_EQ(chosen.pixels, dpi == 301 ? wide.pixels : narrow.pixels);
  }
}

TEST(Binarize, RefusesOutputsThatDoNotFit) {
  Fill fill(0);
  Image in = Uniform(16, 4, 100);
  Image taller(16, 5, 1), wider(17, 4, 1), shortRows(16, 4, 1, 1);
  for (Image* out : {&taller, &wider, &shortRows}) {
    EXPECT_EQ(FixThreshold(&in.info, &out->info, 10), KEZT_C_ERR_PARAMETER);
    EXPECT_EQ(ErrorDiffusion(&in.info, &out->info, &kNarrowClip, 0), KEZT_C_ERR_PARAMETER);
  }
  Image out = MonoFor(in);
  EXPECT_EQ(FixThreshold(nullptr, &out.info, 10), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(FixThreshold(&in.info, nullptr, 10), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(ErrorDiffusion(&in.info, &out.info, nullptr, 0), KEZT_C_ERR_PARAMETER);
}

// Rendered text: dark glyphs on white paper.
Image TextPage() {
  testkit::PageSpec spec;
  spec.width_mm = 50;
  spec.height_mm = 30;
  spec.dpi = 300;
  spec.depth = 8;
  spec.content = testkit::Content::Text;
  spec.text_lines = 4;
  spec.background_color = {255, 255, 255};
  const testkit::Page page = testkit::GeneratePage(spec);
  Image image(page.image.cols, page.image.rows, 8);
  for (int y = 0; y < page.image.rows; ++y)
    for (int x = 0; x < page.image.cols; ++x) image.At(x, y) = page.image.at<uint8_t>(y, x);
  return image;
}

TEST(Binarize, RenderedTextComesOutDarkOnLightTheSameEveryTime) {
  Fill fill(0);
  Image text = TextPage();
  const std::vector<uint8_t> matrix = BayerMatrix();
  const KEZT_S_SQVREX sqvr = Sqvr(40, 4, 128, 40, 40, &text.info);
  int darkPixels = 0;
  for (int y = 0; y < text.info.nHeight; ++y)
    for (int x = 0; x < text.info.nWidth; ++x) darkPixels += text.At(x, y) < 40;
  ASSERT_GT(darkPixels, 1000);

  const char* names[] = {"fixed", "dither", "curve legacy", "curve", "diffusion narrow", "diffusion wide"};
  for (int method = 0; method < 6; ++method) {
    SCOPED_TRACE(names[method]);
    auto run = [&](Image& out) {
      switch (method) {
        case 0: return FixThreshold(&text.info, &out.info, 128);
        case 1: return Dither(&text.info, &out.info, matrix.data());
        case 2: return SimpleQVR(&text.info, &out.info, &sqvr, nullptr, 0, 0, 0);
        case 3: return SimpleQVR(&text.info, &out.info, &sqvr, nullptr, 1, 1, kTEMK2);
        case 4: return ErrorDiffusion(&text.info, &out.info, &kNarrowClip, 1);
        default: return ErrorDiffusionWide(&text.info, &out.info, &kNarrowClip);
      }
    };
    Image first = MonoFor(text), second = MonoFor(text);
    ASSERT_EQ(run(first), 0);
    ASSERT_EQ(run(second), 0);
    EXPECT_EQ(first.pixels, second.pixels);
    // Paper is light and ink is dark: a bit of 1 is a light pixel.
    int paper = 0, paperLight = 0, ink = 0, inkDark = 0;
    for (int y = 0; y < text.info.nHeight; ++y)
      for (int x = 0; x < text.info.nWidth; ++x) {
        const int v = text.At(x, y);
        if (v > 230) ++paper, paperLight += first.Bit(x, y);
        if (v < 40) ++ink, inkDark += 1 - first.Bit(x, y);
      }
    EXPECT_GT(paperLight, paper * 0.99);
    // The dither lights the matrix cells below 40 (10 of 64) even in ink.
    EXPECT_GT(inkDark, ink * (method == 1 ? 0.8 : 0.97));
  }
}

}  // namespace
}  // namespace keztfilter
