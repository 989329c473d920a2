// Analysis images, the quality-check canvas, conversions and small helpers.
#include <gtest/gtest.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/working_images.h"
#include "crop_test_support.h"

namespace {

using namespace keztcrp;
using croptest::Image;

// Runs one of the two analysis entry points in its constructor and keeps the return code for the
// test to check. The -1 start values let a test see whether an output was written at all. The
// destructor frees the pixels only after a successful call that reported its own buffer. After a
// refused call `allocated` may still be -1, so `rc` has to be tested too.
struct Analysis {
  _HX5IMG img{};
  double scale = -1;
  int allocated = -1;
  int rc = 0;
  explicit Analysis(const _HX5IMG& src, bool canvas = false) {
    rc = canvas ? GetImg4Anlz4Krnk(&src, &img, &scale, &allocated) : GetImg4Anlz(&src, &img, &scale, &allocated);
  }
  ~Analysis() {
    if (rc == 0 && allocated) free(img.pData);
  }
  // Rows are found through the stride, and a 24-bit pixel takes three bytes, with `c` picking the
  // channel.
  uint8_t At(int x, int y, int c = 0) const {
    return img.pData[int64_t{y} * img.nBytesPerLine + x * (img.nBitsPerPixel == 24 ? 3 : 1) + c];
  }
};

TEST(AnalysisImage, ThreeHundredDpiSharesThePixels) {
  Image page(30, 20, 8, 300);
  Analysis a(page.hx5);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.scale, 1.0);
  EXPECT_EQ(a.allocated, 0);
  EXPECT_EQ(a.img.pData, page.hx5.pData);
}

TEST(AnalysisImage, AboveThreeHundredDecimatesOddSizesUp) {
  // Both sizes are odd, so halving has to round up: 2001 gives 1001 columns and 5 gives 3 rows,
  // while 301 dpi rounds down to 150. A row is then 1001 * 3 = 3003 bytes.
  Image page(2001, 5, 24, 301);
  for (int x = 0; x < 2001; ++x) page.At(x, 4, 1) = static_cast<uint8_t>(x);
  Analysis a(page.hx5);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.scale, 0.5);
  EXPECT_EQ(a.img.nWidth, 1001);
  EXPECT_EQ(a.img.nHeight, 3);
  EXPECT_EQ(a.img.nXResolution, 150);
  EXPECT_EQ(a.img.nBytesPerLine, 3003);
  // Output (7, 2) comes from source (14, 4), in the only painted row, which also shows that the
  // odd last row is kept.
  EXPECT_EQ(a.At(7, 2, 1), 14);
}

TEST(AnalysisImage, BelowHundredFiftyReplicates) {
  Image page(3, 2, 8, 100);
  page.At(1, 1) = 9;
  Analysis a(page.hx5);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.scale, 2.0);
  EXPECT_EQ(a.img.nWidth, 6);
  EXPECT_EQ(a.img.nXResolution, 200);
  // At scale 2 the source pixel (1, 1) covers columns and rows 2 to 3; (4, 3) already belongs to
  // its right neighbour.
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) EXPECT_EQ(a.At(x, y), 9);
  EXPECT_EQ(a.At(4, 3), 0);
}

TEST(AnalysisImage, SixtyDpiBlendsTowardsTheLastNeighbours) {
  Image page(3, 3, 8, 60);
  const uint8_t values[3][3] = {{0, 40, 80}, {100, 100, 100}, {200, 160, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) page.At(x, y) = values[y][x];
  Analysis a(page.hx5);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.scale, 4.0);
  EXPECT_EQ(a.img.nWidth, 12);
  EXPECT_EQ(a.img.nHeight, 12);
  EXPECT_EQ(a.img.nXResolution, 240);
  // Row 0: 0 .. 40 in quarters, then the last pixel blends back towards 40.
  const uint8_t row0[12] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 70, 60, 50};
  for (int x = 0; x < 12; ++x) EXPECT_EQ(a.At(x, 0), row0[x]) << x;
  // Rows 9 to 11 blend from expanded row 8 towards expanded row 4.
  EXPECT_EQ(a.At(0, 8), 200);
  // (600 + 100) >> 2 is 175, and two rows further down (200 + 300) >> 2 is 125.
  EXPECT_EQ(a.At(0, 9), (200 * 3 + 100) >> 2);
  EXPECT_EQ(a.At(0, 11), (200 + 100 * 3) >> 2);
  // Between rows: row 5 is 3/4 of row 4 and 1/4 of row 8.
  EXPECT_EQ(a.At(0, 5), (100 * 3 + 200) >> 2);
}

