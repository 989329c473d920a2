#include "Filter/image_filter.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <memory>

#include "Filter/filter_models.h"
#include "Filter/image_emphasis.h"
#include "Filter/image_geometry.h"
#include "Tone/conv.h"

namespace keztfilter {
namespace {

constexpr uint32_t kPixelTypeGray = 1;
constexpr uint32_t kPixelTypeColor = 2;
constexpr int kRowsUnpadded = 1;

bool AcceptedColorSeq(uint32_t seq) { return seq < 2 || seq == 6; }

// Rows that hold their pixels, so that every pass stays within the page.
bool SoundGeometry(const KEZT_S_IMAGEINFO& in) {
  if (in.nWidth < 0 || in.nHeight < 0 || in.nBytesPerLine < 0) return false;
  return in.nBytesPerLine >= TightRowBytes(in.nWidth, static_cast<int>(in.nDepth));
}

// The output holds the input's image size; work on it reaches every row.
bool ImageSizeHoldsRows(const KEZT_S_IMAGEINFO& in) {
  return in.nImageSize >= 0 && static_cast<int64_t>(in.nHeight) * in.nBytesPerLine <= in.nImageSize;
}

// Row-alignment mode under which the luminance split reads a colour page's
// rows at the record's own row length (the rebuild always uses that length);
// 0 when no mode gives it. Unpadded rows, the usual case, give 1.
int InputRowMode(const KEZT_S_IMAGEINFO& in) {
  if (in.nDepth != 24) return kRowsUnpadded;
  for (int mode : {kRowsUnpadded, 2, 4})
    if (kezttone::CConv::CalcBytePerLine(in.nWidth, 24, mode) == in.nBytesPerLine) return mode;
  return 0;
}

void CopyIntoOutput(const KEZT_S_IMAGEINFO& in, KEZT_S_IMAGEINFO* out) {
  uint8_t* pixels = out->pImageData;
  *out = in;
  out->cbSize = sizeof(KEZT_S_IMAGEINFO);
  out->pImageData = pixels;
  out->nImageSize = in.nHeight * in.nBytesPerLine;
  memmove(pixels, in.pImageData, static_cast<size_t>(in.nImageSize));  // out may name the input
}

bool ToneBefore(const KEZT_S_GAMMA* gamma) { return gamma != nullptr && (gamma->dwFlags & KEZT_GAMMA_FLAG_BEFORE_FILTER); }
bool ToneAfter(const KEZT_S_GAMMA* gamma) { return gamma != nullptr && (gamma->dwFlags & KEZT_GAMMA_FLAG_AFTER_FILTER); }

// The plane as an 8-bit page of unpadded rows; a gray page keeps its own
// row length so that padded rows stay aligned.
KEZT_S_IMAGEINFO LuminanceRecord(const KEZT_S_IMAGEINFO& page, uint8_t* plane, bool ownRows) {
  KEZT_S_IMAGEINFO y = page;
  y.cbSize = sizeof(KEZT_S_IMAGEINFO);
  y.pImageData = plane;
  y.nPixelType = kPixelTypeGray;
  y.nDepth = 8;
  y.nColorSeq = 0;
  y.nBytesPerLine = ownRows ? page.nBytesPerLine : kezttone::CConv::CalcBytePerLine(page.nWidth, 8, kRowsUnpadded);
  y.nImageSize = y.nHeight * y.nBytesPerLine;
  return y;
}

int RunFilter(uint32_t mode, KEZT_S_IMAGEINFO* luminance, const KEZT_S_IMAGEFILTER& filter,
              kezttone::CConv& conv) {
  switch (mode) {
    case KEZT_FILTER_WHITELEVEL:
      return conv.WhiteLvFollow(luminance, filter.pWhiteLvFollow, nullptr);
    case KEZT_FILTER_WHITELEVEL_EMPHASIS: {
      const int rc = conv.WhiteLvFollow(luminance, filter.pWhiteLvFollow, nullptr);
      if (rc != KEZT_C_ERR_NOERROR) return rc;
      return PreImageEmphasis(luminance, filter.pEmphasis, nullptr, conv.ScannerType());
    }
    case KEZT_FILTER_EMPHASIS:
      return PreImageEmphasis(luminance, filter.pEmphasis, nullptr, conv.ScannerType());
    default:
      return KEZT_C_ERR_NOERROR;
  }
}

}  // namespace

int ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out) {
  return ImageFilter(in, filter, out, filter != nullptr ? FilterScannerType(filter->szScanner) : 0);
}

int ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out, int scannerType) {
  if (in == nullptr || in->pImageData == nullptr) return KEZT_C_ERR_PARAMETER;
  if (in->nPixelType != kPixelTypeGray && in->nPixelType != kPixelTypeColor) return KEZT_C_ERR_PIXELTYPE;
  if (!AcceptedColorSeq(in->nColorSeq)) return KEZT_C_ERR_NOTSUPPORT;
  if (filter == nullptr) return KEZT_C_ERR_PARAMETER;
  uint32_t mode = filter->dwFlags;
  const KEZT_S_GAMMA* gamma = nullptr;
  if (mode & KEZT_FILTER_GAMMA) {
    if (filter->pGamma == nullptr) return KEZT_C_ERR_PARAMETER;
    gamma = filter->pGamma;
    mode &= ~KEZT_FILTER_GAMMA;
  }
  const bool intoOutput = out != nullptr && out->pImageData != nullptr;
  if (!SoundGeometry(*in) || (intoOutput && !ImageSizeHoldsRows(*in))) return KEZT_C_ERR_PARAMETER;

  const int inRows = InputRowMode(*in);
  if (inRows == 0) return KEZT_C_ERR_PARAMETER;

  kezttone::CConv conv;
  conv.SetScannerType(scannerType);
  conv.SetSize(in->nWidth, in->nHeight);
  conv.SetColorOrder(static_cast<int>(in->nColorSeq));
  conv.SetBoundaryMode(kRowsUnpadded, inRows);

  KEZT_S_IMAGEINFO* page = in;
  if (intoOutput) {
    CopyIntoOutput(*in, out);
    page = out;
  }
  if (ToneBefore(gamma)) conv.Gamma(page, gamma);

  std::unique_ptr<uint8_t, decltype(&free)> ownedPlane(nullptr, &free);
  uint8_t* plane;
  if (page->nDepth == 24) {
    if ((mode & 3) == 0) {
      if (ToneAfter(gamma)) conv.Gamma(page, gamma);
      return KEZT_C_ERR_NOERROR;
    }
    // One emphasis pass needs no luminance plane: the rows are split,
    // filtered and rebuilt as the pass goes. Any error there leaves the
    // page as it was, for the plane path below to meet again.
    if (mode == KEZT_FILTER_EMPHASIS && LuminanceEmphasis(page, filter->pEmphasis, scannerType) == KEZT_C_ERR_NOERROR) {
      if (ToneAfter(gamma)) conv.Gamma(page, gamma);
      return KEZT_C_ERR_NOERROR;
    }
    ownedPlane.reset(static_cast<uint8_t*>(malloc(static_cast<size_t>(page->nHeight) * page->nWidth + 1)));
    const int rc = conv.ConvertRGBtoYUVonlyY(page, ownedPlane.get());
    if (rc != KEZT_C_ERR_NOERROR) return rc;
    plane = ownedPlane.get();
  } else if (page->nDepth == 8) {
    plane = page->pImageData;
  } else {
    return KEZT_C_ERR_PARAMETER;
  }

  KEZT_S_IMAGEINFO luminance = LuminanceRecord(*page, plane, page->nDepth == 8);
  const int rc = RunFilter(mode, &luminance, *filter, conv);
  if (rc != KEZT_C_ERR_NOERROR) {
    // In place, the page's own luminance bytes are still unfiltered.
    if (page->nDepth == 24 && page == in) conv.ConvertYUVtoRGBonlyY(in, nullptr, in->nWidth, in->nHeight);
    return rc;
  }
  int result = KEZT_C_ERR_NOERROR;
  if (page->nDepth == 24) result = conv.ConvertYUVtoRGBonlyY(page, plane, page->nWidth, page->nHeight);
  if (ToneAfter(gamma)) conv.Gamma(page, gamma);
  return result;
}

}  // namespace keztfilter
