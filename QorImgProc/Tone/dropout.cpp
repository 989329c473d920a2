// kezt_DropoutColorEx, kezt_DropoutColor and kezt_4bitGray.
#include "Tone/dropout.h"

#include <stdlib.h>
#include <string.h>

#include <memory>

#include "Tone/binarization.h"
#include "Tone/conv.h"

namespace kezttone {
namespace {

// Turns a page into 8-bit gray, packed 4-bit gray or 1-bit output through a CConv built for the
// one call. An entry checks its records, sets up the converter, runs one conversion and then fills
// the header of the result. For gray output the converted page itself goes to the caller. For
// 1-bit output the gray page is only a working copy: a second record describes it to the
// binarization, and it is freed on return. Failures come back as error codes.
constexpr uint32_t kImageInfoSize = 56;
constexpr uint32_t kPixelTypeMono = 0;
constexpr uint32_t kPixelTypeGray = 1;

// Gray pages are malloc'd, so the smart pointer must give them back with free rather than delete.
struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};
using GrayPage = std::unique_ptr<uint8_t, FreeDeleter>;

// One nonzero byte in the reserved tail is enough to have the whole record refused.
bool TrailingClear(const KEZT_S_IMAGEINFO* in) {
  static const uint8_t zero[sizeof in->reserved] = {};
  return memcmp(in->reserved, zero, sizeof zero) == 0;
}

// Common checks of every wrapper. Beyond the record checks, the pixels must
// be there and the record's rows must hold what the conversion reads.
bool InputUsable(const KEZT_S_IMAGEINFO* in, const void* param, const KEZT_S_IMAGEINFO* out, const void* reserved,
                 int inBoundary) {
  if (in == nullptr || param == nullptr || out == nullptr || reserved != nullptr || !TrailingClear(in)) {
    return false;
  }
  // A width or height of zero passes; just negative sizes are refused.
  if (in->pImageData == nullptr || in->nWidth < 0 || in->nHeight < 0) return false;
  // The row length needed comes from the record's own depth, so callers still have to test that
  // the depth is one they can convert.
  return in->nBytesPerLine >= CConv::CalcBytePerLine(in->nWidth, static_cast<int>(in->nDepth), inBoundary);
}

// Header of a result page; the pixel pointer is left to the caller.
void DescribeOutput(const KEZT_S_IMAGEINFO* in, uint32_t pixelType, uint32_t depth, int bytesPerLine,
                    KEZT_S_IMAGEINFO* out) {
  out->cbSize = kImageInfoSize;
  out->nPixelType = pixelType;
  out->nDepth = depth;
  out->nColorSeq = 0;
  out->nWidth = in->nWidth;
  out->nHeight = in->nHeight;
  out->nBytesPerLine = bytesPerLine;
  // The product is formed in 64 bits so that the multiplication itself cannot overflow int.
  out->nImageSize = static_cast<int32_t>(static_cast<int64_t>(in->nHeight) * bytesPerLine);
  out->nXResolution = in->nXResolution;
  out->nYResolution = in->nYResolution;
  // InputUsable has let through zero bytes only, so this clears the field in the result.
  memcpy(out->reserved, in->reserved, sizeof out->reserved);
}

// The 8-bit working record that the binarization reads.
KEZT_S_IMAGEINFO GrayRecord(const KEZT_S_IMAGEINFO* in, uint8_t* gray, int bytesPerLine) {
  // Starting from a copy keeps the page's size and resolution. The record borrows the gray pixels
  // and does not own them, so the page must outlive it.
  KEZT_S_IMAGEINFO g = *in;
  g.pImageData = gray;
  g.nPixelType = kPixelTypeGray;
  g.nDepth = 8;
  g.nColorSeq = 0;
  g.nBytesPerLine = bytesPerLine;
  g.nImageSize = static_cast<int32_t>(static_cast<int64_t>(in->nHeight) * bytesPerLine);
  return g;
}

// Must run before a conversion, which takes its geometry, colour order and white mode from the
// converter. Both boundary arguments get the same value: 1 from DropoutColorEx, 4 from the other
// two entries.
void SetUpConverter(CConv& conv, const KEZT_S_IMAGEINFO* in, int boundary, int whiteMode) {
  conv.SetSize(in->nWidth, in->nHeight);
  conv.SetColorOrder(static_cast<int>(in->nColorSeq));
  conv.SetBoundaryMode(boundary, boundary);
  conv.SetWhiteMode(whiteMode);
}

}  // namespace

