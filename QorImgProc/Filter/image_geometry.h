// Geometry checks shared by the filter and binarization passes. A record
// whose rows cannot hold its pixels is refused before any pixel is touched.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace keztfilter {

// Some pixel to process.
inline bool HasPixels(const KEZT_S_IMAGEINFO& image) { return image.nWidth > 0 && image.nHeight > 0; }

// Sizes not negative and rows of at least one byte per pixel.
inline bool HasGrayRows(const KEZT_S_IMAGEINFO& image) {
  if (image.nWidth < 0 || image.nHeight < 0) return false;
  return !HasPixels(image) || image.nBytesPerLine >= image.nWidth;
}

// Bytes that one row of `width` pixels of `bits` each needs, without padding.
inline int64_t TightRowBytes(int width, int bits) {
  return (static_cast<int64_t>(width) * bits + 7) / 8;
}

}  // namespace keztfilter
