/*
 * Tells blank pages from pages with content. BPDExec passes the request to JugBlankPage, which
 * checks it and sends one-bit pages to CheckBlanckPage and the others to CheckColorBlanckPage,
 * where JugWhitePaper judges a gray image. A colour page is turned to gray only as far as the
 * judgement asks: MakeGrayRows goes along as a callback and converts missing rows into a shared
 * buffer. That buffer, the row marks and the source pixels must therefore stay alive until
 * JugWhitePaper returns.
 */
#include "blank_page.h"

#include <string.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <memory>
#include <new>

#include "QorKeztCtl/bmp_dump.h"
#include "QorKeztCtl/kezt_conf.h"
#include "QorKeztCtl/kezt_engines.h"
#include "QorKeztCtl/kezt_log.h"
#include "page_scratch.h"
#include "rowcode/gray_lanes.h"
#include "rowcode/row_code.h"
#include "blank_ratio.h"
#include "white_paper.h"

namespace hx5judge {
namespace {

constexpr int kWhitePaperBadArgument = -1001;

int64_t RowBytes(const KEZT_S_IMAGEINFO_EX& info) {
  // Rounded up to whole bytes: 10 pixels take 2 bytes at depth 1 and 30 at depth 24. The 64-bit
  // product cannot overflow.
  return (int64_t{info.nWidth} * info.nDepth + 7) / 8;
}

// The gray copy of a colour page is page-sized: kept for the next page.
struct GiveBackDeleter {
  // The buffer comes from TakePageScratch, so it has to go back there and not to delete[].
  void operator()(uint8_t* p) const { qorimgproc::GivePageScratch(p); }
};
using Buffer = std::unique_ptr<uint8_t[], GiveBackDeleter>;

}  // namespace

int CheckImageinfoEx(const KEZT_S_IMAGEINFO_EX* info) {
  if (info == nullptr || info->pImageData == nullptr || info->cbSize < 1) return KEZT_C_ERR_PARAMETER;
  // Type and depth must fit together, 0 with 1 bit, 1 with 8 and 2 with 24, as the later steps
  // choose their path by depth alone.
  const bool typeOk = (info->nPixelType == 0 && info->nDepth == 1) || (info->nPixelType == 1 && info->nDepth == 8) ||
                      (info->nPixelType == 2 && info->nDepth == 24 && info->nColorSeq == 1);
  if (!typeOk) return KEZT_C_ERR_PARAMETER;
  if (info->nPixelType != 2 && info->nColorSeq != 0) return KEZT_C_ERR_PARAMETER;
  if (info->nWidth < 1 || info->nHeight < 1 || info->nBytesPerLine < 1) return KEZT_C_ERR_PARAMETER;
  // Rows must hold their pixels, or the judgement would read past the buffer.
  if (info->nBytesPerLine < RowBytes(*info)) return KEZT_C_ERR_PARAMETER;
  // Every row counts in full, the last one's padding too: 5 rows of 32 bytes need 160.
  if (int64_t{info->nImageSize} < int64_t{info->nHeight} * info->nBytesPerLine) return KEZT_C_ERR_PARAMETER;
  static const KEZT_S_RECT kZero{};
  if (memcmp(&info->Rect, &kZero, sizeof kZero) != 0) return KEZT_C_ERR_PARAMETER;
  if (info->nPixelFlavor > 1) return KEZT_C_ERR_PARAMETER;
  return KEZT_C_ERR_NOERROR;
}

int CheckInParam(const KEZT_BPD_S_INPARAM* param, uint32_t pixelType) {
  if (param == nullptr || param->cbSize < 1) return KEZT_C_ERR_PARAMETER;
  if (pixelType == 0) {
    // The cast turns a negative level into a huge number, so one comparison refuses it too and
    // leaves 0 to 15.
    if (static_cast<uint32_t>(param->nWLevel) >= 16 || static_cast<uint32_t>(param->nBLevel) >= 16)
      return KEZT_C_ERR_PARAMETER;
  } else if (param->nDetectLevel < -2 || param->nDetectLevel > 2) {
    return KEZT_C_ERR_PARAMETER;
  }
  return KEZT_C_ERR_NOERROR;
}

int CheckParamBPD(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param) {
  // The image comes first, because its pixel type is read below and `in` may be null until this
  // has passed.
  const int rc = CheckImageinfoEx(in);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  return CheckInParam(param, in->nPixelType);
}

namespace {

// Pixels `from` to width - 1 of a row, one at a time: the reference.
void GrayPixels(const uint8_t* row, uint8_t* gray, int from, int width) {
  // The weights add up to 77 + 151 + 28 = 256, so the shift by 8 keeps white at 255; pure
  // first-channel 255 gives 19635 >> 8 = 76.
  const uint8_t* src = row + 3 * static_cast<int64_t>(from);
  for (int x = from; x < width; ++x, src += 3)
    gray[x] = static_cast<uint8_t>((77 * src[0] + 151 * src[1] + 28 * src[2]) >> 8);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels (48 bytes) a step.
void GrayRowPlain(const uint8_t* row, uint8_t* gray, int width) {
  // The weights must stay those of GrayPixels, which finishes the same row; otherwise the gray of
  // a pixel would depend on its column.
  const __m128i r = _mm_set1_epi16(77), g = _mm_set1_epi16(151), b = _mm_set1_epi16(28);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = row + 3 * static_cast<int64_t>(x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x), rowcode::Gray16Sse2(p, r, g, b));
  }
  // Fewer than 16 pixels are left: a width of 100 takes six steps and then 4 single pixels.
  GrayPixels(row, gray, x, width);
}

// 16 pixels a step; 151 = 51 + 100 is G's weight split between its pairs.
__attribute__((target("avx2"))) void GrayRowAvx2(const uint8_t* row, uint8_t* gray, int width) {
  // 151 is beyond the 127 a signed byte can hold, while 51 and 100 both fit; the four weights
  // still add up to 256.
  const rowcode::GrayWeights weights = rowcode::MakeGrayWeights(77, 51, 100, 28);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = row + 3 * static_cast<int64_t>(x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x), rowcode::Gray16(p, weights));
  }
  GrayPixels(row, gray, x, width);
}
#endif