TEST(AnalysisImage, SixtyDpiLonePixelOrLineRepeats) {
  Image column(1, 2, 24, 60);
  column.At(0, 0, 2) = 90;
  column.At(0, 1, 2) = 10;
  Analysis a(column.hx5);
  ASSERT_EQ(a.rc, 0);
  // A single column has no neighbour to blend with, so its value repeats across all four output
  // columns.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(a.At(x, 0, 2), 90);
  Image line(2, 1, 8, 60);
  line.At(0, 0) = 8;
  line.At(1, 0) = 4;
  Analysis b(line.hx5);
  ASSERT_EQ(b.rc, 0);
  // Across the line the blend is (8 * 3 + 4) >> 2 = 7, and with no second row it is the same in
  // all four rows.
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.At(1, y), 7);
}

TEST(AnalysisImage, FortyNineDpiIsRefused) {
  Image page(10, 10, 8, 49);
  Analysis a(page.hx5);
  EXPECT_EQ(a.rc, -5);
  EXPECT_EQ(a.scale, -1) << "no scale written";
}

TEST(AnalysisImage, QualityCheckCanvas) {
  Image page(200, 100, 8, 200, 50);
  for (int inv = 0; inv < 2; ++inv) {
    // Set before the canvas is built, since the fill around the page follows it: 0 normally, 0xFF
    // when inverted.
    gbInv = inv;
    Analysis a(page.hx5, true);
    ASSERT_EQ(a.rc, 0);
    // The canvas adds 160 to each size. The page starts at (128, 128) and ends at (327, 227),
    // which leaves 32 pixels on the right and at the bottom.
    EXPECT_EQ(a.img.nWidth, 360);
    EXPECT_EQ(a.img.nHeight, 260);
    EXPECT_EQ(a.allocated, 1);
    EXPECT_EQ(a.At(127, 128), inv ? 0xFF : 0);
    EXPECT_EQ(a.At(128, 128), 50);
    EXPECT_EQ(a.At(327, 227), 50);
    EXPECT_EQ(a.At(328, 227), inv ? 0xFF : 0);
  }
  // The flag is global, so it goes back to 0 for the tests that follow.
  gbInv = 0;
}

TEST(Conversions, GrayToBitsAt128) {
  Image gray(10, 1, 8, 200);
  gray.At(0, 0) = 128;
  gray.At(1, 0) = 129;
  gray.At(9, 0) = 255;
  // The 0xAA fill shows that old bits are cleared, including the unused ones after pixel 9.
  Image bits(10, 1, 1, 200, 0xAA);
  ConvGray2BW(&gray.hx5, &bits.hx5);
  // Pixel 0 is the top bit. Level 128 stays 0 and 129 sets the next bit, hence 0x40; pixel 9 lands
  // on the same bit of the second byte.
  EXPECT_EQ(bits.Row(0)[0], 0x40);
  EXPECT_EQ(bits.Row(0)[1], 0x40);

  Image back(10, 1, 8, 200, 7);
  ConvBW2Gray(&bits.hx5, &back.hx5);
  EXPECT_EQ(back.At(0, 0), 0);
  EXPECT_EQ(back.At(1, 0), 255);
  EXPECT_EQ(back.At(9, 0), 255);
}

