#include "testkit/bit_packing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace testkit {
namespace {

TEST(BitPacking, LeftmostPixelIsTheHighBitAndBlackIsSet) {
  // 10 x 2: row 0 black at x = 0, 7, 8, 9; row 1 black at x = 1 only.
  cv::Mat gray(2, 10, CV_8UC1, cv::Scalar(255));
  for (int x : {0, 7, 8, 9}) gray.at<uchar>(0, x) = 0;
  gray.at<uchar>(1, 1) = 127;  // just below the threshold: black
  gray.at<uchar>(1, 2) = 128;  // at the threshold: white
  const std::vector<uint8_t> packed = PackOneBit(gray);
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x81, 0xC0, 0x40, 0x00}));
  EXPECT_EQ(PackedRowBytes(10), 2u);
  EXPECT_EQ(PackedRowBytes(16), 2u);
  EXPECT_EQ(PackedRowBytes(17), 3u);

  const cv::Mat back = UnpackOneBit(packed.data(), 10, 2, 2);
  EXPECT_EQ(cv::countNonZero(back != (gray >= 128)), 0);
}

TEST(BitPacking, PaddedLinesAndShortLines) {
  cv::Mat gray(2, 3, CV_8UC1, cv::Scalar(0));
  EXPECT_EQ(PackOneBit(gray, 4), (std::vector<uint8_t>{0xE0, 0, 0, 0, 0xE0, 0, 0, 0}));
  EXPECT_THROW(PackOneBit(cv::Mat(2, 9, CV_8UC1), 1), std::invalid_argument);
  EXPECT_THROW(PackOneBit(cv::Mat(2, 9, CV_8UC3)), std::invalid_argument);
  const uint8_t bytes[2] = {0xFF, 0xFF};
  EXPECT_THROW(UnpackOneBit(bytes, 9, 1, 1), std::invalid_argument);
}

// An 11 x 8 canvas at 10 px/mm holding a 6 x 4 pixel white sheet on black.
PageSpec TinyPage() {
  PageSpec spec;
  spec.dpi = 254;
  spec.width_mm = 0.6;
  spec.height_mm = 0.4;
  spec.canvas_width_mm = 1.1;
  spec.canvas_height_mm = 0.8;
  spec.depth = 1;
  spec.content = Content::Blank;
  return spec;
}

TEST(OneBitPage, PackedBitsFollowTheConvention) {
  const Page page = GeneratePage(TinyPage());
  ASSERT_EQ(page.image.size(), cv::Size(11, 8));
  EXPECT_EQ(page.packed_bytes_per_line, 2u);
  // The sheet's corners fall on pixel edges: columns 3..8, rows 2..5 are paper.
  EXPECT_EQ(page.truth.corners[0], cv::Point2d(2.5, 1.5));
  EXPECT_EQ(page.truth.corners[2], cv::Point2d(8.5, 5.5));
  const std::vector<uint8_t> expected = {
      0xFF, 0xE0, 0xFF, 0xE0,                          // rows 0-1: background, padding bits clear
      0xE0, 0x60, 0xE0, 0x60, 0xE0, 0x60, 0xE0, 0x60,  // rows 2-5: black 0-2, white 3-8, black 9-10
      0xFF, 0xE0, 0xFF, 0xE0};                         // rows 6-7
  EXPECT_EQ(page.packed, expected);
  // The 8-bit picture says the same.
  EXPECT_EQ(cv::countNonZero(page.image), 24);
  EXPECT_EQ(page.image.at<uchar>(2, 3), 255);
  EXPECT_EQ(page.image.at<uchar>(2, 2), 0);
}

TEST(OneBitPage, DarkDocumentOnLightBackgroundInvertsTheBits) {
  PageSpec spec = TinyPage();
  spec.document_color = {20, 20, 20};
  spec.background_color = {230, 230, 230};
  const Page page = GeneratePage(spec);
  EXPECT_EQ(page.packed[0], 0x00);
  EXPECT_EQ(page.packed[4], 0x1F);  // row 2: columns 3-7 set
  EXPECT_EQ(page.packed[5], 0x80);  // column 8 set
}

TEST(PageBytes, RowsArePaddedToTheRequestedLength) {
  const Page one_bit = GeneratePage(TinyPage());
  EXPECT_EQ(TightBytesPerLine(one_bit), 2u);
  const std::vector<uint8_t> padded = PageBytes(one_bit, 4, 0xAA);
  ASSERT_EQ(padded.size(), 32u);
  EXPECT_EQ(std::vector<uint8_t>(padded.begin(), padded.begin() + 8),
            (std::vector<uint8_t>{0xFF, 0xE0, 0xAA, 0xAA, 0xFF, 0xE0, 0xAA, 0xAA}));
  EXPECT_EQ(PageBytes(one_bit), one_bit.packed);
  EXPECT_THROW(PageBytes(one_bit, 1), std::invalid_argument);

  PageSpec spec = TinyPage();
  spec.depth = 24;
  spec.document_color = {10, 20, 30};
  const Page colour = GeneratePage(spec);
  EXPECT_EQ(TightBytesPerLine(colour), 33u);
  const std::vector<uint8_t> rgb = PageBytes(colour, 36);
  ASSERT_EQ(rgb.size(), 36u * 8);
  // Row 2, column 3 is paper, in RGB order.
  EXPECT_EQ(rgb[2 * 36 + 9], 10);
  EXPECT_EQ(rgb[2 * 36 + 10], 20);
  EXPECT_EQ(rgb[2 * 36 + 11], 30);
  EXPECT_EQ(rgb[2 * 36 + 33], 0);  // padding

  spec.depth = 8;
  const Page gray = GeneratePage(spec);
  EXPECT_EQ(PageBytes(gray, 12).size(), 96u);
}

}  // namespace
}  // namespace testkit