// The gray copy of a colour page, converted row by row as the judgement
// reads: a page with content is usually judged from its first rows, and a
// blank one reads three rows of every sample step.
struct GrayRows {
  // Source rows lie rgbRow bytes apart, padding included, while gray rows follow each other every
  // `width` bytes.
  const uint8_t* rgb;
  int64_t rgbRow;
  uint8_t* gray;
  uint8_t* made;  // per row: converted yet
  int width;
  int height;
};

// Both ends are inclusive, and a range that reaches past the page is cut to it. Asking again for a
// finished row costs only a look at its mark.
void MakeGrayRows(void* context, int first, int last) {
  GrayRows& g = *static_cast<GrayRows*>(context);
  if (first < 0) first = 0;
  if (last >= g.height) last = g.height - 1;
  for (int y = first; y <= last;) {
    if (g.made[y]) {
      ++y;
      continue;
    }
    // With rows 3 to 5 already made, a call for 0 to 9 converts 0 to 2 and then 6 to 9.
    int end = y + 1;  // one conversion for each run of rows not made
    while (end <= last && !g.made[end]) ++end;
    // The last argument is the source padding: a row length of 304 at width 100 leaves 4 bytes.
    ConvertColorToGrayscale(g.rgb + y * g.rgbRow, g.gray + static_cast<int64_t>(y) * g.width, g.width, end - y,
                            static_cast<int>(g.rgbRow - 3 * int64_t{g.width}));
    memset(g.made + y, 1, static_cast<size_t>(end - y));
    y = end;
  }
}

}  // namespace

// Gray rows are written without padding, so `gray` needs width * height bytes. The return value is
// always 1.
int ConvertColorToGrayscale(const uint8_t* rgb, uint8_t* gray, int width, int height, int extraBytesPerRow) {
  const int64_t srcRow = 3 * static_cast<int64_t>(width) + extraBytesPerRow;
#if defined(__x86_64__) && defined(__GNUC__)
  // Chosen once per call, before the row loop.
  void (*row)(const uint8_t*, uint8_t*, int) =
      rowcode::Uses(rowcode::SimdLevel::kAvx2) ? GrayRowAvx2 : GrayRowPlain;
#else
  auto row = [](const uint8_t* src, uint8_t* out, int pixels) { GrayPixels(src, out, 0, pixels); };
#endif
  for (int y = 0; y < height; ++y) row(rgb + y * srcRow, gray + static_cast<int64_t>(y) * width, width);
  return 1;
}

