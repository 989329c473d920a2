// Pages turned by quarter turns, and the rotation code that makes them
// upright again (the test kit's convention: content turned clockwise).
#pragma once

#include <opencv2/core.hpp>

namespace tiltsense {
namespace testing_support {

// 0 -> 0, 90 -> 3, 180 -> 2, 270 -> 1: 1 is a quarter turn clockwise.
inline int UprightCode(int angle) { return angle == 0 ? 0 : angle == 90 ? 3 : angle == 180 ? 2 : 1; }

// The page's content turned clockwise by the angle.
inline cv::Mat Turned(const cv::Mat& page, int angle) {
    if (angle == 0) return page.clone();
    cv::Mat out;
    cv::rotate(page, out, angle == 90 ? cv::ROTATE_90_CLOCKWISE
                          : angle == 180 ? cv::ROTATE_180
                                         : cv::ROTATE_90_COUNTERCLOCKWISE);
    return out;
}

}  // namespace testing_support
}  // namespace tiltsense
