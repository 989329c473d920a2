// kezt_ImageFilter: checks, model list, tone passes around the filter,
// colour pages filtered on their luminance, in place or into an output.
#include <gtest/gtest.h>

#include <string.h>

#include <cstdlib>

#include "Filter/filter_exports.h"
#include "Filter/filter_models.h"
#include "filter_test_image.h"

namespace keztfilter {
namespace {

using filtertest::Image;
using filtertest::StepEdge;

// A tone block whose one table adds `lift` (saturating).
struct Tone {
  // The table starts at byte 10 and has one entry for each 8-bit level.
  std::vector<uint8_t> block = std::vector<uint8_t>(10 + 256, 0);
  KEZT_S_GAMMA gamma{};
  Tone(int lift, uint32_t flags) {
    block[4] = 1;
    block[6] = 1;
    // With a lift of 10, level 100 maps to 110, and levels from 245 up stay at 255 instead of
    // wrapping round to dark.
    for (int i = 0; i < 256; ++i) block[10 + i] = static_cast<uint8_t>(std::min(255, i + lift));
    gamma.cbSize = 20;
    gamma.dwFlags = flags;
    gamma.byTableKind = 0;
    // This points into the object's own vector, so a copied Tone would still refer to the source's
    // table. The tests keep each Tone as a named local that outlives the call.
    gamma.pbyTransferData = block.data();
  }
};

// In the flags, 1 asks for emphasis, 2 for white level following and 4 for gamma. The record
// points at the members beside it, so a Filter must not be copied and has to outlive the call.
// pGamma stays null until a test sets it.
struct Filter {
  KEZT_S_IMAGEEMPHASIS emphasis{24, 2, 0, 2, 0, 1};  // gain 4 on the normal tables
  KEZT_S_WHITELVFOLLOW white{12, 1, 1};
  KEZT_S_IMAGEFILTER record{};
  explicit Filter(uint32_t flags, const char* model = "qx-3714") {
    record.cbSize = 72;
    record.dwFlags = flags;
    // The record starts zeroed and at most 31 characters are copied, so the field keeps its
    // terminator even for a longer name.
    strncpy(record.szScanner, model, sizeof(record.szScanner) - 1);
    record.pEmphasis = &emphasis;
    record.pWhiteLvFollow = &white;
  }
};

// Each gray value goes into all three channels, so the expected result is the same for either
// colour order.
Image ColourOf(Image& gray, uint32_t seq = 1) {
  Image colour(gray.info.nWidth, gray.info.nHeight, 24, 0, gray.info.nXResolution);
  colour.info.nColorSeq = seq;
  for (int y = 0; y < gray.info.nHeight; ++y)
    for (int x = 0; x < gray.info.nWidth; ++x)
      for (int c = 0; c < 3; ++c) colour.Row(y)[3 * x + c] = gray.At(x, y);
  // Returning the local moves its vector or builds it in place, so info.pImageData still points at
  // the right pixels. A plain copy would leave it pointing at the source.
  return colour;
}

// Several calls are wrong in more than one way, and the code that comes back shows which check
// runs first.
TEST(ImageFilter, ChecksInTheirOrder) {
  Image page = StepEdge(100, 120, 300);
  Filter f(1);
  EXPECT_EQ(kezt_ImageFilter(nullptr, &f.record, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  KEZT_S_IMAGEINFO noPixels = page.info;
  noPixels.pImageData = nullptr;
  EXPECT_EQ(kezt_ImageFilter(&noPixels, &f.record, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  KEZT_S_IMAGEINFO mono = page.info;
  mono.nPixelType = 0;
  // Bad pixel type, bad colour sequence and null record together: the pixel type is reported, so
  // it is checked before the other two.
  mono.nColorSeq = 9;
  EXPECT_EQ(kezt_ImageFilter(&mono, nullptr, nullptr, nullptr), KEZT_C_ERR_PIXELTYPE);
  KEZT_S_IMAGEINFO seq2 = page.info;
  // The record is null here too, so the colour sequence is checked before the record.
  seq2.nColorSeq = 2;
  EXPECT_EQ(kezt_ImageFilter(&seq2, nullptr, nullptr, nullptr), KEZT_C_ERR_NOTSUPPORT);
  EXPECT_EQ(kezt_ImageFilter(&page.info, nullptr, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  // Flags 4 and 1 with pGamma still null: asking for gamma without a gamma record is refused.
  Filter gammaBit(5);
  EXPECT_EQ(kezt_ImageFilter(&page.info, &gammaBit.record, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  // Rows shorter than their pixels are refused; an image size short of the
  // rows only matters when the page is copied into an output of that size.
  KEZT_S_IMAGEINFO shortRows = page.info;
  shortRows.nBytesPerLine = 15;
  EXPECT_EQ(kezt_ImageFilter(&shortRows, &f.record, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  KEZT_S_IMAGEINFO shortSize = page.info;
  // This claims 127 bytes where 8 rows of 16 need 128.
  shortSize.nImageSize -= 1;
  Image out(16, 8, 8);
  EXPECT_EQ(kezt_ImageFilter(&shortSize, &f.record, &out.info, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(out.info.nWidth, 16);
  EXPECT_EQ(kezt_ImageFilter(&shortSize, &f.record, nullptr, nullptr), 0);
  for (uint32_t seq : {0u, 1u, 6u}) {
    // A fresh page for each sequence, since the filter works in place.
    Image ok = StepEdge(100, 120, 300);
    ok.info.nColorSeq = seq;
    EXPECT_EQ(kezt_ImageFilter(&ok.info, &f.record, nullptr, nullptr), 0) << seq;
  }
}

TEST(ImageFilter, ModelListChoosesTheEmphasisTables) {
  struct Case {
    const char* model;
    int scannerType;
  } cases[] = {
      {"qx-2764F", 0},      {"qx-2764F-extra", 0}, {"qx-8714OQ", 0}, {"KAVRO WN V647", 0},
      {"qx-27", 2},         {"qx-87", 2},          {"", 2},          {"qx-3714", 2},
  };
  // Matching is by prefix: text after a listed name does no harm, but a name cut short, such as
  // qx-27, matches nothing and gets type 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    char field[32] = {};
    strncpy(field, c.model, sizeof(field) - 1);
    EXPECT_EQ(FilterScannerType(field), c.scannerType);
    // Emphasis level 2: gain 5 on the DARVEN tables, 4 on the TEMK2 ones.
    Image page = StepEdge(100, 120, 300);
    Filter f(1, c.model);
    ASSERT_EQ(kezt_ImageFilter(&page.info, &f.record, nullptr, nullptr), 0);
    // The 3x3 window sees 3 x 20 = 60 at the edge. Gain 5 gives 300 / 8 = 37 after truncation, so
    // 100 - 37 = 63; gain 4 gives 240 / 8 = 30, so 70.
    EXPECT_EQ(page.At(7, 3), c.scannerType == 0 ? 63 : 70);
  }
  // A full 32-byte model field without its terminator is read only to its end.
  char full[32];
  memset(full, 'q', sizeof(full));
  EXPECT_EQ(FilterScannerType(full), 2);
}

TEST(ImageFilter, CompScannerMatchesPrefixesOverTheirOwnLength) {
  char a[] = "qx-2764", b[] = "qx-27", model[] = "qx-2764F2";
  // The null pointer ends the list. Both entries are prefixes of the model, while qx-3 below
  // departs from each at its fourth character.
  char* list[] = {a, b, nullptr};
  EXPECT_EQ(CompScanner(model, list), 1);
  char other[] = "qx-3";
  EXPECT_EQ(CompScanner(other, list), 0);
  EXPECT_EQ(CompScanner(nullptr, list), 0);
}

TEST(ImageFilter, GammaOnlyRunsTheToneBeforeAndAfter) {
  Image page(8, 4, 8);
  page.Paint([](int, int) { return 100; });
  // Flag 0x100 runs the tone before the filter and 0x200 after it. With both set the table is
  // applied twice, taking 100 to 110 and then to 120.
  Tone tone(10, 0x100 | 0x200);
  Filter f(4);
  f.record.pGamma = &tone.gamma;
  ASSERT_EQ(kezt_ImageFilter(&page.info, &f.record, nullptr, nullptr), 0);
  EXPECT_EQ(page.At(3, 2), 120);

  Tone before(10, 0x100), after(10, 0x200), none(10, 0);
  for (auto* t : {&before, &after}) {
    // Each pass needs its own page, or the second lift would land on top of the first.
    Image p(8, 4, 8);
    p.Paint([](int, int) { return 100; });
    f.record.pGamma = &t->gamma;
    ASSERT_EQ(kezt_ImageFilter(&p.info, &f.record, nullptr, nullptr), 0);
    EXPECT_EQ(p.At(3, 2), 110);
  }
  f.record.pGamma = &none.gamma;
  ASSERT_EQ(kezt_ImageFilter(&page.info, &f.record, nullptr, nullptr), 0);
  // The page still holds 120 from the first call; with neither tone flag set the table is not
  // applied, though gamma is requested.
  EXPECT_EQ(page.At(3, 2), 120);
}

TEST(ImageFilter, EmphasisWithGammaAppliesTheToneAroundTheFilter) {
  // Before: 100|120 becomes 110|130; emphasis gain 4 gives 80|160 at the
  // edge; no tone after.
  Image page = StepEdge(100, 120, 300);
  Tone tone(10, 0x100);
  Filter f(5);
  f.record.pGamma = &tone.gamma;
  ASSERT_EQ(kezt_ImageFilter(&page.info, &f.record, nullptr, nullptr), 0);
  // A second tone pass would show here as 120, and as 90 in column 7.
  EXPECT_EQ(page.At(2, 1), 110);
  EXPECT_EQ(page.At(7, 1), 80);
  EXPECT_EQ(page.At(8, 1), 160);
}

TEST(ImageFilter, ColourPagesAreFilteredOnTheirLuminance) {
  // A gray colour page gives the gray result in all three channels.
  Image gray = StepEdge(100, 120, 300);
  for (uint32_t seq : {1u, 6u}) {
    SCOPED_TRACE(seq);
    Image colour = ColourOf(gray, seq);
    Filter f(1);
    ASSERT_EQ(kezt_ImageFilter(&colour.info, &f.record, nullptr, nullptr), 0);
    const int expected[] = {100, 70, 150, 120};
    // The tolerance leaves room for rounding on the way to luminance and back.
    for (int x = 6; x <= 9; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(colour.Row(2)[3 * x + c], expected[x - 6], 2) << x << "/" << c;
  }
  // The hue of a coloured area survives: red stays red.
  Image red(12, 6, 24);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      red.Row(y)[3 * x] = 200;
      red.Row(y)[3 * x + 1] = 40;
      red.Row(y)[3 * x + 2] = 40;
    }
  const std::vector<uint8_t> before = red.pixels;
  Filter f(1);
  // The page is uniform, so its luminance has no edge to sharpen and only conversion rounding can
  // change a byte.
  ASSERT_EQ(kezt_ImageFilter(&red.info, &f.record, nullptr, nullptr), 0);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(red.pixels[i], before[i], 2) << i;
}

TEST(ImageFilter, LuminanceRoundTripWithoutAFilter) {
  Image gray = StepEdge(30, 220, 300);
  Image colour = ColourOf(gray);
  colour.Row(1)[0] = 250;  // some colour
  const std::vector<uint8_t> before = colour.pixels;
  // With 0x11 no emphasis runs, although its record is attached. Gain 4 on this edge would shift
  // it by 4 x 570 / 8 = 285, clamped to 0 and 255, far beyond the tolerance of 3.
  Filter f(0x11);
  ASSERT_EQ(kezt_ImageFilter(&colour.info, &f.record, nullptr, nullptr), 0);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(colour.pixels[i], before[i], 3) << i;
}

TEST(ImageFilter, OutputReceivesACopyAndTheWork) {
  Image page = StepEdge(100, 120, 300);
  const std::vector<uint8_t> before = page.pixels;
  Image out(16, 8, 8);
  // The header is cleared except for its pixel pointer, so the values checked below can only come
  // from the call.
  out.info = KEZT_S_IMAGEINFO{};
  out.info.pImageData = out.pixels.data();
  Filter f(1);
  ASSERT_EQ(kezt_ImageFilter(&page.info, &f.record, &out.info, nullptr), 0);
  EXPECT_EQ(page.pixels, before);
  EXPECT_EQ(out.At(7, 0), 70);
  EXPECT_EQ(out.info.cbSize, 56u);
  EXPECT_EQ(out.info.nWidth, 16);
  EXPECT_EQ(out.info.nDepth, 8u);
  EXPECT_EQ(out.info.nImageSize, 16 * 8);
  EXPECT_EQ(out.info.nXResolution, 300);

  // An output without pixels: the input is worked in place, out untouched.
  KEZT_S_IMAGEINFO empty{};
  empty.nWidth = 77;
  ASSERT_EQ(kezt_ImageFilter(&page.info, &f.record, &empty, nullptr), 0);
  // The first call wrote to the output and left this page unfiltered, so one pass gives 70 here as
  // well.
  EXPECT_EQ(page.At(7, 0), 70);
  EXPECT_EQ(empty.nWidth, 77);
  EXPECT_EQ(empty.cbSize, 0u);
}

TEST(ImageFilter, UnsupportedDepthFailsAfterTheCopyAndTheFirstTone) {
  Image page(8, 2, 4);
  std::fill(page.pixels.begin(), page.pixels.end(), 0x55);
  Image out(8, 2, 4);
  Tone tone(10, 0x100);
  Filter f(4 | 1);
  f.record.pGamma = &tone.gamma;
  EXPECT_EQ(kezt_ImageFilter(&page.info, &f.record, &out.info, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(out.info.nDepth, 4u);
  // The output started as zeros, so 0x55 shows that the copy was made before the depth was
  // refused. A caller must not take an error to mean an untouched output.
  EXPECT_EQ(out.Row(0)[0], 0x55);  // the tone leaves 4-bit pages alone
}

TEST(ImageFilter, FailedFilterLeavesAnInPlaceColourPageAsItWas) {
  Image gray = StepEdge(60, 180, 300);
  Image colour = ColourOf(gray);
  // Unequal channels in this row would expose a page left as bare luminance after the failure.
  for (int x = 0; x < 16; ++x) colour.Row(3)[3 * x + 2] = 10;  // a coloured row
  const std::vector<uint8_t> before = colour.pixels;
  Filter f(1);
  f.emphasis.dwCode = 0;  // no code: the emphasis refuses
  EXPECT_EQ(kezt_ImageFilter(&colour.info, &f.record, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(colour.pixels[i], before[i], 3) << i;
}

TEST(ImageFilter, ModeThreeIsWhiteLevelFollowingThenEmphasis) {
  // Paper that darkens down the page, with a dark bar.
  Image page(24, 80, 8);
  page.Paint([](int x, int y) { return x >= 10 && x < 14 ? 40 : 220 - y / 2; });
  Image stepwise = page;
  // Copying an Image copies the address of the original's pixels too. Without this line both runs
  // would work on the same page.
  stepwise.info.pImageData = stepwise.pixels.data();
  Filter both(3), white(2), emphasis(1);
  ASSERT_EQ(kezt_ImageFilter(&page.info, &both.record, nullptr, nullptr), 0);
  ASSERT_EQ(kezt_ImageFilter(&stepwise.info, &white.record, nullptr, nullptr), 0);
  ASSERT_EQ(kezt_ImageFilter(&stepwise.info, &emphasis.record, nullptr, nullptr), 0);
  EXPECT_EQ(page.pixels, stepwise.pixels);
  // The paper in this row started at 220 - 39 = 181.
  EXPECT_GT(page.At(2, 79), 230);  // the paper levelled
  EXPECT_LT(page.At(10, 40), 40);  // the bar's edge sharpened
}

TEST(ImageFilter, WhiteLevelFollowingLevelsTheBackground) {
  Image page(20, 60, 8);
  page.Paint([](int, int) { return 200; });
  Filter f(2);
  ASSERT_EQ(kezt_ImageFilter(&page.info, &f.record, nullptr, nullptr), 0);
  EXPECT_EQ(page.At(5, 0), 200);
  EXPECT_EQ(page.At(5, 16), 200);
  // The correction builds up down the page: rows 0 and 16 keep their 200, and the last row has
  // been lifted past 240.
  EXPECT_GT(page.At(5, 59), 240);
  f.white.dwCheck1 = 0;
  EXPECT_EQ(kezt_ImageFilter(&page.info, &f.record, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
}

TEST(ImageFilter, PaddedRowsStayAligned) {
  // Gray rows padded to 20 bytes: every row filtered alike, padding kept.
  Image gray(16, 6, 8, 20);
  gray.Paint([](int x, int) { return x < 8 ? 100 : 120; });
  for (int y = 0; y < 6; ++y) gray.Row(y)[18] = 0xEE;
  Filter f(1);
  ASSERT_EQ(kezt_ImageFilter(&gray.info, &f.record, nullptr, nullptr), 0);
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(gray.At(7, y), 70) << y;
    EXPECT_EQ(gray.At(8, y), 150) << y;
    // Byte 18 lies beyond the 16 pixels, so a pass that took the row length for the width would
    // overwrite it.
    EXPECT_EQ(gray.Row(y)[18], 0xEE);
  }
  // Colour rows padded to a multiple of 4 bytes.
  Image base = StepEdge(100, 120, 300, 15, 8, 4);
  // 15 pixels take 45 bytes, padded here to 48. Stepping by 45 would shift each following row and
  // blur the edge across columns.
  Image colour(15, 4, 24, 48);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 15; ++x)
      for (int c = 0; c < 3; ++c) colour.Row(y)[3 * x + c] = base.At(x, y);
  ASSERT_EQ(kezt_ImageFilter(&colour.info, &f.record, nullptr, nullptr), 0);
  for (int y = 0; y < 4; ++y) EXPECT_NEAR(colour.Row(y)[3 * 7 + 1], 70, 2) << y;
  // Rows that no alignment gives are refused.
  Image odd(15, 4, 24, 50);
  EXPECT_EQ(kezt_ImageFilter(&odd.info, &f.record, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
}

}  // namespace
}  // namespace keztfilter
