// Drawing of the printed content of a synthetic page (private to testkit).
#pragma once

#include <opencv2/core.hpp>

#include "testkit/page_generator.h"

namespace testkit {
namespace detail {

// An upright page of `size` pixels in paper colour `paper_bgr` with the given
// content drawn on it, CV_8UC3 in BGR order. Deterministic.
cv::Mat DrawContent(Content content, int text_lines, cv::Size size, double px_per_mm,
                    const cv::Scalar& paper_bgr);

}  // namespace detail
}  // namespace testkit