int DropoutColorEx(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out, void* reserved) {
  constexpr int kUnpadded = 1;
  if (!InputUsable(in, param, out, reserved, kUnpadded) || in->nDepth != 24) return KEZT_C_ERR_PARAMETER;
  CConv conv;
  SetUpConverter(conv, in, kUnpadded, param->sWhiteMode);

  // Owns the converted page from here on, so the early returns below free it.
  GrayPage gray;
  switch (param->wKind) {
    case KEZT_DROPOUT_WHITE: gray.reset(conv.WhiteDropOut(nullptr, in->pImageData)); break;
    case KEZT_DROPOUT_RED:
    case KEZT_DROPOUT_GREEN:
    case KEZT_DROPOUT_BLUE: gray.reset(conv.SingleDropOut(nullptr, in->pImageData, param->wKind)); break;
    case KEZT_DROPOUT_NONE: gray.reset(conv.NoneDropOut(nullptr, in->pImageData)); break;
    case KEZT_DROPOUT_SPECIFIED: gray.reset(conv.SpecifiedDropOut(nullptr, in->pImageData, param->pSpecified)); break;
    default: return KEZT_C_ERR_PARAMETER;
  }

  const int width = in->nWidth;
  if (param->nOutputMode == KEZT_DROPOUT_OUT_BINARIZE) {
    // A missing page is reported as out of memory here but as a parameter error in the gray
    // branch.
    if (!gray) return KEZT_C_ERR_OUTOFMEMORY;
    if (param->pBinarization == nullptr) return KEZT_C_ERR_PARAMETER;
    KEZT_S_IMAGEINFO work = GrayRecord(in, gray.get(), width);
    // The record's dwFill serves as the row boundary of the 1-bit page.
    const int bpl = CConv::CalcBytePerLine(width, 1, static_cast<int>(param->pBinarization->dwFill));
    // The header has to be complete before the binarization gets out. Its pixel pointer is still
    // what the caller put there.
    DescribeOutput(in, kPixelTypeMono, 1, bpl, out);
    return kezt_Binarization2(&work, param->pBinarization, out, nullptr);
  }
  if (param->nOutputMode == KEZT_DROPOUT_OUT_GRAY) {
    if (!gray) return KEZT_C_ERR_PARAMETER;
    DescribeOutput(in, kPixelTypeGray, 8, width, out);
    // Ownership passes to the caller. The conversion was given nullptr, so a buffer already in
    // out->pImageData is not used and its pointer is overwritten.
    out->pImageData = gray.release();
    return 0;
  }
  return KEZT_C_ERR_PARAMETER;
}

// Unlike DropoutColorEx, this entry tests kind and output mode before it converts, accepts just
// the white and none kinds, and works with rows padded to 4.
int DropoutColor(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved) {
  constexpr int kPadded4 = 4;
  if (!InputUsable(in, param, out, reserved, kPadded4) || in->nDepth != 24) return KEZT_C_ERR_PARAMETER;
  if (param->wKind != KEZT_DROPOUT_WHITE && param->wKind != KEZT_DROPOUT_NONE) return KEZT_C_ERR_PARAMETER;
  if (param->nOutputMode != KEZT_DROPOUT_OUT_BINARIZE && param->nOutputMode != KEZT_DROPOUT_OUT_GRAY) {
    return KEZT_C_ERR_PARAMETER;
  }
  CConv conv;
  SetUpConverter(conv, in, kPadded4, param->sWhiteMode);
  auto dropout = [&](uint8_t* into) {
    return param->wKind == KEZT_DROPOUT_WHITE ? conv.WhiteDropOut(into, in->pImageData)
                                              : conv.NoneDropOut(into, in->pImageData);
  };
  const int grayBpl = CConv::CalcBytePerLine(in->nWidth, 8, kPadded4);

  if (param->nOutputMode == KEZT_DROPOUT_OUT_BINARIZE) {
    // Passing nullptr instead of out->pImageData matters: GrayPage frees what it holds, and the
    // caller's buffer must not be freed here.
    GrayPage gray(dropout(nullptr));
    if (!gray) return KEZT_C_ERR_OUTOFMEMORY;
    if (param->pBinarization == nullptr) return KEZT_C_ERR_PARAMETER;
    KEZT_S_IMAGEINFO work = GrayRecord(in, gray.get(), grayBpl);
    const int bpl = CConv::CalcBytePerLine(in->nWidth, 1, static_cast<int>(param->pBinarization->dwFill));
    DescribeOutput(in, kPixelTypeMono, 1, bpl, out);
    return kezt_Binarization(&work, param->pBinarization, out, nullptr);
  }
  // Gray output goes into the caller's buffer when there is one.
  uint8_t* page = dropout(out->pImageData);
  // Nothing in out has been written up to this point, so a failed conversion leaves the header as
  // it was.
  if (page == nullptr) return KEZT_C_ERR_PARAMETER;
  DescribeOutput(in, kPixelTypeGray, 8, grayBpl, out);
  out->pImageData = page;
  return 0;
}

// Input depth picks the conversion. An 8-bit page ignores wKind, while a 24-bit page needs the
// white or none kind. The output mode and the binarization record are not looked at.
int Gray4bit(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved) {
  constexpr int kPadded4 = 4;
  if (!InputUsable(in, param, out, reserved, kPadded4)) return KEZT_C_ERR_PARAMETER;
  CConv conv;
  SetUpConverter(conv, in, kPadded4, param->sWhiteMode);
  uint8_t* page = nullptr;
  if (in->nDepth == 8) {
    page = conv.Gray8ToGray4(out->pImageData, in->pImageData);
  } else if (in->nDepth == 24 && param->wKind == KEZT_DROPOUT_WHITE) {
    page = conv.WhiteToGray4(out->pImageData, in->pImageData);
  } else if (in->nDepth == 24 && param->wKind == KEZT_DROPOUT_NONE) {
    page = conv.NoneToGray4(out->pImageData, in->pImageData);
  } else {
    return KEZT_C_ERR_PARAMETER;
  }
  if (page == nullptr) return KEZT_C_ERR_PARAMETER;
  DescribeOutput(in, kPixelTypeGray, 4, CConv::CalcBytePerLine(in->nWidth, 4, kPadded4), out);
  out->pImageData = page;
  return 0;
}

}  // namespace kezttone
