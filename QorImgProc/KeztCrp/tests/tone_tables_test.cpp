// Inverse tone tables and the sine table.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/sincos_table.h"
#include "KeztCrp/tone_tables.h"
#include "crop_test_support.h"

namespace {

using namespace keztcrp;

// Builds inverse tone tables from small hand-made curves and compares them entry by entry, then
// checks the table helpers, blank trimming and sine table. MakeLUT4InvXf reads the global gbInv
// and writes its result into the global gbyLUT4InvXf, so each check must follow its own build. The
// fixture puts gbInv back to 0 after every test; the level-count test relies on that, as it never
// sets the flag.
class InverseTable : public ::testing::Test {
 protected:
  void TearDown() override { gbInv = 0; }
};

TEST_F(InverseTable, IdentityIsShiftedByOne) {
  const std::vector<uint8_t> block = croptest::ToneBlock();
  gbInv = 0;
  MakeLUT4InvXf(KEZT_TRANSFER_LUT, block.data());
  EXPECT_EQ(gbyLUT4InvXf[0], 0);
  for (int k = 1; k < 256; ++k) ASSERT_EQ(gbyLUT4InvXf[k], k - 1) << k;
  gbInv = 1;
  MakeLUT4InvXf(KEZT_TRANSFER_GAMMA, block.data());
  for (int k = 0; k < 256; ++k) ASSERT_EQ(gbyLUT4InvXf[k], k) << k;
}

TEST_F(InverseTable, LevelsAboveTheLargestEntry) {
  std::vector<uint8_t> block = croptest::ToneBlock();
  const int m = 200;
  // The integer ramp reaches 200 only at i = 255 (i = 254 gives 199), so levels 201 to 255 never
  // occur in the curve.
  for (int i = 0; i < 256; ++i) block[KEZT_LUT_HEADER_SIZE + i] = static_cast<uint8_t>(i * m / 255);
  gbInv = 0;
  MakeLUT4InvXf(3, block.data());
  EXPECT_LT(gbyLUT4InvXf[m], 255);
  for (int k = m + 2; k < 256; ++k) ASSERT_EQ(gbyLUT4InvXf[k], 255) << k;
  gbInv = 1;
  MakeLUT4InvXf(3, block.data());
  // With gbInv set the unreached levels lie at the dark end: 255 - 200 = 55, so entries 0 to 54
  // are 0. Entry 55 is left unchecked.
  for (int j = 0; j < 255 - m; ++j) ASSERT_EQ(gbyLUT4InvXf[j], 0) << j;
  EXPECT_GT(gbyLUT4InvXf[256 - m], 0);
}

TEST_F(InverseTable, TypeZeroIgnoresTheBlock) {
  std::vector<uint8_t> block = croptest::ToneBlock();
  // A constant curve cannot yield an identity table, so the result shows that these entries played
  // no part.
  for (int i = 0; i < 256; ++i) block[KEZT_LUT_HEADER_SIZE + i] = 17;
  gbInv = 0;
  MakeLUT4InvXf(0, block.data());
  for (int k = 0; k < 256; ++k) ASSERT_EQ(gbyLUT4InvXf[k], k);
  gbInv = 1;
  MakeLUT4InvXf(0, nullptr);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(gbyLUT4InvXf[k], 255 - k);
}

// A 1024-level curve inverts like the 256-level curve of every fourth entry
// instead of giving the all-black table that fails every crop.
TEST_F(InverseTable, ThousandTwentyFourLevelsMatchTheirTwin) {
  std::vector<uint8_t> twin = croptest::ToneBlock(256);
  std::vector<uint8_t> fine = croptest::ToneBlock(1024);
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = static_cast<uint8_t>(255 * pow(i / 255.0, 0.6));
    twin[KEZT_LUT_HEADER_SIZE + i] = v;
    // The 77s are decoys: reading any entry but the first of each four would change the table.
    for (int k = 0; k < 4; ++k) fine[KEZT_LUT_HEADER_SIZE + 4 * i + k] = static_cast<uint8_t>(k == 0 ? v : 77);
  }
  for (int inv = 0; inv < 2; ++inv) {
    gbInv = inv;
    MakeLUT4InvXf(3, twin.data());
    uint8_t expected[256];
    // The next build overwrites the global table, so the first result is copied out.
    memcpy(expected, gbyLUT4InvXf, 256);
    MakeLUT4InvXf(3, fine.data());
    EXPECT_EQ(memcmp(expected, gbyLUT4InvXf, 256), 0) << "gbInv " << inv;
    // Two all-zero tables would also compare equal; this rules that out.
    EXPECT_GT(gbyLUT4InvXf[128], 0);
  }
}

TEST_F(InverseTable, OtherLevelCountsGiveAZeroTable) {
  std::vector<uint8_t> block = croptest::ToneBlock();
  // The level count is stored high byte first: 2 * 256 + 0.
  block[4] = 2;  // 512
  block[5] = 0;
  MakeLUT4InvXf(3, block.data());
  for (int k = 0; k < 256; ++k) ASSERT_EQ(gbyLUT4InvXf[k], 0);
}

TEST(ToneHelpers, SmallTables) {
  uint8_t* table = nullptr;
  ASSERT_EQ(MakeLUTTbl(&table, nullptr, 0), 0);
  EXPECT_EQ(table[200], 200);
  croptest::Image image(3, 1, 8, 200, 200);
  EXPECT_EQ(LUTCalibration(&image.hx5, table), 1);
  EXPECT_EQ(LUTCalibration(&image.hx5, nullptr), 0);
  free(table);

  // A writable array, because the trimming happens in place.
  char blanks[] = "   ";
  EXPECT_EQ(StrSpaceCheck(blanks), 1);
  EXPECT_STREQ(blanks, "");
  char name[] = "qx-3706 ";
  StrSpaceCheck(name);
  EXPECT_STREQ(name, "qx-3706");
  EXPECT_EQ(StrSpaceCheck(nullptr), 0);
}

TEST(SineTable, UsesTheTruncatedPi) {
  _SINCOS* table = nullptr;
  ASSERT_EQ(MakeSinCosTbl(&table), 1);
  EXPECT_EQ(table[0].dSin, 0.0);
  EXPECT_EQ(table[0].dCos, 1.0);
  // The index counts tenths of a degree, so 900 is 90 degrees. Exact equality holds only if the
  // table uses this same pi literal.
  EXPECT_EQ(table[900].dSin, sin(3.141592654 / 2));
  EXPECT_EQ(table[900].dCos, cos(3.141592654 / 2));
  EXPECT_EQ(table[1800].dSin, sin(3.141592654));
  EXPECT_NE(table[1800].dSin, 0.0);
  EXPECT_EQ(table[1800].dCos, cos(3.141592654));
  FreeSinCosTbl(table);

  // Sets the shared table aside, since Uninitialize leaves the pointer null.
  _SINCOS* saved = gpSinCos;
  gpSinCos = nullptr;
  EXPECT_TRUE(Initialize());
  EXPECT_NE(gpSinCos, nullptr);
  Uninitialize();
  EXPECT_EQ(gpSinCos, nullptr);
  gpSinCos = saved;
}

}  // namespace
