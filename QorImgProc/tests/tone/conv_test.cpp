// Converter geometry, dropouts, packed gray and the luminance split.
#include "Tone/conv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tone_test_image.h"

namespace kezttone {
namespace {

using tonetest::Page;

// The bit count of a row is rounded up to whole bytes, then to the alignment the mode asks for.
// Width 5 at 4 bits is 20 bits, so 3 bytes in mode 1 and 4 in mode 2. Mode 0 turns 5 bytes into 8,
// as 4-byte rows would, and width 0 gives 0 rather than one aligned unit.
TEST(CConvGeometry, BytesPerLineFollowsTheAlignmentMode) {
  struct Case {
    int width, bits, mode, expected;
  } cases[] = {{5, 24, 1, 15}, {5, 24, 2, 16}, {5, 24, 4, 16}, {5, 8, 0, 8}, {3, 1, 4, 4},
               {5, 4, 1, 3},   {5, 4, 2, 4},   {0, 24, 4, 0},  {9, 1, 1, 2}, {7, 8, 3, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(CConv::CalcBytePerLine(c.width, c.bits, c.mode), c.expected)
        << c.width << "x" << c.bits << " mode " << c.mode;
  }
}

// SetSize discards earlier settings, so a caller has to set modes and byte order after it. The
// byte order shows in the result: read as R,G,B the same pixel would be blue and give 117 * 255 >>
// 10 = 29, not 76.
TEST(CConvGeometry, SetSizeResetsModesAndOrder) {
  CConv conv;
  conv.SetWhiteMode(2);
  conv.SetBoundaryMode(1, 2);
  conv.SetColorOrder(1);
  conv.SetSize(2, 1);
  // Back to B,G,R, 4-byte rows and white mode 0: a B,G,R red pixel gives 76.
  const uint8_t in[8] = {0, 0, 255, 0, 0, 255, 0, 0};
  // 0xEE is a value the conversion does not produce here, so a byte that still holds it was not
  // written.
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(conv.WhiteDropOut(out, in), out);
  EXPECT_EQ(out[0], 76);
  EXPECT_EQ(out[1], 76);
  EXPECT_EQ(out[2], 0xEE);  // padding is not written
}

// kWhite0 to kWhite2 stand for one call, WhiteDropOut, under white modes 0 to 2; the other values
// select a dropout that needs no white mode.
enum class Method { kWhite0, kWhite1, kWhite2, kRed, kGreen, kBlue, kNone };

// Runs one dropout on a single pixel and returns its gray value, or 0xEE when the method wrote
// nothing. The setters follow the constructor because setting a size resets them. Boundary mode 1
// on both sides makes the rows 3 bytes in and 1 byte out, which is what px and the local byte
// hold.
uint8_t DropOnePixel(Method m, int order, const uint8_t px[3]) {
  CConv conv(1, 1);
  conv.SetColorOrder(order);
  conv.SetBoundaryMode(1, 1);
  uint8_t out = 0xEE;
  switch (m) {
    case Method::kWhite0: conv.SetWhiteMode(0); conv.WhiteDropOut(&out, px); break;
    case Method::kWhite1: conv.SetWhiteMode(1); conv.WhiteDropOut(&out, px); break;
    case Method::kWhite2: conv.SetWhiteMode(2); conv.WhiteDropOut(&out, px); break;
    case Method::kRed: conv.SingleDropOut(&out, px, KEZT_DROPOUT_RED); break;
    case Method::kGreen: conv.SingleDropOut(&out, px, KEZT_DROPOUT_GREEN); break;
    case Method::kBlue: conv.SingleDropOut(&out, px, KEZT_DROPOUT_BLUE); break;
    case Method::kNone: conv.NoneDropOut(&out, px); break;
  }
  return out;
}

// The bytes are swapped together with the order, so both calls describe the same red and must
// agree. White weighs red to 306 * 255 >> 10 = 76, a single-channel dropout returns that channel,
// and the none method takes the darkest channel, here 0.
TEST(CConvDropout, PureRedThroughEveryMethodInBothByteOrders) {
  const uint8_t rgb[3] = {255, 0, 0};
  const uint8_t bgr[3] = {0, 0, 255};
  struct Case {
    Method method;
    int expected;
  } cases[] = {{Method::kWhite0, 76}, {Method::kWhite1, 76}, {Method::kWhite2, 76}, {Method::kRed, 255},
               {Method::kGreen, 0},   {Method::kBlue, 0},    {Method::kNone, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(DropOnePixel(c.method, kColorOrderRGB, rgb), c.expected) << static_cast<int>(c.method);
    EXPECT_EQ(DropOnePixel(c.method, kColorOrderBGR, bgr), c.expected) << static_cast<int>(c.method);
  }
}

TEST(CConvDropout, WhiteModesDifferWhereTheirRoundingDoes) {
  struct Case {
    uint8_t px[3];
    int mode0, mode1, mode2;
  } cases[] = {{{0, 10, 255}, 35, 34, 34},  // 10-bit weights round up here
               {{40, 50, 85}, 51, 51, 50},  // the double sum falls just short
               {{255, 255, 255}, 255, 255, 255}};
  // For 0, 10, 255 mode 0 computes (601 * 10 + 117 * 255) >> 10 = 35845 >> 10 = 35, while the
  // decimal weights give 34.94, cut to 34. For 40, 50, 85 the decimal sum is exactly 51, so a tiny
  // floating-point error is enough to bring mode 2 down to 50. Swapping one formula for another
  // therefore changes output.
  for (const Case& c : cases) {
    EXPECT_EQ(DropOnePixel(Method::kWhite0, 1, c.px), c.mode0);
    EXPECT_EQ(DropOnePixel(Method::kWhite1, 1, c.px), c.mode1);
    EXPECT_EQ(DropOnePixel(Method::kWhite2, 1, c.px), c.mode2);
  }
}

TEST(CConvDropout, WhiteDropoutNeedsAKnownOrderAndMode) {
  const uint8_t px[3] = {255, 0, 0};
  // Order 0 writes nothing; the other dropouts read order 0 as R,G,B.
  EXPECT_EQ(DropOnePixel(Method::kWhite0, 0, px), 0xEE);
  EXPECT_EQ(DropOnePixel(Method::kRed, 0, px), 255);
  EXPECT_EQ(DropOnePixel(Method::kNone, 0, px), 0);
  // DropOnePixel offers white modes 0 to 2 only, so the unknown mode 3 needs a converter of its
  // own. The order is valid here, which leaves the mode as the reason that nothing is written.
  CConv conv(1, 1);
  conv.SetColorOrder(1);
  conv.SetWhiteMode(3);
  uint8_t out = 0xEE;
  conv.WhiteDropOut(&out, px);
  EXPECT_EQ(out, 0xEE);
}

// A null output pointer makes the converter allocate the result. The rows are then spaced by the
// aligned output length, 8 bytes for 5 gray pixels, and not by the width.
TEST(CConvDropout, AllocatedOutputHasTheOutputRowSize) {
  Page page(5, 2, 24, 16);
  page.Fill3(0, 128, 0);
  CConv conv(5, 2);  // B,G,R, 4-byte rows both sides
  uint8_t* gray = conv.SingleDropOut(nullptr, page.pixels.data(), KEZT_DROPOUT_GREEN);
  ASSERT_NE(gray, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(gray[y * 8 + x], 128);
  // The allocated result belongs to the caller and is released with free, not delete.
  free(gray);
}

// A new output's row padding, and the pixels of an unknown byte order that
// the luminance skips, are zero whatever the heap held before.
TEST(CConvDropout, AllocatedOutputHoldsNoStaleBytes) {
  Page page(5, 3, 24, 16);
  page.Fill3(0, 128, 0);
  uint8_t table[4096];
  for (int i = 0; i < 4096; ++i) table[i] = static_cast<uint8_t>(i);
  // The table size of 4096 and the unit of 256 are both checked by SpecifiedDropOut, so they must
  // match the table even where its values do not matter.
  KEZT_S_SPECIFIED_DOC doc{0, 4096, 256, table};
  struct Case {
    const char* name;
    int order;
    int value;  // of every pixel
  };
  const Case cases[] = {{"single", kColorOrderBGR, 128}, {"none", kColorOrderBGR, 0},
                        {"white", kColorOrderBGR, -1},  {"specified", kColorOrderBGR, -1},
                        {"white, unknown order", 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is dirtied and freed so that the allocator may return it for the 3 rows of 8
    // bytes. Reuse is likely but not guaranteed: with a different block the test can pass without
    // having met stale bytes.
    void* stale = malloc(24);  // the size of the output, likely handed out again
    ASSERT_NE(stale, nullptr);
    memset(stale, 0xAA, 24);
    free(stale);
    CConv conv(5, 3);
    conv.SetColorOrder(c.order);
    // A std::string makes the comparisons below look at the text; == on two const char pointers
    // would compare addresses. A name that matches none of them, such as the unknown-order case,
    // ends in WhiteDropOut.
    const std::string name = c.name;
    uint8_t* gray = name == "single"      ? conv.SingleDropOut(nullptr, page.pixels.data(), KEZT_DROPOUT_GREEN)
                    : name == "none"      ? conv.NoneDropOut(nullptr, page.pixels.data())
                    : name == "specified" ? conv.SpecifiedDropOut(nullptr, page.pixels.data(), &doc)
                                          : conv.WhiteDropOut(nullptr, page.pixels.data());
    ASSERT_NE(gray, nullptr);
    for (int y = 0; y < 3; ++y) {
      for (int x = 5; x < 8; ++x) EXPECT_EQ(gray[y * 8 + x], 0) << "padding " << x << "," << y;
      // A value of -1 means the pixels are not checked, just the three padding bytes of the row.
      if (c.value >= 0) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(gray[y * 8 + x], c.value) << x << "," << y;
      }
    }
    free(gray);
  }
}

// The 4096 entries are 16 * 16 * 16, addressed by the high nibbles of Y, Cb and Cr in that order.
// For blue that is 1 * 256 + 15 * 16 + 6 = 502. An entry below 128 replaces the gray value by
// twice itself, so 5 gives 10, while 0x80 leaves the luminance.
TEST(CConvDropout, SpecifiedTableKeepsOrReplacesTheLuminance) {
  std::vector<uint8_t> table(4096, 0x80);
  KEZT_S_SPECIFIED_DOC doc{0, 4096, 256, table.data()};
  // Pure blue: Y 28, Cb 255, Cr 107 (the -21 sum shifts down to -21).
  const int blueIndex = (28 >> 4) * 256 + (255 >> 4) * 16 + (107 >> 4);
  table[blueIndex] = 5;
  const uint8_t in[6] = {0, 0, 255, 255, 255, 255};  // blue, white (R,G,B)
  uint8_t out[2] = {};
  CConv conv(2, 1);
  conv.SetColorOrder(1);
  ASSERT_EQ(conv.SpecifiedDropOut(out, in, &doc), out);
  EXPECT_EQ(out[0], 10);   // entry below 128 doubled
  EXPECT_EQ(out[1], 255);  // entry 0x80 keeps Y

  // With 0x10 in the whole table even white turns to 0x20, so the replacement does not depend on
  // the pixel's own luminance.
  std::fill(table.begin(), table.end(), 0x10);
  conv.SpecifiedDropOut(out, in, &doc);
  EXPECT_EQ(out[0], 0x20);
  EXPECT_EQ(out[1], 0x20);

  EXPECT_EQ(CConv::LookupCustDropTblRGB(table.data(), 0, 0, 0), 0x20);
  // A table one byte short, a null table, a wrong unit and a null record are each refused with a
  // null result, so there is nothing to free.
  KEZT_S_SPECIFIED_DOC shortTable{0, 4095, 256, table.data()};
  KEZT_S_SPECIFIED_DOC noTable{0, 4096, 256, nullptr};
  KEZT_S_SPECIFIED_DOC badUnit{0, 4096, 255, table.data()};
  EXPECT_EQ(conv.SpecifiedDropOut(nullptr, in, &shortTable), nullptr);
  EXPECT_EQ(conv.SpecifiedDropOut(nullptr, in, &noTable), nullptr);
  EXPECT_EQ(conv.SpecifiedDropOut(nullptr, in, &badUnit), nullptr);
  EXPECT_EQ(conv.SpecifiedDropOut(nullptr, in, nullptr), nullptr);
}

// The first pixel of a pair supplies the high nibble and the second the low one, each cut to its
// top four bits: 0x12 and 0x34 become 0x13.
TEST(CConvGray4, PacksTwoPixelsPerByteAndSkipsAnOddLastPixel) {
  const uint8_t in[8] = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0, 0, 0};
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  CConv conv(5, 1);
  ASSERT_EQ(conv.Gray8ToGray4(out, in), out);
  EXPECT_EQ(out[0], 0x13);
  EXPECT_EQ(out[1], 0xAC);
  EXPECT_EQ(out[2], 0xEE);  // the fifth pixel has no partner
}

TEST(CConvGray4, ColourSourcesUseLuminanceOrDarkestChannel) {
  const uint8_t in[6] = {255, 255, 255, 40, 200, 90};  // R,G,B
  CConv conv(2, 1);
  conv.SetColorOrder(1);
  uint8_t out = 0;
  conv.WhiteToGray4(&out, in);
  // The second pixel has luminance 142970 >> 10 = 139 = 0x8B, so its nibble is 8 and the byte
  // 0xF8. The none variant takes the darkest channel, 40 = 0x28, which gives 0xF2.
  EXPECT_EQ(out, 0xF0 | (((306 * 40 + 601 * 200 + 117 * 90) >> 10) >> 4));
  conv.NoneToGray4(&out, in);
  EXPECT_EQ(out, 0xF0 | (40 >> 4));
}

// The threshold lies between 127 and 128, and the leftmost pixel goes to the highest bit.
TEST(CConvMono, SetsABitPerLightPixelAndClearsBitsPastTheWidth) {
  const uint8_t in[12] = {0, 255, 127, 128, 200, 10, 128, 0, 255, 255, 99, 99};
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  CConv conv(10, 1);
  ASSERT_EQ(conv.Gray8ToMono(out, in), out);
  EXPECT_EQ(out[0], 0x5A);  // 0101 1010
  EXPECT_EQ(out[1], 0xC0);  // pixels 8 and 9; the bits past the width stay 0
  EXPECT_EQ(out[2], 0xEE);
}

TEST(CConvYuv, SplitOfASmallPageHasTheKnownValues) {
  // 3 x 2 R,G,B page with 4-byte rows: red, green, blue / white, black, grey.
  Page page(3, 2, 24, 12, 1);
  const uint8_t px[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 255, 0, 0, 0, 100, 100, 100}};
  for (int y = 0; y < 2; ++y) std::copy(px[y], px[y] + 9, page.Row(y));
  CConv conv(3, 2);
  // The luminance plane has rows of its own, padded like a gray page: width 3 takes 4 bytes, so
  // row y starts at 4 * y.
  std::vector<uint8_t> plane(2 * 4, 0xEE);
  ASSERT_EQ(conv.ConvertRGBtoYUVonlyY(&page.info, plane.data()), 0);
  const uint8_t expected[2][9] = {
      {76, 85, 255, 149, 43, 21, 29, 255, 107},  // Y, Cb, Cr per pixel
      {255, 128, 128, 0, 128, 128, 100, 128, 128}};
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(page.Row(y)[i], expected[y][i]) << y << "," << i;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(plane[y * 4 + x], expected[y][3 * x]);
  EXPECT_EQ(plane[3], 0xEE);  // plane padding untouched
}

TEST(CConvYuv, RoundTripKeepsEveryChannelWithinFourLevels) {
  for (uint32_t order : {1u, 6u}) {
    Page page(16, 16, 24, 48, order);
    for (int y = 0; y < 16; ++y)
      for (int i = 0; i < 48; ++i) page.Row(y)[i] = static_cast<uint8_t>((i * 37 + y * 53 + (i % 3) * 91) & 0xFF);
    // The split overwrites the page with Y, Cb and Cr, so the original bytes must be saved before
    // it.
    const std::vector<uint8_t> before = page.pixels;
    CConv conv(16, 16);
    conv.SetBoundaryMode(1, 1);
    std::vector<uint8_t> plane(256);
    ASSERT_EQ(conv.ConvertRGBtoYUVonlyY(&page.info, plane.data()), 0);
    ASSERT_EQ(conv.ConvertYUVtoRGBonlyY(&page.info, plane.data(), 16, 16), 0);
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_LE(std::abs(page.pixels[i] - before[i]), 4) << "order " << order << " byte " << i;
    // Without a plane the luminance stored in the page is used.
    ASSERT_EQ(conv.ConvertRGBtoYUVonlyY(&page.info, plane.data()), 0);
    ASSERT_EQ(conv.ConvertYUVtoRGBonlyY(&page.info, nullptr, 16, 16), 0);
    // This second trip starts from the already rebuilt page but is still compared with the first
    // original, so the errors of two trips add up and the limit is 8 instead of 4.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_LE(std::abs(page.pixels[i] - before[i]), 8);
  }
}

TEST(CConvYuv, SeparatePlanesMatchTheInPlaceSplit) {
  Page page(4, 3, 24, 12, 6);
  for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<uint8_t>(i * 19 + 7);
  Page copy = page;
  // The record of the copy must point at the copy's own pixels; otherwise the in-place split would
  // overwrite the bytes of the other page.
  copy.info.pImageData = copy.pixels.data();
  CConv conv(4, 3);
  conv.SetBoundaryMode(1, 1);
  std::vector<uint8_t> y(12), cb(12), cr(12), plane(12);
  ASSERT_EQ(conv.ConvertRGBtoYUV(&page.info, y.data(), cb.data(), cr.data()), 0);
  ASSERT_EQ(conv.ConvertRGBtoYUVonlyY(&copy.info, plane.data()), 0);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(y[i], copy.pixels[3 * i]);
    EXPECT_EQ(cb[i], copy.pixels[3 * i + 1]);
    EXPECT_EQ(cr[i], copy.pixels[3 * i + 2]);
  }
  // Rebuilding from the planes gives what the in-place rebuild gives.
  ASSERT_EQ(conv.ConvertYUVtoRGB(y.data(), cb.data(), cr.data(), 4, 3, &page.info), 0);
  ASSERT_EQ(conv.ConvertYUVtoRGBonlyY(&copy.info, plane.data(), 4, 3), 0);
  // Comparing whole buffers works because 4 pixels of 3 bytes fill the 12-byte rows, leaving no
  // padding that could differ.
  EXPECT_EQ(page.pixels, copy.pixels);
}

// The plane is required when splitting, whereas the rebuild accepts a null plane and uses the
// luminance in the page. A record whose pixel pointer is null is refused like a null record.
TEST(CConvYuv, NullArgumentsAreRefused) {
  Page page(2, 2, 24, 6);
  CConv conv(2, 2);
  uint8_t plane[8];
  EXPECT_EQ(conv.ConvertRGBtoYUVonlyY(nullptr, plane), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(conv.ConvertRGBtoYUVonlyY(&page.info, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(conv.ConvertYUVtoRGBonlyY(nullptr, plane, 2, 2), KEZT_C_ERR_PARAMETER);
  page.info.pImageData = nullptr;
  EXPECT_EQ(conv.ConvertRGBtoYUVonlyY(&page.info, plane), KEZT_C_ERR_PARAMETER);
}

// A listed name has to be matched in full at the start, and text after it is ignored: "qx-3774
// plus" is type 2, but "qx-37" is too short and gives 0, as do unknown and null names.
TEST(CConvScanner, TypeComesFromThePrefixLists) {
  EXPECT_EQ(CConv::GetScannerType("qx-3774"), 2);
  EXPECT_EQ(CConv::GetScannerType("qx-3774 plus"), 2);
  EXPECT_EQ(CConv::GetScannerType("qx-3014"), 2);
  EXPECT_EQ(CConv::GetScannerType("qx-3244"), 1);
  EXPECT_EQ(CConv::GetScannerType("qx-3864x"), 1);
  EXPECT_EQ(CConv::GetScannerType("qx-37"), 0);
  EXPECT_EQ(CConv::GetScannerType("qx-9999"), 0);
  EXPECT_EQ(CConv::GetScannerType(nullptr), 0);
}

}  // namespace
}  // namespace kezttone
