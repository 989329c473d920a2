// The image record the units take, over the pixels of a matrix.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "common/records/kezt_records.h"

namespace testkit {

// A gray (8-bit) or colour (24-bit) record over `m`'s rows, its region of
// interest the whole image; `m` must outlive the record.
inline _HX5IMG Hx5ImageOf(const cv::Mat& m, int dpi) {
    _HX5IMG image{};
    image.pData = m.data;
    image.nBitsPerPixel = m.channels() == 3 ? 24 : 8;
    image.nWidth = m.cols;
    image.nHeight = m.rows;
    image.nBytesPerLine = static_cast<int32_t>(m.step);
    image.nImageSize = image.nBytesPerLine * m.rows;
    image.nXResolution = image.nYResolution = dpi;
    image.nRoiRight = m.cols - 1;
    image.nRoiBottom = m.rows - 1;
    return image;
}

}  // namespace testkit
