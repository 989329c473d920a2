// Fixed threshold and 8x8 ordered dither.
#include "Filter/bit_rows.h"

namespace keztfilter {

int32_t nPadding = 0;

int FixThreshold(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, int threshold) {
  if (!ValidBinarizePair(in, out)) return KEZT_C_ERR_PARAMETER;
  for (int y = 0; y < out->nHeight; ++y) {
    const uint8_t* src = in->pImageData + static_cast<size_t>(y) * in->nBytesPerLine;
    uint8_t* dst = out->pImageData + static_cast<size_t>(y) * out->nBytesPerLine;
    // A sample equal to the threshold passes: at 128, a value of 127 fails and 128 passes.
    PackRow(dst, out->nWidth, RowEnd::Keep, [&](int x) { return src[x] >= threshold; });
  }
  return KEZT_C_ERR_NOERROR;
}

int Dither(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const uint8_t* matrix) {
  // The matrix comes without a length, so the caller must supply at least 64 bytes.
  if (matrix == nullptr || !ValidBinarizePair(in, out)) return KEZT_C_ERR_PARAMETER;
  for (int y = 0; y < out->nHeight; ++y) {
    const uint8_t* src = in->pImageData + static_cast<size_t>(y) * in->nBytesPerLine;
    uint8_t* dst = out->pImageData + static_cast<size_t>(y) * out->nBytesPerLine;
    // Eight matrix rows repeat down the page, so row 10 reads bytes 16 to 23.
    const uint8_t* thresholds = matrix + (y % 8) * 8;
    // Columns repeat the same way, and a cell of 0 passes even a sample of 0.
    PackRow(dst, out->nWidth, RowEnd::Keep, [&](int x) { return thresholds[x % 8] <= src[x]; });
  }
  return KEZT_C_ERR_NOERROR;
}

}  // namespace keztfilter
