/*
 * Compares the 8-bit median, dilate and erode exports with slow per-pixel references. The
 * comparing tests fill a padded source from a fixed seed, run the export into a padded
 * destination, check each pixel of the region and then let ExpectOnlyRoiWritten look at the bytes
 * around it. Filters and references share one anchor rule: mask cell (j, i) reads the source at (x
 * - anchor.x + j, y - anchor.y + i), which may lie in the margin. Refused calls must return -5 and
 * leave their destination at its fill value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cvbridge/cvbridge_exports.h"
#include "padded_image.h"

namespace {

// Collects the k*k values of one channel under the mask, reading the source margin near the edges.
// k must be odd for a single middle value: k = 3 gives nine values and picks index 4.
uint8_t ReferenceMedian(const PaddedImage<uint8_t>& src, int x, int y, int c, int k, IppiPoint anchor)
{
    std::vector<uint8_t> window;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            window.push_back(src.Get(x - anchor.x + j, y - anchor.y + i, c));
    // Only the middle element has to be in its sorted place, so a full sort is not needed.
    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
    return window[window.size() / 2];
}

// Folds the source values under nonzero mask cells with pick. start must be neutral for it: 0 for
// a maximum, 255 for a minimum. An empty mask would simply return start. The mask is applied as
// written, not mirrored.
template <typename Pick>
uint8_t ReferenceMorphology(const PaddedImage<uint8_t>& src, int x, int y, const std::vector<uint8_t>& mask,
                            IppiSize size, IppiPoint anchor, uint8_t start, Pick pick)
{
    uint8_t v = start;
    for (int i = 0; i < size.height; ++i)
        for (int j = 0; j < size.width; ++j)
            if (mask[i * size.width + j] != 0)
                v = pick(v, src.Get(x + j - anchor.x, y + i - anchor.y));
    return v;
}

}  // namespace

TEST(Median, SquareMasksAgainstReference)
{
    const struct {
        int k;
        IppiPoint anchor;
        int channels;
    } cases[] = {{1, {0, 0}, 1}, {3, {1, 1}, 1}, {3, {0, 2}, 1}, {5, {2, 2}, 1}, {5, {4, 1}, 1},
                 {7, {3, 3}, 1}, {3, {1, 1}, 3}, {5, {0, 0}, 3}};
    std::mt19937 rng(42);
    for (const auto& mc : cases) {
        SCOPED_TRACE(testing::Message() << "k " << mc.k << " anchor " << mc.anchor.x << "," << mc.anchor.y
                                        << " channels " << mc.channels);
        // The margin of 7 exceeds the furthest reach of any case, which is 4 pixels for k = 5 with
        // its anchor in column 4 or at 0,0.
        PaddedImage<uint8_t> src(11, 7, mc.channels, 7);
        src.FillRandom(rng, 0, 255);
        PaddedImage<uint8_t> dst(11, 7, mc.channels, 2, 1);
        // Both exports have the same signature, so one pointer serves the grey and the
        // three-channel cases.
        auto call = mc.channels == 1 ? IPPShare_ippiFilterMedian_8u_C1R : IPPShare_ippiFilterMedian_8u_C3R;
        ASSERT_EQ(call(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{11, 7}, IppiSize{mc.k, mc.k},
                       mc.anchor),
                  0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
                for (int c = 0; c < mc.channels; ++c)
                    ASSERT_EQ(dst.Get(x, y, c), ReferenceMedian(src, x, y, c, mc.k, mc.anchor))
                        << x << "," << y << "," << c;
        ExpectOnlyRoiWritten(dst);
    }
}

TEST(Median, RejectsMasksThatAreNotOddSquares)
{
    PaddedImage<uint8_t> src(6, 6, 1, 3);
    // Even squares, an odd shape that is not square, an empty one and a negative one.
    const IppiSize masks[] = {{4, 4}, {3, 5}, {0, 0}, {-1, -1}, {2, 2}};
    for (const auto& m : masks) {
        // Packed 6 x 6 bytes with no padding, so the step is 6 and the comparison covers the whole
        // buffer.
        std::vector<uint8_t> dst(36, 0xEE);
        EXPECT_EQ(IPPShare_ippiFilterMedian_8u_C1R(src.roi(), src.step(), dst.data(), 6, IppiSize{6, 6}, m,
                                                   IppiPoint{1, 1}),
                  -5)
            << m.width << "x" << m.height;
        EXPECT_EQ(dst, std::vector<uint8_t>(36, 0xEE));
    }
    std::vector<uint8_t> dst(36, 0xEE);
    EXPECT_EQ(IPPShare_ippiFilterMedian_8u_C1R(nullptr, src.step(), dst.data(), 6, IppiSize{6, 6}, IppiSize{3, 3},
                                               IppiPoint{1, 1}),
              -5);
    EXPECT_EQ(IPPShare_ippiFilterMedian_8u_C1R(src.roi(), src.step(), nullptr, 6, IppiSize{6, 6}, IppiSize{3, 3},
                                               IppiPoint{1, 1}),
              -5);
    // A step of 5 cannot hold a row of six one-byte pixels.
    EXPECT_EQ(IPPShare_ippiFilterMedian_8u_C1R(src.roi(), src.step(), dst.data(), 5, IppiSize{6, 6},
                                               IppiSize{3, 3}, IppiPoint{1, 1}),
              -5);
    EXPECT_EQ(dst, std::vector<uint8_t>(36, 0xEE));
}

// The single member is cell (0, 0) and the anchor is (1, 1), so each result is the source pixel
// one up and one left: (0, 0) comes from (-1, -1) in the margin. A mirrored mask would fetch (x +
// 1, y + 1) instead.
TEST(Morphology, TopLeftMemberShiftsTheImage)
{
    std::mt19937 rng(3);
    PaddedImage<uint8_t> src(8, 6, 1, 1);
    src.FillRandom(rng, 0, 255);
    PaddedImage<uint8_t> dst(8, 6, 1, 1);
    const uint8_t mask[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(IPPShare_ippiDilate_8u_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{8, 6}, mask,
                                         IppiSize{3, 3}, IppiPoint{1, 1}),
              0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst.Get(x, y), src.Get(x - 1, y - 1)) << x << "," << y;
    ExpectOnlyRoiWritten(dst);
}

TEST(Morphology, MasksAgainstReference)
{
    const struct {
        IppiSize size;
        IppiPoint anchor;
        // Cells row by row, size.width to a row. Any nonzero value makes a member, hence the 7 and
        // the 5 below. With {0, 7, 1, 0} and anchor (1, 1) the members read (x, y - 1) and (x - 1,
        // y).
        std::vector<uint8_t> mask;
    } cases[] = {
        {{3, 3}, {1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {{3, 3}, {1, 1}, {0, 1, 0, 1, 1, 1, 0, 1, 0}},
        {{2, 2}, {0, 0}, {1, 1, 1, 1}},
        {{2, 2}, {1, 1}, {0, 7, 1, 0}},
        {{5, 3}, {4, 2}, {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}},
        {{1, 3}, {0, 0}, {1, 1, 1}},
        {{1, 1}, {0, 0}, {5}},
    };
    std::mt19937 rng(11);
    for (const auto& mc : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << mc.size.width << "x" << mc.size.height << " anchor "
                                        << mc.anchor.x << "," << mc.anchor.y);
        // The margin of 6 covers the 5 x 3 mask, whose anchor (4, 2) reaches four columns left and
        // two rows up.
        PaddedImage<uint8_t> src(10, 7, 1, 6);
        src.FillRandom(rng, 0, 255);
        PaddedImage<uint8_t> dilated(10, 7, 1, 2, 2);
        PaddedImage<uint8_t> eroded(10, 7, 1, 2, 2);
        ASSERT_EQ(IPPShare_ippiDilate_8u_C1R(src.roi(), src.step(), dilated.roi(), dilated.step(), IppiSize{10, 7},
                                             mc.mask.data(), mc.size, mc.anchor),
                  0);
        ASSERT_EQ(IPPShare_ippiErode_8u_C1R(src.roi(), src.step(), eroded.roi(), eroded.step(), IppiSize{10, 7},
                                            mc.mask.data(), mc.size, mc.anchor),
                  0);
        // std::max and std::min are overloaded templates, so their names alone cannot be passed
        // for the deduced Pick parameter.
        const auto max = [](uint8_t a, uint8_t b) { return std::max(a, b); };
        const auto min = [](uint8_t a, uint8_t b) { return std::min(a, b); };
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x) {
                ASSERT_EQ(dilated.Get(x, y), ReferenceMorphology(src, x, y, mc.mask, mc.size, mc.anchor, 0, max))
                    << x << "," << y;
                ASSERT_EQ(eroded.Get(x, y), ReferenceMorphology(src, x, y, mc.mask, mc.size, mc.anchor, 255, min))
                    << x << "," << y;
            }
        ExpectOnlyRoiWritten(dilated);
        ExpectOnlyRoiWritten(eroded);
    }
}

TEST(Morphology, BadMasks)
{
    PaddedImage<uint8_t> src(6, 6, 1, 3);
    const uint8_t empty[9] = {};
    const uint8_t full[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<uint8_t> dst(36, 0xEE);
    // A mask without members has no defined answer.
    EXPECT_EQ(IPPShare_ippiErode_8u_C1R(src.roi(), src.step(), dst.data(), 6, IppiSize{6, 6}, empty, IppiSize{3, 3},
                                        IppiPoint{1, 1}),
              -5);
    EXPECT_EQ(IPPShare_ippiDilate_8u_C1R(src.roi(), src.step(), dst.data(), 6, IppiSize{6, 6}, nullptr,
                                         IppiSize{3, 3}, IppiPoint{1, 1}),
              -5);
    EXPECT_EQ(IPPShare_ippiDilate_8u_C1R(src.roi(), src.step(), dst.data(), 6, IppiSize{6, 6}, full, IppiSize{0, 3},
                                         IppiPoint{1, 1}),
              -5);
    EXPECT_EQ(IPPShare_ippiDilate_8u_C1R(nullptr, src.step(), dst.data(), 6, IppiSize{6, 6}, full, IppiSize{3, 3},
                                         IppiPoint{1, 1}),
              -5);
    // The four refused calls share this buffer, so one comparison at the end covers them all.
    EXPECT_EQ(dst, std::vector<uint8_t>(36, 0xEE));
}