int CheckColorBlanckPage(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param) {
  if (param == nullptr || in == nullptr) return KEZT_C_ERR_PARAMETER;
  if (in->nDepth != 8 && in->nDepth != 24) return KEZT_C_ERR_PARAMETER;
  const int width = in->nWidth;
  const int height = in->nHeight;
  // The judgement only reads: a gray page is judged where it lies, a colour
  // page from its gray conversion.
  Buffer grayOwned;
  const uint8_t* gray = in->pImageData;
  int grayBytesPerLine = in->nBytesPerLine;
  std::unique_ptr<uint8_t[]> made;
  GrayRows rows{};
  // Takes only the address of `rows`, which is filled in below for a colour page before the
  // judgement can use it.
  RowSupply supply{MakeGrayRows, &rows};
  if (in->nDepth == 24) {
    const size_t graySize = static_cast<size_t>(width) * height;
    grayOwned.reset(static_cast<uint8_t*>(qorimgproc::TakePageScratch(graySize > 0 ? graySize : 1)));
    // The trailing () sets every mark to 0, so no gray row counts as made; until its mark is set,
    // a row of the scratch buffer holds nothing to rely on.
    made.reset(new (std::nothrow) uint8_t[height > 0 ? static_cast<size_t>(height) : 1]());
    if (!grayOwned || !made) return kJudgeOutOfMemory;
    rows = GrayRows{in->pImageData, in->nBytesPerLine, grayOwned.get(), made.get(), width, height};
    if (keztctl::g_bLogSaveBitmap) MakeGrayRows(&rows, 0, height - 1);  // the dump below shows it whole
    gray = grayOwned.get();
    grayBytesPerLine = width;
  }
  const size_t graySize = static_cast<size_t>(height) * grayBytesPerLine;

  KEZT_S_IMAGEINFO_EX dump{};
  dump.cbSize = sizeof dump;
  dump.pImageData = const_cast<uint8_t*>(gray);  // the dump only reads it
  dump.nPixelType = 1;
  dump.nDepth = 8;
  dump.nWidth = width;
  dump.nHeight = height;
  dump.nBytesPerLine = grayBytesPerLine;
  dump.nImageSize = static_cast<int32_t>(graySize);
  dump.nXResolution = in->nXResolution;
  dump.nYResolution = in->nYResolution;
  keztctl::SaveBitmap(&dump);  // only while SaveBitmap is on

  _HX5IMG image{};
  image.pData = const_cast<uint8_t*>(gray);  // read only
  image.nBitsPerPixel = 8;
  image.nColorOrder = 0;
  image.nWidth = width;
  image.nHeight = height;
  image.nBytesPerLine = grayBytesPerLine;
  image.nImageSize = static_cast<int32_t>(graySize);
  image.nXResolution = in->nXResolution;
  image.nYResolution = in->nYResolution;
  image.nRoiLeft = 0;
  image.nRoiTop = 0;
  // The bounds are inclusive, so this covers the whole page.
  image.nRoiRight = width - 1;
  image.nRoiBottom = height - 1;
  const int32_t level = param->nDetectLevel;
  // A gray page has all its rows in place already and needs no supplier.
  return JugWhitePaper(&image, &level, in->nDepth == 24 ? &supply : nullptr);
}

int JugBlankPage(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param, KEZT_S_IMAGEINFO_EX* out,
                 KEZT_BPD_S_OUTPARAM* result) {
  int rc = CheckParamBPD(in, param);
  if (rc != KEZT_C_ERR_NOERROR) return rc;
  // No output image is produced, so the caller must pass null for it; the result record is
  // required.
  if (out != nullptr || result == nullptr) return KEZT_C_ERR_PARAMETER;
  if (in->nDepth == 1) {
    // CheckInParam has let through only levels from 0 to 15, so the casts lose nothing.
    rc = CheckBlanckPage(in->pImageData, in->nPixelType, in->nDepth, in->nBytesPerLine, in->nHeight,
                         static_cast<uint16_t>(param->nWLevel), static_cast<uint16_t>(param->nBLevel));
  } else {
    rc = CheckColorBlanckPage(in, param);
    // These codes belong to the judgement and must become the dispatcher's before the check below,
    // which takes anything but the two verdicts for an unexpected error, also from the one-bit
    // path.
    switch (rc) {
      case kJudgeUnsupported: return KEZT_C_ERR_PIXELTYPE;
      case kJudgeOutOfMemory: return KEZT_C_ERR_OUTOFMEMORY;
      case kWhitePaperBadArgument: return KEZT_C_ERR_PARAMETER;
      default: break;
    }
  }
  if (rc != kNotBlank && rc != kBlank) return KEZT_C_ERR_UNEXPECTED_ERROR;
  // Reached only with a verdict; on an error the record is left alone.
  result->nResult = rc;
  return KEZT_C_ERR_NOERROR;
}

}  // namespace hx5judge

namespace keztctl {

// The untyped pointers must be the blank-page records, as the casts cannot check them;
// JugBlankPage refuses null ones.
int BPDExec(KEZT_S_IP_MODE* mode, const ImageEx* in, void* param, ImageEx* out, void* result, void*) {
  if (mode->nSubMode != 1) {
    OutputLog(kModuleBpd, __LINE__, "Error BPDExec() NOTSUPPORT");
    return KEZT_C_ERR_NOTSUPPORT;
  }
  OutputLog(kModuleBpd, __LINE__, "Start JugBlankPage()");
  const int rc = hx5judge::JugBlankPage(in, static_cast<const KEZT_BPD_S_INPARAM*>(param), out,
                                        static_cast<KEZT_BPD_S_OUTPARAM*>(result));
  OutputLog(kModuleBpd, __LINE__, "End JugBlankPage()");
  return rc;
}

}  // namespace keztctl
