// Noise analysis and the median pre-filter it chooses.
#include "bin_params.h"
#include "device_param.h"
#include "median_prefilter.h"
#include "noise_analysis.h"
#include "pipeline.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace binarization;

class NoiseAnalysis : public bintest::WithPrimitives {};

// The seed fixes the random sequence, so runs with one standard library see the same page.
// saturate_cast rounds and clamps to 0..255: with mean 128 and sigma 40, a draw of 260.3 becomes
// 255 and does not wrap round to 4.
cv::Mat Speckled(int height, int width, int mean, double sigma, unsigned seed) {
    cv::Mat page(height, width, CV_8UC1);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(mean, sigma);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) page.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(noise(random));
    return page;
}

// Compares whole pages, blanks the interior of the mask and counts what is left, so a nonzero
// count can only come from the border of half pixels. frameOnly(inner) is a view, so setTo changes
// the mask itself. Both sides must be at least 2 x half, or the rectangle gets a negative size.
bool FrameIsSource(const cv::Mat& src, const cv::Mat& dst, int half) {
    const cv::Mat differs = src != dst;
    const cv::Rect inner(half, half, src.cols - 2 * half, src.rows - 2 * half);
    cv::Mat frameOnly = differs.clone();
    frameOnly(inner).setTo(0);
    return cv::countNonZero(frameOnly) == 0;
}

TEST_F(NoiseAnalysis, PreFilterLevelsAsThePipelineCallsThem) {
    const cv::Mat src = Speckled(40, 50, 128, 40.0, 3);
    struct Case {
        int level;
        bool runs;
        bool filters;
        int mask;
    };
    // Levels 1 and 3 choose a mask and run, yet must hand the page through unchanged; 2, 4 and 5
    // must give a true median of size 3, 5 and 7.
    const Case cases[] = {{0, false, false, 0}, {1, true, false, 3}, {2, true, true, 3},
                          {3, true, false, 5},  {4, true, true, 5},  {5, true, true, 7}};
    for (const Case& c : cases) {
        MedianChoice choice{};
        ASSERT_EQ(MedianForLevel(c.level, &choice), c.runs) << c.level;
        if (!c.runs) continue;
        EXPECT_EQ(choice.size, c.mask);
        // The fill of 77 exposes pixels the filter leaves unwritten: it has to copy the frame, 1
        // to 3 pixels wide, from the source itself.
        cv::Mat dst(src.size(), CV_8UC1, cv::Scalar(77));
        FilterMedianIpp(src.data, dst.data, src.rows, src.cols, choice.size, choice.mode);
        const int half = choice.size / 2;
        EXPECT_TRUE(FrameIsSource(src, dst, half)) << c.level;
        if (!c.filters) {
            EXPECT_EQ(cv::countNonZero(src != dst), 0) << c.level;
            continue;
        }
        cv::Mat reference;
        cv::medianBlur(src, reference, choice.size);
        // cv::medianBlur repeats edge pixels under its mask while the filter copies the frame, so
        // the two can be compared only where the whole mask lies on the page: for size 7, the
        // inner 44 x 34 pixels.
        const cv::Rect inner(half, half, src.cols - 2 * half, src.rows - 2 * half);
        EXPECT_EQ(cv::countNonZero(dst(inner) != reference(inner)), 0) << c.level;
        EXPECT_GT(cv::countNonZero(dst(inner) != src(inner)), 0) << c.level;
    }
    for (int level : {6, 7}) {
        MedianChoice choice{};
        EXPECT_FALSE(MedianForLevel(level, &choice));
    }
}

TEST_F(NoiseAnalysis, TooSmallAPageCountsAsOneNoisyModeAtZero) {
    const cv::Mat page = Speckled(25, 400, 200, 10.0, 5);
    const cv::Mat before = page.clone();
    // The fill tells an entry that was left alone from one set to 0.
    int record[16];
    std::fill(record, record + 16, 77);
    ASSERT_EQ(ImageNoiseFilterAnalyzeFunction(page.data, page.rows, page.cols, record), 0);
    EXPECT_EQ(record[0], 1);  // noise class
    EXPECT_EQ(record[1], 0);  // adjustment
    EXPECT_EQ(record[2], 3);  // level: mid = 254 / 3
    EXPECT_EQ(record[3], 77); // not written
    EXPECT_EQ(record[4], 0);
    EXPECT_EQ(record[5], 0);
    EXPECT_EQ(cv::countNonZero(page != before), 0);
}

