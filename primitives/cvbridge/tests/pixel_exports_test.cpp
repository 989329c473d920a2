// Conversions, filling and thresholds over a region.
#include <gtest/gtest.h>

#include <vector>

#include "cvbridge/cvbridge_exports.h"
#include "padded_image.h"

// Values outside 0 to 255 must clip and not wrap: keeping the low byte would turn 256 into 0 and
// -3 into 253.
TEST(Convert, SixteenToEightSaturates)
{
    PaddedImage<int16_t> src(4, 2, 1, 1);
    const int16_t values[8] = {-3, 0, 17, 255, 256, 300, -32768, 32767};
    for (int i = 0; i < 8; ++i)
        src.Set(i % 4, i / 4, 0, values[i]);
    // The destination step is 4 + 2 x 2 + 3 = 11 bytes, unlike the source's 12, so a mix-up of the
    // two steps writes into the canaries or misses pixels.
    PaddedImage<uint8_t> dst(4, 2, 1, 2, 3);
    ASSERT_EQ(IPPShare_ippiConvert_16s8u_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{4, 2}), 0);
    const uint8_t expected[8] = {0, 0, 17, 255, 255, 255, 0, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dst.Get(i % 4, i / 4), expected[i]) << i;
    ExpectOnlyRoiWritten(dst);
}

TEST(Convert, EightToSixteenWidens)
{
    // 128, 254 and 255 are the telling values: read as signed bytes they would widen to -128, -2
    // and -1.
    PaddedImage<uint8_t> src(3, 2, 1, 1);
    const uint8_t values[6] = {0, 1, 127, 128, 254, 255};
    for (int i = 0; i < 6; ++i)
        src.Set(i % 3, i / 3, 0, values[i]);
    PaddedImage<int16_t> dst(3, 2, 1, 1, 2);
    ASSERT_EQ(IPPShare_ippiConvert_8u16s_C1R(src.roi(), src.step(), dst.roi(), dst.step(), IppiSize{3, 2}), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst.Get(i % 3, i / 3), values[i]) << i;
    ExpectOnlyRoiWritten(dst);
}

TEST(Convert, BadArguments)
{
    // Steps are in bytes for both element types. A row of 8 needs 8 bytes or 16 bytes of int16_t,
    // so 7 and 15 are one short.
    std::vector<uint8_t> bytes(64, 1);
    std::vector<int16_t> words(64, 0x5A5A);
    const std::vector<int16_t> wordsBefore = words;
    EXPECT_EQ(IPPShare_ippiConvert_8u16s_C1R(nullptr, 8, words.data(), 16, IppiSize{8, 4}), -5);
    EXPECT_EQ(IPPShare_ippiConvert_8u16s_C1R(bytes.data(), 8, nullptr, 16, IppiSize{8, 4}), -5);
    EXPECT_EQ(IPPShare_ippiConvert_8u16s_C1R(bytes.data(), 7, words.data(), 16, IppiSize{8, 4}), -5);
    EXPECT_EQ(IPPShare_ippiConvert_8u16s_C1R(bytes.data(), 8, words.data(), 15, IppiSize{8, 4}), -5);
    EXPECT_EQ(IPPShare_ippiConvert_8u16s_C1R(bytes.data(), 8, words.data(), 16, IppiSize{0, 4}), -5);
    // One comparison covers the five calls above, since a write by one of them would still be
    // visible here.
    EXPECT_EQ(words, wordsBefore);
    const std::vector<uint8_t> bytesBefore = bytes;
    EXPECT_EQ(IPPShare_ippiConvert_16s8u_C1R(words.data(), 15, bytes.data(), 8, IppiSize{8, 4}), -5);
    EXPECT_EQ(IPPShare_ippiConvert_16s8u_C1R(words.data(), 16, bytes.data(), 7, IppiSize{8, 4}), -5);
    EXPECT_EQ(IPPShare_ippiConvert_16s8u_C1R(words.data(), 16, bytes.data(), 8, IppiSize{8, -4}), -5);
    EXPECT_EQ(bytes, bytesBefore);
}

