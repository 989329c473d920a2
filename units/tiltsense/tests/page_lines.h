// Text lines of upright synthetic pages for the model tests: test-kit pages
// (Hershey text, a face the generators never trained on) and the tight ink
// boxes of their lines, found from the row and column ink profiles.
#pragma once

#include <vector>

#include <opencv2/imgproc.hpp>

#include "testkit/page_generator.h"

namespace tiltsense {
namespace testing_support {

inline testkit::Page UprightTextPage(int dpi, int lines, uint64_t seed) {
    testkit::PageSpec spec;
    spec.dpi = dpi;
    spec.depth = 8;
    spec.text_lines = lines;
    spec.noise_sigma = 4.0;
    spec.noise_seed = seed;
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    return testkit::GeneratePage(spec);
}

// Tight ink boxes of the lines at least 8 rows high.
inline std::vector<cv::Rect> InkLineBoxes(const cv::Mat& gray) {
    cv::Mat ink = gray < 128;
    std::vector<cv::Rect> boxes;
    int start = -1;
    for (int y = 0; y <= ink.rows; ++y) {
        const bool any = y < ink.rows && cv::countNonZero(ink.row(y)) > 0;
        if (any && start < 0) start = y;
        if (!any && start >= 0) {
            cv::Mat cols;
            cv::reduce(ink.rowRange(start, y), cols, 0, cv::REDUCE_MAX);
            int left = -1, right = -1;
            for (int x = 0; x < cols.cols; ++x)
                if (cols.at<uchar>(0, x)) {
                    if (left < 0) left = x;
                    right = x;
                }
            if (y - start >= 8) boxes.emplace_back(left, start, right - left + 1, y - start);
            start = -1;
        }
    }
    return boxes;
}

}  // namespace testing_support
}  // namespace tiltsense
