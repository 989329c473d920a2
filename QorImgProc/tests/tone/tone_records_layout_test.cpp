// Byte offsets of the dropout and tone records: they cross library
// boundaries, so they are part of the interface.
#include <gtest/gtest.h>

#include <cstddef>

#include "records/kezt_tone_records.h"

namespace {

// Pointer members sit at offsets that are not multiples of eight: pbyTable starts at 12 and the
// record ends at 12 + 8 = 20. With natural alignment a 64-bit build would put it at 16 and make
// the record 24 bytes, so these numbers hold only while the records stay packed and pointers take
// eight bytes.
TEST(ToneRecords, SizesAndOffsets) {
  EXPECT_EQ(sizeof(KEZT_S_SPECIFIED_DOC), 20u);
  EXPECT_EQ(offsetof(KEZT_S_SPECIFIED_DOC, dwTableSize), 4u);
  EXPECT_EQ(offsetof(KEZT_S_SPECIFIED_DOC, dwTableUnit), 8u);
  EXPECT_EQ(offsetof(KEZT_S_SPECIFIED_DOC, pbyTable), 12u);

  EXPECT_EQ(sizeof(KEZT_S_DROPOUTCOLOREX), 36u);
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOREX, wKind), 4u);
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOREX, sWhiteMode), 6u);
  // pSpecified fills bytes 8 to 15, so nOutputMode follows at 16 and pBinarization at 20, with no
  // gap to align it.
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOREX, pSpecified), 8u);
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOREX, nOutputMode), 16u);
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOREX, pBinarization), 20u);
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOREX, reserved), 28u);

  EXPECT_EQ(sizeof(KEZT_S_DROPOUTCOLOR), 16u);
  // Two bytes here against six in the EX record: the members are laid out differently, so a
  // pointer to one record cannot stand in for the other.
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOR, sWhiteMode), 2u);
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOR, nOutputMode), 4u);
  EXPECT_EQ(offsetof(KEZT_S_DROPOUTCOLOR, pBinarization), 8u);

  EXPECT_EQ(offsetof(KEZT_S_BINARIZATION, dwFill), 24u);
  EXPECT_EQ(sizeof(KEZT_S_BINARIZATIONEX), 80u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, nThreshold), 40u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, pFilter), 68u);
  EXPECT_EQ(offsetof(KEZT_S_BINARIZATIONEX, dwFill), 76u);

  EXPECT_EQ(sizeof(KEZT_S_GAMMA), 20u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMA, byTableKind), 8u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMA, pbyTransferData), 12u);

  EXPECT_EQ(sizeof(KEZT_S_GAMMACALC), 76u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMACALC, bKeepEnds), 40u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMACALC, dwBrightness), 44u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMACALC, dwContrast), 48u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMACALC, dwShadow), 52u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMACALC, dwHighlight), 56u);
  // dGamma starts at 60, again off an eight-byte boundary, and the pointer after it ends the
  // record at 68 + 8 = 76.
  EXPECT_EQ(offsetof(KEZT_S_GAMMACALC, dGamma), 60u);
  EXPECT_EQ(offsetof(KEZT_S_GAMMACALC, pbyTransferData), 68u);

  EXPECT_EQ(sizeof(KEZT_S_LUTPARAM), 20u);
  EXPECT_EQ(offsetof(KEZT_S_WHITELVFOLLOW, dwCheck1), 4u);
  EXPECT_EQ(offsetof(KEZT_S_WHITELVFOLLOW, dwCheck2), 8u);
}

}  // namespace
