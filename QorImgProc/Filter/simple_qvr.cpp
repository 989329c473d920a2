// Threshold curve: each pixel's threshold follows its left and upper
// neighbours' thresholds and the local mid value of a reference image, held
// within a band around the base threshold.
#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "Filter/bit_rows.h"
#include "Filter/emphasis_tables.h"

namespace keztfilter {
namespace {

constexpr int kToneHeader = 10;

// The reference image's pixels, clipped or clamped at its edges.
struct Reference {
  const uint8_t* pixels;
  size_t bpl;
  int width;
  int height;

  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * bpl + x]; }
  int Clamped(int x, int y) const {
    return At(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
  }

  // Maximum and minimum of every column over rows y - radius .. y + radius,
  // leaving out rows outside the image.
  void ColumnRanges(int y, int radius, uint8_t* hi, uint8_t* lo) const {
    const int y0 = std::max(0, y - radius), y1 = std::min(height - 1, y + radius);
    const uint8_t* first = pixels + static_cast<size_t>(y0) * bpl;
    std::copy(first, first + width, hi);
    std::copy(first, first + width, lo);
    for (int yy = y0 + 1; yy <= y1; ++yy) {
      const uint8_t* row = pixels + static_cast<size_t>(yy) * bpl;
      for (int x = 0; x < width; ++x) {
        hi[x] = std::max(hi[x], row[x]);
        lo[x] = std::min(lo[x], row[x]);
      }
    }
  }

  // Sum of the four edge differences over the 5x5 window, edges replicated.
  int EdgeSum(int x, int y) const {
    auto p = [&](int r, int c) { return Clamped(x + c - 2, y + r - 2); };
    return abs(p(0, 1) + p(0, 3) - p(4, 1) - p(4, 3)) + abs(p(1, 0) + p(3, 0) - p(1, 4) - p(3, 4)) +
           abs(p(0, 1) + p(1, 0) - p(3, 4) - p(4, 3)) + abs(p(0, 3) + p(1, 4) - p(3, 0) - p(4, 1));
  }
};

// Maximum and minimum of the column ranges x - radius .. x + radius for
// every x, leaving out columns outside the image.
void WindowRanges(const uint8_t* colHi, const uint8_t* colLo, int width, int radius, uint8_t* hi, uint8_t* lo) {
  std::copy(colHi, colHi + width, hi);
  std::copy(colLo, colLo + width, lo);
  for (int d = 1; d <= radius; ++d) {
    for (int x = 0; x + d < width; ++x) {
      hi[x] = std::max(hi[x], colHi[x + d]);
      lo[x] = std::min(lo[x], colLo[x + d]);
    }
    for (int x = d; x < width; ++x) {
      hi[x] = std::max(hi[x], colHi[x - d]);
      lo[x] = std::min(lo[x], colLo[x - d]);
    }
  }
}

// B held within the band [t - D, t + H] as far as it reaches.
inline int Band(int base, int t, int upper, int lower) {
  return base < t ? std::max(base, t - lower) : std::min(base, t + upper);
}

bool MakeReference(const KEZT_S_IMAGEINFO* in, const KEZT_S_IMAGEINFO* out, const KEZT_S_SQVREX& params,
                   Reference* ref) {
  const KEZT_S_IMAGEINFO* r = params.pReference;  // by value: the record is packed
  if (r == nullptr) r = in;
  ref->width = out->nWidth;
  ref->height = out->nHeight;
  ref->bpl = static_cast<size_t>(r->nBytesPerLine);
  if (r->nBytesPerLine < out->nWidth) return false;
  if (r->pImageData != nullptr) {
    ref->pixels = r->pImageData;
    return r->nWidth >= out->nWidth && r->nHeight >= out->nHeight;
  }
  // The input's pixels read at the reference's row length.
  ref->pixels = in->pImageData;
  return r->nBytesPerLine <= in->nBytesPerLine;
}

}  // namespace

int SimpleQVR(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const KEZT_S_SQVREX* params,
              const uint8_t* toneBlock, int wide, int variant, int scannerType) {
  if (params == nullptr || !ValidBinarizePair(in, out)) return KEZT_C_ERR_PARAMETER;
  const int width = out->nWidth, height = out->nHeight;
  if (width == 0 || height == 0) return KEZT_C_ERR_NOERROR;
  Reference ref{};
  if (!MakeReference(in, out, *params, &ref)) return KEZT_C_ERR_PARAMETER;

  std::unique_ptr<int32_t, decltype(&free)> column(
      static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(width))), &free);
  if (!column) return KEZT_C_ERR_OUTOFMEMORY;
  int32_t* store = column.get();

  // Column ranges of the current row's neighbourhood, then each pixel's
  // window range (the columns x - radius .. x + radius inside the image),
  // found for the whole row before the recurrence that needs them.
  std::unique_ptr<uint8_t, decltype(&free)> rangeRows(static_cast<uint8_t*>(malloc(4 * static_cast<size_t>(width))),
                                                      &free);
  if (!rangeRows) return KEZT_C_ERR_OUTOFMEMORY;
  uint8_t* colHi = rangeRows.get();
  uint8_t* colLo = colHi + width;
  uint8_t* winHi = colLo + width;
  uint8_t* winLo = winHi + width;

  const int K = params->nContrast, W = params->nWeight, B = params->nBase;
  const int H = params->nUpper, D = params->nLower;
  const int radius = wide != 0 ? 2 : 1;
  const bool edgeFlatness = scannerType == kScannerTypeTEMK2 && variant != 0;
  const uint8_t* tone = toneBlock != nullptr ? toneBlock + kToneHeader : nullptr;

  auto curve = [&](int x, int y, int left, int up) {
    const int hi = winHi[x], lo = winLo[x];
    int mid = (hi + lo) >> 1;
    if (tone != nullptr) mid = tone[mid];
    const bool flat = edgeFlatness ? ref.EdgeSum(x, y) / 8 < K : hi - lo < K;
    if (flat) return ((left + up) * 8) / 16;
    return (W * (left + up) + (8 - W) * 2 * mid) / 16;
  };

  for (int y = 0; y < height; ++y) {
    const uint8_t* src = in->pImageData + static_cast<size_t>(y) * in->nBytesPerLine;
    uint8_t* dst = out->pImageData + static_cast<size_t>(y) * out->nBytesPerLine;
    ref.ColumnRanges(y, radius, colHi, colLo);
    WindowRanges(colHi, colLo, width, radius, winHi, winLo);
    int left = B;
    PackRow(dst, width, RowEnd::Zero, [&](int x) {
      if (variant != 0) {
        const int up = y == 0 ? B : store[x];
        const int T = Band(B, curve(x, y, x == 0 ? B : left, up), H, D);
        store[x] = left = T;
        return src[x] >= T;
      }
      int t;
      if (x == 0 && y == 0)
        t = B;
      else if (y == 0)
        t = (left + B) / 2;
      else if (x == 0)
        t = (store[x] + B) / 2;
      else
        t = curve(x, y, left, store[x]);
      const int T = Band(B, t, H, D);
      store[x] = left = t;
      return src[x] + B - T >= 128;
    });
  }
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztfilter
