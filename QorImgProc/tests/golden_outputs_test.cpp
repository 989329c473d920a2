// Golden hashes of every image-core step's output on the test kit's pages.
// The steps' inner loops may be rewritten for speed, never their results:
// each case below must give exactly the bytes it gave when it was recorded.
// Run with DRAVO_GOLDEN_PRINT=1 to list the hashes a build gives.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Filter/binarize.h"
#include "Filter/emphasis_tables.h"
#include "Filter/image_emphasis.h"
#include "Filter/image_filter.h"
#include "Judge/blank_page.h"
#include "Tone/conv.h"
#include "Tone/dropout.h"
#include "testkit/simd_levels.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

// 64-bit FNV-1a. Passing an earlier result as `hash` goes on from it as if the buffers were one,
// so several outputs fold into one value and their order matters. With size 0 the hash comes back
// unchanged.
uint64_t Fnv1a(const uint8_t* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
  return hash;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) { return Fnv1a(bytes.data(), bytes.size()); }

struct Image {
  std::vector<uint8_t> pixels;
  KEZT_S_IMAGEINFO info{};

  // Gives a copy of `info` with the pixel pointer filled in at the time of the call. `info` itself
  // keeps a null pointer, because copying an Image gives the copy its own buffer and a stored
  // pointer would still lead to the old one. The record is valid only while this Image lives and
  // `pixels` isn't resized.
  KEZT_S_IMAGEINFO Record() {
    KEZT_S_IMAGEINFO r = info;
    r.pImageData = pixels.data();
    return r;
  }
};

// Sensor shading: the paper darkens toward both ends of every row and a
// little down the page, so that the white-level follower has work to do.
void Shade(Image& image, int bytesPerPixel) {
  const int w = image.info.nWidth, h = image.info.nHeight;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.info.nBytesPerLine;
    for (int x = 0; x < w; ++x) {
      // For a page of 800 by 1200, the left end of the top row gets 800 * 40 / 800 = 40, the
      // middle gets 0, and the last row adds 1199 * 12 / 1200 = 11. A value of 255 at the top left
      // becomes 255 * 216 / 256 = 215. The edge stays near 51 at most, so the factor can't reach
      // zero or go negative.
      const int edge = std::abs(2 * x - w) * 40 / w + y * 12 / h;
      for (int c = 0; c < bytesPerPixel; ++c) {
        uint8_t& v = row[x * bytesPerPixel + c];
        v = static_cast<uint8_t>(v * (256 - edge) / 256);
      }
    }
  }
}

// Rows padded to a multiple of 4 bytes when `padded`, else tight.
Image MakeImage(testkit::PageSpec spec, uint32_t colorSeq, bool padded = false) {
  const testkit::Page page = testkit::GeneratePage(spec);
  const size_t tight = testkit::TightBytesPerLine(page);
  // A tight row of 2145 bytes gives 2148 / 4 * 4 = 2148. The 0 for unpadded pages means a tight
  // row, and nBytesPerLine below replaces it with the real length.
  const size_t bytesPerLine = padded ? (tight + 3) / 4 * 4 : 0;
  Image image;
  image.pixels = testkit::PageBytes(page, bytesPerLine, 0x5A);
  KEZT_S_IMAGEINFO& info = image.info;
  info.cbSize = 56;
  info.nPixelType = spec.depth == 24 ? 2 : 1;
  info.nDepth = static_cast<uint32_t>(spec.depth);
  // A gray page gets colour order 0 whatever the caller passes, so the argument counts only at 24
  // bits.
  info.nColorSeq = spec.depth == 24 ? colorSeq : 0;
  info.nWidth = page.image.cols;
  info.nHeight = page.image.rows;
  info.nBytesPerLine = static_cast<int32_t>(bytesPerLine ? bytesPerLine : testkit::TightBytesPerLine(page));
  info.nImageSize = info.nHeight * info.nBytesPerLine;
  info.nXResolution = info.nYResolution = spec.dpi;
  return image;
}

