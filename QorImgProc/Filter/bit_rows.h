// Packing of one 1-bit output row and the checks every binarization method
// shares.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "Filter/binarize.h"
#include "Filter/image_geometry.h"

namespace keztfilter {

// What the bits past the last pixel hold when the row-end fill is off.
enum class RowEnd { Keep, Zero };

// Writes `width` bits from bit(x), called once per pixel from left to right.
template <typename BitFn>
void PackRow(uint8_t* row, int width, RowEnd end, BitFn&& bit) {
  const int full = width / 8;
  int x = 0;
  for (int b = 0; b < full; ++b) {
    unsigned v = 0;
    for (int k = 0; k < 8; ++k) v = (v << 1) | (bit(x++) ? 1u : 0u);
    row[b] = static_cast<uint8_t>(v);
  }
  const int rest = width % 8;
  if (rest == 0) return;
  unsigned v = 0;
  for (int k = 0; k < rest; ++k) v = (v << 1) | (bit(x++) ? 1u : 0u);
  v <<= 8 - rest;
  const unsigned low = (1u << (8 - rest)) - 1u;
  if (nPadding != 0)
    v |= low;
  else if (end == RowEnd::Keep)
    v |= row[full] & low;
  row[full] = static_cast<uint8_t>(v);
}

// Both records and pixels present, the output no larger than the input and
// every row long enough for its pixels.
inline bool ValidBinarizePair(const KEZT_S_IMAGEINFO* in, const KEZT_S_IMAGEINFO* out) {
  if (in == nullptr || out == nullptr || in->pImageData == nullptr || out->pImageData == nullptr) return false;
  if (out->nWidth < 0 || out->nHeight < 0) return false;
  if (!HasPixels(*out)) return true;
  return out->nWidth <= in->nWidth && out->nHeight <= in->nHeight && in->nBytesPerLine >= in->nWidth &&
         out->nBytesPerLine >= TightRowBytes(out->nWidth, 1);
}

}  // namespace keztfilter
