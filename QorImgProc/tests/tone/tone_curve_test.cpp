// Tone curves, the table method's constant tables and kezt_GammaCalculate.
#include "Tone/tone_curve.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tone/tone_exports.h"
#include "Tone/tone_tables.h"
#include "tone_test_image.h"

namespace kezttone {
namespace {

// Sample inputs for the golden curves. Entry i of an expected list belongs to kProbe[i], so
// changing or reordering these values invalidates those lists.
const int kProbe[10] = {0, 10, 40, 64, 100, 128, 160, 200, 230, 255};

// Transfer block: header 00 00 00 00 01 00 01 00 00 00, identity first table.
std::vector<uint8_t> IdentityTransfer() {
  // Room for three tables after the 10-byte header, but the second and third stay zero. The 1 in
  // byte 6 stands for 256 entries, as a 4 there means 1024.
  std::vector<uint8_t> t(10 + 3 * 256, 0);
  t[4] = 1;
  t[6] = 1;
  for (int i = 0; i < 256; ++i) t[10 + i] = static_cast<uint8_t>(i);
  return t;
}

// Brightness, contrast and shadow stay 0, and so does the method, which selects the curve. Zero
// brightness and contrast are neutral there and act like 50, 50 in CSGetLUTData. The record keeps
// a bare pointer to the table, so the vector must outlive it and not be resized.
KEZT_S_GAMMACALC CalcRecord(uint8_t* transfer) {
  KEZT_S_GAMMACALC r{};
  r.cbSize = sizeof r;
  r.dwHighlight = 255;
  r.dGamma = 1.0;
  r.pbyTransferData = transfer;
  return r;
}

TEST(ToneTables, GivenRowsAndShape) {
  const struct { int index, value; } rd[] = {{0, 0}, {1, 103}, {64, 7499}, {105, 13544}, {128, 17556},
                                             {130, 17932}, {192, 32873}, {254, 64362}, {255, 65280}};
  for (auto r : rd) EXPECT_EQ(ReadBE16(RDTRNTBL, r.index), r.value) << r.index;
  const struct { int index, value; } dr[] = {{0, 0}, {1, 1}, {3, 2}, {64, 37}, {128, 69}, {256, 122},
                                             {512, 192}, {768, 232}, {1006, 254}, {1007, 255}, {1023, 255}};
  for (auto r : dr) EXPECT_EQ(DRTRNTBL[r.index], r.value) << r.index;
  const struct { int index, value; } tan[] = {{0, 0}, {1, 1}, {64, 106}, {66, 99}, {67, 116}, {75, 113},
                                              {76, 130}, {127, 254}, {128, 256}, {129, 260}, {192, 626},
                                              {240, 2762}, {254, 41547}, {255, 65535}};
  for (auto r : tan) EXPECT_EQ(ReadBE16(TANTBL, r.index), r.value) << r.index;

  // The two tables are inverses: the 16-bit value of a level, shifted to 10 bits, leads back to
  // that level. For 255 this is 65280 >> 6 = 1020, where DRTRNTBL holds 255. An edit to one table
  // has to keep this true for the other.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(DRTRNTBL[ReadBE16(RDTRNTBL, v) >> 6], v) << v;
  for (int v = 1; v < 256; ++v) EXPECT_GT(ReadBE16(RDTRNTBL, v), ReadBE16(RDTRNTBL, v - 1));
  for (int i = 1; i < 1024; ++i) EXPECT_GE(DRTRNTBL[i], DRTRNTBL[i - 1]);
  for (int i = 1; i < 256; ++i) {
    // TANTBL falls at these two places, for instance from 106 at index 64 to 99 at 66. The drops
    // are part of the expected data, so smoothing the table would fail here.
    if (i == 66 || i == 75) {
      EXPECT_LT(ReadBE16(TANTBL, i), ReadBE16(TANTBL, i - 1));
    } else {
      EXPECT_GE(ReadBE16(TANTBL, i), ReadBE16(TANTBL, i - 1)) << i;
    }
  }
}

// The arguments after x are brightness, contrast, shadow, highlight and gamma in tenths, so 10
// means 1.0.
TEST(CSGetLUTData, NeutralSettingsAreTheIdentity) {
  for (int x = 0; x < 256; ++x) EXPECT_EQ(CSGetLUTData(x, 50, 50, 0, 255, 10), x);
}

// Both limits are inclusive: 20 itself gives 0 and 200 itself gives 255. Gamma 0 is among the
// codes, so it has to be handled too.
TEST(CSGetLUTData, ShadowAndHighlightClipWhateverTheGamma) {
  for (int gamma : {0, 5, 10, 22, 99, 150}) {
    for (int x = 0; x <= 20; ++x) EXPECT_EQ(CSGetLUTData(x, 50, 50, 20, 200, gamma), 0) << x << " g" << gamma;
    for (int x = 200; x < 256; ++x) EXPECT_EQ(CSGetLUTData(x, 50, 50, 20, 200, gamma), 255) << x << " g" << gamma;
  }
}

// The ends reach 0 and 255 only as far as brightness and contrast let them: in the first row input
// 0 gives 72, and in the second 255 lies above the highlight of 235 yet gives 202.
TEST(CSGetLUTData, GoldenCurves) {
  const struct {
    int b, c, s, h, g;
    int expected[10];
  } cases[] = {
      {70, 60, 0, 255, 15, {72, 83, 112, 132, 167, 192, 218, 248, 255, 255}},
      {30, 35, 16, 235, 7, {0, 0, 0, 10, 35, 59, 91, 143, 193, 202}},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(CSGetLUTData(kProbe[i], c.b, c.c, c.s, c.h, c.g), c.expected[i]) << kProbe[i];
}

// A highlight of 0 leaves no ramp between the limits, so the curve jumps from 0 to 255. The last
// black input is the scaled shadow, 12 in front and 11 at the back, which shows that a shadow of 0
// is not passed on as 0.
TEST(MakeLUT, RecordOfZerosIsAStep) {
  KEZT_S_LUTPARAM zero{};
  uint8_t front[256], back[256];
  ASSERT_EQ(Gam_MakeLUTFront(&zero, front), 0);
  ASSERT_EQ(Gam_MakeLUTBack(&zero, back), 0);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(front[x], x <= 12 ? 0 : 255) << x;
    EXPECT_EQ(back[x], x <= 11 ? 0 : 255) << x;
  }
}

TEST(MakeLUT, SidesScaleTheRecordDifferently) {
  // Brightness 128 -> 50, contrast 128 -> 50; shadow 0 / highlight 255 ->
  // front 12..203, back 11..225; gamma code 9 -> front 10, back 9.
  KEZT_S_LUTPARAM p{128, 128, 0, 255, 9};
  uint8_t front[256], back[256];
  Gam_MakeLUTFront(&p, front);
  Gam_MakeLUTBack(&p, back);
  // The scaled settings are checked through the curve they produce, over the full input range,
  // since the functions return nothing but the finished table.
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(front[x], CSGetLUTData(x, 50, 50, 12, 203, 10));
    EXPECT_EQ(back[x], CSGetLUTData(x, 50, 50, 11, 225, 9));
  }
}

// The result is written over the table in the caller's transfer block, behind the 10-byte header;
// there is no separate output.
TEST(GammaCalculate, NeutralCurveLeavesTheTable) {
  auto t = IdentityTransfer();
  KEZT_S_GAMMACALC r = CalcRecord(t.data());
  ASSERT_EQ(kezt_GammaCalculate(&r), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[10 + i], i);
}

TEST(GammaCalculate, GammaIsRoundedToTenthsWithTheBias) {
  // 1.045 becomes code 11: the same curve as CSGetLUTData with gamma 11.
  auto t = IdentityTransfer();
  KEZT_S_GAMMACALC r = CalcRecord(t.data());
  // Ten times 1.045 is 10.45, which ordinary rounding would take to 10; the bias lifts it to 11.
  r.dGamma = 1.045;
  ASSERT_EQ(kezt_GammaCalculate(&r), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[10 + i], CSGetLUTData(i, 50, 50, 0, 255, 11)) << i;
}

TEST(GammaCalculate, GoldenCurveMethod) {
  auto t = IdentityTransfer();
  KEZT_S_GAMMACALC r = CalcRecord(t.data());
  r.dwBrightness = 100;
  r.dwContrast = 160;
  r.dwShadow = 10;
  r.dwHighlight = 240;
  r.dGamma = 1.8;
  ASSERT_EQ(kezt_GammaCalculate(&r), 0);
  // Inputs 0 and 10 both give 21 because they lie at or below the shadow of 10, and brightness and
  // contrast then raise that black.
  const int expected[10] = {21, 21, 94, 122, 164, 191, 218, 245, 255, 255};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t[10 + kProbe[i]], expected[i]) << kProbe[i];
}

