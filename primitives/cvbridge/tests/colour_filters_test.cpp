// Colour conversion, planes, small filters, noise reduction, convolutions and the DCT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "padded_image.h"
#include "vdl_pages.h"

namespace {

TEST(PlaneBuffers, StepsAreRowsOf64Bytes)
{
    // Three bytes per pixel put the edge between 21 and 22 pixels: 63 bytes fit a 64-byte step, 66
    // need 128.
    for (auto [width, step] : {std::pair<int, int>{10, 64}, {22, 128}, {21, 64}}) {
        int got = 0;
        Ipp8u* p = IPPMini_ippiMalloc_8u_C3(width, 3, &got);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(got, step) << width;
        IPPMini_ippiFree(p);
    }
    int step = 0;
    EXPECT_EQ(IPPMini_ippiMalloc_8u_C3(0, 3, &step), nullptr);
    EXPECT_EQ(IPPMini_ippiMalloc_8u_C3(3, 3, nullptr), nullptr);
    EXPECT_EQ(IPPMini_ippStaticInit(), 0);
}

// Uses one export as the oracle for another: with a mask of ones, erosion is the minimum over the
// same 3 x 3 window and dilation the maximum, so both results must be identical.
TEST(SmallFilters, MinimumAndMaximumEqualErosionAndDilation)
{
    std::mt19937 rng(5);
    const Ipp8u ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (bool minimum : {true, false}) {
        PaddedImage<Ipp8u> src(12, 9, 1, 2);
        src.FillRandom(rng, 0, 255);
        PaddedImage<Ipp8u> a(12, 9, 1, 2), b(12, 9, 1, 2);
        const IppiSize roi{12, 9};
        const IppiPoint anchor{1, 1};
        if (minimum) {
            ASSERT_EQ(IPPMini_ippiFilterMin_8u_C1R(src.roi(), src.step(), a.roi(), a.step(), roi, IppiSize{3, 3}, anchor), 0);
            ASSERT_EQ(IPPShare_ippiErode_8u_C1R(src.roi(), src.step(), b.roi(), b.step(), roi, ones, IppiSize{3, 3}, anchor), 0);
        } else {
            ASSERT_EQ(IPPMini_ippiFilterMax_8u_C1R(src.roi(), src.step(), a.roi(), a.step(), roi, IppiSize{3, 3}, anchor), 0);
            ASSERT_EQ(IPPShare_ippiDilate_8u_C1R(src.roi(), src.step(), b.roi(), b.step(), roi, ones, IppiSize{3, 3}, anchor), 0);
        }
        EXPECT_EQ(a.bytes(), b.bytes()) << (minimum ? "min" : "max");
        ExpectOnlyRoiWritten(a);
    }
    // A mask of zero width and a null source are both refused with -5.
    PaddedImage<Ipp8u> src(4, 4, 1, 1), dst(4, 4, 1, 1);
    EXPECT_EQ(IPPMini_ippiFilterMin_8u_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{4, 4},
                                           IppiSize{0, 3}, IppiPoint{0, 0}),
              -5);
    EXPECT_EQ(IPPMini_ippiFilterMax_8u_C1R(nullptr, 4, dst.roi(), dst.step(), IppiSize{4, 4}, IppiSize{3, 3},
                                           IppiPoint{1, 1}),
              -5);
}

