/*
 * Checks that image buffers get the right size and contents and that pixel access respects the
 * image bounds. AllocImage and AllocMem report through a status, 0 for success, while the pixel
 * calls return a bool. Buffers obtained from AllocImage and CloneImage belong to the caller, so
 * the tests hand them to FreeMem.
 */
#include "Deskew/image_buffers.h"

#include <gtest/gtest.h>

#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

TEST(ImageBuffers, AllocImagePacksRowsByDepth) {
  struct Case {
    int bits, width, bytesPerLine;
  };
  // Rows are packed to whole bytes with no further padding: 13 one-bit pixels need 2 bytes, and 13
  // pixels of 24 bits need 39, not 40.
  for (const Case& c : {Case{1, 13, 2}, Case{8, 13, 13}, Case{24, 13, 39}}) {
    I3ipImageInfo img{};
    img.bitsPerPixel = static_cast<uint8_t>(c.bits);
    img.width = c.width;
    img.height = 3;
    ASSERT_EQ(AllocImage(&img), 0);
    EXPECT_EQ(img.bytesPerLine, static_cast<uint32_t>(c.bytesPerLine));
    EXPECT_EQ(img.dataSize, static_cast<uint32_t>(3 * c.bytesPerLine));
    for (uint32_t i = 0; i < img.dataSize; ++i) ASSERT_EQ(img.data[i], 0);
    FreeMem(img.data);
  }
}

TEST(ImageBuffers, AllocMemRefusesANegativeSize) {
  // Starts non-null so that the check below proves a refused request resets the pointer.
  uint8_t* p = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(AllocMem(&p, -1), 34);
  EXPECT_EQ(p, nullptr);
  FreeMem(nullptr);
}

TEST(ImageBuffers, PixelAccessStaysInsideTheImage) {
  OwnedImage gray(5, 4, 8, 200);
  uint8_t v = 7;
  EXPECT_TRUE(SetPixelValue(gray.get(), tagPOINT{4, 3}, &v));
  uint8_t got = 0;
  EXPECT_TRUE(GetPixelValue(gray.get(), _EDGE{4, 3, 0}, &got));
  EXPECT_EQ(got, 7);
  // A marker value: the refused reads below must leave it as it is.
  got = 99;
  EXPECT_FALSE(GetPixelValue(gray.get(), tagPOINT{5, 0}, &got));  // x = width
  EXPECT_FALSE(GetPixelValue(gray.get(), _EDGE{0, 4, 0}, &got));
  EXPECT_FALSE(GetPixelValue(gray.get(), _EDGE{-1, 0, 0}, &got));
  EXPECT_FALSE(SetPixelValue(gray.get(), _EDGE{0, -1, 0}, &v));
  EXPECT_EQ(got, 99);

  OwnedImage color(3, 2, 24, 200);
  const uint8_t rgb[3] = {1, 2, 3};
  EXPECT_TRUE(SetPixelValue(color.get(), _EDGE{2, 1, 0}, rgb));
  EXPECT_EQ(color.at(2, 1, 0), 1);
  EXPECT_EQ(color.at(2, 1, 2), 3);
  uint8_t back[3] = {};
  EXPECT_TRUE(GetPixelValue(color.get(), tagPOINT{2, 1}, back));
  EXPECT_EQ(back[1], 2);
}

TEST(ImageBuffers, DiagonalAndClone) {
  OwnedImage img(3, 4, 8, 200, 9);
  EXPECT_EQ(GetDiagonalLength(img.get()), 5);
  // The squares sum to 2e10, beyond 32 bits, and the root 141421.36 comes back as 141421.
  I3ipImageInfo wide{};  // no buffer needed for the length
  wide.width = 100000;
  wide.height = 100000;
  EXPECT_EQ(GetDiagonalLength(&wide), 141421);

  I3ipImageInfo copy;
  ASSERT_EQ(CloneImage(img.get(), &copy), 0);
  EXPECT_NE(copy.data, img.info.data);
  EXPECT_EQ(copy.width, 3u);
  EXPECT_EQ(copy.data[11], 9);
  FreeMem(copy.data);
}

}  // namespace
}  // namespace deskew
