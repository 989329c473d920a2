/*
 * Checks the JPEG decoder and the in-place header update against streams encoded in memory. Each
 * test builds a gradient page, encodes it, then cuts, overwrites or replaces bytes before handing
 * the stream over. Decoded pixels are compared with the project's own codec, and patched headers
 * are read back byte by byte. The JPEG library is loaded once for the whole suite, and every test
 * that receives pixels releases them with std::free.
 */
#include "jpeg_decode.h"
#include "jpeg_library.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "imagecodec/jpeg_codec.h"

#include <cstdlib>
#include <vector>

namespace {

class JpegDecode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(LoadLibjpegFrom(SYSTEM_LIBJPEG), 1); }

    // A smooth colour page, encoded as a baseline JPEG.
    static cv::Mat Page(int width, int height) {
        cv::Mat page(height, width, CV_8UC3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Integer gradients stay below 255: at width 64 the last column gives 63 * 255 /
                // 64 = 251. Smooth content keeps the coding loss small.
                page.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 255 / width), uchar(y * 255 / height), 128);
            }
        }
        return page;
    }
    static std::vector<unsigned char> Encode(const cv::Mat& page, bool progressive = false) {
        return imagecodec::EncodeJpeg(page, 95, progressive);
    }
    static QX_IMAGEDATA_PARAMETERS Geometry(int width, int height) {
        // An RGB last frame with 8 bits per sample and rows without padding: width 64 gives 192
        // bytes per line.
        return {1, 1, width, height, width * 3, 8, 0};
    }
    static size_t FindMarker(const std::vector<unsigned char>& s, unsigned char marker) {
        // Testing i + 1 < size() instead of i < size() - 1 keeps an empty stream from wrapping the
        // unsigned size.
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            if (s[i] == 0xFF && s[i + 1] == marker) return i;
        }
        return std::string::npos;
    }
    // The decoder's output as an RGB matrix compared with the project's own decoding.
    static double MaxDifference(const unsigned char* rgb, const std::vector<unsigned char>& stream, int w, int h) {
        cv::Mat expected = imagecodec::DecodeJpeg(stream.data(), stream.size(), imagecodec::JpegLayout::Bgr);
        cv::cvtColor(expected, expected, cv::COLOR_BGR2RGB);
        // Wraps the decoder's buffer without copying it, so its rows must be exactly w * 3 bytes.
        // The const_cast only satisfies the constructor; nothing writes through it.
        cv::Mat actual(h, w, CV_8UC3, const_cast<unsigned char*>(rgb));
        double maxDiff = 0;
        // OpenCV evaluates abs(a - b) as an absolute difference, so negative differences are not
        // lost to 8-bit saturation. Passing no location pointers is what allows a three-channel
        // matrix here.
        cv::minMaxLoc(cv::abs(actual - expected(cv::Rect(0, 0, w, h))), nullptr, &maxDiff);
        return maxDiff;
    }
};

TEST_F(JpegDecode, DecodesAColourPageInRgbOrder) {
    auto stream = Encode(Page(64, 40));
    unsigned char* rgb = ReadDataFromJpeg(stream.data(), stream.size(), Geometry(64, 40));
    ASSERT_NE(rgb, nullptr);
    EXPECT_LE(MaxDifference(rgb, stream, 64, 40), 1.0);
    std::free(rgb);
}

TEST_F(JpegDecode, HeaderHeightZeroTakesTheGeometry) {
    auto stream = Encode(Page(64, 40));
    const size_t sof = FindMarker(stream, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    // In a baseline frame segment the marker is followed by two length bytes and one precision
    // byte, so the height sits at offsets 5 and 6 and the width at 7 and 8.
    stream[sof + 5] = 0;
    stream[sof + 6] = 0;
    unsigned char* rgb = ReadDataFromJpeg(stream.data(), stream.size(), Geometry(64, 40));
    ASSERT_NE(rgb, nullptr);
    std::free(rgb);
    // Patched where it lies: a page's stream is not copied to be decoded.
    EXPECT_EQ(stream[sof + 5], 0);
    EXPECT_EQ(stream[sof + 6], 40);
}

TEST_F(JpegDecode, TruncatedStreamStillGivesAPage) {
    auto stream = Encode(Page(64, 64));
    // Drops the last third, which takes the end marker and part of the scan data with it.
    stream.resize(stream.size() * 2 / 3);
    unsigned char* rgb = ReadDataFromJpeg(stream.data(), stream.size(), Geometry(64, 64));
    ASSERT_NE(rgb, nullptr) << "the missing part is filled by the decoder";
    std::free(rgb);
}

TEST_F(JpegDecode, GarbageFailsCleanly) {
    std::vector<unsigned char> garbage(500, 0x5A);
    EXPECT_EQ(ReadDataFromJpeg(garbage.data(), garbage.size(), Geometry(10, 10)), nullptr);
    EXPECT_EQ(ReadDataFromJpeg(nullptr, 0, Geometry(10, 10)), nullptr);
    EXPECT_EQ(ReadDataFromJpeg(garbage.data(), 0, Geometry(10, 10)), nullptr);
}

TEST_F(JpegDecode, UpdatePatchesFrameAndTrailer) {
    auto stream = Encode(Page(64, 40));
    // The stream ends in FF D9; overwriting the last byte turns that end marker into FF D3.
    stream.back() = 0xD3;  // a trailing restart marker
    ASSERT_EQ(UpdateJPEGParam(stream.data(), stream.size(), Geometry(320, 1000)), 1);
    const size_t sof = FindMarker(stream, 0xC0);
    // Both sizes need two bytes, which proves the big-endian order: 1000 is 03 E8 and 320 is 01
    // 40.
    EXPECT_EQ((stream[sof + 5] << 8) | stream[sof + 6], 1000);
    EXPECT_EQ((stream[sof + 7] << 8) | stream[sof + 8], 320);
    EXPECT_EQ(stream.back(), 0xD9);
    EXPECT_EQ(UpdateJPEGParam(nullptr, 10, Geometry(1, 1)), 0);
}

TEST_F(JpegDecode, ProgressiveStreamOnlyGetsItsTrailerFixed) {
    auto stream = Encode(Page(64, 40), true);
    // A progressive frame uses marker C2, so there is no C0 segment to patch.
    ASSERT_EQ(FindMarker(stream, 0xC0), std::string::npos);
    stream.back() = 0xD0;
    const auto before = stream;
    // The result is 0 because no frame was patched, although the trailer has been corrected.
    EXPECT_EQ(UpdateJPEGParam(stream.data(), stream.size(), Geometry(1, 1)), 0);
    EXPECT_EQ(stream.back(), 0xD9);
    EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, stream.begin()));
}

TEST_F(JpegDecode, CutSegmentsNeverReadPastTheEnd) {
    auto stream = Encode(Page(16, 16));
    for (size_t cut = 1; cut < 40 && cut < stream.size(); ++cut) {
        // Copies just the first bytes into a vector of their own, so the rest of the stream does
        // not follow them. Only the return of the call matters; its result is not checked.
        std::vector<unsigned char> head(stream.begin(), stream.begin() + cut);
        UpdateJPEGParam(head.data(), head.size(), Geometry(16, 16));
    }
}

}  // namespace
