/*
 * Feeds hand-made byte arrays to the wire encoders and decoders and compares the results field by
 * field, with no scanner session behind them. The first tests build command blocks and parse
 * status blocks, the middle ones decode answers into records, and the last ones derive counters
 * and the sleep byte for the EEPROM. Each test has its own buffers, so none depends on another.
 */
#include "wire/qx_decode.h"
#include "wire/qx_eeprom.h"
#include "qx_wire.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CommandBlock, SixByteCdbSitsAtByte19AndTheRestIsZero) {
    const uint8_t cdb[6] = {0x03, 0xAA, 0xBB, 0xCC, 0x12, 0xDD};
    uint8_t block[kQxCommandBlockSize];
    // The non-zero fill proves that the zeros expected below were written by BuildCommandBlock.
    std::memset(block, 0x77, sizeof block);
    ASSERT_TRUE(BuildCommandBlock(cdb, sizeof cdb, block));
    EXPECT_EQ(block[0], 'C');
    for (size_t i = 1; i < 19; ++i) EXPECT_EQ(block[i], 0) << i;
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(block[19 + i], cdb[i]) << i;
    for (size_t i = 25; i < 31; ++i) EXPECT_EQ(block[i], 0) << i;
}

TEST(CommandBlock, TwelveBytesFitThirteenDoNot) {
    uint8_t cdb[13];
    std::memset(cdb, 0xEE, sizeof cdb);
    uint8_t block[kQxCommandBlockSize];
    EXPECT_TRUE(BuildCommandBlock(cdb, 12, block));
    // Byte 30 = 19 + 11 is the last of the block, so a twelfth CDB byte just fits and a thirteenth
    // would run past the end.
    EXPECT_EQ(block[30], 0xEE);
    EXPECT_FALSE(BuildCommandBlock(cdb, 13, block));
    EXPECT_FALSE(BuildCommandBlock(nullptr, 6, block));
}

TEST(StatusBlock, MaskKeepsBits1To5) {
    uint8_t block[13] = {'S'};
    uint8_t status = 0xFF;
    struct Case {
        // The stored value is raw & 0x3E: 0xC1 has bits 7, 6 and 0 set, all outside the mask, so 0
        // remains.
        uint8_t raw, stored;
    } cases[] = {{0x00, 0x00}, {0x02, 0x02}, {0x03, 0x02}, {0xC1, 0x00}, {0x18, 0x18}, {0xFF, 0x3E}};
    for (const Case& c : cases) {
        block[9] = c.raw;
        ASSERT_TRUE(ParseStatusBlock(block, 13, &status));
        EXPECT_EQ(status, c.stored) << int(c.raw);
    }
    block[0] = 'T';
    EXPECT_FALSE(ParseStatusBlock(block, 13, &status));
    block[0] = 'S';
    // The signature is right again here, so the length alone causes the refusal.
    EXPECT_FALSE(ParseStatusBlock(block, 12, &status));
}

TEST(Decode, SenseFields) {
    uint8_t r[18] = {};
    r[2] = 0x63;  // EOM, ILI, key 3
    r[3] = 0x01; r[4] = 0x02; r[5] = 0x03; r[6] = 0x04;
    r[12] = 0x80; r[13] = 0x0C;
    QX_SENSE s;
    DecodeSense(r, &s);
    EXPECT_EQ(s.bEOM, 1); EXPECT_EQ(s.bILI, 1);
    EXPECT_EQ(s.ucSenseKey, 3);
    EXPECT_EQ(s.ulInformation, 0x01020304u);
    EXPECT_EQ(s.ucASC, 0x80); EXPECT_EQ(s.ucAscq, 0x0C);
    // 0x9B sets bits 7 and 4 but clears 6 and 5, so neither neighbour may leak into the flags or
    // the key.
    r[2] = 0x9B;
    DecodeSense(r, &s);
    EXPECT_EQ(s.bEOM, 0); EXPECT_EQ(s.bILI, 0); EXPECT_EQ(s.ucSenseKey, 0x0B);
}

TEST(Decode, HardwareStatusLeavesTheTwoUnnamedBytes) {
    // Byte 3 = 0x20 has bit 7 clear, which sets the inverted flag. Bytes 3 to 6 read as one
    // big-endian word, and byte 7 = 0xF0 is signed, hence -16.
    uint8_t r[12] = {0xEE, 0xEE, 0xEE, 0x20, 0x81, 0x5A, 0x81, 0xF0, 0xEE, 0xEE, 0xEE, 0xEE};
    QX_HARDWARE_STATUS s;
    s.ucReserved0 = 0x11;
    s.ucReserved4 = 0x22;
    DecodeHardwareStatus(r, &s);
    EXPECT_EQ(s.ucReserved0, 0x11); EXPECT_EQ(s.ucReserved4, 0x22);
    EXPECT_EQ(s.bR3Bit7Clear, 1); EXPECT_EQ(s.bR3Bit5, 1);
    EXPECT_EQ(s.bR4Bit7, 1); EXPECT_EQ(s.bR4Bit0, 1);
    EXPECT_EQ(s.bR6Bit7, 1); EXPECT_EQ(s.bR6Bit0, 1);
    EXPECT_EQ(s.iR7, -16);
    EXPECT_EQ(HardwareStatusWord(s), 0x20815A81u);
    EXPECT_EQ(s.ucRaw[4], 0xF0);
    r[3] = 0x80; r[4] = 0x00; r[6] = 0x00; r[7] = 0x7F;
    DecodeHardwareStatus(r, &s);
    EXPECT_EQ(s.bR3Bit7Clear, 0); EXPECT_EQ(s.bR3Bit5, 0);
    EXPECT_EQ(s.bR4Bit7, 0); EXPECT_EQ(s.bR6Bit0, 0); EXPECT_EQ(s.iR7, 127);
}

