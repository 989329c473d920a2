// The binarization entries behind the dropout wrappers, the area-dependent
// binarization, and the backend's colour, gray and lineart conversions run
// through the library's exports.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "Filter/binarize.h"
#include "Filter/filter_exports.h"
#include "Tone/tone_exports.h"
#include "filter_test_image.h"

namespace keztfilter {
namespace {

using filtertest::Gradient;
using filtertest::Image;
using filtertest::MonoFor;
using filtertest::Ptr;
using filtertest::StepEdge;

// Dither values start after two leading bytes and rise by 4, from 0 to 252. The record points into
// this object's own arrays, so a copy would still refer to the original's; the tests build each
// one in place.
struct Legacy {
  std::vector<uint8_t> dither = std::vector<uint8_t>(2 + 64, 0);
  int32_t sqvr[5] = {40, 4, 128, 40, 40};
  KEZT_S_BINARIZATION record{};
  explicit Legacy(uint32_t method, uint32_t fill = 0) {
    record.dwMethod = method;
    record.nThreshold = 100;
    for (int i = 0; i < 64; ++i) dither[2 + i] = static_cast<uint8_t>(4 * i);
    record.pbyDither = dither.data();
    record.pnSqvrParams = sqvr;
    record.dwFill = fill;
  }
};

// Each call spoils one argument or field and leaves the others valid, so the code returned belongs
// to that one check.
TEST(Binarization, ChecksItsRecords) {
  Image in = Gradient();
  Image out = MonoFor(in);
  Legacy l(0);
  EXPECT_EQ(kezt_BinarizationExport(nullptr, &l.record, &out.info), KEZT_C_ERR_PARAMETER);
  // A copied header still points to the same pixels, so one field can be spoiled while the
  // original stays usable.
  KEZT_S_IMAGEINFO colour = in.info;
  colour.nPixelType = 2;
  EXPECT_EQ(kezt_BinarizationExport(&colour, &l.record, &out.info), KEZT_C_ERR_PIXELTYPE);
  KEZT_S_IMAGEINFO seq = in.info;
  seq.nColorSeq = 1;
  EXPECT_EQ(kezt_BinarizationExport(&seq, &l.record, &out.info), KEZT_C_ERR_NOTSUPPORT);
  EXPECT_EQ(kezt_BinarizationExport(&in.info, &l.record, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(kezt_BinarizationExport(&in.info, nullptr, &out.info), KEZT_C_ERR_PARAMETER);
  // Each method loses the one pointer it reads: 1 needs the dither matrix, 3 the curve parameters.
  // Method 4 keeps both pointers and is refused for its number alone.
  Legacy noDither(1), noCurve(3), unknown(4);
  noDither.record.pbyDither = nullptr;
  noCurve.record.pnSqvrParams = nullptr;
  EXPECT_EQ(kezt_BinarizationExport(&in.info, &noDither.record, &out.info), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(kezt_BinarizationExport(&in.info, &noCurve.record, &out.info), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(kezt_BinarizationExport(&in.info, &unknown.record, &out.info), KEZT_C_ERR_PARAMETER);
}

// The entry has to produce the same bytes as a direct call of the matching binarizer with the
// settings written out here.
TEST(Binarization, EachMethodWithItsFixedSettings) {
  Image in = Gradient(16);
  // Each row is shifted by 7 against the one above, so a mix-up of rows or a wrong row length
  // would change the bits.
  in.Paint([](int x, int y) { return (x + 7 * y) % 256; });
  for (uint32_t method = 0; method < 4; ++method) {
    SCOPED_TRACE(method);
    Legacy l(0x500 | method);  // only the low byte is the method
    Image viaEntry = MonoFor(in), direct = MonoFor(in);
    // A wrong type is planted first, so the 0 expected below must have been written by the entry.
    viaEntry.info.nPixelType = 7;
    ASSERT_EQ(kezt_BinarizationExport(&in.info, &l.record, &viaEntry.info), 0);
    EXPECT_EQ(viaEntry.info.nPixelType, 0u);
    EXPECT_EQ(viaEntry.info.nDepth, 1u);
    // The Legacy record sets no diffusion values, so these are the entry's own. The curve repeats
    // the five numbers of Legacy's sqvr in the same order, with the source as its reference.
    const KEZT_S_ERROR_DIFFUSION fixedDiffusion = {20, 1, 2, 200, 40};
    const KEZT_S_SQVREX curve = {36, 40, 4, 128, 40, 40, 1, &in.info};
    switch (method) {
      case 0: ASSERT_EQ(FixThreshold(&in.info, &direct.info, 100), 0); break;
      case 1: ASSERT_EQ(Dither(&in.info, &direct.info, l.dither.data() + 2), 0); break;
      case 2: ASSERT_EQ(ErrorDiffusion(&in.info, &direct.info, &fixedDiffusion, 0), 0); break;
      // The zeros after the null tone block select the 3x3 window and the variant that carries
      // each threshold before it is banded. With a base of 128, that variant's test src + 128 - T
      // >= 128 is the same as src >= T.
      default: ASSERT_EQ(SimpleQVR(&in.info, &direct.info, &curve, nullptr, 0, 0, 0), 0); break;
    }
    EXPECT_EQ(viaEntry.pixels, direct.pixels);
  }
}

// Ten pixels take one byte and two bits of the next, so six bits are left at the row's end. The
// two dark pixels give 00, and filled ends make the byte 0x3F, unfilled ones 0x00.
TEST(Binarization, FillWordSwitchesTheRowEndFill) {
  Image in(10, 2, 8);
  struct Case {
    uint32_t fill;
    uint8_t secondByte;
  } cases[] = {{0x100, 0x3F}, {0x1FF, 0x3F}, {0x1100, 0x00}, {0x200, 0x00}, {0, 0x00}};
  // 0x1FF fills just as 0x100 does, so the low byte has no say, while the extra high bit in 0x1100
  // turns the fill off.
  for (const Case& c : cases) {
    Legacy l(0, c.fill);
    Image out = MonoFor(in);
    ASSERT_EQ(kezt_BinarizationExport(&in.info, &l.record, &out.info), 0);
    EXPECT_EQ(out.Row(1)[1], c.secondByte) << std::hex << c.fill;
  }
  // This variable outlives the test, so it is set back to 0 for tests that run later in the same
  // process.
  nPadding = 0;
}

// These curve settings reduce the threshold to the local mid value: no range is below contrast 0,
// so no pixel is flat, weight 0 leaves 16 * mid / 16, and a band of 0 on both sides returns that
// value unchanged. Tests then alter single fields through the members, which the record reaches by
// pointer.
struct Tuned {
  KEZT_S_SQVREX sqvr{36, 0, 0, 128, 0, 0, 1, nullptr};
  KEZT_S_ERROR_DIFFUSION diffusion{20, 1, 2, 200, 40};
  KEZT_S_IMAGEEMPHASIS emphasis{24, 2, 0, 2, 0, 1};
  KEZT_S_IMAGEFILTER filter{};
  std::vector<uint8_t> toneBlock = std::vector<uint8_t>(10 + 256, 0);
  KEZT_S_GAMMA gamma{20, 0, 0, {}, nullptr};
  KEZT_S_BINARIZATIONEX record{};
  explicit Tuned(uint32_t flags) {
    filter.cbSize = 72;
    filter.dwFlags = 1;
    filter.pEmphasis = &emphasis;
    toneBlock[4] = toneBlock[6] = 1;
    // An identity table: attaching the tone changes nothing until a test rewrites these entries,
    // which start after a header of ten bytes.
    for (int i = 0; i < 256; ++i) toneBlock[10 + i] = static_cast<uint8_t>(i);
    gamma.pbyTransferData = toneBlock.data();
    // Attached but idle, because the filter flags above hold the emphasis bit alone; a test has to
    // add bit 4 to bring the tone in.
    filter.pGamma = &gamma;
    record.cbSize = 80;
    record.dwFlags = flags;
    strncpy(record.szScanner, "qx-3714", sizeof(record.szScanner) - 1);
    record.nThreshold = 95;
    record.pSqvr = &sqvr;
    record.pErrorDiffusion = &diffusion;
    record.pFilter = &filter;
  }
};

TEST(Binarization2, AllocatesTheOutputWhenItHasNoPixels) {
  Image in = Gradient(4);
  Tuned t(0);
  KEZT_S_IMAGEINFO out{};
  out.nWidth = 256;
  out.nHeight = 4;
  // 256 pixels need 32 bytes, so a row of 36 leaves four spare bytes and shows that the caller's
  // row length is kept.
  out.nBytesPerLine = 36;
  ASSERT_EQ(kezt_BinarizationEx(&in.info, &t.record, &out, nullptr), 0);
  ASSERT_NE(Ptr(out.pImageData), nullptr);
  EXPECT_EQ(out.nDepth, 1u);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(out.pImageData[y * 36 + 11], 0x01);  // pixels 88..95: 95 is the first light one
    EXPECT_EQ(out.pImageData[y * 36 + 35], 0x00);  // past the row: zeroed
  }
  // The entry allocated these pixels and the caller owns them, to be released with free.
  free(out.pImageData);

  // A refused call allocates nothing.
  KEZT_S_IMAGEINFO untouched{};
  // The sizes are usable, so the missing record is the sole reason for refusal, and the pixel
  // pointer must still be null afterwards.
  untouched.nBytesPerLine = 36;
  untouched.nHeight = 4;
  EXPECT_EQ(kezt_BinarizationEx(&in.info, nullptr, &untouched, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(Ptr(untouched.pImageData), nullptr);
}

TEST(Binarization2, PreFilterWorksOnACopy) {
  // Threshold 95 on a 100|120 edge: all light unless the emphasis pulls the
  // edge's dark side to 70.
  Image in = StepEdge(100, 120, 300);
  // Kept to prove that the pre-filter, which emphasises in place, was not run on the caller's
  // pixels.
  const std::vector<uint8_t> before = in.pixels;
  // Bit 0x1000 asks for the pre-filter. The three records differ in the emphasis code or in that
  // bit, so differing output can only come from the filter.
  Tuned filtered(0x1000), lightOnly(0x1000), plain(0);
  lightOnly.emphasis.dwCode = 1;
  Image a = MonoFor(in), b = MonoFor(in), c = MonoFor(in);
  ASSERT_EQ(kezt_BinarizationEx(&in.info, &filtered.record, &a.info, nullptr), 0);
  ASSERT_EQ(kezt_BinarizationEx(&in.info, &lightOnly.record, &b.info, nullptr), 0);
  ASSERT_EQ(kezt_BinarizationEx(&in.info, &plain.record, &c.info, nullptr), 0);
  EXPECT_EQ(in.pixels, before);
  // Column 7 is the last dark one before the edge and falls from 100 to 70, below the threshold of
  // 95. Column 6, one step further away, must stay light.
  EXPECT_EQ(a.Bit(7, 3), 0);
  EXPECT_EQ(a.Bit(6, 3), 1);
  // Code 1 leaves this page as it was, so filtering with it has to match not filtering.
  EXPECT_EQ(b.pixels, c.pixels);
  EXPECT_EQ(c.CountLight(), 16 * 8);

  Tuned noFilter(0x1000);
  // The pre-filter bit without a filter record is an error, not a request to skip the step.
  noFilter.record.pFilter = nullptr;
  EXPECT_EQ(kezt_BinarizationEx(&in.info, &noFilter.record, &a.info, nullptr), KEZT_C_ERR_PARAMETER);
  Tuned failing(0x1000);
  // No emphasis runs under code 0, and the filter's error has to reach the caller instead of an
  // unfiltered result.
  failing.emphasis.dwCode = 0;
  EXPECT_EQ(kezt_BinarizationEx(&in.info, &failing.record, &a.info, nullptr), KEZT_C_ERR_PARAMETER);
}

TEST(Binarization2, ThresholdCurveTakesTheFilterToneAndTheSourceAsReference) {
  // W 0 and no band: T is the tone of the local mid value; the inverting
  // tone makes T = 255 - x on a gradient.
  Image in = Gradient();
  Tuned t(0x1000 | 3);
  // Code 1 keeps the emphasis from moving the gradient's values, so the tone's effect on the
  // threshold is all that shows.
  t.emphasis.dwCode = 1;
  t.filter.dwFlags = 4 | 1;
  for (int i = 0; i < 256; ++i) t.toneBlock[10 + i] = static_cast<uint8_t>(255 - i);
  Image out = MonoFor(in);
  ASSERT_EQ(kezt_BinarizationEx(&in.info, &t.record, &out.info, nullptr), 0);
  // On the gradient the mid value at x is x itself, so a pixel is light when x >= 255 - x: 127
  // against 128 is dark, 128 against 127 is light.
  for (int x = 0; x < 256; ++x) EXPECT_EQ(out.Bit(x, 2), x >= 128 ? 1 : 0) << x;
  // The call writes the reference it used into the caller's curve record, here the source's own
  // header.
  EXPECT_EQ(Ptr(t.sqvr.pReference), &in.info);

  // After a pre-filter the reference was a copy that no longer exists.
  Tuned f(0x1000 | 3);
  ASSERT_EQ(kezt_BinarizationEx(&in.info, &f.record, &out.info, nullptr), 0);
  EXPECT_EQ(Ptr(f.sqvr.pReference), nullptr);

  // Method 3 cannot run without its curve record, even though the threshold and diffusion settings
  // are present.
  Tuned none(3);
  none.record.pSqvr = nullptr;
  EXPECT_EQ(kezt_BinarizationEx(&in.info, &none.record, &out.info, nullptr), KEZT_C_ERR_PARAMETER);
}

// Modes 1 and 2 fix the 3x3 and 5x5 window, and mode 0 decides by resolution, with 300 still small
// and 301 already large. The fixed modes run at resolutions where mode 0 would choose the other
// window, so a mode that was ignored would show.
TEST(Binarization2, NeighbourhoodModeChoosesTheWindow) {
  // A bright dot two pixels away is inside the 5x5 range only: there T is
  // (255 + 100) / 2 and the pixel of 100 goes dark.
  struct Case {
    uint32_t mode;
    int dpi;
    int bit;
  } cases[] = {{1, 600, 1}, {2, 200, 0}, {0, 300, 1}, {0, 301, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " at " << c.dpi);
    Image in(16, 16, 8, 0, c.dpi);
    in.Paint([](int x, int y) { return x == 8 && y == 8 ? 255 : 100; });
    Tuned t(3);
    t.sqvr.dwNeighbourhood = c.mode;
    Image out = MonoFor(in);
    ASSERT_EQ(kezt_BinarizationEx(&in.info, &t.record, &out.info, nullptr), 0);
    // In the 3x3 window the pixel sees only 100s, so T is 100 and 100 >= 100 is light. In the 5x5
    // window T is (255 + 100) >> 1 = 177 and it turns dark.
    EXPECT_EQ(out.Bit(10, 8), c.bit);
  }
}

TEST(Binarization2, ErrorDiffusionUsesTheRecordAndTheClampedRule) {
  Image in = Gradient(32);
  Tuned t(2);
  Image viaEntry = MonoFor(in), direct = MonoFor(in);
  ASSERT_EQ(kezt_BinarizationEx(&in.info, &t.record, &viaEntry.info, nullptr), 0);
  // The last argument is 1 here, where the older entry's test passes 0, so the two entries run
  // different diffusion rules.
  ASSERT_EQ(ErrorDiffusion(&in.info, &direct.info, &t.diffusion, 1), 0);
  EXPECT_EQ(viaEntry.pixels, direct.pixels);
  t.record.pErrorDiffusion = nullptr;
  EXPECT_EQ(kezt_BinarizationEx(&in.info, &t.record, &viaEntry.info, nullptr), KEZT_C_ERR_PARAMETER);
  // Each record a method could need is supplied, so 9 is refused as a method number.
  Tuned unknown(9);
  EXPECT_EQ(kezt_BinarizationEx(&in.info, &unknown.record, &viaEntry.info, nullptr), KEZT_C_ERR_PARAMETER);
}

// Area-dependent binarization.
struct Select {
  // The same threshold in all 64 cells makes the dither a plain cut at 50, so the expected photo
  // bits do not depend on position. Unlike Legacy's matrix, this one has no leading bytes.
  std::vector<uint8_t> matrix = std::vector<uint8_t>(64, 50);
  KEZT_S_ERROR_DIFFUSION diffusion{20, 1, 2, 200, 40};
  KEZT_S_IMAGEEMPHASIS emphasis{24, 1, 0, 0, 0, 1};  // light emphasis: unchanged on the TEMK2 tables
  KEZT_S_IMAGEFILTER filter{};
  std::vector<uint8_t> toneBlock = std::vector<uint8_t>(10 + 256, 0);
  // The flag puts this tone before the filter, but it stays unattached until a test sets the
  // filter's gamma pointer.
  KEZT_S_GAMMA gamma{20, 0x100, 0, {}, nullptr};
  KEZT_S_SELECTEMPHA record{};
  explicit Select(uint32_t method) {
    filter.cbSize = 72;
    filter.dwFlags = 1;
    filter.pEmphasis = &emphasis;
    toneBlock[4] = toneBlock[6] = 1;
    for (int i = 0; i < 256; ++i) toneBlock[10 + i] = static_cast<uint8_t>(i);
    gamma.pbyTransferData = toneBlock.data();
    record.dwPhotoMethod = method;
    record.nTextThreshold = 128;
    record.pbyDither = matrix.data();
    record.pErrorDiffusion = &diffusion;
    record.pFilter = &filter;
  }
};

// Left: bars of 0 and 255 (text); right: a flat 100 (photo).
Image TextAndPhoto() {
  // Bars are two pixels wide, so each bar pixel has a neighbour of the opposite value and reads as
  // an edge. The flat half has no such contrast away from the seam at column 32.
  Image image(64, 16, 8);
  image.Paint([](int x, int) { return x < 32 ? ((x / 2) % 2 ? 255 : 0) : 100; });
  return image;
}

// The flat value 100 is chosen to fall between the two rules: dark under the text threshold of
// 128, light under the dither's 50. The photo half can come out light only if its bits are taken
// from the dither page.
TEST(SelectEmphasize, TextByThresholdPhotoByHalftone) {
  Image page = TextAndPhoto();
  Select s(1);
  Image out(64, 16, 1);
  ASSERT_EQ(kezt_SelectEmphasize(&page.info, &s.record, &out.info), 0);
  EXPECT_EQ(out.info.nBytesPerLine, 8);  // ((64 + 31) / 32) x 4
  EXPECT_EQ(out.info.nDepth, 1u);
  EXPECT_EQ(out.info.nPixelType, 0u);
  for (int y = 0; y < 16; ++y) {
    // Columns 28 to 35 are left out of both loops, since around the seam at 32 the emphasis window
    // and the area map mix the two halves.
    for (int x = 0; x < 28; ++x) ASSERT_EQ(out.Bit(x, y), (x / 2) % 2) << x;  // threshold 128
    for (int x = 36; x < 64; ++x) ASSERT_EQ(out.Bit(x, y), 1) << x;          // dither 50 <= 100
  }
  // Error diffusion instead: the photo half is half light, the bars stay.
  Image page2 = TextAndPhoto();
  // A fresh page is needed because the first call worked on its image in place.
  Select d(2);
  Image out2(64, 16, 1);
  ASSERT_EQ(kezt_SelectEmphasize(&page2.info, &d.record, &out2.info), 0);
  for (int x = 0; x < 28; ++x) EXPECT_EQ(out2.Bit(x, 5), (x / 2) % 2) << x;
}

// The photo value 100 becomes 100 / 4 = 25. A second tone pass would leave 6, so the value checked
// below also proves that the tone ran once.
TEST(SelectEmphasize, TonePassFirstLeavesTheFilterOnEmphasis) {
  Image page = TextAndPhoto();
  Select s(1);
  for (int i = 0; i < 256; ++i) s.toneBlock[10 + i] = static_cast<uint8_t>(i / 4);  // darken
  s.filter.dwFlags = 4 | 1;
  s.filter.pGamma = &s.gamma;
  Image out(64, 16, 1);
  ASSERT_EQ(kezt_SelectEmphasize(&page.info, &s.record, &out.info), 0);
  // The call changes the caller's filter record: the tone bit is gone and emphasis remains.
  EXPECT_EQ(s.filter.dwFlags, 1u);
  EXPECT_EQ(page.At(40, 3), 25);  // toned in place
  EXPECT_EQ(out.Bit(40, 3), 0);   // dither 50 > 25
}

TEST(SelectEmphasize, ChecksItsRecords) {
  Image page = TextAndPhoto();
  Image out(64, 16, 1);
  Select ok(1);
  KEZT_S_IMAGEINFO colour = page.info;
  colour.nPixelType = 2;
  EXPECT_EQ(kezt_SelectEmphasize(&colour, &ok.record, &out.info), KEZT_C_ERR_PARAMETER);
  KEZT_S_IMAGEINFO seq = page.info;
  // Values 0, 1 and 6 are accepted. The page is otherwise valid, so the result is "not supported"
  // and not a parameter error.
  seq.nColorSeq = 3;
  EXPECT_EQ(kezt_SelectEmphasize(&seq, &ok.record, &out.info), KEZT_C_ERR_NOTSUPPORT);
  EXPECT_EQ(kezt_SelectEmphasize(&page.info, nullptr, &out.info), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(kezt_SelectEmphasize(&page.info, &ok.record, nullptr), KEZT_C_ERR_PARAMETER);
  // Method 3 keeps both halftone pointers, so it fails for its number; the others each lose the
  // one pointer they need.
  Select noMatrix(1), noDiffusion(2), unknown(3), noFilter(1);
  noMatrix.record.pbyDither = nullptr;
  noDiffusion.record.pErrorDiffusion = nullptr;
  noFilter.record.pFilter = nullptr;
  for (Select* s : {&noMatrix, &noDiffusion, &unknown, &noFilter})
    EXPECT_EQ(kezt_SelectEmphasize(&page.info, &s->record, &out.info), KEZT_C_ERR_PARAMETER);
  // Unlike kezt_BinarizationEx, which allocates when the output has no pixels, this entry refuses
  // such an output.
  KEZT_S_IMAGEINFO noPixels = out.info;
  noPixels.pImageData = nullptr;
  EXPECT_EQ(kezt_SelectEmphasize(&page.info, &ok.record, &noPixels), KEZT_C_ERR_PARAMETER);
}

// The backend's conversions as its page step makes them: colour sharpened in
// place, gray through the dropout, lineart through the dropout's binarization.
Image ColourPageWithBlackSquare() {
  // The square covers columns 10 to 29 and rows 8 to 21. Its three channels are equal, so the page
  // is neutral gray, and 10 and 245 leave room for sharpening to push values towards 0 and 255.
  Image page(40, 30, 24);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint8_t v = x >= 10 && x < 30 && y >= 8 && y < 22 ? 10 : 245;
      for (int c = 0; c < 3; ++c) page.Row(y)[3 * x + c] = v;
    }
  return page;
}

// The colour step works in place and so gets a page of its own. The gray and lineart steps share a
// second page, which each call must leave intact for the next.
TEST(BackendConversions, ColourGrayAndLineartRunInTheLibrary) {
  // Colour: emphasis level 1 on the sharpness tables.
  Image colour = ColourPageWithBlackSquare();
  KEZT_S_IMAGEEMPHASIS emphasis{24, 2, 7, 1, 0, 1};
  KEZT_S_IMAGEFILTER filter{};
  filter.cbSize = 72;
  filter.dwFlags = 1;
  // The emphasis tables are chosen from this model name, so the expected edge value below depends
  // on it.
  strncpy(filter.szScanner, "qx-3714QHT", sizeof(filter.szScanner) - 1);
  filter.pEmphasis = &emphasis;
  ASSERT_EQ(kezt_ImageFilter(&colour.info, &filter, nullptr, nullptr), 0);
  // Column 20 is ten pixels from the square's left edge, beyond the reach of a 5x5 window, and
  // keeps its 10. Column 10 is the edge itself and drops to 0.
  EXPECT_EQ(colour.Row(15)[3 * 20], 10);   // inside the square
  EXPECT_EQ(colour.Row(15)[3 * 10], 0);    // its edge sharpened
  EXPECT_EQ(colour.Row(2)[3 * 2], 245);    // paper

  // Gray: the white dropout's 8-bit page.
  Image page = ColourPageWithBlackSquare();
  KEZT_S_DROPOUTCOLOREX gray{};
  gray.wKind = KEZT_DROPOUT_WHITE;
  gray.nOutputMode = KEZT_DROPOUT_OUT_GRAY;
  // An empty header makes the library allocate the page, which is freed below once it has been
  // checked.
  KEZT_S_IMAGEINFO grayOut{};
  ASSERT_EQ(kezt_DropoutColorEx(&page.info, &gray, &grayOut, nullptr), 0);
  ASSERT_NE(Ptr(grayOut.pImageData), nullptr);
  EXPECT_EQ(grayOut.nDepth, 8u);
  // Rows are 40 bytes, one per pixel, so row 15, column 20 is byte 620.
  EXPECT_EQ(grayOut.pImageData[15 * 40 + 20], 10);
  free(grayOut.pImageData);

  // Lineart: threshold curve with the pre-filter bit and a light-emphasis
  // record, threshold and error diffusion. Paper is 1, ink 0.
  KEZT_S_SQVREX sqvr{36, 40, 4, 128, 40, 40, 0, nullptr};
  KEZT_S_ERROR_DIFFUSION diffusion{20, 1, 2, 200, 40};
  KEZT_S_IMAGEEMPHASIS light{24, 1, 1, 0, 0, 1};
  // Copied to keep the scanner name and flags; only the emphasis record is exchanged for the light
  // one.
  KEZT_S_IMAGEFILTER lineFilter = filter;
  lineFilter.pEmphasis = &light;
  // The low digit is the method: 3 the threshold curve, 0 the fixed threshold, 2 error diffusion.
  // Bit 0x1000 adds the pre-filter to each.
  for (uint32_t method : {0x1003u, 0x1000u, 0x1002u}) {
    SCOPED_TRACE(method);
    KEZT_S_BINARIZATIONEX bin{};
    bin.cbSize = 80;
    bin.dwFlags = method;
    strncpy(bin.szScanner, "qx-3714QHT", sizeof(bin.szScanner) - 1);
    bin.nThreshold = 128;
    bin.pSqvr = &sqvr;
    bin.pErrorDiffusion = &diffusion;
    bin.pFilter = &lineFilter;
    bin.dwFill = 0;
    KEZT_S_DROPOUTCOLOREX dropout{};
    dropout.wKind = KEZT_DROPOUT_WHITE;
    dropout.nOutputMode = KEZT_DROPOUT_OUT_BINARIZE;
    dropout.pBinarization = &bin;
    KEZT_S_IMAGEINFO mono{};
    ASSERT_EQ(kezt_DropoutColorEx(&page.info, &dropout, &mono, nullptr), 0);
    ASSERT_NE(Ptr(mono.pImageData), nullptr);
    EXPECT_EQ(mono.nDepth, 1u);
    EXPECT_EQ(mono.nPixelType, 0u);
    // Pixels run from the top bit down: x = 10 is read from byte 1 shifted right by 5.
    auto bit = [&](int x, int y) { return (mono.pImageData[y * mono.nBytesPerLine + x / 8] >> (7 - x % 8)) & 1; };
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool ink = x >= 10 && x < 30 && y >= 8 && y < 22;
        // One exact picture is demanded of all three methods, edge pixels included, so a stray
        // diffusion dot or a shifted border fails.
        ASSERT_EQ(bit(x, y), ink ? 0 : 1) << x << "," << y;
      }
    // Each turn starts with an empty header and receives a new allocation, so it is released
    // before the next method runs.
    free(mono.pImageData);
  }
}

}  // namespace
}  // namespace keztfilter
