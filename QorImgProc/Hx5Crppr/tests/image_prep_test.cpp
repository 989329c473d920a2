/*
 * Checks the pixel helpers that run ahead of edge detection: window means, row and column
 * profiles, gradients, peak tests, tone tables, and reduced or duplicated images. Each test builds
 * a small image or array whose result can be worked out by hand and compares exact integers, so a
 * change in rounding or in end handling shows up. The reducing and copying calls allocate the
 * pixels of their result, and the test releases them with free.
 */
#include "Hx5Crppr/image_prep.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "hx5_test_support.h"

namespace hx5crppr {
namespace {

using hx5_test::OwnedHx5;

TEST(Hx5ImagePrep, WindowMeans) {
  struct Case {
    uint8_t level;
    uint32_t mean;
  };
  // The integer mean is expected to be sum * 41 >> 10, close to a division by 25. Flat blocks keep
  // their level: for 1, 25 * 41 = 1025 gives 1, and for 255, 6375 * 41 = 261375 gives 255.
  for (const Case& c : {Case{255, 255}, Case{1, 1}, Case{2, 2}, Case{100, 100}}) {
    std::vector<uint8_t> block(5 * 5, c.level);
    uint32_t dev = 9, mean = 0;
    GetStDev_Mono(&block[2 * 5 + 2], 5, &dev, &mean, 1);
    EXPECT_EQ(mean, c.mean) << int(c.level);
    EXPECT_EQ(dev, 0u);
    double ddev = 9, dmean = 0;
    GetStDev_Mono(&block[2 * 5 + 2], 5, &ddev, &dmean, 1);
    EXPECT_DOUBLE_EQ(dmean, c.level);
  }
  // RGB: the same channel of the neighbouring pixels.
  std::vector<uint8_t> rgb(5 * 15, 0);
  // Only the middle channel holds 40, so the window has to step three bytes per pixel. Centred on
  // that channel it gives 41000 >> 10 = 40, and centred on the first channel it gives 0.
  for (int i = 0; i < 25; ++i) rgb[(i / 5) * 15 + (i % 5) * 3 + 1] = 40;
  uint32_t dev, mean;
  GetStDev_RGB(&rgb[2 * 15 + 2 * 3 + 1], 15, &dev, &mean, 1);
  EXPECT_EQ(mean, (25u * 40 * 41) >> 10);
  GetStDev_RGB(&rgb[2 * 15 + 2 * 3], 15, &dev, &mean, 1);
  EXPECT_EQ(mean, 0u);
}

TEST(Hx5ImagePrep, RowAndColumnWindowProfiles) {
  OwnedHx5 img(10, 8, 8, 100, 50);
  for (int y = 0; y < 8; ++y) img.at(6, y) = 250;
  std::vector<uint8_t> dev(10, 7), mean(10, 7);
  GetStDevH(img.get(), 3, 0, dev.data(), mean.data());
  EXPECT_EQ(mean[2], 50);
  // The window at column 5 covers columns 3 to 7, so five of its 25 pixels are the bright column
  // 6: 2250 * 41 >> 10 = 90.
  EXPECT_EQ(mean[5], (static_cast<uint32_t>(20 * 50 + 5 * 250) * 41) >> 10);
  // A 5-wide window does not fit at the two outer columns on either side, so they repeat the
  // nearest full window, here columns 2 and 7.
  EXPECT_EQ(mean[0], mean[2]);
  EXPECT_EQ(mean[9], mean[7]);
  // The row started at 7, so 0 shows it was written, even though this window takes in column 6 and
  // is not flat.
  EXPECT_EQ(dev[4], 0);

  // Four pixels wide: no window, only the end copies.
  OwnedHx5 narrow(4, 8, 8, 100, 50);
  std::vector<uint8_t> d(4), m = {1, 2, 3, 4};
  GetStDevH(narrow.get(), 3, 0, d.data(), m.data());
  // The order of the end copies matters. First m[2] = 3 goes to columns 0 and 1, then m[1], by now
  // 3, goes to columns 2 and 3; the right end first would give 2 everywhere.
  EXPECT_EQ(m, (std::vector<uint8_t>{3, 3, 3, 3}));

  std::vector<uint8_t> cdev(8), cmean(8);
  GetStDevV(img.get(), 6, 0, cdev.data(), cmean.data());
  EXPECT_EQ(cmean[4], (static_cast<uint32_t>(20 * 50 + 5 * 250) * 41) >> 10);

  OwnedHx5 colour(10, 8, 24, 100);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      colour.at(x, y, 0) = 10;
      colour.at(x, y, 1) = 20;
      colour.at(x, y, 2) = 30;
    }
  std::vector<uint8_t> rowDev(30), rowMean(30);
  MakeStdData(colour.get(), 0, rowDev.data(), rowMean.data());
  // The interleaved input comes out as one plane after another, so channel c of column x is at c *
  // 10 + x.
  EXPECT_EQ(rowMean[5], 10);
  EXPECT_EQ(rowMean[10 + 5], 20);
  EXPECT_EQ(rowMean[20 + 5], 30);
}

TEST(Hx5ImagePrep, ThreeByThreeMeansAndGradients) {
  OwnedHx5 img(6, 5, 8, 100, 10);
  img.at(2, 2) = 14;  // 94 / 9 -> 10; with 15 beside it 99 / 9 -> 11
  EXPECT_EQ(GetAve_Mono(&img.at(2, 2), 6), 10);
  img.at(3, 2) = 15;
  EXPECT_EQ(GetAve_Mono(&img.at(2, 2), 6), 11);
  std::vector<uint8_t> out(3);
  // Both profiles start at 1, so out[1] is pixel (2, 2) along the row as well as down the column.
  GetAveH(img.get(), 2, 1, 3, out.data());
  EXPECT_EQ(out[1], 11);
  GetAveV(img.get(), 2, 1, 3, out.data());
  EXPECT_EQ(out[1], 11);

  OwnedHx5 colour(5, 5, 24, 100, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) colour.at(x, y, 2) = 90;
  std::vector<uint8_t> planes(9);
  GetAveH(colour.get(), 2, 1, 3, planes.data());
  EXPECT_EQ(planes[0], 0);
  EXPECT_EQ(planes[6 + 1], 90);  // the third plane

  const uint8_t p[5] = {10, 20, 5, 40, 40};
  int g[5] = {9, 9, 9, 9, 9};
  GetGrad(p, g, 5);
  // Inner entries are p[i + 1] - p[i - 1], such as 5 - 10 = -5 at index 1, and the ends are set to
  // 0. The backward form flips the sign but keeps the index order.
  EXPECT_EQ(std::vector<int>(g, g + 5), (std::vector<int>{0, -5, 20, 35, 0}));
  GetGradBck(p, 5, 0, g);
  EXPECT_EQ(std::vector<int>(g, g + 5), (std::vector<int>{0, 5, -20, -35, 0}));
}

TEST(Hx5ImagePrep, PeakTests) {
  struct Case {
    int a, b, c;
    bool nv;
    bool peak;
    int kind;
  };
  // With IsPeak_1 a level run on one side still counts as a peak, but a flat or steadily rising
  // triple does not. The IsPeak_NV cases are accepted with both neighbours at 0 and refused where
  // a neighbour is not. Kind is 1 for a maximum and 0 for a minimum.
  const Case cases[] = {
      {3, 3, 3, false, false, 0}, {3, 3, 1, false, true, 1},   {1, 3, 3, false, true, 1},
      {3, 1, 1, false, true, 0},  {1, 2, 3, false, false, 0},  {-1, 5, 2, true, false, 0},
      {0, -4, 0, true, true, 0},  {0, 4, 0, true, true, 1},    {2, -4, 0, true, false, 0},
  };
  for (const Case& c : cases) {
    const int g[3] = {c.a, c.b, c.c};
    // Starting at 7 shows that kind is written even when there is no peak.
    int kind = 7;
    EXPECT_EQ(c.nv ? IsPeak_NV(g, 1, &kind) : IsPeak_1(g, 1, &kind), c.peak) << c.a << "," << c.b << "," << c.c;
    EXPECT_EQ(kind, c.kind) << c.a << "," << c.b << "," << c.c;
  }
}

TEST(Hx5ImagePrep, ToneTables) {
  const uint8_t row0[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  const uint8_t row15[16] = {228, 230, 232, 233, 235, 237, 239, 240, 242, 244, 246, 247, 249, 251, 253, 255};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(gbyInvG18[i], row0[i]);
    EXPECT_EQ(gbyInvG18[240 + i], row15[i]);
  }
  OwnedHx5 img(4, 1, 8, 100);
  img.at(0, 0) = 127;
  img.at(1, 0) = 254;
  img.at(2, 0) = 0;
  img.at(3, 0) = 255;
  // An exponent of 1 over the full range is not the identity: 127 becomes 128 and 254 becomes 255,
  // while both ends stay put.
  DoGamma(img.get(), 255, 0, 1.0);
  EXPECT_EQ(img.at(0, 0), 128);
  EXPECT_EQ(img.at(1, 0), 255);
  EXPECT_EQ(img.at(2, 0), 0);
  EXPECT_EQ(img.at(3, 0), 255);

  OwnedHx5 step(3, 1, 8, 100);
  step.at(0, 0) = 100;
  step.at(1, 0) = 101;
  step.at(2, 0) = 99;
  // With adjacent limits this acts as a threshold: 100 and below go to 0, 101 goes to 255.
  DoGamma(step.get(), 101, 100, 1.0);  // no ramp
  EXPECT_EQ(step.at(0, 0), 0);
  EXPECT_EQ(step.at(1, 0), 255);
  EXPECT_EQ(step.at(2, 0), 0);

  OwnedHx5 inv(2, 1, 24, 100, 200);
  DoInvGamma(inv.get());
  EXPECT_EQ(inv.at(1, 0, 2), gbyInvG18[200]);
}

TEST(Hx5ImagePrep, ReducedImages) {
  OwnedHx5 src(31, 20, 8, 300);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 31; ++x) src.at(x, y) = static_cast<uint8_t>(x + 40 * (y % 5));