TEST(GammaCalculate, KeepEndsHoldsEntriesZeroAndLast) {
  auto t = IdentityTransfer();
  for (int i = 0; i < 256; ++i) t[10 + i] = static_cast<uint8_t>(255 - i);  // a reversed table
  KEZT_S_GAMMACALC r = CalcRecord(t.data());
  r.bKeepEnds = 1;
  r.dwBrightness = 200;
  r.dwContrast = 60;
  r.dGamma = 0.6;
  ASSERT_EQ(kezt_GammaCalculate(&r), 0);
  // On the identity these settings give 0 0 0 6 21 37 59 99 150 255; the
  // new entries index the old (reversed) table.
  const int onIdentity[10] = {0, 0, 0, 6, 21, 37, 59, 99, 150, 255};
  EXPECT_EQ(t[10], 255);
  EXPECT_EQ(t[10 + 255], 0);
  // The new entry i is old[curve(i)]. For input 64 the curve gives 6, and the reversed table holds
  // 255 - 6 = 249 there. The lookup must use the old contents; reading entries already replaced
  // would apply the curve twice. The two ends are checked separately above.
  for (int i = 1; i < 9; ++i) EXPECT_EQ(t[10 + kProbe[i]], 255 - onIdentity[i]) << kProbe[i];
}

