// Reductions and half turns.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "reduced_image.h"
#include "test_images.h"

namespace {

using vdltest::MakeImage;
using vdltest::OwnedImage;

// Each pixel holds its own coordinates: x + 16 * y (8-bit).
OwnedImage NumberedXPlus16Y(int w, int h, int dpi) {
  OwnedImage o = MakeImage(w, h, 8, dpi, dpi);
  // Both coordinates must stay below 16 for the values to be unique within a byte. The 9 x 9 pages
  // used here reach 8 + 16 * 8 = 136.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *o.At(x, y) = static_cast<uint8_t>(x + 16 * y);
  return o;
}

// At 300 to 100 dpi the step is 3. Columns 0, 3, ... 300 make 101 and rows 0, 3, 6 make 3, so a
// partial last step still yields a pixel.
TEST(GetMiniImg, KeepsEveryThirdColumnAndRowFromZero) {
  OwnedImage page = MakeImage(301, 7, 24, 300, 300);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 301; ++x) {
      uint8_t* p = page.At(x, y);
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      // The constant third byte shows up any swap of the colour bytes.
      p[2] = 9;
    }
  // The caller chooses depth and colour order before the call; size, resolution, region and buffer
  // are filled in by it.
  _HX5IMG mini{};
  mini.nBitsPerPixel = 24;
  mini.nColorOrder = 1;
  ASSERT_EQ(vdl::GetMiniImg(&page.img, &mini), 0);  // target 0 means 100 dpi
  EXPECT_EQ(mini.nWidth, 101);
  EXPECT_EQ(mini.nHeight, 3);
  // 101 pixels of 3 bytes, with no padding to a multiple of 4.
  EXPECT_EQ(mini.nBytesPerLine, 303);
  EXPECT_EQ(mini.nImageSize, 909);
  EXPECT_EQ(mini.nXResolution, 100);
  EXPECT_EQ(mini.nColorOrder, 1u);
  // The region's right and bottom are the last index inside, not the width and height.
  EXPECT_EQ(mini.nRoiRight, 100);
  EXPECT_EQ(mini.nRoiBottom, 2);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 101; ++i) {
      const uint8_t* p = mini.pData + j * 303 + i * 3;
      // The cast wraps like the source byte did: column 100 comes from x = 300, stored as 44.
      EXPECT_EQ(p[0], static_cast<uint8_t>(3 * i));
      EXPECT_EQ(p[1], 3 * j);
      EXPECT_EQ(p[2], 9);
    }
  // The reduced buffer belongs to the caller and is released with free().
  free(mini.pData);
}

TEST(GetMiniImg, TargetAboveTheSourceIsRefused) {
  OwnedImage page = MakeImage(50, 50, 8, 75, 75);
  _HX5IMG mini{};
  mini.nBitsPerPixel = 8;
  mini.nXResolution = 100;
  mini.nYResolution = 100;
  EXPECT_EQ(vdl::GetMiniImg(&page.img, &mini), -1);
  // A refusal leaves no buffer, so there is nothing to free here.
  EXPECT_EQ(mini.pData, nullptr);
}

TEST(N7744GetMiniImg, TwoOfEveryThreeColumnsAndRows) {
  OwnedImage page = NumberedXPlus16Y(9, 9, 150);
  _HX5IMG mini{};
  mini.nBitsPerPixel = 8;
  ASSERT_EQ(vdl::N7744_GetMiniImg(&page.img, &mini), 0);
  EXPECT_EQ(mini.nWidth, 6);
  EXPECT_EQ(mini.nHeight, 6);
  EXPECT_EQ(mini.nXResolution, 100);
  EXPECT_EQ(mini.nYResolution, 100);
  // Going from 150 to 100 dpi drops indexes 2, 5 and 8. Output pixel (2, 1) is source pixel (3,
  // 1), with the value 3 + 16 = 19.
  const int kept[] = {0, 1, 3, 4, 6, 7};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mini.pData[j * 6 + i], kept[i] + 16 * kept[j]);
  free(mini.pData);

  // A 200 dpi source is refused, although 200 to 100 would be an even step of 2.
  OwnedImage other = NumberedXPlus16Y(9, 9, 200);
  _HX5IMG refused{};
  refused.nBitsPerPixel = 8;
  EXPECT_EQ(vdl::N7744_GetMiniImg(&other.img, &refused), -1);
}