TEST(Conversions, RecordsAndDescriptors) {
  Image page(5, 4, 24, 300);
  KEZT_S_IMAGEINFO_EX rec = page.Record();
  rec.nColorSeq = 6;
  _HX5IMG hx5{};
  KeztII2Hx5II(&rec, &hx5);
  EXPECT_EQ(hx5.nColorOrder, 1u);
  // The region's right and bottom are inclusive, so 5 x 4 pixels end at 4 and 3.
  EXPECT_EQ(hx5.nRoiRight, 4);
  EXPECT_EQ(hx5.nRoiBottom, 3);
  KEZT_S_IMAGEINFO_EX back{};
  back.nPixelFlavor = 1;
  Hx5II2KeztII(&hx5, &back);
  EXPECT_EQ(croptest::Val(back.cbSize), 76u);
  EXPECT_EQ(croptest::Val(back.nPixelType), 2u);
  EXPECT_EQ(croptest::Val(back.nColorSeq), 6u);
  EXPECT_EQ(croptest::Val(back.nPixelFlavor), 1u);
  EXPECT_EQ(croptest::Val(back.pImageData), nullptr);

  Image small(2, 2, 8, 300, 3);
  KEZT_S_IMAGEINFO_EX dst = small.Record();
  EXPECT_EQ(OutImageHx5II2KeztII(&page.hx5, &dst), 0);
  // The same call succeeds while the record has a size; a size of 0 alone turns the result into
  // -2.
  dst.nImageSize = 0;
  EXPECT_EQ(OutImageHx5II2KeztII(&page.hx5, &dst), -2);
}

TEST(Helpers, DefaultContrastCurve) {
  Image page(4, 1, 8, 200);
  // The levels sit at both ends of the curve: 20 and below give 0, 229 gives 254 and 230 reaches
  // 255.
  const uint8_t levels[4] = {19, 20, 229, 230};
  for (int x = 0; x < 4; ++x) page.At(x, 0) = levels[x];
  _HX5IMG img = page.hx5;
  int allocated = 0;
  ASSERT_EQ(ApplyDefaultLUT(&img, &allocated), 0);
  EXPECT_EQ(allocated, 1);
  EXPECT_NE(img.pData, page.hx5.pData);
  EXPECT_EQ(img.pData[0], 0);
  EXPECT_EQ(img.pData[1], 0);
  EXPECT_EQ(img.pData[2], 254);
  EXPECT_EQ(img.pData[3], 255);
  ASSERT_EQ(ApplyDefaultLUT(&img, &allocated), 0);  // frees the owned buffer
  free(img.pData);
}

TEST(Helpers, CarriageWhiteCheck) {
  Image dark(3, 4, 8, 200, 0xFF);
  // The bottom row itself starts dark, so nothing is cut and the height stays 4.
  dark.At(0, 3) = 0;
  EXPECT_EQ(CarriageWhiteCheck(&dark.hx5), 1);
  EXPECT_EQ(dark.hx5.nHeight, 4);

  Image page(3, 6, 8, 200, 0xFF);
  page.At(0, 1) = 0;     // lowest row that starts dark
  page.At(2, 2) = 0x10;  // starts white, holds dark further right
  EXPECT_EQ(CarriageWhiteCheck(&page.hx5), 1);
  // Rows 0 to 2 remain: one row past the dark start in row 1, whatever row 2 holds further right.
  // The size follows as 3 * 3 = 9.
  EXPECT_EQ(page.hx5.nHeight, 3);
  EXPECT_EQ(page.hx5.nImageSize, 9);

  Image one(3, 1, 8, 200);
  EXPECT_EQ(CarriageWhiteCheck(&one.hx5), 0);
}

TEST(Helpers, DiagonalBuffersAndFlatbedDefaults) {
  Image page(3, 4, 8, 200);
  EXPECT_EQ(GetDiagonalLength(&page.hx5), 5);
  uint32_t* ave = nullptr;
  int* grad = nullptr;
  // Index 29 is the last of 10 positions with three channels each, and both buffers must come back
  // zeroed.
  ASSERT_TRUE(AllcAveBuff(10, 1, &ave, &grad));
  EXPECT_EQ(ave[29], 0u);
  EXPECT_EQ(grad[29], 0);
  FreeAveBuff(ave, grad);

  // 0xFFFF selects the defaults, 22 and 0. Other values with the top bit set become 0, and
  // ordinary ones are kept.
  uint16_t width = 0xFFFF, ignore = 0xFFFF;
  LoadFbParam(nullptr, &width, &ignore);
  EXPECT_EQ(width, 22);
  EXPECT_EQ(ignore, 0);
  width = 0x8000, ignore = 0x8001;
  LoadFbParam(nullptr, &width, &ignore);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(ignore, 0);
  width = 40, ignore = 100;
  LoadFbParam(nullptr, &width, &ignore);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(ignore, 100);
}

}  // namespace