TEST(SmallFilters, InPlaceBoxEqualsBoxOfTheUnchangedPage)
{
    std::mt19937 rng(9);
    PaddedImage<Ipp8u> page(10, 7, 3, 2);
    page.FillRandom(rng, 0, 255);
    // The reference from a copy of the grown region: mask 5 x 3, anchor (2, 1).
    cv::Mat grown(7 + 2, 10 + 4, CV_8UC3);
    // Page pixel (0, 0) lands at row 1, column 2 of the copy. The 5 x 3 window then stays inside
    // the copy for each compared pixel, so the border rule of cv::blur has no influence.
    for (int y = -1; y < 8; ++y)
        for (int x = -2; x < 12; ++x)
            for (int c = 0; c < 3; ++c) grown.at<cv::Vec3b>(y + 1, x + 2)[c] = page.Get(x, y, c);
    cv::Mat blurred;
    cv::blur(grown, blurred, cv::Size(5, 3));
    // Source and destination are the same pixels, so a filter that read neighbours it had already
    // overwritten would differ from the reference computed beforehand.
    ASSERT_EQ(IPPMini_ippiFilterBox_8u_C3IR(page.roi(), page.step(), IppiSize{10, 7}, IppiSize{5, 3}, IppiPoint{2, 1}), 0);
    int wrong = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c) wrong += page.Get(x, y, c) != blurred.at<cv::Vec3b>(y + 1, x + 2)[c];
    EXPECT_EQ(wrong, 0);
}

TEST(SmallFilters, BilateralNeedsAnOddSquareKernel)
{
    PaddedImage<Ipp8u> src(8, 8, 1, 3), dst(8, 8, 1, 3);
    // An even size, a non-square size and a zero size.
    for (IppiSize k : {IppiSize{4, 4}, IppiSize{3, 5}, IppiSize{0, 0}})
        EXPECT_EQ(OPCV_ippiFilterBilateral_8u_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{8, 8}, k, 96,
                                                  96),
                  -5);
    ExpectOnlyRoiWritten(dst);
    std::mt19937 rng(3);
    // A bilateral filter gives a weighted mean with non-negative weights, so no result can leave
    // the range of the pixels it reads. The bounds below therefore hold without computing the
    // weights.
    src.FillRandom(rng, 100, 110);
    ASSERT_EQ(OPCV_ippiFilterBilateral_8u_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{8, 8},
                                              IppiSize{5, 5}, 960, 960),
              0);
    ExpectOnlyRoiWritten(dst);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_GE(dst.Get(x, y), 100);
            EXPECT_LE(dst.Get(x, y), 110);
        }
}

TEST(NoiseReduction, ZedaNrRGBCodesAndFrame)
{
    const cv::Mat page = Pattern(16, 12, CV_8UC3, 7);
    cv::Mat out(12, 16, CV_8UC3, cv::Scalar::all(0xEE));
    // Each row expects its own refusal code: 3 for the width, 1 for the mode, 2 for a level on
    // either side of the range. The 102-pixel width is larger than the 16-pixel page, so this row
    // relies on the refusal coming before any pixel is accessed.
    struct Case {
        int width, mode, level, result;
    } cases[] = {{102, 0, 5, 3}, {16, 3, 5, 1}, {16, 0, 11, 2}, {16, 0, -1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ZedaNrRGB(page.data, out.data, c.width, 12, c.mode, c.level), c.result);
    // countNonZero takes a single channel, so the three channels are first viewed as one.
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 0xEE), 0) << "refused: dst untouched";
    EXPECT_EQ(ZedaNrRGB(nullptr, out.data, 16, 12, 0, 5), 5);

    for (int mode : {0, 2}) {
        // Refilled for each mode; otherwise a frame the second run failed to write would still
        // hold the first run's correct pixels and pass.
        out.setTo(cv::Scalar::all(0xEE));
        ASSERT_EQ(ZedaNrRGB(page.data, out.data, 16, 12, mode, 5), 0);
        // Mode 2 leaves a frame two pixels wide, mode 0 one pixel wide.
        const int margin = mode == 2 ? 2 : 1;
        int frameDiffers = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                if (x < margin || y < margin || x >= 16 - margin || y >= 12 - margin)
                    frameDiffers += out.at<cv::Vec3b>(y, x) != page.at<cv::Vec3b>(y, x);
        EXPECT_EQ(frameDiffers, 0) << "the frame is the source's, mode " << mode;
        // The frame has just been shown equal to the source, so any difference counted here lies
        // in the interior.
        EXPECT_GT(cv::norm(out, page, cv::NORM_L1), 0) << "the interior was filtered";
    }
}

