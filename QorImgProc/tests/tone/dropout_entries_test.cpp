// The exported dropout and packed-gray wrappers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "Tone/tone_exports.h"
#include "tone_test_image.h"

namespace {

using tonetest::Page;

// A 5 x 2 R,G,B page of pure red with unpadded rows.
Page RedPage(uint32_t order = 1) {
  Page page(5, 2, 24, 15, order);
  // Order 6 stores B,G,R, so red is the third byte there and the first byte in order 1.
  if (order == 6) page.Fill3(0, 0, 255); else page.Fill3(255, 0, 0);
  return page;
}

// Fills the record with a pattern so that a write to it can be noticed. The pixel pointer must be
// null afterwards: the pattern would otherwise look like a buffer supplied by the caller.
KEZT_S_IMAGEINFO Untouched() {
  KEZT_S_IMAGEINFO out;
  memset(&out, 0xA5, sizeof out);
  out.pImageData = nullptr;
  return out;
}

// The comparison includes the pixel pointer, so a failed call that left an allocated buffer in the
// record is noticed as well.
bool StillUntouched(const KEZT_S_IMAGEINFO& out) {
  KEZT_S_IMAGEINFO ref = Untouched();
  return memcmp(&ref, &out, sizeof out) == 0;
}

TEST(DropoutColorEx, PureRedThroughEachKindInBothOrders) {
  struct Case {
    uint16_t kind;
    int16_t whiteMode;
    int expected;
  } cases[] = {{KEZT_DROPOUT_WHITE, 0, 76}, {KEZT_DROPOUT_WHITE, 1, 76}, {KEZT_DROPOUT_WHITE, 2, 76},
               {KEZT_DROPOUT_RED, 0, 255},  {KEZT_DROPOUT_GREEN, 0, 0},  {KEZT_DROPOUT_BLUE, 0, 0},
               {KEZT_DROPOUT_NONE, 0, 0}};
  for (uint32_t order : {1u, 6u}) {
    for (const Case& c : cases) {
      Page page = RedPage(order);
      KEZT_S_DROPOUTCOLOREX param{36, c.kind, c.whiteMode, nullptr, KEZT_DROPOUT_OUT_GRAY, nullptr, {}};
      KEZT_S_IMAGEINFO out = Untouched();
      ASSERT_EQ(kezt_DropoutColorEx(&page.info, &param, &out, nullptr), 0);
      ASSERT_TRUE(out.pImageData != nullptr);
      // One loop over 10 bytes reaches both rows because this entry writes gray rows without
      // padding.
      for (int i = 0; i < 10; ++i) EXPECT_EQ(out.pImageData[i], c.expected) << "kind " << c.kind << " order " << order;
      free(out.pImageData);
    }
  }
}

// The output record is built by the entry, since the one passed in holds nothing but the fill
// pattern. Size and resolution follow the page, while type, depth, colour order and row length
// describe the gray result: 5 bytes a row, 10 in total.
TEST(DropoutColorEx, GrayOutputHasUnpaddedRowsAndTheInputsHeader) {
  Page page = RedPage();
  page.info.reserved[0] = 0;
  KEZT_S_DROPOUTCOLOREX param{36, KEZT_DROPOUT_WHITE, 0, nullptr, KEZT_DROPOUT_OUT_GRAY, nullptr, {}};
  KEZT_S_IMAGEINFO out = Untouched();
  ASSERT_EQ(kezt_DropoutColorEx(&page.info, &param, &out, nullptr), 0);
  EXPECT_EQ(out.cbSize, 56u);
  EXPECT_EQ(out.nPixelType, 1u);
  EXPECT_EQ(out.nDepth, 8u);
  EXPECT_EQ(out.nColorSeq, 0u);
  EXPECT_EQ(out.nWidth, 5);
  EXPECT_EQ(out.nHeight, 2);
  EXPECT_EQ(out.nBytesPerLine, 5);
  EXPECT_EQ(out.nImageSize, 10);
  EXPECT_EQ(out.nXResolution, 300);
  free(out.pImageData);
}

// Each case breaks one condition of an otherwise valid request and expects the output record to
// stay as it was. The same short table gives two codes: a parameter error for gray output, but out
// of memory when the result was to be binarized.
TEST(DropoutColorEx, BadRequestsLeaveTheOutputAlone) {
  std::vector<uint8_t> table(4096, 0);
  KEZT_S_SPECIFIED_DOC shortTable{0, 4095, 256, table.data()};
  struct Case {
    const char* what;
    int depth;
    uint8_t trailing;
    uint16_t kind;
    int32_t outputMode;
    bool reserved;
    KEZT_S_SPECIFIED_DOC* doc;
    int expected;
  } cases[] = {
      {"8-bit input", 8, 0, KEZT_DROPOUT_WHITE, 1, false, nullptr, KEZT_C_ERR_PARAMETER},
      {"trailing field", 24, 1, KEZT_DROPOUT_WHITE, 1, false, nullptr, KEZT_C_ERR_PARAMETER},
      {"kind 7", 24, 0, 7, 1, false, nullptr, KEZT_C_ERR_PARAMETER},
      {"kind 0", 24, 0, 0, 1, false, nullptr, KEZT_C_ERR_PARAMETER},
      {"reserved argument", 24, 0, KEZT_DROPOUT_WHITE, 1, true, nullptr, KEZT_C_ERR_PARAMETER},
      {"output mode 2", 24, 0, KEZT_DROPOUT_WHITE, 2, false, nullptr, KEZT_C_ERR_PARAMETER},
      {"short table, gray", 24, 0, KEZT_DROPOUT_SPECIFIED, 1, false, &shortTable, KEZT_C_ERR_PARAMETER},
      {"short table, binarize", 24, 0, KEZT_DROPOUT_SPECIFIED, 0, false, &shortTable, KEZT_C_ERR_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    Page page = RedPage();
    page.info.nDepth = static_cast<uint32_t>(c.depth);
    page.info.reserved[7] = c.trailing;
    // A binarization record is supplied in each case because a null one is itself refused in
    // binarizing mode and would hide the error under test.
    KEZT_S_BINARIZATIONEX bin{};
    KEZT_S_DROPOUTCOLOREX param{36, c.kind, 0, c.doc, c.outputMode, &bin, {}};
    KEZT_S_IMAGEINFO out = Untouched();
    // The fourth argument must be null; the address of any object serves to break that rule.
    int marker = 0;
    EXPECT_EQ(kezt_DropoutColorEx(&page.info, &param, &out, c.reserved ? &marker : nullptr), c.expected) << c.what;
    EXPECT_TRUE(StillUntouched(out)) << c.what;
  }
  KEZT_S_DROPOUTCOLOREX param{36, KEZT_DROPOUT_WHITE, 0, nullptr, 1, nullptr, {}};
  KEZT_S_IMAGEINFO out = Untouched();
  EXPECT_EQ(kezt_DropoutColorEx(nullptr, &param, &out, nullptr), KEZT_C_ERR_PARAMETER);
  Page page = RedPage();
  EXPECT_EQ(kezt_DropoutColorEx(&page.info, nullptr, &out, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(kezt_DropoutColorEx(&page.info, &param, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
}

TEST(DropoutColorEx, RecordWhoseRowsAreShorterThanThePixelsIsRefused) {
  Page page = RedPage();
  // Five pixels of 3 bytes need 15 bytes, so a row length of 14 cannot hold them.
  page.info.nBytesPerLine = 14;
  KEZT_S_DROPOUTCOLOREX param{36, KEZT_DROPOUT_WHITE, 0, nullptr, 1, nullptr, {}};
  KEZT_S_IMAGEINFO out = Untouched();
  EXPECT_EQ(kezt_DropoutColorEx(&page.info, &param, &out, nullptr), KEZT_C_ERR_PARAMETER);
}

// The return code is compared just with the parameter error, so the test accepts another failure
// from the binarizing step; what it fixes is the header, filled in by then. At 1 bit, 20 pixels
// take 3 bytes a row and 9 for the page.
TEST(DropoutColorEx, BinarizingModeDescribesTheOneBitPageBeforeHandingItOn) {
  Page page(20, 3, 24, 60, 1);
  page.Fill3(200, 200, 200);
  KEZT_S_BINARIZATIONEX bin{};
  bin.cbSize = 80;
  bin.dwFill = 1;  // unpadded 1-bit rows
  KEZT_S_DROPOUTCOLOREX param{36, KEZT_DROPOUT_WHITE, 0, nullptr, KEZT_DROPOUT_OUT_BINARIZE, &bin, {}};
  KEZT_S_IMAGEINFO out = Untouched();
  const int rc = kezt_DropoutColorEx(&page.info, &param, &out, nullptr);
  EXPECT_NE(rc, KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(out.cbSize, 56u);
  EXPECT_EQ(out.nPixelType, 0u);
  EXPECT_EQ(out.nDepth, 1u);
  EXPECT_EQ(out.nWidth, 20);
  EXPECT_EQ(out.nHeight, 3);
  EXPECT_EQ(out.nBytesPerLine, 3);
  EXPECT_EQ(out.nImageSize, 9);
  free(out.pImageData);

  // dwFill also decides the row alignment: the value 1 gave 3-byte rows, and 0x100 pads the same
  // 20 bits to 4.
  bin.dwFill = 0x100;  // fill on: 4-byte rows by the same word
  // The record still holds the pointer just freed, so it has to be reset before it is passed in
  // again.
  out = Untouched();
  kezt_DropoutColorEx(&page.info, &param, &out, nullptr);
  EXPECT_EQ(out.nBytesPerLine, 4);
  free(out.pImageData);

  param.pBinarization = nullptr;
  out = Untouched();
  EXPECT_EQ(kezt_DropoutColorEx(&page.info, &param, &out, nullptr), KEZT_C_ERR_PARAMETER);
}

TEST(DropoutColor, GrayRowsArePaddedToFourBytes) {
  Page page = RedPage();
  page.info.nBytesPerLine = 16;  // the padded input rows this entry reads
  page.pixels.resize(32);
  // resize may move the vector's storage, so the record must be given the new address before the
  // page is filled and read.
  page.info.pImageData = page.pixels.data();
  page.Fill3(255, 0, 0);
  KEZT_S_DROPOUTCOLOR param{KEZT_DROPOUT_WHITE, 0, KEZT_DROPOUT_OUT_GRAY, nullptr};
  KEZT_S_IMAGEINFO out = Untouched();
  ASSERT_EQ(kezt_DropoutColor(&page.info, &param, &out, nullptr), 0);
  EXPECT_EQ(out.nBytesPerLine, 8);
  EXPECT_EQ(out.nImageSize, 16);
  ASSERT_TRUE(out.pImageData != nullptr);
  EXPECT_EQ(out.pImageData[0], 76);
  // The last pixel of the second row: rows are 8 bytes apart here, where kezt_DropoutColorEx would
  // put them 5 apart.
  EXPECT_EQ(out.pImageData[8 + 4], 76);
  free(out.pImageData);

  // A buffer the caller supplies is written in place and kept.
  std::vector<uint8_t> mine(16, 0xEE);
  out = Untouched();
  out.pImageData = mine.data();
  // The none kind takes the darkest channel, so red gives 0, which also differs from the 0xEE
  // fill.
  param.wKind = KEZT_DROPOUT_NONE;
  ASSERT_EQ(kezt_DropoutColor(&page.info, &param, &out, nullptr), 0);
  EXPECT_TRUE(out.pImageData == mine.data());
  EXPECT_EQ(mine[0], 0);
  EXPECT_EQ(mine[5], 0xEE);  // padding

  param.wKind = KEZT_DROPOUT_RED;  // only white and none here
  EXPECT_EQ(kezt_DropoutColor(&page.info, &param, &out, nullptr), KEZT_C_ERR_PARAMETER);
}

TEST(Gray4bit, PacksGrayAndColourPages) {
  Page gray(5, 2, 8, 8, 0);
  // The pixels are 0x0F, 0x3F, 0x6F, 0x9F and 0xCF, with high nibbles 0, 3, 6, 9 and C. They pack
  // to 0x03 and 0x69, and the fifth has no partner. The 20 bits of a row are padded to 4 bytes, so
  // the second row starts at byte 4.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) gray.Row(y)[x] = static_cast<uint8_t>(0x30 * x + 0x0F);
  KEZT_S_DROPOUTCOLOR param{9, 0, 0, nullptr};  // the kind does not matter for gray input
  KEZT_S_IMAGEINFO out = Untouched();
  ASSERT_EQ(kezt_4bitGray(&gray.info, &param, &out, nullptr), 0);
  EXPECT_EQ(out.nDepth, 4u);
  EXPECT_EQ(out.nPixelType, 1u);
  EXPECT_EQ(out.nBytesPerLine, 4);
  EXPECT_EQ(out.nImageSize, 8);
  EXPECT_EQ(out.pImageData[0], 0x03);
  EXPECT_EQ(out.pImageData[1], 0x69);
  EXPECT_EQ(out.pImageData[4], 0x03);
  free(out.pImageData);

  Page red(5, 2, 24, 16, 1);
  red.Fill3(255, 0, 0);
  param.wKind = KEZT_DROPOUT_WHITE;
  out = Untouched();
  ASSERT_EQ(kezt_4bitGray(&red.info, &param, &out, nullptr), 0);
  EXPECT_EQ(out.pImageData[0], 0x44);  // 76 = 0x4C, high nibble of each pixel
  free(out.pImageData);

  // The same kind limit as in kezt_DropoutColor: a colour page accepts white but not red, whereas
  // the gray page above accepted even kind 9.
  param.wKind = KEZT_DROPOUT_RED;
  out = Untouched();
  EXPECT_EQ(kezt_4bitGray(&red.info, &param, &out, nullptr), KEZT_C_ERR_PARAMETER);
  red.info.nDepth = 16;
  param.wKind = KEZT_DROPOUT_WHITE;
  EXPECT_EQ(kezt_4bitGray(&red.info, &param, &out, nullptr), KEZT_C_ERR_PARAMETER);
  // One check covers both refused calls, since neither may write to the record.
  EXPECT_TRUE(StillUntouched(out));
}

}  // namespace
