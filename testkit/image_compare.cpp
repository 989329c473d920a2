/*
 * Compares two 8-bit images of equal shape and reduces their difference to a number or a test
 * result. Incomparable() is the shared gate: the numeric helpers turn its reason into an
 * exception, while ImagesNear() turns it into a failed assertion. Maximum, count and assertion
 * work on PixelDiff()'s one value per pixel; mean and correlation work on the samples of all
 * channels. Two empty images of the same shape pass the gate and are answered before any OpenCV
 * statistics run.
 */
#include "testkit/image_compare.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

namespace testkit {
namespace {

// Empty when the two can be compared, else why not.
std::string Incomparable(const cv::Mat& a, const cv::Mat& b) {
  std::ostringstream why;
  if (a.depth() != CV_8U || b.depth() != CV_8U) why << "only 8-bit images are compared";
  else if (a.size() != b.size() || a.channels() != b.channels())
    why << "shapes differ: " << a.cols << "x" << a.rows << "x" << a.channels() << " vs " << b.cols << "x"
        << b.rows << "x" << b.channels();
  return why.str();
}

void CheckComparable(const cv::Mat& a, const cv::Mat& b) {
  const std::string why = Incomparable(a, b);
  if (!why.empty()) throw std::invalid_argument(why);
}

// Per pixel, the largest channel difference (CV_8UC1).
cv::Mat PixelDiff(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  if (diff.channels() == 1) return diff;
  // One row per pixel and one column per channel, so the row maximum is the pixel's largest
  // difference: a 2x3 colour image becomes 6x3, then 6x1, then 2x3 again. The reshape relies on
  // absdiff having allocated a continuous matrix.
  cv::Mat flat = diff.reshape(1, static_cast<int>(diff.total()));
  cv::Mat max_per_pixel;
  cv::reduce(flat, max_per_pixel, 1, cv::REDUCE_MAX);
  return max_per_pixel.reshape(1, a.rows);
}

}  // namespace

int MaxAbsDiff(const cv::Mat& a, const cv::Mat& b) {
  CheckComparable(a, b);
  if (a.empty()) return 0;
  double max = 0;
  cv::minMaxLoc(PixelDiff(a, b), nullptr, &max);
  return static_cast<int>(max);
}

size_t CountDiffering(const cv::Mat& a, const cv::Mat& b, int tolerance) {
  CheckComparable(a, b);
  if (a.empty()) return 0;
  // The comparison is strict, so a difference equal to `tolerance` does not count, and a pixel
  // counts once however many of its channels differ.
  return static_cast<size_t>(cv::countNonZero(PixelDiff(a, b) > tolerance));
}

double MeanAbsDiff(const cv::Mat& a, const cv::Mat& b) {
  CheckComparable(a, b);
  if (a.empty()) return 0.0;
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  const cv::Scalar per_channel = cv::mean(diff);
  double sum = 0;
  for (int c = 0; c < a.channels(); ++c) sum += per_channel[c];
  return sum / a.channels();
}

// Lays all samples, channels interleaved, in one row, so a colour image has a single mean and
// deviation. For samples 0, 10 against 100, 120 the deviations are 5 and 10 and the covariance is
// 50, giving 50 / (5 * 10) = 1.
double Correlation(const cv::Mat& a, const cv::Mat& b) {
  CheckComparable(a, b);
  if (a.empty()) return 0.0;
  cv::Mat fa, fb;
  (a.isContinuous() ? a : a.clone()).reshape(1, 1).convertTo(fa, CV_64F);
  (b.isContinuous() ? b : b.clone()).reshape(1, 1).convertTo(fb, CV_64F);
  cv::Scalar mean_a, dev_a, mean_b, dev_b;
  cv::meanStdDev(fa, mean_a, dev_a);
  cv::meanStdDev(fb, mean_b, dev_b);
  // A flat image has zero deviation and would make the quotient below divide by zero.
  if (dev_a[0] == 0 || dev_b[0] == 0) return 0.0;
  const double covariance = cv::mean((fa - mean_a[0]).mul(fb - mean_b[0]))[0];
  return covariance / (dev_a[0] * dev_b[0]);
}

::testing::AssertionResult ImagesNear(const cv::Mat& actual, const cv::Mat& expected, int tolerance,
                                      size_t max_differing) {
  const std::string why = Incomparable(actual, expected);
  if (!why.empty()) return ::testing::AssertionFailure() << why;
  if (actual.empty()) return ::testing::AssertionSuccess();
  const cv::Mat over = PixelDiff(actual, expected) > tolerance;
  const size_t count = static_cast<size_t>(cv::countNonZero(over));
  if (count <= max_differing) return ::testing::AssertionSuccess();
  std::vector<cv::Point> where;
  cv::findNonZero(over, where);
  // Never empty here, since the count exceeds `max_differing`; findNonZero goes row by row, so
  // this is the topmost differing pixel, and the leftmost in its row.
  const cv::Point p = where.front();
  std::ostringstream first;
  first << "(" << p.x << ", " << p.y << "): ";
  for (int c = 0; c < actual.channels(); ++c) {
    first << (c ? "/" : "") << static_cast<int>(actual.ptr<uchar>(p.y)[p.x * actual.channels() + c]) << " vs "
          << static_cast<int>(expected.ptr<uchar>(p.y)[p.x * expected.channels() + c]);
  }
  return ::testing::AssertionFailure() << count << " of " << actual.total() << " pixels differ by more than "
                                       << tolerance << " (allowed " << max_differing << "); max difference "
                                       << MaxAbsDiff(actual, expected) << ", mean " << MeanAbsDiff(actual, expected)
                                       << "; first at " << first.str();
}

}  // namespace testkit
