// The 1-bit page layout used throughout the project: leftmost pixel in the most
// significant bit, a set bit is black, every row padded to whole bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace testkit {

// Bytes of one packed row of `width` pixels (no extra padding).
size_t PackedRowBytes(int width);

// Packs a CV_8UC1 image: a sample below `threshold` becomes a set (black) bit.
// The result has `bytes_per_line` bytes per row (0 = PackedRowBytes(width));
// padding bits and bytes are zero. Throws std::invalid_argument on a wrong
// type or a too-short line.
std::vector<uint8_t> PackOneBit(const cv::Mat& gray, size_t bytes_per_line = 0, int threshold = 128);

// The inverse: a CV_8UC1 image with 0 for set bits and 255 for clear bits.
cv::Mat UnpackOneBit(const uint8_t* data, int width, int height, size_t bytes_per_line);

}  // namespace testkit