// 1.5 degrees of skew, a dark background and some noise give the steps slanted edges and uneven
// values to work on, not only flat areas.
testkit::PageSpec MixedSpec(int depth) {
  testkit::PageSpec spec;  // A4 portrait
  spec.dpi = 100;
  spec.depth = depth;
  spec.content = testkit::Content::Mixed;
  spec.text_lines = 30;
  spec.skew_deg = 1.5;
  spec.background_color = {40, 40, 40};
  spec.noise_sigma = 3.0;
  return spec;
}

testkit::PageSpec PhotoSpec(int depth) {
  testkit::PageSpec spec;
  spec.width_mm = 120;
  spec.height_mm = 90;
  spec.dpi = 150;
  spec.depth = depth;
  spec.content = testkit::Content::Photo;
  spec.background_color = {200, 200, 200};
  spec.noise_sigma = 2.0;
  return spec;
}

struct Pages {
  Image grayMixed, grayPhoto, rgbMixed, bgrPhoto, rgbPadded, grayBlank, rgbBlank;
  // Only grayMixed, grayPhoto and rgbMixed are shaded. The rest stay as generated. Any change to a
  // spec, the shading or the order of the steps here changes the input bytes, and with them the
  // recorded hashes of the cases that use that page.
  Pages() {
    grayMixed = MakeImage(MixedSpec(8), 0);
    Shade(grayMixed, 1);
    grayPhoto = MakeImage(PhotoSpec(8), 0);
    Shade(grayPhoto, 1);
    rgbMixed = MakeImage(MixedSpec(24), 1);
    Shade(rgbMixed, 3);
    testkit::PageSpec bgr = PhotoSpec(24);
    bgr.order = testkit::ChannelOrder::BGR;
    bgrPhoto = MakeImage(bgr, 6);
    testkit::PageSpec padded = PhotoSpec(24);
    padded.width_mm = 101;  // 715 pixels with the margins: rows of 2145 + 3 bytes
    rgbPadded = MakeImage(padded, 1, true);
    // Both blank pages come from one spec, with only the depth changed before the second is made.
    testkit::PageSpec blank = MixedSpec(8);
    blank.content = testkit::Content::Blank;
    grayBlank = MakeImage(blank, 0);
    blank.depth = 24;
    rgbBlank = MakeImage(blank, 1);
  }
};

// Built once, on first use, and kept until the program ends. The cases hold pointers into it and
// run after Cases() has returned, so the pages must not move or be destroyed earlier. Being const,
// they also can't be altered by one case and so spoil the next.
const Pages& TestPages() {
  static const Pages pages;
  return pages;
}

using Step = std::function<uint64_t()>;

// --- The image filter (emphasis, smoothing, white level) ---------------------

struct FilterSetting {
  const char* name;
  // Copied to the filter's dwFlags. The settings use bit 1, bit 2, or both as 3.
  uint32_t mode;
  uint32_t code;
  uint32_t level;  // emphasis or smoothing level
};

// Cases() picks some entries by position: 1 is sharpen1, 4 is smooth1, 10 is whitelevel and 11 is
// whitelevel+sharpen1. New entries belong at the end, or those indexes must change too. The names
// are part of the keys of the recorded hashes.
const FilterSetting kFilterSettings[] = {
    {"sharpen0", 1, KEZT_EMPHA_EMPHASIS, 0},   {"sharpen1", 1, KEZT_EMPHA_EMPHASIS, 1},
    {"sharpen2", 1, KEZT_EMPHA_EMPHASIS, 2},   {"smooth0", 1, KEZT_EMPHA_SMOOTH, 0},
    {"smooth1", 1, KEZT_EMPHA_SMOOTH, 1},      {"smooth2", 1, KEZT_EMPHA_SMOOTH, 2},
    {"smooth3", 1, KEZT_EMPHA_SMOOTH, 3},      {"light", 1, KEZT_EMPHA_LIGHT, 0},
    {"extract", 1, KEZT_EMPHA_EXTRACT, 0},     {"sharpen1+extract", 1, KEZT_EMPHA_EMPHASIS | KEZT_EMPHA_EXTRACT, 1},
    {"whitelevel", 2, KEZT_EMPHA_EMPHASIS, 0}, {"whitelevel+sharpen1", 3, KEZT_EMPHA_EMPHASIS, 1},
};

