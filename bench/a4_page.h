// An A4 page at 300 dpi from the test kit, with its filter-layer record and
// an OpenCV view of the same pixels, for the image benchmarks.
#pragma once

#include <stdint.h>

#include <opencv2/core.hpp>
#include <vector>

#include "records/kezt_records.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace bench {

struct A4Page {
  std::vector<uint8_t> pixels;
  KEZT_S_IMAGEINFO info{};
  cv::Mat mat;  // a view of pixels

  explicit A4Page(int depth, testkit::Content content = testkit::Content::Mixed) {
    testkit::PageSpec spec;  // A4 portrait by default
    spec.dpi = 300;
    spec.depth = depth;
    spec.content = content;
    spec.text_lines = 30;
    spec.background_color = {255, 255, 255};
    const testkit::Page page = testkit::GeneratePage(spec);
    pixels = testkit::PageBytes(page);
    info.cbSize = 56;
    info.pImageData = pixels.data();
    info.nPixelType = depth == 24 ? 2 : 1;
    info.nDepth = static_cast<uint32_t>(depth);
    info.nColorSeq = depth == 24 ? 1 : 0;
    info.nWidth = page.image.cols;
    info.nHeight = page.image.rows;
    info.nBytesPerLine = static_cast<int32_t>(testkit::TightBytesPerLine(page));
    info.nImageSize = info.nHeight * info.nBytesPerLine;
    info.nXResolution = info.nYResolution = 300;
    mat = cv::Mat(info.nHeight, info.nWidth, depth == 24 ? CV_8UC3 : CV_8UC1, pixels.data());
  }
  A4Page(const A4Page&) = delete;
  A4Page& operator=(const A4Page&) = delete;
};

}  // namespace bench
