// A page's pixels as the flat byte buffer a C image API takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "testkit/page_generator.h"

namespace testkit {

// Bytes of one row without padding: width * 3, width, or (width + 7) / 8.
size_t TightBytesPerLine(const Page& page);

// The page's rows, each `bytes_per_line` long (0 = tight), the padding filled
// with `pad`. Colour samples in the page's channel order, 1-bit pages packed
// (leftmost pixel in the most significant bit, set = black). Throws
// std::invalid_argument when bytes_per_line is shorter than a row.
std::vector<uint8_t> PageBytes(const Page& page, size_t bytes_per_line = 0, uint8_t pad = 0);

// The same for any CV_8UC1 or CV_8UC3 image, byte for byte as it is held.
std::vector<uint8_t> ImageBytes(const cv::Mat& image, size_t bytes_per_line = 0, uint8_t pad = 0);

}  // namespace testkit
