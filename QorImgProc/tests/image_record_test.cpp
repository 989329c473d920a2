/*
 * Checks how an image record is filled from a scanned slot, and how a callback settles the row
 * layout of an output record and allocates its pixels. Both are driven by tables that hold the
 * inputs and the expected fields side by side, with separate tests for refused arguments. Records
 * are given a known content first, so a field left unset, or a pointer set on failure, is noticed.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include "QorKeztCtl/image_record.h"
#include "test_support.h"

namespace {

using keztctl::callbackFunc;
using keztctl::InitImageinfo;

// Inputs, the expected return code, then the expected fields. When a refusal is expected the last
// four are unused and stay 0. The widest case needs 0x40000000 * 3 = 3221225472 bytes a row, more
// than a signed 32-bit field can hold.
struct SlotCase {
  uint32_t depth, width, height;
  int result;
  uint32_t pixelType, colorSeq;
  int32_t bytesPerLine, imageSize;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << "depth " << c.depth << " width " << c.width; }


class InitImageinfoTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(InitImageinfoTest, FillsRecordFromSlot) {
  const SlotCase c = GetParam();
  uint8_t pixel = 0;
  const keztctl_image slot{&pixel, 200, c.width, c.height, c.depth, 0, 0};
  KEZT_S_IMAGEINFO_EX info;
  // The record starts full of 0xEE, so a field that InitImageinfo forgets to set can't pass for
  // the zero expected of Rect, nPixelFlavor and the reserved bytes.
  memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(InitImageinfo(&slot, &info), c.result);
  if (c.result != 0) return;
  EXPECT_EQ(info.cbSize, 76u);
  EXPECT_EQ(qtest::Val(info.pImageData), &pixel);
  EXPECT_EQ(info.nPixelType, c.pixelType);
  EXPECT_EQ(info.nColorSeq, c.colorSeq);
  EXPECT_EQ(info.nDepth, c.depth);
  EXPECT_EQ(info.nWidth, static_cast<int32_t>(c.width));
  EXPECT_EQ(info.nHeight, static_cast<int32_t>(c.height));
  EXPECT_EQ(info.nBytesPerLine, c.bytesPerLine);
  EXPECT_EQ(info.nImageSize, c.imageSize);
  EXPECT_EQ(info.nXResolution, 200);
  EXPECT_EQ(info.nYResolution, 200);
  EXPECT_EQ(info.Rect.nXOffset | info.Rect.nYOffset | info.Rect.nWidth | info.Rect.nHeight, 0);
  EXPECT_EQ(info.nPixelFlavor, 0u);
  for (uint8_t b : info.reserved) EXPECT_EQ(b, 0);
}

// A 1-bit row of 100 pixels needs 13 bytes; truncating to 12 would shear
// every row of the page.
INSTANTIATE_TEST_SUITE_P(
    Depths, InitImageinfoTest,
    ::testing::Values(SlotCase{1, 100, 7, 0, 0, 0, 13, 91}, SlotCase{1, 96, 2, 0, 0, 0, 12, 24},
                      SlotCase{8, 101, 3, 0, 1, 0, 101, 303}, SlotCase{24, 10, 4, 0, 2, 1, 30, 120},
                      SlotCase{16, 10, 4, -2, 0, 0, 0, 0}, SlotCase{32, 10, 4, -2, 0, 0, 0, 0},
                      SlotCase{0, 10, 4, -2, 0, 0, 0, 0},
                      SlotCase{24, 0x40000000u, 4, -2, 0, 0, 0, 0}));

TEST(InitImageinfo, RefusesNullArguments) {
  uint8_t pixel = 0;
  keztctl_image slot{&pixel, 200, 8, 8, 8, 0, 0};
  KEZT_S_IMAGEINFO_EX info{};
  EXPECT_EQ(InitImageinfo(nullptr, &info), -2);
  EXPECT_EQ(InitImageinfo(&slot, nullptr), -2);
  // The slot was valid up to here, so the refusal that follows comes from the null pixel pointer
  // alone.
  slot.data = nullptr;
  EXPECT_EQ(InitImageinfo(&slot, &info), -2);
}

// Inputs with optional preset sizes, then the expected width, row bytes and image size. Mode 3 at
// 1 bit widens 10 pixels to 32, so a row takes 4 bytes and 3 rows take 12.
struct AlignCase {
  intptr_t mode;
  uint32_t depth;
  int32_t width, height, presetBytesPerLine, presetSize;
  int32_t width2, bytesPerLine, imageSize;
};

void PrintTo(const AlignCase& c, std::ostream* os) { *os << "mode " << c.mode << " depth " << c.depth << " width " << c.width; }


class CallbackFuncTest : public ::testing::TestWithParam<AlignCase> {};

TEST_P(CallbackFuncTest, SettlesRowsAndAllocatesZeroedBuffer) {
  const AlignCase c = GetParam();
  KEZT_S_IMAGEINFO_EX out{};
  out.nDepth = c.depth;
  out.nWidth = c.width;
  out.nHeight = c.height;
  out.nBytesPerLine = c.presetBytesPerLine;
  out.nImageSize = c.presetSize;
  // The mode travels as a number inside the pointer argument and is not an address to be read.
  ASSERT_EQ(callbackFunc(&out, reinterpret_cast<void*>(c.mode)), 0);
  EXPECT_EQ(out.nWidth, c.width2);
  EXPECT_EQ(out.nBytesPerLine, c.bytesPerLine);
  EXPECT_EQ(out.nImageSize, c.imageSize);
  ASSERT_NE(qtest::Val(out.pImageData), nullptr);
  for (int32_t i = 0; i < out.nImageSize; ++i) ASSERT_EQ(qtest::Val(out.pImageData)[i], 0) << i;
  // The callback's buffer belongs to the caller, who releases it with free().
  free(out.pImageData);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CallbackFuncTest,
    ::testing::Values(AlignCase{0, 1, 10, 3, 0, 0, 10, 2, 6},         // plain rows
                      AlignCase{3, 1, 10, 3, 0, 0, 32, 4, 12},        // 1 bit: width to 32
                      AlignCase{3, 8, 10, 2, 0, 0, 12, 12, 24},       // 8 bits: width to 4
                      AlignCase{2, 8, 20, 2, 10, 0, 8, 8, 16},        // rows cut to 4 bytes
                      AlignCase{1, 8, 20, 2, 10, 0, 20, 12, 24},      // rows padded to 4 bytes
                      AlignCase{0, 24, 5, 2, 0, 100, 5, 15, 100},     // a larger preset size stays
                      AlignCase{0x7ffc1234, 24, 5, 2, 0, 0, 5, 15, 30}  // an address: plain rows
                      ));

TEST(CallbackFunc, RefusesImpossibleGeometry) {
  KEZT_S_IMAGEINFO_EX out{};
  out.nDepth = 0;
  out.nWidth = 10;
  out.nHeight = 2;
  EXPECT_EQ(callbackFunc(&out, reinterpret_cast<void*>(2)), -1);
  EXPECT_EQ(qtest::Val(out.pImageData), nullptr);
  out.nDepth = 24;
  // At 3 bytes a pixel this row alone passes the 32-bit range. The pointer must still be null
  // afterwards, so nothing may be allocated before the sizes are checked.
  out.nWidth = 0x7FFFFFF0;
  out.nHeight = 0x7FFFFFF0;
  EXPECT_EQ(callbackFunc(&out, nullptr), -1);
  EXPECT_EQ(qtest::Val(out.pImageData), nullptr);
}

}  // namespace
