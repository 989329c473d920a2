// The band plan and the in-library conversion on band threads.
#include "bands.h"
#include "bin_params.h"
#include "device_param.h"
#include "gray2bin_bands.h"
#include "pipeline.h"
#include "test_support.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <vector>

namespace {

using namespace binarization;

// Checks how a page is cut into bands, how work runs on them, and that the conversion does not
// depend on the cut. The first three tests call the plan, the runner and the frame setters
// directly with small hand-worked values. The tests on the BandedConversion fixture then go
// through the edge step alone and the whole Gray2BinImageForNoiseF call. There one band serves as
// the reference for two to four, and a plain threshold as the reference for a text page. The
// images passed on are packed row after row, height before width, and results are 0 or 1 a pixel.
TEST(Bands, PlanWidensInnerSidesAndGivesTheLastTheRemainder) {
    struct Case {
        int height, n, i, overlap;
        // Expected rows: first and rows give the span a band reads, ownFirst and ownRows the part
        // it answers for. For height 100 in 4 bands, band 1 owns 25 to 49 and reads 2 more on both
        // sides, so 23 to 51, which is 29 rows. With height 103 the last band owns 103 - 75 = 28.
        // An overlap of 30 on 10 rows is cut to the page: 0 to 9.
        Band band;
    } cases[] = {
        {100, 4, 0, 2, {0, 27, 0, 25}},   {100, 4, 1, 2, {23, 29, 25, 25}}, {100, 4, 3, 2, {73, 27, 75, 25}},
        {103, 4, 3, 2, {73, 30, 75, 28}}, {100, 1, 0, 2, {0, 100, 0, 100}}, {10, 3, 1, 30, {0, 10, 3, 3}},
    };
    for (const Case& c : cases) {
        const Band b = PlanBand(c.height, c.n, c.i, c.overlap);
        EXPECT_EQ(b.first, c.band.first) << c.height << "/" << c.n << "/" << c.i;
        EXPECT_EQ(b.rows, c.band.rows) << c.height << "/" << c.n << "/" << c.i;
        EXPECT_EQ(b.ownFirst, c.band.ownFirst);
        EXPECT_EQ(b.ownRows, c.band.ownRows);
    }
}

TEST(Bands, EveryBandRunsOnceAndThreadsFollowTheLimit) {
    for (int n = 1; n <= kMaxBands; ++n) {
        std::atomic<int> runs[kMaxBands] = {};
        auto work = [&](int i) {
            // Atomic because bands may run at the same time; a plain counter would be a data race.
            ++runs[i];
            return i == 2 ? -1 : 0;
        };
        // 9 is neither value that work returns, so a slot no band has written stays
        // distinguishable from a result.
        int results[kMaxBands] = {9, 9, 9, 9};
        RunBands(n, work, results);
        for (int i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1);
        // Band 2 exists only from n = 3 on, so its -1 must turn the total to -1 there and nowhere
        // below. Slots from n upwards still hold 9 and must not count.
        EXPECT_EQ(AllBandsDone(results, n), n > 2 ? -1 : 0);
    }
    EXPECT_EQ(BandThreads(false, 1), 1);
    EXPECT_EQ(BandThreads(false, 0), 1);
    // With the flag set the count depends on the machine's processors, so only its range can be
    // checked.
    EXPECT_LE(BandThreads(true, 1), kMaxBands);
    EXPECT_GE(BandThreads(true, 1), 1);
}

TEST(Bands, FramesTakeAValueOrTheNearestInnerPixel) {
    std::vector<unsigned char> image = {1, 2, 3, 4,  //
                                        5, 6, 7, 8,  //
                                        9, 10, 11, 12};
    EXPECT_EQ(Set4SideByteMemery(image.data(), 3, 4, 0, 5), -1);
    EXPECT_EQ(Set4SideByteMemery(image.data(), 3, 4, 1, -2), -1);
    std::vector<short> wide(20);
    for (int i = 0; i < 20; ++i) wide[i] = static_cast<short>(i);
    ASSERT_EQ(Set4SideShortMemery(wide.data(), 4, 5, 1, -1), 0);
    // Value -1 copies the nearest inner pixel. In this 4 x 5 image the inner part is 6 7 8 over 11
    // 12 13, so the top row becomes 6 6 7 8 8 and a corner takes its diagonal neighbour.
    EXPECT_EQ(wide, (std::vector<short>{6, 6, 7, 8, 8, 6, 6, 7, 8, 8, 11, 11, 12, 13, 13, 11, 11, 12, 13, 13}));
    ASSERT_EQ(Set4SideByteMemery(image.data(), 3, 4, 1, 0), 0);
    EXPECT_EQ(image, (std::vector<unsigned char>{0, 0, 0, 0, 0, 6, 7, 0, 0, 0, 0, 0}));
}

class BandedConversion : public bintest::WithPrimitives {};

TEST_F(BandedConversion, EdgePointsOfAStep) {
    // A dark-to-light step at column 8 of a 16 x 12 page.
    const int w = 16, h = 12;
    std::vector<short> gray(w * h), lap(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) gray[y * w + x] = x < 8 ? 20 : 220;
    // The zero-sum kernel: flat areas respond 0, the dark side of the step
    // positive, the light side negative.
    ASSERT_EQ(FilterGaussLaplacianIppEx(gray.data(), lap.data(), kBuiltInKernel, h, w, 1), 0);
    std::vector<unsigned char> flag(w * h, 0), strength(w * h, 0), noise(w * h, 0);
    ASSERT_EQ(CreateEdge2IppForNoiseF(gray.data(), lap.data(), flag.data(), strength.data(), noise.data(), h, w, 28),
              0);
    // Only the first light column, with the full step; the frame stays clear.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Rows 2 to 9 of column 8 are expected, so 8 pixels in all; the dark column 7 must
            // stay 0 although it touches the step too.
            const bool edge = x == 8 && y >= 2 && y < h - 2;
            EXPECT_EQ(flag[y * w + x], edge ? 1 : 0) << x << "," << y;
            // The strength is the gray difference across the step, 220 - 20 = 200.
            EXPECT_EQ(strength[y * w + x], edge ? 200 : 0) << x << "," << y;
        }
    }
}

