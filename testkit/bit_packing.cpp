/*
 * Converts between 8-bit gray rows and packed 1-bit rows; both directions use the same byte and
 * mask arithmetic, so packing and then unpacking gives a pure 0/255 image.
 */
#include "testkit/bit_packing.h"

#include <stdexcept>

namespace testkit {

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2.
size_t PackedRowBytes(int width) { return (static_cast<size_t>(width) + 7) / 8; }

std::vector<uint8_t> PackOneBit(const cv::Mat& gray, size_t bytes_per_line, int threshold) {
  if (gray.type() != CV_8UC1) throw std::invalid_argument("PackOneBit needs a CV_8UC1 image");
  const size_t tight = PackedRowBytes(gray.cols);
  if (bytes_per_line == 0) bytes_per_line = tight;
  if (bytes_per_line < tight) throw std::invalid_argument("PackOneBit: bytes_per_line too short");
  std::vector<uint8_t> out(bytes_per_line * static_cast<size_t>(gray.rows), 0);
  for (int y = 0; y < gray.rows; ++y) {
    const uint8_t* src = gray.ptr<uint8_t>(y);
    uint8_t* dst = out.data() + bytes_per_line * static_cast<size_t>(y);
    for (int x = 0; x < gray.cols; ++x) {
      // Pixel x = 10 lands in byte 1 under mask 0x20; only black bits are set, so the zeroed
      // padding stays zero.
      if (src[x] < threshold) dst[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
  }
  return out;
}

cv::Mat UnpackOneBit(const uint8_t* data, int width, int height, size_t bytes_per_line) {
  // The sign tests are needed as well: a width of -1 would wrap to a row of 0 bytes and pass the
  // length test.
  if (width < 0 || height < 0 || bytes_per_line < PackedRowBytes(width))
    throw std::invalid_argument("UnpackOneBit: bad geometry");
  cv::Mat gray(height, width, CV_8UC1);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = data + bytes_per_line * static_cast<size_t>(y);
    uint8_t* dst = gray.ptr<uint8_t>(y);
    for (int x = 0; x < width; ++x) dst[x] = (src[x >> 3] & (0x80u >> (x & 7))) ? 0 : 255;
  }
  return gray;
}

}  // namespace testkit