// The page pipeline runs the analysis with the background bit and hands its
// level and noise class on in the result block.
TEST_F(NoiseAnalysis, PagePipelineRunsItWithTheBackgroundBit) {
    // The page is that of the test above, so with the bit set the analysis must again give level 3
    // and class 1; without it both entries stay 0.
    for (bool withAnalysis : {false, true}) {
        int mode = 0, params[kParamCount] = {}, table[kKernelCount] = {}, result[kResultCount] = {};
        GetDeviceParam(&mode, params, table);
        mode = 3 | kModeBackground | (withAnalysis ? static_cast<int>(kModeNoiseAnalysis) : 0);
        cv::Mat page = Speckled(25, 400, 200, 10.0, 5);
        std::vector<unsigned char> out(25 * 50);
        ASSERT_EQ(TBinary2(page.data, out.data(), 25, 400, 0, params, mode, result, table), 0);
        EXPECT_EQ(result[kResPreFilter], withAnalysis ? 3 : 0);
        EXPECT_EQ(result[kResNoiseClass], withAnalysis ? 1 : 0);
    }
}

TEST(NoiseBlocks, ABlockWithoutResidualCountsInTheTopBinWithItsTaper) {
    // 50 x 50: blocks at 4 and 24 on both axes. Three match their median
    // image exactly; the fourth differs a little.
    const int h = 50, w = 50;
    // The blocks are 20 x 20. The checkerboard makes 200 of the 400 pixels in the fourth block
    // differ by 50.
    std::vector<unsigned char> image(h * w, 200), median(h * w, 200);
    for (int y = 24; y < 44; ++y)
        for (int x = 24; x < 44; ++x) median[y * w + x] = (x + y) % 2 ? 150 : 200;
    NoiseBlockHistogram hist;
    CountNoiseBlocks(image.data(), median.data(), h, w, &hist);
    EXPECT_EQ(hist.count[127], 3);
    EXPECT_DOUBLE_EQ(hist.energy[127], 3e-10);
    // The tapered counts are truncated, not rounded: 2.625 and 2.25 give 2, 1.5 and 1.125 give 1,
    // 0.75 gives 0.
    const int taper[5] = {2, 2, 1, 1, 0};  // 3 x 7/8, 6/8, 4/8, 3/8, 2/8
    for (int i = 0; i < 5; ++i) EXPECT_EQ(hist.count[128 + i], taper[i]) << i;
    EXPECT_EQ(hist.energy[128], 0.0);
    // S / D = 400 x 200^2 / (200 x 50^2): k = trunc(45 log10(32)) = 67.
    EXPECT_EQ(hist.count[67], 1);
    // Three blocks share the best value; the first must be kept, so a later equal one may not
    // replace it.
    EXPECT_EQ(hist.bestX, 4);
    EXPECT_EQ(hist.bestY, 4);
}

// A noisy page with one flat patch: its first whole block has no residual
// and so the best signal-to-noise value; its place is reported in the
// coordinates of the page that was passed.
TEST_F(NoiseAnalysis, BestBlockIsReportedInPageCoordinatesAcrossTheReduction) {
    struct Case {
        int height;
        int expectedX;
    };
    // 640 rows: unreduced, the block at 644. 641 rows: factor 640 / 641, the
    // block at 644 of the reduced copy is 645 on the page.
    const Case cases[] = {{640, 644}, {641, 645}};
    for (const Case& c : cases) {
        cv::Mat page = Speckled(c.height, 1000, 180, 25.0, 11);
        // Blocks start at 4 + 20n, so the first one wholly inside the patch is at 644, 204; those
        // at 624 and 184 still catch noise. On the 641-row page 644 x 641 / 640 is 645.006 and 204
        // x 641 / 640 is 204.3, so x becomes 645 and y stays 204.
        page(cv::Rect(630, 190, 90, 80)).setTo(180);
        int record[16] = {};
        ASSERT_EQ(ImageNoiseFilterAnalyzeFunction(page.data, page.rows, page.cols, record), 0);
        EXPECT_EQ(record[4], c.expectedX) << c.height;
        EXPECT_EQ(record[5], 204) << c.height;
    }
}

TEST_F(NoiseAnalysis, PreFilterLevelNeverDropsAsTheNoiseGrows) {
    // Starting at -1 lets the first level pass whatever it is. Equal levels are allowed; only a
    // drop fails.
    int previous = -1;
    for (double sigma : {0.0, 8.0, 20.0}) {
        const testkit::Page page = bintest::GrayPage(testkit::Content::Text, 150, 230, sigma, 3);
        int record[16] = {};
        ASSERT_EQ(ImageNoiseFilterAnalyzeFunction(page.image.data, page.image.rows, page.image.cols, record), 0);
        std::printf("[ measure ] noise sigma %.0f: pre-filter level %d, adjustment %d, class %d\n", sigma, record[2],
                    record[1], record[0]);
        EXPECT_GE(record[2], previous) << sigma;
        EXPECT_GE(record[1], -30);
        EXPECT_LE(record[1], 0);
        previous = record[2];
    }
}

}  // namespace
