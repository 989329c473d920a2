// Page merging and the half turns, on tiny images with known pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <vector>

#include "Merge/merge_image.h"

namespace {

using namespace qorimg_merge;

// A malloc'd image whose pixel (x, y) byte k is value(x, y, k).
struct Image {
  I3ipImageInfo info{};
  // Rows are rounded up to whole bytes and no further: 9 one-bit pixels take 2 bytes and 5 pixels
  // of 24 bits take 15.
  Image(uint32_t width, uint32_t height, uint8_t bits) {
    info.size = 40;
    info.bitsPerPixel = bits;
    info.resolution = 300;
    info.width = width;
    info.height = height;
    info.bytesPerLine = (bits * width + 7) / 8;
    info.dataSize = info.bytesPerLine * height;
    // At least one byte is requested, because calloc may return null for a size of 0.
    info.data = static_cast<uint8_t*>(calloc(info.dataSize ? info.dataSize : 1, 1));
  }
  // Frees whatever buffer info holds at the end, which need not be the one allocated above if the
  // code under test replaced it.
  ~Image() { free(info.data); }
  // A copy would share the pixel buffer and free it a second time.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  uint8_t* Row(uint32_t y) { return info.data + y * info.bytesPerLine; }
  // The leftmost pixel is the highest bit of its byte: x = 9 lands in byte 1 with mask 0x40.
  void SetBit(uint32_t x, uint32_t y, bool on) {
    uint8_t& b = Row(y)[x / 8];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    b = on ? (b | mask) : (b & ~mask);
  }
};

bool Bit(const I3ipImageInfo& im, uint32_t x, uint32_t y) {
  return (im.data[y * im.bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
}

// Owns the buffer MergeImage hands out.
struct Out {
  I3ipImageInfo info{};
  // A refused merge leaves data null, which free accepts, so this holds for failures too.
  ~Out() { free(info.data); }
};

// Neighbouring pixels differ by 1 and neighbouring rows by 3, so a shift in either direction
// breaks the comparison.
void FillGray(Image& im, uint8_t base) {
  for (uint32_t y = 0; y < im.info.height; ++y)
    for (uint32_t x = 0; x < im.info.width; ++x) im.Row(y)[x] = static_cast<uint8_t>(base + x + 3 * y);
}

TEST(MergeImage, StackedWithDifferentWidthsPadsTheNarrowerWithFill) {
  struct Case {
    int mode;
    bool white;
  } cases[] = {{0, true}, {0, false}, {1, true}};
  for (const Case& c : cases) {
    Image first(100, 4, 8), second(80, 3, 8);
    FillGray(first, 0);
    FillGray(second, 100);
    Out out;
    ASSERT_EQ(MergeImage(&first.info, &second.info, c.mode, false, c.white, &out.info), 0);
    EXPECT_EQ(out.info.width, 100u);
    EXPECT_EQ(out.info.height, 7u);
    EXPECT_EQ(out.info.bytesPerLine, 100u);
    EXPECT_EQ(out.info.dataSize, 700u);
    EXPECT_EQ(out.info.resolution, 300);
    // Mode 0 puts the 4 rows of the first image on top, so the second starts at row 4. Mode 1 puts
    // the 3 rows of the second on top, so the first starts at row 3.
    const uint32_t secondTop = c.mode == 0 ? 4 : 0;
    const uint32_t firstTop = c.mode == 0 ? 0 : 3;
    for (uint32_t y = 0; y < 3; ++y) {
      const uint8_t* row = out.info.data + (secondTop + y) * 100;
      EXPECT_EQ(0, memcmp(row, second.Row(y), 80));
      for (int x = 80; x < 100; ++x) ASSERT_EQ(row[x], c.white ? 0xFF : 0x00) << c.mode;
    }
    for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(0, memcmp(out.info.data + (firstTop + y) * 100, first.Row(y), 100));
  }
}

TEST(MergeImage, SideBySideWithDifferentHeightsLengthensTheShorter) {
  // Mode 2 puts the first image on the left, and 3 puts the second there. Mode 7 must behave like
  // 3.
  for (int mode : {2, 3, 7}) {
    Image first(5, 50, 24), second(4, 60, 24);
    // The first pattern stops at 250 and the second runs from 1 to 13, so no image byte can be
    // mistaken for the 0xFF fill.
    for (uint32_t i = 0; i < first.info.dataSize; ++i) first.info.data[i] = static_cast<uint8_t>(i % 251);
    for (uint32_t i = 0; i < second.info.dataSize; ++i) second.info.data[i] = static_cast<uint8_t>(i % 13 + 1);
    Out out;
    ASSERT_EQ(MergeImage(&first.info, &second.info, mode, false, true, &out.info), 0);
    EXPECT_EQ(out.info.width, 9u);
    EXPECT_EQ(out.info.height, 60u);
    EXPECT_EQ(out.info.bytesPerLine, 27u);
    const I3ipImageInfo& left = mode == 2 ? first.info : second.info;
    const I3ipImageInfo& right = mode == 2 ? second.info : first.info;
    for (uint32_t y = 0; y < 60; ++y) {
      const uint8_t* row = out.info.data + y * 27;
      for (uint32_t k = 0; k < 27; ++k) {
        // The seam lies at the left image's row length: byte 15 when the first image is on the
        // left, byte 12 when the second is.
        const bool inLeft = k < left.bytesPerLine;
        const I3ipImageInfo& part = inLeft ? left : right;
        const uint32_t off = inLeft ? k : k - left.bytesPerLine;
        // Below the shorter image's last row its part of the joined row must be white.
        const uint8_t expected = y < part.height ? part.data[y * part.bytesPerLine + off] : 0xFF;
        ASSERT_EQ(row[k], expected) << "mode " << mode << " row " << y << " byte " << k;
      }
    }
  }
}

TEST(MergeImage, OneBitSideBySideJoinsAtAnUnalignedSeam) {
  // The 9 pixels of the first image end one bit into the second byte, so each row of the second
  // has to be shifted to fill the remaining 7 bits.
  Image first(9, 3, 1), second(7, 3, 1);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 9; ++x) first.SetBit(x, y, (x + y) % 3 == 0);
    for (uint32_t x = 0; x < 7; ++x) second.SetBit(x, y, (x * 5 + y) % 4 < 2);
  }
  Out out;
  ASSERT_EQ(MergeImage(&first.info, &second.info, 2, false, true, &out.info), 0);
  EXPECT_EQ(out.info.width, 16u);
  EXPECT_EQ(out.info.bytesPerLine, 2u);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(Bit(out.info, x, y), Bit(first.info, x, y));
    for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(Bit(out.info, 9 + x, y), Bit(second.info, x, y)) << x;
  }
}