// Table kind, resolution and scanner: the backend's default first.
struct FilterContext {
  const char* name;
  uint32_t tableKind;
  int resolution;
  const char* scanner;
};

// Entry 0 is the one context used for the photo, padded and in-place cases. The two mixed pages
// run through all three.
const FilterContext kFilterContexts[] = {
    {"kind7-300dpi-temk2", 7, 300, "qx-3714QHT"},
    {"kind0-400dpi-other", 0, 400, "qx-9999"},
    {"kind1-200dpi-darven", 1, 200, "qx-3244"},
};

// Runs one filter setting on a copy of the page and hashes the page that holds the result. The
// context's resolution replaces the page's own in the input record, so one page serves several
// resolutions.
uint64_t RunFilter(const Image& page, const FilterSetting& s, const FilterContext& c, bool inPlace) {
  Image work = page;
  KEZT_S_IMAGEINFO in = work.Record();
  in.nXResolution = in.nYResolution = c.resolution;
  // The same level fills both level fields, so one number in the settings table serves emphasis
  // and smoothing alike.
  KEZT_S_IMAGEEMPHASIS emphasis{24, s.code, c.tableKind, s.level, s.level, 1};
  KEZT_S_WHITELVFOLLOW white{12, 1, 1};
  KEZT_S_IMAGEFILTER filter{};
  filter.cbSize = 72;
  filter.dwFlags = s.mode;
  // The record starts zeroed and the copy stops one byte short of the field, so the name stays
  // terminated whatever its length.
  strncpy(filter.szScanner, c.scanner, sizeof(filter.szScanner) - 1);
  filter.pEmphasis = &emphasis;
  filter.pWhiteLvFollow = &white;
  // The fixed filler makes bytes that the filter leaves unwritten hash the same on each run. It
  // also makes them differ from a buffer that was written with zeros.
  std::vector<uint8_t> output(work.pixels.size(), 0xA5);
  KEZT_S_IMAGEINFO out{};
  out.pImageData = output.data();
  // A null output record asks for the result in the input's own pixels, so `work` is hashed in
  // that case and `output` otherwise.
  const int rc = keztfilter::ImageFilter(&in, &filter, inPlace ? nullptr : &out);
  const std::vector<uint8_t>& result = inPlace ? work.pixels : output;
  // With a return code of 0 the value is the plain hash. Another code changes it, so a step that
  // starts to fail is noticed even if its bytes stay the same. A code of -1, for instance, widens
  // to 64 set bits and flips the whole hash.
  return Fnv1a(result) ^ static_cast<uint64_t>(rc);
}

// --- Luminance split and rebuild ---------------------------------------------

// A converter for the page's size and colour order, on unpadded rows.
kezttone::CConv ConverterFor(const KEZT_S_IMAGEINFO& rec) {
  kezttone::CConv conv;
  conv.SetSize(rec.nWidth, rec.nHeight);
  conv.SetColorOrder(static_cast<int>(rec.nColorSeq));
  conv.SetBoundaryMode(1, 1);
  return conv;
}

