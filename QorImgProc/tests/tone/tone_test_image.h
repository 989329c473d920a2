// A page in a vector with its KEZT_S_IMAGEINFO record, for the tone tests.
#pragma once

#include <stdint.h>

#include <vector>

#include "records/kezt_records.h"

namespace tonetest {

// info.pImageData points into pixels, so pixels must not be resized after construction. Returning
// a Page by value keeps the pointer good, because a moved vector hands over its buffer.
struct Page {
  std::vector<uint8_t> pixels;
  KEZT_S_IMAGEINFO info{};

  Page(int width, int height, int depth, int bytesPerLine, uint32_t colorSeq = 1) {
    pixels.assign(static_cast<size_t>(height) * bytesPerLine, 0);
    info.cbSize = 56;
    info.pImageData = pixels.data();
    info.nPixelType = depth == 24 ? 2 : 1;
    info.nDepth = static_cast<uint32_t>(depth);
    info.nColorSeq = colorSeq;
    info.nWidth = width;
    info.nHeight = height;
    info.nBytesPerLine = bytesPerLine;
    info.nImageSize = height * bytesPerLine;
    info.nXResolution = 300;
    info.nYResolution = 300;
  }
  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * info.nBytesPerLine; }
  // Writes three bytes per pixel, so bytesPerLine must be at least three times the width; padding
  // after the last pixel keeps its zeros.
  void Fill3(uint8_t b0, uint8_t b1, uint8_t b2) {
    for (int y = 0; y < info.nHeight; ++y)
      for (int x = 0; x < info.nWidth; ++x) {
        Row(y)[3 * x] = b0;
        Row(y)[3 * x + 1] = b1;
        Row(y)[3 * x + 2] = b2;
      }
  }
};

}  // namespace tonetest