TEST(Set, FillsTheRegionOnly)
{
    // Margin and slack make the step 5 + 2 x 2 + 4 = 13, so filling whole rows instead of 5 bytes
    // would destroy canaries.
    PaddedImage<uint8_t> dst(5, 3, 1, 2, 4);
    ASSERT_EQ(IPPShare_ippiSet_8u_C1R(42, dst.roi(), dst.step(), IppiSize{5, 3}), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dst.Get(x, y), 42);
    ExpectOnlyRoiWritten(dst);

    EXPECT_EQ(IPPShare_ippiSet_8u_C1R(1, nullptr, 8, IppiSize{5, 3}), -5);
    EXPECT_EQ(IPPShare_ippiSet_8u_C1R(1, dst.roi(), 4, IppiSize{5, 3}), -5);
    EXPECT_EQ(IPPShare_ippiSet_8u_C1R(1, dst.roi(), dst.step(), IppiSize{5, 0}), -5);
}

// Despite the LT in the name the level itself is replaced too: with level 10, both 9 and 10 become
// 0 and 11 stays.
TEST(Threshold, EightBitReplacesAtOrBelow)
{
    PaddedImage<uint8_t> image(4, 1, 1, 1);
    const uint8_t values[4] = {9, 10, 11, 0};
    for (int x = 0; x < 4; ++x)
        image.Set(x, 0, 0, values[x]);
    // The call works in place, so the same image supplies the input and is checked for stray
    // writes.
    ASSERT_EQ(IPPShare_ippiThreshold_LTVal_8u_C1IR(image.roi(), image.step(), IppiSize{4, 1}, 10, 0), 0);
    EXPECT_EQ(image.Get(0, 0), 0);
    EXPECT_EQ(image.Get(1, 0), 0);
    EXPECT_EQ(image.Get(2, 0), 11);
    EXPECT_EQ(image.Get(3, 0), 0);
    ExpectOnlyRoiWritten(image);

    EXPECT_EQ(IPPShare_ippiThreshold_LTVal_8u_C1IR(nullptr, 4, IppiSize{4, 1}, 10, 0), -5);
    EXPECT_EQ(IPPShare_ippiThreshold_LTVal_8u_C1IR(image.roi(), 3, IppiSize{4, 1}, 10, 0), -5);
    EXPECT_EQ(IPPShare_ippiThreshold_LTVal_8u_C1IR(image.roi(), 4, IppiSize{0, 1}, 10, 0), -5);
}

TEST(Threshold, SixteenBitChecksItsStep)
{
    // The comparison is signed: with level -1, the values -5, -1 and -32768 become 500, while 0
    // and above stay.
    PaddedImage<int16_t> image(3, 2, 1, 1);
    const int16_t values[6] = {-5, -1, 0, 7, -32768, 32767};
    for (int i = 0; i < 6; ++i)
        image.Set(i % 3, i / 3, 0, values[i]);
    ASSERT_EQ(IPPShare_ippiThreshold_LTVal_16s_C1IR(image.roi(), image.step(), IppiSize{3, 2}, -1, 500), 0);
    const int16_t expected[6] = {500, 500, 0, 7, 500, 32767};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.Get(i % 3, i / 3), expected[i]) << i;
    ExpectOnlyRoiWritten(image);

    // A full copy, margin included, because the refused calls below must not change a single byte.
    // A row of 3 needs 6 bytes, so step 5 is refused.
    const PaddedImage<int16_t> before = image;
    EXPECT_EQ(IPPShare_ippiThreshold_LTVal_16s_C1IR(image.roi(), 5, IppiSize{3, 2}, 100, 1), -5);
    // A negative step would walk backwards out of the buffer.
    EXPECT_EQ(IPPShare_ippiThreshold_LTVal_16s_C1IR(image.roi(), -image.step(), IppiSize{3, 2}, 100, 1), -5);
    EXPECT_EQ(IPPShare_ippiThreshold_LTVal_16s_C1IR(nullptr, 6, IppiSize{3, 2}, 100, 1), -5);
    EXPECT_EQ(image.bytes(), before.bytes());
}