TEST(MergeImage, OneBitAlignedSeamConcatenatesBytes) {
  Image first(8, 2, 1), second(8, 2, 1);
  first.Row(0)[0] = 0xA5;
  first.Row(1)[0] = 0x3C;
  second.Row(0)[0] = 0x0F;
  second.Row(1)[0] = 0xF1;
  Out out;
  ASSERT_EQ(MergeImage(&first.info, &second.info, 2, false, false, &out.info), 0);
  const uint8_t expected[] = {0xA5, 0x0F, 0x3C, 0xF1};
  ASSERT_EQ(out.info.dataSize, 4u);
  EXPECT_EQ(0, memcmp(out.info.data, expected, 4));
}

TEST(MergeImage, BothSidesBlankGiveABlankPage) {
  for (bool white : {true, false}) {
    // The sizes differ, so the narrower page is also padded. With matching fill the result must be
    // uniform over 30 by 22 pixels, padding included.
    Image first(30, 10, 8), second(20, 12, 8);
    const uint8_t blank = white ? 0xFF : 0x00;
    memset(first.info.data, blank, first.info.dataSize);
    memset(second.info.data, blank, second.info.dataSize);
    Out out;
    ASSERT_EQ(MergeImage(&first.info, &second.info, 1, true, white, &out.info), 0);
    EXPECT_EQ(out.info.width, 30u);
    EXPECT_EQ(out.info.height, 22u);
    for (uint32_t i = 0; i < out.info.dataSize; ++i) ASSERT_EQ(out.info.data[i], blank);
  }
}

TEST(MergeImage, WideningOneBitWithWhiteSetsThePadBitsOfTheInput) {
  Image first(16, 1, 1), second(5, 1, 1);
  Out out;
  ASSERT_EQ(MergeImage(&first.info, &second.info, 0, false, true, &out.info), 0);
  // The merge writes to its input here: the 5 pixels stay 0 and the spare bits become 1, giving
  // 0x07. Otherwise a black stripe would remain between the page and the white padding.
  EXPECT_EQ(second.info.data[0], 0x07);  // low 3 bits past the 5 pixels
  // The output rows are 2 bytes long, so the second image starts at byte 2 and byte 3 is pure
  // padding.
  EXPECT_EQ(out.info.data[2], 0x07);
  EXPECT_EQ(out.info.data[3], 0xFF);
}

