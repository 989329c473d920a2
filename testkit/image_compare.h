// Comparing images sample by sample, with tolerances and readable failures.
#pragma once

#include <cstddef>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace testkit {

// All of these take two 8-bit images of the same size and channel count;
// the numeric helpers throw std::invalid_argument otherwise.

// Largest absolute difference of any sample.
int MaxAbsDiff(const cv::Mat& a, const cv::Mat& b);

// Pixels where some channel differs by more than `tolerance`.
size_t CountDiffering(const cv::Mat& a, const cv::Mat& b, int tolerance = 0);

// Mean absolute difference over all samples.
double MeanAbsDiff(const cv::Mat& a, const cv::Mat& b);

// Pearson correlation of all samples, from -1 to 1: how well one image's
// pattern follows the other's whatever the tone curve between them (a page
// toned, binarized or JPEG-coded still correlates with the page it came
// from; a sheared or shifted one does not). 0 when either is flat.
double Correlation(const cv::Mat& a, const cv::Mat& b);

// Success when at most `max_differing` pixels differ by more than
// `tolerance`; otherwise a message with the sizes or the count, the maximum
// and mean difference and the first differing pixel. Use as
//   EXPECT_TRUE(testkit::ImagesNear(actual, expected, 2));
::testing::AssertionResult ImagesNear(const cv::Mat& actual, const cv::Mat& expected, int tolerance = 0,
                                      size_t max_differing = 0);

}  // namespace testkit