  _HX5IMG third{};
  third.nBitsPerPixel = 8;  // target 0 dpi: 100
  ASSERT_EQ(GetMiniImg(src.get(), &third), 0);
  EXPECT_EQ(third.nXResolution, 100);
  // Sizes round up, 31 / 3 to 11 and 20 / 3 to 7, and every third pixel is taken unaveraged, so
  // (2, 1) comes from (6, 3).
  EXPECT_EQ(third.nWidth, 11);
  EXPECT_EQ(third.nHeight, 7);
  EXPECT_EQ(third.nRoiRight, 10);
  EXPECT_EQ(third.pData[1 * 11 + 2], src.at(6, 3));
  free(third.pData);

  OwnedHx5 two(10, 6, 24, 200);
  for (size_t i = 0; i < two.pixels.size(); ++i) two.pixels[i] = static_cast<uint8_t>(i);
  _HX5IMG half{};
  half.nBitsPerPixel = 24;
  half.nXResolution = half.nYResolution = 100;
  ASSERT_EQ(GetMiniImg(two.get(), &half), 0);
  EXPECT_EQ(half.nWidth, 5);
  EXPECT_EQ(half.nBytesPerLine, 15);
  EXPECT_EQ(half.pData[1 * 15 + 3 + 2], two.at(2, 2, 2));
  free(half.pData);

