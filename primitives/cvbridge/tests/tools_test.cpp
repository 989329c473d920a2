/*
 * These tests fix the observable contract of the status mappings, the kernel and image matrix
 * helpers in Tools, and the two in-place threshold loops. Inputs are small enough for expected
 * values to be worked out by hand, and failures are checked by status code: -50 from the matrix
 * helpers, -5 or -4 after mapping. The matrix tests build a cv::Mat first and check its shape
 * before reading elements. The wrapping and cutting tests also check addresses, because the
 * resulting matrices must refer to the caller's buffer rather than to a copy.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "threshold_loops.h"
#include "tools.h"

// -108 is the one failure here with a status of its own, -4. An unlisted value falls back to -5
// even when it is positive, as 7 shows.
TEST(StatusMapping, OSErrToIppStatus)
{
    EXPECT_EQ(Tools::OSErrToIppStatus(0), 0);
    EXPECT_EQ(Tools::OSErrToIppStatus(-50), -5);
    EXPECT_EQ(Tools::OSErrToIppStatus(-108), -4);
    EXPECT_EQ(Tools::OSErrToIppStatus(7), -5);
}

// The mapping loses detail: -1, -2, -3, -5, -6 and even the positive 3 all become -50, and only -4
// keeps a separate code, -108. A round trip therefore preserves 0, -4 and -5, but turns -1 into
// -50 and then into -5.
TEST(StatusMapping, IppStatusToOSErr)
{
    const struct {
        IppStatus status;
        OSErr expected;
    } cases[] = {{0, 0}, {-1, -50}, {-2, -50}, {-3, -50}, {-4, -108}, {-5, -50}, {-6, -50}, {3, -50}};
    for (const auto& c : cases)
        EXPECT_EQ(Tools::IppStatusToOSErr(c.status), c.expected) << c.status;
}

TEST(KernelReversal, EvenKernelGetsLeadingZeroRowAndColumn)
{
    std::vector<int32_t> kernel(16);
    for (int i = 0; i < 16; ++i)
        kernel[i] = i + 1;
    cv::Mat out;
    ASSERT_EQ(Tools::CreateKernelMatReverse(kernel.data(), IppiSize{4, 4}, out), 0);
    ASSERT_EQ(out.rows, 5);
    ASSERT_EQ(out.cols, 5);
    // The element type follows the kernel's pointer type. It is asserted before the reads because
    // at<int32_t> reinterprets the stored bytes and does not convert them.
    ASSERT_EQ(out.type(), CV_32SC1);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(out.at<int32_t>(0, k), 0);
        EXPECT_EQ(out.at<int32_t>(k, 0), 0);
    }
    // Both axes are reversed and then shifted by the padding: kernel[0], which is 1, lands at (4,
    // 4), while kernel[15], which is 16, lands at (1, 1). Nothing is mapped to row 0 or column 0.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(out.at<int32_t>(4 - i, 4 - j), kernel[i * 4 + j]);
    EXPECT_EQ(out.at<int32_t>(4, 4), 1);
}

// With an odd width and height there is already a centre element, so no padding is added and the
// result is a 180 degree turn: the 1 at index 0 moves to index 8 and the 5 stays at index 4.
TEST(KernelReversal, OddKernelIsExactRotation)
{
    const float kernel[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    cv::Mat out;
    ASSERT_EQ(Tools::CreateKernelMatReverse(kernel, IppiSize{3, 3}, out), 0);
    ASSERT_EQ(out.type(), CV_32FC1);
    const float expected[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out.at<float>(i / 3, i % 3), expected[i]);
}

TEST(KernelReversal, SmallShapes)
{
    const int32_t one = 7;
    cv::Mat out;
    ASSERT_EQ(Tools::CreateKernelMatReverse(&one, IppiSize{1, 1}, out), 0);
    EXPECT_EQ(out.rows, 1);
    EXPECT_EQ(out.cols, 1);
    EXPECT_EQ(out.at<int32_t>(0, 0), 7);

    // [1, 2] becomes [0, 2, 1]: centred, so OpenCV's default anchor applies.
    const int32_t pair[2] = {1, 2};
    // IppiSize gives the width first, so {2, 1} is one row of two values. Only the even dimension
    // grows: the width goes from 2 to 3 and the height stays 1.
    ASSERT_EQ(Tools::CreateKernelMatReverse(pair, IppiSize{2, 1}, out), 0);
    ASSERT_EQ(out.rows, 1);
    ASSERT_EQ(out.cols, 3);
    EXPECT_EQ(out.at<int32_t>(0, 0), 0);
    EXPECT_EQ(out.at<int32_t>(0, 1), 2);
    EXPECT_EQ(out.at<int32_t>(0, 2), 1);
}

TEST(KernelReversal, BadArguments)
{
    const int32_t k[4] = {};
    cv::Mat out;
    // The cast supplies the element type, which a bare nullptr does not carry and which otherwise
    // comes from the kernel pointer.
    EXPECT_EQ(Tools::CreateKernelMatReverse(static_cast<const int32_t*>(nullptr), IppiSize{2, 2}, out), -50);
    EXPECT_EQ(Tools::CreateKernelMatReverse(k, IppiSize{0, 2}, out), -50);
    EXPECT_EQ(Tools::CreateKernelMatReverse(k, IppiSize{2, -1}, out), -50);
    EXPECT_EQ(Tools::CreateKernelMat(nullptr, IppiSize{2, 2}, CV_8UC1, out), -50);
}

TEST(ImageWrap, SharesCallerMemory)
{
    std::vector<uint8_t> buffer(4 * 10, 0);
    cv::Mat m;
    ASSERT_EQ(Tools::CreateImageMat(buffer.data(), 10, 4, CV_8UC1, m), 0);
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ(m.cols, 10);
    // Writing through the matrix must show up in the vector at byte 2 * 10 + 3 = 23. The vector
    // therefore has to outlive every matrix that wraps it.
    m.at<uint8_t>(2, 3) = 99;
    EXPECT_EQ(buffer[2 * 10 + 3], 99);
}

TEST(ImageWrap, ThreeChannelStepKeepsCallerPitch)
{
    // 16 bytes a row: five whole pixels and one spare byte.
    std::vector<uint8_t> buffer(16 * 3, 0);
    cv::Mat m;
    // The second argument is the row length in bytes, not pixels. 16 / 3 gives 5 columns, yet row
    // 2 must start at byte 32; a step derived from the columns would be 15 and would put it at
    // byte 30.
    ASSERT_EQ(Tools::CreateImageMat(buffer.data(), 16, 3, CV_8UC3, m), 0);
    EXPECT_EQ(m.cols, 5);
    EXPECT_EQ(m.ptr(2), buffer.data() + 32);
}

TEST(ImageWrap, BadArguments)
{
    std::vector<uint8_t> buffer(64, 0);
    cv::Mat m;
    EXPECT_EQ(Tools::CreateImageMat(nullptr, 8, 2, CV_8UC1, m), -50);
    EXPECT_EQ(Tools::CreateImageMat(buffer.data(), 8, 0, CV_8UC1, m), -50);
    EXPECT_EQ(Tools::CreateImageMat(buffer.data(), 2, 2, CV_8UC3, m), -50);    // no whole pixel
    EXPECT_EQ(Tools::CreateImageMat(buffer.data(), -8, 2, CV_8UC1, m), -50);
    EXPECT_EQ(Tools::CreateImageMat(buffer.data(), 9, 2, CV_16SC1, m), -50);   // rows would drift
}

TEST(ImageWrap, CutChecksBounds)
{
    std::vector<uint8_t> buffer(10 * 8, 0);
    cv::Mat m, view;
    ASSERT_EQ(Tools::CreateImageMat(buffer.data(), 10, 8, CV_8UC1, m), 0);
    // The largest rectangle that fits from this corner: 2 + 8 reaches all 10 columns and 1 + 7 all
    // 8 rows. Its first pixel is at byte 1 * 10 + 2 = 12, so the view points into the original
    // buffer.
    EXPECT_EQ(Tools::CutImageMat(m, cv::Rect(2, 1, 8, 7), view), 0);
    EXPECT_EQ(view.data, buffer.data() + 12);
    EXPECT_EQ(Tools::CutImageMat(m, cv::Rect(2, 1, 9, 7), view), -50);   // one beyond the last column
    EXPECT_EQ(Tools::CutImageMat(m, cv::Rect(0, 0, 10, 9), view), -50);
    EXPECT_EQ(Tools::CutImageMat(m, cv::Rect(-1, 0, 2, 2), view), -50);
    EXPECT_EQ(Tools::CutImageMat(m, cv::Rect(0, 0, 0, 2), view), -50);
}

TEST(ImageWrap, CopyClipsToSource)
{
    cv::Mat source(80, 60, CV_8UC1);
    // One step right changes the value by 1 and one step down by 3, modulo 251, so a copy
    // displaced by a single row or column does not match.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x)
            source.at<uint8_t>(y, x) = static_cast<uint8_t>((x + 3 * y) % 251);
    const int step = 128;
    std::vector<uint8_t> dst(step * 128, 0xEE);
    // The request for 100 x 100 is cut to what the source has left after (10, 10): 60 - 10 = 50
    // columns and 80 - 10 = 70 rows. Placed at (5, 2), the block covers columns 5 to 54 and rows 2
    // to 71. Clipping still counts as success.
    ASSERT_EQ(Tools::CopyImageMatData(source, cv::Point(10, 10), dst.data(), step, cv::Point(5, 2),
                                      cv::Size(100, 100)),
              0);
    int written = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < step; ++x) {
            const bool inBlock = x >= 5 && x < 55 && y >= 2 && y < 72;
            const uint8_t v = dst[y * step + x];
            if (inBlock) {
                EXPECT_EQ(v, source.at<uint8_t>(y - 2 + 10, x - 5 + 10));
                ++written;
            } else {
                // Bytes outside the block must keep the 0xEE fill, including the rest of each row
                // up to the step. The assertion ends the test at the first stray byte instead of
                // reporting thousands.
                ASSERT_EQ(v, 0xEE) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(written, 50 * 70);
}

TEST(ImageWrap, CopyFailsWithoutWriting)
{
    cv::Mat source(4, 4, CV_8UC1, cv::Scalar(1));
    std::vector<uint8_t> dst(16, 0xEE);
    // Column 4 is just past the last column of a 4 pixel wide source, so clipping would leave
    // nothing to copy, and that is an error rather than an empty success.
    EXPECT_EQ(Tools::CopyImageMatData(source, cv::Point(4, 0), dst.data(), 4, cv::Point(0, 0), cv::Size(2, 2)),
              -50);
    // The destination row is too short: starting at column 2 and writing 2 pixels needs 4 bytes,
    // but the step is 3.
    EXPECT_EQ(Tools::CopyImageMatData(source, cv::Point(0, 0), dst.data(), 3, cv::Point(2, 0), cv::Size(2, 2)),
              -50);
    EXPECT_EQ(Tools::CopyImageMatData(source, cv::Point(0, 0), nullptr, 4, cv::Point(0, 0), cv::Size(2, 2)), -50);
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), dst);
}

TEST(ThresholdLoops, EightBit)
{
    uint8_t block[2][4] = {{0, 1, 10, 255}, {0, 128, 0, 254}};
    uint8_t copy[2][4];
    std::memcpy(copy, block, sizeof(block));
    // The comparison includes the threshold itself: with 255 even the pixel of value 255 is
    // replaced by 7. A strict less-than would leave it alone.
    Threshold_LTVal_8u_C1IR(&copy[0][0], 4, 4, 2, 255, 7);
    for (auto& row : copy)
        for (uint8_t v : row)
            EXPECT_EQ(v, 7);

    std::memcpy(copy, block, sizeof(block));
    // At the lower end, threshold 0 still replaces the zeros with 9, while 1 and everything above
    // it stay as they were.
    Threshold_LTVal_8u_C1IR(&copy[0][0], 4, 4, 2, 0, 9);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(copy[y][x], block[y][x] == 0 ? 9 : block[y][x]);

    std::memcpy(copy, block, sizeof(block));
    // A width of zero or a negative height must leave the block untouched; there is no status to
    // report it.
    Threshold_LTVal_8u_C1IR(&copy[0][0], 4, 0, 2, 255, 7);
    Threshold_LTVal_8u_C1IR(&copy[0][0], 4, 4, -1, 255, 7);
    EXPECT_EQ(std::memcmp(copy, block, sizeof(block)), 0);
}

TEST(ThresholdLoops, SixteenBitIsSigned)
{
    int16_t block[2][3] = {{-5, 0, 3}, {-1, -32768, 32767}};
    // The step is in bytes, so three 16-bit samples make 6. With threshold -1 the samples -5, -1
    // and -32768 become 100, while 0 and 3 stay. Compared as unsigned values, -1 would be 65535
    // and every sample would be replaced.
    Threshold_LTVal_16s_C1IR(&block[0][0], 6, 3, 2, -1, 100);
    const int16_t expected[2][3] = {{100, 0, 3}, {100, 100, 32767}};
    EXPECT_EQ(std::memcmp(block, expected, sizeof(block)), 0);
}