TEST(NoiseReduction, GreyFilterLeavesTheSourcesFrame)
{
    const cv::Mat page = Pattern(9, 7, CV_8UC1, 8);
    cv::Mat out(7, 9, CV_8UC1, cv::Scalar(0xEE));
    ZedaNr(page.data, out.data, IppiSize{9, 7}, 0, 0);
    // The top row and the last column are sampled. The 0xEE fill makes a frame that was not copied
    // show up as a difference.
    EXPECT_EQ(cv::norm(out.row(0), page.row(0), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(out.col(8), page.col(8), cv::NORM_INF), 0);
    ZedaNr(nullptr, out.data, IppiSize{9, 7}, 0, 0);  // nothing done
}

TEST(Convolutions, IdentityThirdKernelKeepsChannelZero)
{
    const cv::Mat page = Pattern(12, 10, CV_8UC3, 11);
    // Three 3 x 3 kernels lie one after another: entries 0 to 17 are the first two, 18 starts the
    // third, and 18 + 4 is its centre.
    std::vector<float> kernels(27, 0.0f);
    for (int i = 0; i < 18; ++i) kernels[i] = 1.0f / 9;  // first and second: box means
    kernels[18 + 4] = 1.0f;                               // third: identity
    cv::Mat out(10, 12, CV_8UC3, cv::Scalar::all(0xEE));
    ASSERT_TRUE(Convolution24(page.data, out.data, IppiSize{12, 10}, 1, kernels.data()));
    cv::Mat in[3], got[3];
    cv::split(page, in);
    cv::split(out, got);
    // Kernels and channels run in opposite order here: the identity, stored last, must leave
    // channel 0 exact, while channel 2 must come out changed by a box mean.
    EXPECT_EQ(cv::norm(got[0], in[0], cv::NORM_INF), 0) << "channel 0 by the third kernel";
    EXPECT_GT(cv::norm(got[2](cv::Rect(1, 1, 10, 8)), in[2](cv::Rect(1, 1, 10, 8)), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(got[2].row(0), in[2].row(0), cv::NORM_INF), 0) << "the frame is the source's";
    EXPECT_FALSE(Convolution24(nullptr, out.data, IppiSize{12, 10}, 1, kernels.data()));

    cv::Mat mono(10, 12, CV_8UC3, cv::Scalar::all(0xEE));
    // Passes only the identity kernel, which here serves all three channels, so the whole interior
    // must equal the page.
    ASSERT_EQ(Convolution24MonoFilter(page.data, mono.data, IppiSize{12, 10}, 1, kernels.data() + 18), 0);
    EXPECT_EQ(cv::norm(mono(cv::Rect(1, 1, 10, 8)), page(cv::Rect(1, 1, 10, 8)), cv::NORM_INF), 0);
    EXPECT_EQ(mono.at<cv::Vec3b>(0, 0), cv::Vec3b(0xEE, 0xEE, 0xEE)) << "the mono filter keeps dst's frame";
}

TEST(ColourConversion, YuvRoundTripAndPlanes)
{
    // Colours that 8-bit YUV holds: fully saturated reds and cyans would
    // clip their V component.
    cv::Mat rgb = Pattern(17, 9, CV_8UC3, 13);
    // Maps 0..255 to 48..208.
    rgb.convertTo(rgb, CV_8UC3, 160.0 / 255.0, 48);
    cv::Mat yuv(9, 17, CV_8UC3), back(9, 17, CV_8UC3);
    const IppiSize roi{17, 9};
    ASSERT_EQ(IPPShare_ippiRGBToYUV_8u_C3R(rgb.data, int(rgb.step), yuv.data, int(yuv.step), roi), 0);
    ASSERT_EQ(IPPShare_ippiYUVToRGB_8u_C3R(yuv.data, int(yuv.step), back.data, int(back.step), roi), 0);
    // Both directions round to 8 bits, so the round trip is allowed an error of two levels per
    // channel.
    EXPECT_LE(cv::norm(back, rgb, cv::NORM_INF), 2);
    cv::Mat expected;
    cv::cvtColor(rgb, expected, cv::COLOR_RGB2YUV);
    EXPECT_EQ(cv::norm(yuv, expected, cv::NORM_INF), 0);

    // Each plane is 20 x 9 = 180 bytes. The step of 20 is longer than the 17-pixel row, so a copy
    // that took the width for the step would misplace every row after the first.
    std::vector<Ipp8u> planes(3 * 20 * 9, 0);
    Ipp8u* const p[3] = {planes.data(), planes.data() + 180, planes.data() + 360};
    ASSERT_EQ(IPPMini_ippiCopy_8u_C3P3R(rgb.data, int(rgb.step), p, 20, roi), 0);
    EXPECT_EQ(p[1][20 * 3 + 4], rgb.at<cv::Vec3b>(3, 4)[1]);
    cv::Mat merged(9, 17, CV_8UC3, cv::Scalar::all(0));
    // q points at the same planes as p, so each merge below reads what the latest split wrote:
    // first RGB, later YUV. The order of these calls matters.
    const Ipp8u* const q[3] = {p[0], p[1], p[2]};
    ASSERT_EQ(IPPMini_ippiCopy_8u_P3C3R(q, 20, merged.data, int(merged.step), roi), 0);
    EXPECT_EQ(cv::norm(merged, rgb, cv::NORM_INF), 0) << "split and merge are exact";

    ASSERT_EQ(IPPMini_ippiRGBToYUV_8u_C3P3R(rgb.data, int(rgb.step), p, 20, roi), 0);
    EXPECT_EQ(p[0][5], expected.at<cv::Vec3b>(0, 5)[0]);
    cv::Mat again(9, 17, CV_8UC3);
    ASSERT_EQ(IPPMini_ippiYUVToRGB_8u_P3C3R(q, 20, again.data, int(again.step), roi), 0);
    EXPECT_LE(cv::norm(again, rgb, cv::NORM_INF), 2);
    // A null plane array is refused, and below it a step of 10 bytes where 17 pixels need 51.
    EXPECT_EQ(IPPMini_ippiCopy_8u_C3P3R(rgb.data, int(rgb.step), nullptr, 20, roi), -5);
    EXPECT_EQ(IPPShare_ippiRGBToYUV_8u_C3R(rgb.data, 10, yuv.data, int(yuv.step), roi), -5) << "step shorter than a row";
}

TEST(Dct, ForwardThenInverseAndRefusals)
{
    const int n = 4;
    std::vector<double> a(16), original;
    for (int i = 0; i < 16; ++i) a[i] = std::sin(i * 0.7) * 10 + i;
    original = a;
    // The rows point into a, so ddct works in place and a holds the result.
    double* rows[4] = {&a[0], &a[4], &a[8], &a[12]};
    ddct(1, rows, n);
    // Without this check a ddct that did nothing would pass the round trip.
    EXPECT_GT(std::fabs(a[0] - original[0]), 1e-3);
    ddct(-1, rows, n);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], original[i], 1e-9);

    // Taken after the round trip, because a now differs from original by rounding and the
    // comparisons below are exact.
    const std::vector<double> before = a;
    double* broken[4] = {&a[0], nullptr, &a[8], &a[12]};
    ddct(1, broken, n);
    EXPECT_EQ(a, before) << "a null row changes nothing";
    ddct(1, rows, 0);
    EXPECT_EQ(a, before);
    std::vector<double> odd(9, 1.0);
    double* oddRows[3] = {&odd[0], &odd[3], &odd[6]};
    ddct(1, oddRows, 3);  // 9 values: a length OpenCV refuses
    EXPECT_EQ(odd, std::vector<double>(9, 1.0));
}

}  // namespace