// Contrast above 128 steepens the result and contrast below it flattens it: with 200 and 60 the
// output runs from 23 to 171 instead of over the full range.
TEST(GammaCalculate, GoldenTableMethod) {
  const struct {
    uint32_t brightness, contrast;
    int expected[10];
  } cases[] = {
      {100, 160, {0, 0, 20, 58, 112, 149, 189, 232, 255, 255}},
      {200, 60, {23, 26, 37, 46, 62, 75, 92, 118, 143, 171}},
  };
  for (const auto& c : cases) {
    auto t = IdentityTransfer();
    KEZT_S_GAMMACALC r = CalcRecord(t.data());
    r.dwMethod = KEZT_GAMMACALC_TABLE_METHOD;
    r.dwBrightness = c.brightness;
    r.dwContrast = c.contrast;
    ASSERT_EQ(kezt_GammaCalculate(&r), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t[10 + kProbe[i]], c.expected[i]) << c.brightness << " " << kProbe[i];
  }
}

TEST(GammaCalculate, TableMethodNeutralWordAndSlopeKeepEveryEntry) {
  auto t = IdentityTransfer();
  // Multiplying by the odd number 7 modulo 256 gives 256 different values, so an entry taken from
  // a wrong index would show. Neutral in this method is 128 for both settings, not 0 as in the
  // curve method.
  for (int i = 0; i < 256; ++i) t[10 + i] = static_cast<uint8_t>((i * 7) & 0xFF);
  const auto before = t;
  KEZT_S_GAMMACALC r = CalcRecord(t.data());
  r.dwMethod = KEZT_GAMMACALC_TABLE_METHOD;
  r.dwBrightness = 128;
  r.dwContrast = 128;
  ASSERT_EQ(kezt_GammaCalculate(&r), 0);
  EXPECT_EQ(t, before);
}

TEST(GammaCalculate, BadRecordsLeaveTheTable) {
  auto t = IdentityTransfer();
  KEZT_S_GAMMACALC r = CalcRecord(t.data());
  // With gamma 2.0 a call that went on in spite of the bad record would change the table, so the
  // identity check at the end means something.
  r.dGamma = 2.0;
  EXPECT_EQ(kezt_GammaCalculate(nullptr), KEZT_C_ERR_PARAMETER);
  // The expected size is 76, and one byte less is refused.
  r.cbSize = 75;
  EXPECT_EQ(kezt_GammaCalculate(&r), KEZT_C_ERR_PARAMETER);
  r.cbSize = 76;
  r.pbyTransferData = nullptr;
  EXPECT_EQ(kezt_GammaCalculate(&r), KEZT_C_ERR_PARAMETER);
  r.pbyTransferData = t.data();
  t[6] = 4;  // 1024 wide
  EXPECT_EQ(kezt_GammaCalculate(&r), KEZT_C_ERR_PARAMETER);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[10 + i], i);
}

