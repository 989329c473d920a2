/*
 * Checks the image measures on small pictures whose differences can be worked out by hand. The
 * fixture builds a fresh pair with two altered pixels before each of its tests, and the expected
 * maximum, counts, mean and message follow from those two. Tests on shapes, correlation and
 * regions of interest make pictures of their own.
 */
#include "testkit/image_compare.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace testkit {
namespace {

class ImageCompare : public ::testing::Test {
 protected:
  // Two 4 x 3 colour images differing at (1, 0) by 5 in one channel and at
  // (3, 2) by 40 in two channels.
  void SetUp() override {
    a_ = cv::Mat(3, 4, CV_8UC3, cv::Scalar(100, 100, 100));
    b_ = a_.clone();
    b_.at<cv::Vec3b>(0, 1)[2] = 105;
    b_.at<cv::Vec3b>(2, 3) = cv::Vec3b(60, 100, 140);
  }
  cv::Mat a_, b_;
};

TEST_F(ImageCompare, Measures) {
  EXPECT_EQ(MaxAbsDiff(a_, b_), 40);
  EXPECT_EQ(CountDiffering(a_, b_, 0), 2u);
  // A pixel counts once however many channels differ, and only above the tolerance: at 5 the pixel
  // that is off by exactly 5 drops out.
  EXPECT_EQ(CountDiffering(a_, b_, 5), 1u);
  EXPECT_EQ(CountDiffering(a_, b_, 40), 0u);
  // The mean is over channel values, not pixels: 5 + 40 + 40 = 85 across 4 x 3 x 3 = 36.
  EXPECT_DOUBLE_EQ(MeanAbsDiff(a_, b_), 85.0 / 36);
  EXPECT_EQ(MaxAbsDiff(a_, a_), 0);
}

TEST_F(ImageCompare, NearWithinToleranceOrCount) {
  EXPECT_TRUE(ImagesNear(a_, b_, 40));
  // The last argument is how many pixels may exceed the tolerance; at 5 only (3, 2) does.
  EXPECT_TRUE(ImagesNear(a_, b_, 5, 1));
  const ::testing::AssertionResult r = ImagesNear(a_, b_, 4);
  ASSERT_FALSE(r);
  const std::string message = r.message();
  EXPECT_NE(message.find("2 of 12 pixels"), std::string::npos) << message;
  EXPECT_NE(message.find("max difference 40"), std::string::npos) << message;
  // The message gives x before y, while at() above takes the row first.
  EXPECT_NE(message.find("first at (1, 0): 100 vs 100/100 vs 100/100 vs 105"), std::string::npos) << message;
}

TEST_F(ImageCompare, MismatchedShapesAreReportedNotCompared) {
  const cv::Mat gray(3, 4, CV_8UC1, cv::Scalar(100));
  const ::testing::AssertionResult r = ImagesNear(a_, gray);
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("4x3x3 vs 4x3x1"), std::string::npos) << r.message();
  EXPECT_THROW(MaxAbsDiff(a_, gray), std::invalid_argument);
  EXPECT_THROW(CountDiffering(a_, cv::Mat(4, 4, CV_8UC3)), std::invalid_argument);
  EXPECT_THROW(MeanAbsDiff(cv::Mat(3, 4, CV_16UC3), cv::Mat(3, 4, CV_16UC3)), std::invalid_argument);
}

// Correlation follows the pattern whatever the tone curve, and drops when the
// rows are sheared.
TEST(Correlation, FollowsThePatternNotTheLevels) {
  cv::Mat page(40, 60, CV_8UC1, cv::Scalar(230));
  for (int y = 4; y < 36; y += 6) page(cv::Rect(5, y, 20 + y, 3)).setTo(20);
  cv::Mat toned;
  // A linear tone curve: 230 becomes 214 and 20 becomes 46, both whole, so no rounding disturbs
  // the correlation.
  page.convertTo(toned, -1, 0.8, 30);
  EXPECT_NEAR(Correlation(page, page), 1.0, 1e-12);
  EXPECT_NEAR(Correlation(page, toned), 1.0, 1e-9);
  EXPECT_NEAR(Correlation(page, 255 - page), -1.0, 1e-9);
  // A flat image has no variance to divide by, so the result is defined as 0.
  EXPECT_EQ(Correlation(page, cv::Mat(40, 60, CV_8UC1, cv::Scalar(9))), 0.0) << "a flat image";
  // The same bytes read with rows one pixel longer: every row slips further.
  cv::Mat sheared(40, 60, CV_8UC1, cv::Scalar(230));
  const cv::Mat flat = page.reshape(1, 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const int i = y * 61 + x;
      // The longer rows run past the 2400 source pixels: row 39 starts at 2379, so its last 39
      // pixels stay paper.
      if (i < 2400) sheared.at<uchar>(y, x) = flat.at<uchar>(0, i);
    }
  EXPECT_LT(Correlation(page, sheared), 0.6);
  EXPECT_THROW(Correlation(page, cv::Mat(40, 61, CV_8UC1)), std::invalid_argument);
}

TEST_F(ImageCompare, WorksOnViews) {
  // Regions of interest are not continuous in memory.
  const cv::Mat big_a(10, 10, CV_8UC1, cv::Scalar(7));
  cv::Mat big_b = big_a.clone();
  big_b.at<uchar>(5, 5) = 9;
  const cv::Rect roi(4, 4, 3, 3);
  EXPECT_EQ(CountDiffering(big_a(roi), big_b(roi)), 1u);
  EXPECT_EQ(MaxAbsDiff(big_a(roi), big_b(roi)), 2);
  EXPECT_FALSE(ImagesNear(big_a(roi), big_b(roi)));
}

}  // namespace
}  // namespace testkit
