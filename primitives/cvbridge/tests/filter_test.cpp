/*
 * Runs the integer filter exports and the float worker on small images and compares the pixels
 * with slow sums written out here. Filters read neighbours outside the region, so the sources
 * carry a margin, and most destinations are checked for writes beyond their region.
 * CheckAgainstReference joins the parts: it takes a filter export as a callable, runs it over a
 * table of kernel shapes and anchors, and holds each pixel against ReferenceConvolution. The
 * remaining tests pin down rounding, the switch between integer and float sums, refusals and
 * in-place use. Random data comes from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cvbridge/cvbridge_exports.h"
#include "filter_workers.h"
#include "padded_image.h"

namespace {

// Must cover the farthest neighbour a case reads. That is four pixels, from the kernel 5 wide with
// anchor x = 4, which reads x to x + 4.
constexpr int kMargin = 6;

// dst(x, y) = sum kernel[i][j] * src(x + anchor.x - j, y + anchor.y - i) / divisor.
template <typename T>
T ReferenceConvolution(const PaddedImage<T>& src, int x, int y, int c, const std::vector<int32_t>& kernel,
                       IppiSize size, IppiPoint anchor, int divisor)
{
    // A double holds these integer sums exactly, so the reference loses nothing before the final
    // rounding and clamping.
    double sum = 0;
    for (int i = 0; i < size.height; ++i)
        for (int j = 0; j < size.width; ++j)
            sum += double(kernel[i * size.width + j]) * src.Get(x + anchor.x - j, y + anchor.y - i, c);
    // The tests here pass divisor 1, so the sum is already whole and only the clamping to T takes
    // effect; rounding is tested separately.
    return Saturate<T>(std::nearbyint(sum / divisor));
}

// The anchor is a position inside the kernel, counted from 0, so each coordinate stays below the
// kernel's size.
struct FilterCase {
    IppiSize kernelSize;
    IppiPoint anchor;
};

// Even sizes and anchors in corners expose a wrong reversal or an offset by one. With size 3 x 3
// and anchor (0, 2), for example, the window covers x - 2 to x and y to y + 2.
const FilterCase kFilterCases[] = {
    {{3, 3}, {1, 1}}, {{2, 1}, {0, 0}}, {{1, 2}, {0, 1}}, {{4, 4}, {2, 1}},
    {{3, 3}, {0, 2}}, {{5, 3}, {4, 0}}, {{1, 1}, {0, 0}}, {{2, 3}, {1, 2}},
};

std::vector<int32_t> RandomKernel(std::mt19937& rng, IppiSize size)
{
    // Coefficients of both signs also drive sums below zero, so the lower clamp of 8-bit results
    // is exercised.
    std::uniform_int_distribution<int> dist(-3, 3);
    std::vector<int32_t> kernel(size_t(size.width) * size.height);
    for (auto& k : kernel)
        k = dist(rng);
    return kernel;
}

// call must accept the argument list of the integer filter exports. lo and hi bound the source
// pixels and so decide whether sums reach saturation.
template <typename T, typename Call>
void CheckAgainstReference(int channels, int lo, int hi, Call call)
{
    std::mt19937 rng(1234);
    for (const auto& fc : kFilterCases) {
        SCOPED_TRACE(testing::Message() << "kernel " << fc.kernelSize.width << "x" << fc.kernelSize.height
                                        << " anchor " << fc.anchor.x << "," << fc.anchor.y);
        PaddedImage<T> src(13, 9, channels, kMargin);
        src.FillRandom(rng, lo, hi);
        // Row slack of whole elements; for three channels not of whole pixels.
        PaddedImage<T> dst(13, 9, channels, 2, sizeof(T) == 1 ? 4 : 6);
        const auto kernel = RandomKernel(rng, fc.kernelSize);
        // ASSERT inside a helper leaves only the helper, which is enough here because the callers
        // do nothing afterwards.
        ASSERT_EQ(call(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{13, 9}, kernel.data(), fc.kernelSize,
                       fc.anchor, 1),
                  0);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(dst.Get(x, y, c),
                              ReferenceConvolution(src, x, y, c, kernel, fc.kernelSize, fc.anchor, 1))
                        << x << "," << y << "," << c;
        ExpectOnlyRoiWritten(dst);
    }
}

}  // namespace

TEST(Filter, KernelIsAppliedReversed)
{
    // [1, 2] with anchor (0, 0): dst(x) = src(x) + 2 src(x - 1).
    PaddedImage<uint8_t> src(6, 1, 1, 2);
    // Runs from 10 at x = -2 to 100 at x = 7. The largest result is 80 + 2 * 70 = 220 at x = 5, so
    // saturation cannot hide a wrong sum.
    for (int x = -2; x < 8; ++x)
        src.Set(x, 0, 0, static_cast<uint8_t>(10 * (x + 3)));
    PaddedImage<uint8_t> dst(6, 1, 1, 1);
    const int32_t kernel[2] = {1, 2};
    ASSERT_EQ(IPPShare_ippiFilter_8u_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{6, 1}, kernel,
                                         IppiSize{2, 1}, IppiPoint{0, 0}, 1),
              0);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst.Get(x, 0), src.Get(x, 0) + 2 * src.Get(x - 1, 0)) << x;
    ExpectOnlyRoiWritten(dst);
}

TEST(Filter, MeanWithDivisorRounds)
{
    std::mt19937 rng(7);
    PaddedImage<uint8_t> src(10, 8, 1, 1);
    src.FillRandom(rng, 0, 255);
    PaddedImage<uint8_t> dst(10, 8, 1, 1);
    // Nine ones over divisor 9 give the mean. A ninth never falls on exactly one half, so the
    // expected value does not depend on how ties are rounded.
    const std::vector<int32_t> ones(9, 1);
    ASSERT_EQ(IPPShare_ippiFilter_8u_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{10, 8}, ones.data(),
                                         IppiSize{3, 3}, IppiPoint{1, 1}, 9),
              0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += src.Get(x + dx, y + dy);
            EXPECT_EQ(dst.Get(x, y), static_cast<int>(std::lround(sum / 9.0))) << x << "," << y;
        }
    }
}

TEST(Filter, EightBitAgainstReference)
{
    CheckAgainstReference<uint8_t>(1, 0, 255, IPPShare_ippiFilter_8u_C1R);
}

TEST(Filter, SixteenBitSaturatesAgainstReference)
{
    // One pixel of 20000 times a coefficient of 3 already passes 32767, so sums clamp at both ends
    // of the range.
    CheckAgainstReference<int16_t>(1, -20000, 20000, IPPShare_ippiFilter_16s_C1R);
}

// Small integer kernels of 16-bit pixels are summed in integers, larger ones
// in floats; both give the reference on either side of the switch (a weight
// of 511 keeps every sum of full-range pixels below 2^24).
TEST(Filter, SixteenBitKernelsOnBothSidesOfTheExactSumLimit)
{
    // For a 3 x 3 kernel the weight is nine times the coefficient: 56 gives 504, under the limit
    // of 511, and 57 gives 513, over it. With pixels of magnitude 32768 that is 16515072 against
    // 16809984, on either side of 2^24 = 16777216. The rows with small pixels give sums that
    // mostly stay clear of saturation, so their exact value is compared.
    struct Case {
        int coefficient;  // all nine of a 3 x 3 kernel, alternating in sign
        int lo, hi;
    } cases[] = {{56, -32768, 32767}, {57, -32768, 32767}, {56, -1, 1}, {300, -100, 100}, {-7, 0, 255}};
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        PaddedImage<int16_t> src(17, 11, 1, kMargin);
        src.FillRandom(rng, c.lo, c.hi);
        PaddedImage<int16_t> dst(17, 11, 1, 2, 6);
        std::vector<int32_t> kernel(9);
        // Even positions, including the centre, keep the coefficient's sign and odd ones flip it,
        // so the kernel is not uniform.
        for (int i = 0; i < 9; ++i)
            kernel[i] = i % 2 ? -c.coefficient : c.coefficient;
        ASSERT_EQ(IPPShare_ippiFilter_16s_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{17, 11},
                                              kernel.data(), IppiSize{3, 3}, IppiPoint{1, 1}, 1),
                  0);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(dst.Get(x, y), ReferenceConvolution(src, x, y, 0, kernel, IppiSize{3, 3}, IppiPoint{1, 1}, 1))
                    << c.coefficient << " at " << x << "," << y;
        ExpectOnlyRoiWritten(dst);
    }
}

TEST(Filter, ThreeChannelsShareTheKernel)
{
    CheckAgainstReference<uint8_t>(3, 0, 255, IPPShare_ippiFilter_8u_C3R);
}

TEST(Filter, FloatWorkerUsesReversedKernelWithoutDivisor)
{
    std::mt19937 rng(99);
    PaddedImage<uint8_t> src(7, 5, 1, 4);
    // At most 60, so the largest result is 30 + 60 = 90 and clamping plays no part.
    src.FillRandom(rng, 0, 60);
    PaddedImage<uint8_t> dst(7, 5, 1, 1);
    // With anchor y = 1 the reversal pairs the first coefficient with the row below, y + 1, and
    // the second with row y itself.
    const float kernel[2] = {0.5f, 1.0f};   // vertical pair
    ASSERT_EQ(ippiFilter32f(src.roi(), src.step(), CV_8UC1, dst.roi(), dst.step(), IppiSize{7, 5}, kernel,
                            IppiSize{1, 2}, IppiPoint{0, 1}),
              0);
    // Half of an odd pixel leaves a tie, and nearbyint in its default mode takes it to the even
    // side: 2.5 + 2 = 4.5 must give 4.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(int(dst.Get(x, y)), int(std::nearbyint(0.5 * src.Get(x, y + 1) + 1.0 * src.Get(x, y)))) << x << "," << y;
}

TEST(Filter, BadArgumentsLeaveDestinationAlone)
{
    PaddedImage<uint8_t> src(8, 4, 1, 2);
    const std::vector<int32_t> ones(9, 1);
    const IppiSize roi{8, 4};
    const IppiSize k3{3, 3};
    const IppiPoint a{1, 1};
    // Each row breaks one argument and keeps the others valid. A 3-wide kernel over 8 pixels reads
    // 8 + 2 = 10 bytes per row, so a source step of 9 is one short. The kernel of width 0x7fffffff
    // has only nine real coefficients behind it and must be refused before they are read.
    const struct {
        const char* what;
        const uint8_t* src;
        int srcStep;
        bool nullDst;
        int dstStep;
        IppiSize roi;
        const int32_t* kernel;
        IppiSize kernelSize;
        int divisor;
    } cases[] = {
        {"divisor 0", src.roi(), src.step(), false, 8, roi, ones.data(), k3, 0},
        {"null src", nullptr, src.step(), false, 8, roi, ones.data(), k3, 1},
        {"null dst", src.roi(), src.step(), true, 8, roi, ones.data(), k3, 1},
        {"null kernel", src.roi(), src.step(), false, 8, roi, nullptr, k3, 1},
        {"kernel width 0", src.roi(), src.step(), false, 8, roi, ones.data(), IppiSize{0, 3}, 1},
        {"kernel height 0", src.roi(), src.step(), false, 8, roi, ones.data(), IppiSize{3, 0}, 1},
        {"src step below the grown rectangle", src.roi(), 9, false, 8, roi, ones.data(), k3, 1},
        {"dst step below the region", src.roi(), src.step(), false, 7, roi, ones.data(), k3, 1},
        {"kernel wider than any step", src.roi(), src.step(), false, 8, roi, ones.data(), IppiSize{0x7fffffff, 1}, 1},
        {"empty region", src.roi(), src.step(), false, 8, IppiSize{0, 4}, ones.data(), k3, 1},
        {"negative region", src.roi(), src.step(), false, 8, IppiSize{8, -1}, ones.data(), k3, 1},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that one wrong write is not blamed on the cases after it.
        std::vector<uint8_t> dst(8 * 4, 0xEE);
        EXPECT_EQ(IPPShare_ippiFilter_8u_C1R(c.src, c.srcStep, c.nullDst ? nullptr : dst.data(), c.dstStep, c.roi,
                                             c.kernel, c.kernelSize, a, c.divisor),
                  -5)
            << c.what;
        EXPECT_EQ(dst, std::vector<uint8_t>(8 * 4, 0xEE)) << c.what;
    }
}

TEST(Filter, InPlaceReadsTheOriginalPixels)
{
    std::mt19937 rng(5);
    PaddedImage<uint8_t> image(9, 6, 1, 1);
    image.FillRandom(rng, 0, 80);
    // The expected sums need the original pixels, margin included, and the call below overwrites
    // the region.
    const PaddedImage<uint8_t> before = image;
    const std::vector<int32_t> ones(9, 1);
    ASSERT_EQ(IPPShare_ippiFilter_8u_C1R(image.roi(), image.step(), image.roi(), image.step(), IppiSize{9, 6},
                                         ones.data(), IppiSize{3, 3}, IppiPoint{1, 1}, 1),
              0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += before.Get(x + dx, y + dy);
            // Nine pixels of up to 80 can sum to 720, so the expected value is clamped at 255.
            EXPECT_EQ(image.Get(x, y), std::min(sum, 255)) << x << "," << y;
        }
}
