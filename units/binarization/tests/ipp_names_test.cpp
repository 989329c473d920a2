// The exports under imaging-library names.
#include "ipp_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(IppNames, Table) {
    EXPECT_EQ(ippStaticInit(), 0);

    int step = 0;
    Ipp16s* wide = ippiMalloc_16s_C1(5, 3, &step);
    ASSERT_NE(wide, nullptr);
    // The step counts bytes: 5 samples of 2 bytes.
    EXPECT_EQ(step, 10);
    // Index 14 is the last of the 5 x 3 samples, so the zero fill is checked at its far end.
    EXPECT_EQ(wide[14], 0);
    EXPECT_EQ(ippiFree(wide), 0);
    Ipp8u* bytes = ippsMalloc_8u(9);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(ippsFree(bytes), 0);

    // Widening: destination rows 7 bytes apart count as 6 (3 samples).
    const std::vector<Ipp8u> narrow = {1, 2, 9, 3, 4, 9};
    std::vector<Ipp16s> widened(6, -1);
    // The second row therefore starts at widened[3], and widened[2], beyond the two-pixel width,
    // keeps its -1.
    EXPECT_EQ(ippiConvert_8u16s_C1R(narrow.data(), 3, widened.data(), 7, IppiSize{2, 2}), 0);
    EXPECT_EQ(widened, (std::vector<Ipp16s>{1, 2, -1, 3, 4, -1}));
    // Narrowing keeps the low byte: source rows 5 bytes apart count as 4.
    const std::vector<Ipp16s> samples = {0x1FF, 0x102, 7, 8};
    std::vector<Ipp8u> low(4, 0);
    // 0x102 becomes 0x02, where saturation would give 0xFF.
    EXPECT_EQ(ippiConvert_16s8u_C1R(samples.data(), 5, low.data(), 2, IppiSize{2, 2}), 0);
    EXPECT_EQ(low, (std::vector<Ipp8u>{0xFF, 0x02, 7, 8}));

    // 8-bit threshold: rows 1 ... 2, columns 0 ... 1 of a 3 x 3 block.
    std::vector<Ipp8u> plane = {9, 9, 9, 9, 3, 9, 3, 9, 9};
    // Inside that region values below 5 become 0 and the others 255. The step 99 and the value 77
    // have no effect; a real step of 99 would leave the nine-byte block.
    EXPECT_EQ(ippiThreshold_LTVal_8u_C1IR(plane.data(), 99, IppiSize{3, 3}, 5, 77), 0);
    EXPECT_EQ(plane, (std::vector<Ipp8u>{9, 9, 9, 255, 0, 9, 0, 255, 9}));
    // 16-bit threshold: rows 0 ... 1, columns 0 ... 1, step in elements.
    std::vector<Ipp16s> plane16 = {9, 3, 9, 9, 9, 9, 9, 9, 9};
    // The region starts one row higher than in the 8-bit version, and 77 again appears nowhere in
    // the result.
    EXPECT_EQ(ippiThreshold_LTVal_16s_C1IR(plane16.data(), 3, IppiSize{3, 3}, 5, 77), 0);
    EXPECT_EQ(plane16, (std::vector<Ipp16s>{255, 0, 9, 255, 255, 9, 9, 9, 9}));

    // Filters that copy width x height bytes unchanged.
    const std::vector<Ipp8u> src = {1, 2, 3, 4, 5, 6};
    using Copy = int (*)(const Ipp8u*, Ipp8u*, IppiSize);
    // The lambdas bring seven different signatures down to one type. They pass steps of 9 although
    // the rows are 3 bytes wide: a filter that used the step would read past the six source bytes.
    const Copy copies[] = {
        [](const Ipp8u* s, Ipp8u* d, IppiSize r) { return ippiFilter_8u_C1R(s, 9, d, 9, r, nullptr, {3, 3}, {1, 1}, 1); },
        [](const Ipp8u* s, Ipp8u* d, IppiSize r) { return ippiFilterMedian_8u_C1R(s, 9, d, 9, r, {3, 3}, {1, 1}); },
        [](const Ipp8u* s, Ipp8u* d, IppiSize r) { return ippiFilterMedianCross_8u_C1R(s, 9, d, 9, r, 33); },
        [](const Ipp8u* s, Ipp8u* d, IppiSize r) {
            return ippiFilterMedianWeightedCenter3x3_8u_C1R(s, 9, d, 9, r, 3);
        },
        [](const Ipp8u* s, Ipp8u* d, IppiSize r) { return ippiDilate_8u_C1R(s, 9, d, 9, r, nullptr, {3, 3}, {1, 1}); },
        [](const Ipp8u* s, Ipp8u* d, IppiSize r) { return ippiErode_8u_C1R(s, 9, d, 9, r, nullptr, {3, 3}, {1, 1}); },
    };
    for (Copy copy : copies) {
        // Two bytes more than the 3 x 2 result, so a write past its end changes an 0xEE.
        std::vector<Ipp8u> dst(8, 0xEE);
        EXPECT_EQ(copy(src.data(), dst.data(), IppiSize{3, 2}), 0);
        EXPECT_EQ(dst, (std::vector<Ipp8u>{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
    }

    // Placeholders that do nothing.
    std::vector<Ipp16s> untouched16(4, 5);
    EXPECT_EQ(ippiFilter_16s_C1R(untouched16.data(), 4, untouched16.data(), 4, {2, 2}, nullptr, {3, 3}, {1, 1}, 1), 0);
    EXPECT_EQ(untouched16, std::vector<Ipp16s>(4, 5));
    // A negative start value cannot be mistaken for a buffer size, so its survival shows that
    // nothing was written.
    int size = -3;
    EXPECT_EQ(ippiResizeGetBufSize({0, 0, 4, 4}, {0, 0, 2, 2}, 1, 1, &size), 0);
    EXPECT_EQ(size, -3);
    std::vector<Ipp8u> untouched(4, 5);
    EXPECT_EQ(ippiResizeSqrPixel_8u_C1R(src.data(), {3, 2}, 3, {0, 0, 3, 2}, untouched.data(), 2, {0, 0, 2, 2}, 0.5,
                                        0.5, 0, 0, 1, nullptr),
              0);
    // Success is reported although the value 1 is not stored; the comparison below covers this
    // call and the resize together.
    EXPECT_EQ(ippiSet_8u_C1R(1, untouched.data(), 2, {2, 2}), 0);
    EXPECT_EQ(untouched, std::vector<Ipp8u>(4, 5));
}

}  // namespace
