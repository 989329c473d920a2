// The OpenCV steps of the detection (Otsu threshold, bilinear resize, the
// light-area erosion), done on the calling thread with OpenCV's own
// arithmetic, so every byte is what OpenCV gives. OpenCV's forms split their
// rows over its process-wide worker pool: the detection already runs one page
// per backend worker, and that pool's size may never be changed for it while
// other threads of the process (the scan thread, the front-end) are inside
// OpenCV.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace tiltsense {

// cv::threshold(gray, binary, 0, 255, THRESH_BINARY | THRESH_OTSU) for 8-bit
// grey: `binary` is (re)made the size of `gray` unless it is already; 255
// above the level, 0 elsewhere. Returns the level.
int OtsuBinary(const cv::Mat& gray, cv::Mat& binary);

// The same from `histogram`, the counts of every pixel of `gray` by level.
int OtsuBinary(const cv::Mat& gray, cv::Mat& binary, const uint32_t* histogram);

// histogram[v]: the pixels of 8-bit `gray` at level v (256 counts).
void GrayHistogram(const cv::Mat& gray, uint32_t* histogram);

// cv::resize(src, dst, size, 0, 0, INTER_LINEAR) for 8-bit grey, including
// OpenCV's choices by scale: a plain copy at the same size and the 2 x 2 mean
// when both sides halve exactly. `dst` is (re)made `size` unless it is already.
void ResizeLinear(const cv::Mat& src, cv::Mat& dst, cv::Size size);

// The pixels above `level` (0 to 254): cv::countNonZero of the binary
// threshold.
std::size_t CountAbove(const cv::Mat& gray, int level);

// The pixels whose size x size window, cut at the image edges, holds only
// pixels above `level` (0 to 254): cv::countNonZero of that threshold eroded
// by a square of odd `size` with OpenCV's default (never winning) border.
// Throws std::bad_alloc without memory for its rows.
std::size_t CountErodedAbove(const cv::Mat& gray, int level, int size);

}  // namespace tiltsense
