// Pages in vectors with their KEZT_S_IMAGEINFO records, for the filter and
// binarization tests.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "records/kezt_filter_records.h"

namespace filtertest {

struct Image {
  std::vector<uint8_t> pixels;
  KEZT_S_IMAGEINFO info{};

  Image(int width, int height, int depth, int bytesPerLine = 0, int dpi = 300) {
    if (bytesPerLine == 0) bytesPerLine = (width * depth + 7) / 8;
    pixels.assign(static_cast<size_t>(height) * bytesPerLine + 1, 0);
    info.cbSize = 56;
    info.pImageData = pixels.data();
    info.nPixelType = depth == 24 ? 2 : (depth == 1 ? 0 : 1);
    info.nDepth = static_cast<uint32_t>(depth);
    info.nColorSeq = depth == 24 ? 1 : 0;
    info.nWidth = width;
    info.nHeight = height;
    info.nBytesPerLine = bytesPerLine;
    info.nImageSize = height * bytesPerLine;
    info.nXResolution = dpi;
    info.nYResolution = dpi;
  }
  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * info.nBytesPerLine; }
  uint8_t& At(int x, int y) { return Row(y)[x]; }
  // Gray pixels from a function of the position.
  void Paint(const std::function<int(int, int)>& value) {
    for (int y = 0; y < info.nHeight; ++y)
      for (int x = 0; x < info.nWidth; ++x) At(x, y) = static_cast<uint8_t>(value(x, y));
  }
  // 1-bit pages: the bit of pixel (x, y), 1 = light.
  int Bit(int x, int y) { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
  int CountLight() {
    int n = 0;
    for (int y = 0; y < info.nHeight; ++y)
      for (int x = 0; x < info.nWidth; ++x) n += Bit(x, y);
    return n;
  }
};

// A vertical step edge: `dark` left of column `edge`, `light` from it on.
inline Image StepEdge(int dark, int light, int dpi, int width = 16, int edge = 8, int height = 8) {
  Image image(width, height, 8, 0, dpi);
  image.Paint([&](int x, int) { return x < edge ? dark : light; });
  return image;
}

// A 1-bit output of the same size as `gray`, rows of (width + 7) / 8 bytes.
inline Image MonoFor(const Image& gray, uint8_t prefill = 0) {
  Image out(gray.info.nWidth, gray.info.nHeight, 1);
  std::fill(out.pixels.begin(), out.pixels.end(), prefill);
  return out;
}

// A horizontal ramp: each row runs 0..255 from left to right.
inline Image Gradient(int height = 8, int dpi = 300) {
  Image image(256, height, 8, 0, dpi);
  image.Paint([](int x, int) { return x; });
  return image;
}

// Packed records: gtest takes its operands by reference, so pointer fields
// are read by value first.
template <typename T>
T* Ptr(T* p) { return p; }

// The filter kind of the TEMK2 tables.
constexpr int kTEMK2 = 2;

}  // namespace filtertest