TEST(Decode, ImageDataInfoAndColourDetection) {
    uint8_t r[24] = {0, 0, 0x13, 0x88, 0, 0, 0x1B, 0x58, 0, 0, 0x12, 0x34, 0, 0, 0x1A, 0x00, 0x81};
    QX_IMAGEDATA_INFO i;
    DecodeImageDataInfo(r, &i);
    EXPECT_EQ(i.ulPixels, 5000u); EXPECT_EQ(i.ulLines, 7000u);
    EXPECT_EQ(i.ulDetectPixels, 0x1234u); EXPECT_EQ(i.ulDetectLines, 0x1A00u);
    EXPECT_EQ(i.ulFlagA, 1u); EXPECT_EQ(i.ulFlagB, 1u);

    uint8_t c[8] = {0x88, 0xFF, 0x01, 0x80, 0x99, 0x5C, 0xFF, 0xFF};
    QX_AUTO_COLOR_DETECT_INFO a;
    DecodeAutoColorDetectInfo(c, &a);
    EXPECT_EQ(a.bFImg, 1u); EXPECT_EQ(a.bBImg, 1u);
    EXPECT_EQ(a.ucFWinID, 0x01); EXPECT_EQ(a.ucBWinID, 0x80);
    EXPECT_EQ(a.bFFlagA, 1u); EXPECT_EQ(a.bFFlagB, 1u); EXPECT_EQ(a.bBFlagA, 1u); EXPECT_EQ(a.bBFlagB, 1u);
    EXPECT_EQ(a.ucFLevel, 5); EXPECT_EQ(a.ucBLevel, 0x0C);
    // These are the complements of 0x88 and 0x99, so each flag must turn to 0.
    c[0] = 0x77; c[4] = 0x66;
    DecodeAutoColorDetectInfo(c, &a);
    EXPECT_EQ(a.bFImg, 0u); EXPECT_EQ(a.bBImg, 0u);
    EXPECT_EQ(a.bFFlagA, 0u); EXPECT_EQ(a.bFFlagB, 0u); EXPECT_EQ(a.bBFlagA, 0u); EXPECT_EQ(a.bBFlagB, 0u);
}

TEST(Decode, HardwareInfoStringsAreCutAndTerminated) {
    uint8_t r[96];
    // The answer holds no zero byte, so the terminators must come from the decoder. Padding spaces
    // are kept.
    std::memset(r, 'x', sizeof r);
    std::memcpy(r + 8, "DRAVO   ", 8);
    std::memcpy(r + 16, "QX-100          ", 16);
    std::memcpy(r + 32, "1.02", 4);
    QX_HARDWARE_INFO h;
    DecodeHardwareInfo(r, &h);
    EXPECT_STREQ(h.szVendor, "DRAVO   ");
    EXPECT_STREQ(h.szProduct, "QX-100          ");
    EXPECT_STREQ(h.szRevision, "1.02");
}

TEST(Eeprom, CounterFormulas) {
    uint8_t e[kQxEepromSize] = {};
    // 2 * 500 + 3 * 10 + 4 = 1034, and likewise 500 + 250 + 9 = 759 for the flatbed. Bytes 60 and
    // 124 count in steps of 500; 255 * 500 = 127500 no longer fits 16 bits.
    e[46] = 2; e[38] = 3; e[294] = 4;
    e[60] = 7;
    e[124] = 255;
    e[44] = 1; e[39] = 25; e[295] = 9;
    const QxCounters c = CountersFromEeprom(e);
    EXPECT_EQ(c.scanPages, 1034u);
    EXPECT_EQ(c.pickRoller, 3500u);
    EXPECT_EQ(c.padAssy, 127500u);
    EXPECT_EQ(c.flatbed, 759u);
}

TEST(Eeprom, SleepTimeByte) {
    // The argument is divided by 5, rounded down, raised to at least 1, and stored with bit 7 set:
    // 14 gives 2, so 0x82.
    EXPECT_EQ(SleepTimeByte(0), 0x81);
    EXPECT_EQ(SleepTimeByte(4), 0x81);
    EXPECT_EQ(SleepTimeByte(5), 0x81);
    EXPECT_EQ(SleepTimeByte(14), 0x82);
    EXPECT_EQ(SleepTimeByte(240), 0x80 + 48);
}
