// The unit's pages against the truth of the test kit: a clean text page
// thresholded at the middle level is what a noisy scan of it must give,
// away from the ink edges where a pixel may fall either way.
#include "bin_auto.h"
#include "test_support.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace binarization;

struct Agreement {
    double share = 0;      // of the pixels away from ink edges
    long long counted = 0;
};

// 0 / 1 (1 white) picture of a gray page through the unit entry.
cv::Mat Binarize(const cv::Mat& gray, const UnitDefaults& defaults, const std::vector<int>& request) {
    I3ipImageInfo in{};
    in.size = sizeof in;
    in.bitsPerPixel = 8;
    in.resolution = 300;
    in.width = gray.cols;
    in.height = gray.rows;
    in.bytesPerLine = gray.cols;
    in.dataSize = static_cast<uint32_t>(gray.total());
    in.data = bintest::MallocCopy(gray.data, gray.total());
    I3ipImageInfo out{};
    std::vector<int> params = request;
    if (BinAutoProcess(&in, &out, params.data(), defaults) != 0) {
        std::free(out.data);
        return cv::Mat();
    }
    const std::vector<uint8_t> bytes = bintest::Unpack(out.data, gray.rows, gray.cols);
    std::free(out.data);
    return cv::Mat(gray.rows, gray.cols, CV_8UC1, const_cast<uint8_t*>(bytes.data())).clone();
}

// Share of the pixels more than one pixel from an ink edge of `truth` (0 / 1)
// on which `result` agrees.
Agreement AwayFromEdges(const cv::Mat& truth, const cv::Mat& result) {
    cv::Mat eroded, dilated, edges, nearEdge;
    cv::erode(truth, eroded, cv::Mat());
    cv::dilate(truth, dilated, cv::Mat());
    edges = eroded != dilated;  // pixels with a neighbour of the other level
    cv::dilate(edges, nearEdge, cv::Mat());
    const cv::Mat away = nearEdge == 0;
    const cv::Mat agree = (truth == result) & away;
    Agreement a;
    a.counted = cv::countNonZero(away);
    a.share = a.counted ? static_cast<double>(cv::countNonZero(agree)) / a.counted : 0;
    return a;
}

void WritePicture(const cv::Mat& twoLevel, const char* name) {
    cv::Mat picture = twoLevel * 255;
    testkit::WritePng((bintest::PictureFolder() / name).string(), picture);
}

class Quality : public bintest::WithPrimitives {};

// On paper of level `paper` with sensor noise `sigma`: the share of agreeing
// pixels must reach `wanted`.
void ExpectTextPage(uint8_t paper, double sigma, double wanted, const char* picture) {
    const UnitDefaults defaults = MakeUnitDefaults();
    const testkit::Page clean = bintest::GrayPage(testkit::Content::Text, 300, paper, 0.0);
    const testkit::Page noisy = bintest::GrayPage(testkit::Content::Text, 300, paper, sigma, 7);
    cv::Mat truth;
    cv::threshold(clean.image, truth, 127, 1, cv::THRESH_BINARY);  // 128 and above white
    const cv::Mat result = Binarize(noisy.image, defaults, {0, 0, 0, 0});
    ASSERT_FALSE(result.empty());
    const Agreement a = AwayFromEdges(truth, result);
    std::printf("[ measure ] paper %d noise %.0f: %.4f %% of %lld pixels away from ink edges agree\n", paper, sigma,
                100.0 * a.share, a.counted);
    WritePicture(result, picture);
    WritePicture(result(cv::Rect(200, 300, 1000, 700)), (std::string("crop-") + picture).c_str());
    EXPECT_GE(a.share, wanted);
}

TEST_F(Quality, NoisyTextPageOnGrayPaperMatchesTheCleanPage) {
    ExpectTextPage(230, 6.0, 0.99, "text-paper230-noise6.png");
}

TEST_F(Quality, NoisyTextPageOnDarkTintedPaperMatchesTheCleanPage) {
    ExpectTextPage(170, 6.0, 0.99, "text-paper170-noise6.png");
}

TEST_F(Quality, CleanTextPageMatchesItself) { ExpectTextPage(230, 0.0, 0.99, "text-paper230-clean.png"); }

}  // namespace