TEST_F(BandedConversion, BandsEqualOneBandOnATextPage) {
    const testkit::Page page = bintest::GrayPage(testkit::Content::Mixed, 100, 230, 5.0);
    const cv::Mat& gray = page.image;
    int kernel[25];
    CreateLogFilter(1.0, 5, kernel);
    // The conversion is given rows and columns but no row stride, so the page must lie in memory
    // without gaps and total() is also its byte count.
    const std::size_t pixels = gray.total();
    std::vector<unsigned char> single(pixels), singleNoise(pixels);
    int record[kResultCount] = {};
    ASSERT_EQ(Gray2BinImageForNoiseF(gray.data, single.data(), singleNoise.data(), gray.rows, gray.cols, 0, 0, 5, 4,
                                     kernel, 0, 1, 3, record),
              0);
    const int threshold = record[kResThreshold];
    for (int limit = 2; limit <= 4; ++limit) {
        std::vector<unsigned char> banded(pixels), bandedNoise(pixels);
        int bandedRecord[kResultCount] = {};
        // Flag 1 would take every processor; the limit decides here.
        ASSERT_EQ(Gray2BinImageForNoiseF(gray.data, banded.data(), bandedNoise.data(), gray.rows, gray.cols, 0, 0, 5,
                                         4, kernel, 0, limit, 3, bandedRecord),
                  0);
        EXPECT_EQ(bandedRecord[kResThreshold], threshold);
        // Compared as a bool so that a failure prints the limit and not the contents of the two
        // pages.
        EXPECT_TRUE(banded == single) << "limit " << limit;
        EXPECT_TRUE(bandedNoise == singleNoise) << "limit " << limit;
    }
}

TEST_F(BandedConversion, TextPageComesOutAsItsInk) {
    const testkit::Page page = bintest::GrayPage(testkit::Content::Text, 200, 230, 4.0);
    const cv::Mat& gray = page.image;
    std::vector<unsigned char> bytes(gray.total()), noise(gray.total());
    int record[kResultCount] = {};
    ASSERT_EQ(Gray2BinImageForNoiseF(gray.data, bytes.data(), noise.data(), gray.rows, gray.cols, 0, 0, 5, 4,
                                     kBuiltInKernel, 0, 1, 3, record),
              0);
    cv::Mat truth;
    // Values above 127 become 1, so paper is 1 and ink 0, the same sense as the conversion's
    // output.
    cv::threshold(gray, truth, 127, 1, cv::THRESH_BINARY);
    // Only a header over bytes: no pixels are copied, so the vector has to outlive it.
    const cv::Mat result(gray.rows, gray.cols, CV_8UC1, bytes.data());
    testkit::WritePng((bintest::PictureFolder() / "in-library-text.png").string(), result * 255);
    // The comparison yields 255 where both agree and 0 elsewhere, so counting non-zero pixels
    // counts the agreeing ones.
    const double agree = static_cast<double>(cv::countNonZero(truth == result)) / gray.total();
    std::printf("[ measure ] in-library conversion agrees with the 128 threshold on %.4f %% of the page\n",
                100 * agree);
    EXPECT_GE(agree, 0.95);
}

}  // namespace