// Chains three hashes: the luminance plane, the pixels after the split, and the pixels after the
// rebuild. The middle one shows whether the split altered its input. The last one covers the
// rebuild, which writes back into the same pixels.
uint64_t LumaRoundTrip(const Image& page, bool invertPlane) {
  Image work = page;
  KEZT_S_IMAGEINFO rec = work.Record();
  kezttone::CConv conv = ConverterFor(rec);
  // The plane has one byte per pixel and no row padding, even when the colour page's rows are
  // padded.
  std::vector<uint8_t> plane(static_cast<size_t>(rec.nWidth) * rec.nHeight);
  conv.ConvertRGBtoYUVonlyY(&rec, plane.data());
  uint64_t h = Fnv1a(plane);
  h = Fnv1a(work.pixels.data(), work.pixels.size(), h);
  // Inverting the plane hands the rebuild a luminance unlike the one just taken from the pixels,
  // so it has large changes to apply instead of almost none.
  if (invertPlane)
    for (uint8_t& v : plane) v = static_cast<uint8_t>(255 - v);
  conv.ConvertYUVtoRGBonlyY(&rec, plane.data(), rec.nWidth, rec.nHeight);
  return Fnv1a(work.pixels.data(), work.pixels.size(), h);
}

uint64_t FullYuvRoundTrip(const Image& page) {
  Image work = page;
  KEZT_S_IMAGEINFO rec = work.Record();
  kezttone::CConv conv = ConverterFor(rec);
  const size_t n = static_cast<size_t>(rec.nWidth) * rec.nHeight;
  std::vector<uint8_t> y(n), cb(n), cr(n);
  conv.ConvertRGBtoYUV(&rec, y.data(), cb.data(), cr.data());
  uint64_t h = Fnv1a(y);
  h = Fnv1a(cb.data(), n, h);
  h = Fnv1a(cr.data(), n, h);
  // The source pixels are cleared before the rebuild. Otherwise bytes that it failed to write
  // would still hold the right colours and the error would stay hidden.
  std::fill(work.pixels.begin(), work.pixels.end(), 0);
  conv.ConvertYUVtoRGB(y.data(), cb.data(), cr.data(), rec.nWidth, rec.nHeight, &rec);
  return Fnv1a(work.pixels.data(), work.pixels.size(), h);
}

// --- Colour dropout to gray ----------------------------------------------------

std::vector<uint8_t> SpecifiedTable() {
  std::vector<uint8_t> table(KEZT_SPECIFIED_TABLE_SIZE);
  // Entry 16 is (592 + 1) % 256 = 81. The factor 37 alone would repeat every 256 entries; adding i
  // / 16 shifts each repeat, so entry 0 is 0 and entry 256 is 16, and a lookup in the wrong block
  // gives a different value.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>((i * 37 + i / 16) % 256);
  return table;
}

// Runs one dropout into a gray page that the step allocates itself: the output record goes in
// empty, and its buffer is released here after hashing. The table is supplied for each kind, so
// cases differ only in kind and white mode.
uint64_t Dropout(const Image& page, uint16_t kind, int16_t whiteMode) {
  Image work = page;
  KEZT_S_IMAGEINFO in = work.Record();
  std::vector<uint8_t> table = SpecifiedTable();
  KEZT_S_SPECIFIED_DOC doc{0, KEZT_SPECIFIED_TABLE_SIZE, KEZT_SPECIFIED_TABLE_UNIT, table.data()};
  KEZT_S_DROPOUTCOLOREX param{};
  param.cbSize = 36;
  param.wKind = kind;
  param.sWhiteMode = whiteMode;
  param.pSpecified = &doc;
  param.nOutputMode = KEZT_DROPOUT_OUT_GRAY;
  KEZT_S_IMAGEINFO out{};
  const int rc = kezttone::DropoutColorEx(&in, &param, &out, nullptr);
  // A failed call, or one that gives no buffer, yields a marker built from the return code, so
  // there is no null pointer to hash. The case then fails its comparison unless that very marker
  // was recorded.
  if (rc != 0 || out.pImageData == nullptr) return 0xBAD0000ull + static_cast<uint64_t>(rc);
  const uint64_t h = Fnv1a(out.pImageData, static_cast<size_t>(out.nImageSize));
  free(out.pImageData);
  return h;
}

// --- White level on its own -------------------------------------------------

