// Four-component JPEG streams, as print workflows and some cameras write
// them, for tests of the decoders.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace testkit {

// A baseline stream of a CV_8UC4 image whose channels are C, M, Y, K as
// stored (Adobe files keep them inverted: 255 = no ink), with libjpeg's
// Adobe marker; `ycck` stores them as YCCK. Empty for another image type.
std::vector<uint8_t> EncodeCmykJpeg(const cv::Mat& cmyk, bool ycck, int quality);

}  // namespace testkit
