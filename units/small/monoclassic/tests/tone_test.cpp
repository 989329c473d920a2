/*
 * Checks the tone curve level by level, the rounding of the gamma setting, and the table
 * calculation that rewrites 256 levels in place inside a caller's block. Table builds an accepted
 * record around an identity table, so a test changes the fields it is about and reads the effect
 * straight from the block. A return of 0 means the table was calculated, -2 that the record was
 * refused.
 */
#include "legacy_tone.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Tone/tone_curve.h"
#include "Tone/tone_tables.h"

namespace {

using namespace monoclassic;

TEST(LegacyTone, CurveAtNeutralAndClipped) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(CSGetLUTData(uint8_t(v), 50, 50, 0, 255, 10), v);
        // Levels below 100 must go to 0 and those above 200 to 255; the span from 100 to 200 is
        // left unchecked.
        const int clipped = CSGetLUTData(uint8_t(v), 50, 50, 100, 200, 10);
        if (v < 100) {
            EXPECT_EQ(clipped, 0) << v;
        } else if (v > 200) {
            EXPECT_EQ(clipped, 255) << v;
        }
    }
    EXPECT_EQ(CSGetLUTData(200, 100, 50, 0, 255, 10), 255) << "0.784 + 0.375 exceeds 1";
    EXPECT_EQ(CSGetLUTData(128, 50, 50, 0, 255, 0), 0) << "gamma setting 0: every level below 1 goes to 0";
    EXPECT_EQ(CSGetLUTData(128, 50, 50, 0, 255, 500), CSGetLUTData(128, 50, 50, 0, 255, 99));
}

TEST(LegacyTone, GammaSettingInTenths) {
    EXPECT_EQ(GammaSetting(0.95), 10u);
    // Tenths are rounded to the nearest: 0.94 is 9.4 and gives 9, while 0.95 is 9.5 and gives 10.
    EXPECT_EQ(GammaSetting(0.94), 9u);
    EXPECT_EQ(GammaSetting(1.0), 10u);
    EXPECT_EQ(GammaSetting(30.0), 300u) << "unsigned, not a byte";
}

struct Table {
    Table() {
        block[4] = 1, block[6] = 1;
        // The levels start at byte 10, so 10 + 256 gives the block's 266 bytes.
        for (int i = 0; i < 256; ++i) block[10 + i] = uint8_t(i);
        record.cbSize = 76;
        record.dGamma = 1.0;
        record.dwHighlight = 255;
        // Points into this same object, so a copied Table would still refer to the original's
        // block.
        record.pbyTransferData = block;
    }
    uint8_t block[266] = {};
    KEZT_S_GAMMACALC record{};
};

TEST(LegacyTone, GammaCalculateKeepsIdentityAtNeutralAndRefusesBadRecords) {
    Table t;
    ASSERT_EQ(kezt_GammaCalculate(&t.record), 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t.block[10 + i], i);
    t.block[4] = 2, t.block[5] = 0, t.block[6] = 1, t.block[7] = 0;
    t.record.dwShadow = 100;
    EXPECT_EQ(kezt_GammaCalculate(&t.record), -2);
    // Level 50 lies below the shadow of 100, so finding it still 50 shows that the refused call
    // wrote nothing.
    EXPECT_EQ(t.block[10 + 50], 50) << "untouched";
    Table small;
    small.record.cbSize = 75;
    EXPECT_EQ(kezt_GammaCalculate(&small.record), -2);
    small.record.cbSize = 76;
    small.record.pbyTransferData = nullptr;
    EXPECT_EQ(kezt_GammaCalculate(&small.record), -2);
    EXPECT_EQ(kezt_GammaCalculate(nullptr), -2);
}

TEST(LegacyTone, TableMethodUsesTheImageLibrarysTables) {
    for (auto [brightness, contrast] : {std::pair<uint32_t, uint32_t>{40, 0}, {200, 90}, {0, 180}}) {
        Table t;
        t.record.dwMethod = 2;
        t.record.dwBrightness = brightness;
        t.record.dwContrast = contrast;
        ASSERT_EQ(kezt_GammaCalculate(&t.record), 0);
        const uint16_t slope = contrast ? kezttone::ReadBE16(kezttone::TANTBL, int(contrast)) : 256;
        uint16_t word = 0;
        // The three pairs reach each case: 40 reads entry 88 and sets the low byte to 0x80, 200
        // reads entry 72 with a low byte of 0, and 0 leaves the word 0.
        if (brightness >= 1 && brightness <= 127)
            word = uint16_t((kezttone::ReadBE16(kezttone::RDTRNTBL, 128 - int(brightness)) & 0xFF00) | 0x80);
        else if (brightness >= 128)
            word = uint16_t(kezttone::ReadBE16(kezttone::RDTRNTBL, int(brightness) - 128) & 0xFF00);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t.block[10 + i], kezttone::Gam_AdjustBrightContrast(uint8_t(i), word, slope))
                << brightness << "/" << contrast << " at " << i;
    }
}

TEST(LegacyTone, LargeGammaCountsAsTheLargestSetting) {
    Table big, largest;
    big.record.dGamma = 30.0;      // setting 300: a byte would wrap it to 44
    largest.record.dGamma = 9.9;   // setting 99
    ASSERT_EQ(kezt_GammaCalculate(&big.record), 0);
    ASSERT_EQ(kezt_GammaCalculate(&largest.record), 0);
    // Compares the bytes before the table as well as the levels.
    EXPECT_EQ(std::memcmp(big.block, largest.block, sizeof big.block), 0);
    EXPECT_GT(big.block[10 + 64], 64) << "a gamma above 1 lifts the middle";
}

}  // namespace