uint64_t WhiteLevel(const Image& page) {
  Image work = page;
  KEZT_S_IMAGEINFO in = work.Record();
  // This converter is used without the size and colour order that ConverterFor sets, and the null
  // output leaves the result in `work`, which is what gets hashed.
  kezttone::CConv conv;
  KEZT_S_WHITELVFOLLOW param{12, 1, 1};
  const int rc = conv.WhiteLvFollow(&in, &param, nullptr);
  return Fnv1a(work.pixels) ^ static_cast<uint64_t>(rc);
}

// --- Binarization --------------------------------------------------------------

struct MonoOut {
  std::vector<uint8_t> bits;
  KEZT_S_IMAGEINFO info{};
  // Takes size and resolution from the input and lays out 1-bit rows in whole 32-bit words: 827
  // pixels need (827 + 31) / 32 * 4 = 104 bytes. The record points into this object's own `bits`,
  // so a copied MonoOut would still point at the first one's buffer.
  explicit MonoOut(const KEZT_S_IMAGEINFO& in) {
    info = in;
    info.nPixelType = 0;
    info.nDepth = 1;
    info.nColorSeq = 0;
    info.nBytesPerLine = (in.nWidth + 31) / 32 * 4;
    info.nImageSize = info.nBytesPerLine * in.nHeight;
    // Filled with a fixed pattern so that unwritten bytes hash the same on each run.
    bits.assign(static_cast<size_t>(info.nImageSize), 0xC3);
    info.pImageData = bits.data();
  }
};

uint64_t ErrorDiffusion(const Image& page, uint32_t kernel, uint32_t clip, int variant, int resolution) {
  Image work = page;
  KEZT_S_IMAGEINFO in = work.Record();
  // The resolution must be set before MonoOut copies the record, or input and output would
  // disagree.
  in.nXResolution = in.nYResolution = resolution;
  MonoOut out(in);
  const KEZT_S_ERROR_DIFFUSION record{20, kernel, clip, 200, 40};
  const int rc = keztfilter::ErrorDiffusion(&in, &out.info, &record, variant);
  return Fnv1a(out.bits) ^ static_cast<uint64_t>(rc);
}

// Ten zero bytes, then a 256-entry curve that brightens: 0 gives 4, 100 gives 112 + 4 = 116, and
// from 224 on the sum passes 255 and is held there. Without the limit the cast would wrap bright
// values round to black.
std::vector<uint8_t> ToneBlock() {
  std::vector<uint8_t> block(10 + 256);
  for (int i = 0; i < 256; ++i) block[10 + i] = static_cast<uint8_t>(std::min(255, i * 9 / 8 + 4));
  return block;
}

uint64_t ThresholdCurve(const Image& page, int wide, int variant, int scannerType, bool tone) {
  Image work = page;
  KEZT_S_IMAGEINFO in = work.Record();
  MonoOut out(in);
  // The curve record points back at the input record, so `in` has to stay alive and unchanged
  // until the call returns.
  const KEZT_S_SQVREX curve{36, 40, 4, 128, 40, 40, 1, &in};
  const std::vector<uint8_t> block = ToneBlock();
  const int rc = keztfilter::SimpleQVR(&in, &out.info, &curve, tone ? block.data() : nullptr, wide, variant,
                                       scannerType);
  return Fnv1a(out.bits) ^ static_cast<uint64_t>(rc);
}