// The value is scaled about the pivot 17408 = 68 * 256 by slope / 256, then shifted by the high
// byte of the word times 256. Bit 0x80 of the low byte means add, otherwise subtract. With slope
// 128, 1000 becomes 17408 - 8204 + 768 = 9972. Results are held within 0 and 65535.
TEST(AdjustBrightContrast, PivotAndDirection) {
  EXPECT_EQ(Gam_AdjustBrightContrastSub(1000, 0, 256), 1000u);
  EXPECT_EQ(Gam_AdjustBrightContrastSub(17408, 0, 512), 17408u);  // the pivot stays
  EXPECT_EQ(Gam_AdjustBrightContrastSub(1000, 0x0380, 256), 1000u + 3 * 256);  // add
  EXPECT_EQ(Gam_AdjustBrightContrastSub(1000, 0x0300, 256), 1000u - 3 * 256);  // subtract
  EXPECT_EQ(Gam_AdjustBrightContrastSub(100, 0x0300, 256), 0u);
  EXPECT_EQ(Gam_AdjustBrightContrastSub(65535, 0xFF80, 512), 65535u);  // limited
  EXPECT_EQ(Gam_AdjustBrightContrastSub(1000, 0x0380, 128), 17408u + 500 + 0x0300 - 68 * 128);
}

// The loop runs over the whole buffer, so the fourth byte of each row is mapped although the page
// is 3 pixels wide. CConv::Gamma, in contrast, leaves gray padding alone.
TEST(LUTProc, MapsEveryByteIncludingPadding) {
  tonetest::Page page(3, 2, 8, 4, 0);
  for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<uint8_t>(i);
  uint8_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<uint8_t>(255 - i);
  ASSERT_EQ(Gam_LUTProc(&page.info, lut), 0);
  for (size_t i = 0; i < page.pixels.size(); ++i) EXPECT_EQ(page.pixels[i], 255 - i);
}

TEST(CombineLUTProc, MapsLeftAndRightParts) {
  uint8_t a[256], b[256];
  // Constant tables make each output byte name the table that wrote it, whatever the pixel was.
  for (int i = 0; i < 256; ++i) a[i] = 1, b[i] = 2;
  // The first number of spec picks the table for the left part, and the other two are the part
  // widths in pixels. 10 and 10 fill the 20-pixel row; 15 and 10 exceed it and are refused, as are
  // a missing or negative width and a selector of 3. The zeros expected in refused cases are the
  // page's starting bytes.
  struct Case {
    const char* spec;
    int rc;
    uint8_t left, right;
  } cases[] = {{"1,10,10", 0, 1, 2}, {"2,10,10", 0, 2, 1}, {"3,10,10", KEZT_C_ERR_PARAMETER, 0, 0},
               {"1,15,10", KEZT_C_ERR_PARAMETER, 0, 0}, {"1,10", KEZT_C_ERR_PARAMETER, 0, 0},
               {"1,-5,10", KEZT_C_ERR_PARAMETER, 0, 0}};
  for (const Case& c : cases) {
    tonetest::Page page(20, 3, 24, 60, 1);
    EXPECT_EQ(::Gam_CombineLUTProc(&page.info, c.spec, a, b), c.rc) << c.spec;
    for (int y = 0; y < 3; ++y) {
      // The left part of 10 pixels is 30 bytes at 3 bytes a pixel.
      for (int i = 0; i < 30; ++i) EXPECT_EQ(page.Row(y)[i], c.left) << c.spec;
      for (int i = 30; i < 60; ++i) EXPECT_EQ(page.Row(y)[i], c.right) << c.spec;
    }
  }
}

}  // namespace
}  // namespace kezttone
