// Byte layout of the filter and binarization records: they cross library
// boundaries, so their offsets are part of the interface.
#include <gtest/gtest.h>

#include <stddef.h>

#include "records/kezt_filter_records.h"

namespace {

// Pins the size and chosen field offsets of the records as the compiler lays them out, one block
// of checks per record. A field that is inserted, resized or moved shifts a number here, so the
// change shows up before a separately built caller reads the wrong bytes. Pointers count as eight
// bytes throughout, so the figures hold for 64-bit builds only.
TEST(FilterRecords, SizesAndOffsets) {
  EXPECT_EQ(sizeof(KEZT_S_IMAGEEMPHASIS), 24u);
  EXPECT_EQ(offsetof(KEZT_S_IMAGEEMPHASIS, dwTableKind), 8u);
  EXPECT_EQ(offsetof(KEZT_S_IMAGEEMPHASIS, dwExtract), 20u);

  EXPECT_EQ(sizeof(KEZT_S_IMAGEFILTER), 72u);
  EXPECT_EQ(offsetof(KEZT_S_IMAGEFILTER, dwFlags), 4u);
  EXPECT_EQ(offsetof(KEZT_S_IMAGEFILTER, szScanner), 8u);
  // The model field fills bytes 8 to 39, 32 in all, which puts the first pointer at 40.
  EXPECT_EQ(offsetof(KEZT_S_IMAGEFILTER, pEmphasis), 40u);
  EXPECT_EQ(offsetof(KEZT_S_IMAGEFILTER, pWhiteLvFollow), 48u);
  EXPECT_EQ(offsetof(KEZT_S_IMAGEFILTER, pGamma), 56u);
  EXPECT_EQ(offsetof(KEZT_S_IMAGEFILTER, reserved), 64u);

  EXPECT_EQ(sizeof(KEZT_S_ERROR_DIFFUSION), 20u);
  EXPECT_EQ(offsetof(KEZT_S_ERROR_DIFFUSION, dwBlack), 16u);

  EXPECT_EQ(sizeof(KEZT_S_SQVREX), 36u);
  EXPECT_EQ(offsetof(KEZT_S_SQVREX, nContrast), 4u);
  EXPECT_EQ(offsetof(KEZT_S_SQVREX, nLower), 20u);
  EXPECT_EQ(offsetof(KEZT_S_SQVREX, dwNeighbourhood), 24u);
  // Offset 28 is no multiple of eight: the records must stay packed, or this pointer would move to
  // 32 and the size would grow from 36 to 40.
  EXPECT_EQ(offsetof(KEZT_S_SQVREX, pReference), 28u);

  EXPECT_EQ(sizeof(KEZT_S_SELECTEMPHA), 68u);
  EXPECT_EQ(offsetof(KEZT_S_SELECTEMPHA, dwPhotoMethod), 4u);
  EXPECT_EQ(offsetof(KEZT_S_SELECTEMPHA, nTextThreshold), 40u);
  EXPECT_EQ(offsetof(KEZT_S_SELECTEMPHA, pbyDither), 44u);
  EXPECT_EQ(offsetof(KEZT_S_SELECTEMPHA, pErrorDiffusion), 52u);
  EXPECT_EQ(offsetof(KEZT_S_SELECTEMPHA, pFilter), 60u);

  // The binarization records the dropout entries hand over.
  EXPECT_EQ(sizeof(KEZT_S_BINARIZATION), 28u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATION, pnSqvrParams), 16u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATION, dwFill), 24u);
  EXPECT_EQ(sizeof(KEZT_S_BINARIZATIONEX), 80u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, nThreshold), 40u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, pbyDither), 44u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, pSqvr), 52u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, pErrorDiffusion), 60u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, pFilter), 68u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, dwFill), 76u);
}

}  // namespace