// The dither matrix and the diffusion record are both supplied whichever method is asked for, so
// the two cases on a page differ in dwPhotoMethod alone.
uint64_t SelectEmphasize(const Image& page, uint32_t photoMethod) {
  Image work = page;
  KEZT_S_IMAGEINFO in = work.Record();
  MonoOut out(in);
  std::vector<uint8_t> matrix(64);
  // 29 is odd, so i * 29 % 64 takes each value from 0 to 63 once, in scattered order. The
  // thresholds are therefore 2, 6, 10 and so on up to 254, each used once; entry 1 is 4 * 29 + 2 =
  // 118.
  for (int i = 0; i < 64; ++i) matrix[i] = static_cast<uint8_t>(4 * ((i * 29) % 64) + 2);
  KEZT_S_ERROR_DIFFUSION diffusion{20, 1, 2, 200, 40};
  KEZT_S_IMAGEEMPHASIS emphasis{24, KEZT_EMPHA_EMPHASIS, 7, 1, 0, 1};
  KEZT_S_IMAGEFILTER filter{};
  filter.cbSize = 72;
  filter.dwFlags = KEZT_FILTER_EMPHASIS;
  strncpy(filter.szScanner, "qx-3714QHT", sizeof(filter.szScanner) - 1);
  filter.pEmphasis = &emphasis;
  KEZT_S_SELECTEMPHA select{};
  select.dwPhotoMethod = photoMethod;
  select.nTextThreshold = 128;
  select.pbyDither = matrix.data();
  select.pErrorDiffusion = &diffusion;
  select.pFilter = &filter;
  const int rc = keztfilter::SelectEmphasize(&in, &select, &out.info);
  return Fnv1a(out.bits) ^ static_cast<uint64_t>(rc);
}

// --- Blank page ----------------------------------------------------------------

uint64_t BlankPage(const Image& page, int level) {
  Image work = page;
  KEZT_S_IMAGEINFO_EX in{};
  in.cbSize = 76;
  in.pImageData = work.pixels.data();
  in.nPixelType = work.info.nPixelType;
  in.nDepth = work.info.nDepth;
  in.nColorSeq = work.info.nColorSeq;
  in.nWidth = work.info.nWidth;
  in.nHeight = work.info.nHeight;
  in.nBytesPerLine = work.info.nBytesPerLine;
  in.nImageSize = work.info.nImageSize;
  // The judgement is told 300 dpi whatever the page was generated at.
  in.nXResolution = in.nYResolution = 300;
  KEZT_BPD_S_INPARAM param{};
  param.cbSize = sizeof param;
  param.nDetectLevel = level;
  KEZT_BPD_S_OUTPARAM result{};
  const int rc = hx5judge::JugBlankPage(&in, &param, nullptr, &result);
  // The judgement must leave the page as it found it.
  const bool untouched = work.pixels == page.pixels;
  // The return code sits in the upper 32 bits, the verdict starts at bit 8, and bit 0 says the
  // page is unchanged. A return code of 0 with verdict 1 on an untouched page gives 0x101.
  return (static_cast<uint64_t>(rc) << 32) ^ (static_cast<uint64_t>(result.nResult) << 8) ^ (untouched ? 1 : 0);
}

// --- The cases -----------------------------------------------------------------

