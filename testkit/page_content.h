// Drawing of the printed content of a synthetic page (private to testkit).
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "testkit/page_generator.h"

namespace testkit {
namespace detail {

// Draws the spec's content onto `page`, an upright CV_8UC3 BGR page already in
// its paper colour (it may be a view into a larger image). Deterministic.
// With `line_boxes`, the tight ink box of every printed text line (body
// text, not table cells) is appended in `page` pixels.
void DrawContent(cv::Mat& page, const PageSpec& spec, double px_per_mm,
                 std::vector<cv::Rect>* line_boxes = nullptr);

}  // namespace detail
}  // namespace testkit
