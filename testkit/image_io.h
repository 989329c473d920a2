// Writing and reading images for debugging and fixtures.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "testkit/channel_order.h"
#include "testkit/page_generator.h"

namespace testkit {

// Binary PNM: P5 for CV_8UC1, P6 for CV_8UC3 (`order` says how the samples are
// held; the file is RGB as PNM wants). Files are created 0644. False when the
// image type is not supported or the file cannot be written.
bool WritePnm(const std::string& path, const cv::Mat& image, ChannelOrder order = ChannelOrder::BGR);

// A page in its own depth: P4 (from the packed bits) for 1 bit, P5, P6.
bool WritePnm(const std::string& path, const Page& page);

// PNG (gray, RGB or RGBA as the image holds 1, 3 or 4 channels).
bool WritePng(const std::string& path, const cv::Mat& image, ChannelOrder order = ChannelOrder::BGR);
bool WritePng(const std::string& path, const Page& page);

// PNG, binary PNM or JPEG: CV_8UC1 for gray and bilevel files (bilevel as 0
// and 255), CV_8UC3 in `order` for colour (alpha dropped); 16-bit samples are
// rounded to 8 bits. Empty when the file cannot be read.
cv::Mat ReadImage(const std::string& path, ChannelOrder order = ChannelOrder::BGR);

}  // namespace testkit