std::vector<std::pair<std::string, Step>> Cases() {
  const Pages& p = TestPages();
  std::vector<std::pair<std::string, Step>> cases;
  // Only stores the step; it runs later from ExpectRecordedBytes, when the locals of this function
  // are gone. Steps may therefore refer to the static pages and the namespace tables, but must
  // copy loop variables and local values.
  auto add = [&](std::string name, Step step) { cases.emplace_back(std::move(name), std::move(step)); };

  const std::pair<const char*, const Image*> fullFilterPages[] = {{"gray-mixed", &p.grayMixed},
                                                                  {"rgb-mixed", &p.rgbMixed}};
  // 2 pages by 3 contexts by 12 settings give 72 cases. Holding `s` and `c` by reference is sound
  // because both tables live as long as the program.
  for (const auto& [pageName, page] : fullFilterPages)
    for (const FilterContext& c : kFilterContexts)
      for (const FilterSetting& s : kFilterSettings)
        add(std::string("filter/") + pageName + "/" + c.name + "/" + s.name,
            [page, &s, &c] { return RunFilter(*page, s, c, false); });
  const std::pair<const char*, const Image*> otherFilterPages[] = {
      {"gray-photo", &p.grayPhoto}, {"bgr-photo", &p.bgrPhoto}, {"rgb-padded", &p.rgbPadded}};
  for (const auto& [pageName, page] : otherFilterPages)
    for (int i : {1, 4, 10, 11})
      add(std::string("filter/") + pageName + "/" + kFilterContexts[0].name + "/" + kFilterSettings[i].name,
          [page, i] { return RunFilter(*page, kFilterSettings[i], kFilterContexts[0], false); });
  // The same settings ran above on these pages with a separate output, so these cases differ only
  // in writing over the input.
  for (int i : {1, 4, 11}) {
    add(std::string("filter-in-place/rgb-mixed/") + kFilterSettings[i].name,
        [&p, i] { return RunFilter(p.rgbMixed, kFilterSettings[i], kFilterContexts[0], true); });
    add(std::string("filter-in-place/gray-mixed/") + kFilterSettings[i].name,
        [&p, i] { return RunFilter(p.grayMixed, kFilterSettings[i], kFilterContexts[0], true); });
  }

  const std::pair<const char*, const Image*> colourPages[] = {
      {"rgb-mixed", &p.rgbMixed}, {"bgr-photo", &p.bgrPhoto}, {"rgb-padded", &p.rgbPadded}};
  for (const auto& [pageName, page] : colourPages) {
    const std::string name = pageName;
    add("luma/" + name + "/round-trip", [page] { return LumaRoundTrip(*page, false); });
    add("luma/" + name + "/inverted-plane", [page] { return LumaRoundTrip(*page, true); });
    add("yuv/" + name + "/round-trip", [page] { return FullYuvRoundTrip(*page); });
  }
  for (const auto& [pageName, page] : colourPages) {
    if (page == &p.rgbPadded) continue;  // the dropouts take unpadded rows
    const std::string name = pageName;
    for (int16_t mode : {0, 1, 2})
      add("dropout/" + name + "/white-mode" + std::to_string(mode),
          [page, mode] { return Dropout(*page, KEZT_DROPOUT_WHITE, mode); });
    // These five kinds run with white mode 0, while the three white modes above are tried on
    // KEZT_DROPOUT_WHITE only, which makes eight cases a page.
    const std::pair<const char*, uint16_t> kinds[] = {{"red", KEZT_DROPOUT_RED},
                                                      {"green", KEZT_DROPOUT_GREEN},
                                                      {"blue", KEZT_DROPOUT_BLUE},
                                                      {"none", KEZT_DROPOUT_NONE},
                                                      {"specified", KEZT_DROPOUT_SPECIFIED}};
    for (const auto& [kindName, kind] : kinds)
      add("dropout/" + name + "/" + kindName, [page, kind = kind] { return Dropout(*page, kind, 0); });
  }

  add("white-level/gray-mixed", [&p] { return WhiteLevel(p.grayMixed); });
  add("white-level/gray-photo", [&p] { return WhiteLevel(p.grayPhoto); });

  const std::pair<const char*, const Image*> grayPages[] = {{"gray-mixed", &p.grayMixed},
                                                            {"gray-photo", &p.grayPhoto}};
  for (const auto& [pageName, page] : grayPages) {
    const std::string name = pageName;
    // The numbers after the page are kernel, clip, variant and resolution, so narrow-v1-clip is
    // kernel 1, clip 2, variant 1 at 300 dpi.
    add("diffusion/" + name + "/narrow-v0", [page] { return ErrorDiffusion(*page, 1, 0, 0, 300); });
    add("diffusion/" + name + "/narrow-v1-clip", [page] { return ErrorDiffusion(*page, 1, 2, 1, 300); });
    add("diffusion/" + name + "/wide", [page] { return ErrorDiffusion(*page, 2, 0, 1, 300); });
    add("diffusion/" + name + "/wide-clip", [page] { return ErrorDiffusion(*page, 2, 2, 1, 300); });
    add("diffusion/" + name + "/by-resolution-400", [page] { return ErrorDiffusion(*page, 0, 2, 1, 400); });
    // Four two-way choices give 16 cases a page. The step copies them all, since the loop
    // variables no longer exist when it runs.
    for (int wide : {0, 1})
      for (int variant : {0, 1})
        for (int scanner : {0, keztfilter::kScannerTypeTEMK2})
          for (bool tone : {false, true})
            add("curve/" + name + "/wide" + std::to_string(wide) + "-v" + std::to_string(variant) + "-scanner" +
                    std::to_string(scanner) + (tone ? "-tone" : ""),
                [=] { return ThresholdCurve(*page, wide, variant, scanner, tone); });
    add("select/" + name + "/dither", [page] { return SelectEmphasize(*page, KEZT_SELECT_DITHER); });
    add("select/" + name + "/diffusion", [page] { return SelectEmphasize(*page, KEZT_SELECT_ERROR_DIFFUSION); });
  }

  const std::pair<const char*, const Image*> judgedPages[] = {{"gray-blank", &p.grayBlank},
                                                              {"rgb-blank", &p.rgbBlank},
                                                              {"gray-mixed", &p.grayMixed},
                                                              {"rgb-mixed", &p.rgbMixed},
                                                              {"bgr-photo", &p.bgrPhoto}};
  for (const auto& [pageName, page] : judgedPages)
    for (int level : {-2, 0, 2})
      add(std::string("blank/") + pageName + "/level" + std::to_string(level),
          [page, level] { return BlankPage(*page, level); });
  return cases;
}