  // 300 to 200 dpi: resampled, a flat image stays flat.
  OwnedHx5 flat(30, 12, 8, 300, 77);
  _HX5IMG resampled{};
  resampled.nBitsPerPixel = 8;
  resampled.nXResolution = resampled.nYResolution = 200;
  ASSERT_EQ(GetMiniImg(flat.get(), &resampled), 0);
  EXPECT_EQ(resampled.nWidth, 20);
  EXPECT_EQ(resampled.nHeight, 8);
  for (int i = 0; i < resampled.nImageSize; ++i) ASSERT_EQ(resampled.pData[i], 77);
  free(resampled.pData);

  _HX5IMG wrongDepth{};
  wrongDepth.nBitsPerPixel = 24;
  // A target resolution of 0 was accepted above, so the refusal comes from asking for 24 bits from
  // an 8-bit source.
  EXPECT_EQ(GetMiniImg(flat.get(), &wrongDepth), -1);
  OwnedHx5 tiny(5, 5, 8, 300);
  _HX5IMG none{};
  none.nBitsPerPixel = 8;
  none.nXResolution = none.nYResolution = 200;
  EXPECT_EQ(GetMiniImg(tiny.get(), &none), -1);  // too small to resample
  // The header started zeroed and free ignores null, so this also holds when the failed call set
  // no buffer.
  free(none.pData);
}

TEST(Hx5ImagePrep, HalfAndDuplicate) {
  OwnedHx5 src(5, 3, 8, 301);
  for (int i = 0; i < 15; ++i) src.pixels[i] = static_cast<uint8_t>(i);
  _HX5IMG half{};
  ASSERT_EQ(GetHalfImage(src.get(), &half), 0);
  EXPECT_EQ(half.nWidth, 3);
  EXPECT_EQ(half.nHeight, 2);
  // The size rounds up, 5 x 3 to 3 x 2, but the resolution rounds down, 301 to 150. The depth
  // comes from the source, as the target header was left zeroed.
  EXPECT_EQ(half.nXResolution, 150);
  EXPECT_EQ(half.nBitsPerPixel, 8u);
  // Columns 0, 2 and 4 of rows 0 and 2, picked without averaging.
  const uint8_t want[6] = {0, 2, 4, 10, 12, 14};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(half.pData[i], want[i]);
  free(half.pData);

  _HX5IMG copy{};
  ASSERT_EQ(DuplicateImage(src.get(), &copy), 0);
  EXPECT_NE(copy.pData, src.img.pData);
  EXPECT_EQ(copy.nXResolution, 301);
  EXPECT_EQ(copy.pData[14], 14);
  free(copy.pData);
}

}  // namespace
}  // namespace hx5crppr