TEST(Rotation180, ThreeByThreeGreyIsReversed) {
  OwnedImage o = MakeImage(3, 3, 8, 100, 100);
  for (int i = 0; i < 9; ++i) o.bytes[i] = static_cast<uint8_t>(i + 1);
  vdl::rotation180(&o.img);
  EXPECT_EQ(o.bytes, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

// With an odd height the middle row has no partner and must be reversed within itself: its first
// bytes 10, 11 become 11, 10.
TEST(Rotation180, OddColourHeightKeepsByteOrderAndPadding) {
  // 2 x 3 pixels, rows padded to 8 bytes.
  OwnedImage o = MakeImage(2, 3, 24, 100, 100, 0, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) {
      uint8_t* p = o.At(x, y);
      p[0] = static_cast<uint8_t>(10 * y + x);
      p[1] = 100;
      p[2] = 200;
    }
  // Each row's padding gets its own mark. The marks must stay in their rows while the pixels move.
  for (int y = 0; y < 3; ++y) o.bytes[y * 8 + 6] = o.bytes[y * 8 + 7] = static_cast<uint8_t>(0xE0 + y);
  vdl::rotation180(&o.img);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) {
      const uint8_t* p = o.At(x, y);
      // Pixel (0, 0) receives the old (1, 2), which is 21.
      EXPECT_EQ(p[0], 10 * (2 - y) + (1 - x));
      EXPECT_EQ(p[1], 100);
      EXPECT_EQ(p[2], 200);
    }
  for (int y = 0; y < 3; ++y) EXPECT_EQ(o.bytes[y * 8 + 6], 0xE0 + y);
}

TEST(Rotation180, PointsInBothFramesAndPositions) {
  OwnedImage o = MakeImage(100, 50, 8, 100, 100);
  // With flag 0, y counts rows downwards: x becomes 99 - 10 = 89 and y becomes 49 - 5 = 44. With
  // flag 1, y is negative below the top, so -5 becomes -(49 - 5) = -44.
  tagPOINT rows{10, 5};
  vdl::rotation180_pt(rows, &o.img, 0);
  EXPECT_EQ(rows.x, 89);
  EXPECT_EQ(rows.y, 44);
  tagPOINT yUp{10, -5};
  vdl::rotation180_pt(yUp, &o.img, 1);
  EXPECT_EQ(yUp.x, 89);
  EXPECT_EQ(yUp.y, -44);

  _HX5DOCPOS pos{};
  pos.dSkew = 1.5;
  pos.pt[0] = {10, -5};   // UL
  pos.pt[1] = {12, -40};  // DL
  pos.pt[2] = {80, -42};  // DR
  pos.pt[3] = {78, -7};   // UR
  // Corners are mapped and also trade places, 0 with 2 and 1 with 3, so that each index keeps its
  // meaning. The old DR (80, -42) becomes UL (19, -7).
  vdl::rotation180_pt4(&pos, &o.img, 1);
  EXPECT_EQ(pos.dSkew, 1.5);
  // New upper-left: the old lower-right mapped, and so on.
  EXPECT_EQ(pos.pt[0].x, 19);
  EXPECT_EQ(pos.pt[0].y, -7);
  EXPECT_EQ(pos.pt[1].x, 21);
  EXPECT_EQ(pos.pt[1].y, -42);
  EXPECT_EQ(pos.pt[2].x, 89);
  EXPECT_EQ(pos.pt[2].y, -44);
  EXPECT_EQ(pos.pt[3].x, 87);
  EXPECT_EQ(pos.pt[3].y, -9);
}

// The low four bits swap in pairs, 1 with 2 and 4 with 8, so 5 (1 + 4) becomes 10 (2 + 8). Higher
// bits are dropped, as 16 gives 0 and 0x35 gives 10, while the negative value passes through
// unchanged.
TEST(Rotation180, ConditionWords) {
  const struct {
    int in, out;
  } cases[] = {{5, 10}, {16, 0}, {0, 0}, {-4, -4}, {1, 2}, {2, 1}, {15, 15}, {0x35, 10}};
  for (const auto& c : cases) {
    int v = c.in;
    vdl::rotation180_CondFlag(&v);
    EXPECT_EQ(v, c.out) << c.in;
  }
}

}  // namespace