// Maps each case name to its hash. If a name is listed twice, the map keeps the first entry and
// drops the other without a word.
const std::map<std::string, uint64_t>& Golden() {
  static const std::map<std::string, uint64_t> golden = {
#include "golden_outputs.inc"
  };
  return golden;
}

// Checks every case against its recorded hash; prints the hashes this build
// gives when asked.
void ExpectRecordedBytes(bool print) {
  const auto& golden = Golden();
  size_t checked = 0;
  for (const auto& [name, step] : Cases()) {
    const uint64_t hash = step();
    // Printed before the lookup, so a new case that has no recorded hash yet is listed too,
    // already in the form of a table entry.
    if (print) printf("    {\"%s\", 0x%016llxull},\n", name.c_str(), static_cast<unsigned long long>(hash));
    const auto it = golden.find(name);
    if (it == golden.end()) {
      ADD_FAILURE() << "no recorded hash for " << name;
      // Goes on after a missing name, so one run reports all the cases that are wrong.
      continue;
    }
    EXPECT_EQ(it->second, hash) << name;
    // Counts names that were found, even when the hash differs, so a wrong hash doesn't also upset
    // the total below. A renamed case shows up twice: once as having no recorded hash, and once as
    // a total that falls one short.
    ++checked;
  }
  EXPECT_EQ(checked, golden.size()) << "recorded cases that no longer run";
}

// The plain code, which CPUs without AVX2 run, and which every other level
// must match.
TEST(GoldenOutputs, EveryStepGivesTheRecordedBytes) {
  // The level holds while `plain` is in scope. The steps run inside the call below, so the object
  // must outlive it.
  rowcode::ScopedSimdLevel plain(rowcode::SimdLevel::kPlain);
  ExpectRecordedBytes(getenv("DRAVO_GOLDEN_PRINT") != nullptr);
}

// Each level above plain gives the same bytes (skipped where this CPU lacks it).
TEST(GoldenOutputs, EveryStepGivesTheRecordedBytesAtAvx2) {
  // The skip has to come before the level is forced, so that a CPU without these instructions
  // doesn't reach the steps.
  TESTKIT_SKIP_UNLESS_LEVEL(rowcode::SimdLevel::kAvx2);
  rowcode::ScopedSimdLevel level(rowcode::SimdLevel::kAvx2);
  ExpectRecordedBytes(false);
}

// Compared with the same table as the plain run, so a difference here points at the code for this
// level and not at the recording.
TEST(GoldenOutputs, EveryStepGivesTheRecordedBytesAtAvx512) {
  TESTKIT_SKIP_UNLESS_LEVEL(rowcode::SimdLevel::kAvx512);
  rowcode::ScopedSimdLevel level(rowcode::SimdLevel::kAvx512);
  ExpectRecordedBytes(false);
}

}  // namespace