TEST(MergeImage, RotateSecondTurnsTheSecondInPlaceBeforeJoining) {
  Image first(3, 3, 24), second(3, 3, 24);
  // Byte values equal their offsets, so the expected rows can be read as source positions: row 0
  // must receive bytes 18 to 26, the last row, with its pixels in reverse order.
  for (uint32_t i = 0; i < 27; ++i) second.info.data[i] = static_cast<uint8_t>(i);
  Out out;
  ASSERT_EQ(MergeImage(&first.info, &second.info, 0, true, true, &out.info), 0);
  // Odd height: the middle row reversed pixel by pixel, bytes kept in order.
  const uint8_t middle[] = {15, 16, 17, 12, 13, 14, 9, 10, 11};
  EXPECT_EQ(0, memcmp(second.Row(1), middle, 9));
  const uint8_t top[] = {24, 25, 26, 21, 22, 23, 18, 19, 20};
  EXPECT_EQ(0, memcmp(second.Row(0), top, 9));
  EXPECT_EQ(0, memcmp(out.info.data + 3 * 9, top, 9));
}

TEST(MergeImage, RejectsMismatchedDepthsAndNegativeModes) {
  Image first(4, 4, 8), second(4, 4, 24);
  Out out;
  EXPECT_NE(MergeImage(&first.info, &second.info, 0, false, true, &out.info), 0);
  EXPECT_EQ(out.info.data, nullptr);
  // The depths agree this time, so the refusal can be put down to the mode of -1 alone.
  Image third(4, 4, 8);
  EXPECT_NE(MergeImage(&first.info, &third.info, -1, false, true, &out.info), 0);
  EXPECT_EQ(out.info.data, nullptr);
}

TEST(FlipImage, EightBitEvenHeightIsAHalfTurn) {
  Image im(3, 2, 8);
  const uint8_t src[] = {1, 2, 3, 4, 5, 6};
  memcpy(im.info.data, src, 6);
  ASSERT_EQ(FlipImage(&im.info), 0);
  const uint8_t expected[] = {6, 5, 4, 3, 2, 1};
  EXPECT_EQ(0, memcmp(im.info.data, expected, 6));
}

TEST(RotateImageBW180, EveryPixelGoesToTheOppositeCorner) {
  // The widths cover a full byte, 5 pixels in the last of two bytes, a single pixel, and 1 pixel
  // in the last of three bytes. With spare bits a plain byte reversal is not enough, and the odd
  // height of 5 also leaves a middle row to be turned within itself.
  for (uint32_t width : {8u, 13u, 1u, 17u}) {
    Image im(width, 5, 1);
    // Kept apart from the image, because the rotation overwrites its source.
    std::vector<std::vector<bool>> truth(5, std::vector<bool>(width));
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        truth[y][x] = (x * 7 + y * 3) % 5 < 2;
        im.SetBit(x, y, truth[y][x]);
      }
    ASSERT_EQ(RotateImageBW180(&im.info), 0);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < width; ++x)
        ASSERT_EQ(Bit(im.info, x, y), truth[4 - y][width - 1 - x]) << width << " " << x << "," << y;
  }
}

TEST(RotateImageBW180, ShortBufferIsReplacedAndTheOldOneLeftToItsOwner) {
  Image im(10, 2, 1);
  im.SetBit(0, 0, true);
  // Remembered because the rotation swaps in a new buffer without freeing this one. The test
  // releases it at the end, and the Image destructor frees the replacement.
  uint8_t* old = im.info.data;
  im.info.dataSize = 1;  // claims less than the rotated image needs
  ASSERT_EQ(RotateImageBW180(&im.info), 0);
  ASSERT_NE(im.info.data, old);
  // 10 pixels take 2 bytes a row, and 2 rows make 4, more than the single byte claimed.
  EXPECT_EQ(im.info.dataSize, 4u);
  // The pixel set at (0, 0) ends up in the opposite corner of the 10 by 2 image.
  EXPECT_TRUE(Bit(im.info, 9, 1));
  free(old);
}

TEST(RotateImageBW180, RefusesOtherDepths) {
  Image im(4, 4, 8);
  EXPECT_EQ(RotateImageBW180(&im.info), kNotOneBit);
}

}  // namespace
