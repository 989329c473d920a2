// The detection's own forms of OpenCV's Otsu threshold, bilinear resize and
// light-area erosion give OpenCV's bytes, on every size and scale the
// detection uses them at: reductions by 1, 2, 3 and 6 (sides even and odd),
// the doubled page, and line crops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "serial_image_ops.h"

namespace tiltsense {
namespace {

// Pages of each kind a detection meets: noise over the whole range, two-tone
// print with soft edges, one flat grey, and a dark ground with light print.
std::vector<std::pair<std::string, cv::Mat>> Samples(cv::Size size, uint64_t seed) {
    // A fixed seed yields the same pages on each run, so a failure can be repeated from the size
    // and kind in its message.
    cv::RNG rng(seed);
    cv::Mat noise(size, CV_8UC1), print(size, CV_8UC1, cv::Scalar(235)), flat(size, CV_8UC1, cv::Scalar(128));
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    // The number of strokes grows with the page: a 1 x 1 page gets one, 250 x 180 gets 1 + 45000 /
    // 400 = 113.
    for (int i = 0; i < 1 + size.area() / 400; ++i)
        cv::line(print, {rng.uniform(0, size.width), rng.uniform(0, size.height)},
                 {rng.uniform(0, size.width), rng.uniform(0, size.height)}, cv::Scalar(rng.uniform(10, 90)), 2,
                 cv::LINE_AA);
    // The matrix is unsigned, so negative draws saturate to 0 and the jitter can only brighten the
    // print; the addition then saturates at 255.
    cv::Mat jitter(size, CV_8UC1);
    rng.fill(jitter, cv::RNG::NORMAL, 0, 6);
    print += jitter;
    cv::Mat dark = 255 - print;
    // The order matters: the strided-view tests below take the print page as element 1.
    return {{"noise", noise}, {"print", print}, {"flat", flat}, {"dark", dark}};
}

const cv::Size kSizes[] = {{1, 1}, {2, 3}, {7, 5}, {16, 16}, {33, 17}, {64, 48}, {101, 77}, {250, 180}, {513, 331}};

std::string Describe(const std::string& kind, cv::Size from, cv::Size to) {
    return kind + " " + std::to_string(from.width) + "x" + std::to_string(from.height) + " -> " +
           std::to_string(to.width) + "x" + std::to_string(to.height);
}

TEST(SerialImageOps, ResizeGivesOpenCvsBytesAtEveryScale) {
    uint64_t seed = 1;
    for (const cv::Size size : kSizes)
        for (const auto& [kind, page] : Samples(size, seed++)) {
            // The first target doubles both sides; the second keeps the size, where the resize
            // must reproduce the page.
            std::vector<cv::Size> targets = {{2 * size.width, 2 * size.height}, size};
            // Integer division leaves odd sides with an inexact ratio: 7 x 5 at rate 3 becomes 2 x
            // 1. Rate 6 is skipped there, because the height would fall to 0.
            for (int rate : {2, 3, 6})
                if (size.width >= rate && size.height >= rate) targets.push_back({size.width / rate, size.height / rate});
            // The two axes need separate scales here: 7 x 5 becomes 10 x 2. The floor of 1 keeps a
            // page of height 1 from asking for an empty target.
            targets.push_back({size.width + 3, std::max(1, size.height / 2)});  // one side up, one down
            for (const cv::Size to : targets) {
                cv::Mat expected, ours;
                cv::resize(page, expected, to, 0, 0, cv::INTER_LINEAR);
                ResizeLinear(page, ours, to);
                // The infinity norm is the largest single difference, so 0 means that all bytes
                // agree; a sum or mean with a tolerance could hide one pixel that is off by one.
                ASSERT_EQ(cv::norm(expected, ours, cv::NORM_INF), 0) << Describe(kind, size, to);
            }
        }
}

TEST(SerialImageOps, ResizeReadsAStridedViewAndFillsAGivenBuffer) {
    const cv::Mat page = Samples({90, 60}, 7)[1].second;
    // The view is 71 wide but its rows lie 90 bytes apart, so code that steps by width instead of
    // by the matrix step reads wrong pixels from the second row on.
    const cv::Mat view = page(cv::Rect(5, 3, 71, 50));
    std::vector<unsigned char> buffer(35 * 25, 0);
    // This header borrows the vector's memory. A resize that allocated anew would leave the buffer
    // untouched and change the data pointer, which the next check catches.
    cv::Mat into(25, 35, CV_8UC1, buffer.data());
    ResizeLinear(view, into, into.size());
    EXPECT_EQ(into.data, buffer.data());
    cv::Mat expected;
    cv::resize(view, expected, into.size(), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(expected, into, cv::NORM_INF), 0);
}

TEST(SerialImageOps, OtsuGivesOpenCvsLevelAndBytes) {
    uint64_t seed = 100;
    std::vector<std::pair<std::string, cv::Mat>> cases;
    for (const cv::Size size : kSizes)
        for (auto& sample : Samples(size, seed++)) cases.push_back(sample);
    // Rows 0 to 6 are set to 200, giving 210 light pixels against 390 at 40. Any level between the
    // two separates them equally well, so the test also fixes which one is chosen.
    cv::Mat twoLevels(20, 30, CV_8UC1, cv::Scalar(40));
    twoLevels(cv::Rect(0, 0, 30, 7)) = 200;
    cases.push_back({"two levels", twoLevels});
    cases.push_back({"all ink", cv::Mat(12, 40, CV_8UC1, cv::Scalar(0))});
    cases.push_back({"all paper", cv::Mat(12, 40, CV_8UC1, cv::Scalar(255))});
    cases.push_back({"a strided view", Samples({90, 60}, 9)[1].second(cv::Rect(3, 2, 40, 30))});
    for (const auto& [kind, gray] : cases) {
        cv::Mat expected, ours;
        // With the Otsu flag the passed threshold of 0 is ignored and the chosen level is
        // returned, as a double holding a whole number.
        const double level = cv::threshold(gray, expected, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        EXPECT_EQ(OtsuBinary(gray, ours), static_cast<int>(level)) << kind << " " << gray.size();
        ASSERT_EQ(cv::norm(expected, ours, cv::NORM_INF), 0) << kind << " " << gray.size();
        // The same from the histogram a caller counted once for two uses.
        uint32_t histogram[256], want[256] = {};
        // The histogram comes in uninitialised, so GrayHistogram has to set all 256 entries, not
        // just add to them.
        GrayHistogram(gray, histogram);
        for (int y = 0; y < gray.rows; ++y)
            for (int x = 0; x < gray.cols; ++x) ++want[gray.at<unsigned char>(y, x)];
        ASSERT_TRUE(std::equal(want, want + 256, histogram)) << kind << " " << gray.size();
        cv::Mat fromHistogram;
        EXPECT_EQ(OtsuBinary(gray, fromHistogram, histogram), static_cast<int>(level)) << kind << " " << gray.size();
        ASSERT_EQ(cv::norm(expected, fromHistogram, cv::NORM_INF), 0) << kind << " " << gray.size();
    }
}

TEST(SerialImageOps, CountsGiveOpenCvsThresholdAndErosion) {
    uint64_t seed = 200;
    for (const cv::Size size : kSizes)
        for (const auto& [kind, gray] : Samples(size, seed++)) {
            cv::Mat light;
            // The comparison is strict: 127 becomes 0 and 128 becomes 255, so the flat page at 128
            // lies one step above the limit.
            cv::threshold(gray, light, 127, 255, cv::THRESH_BINARY);
            EXPECT_EQ(CountAbove(gray, 127), static_cast<size_t>(cv::countNonZero(light))) << kind << " " << size;
            // Side 1 leaves the image as it is; side 7 reaches three pixels each way and is larger
            // than the smallest pages. OpenCV's default border does not erode from outside the
            // page, so the count must follow that at the edges.
            for (int side : {1, 3, 5, 7}) {
                cv::Mat eroded;
                cv::erode(light, eroded, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)));
                EXPECT_EQ(CountErodedAbove(gray, 127, side), static_cast<size_t>(cv::countNonZero(eroded)))
                    << kind << " " << size << ", " << side << " x " << side;
            }
        }
}

}  // namespace
}  // namespace tiltsense
