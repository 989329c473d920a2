// The pattern and descriptor bytes, and the counter type read from the
// device's imprinter page.
#include "imprinter/qx_endorser_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds capabilities through FromRow from the seven table values, numbered as in the failure
// messages below: t2 carries the side bits, t3 and t5 decide how mode and style are written into
// the pattern.
QxImprinterCaps Caps(uint16_t t1, uint16_t t2, uint16_t t3, uint16_t t4, uint16_t t5, uint16_t t6,
                     uint16_t t7) {
    QOR_SCANNER_TABLE row{0, {t1, t2, t3, t4, t5, t6, t7}};
    return QxImprinterCaps::FromRow(row);
}

// Rows of the device table: back-side imprinter, and the models with both sides.
const QxImprinterCaps kBackOnly = Caps(13, 1, 4, 2, 15, 86, 43);
// Differs from kBackOnly only in t2, 3 instead of 1, so any difference between their records comes
// from the side bits.
const QxImprinterCaps kBothSides = Caps(13, 3, 4, 2, 15, 86, 43);

// Copies just the first length bytes, so comparing the result checks the record's length as well
// as its content.
Bytes PatternBytes(const QxEndorserPattern& p) { return Bytes(p.bytes, p.bytes + p.length); }
Bytes DescriptorBytes(const QxEndorserDescriptor& d) { return Bytes(d.bytes, d.bytes + d.length); }

// Division by ten with halves going up: 14 gives 1, 15 gives 2. The last case lands exactly on
// 65535, the largest 16-bit result.
TEST(EndorserRecords, RoundUpRoundsHalvesUp) {
    EXPECT_EQ(RoundUp(14), 1);
    EXPECT_EQ(RoundUp(15), 2);
    EXPECT_EQ(RoundUp(0), 0);
    EXPECT_EQ(RoundUp(9), 1);
    EXPECT_EQ(RoundUp(655350), 65535);
}

// Byte 99 selects the current form; with it at zero, bytes 92 and 93 decide. The same 0x12 gives
// 0x0480 for t1 13 but 0x8004 for t1 15, so the type depends on the model too.
TEST(EndorserRecords, CounterTypeFromThePage) {
    struct Case {
        uint8_t v92, v93, v99;
        uint16_t t1;
        uint16_t type;
        int flag;  // -1: left as it was
    } cases[] = {
        {0, 0, 0x00, 13, 0x0000, -1},
        {0, 0, 0x11, 13, 0x8004, 0},       // current form, counter only
        {0, 0, 0x12, 13, 0x0480, 1},       // text and counter, imprinter on the back
        {0, 0, 0x13, 13, 0x8484, 1},
        {0, 0, 0x12, 15, 0x8004, -1},
        {0, 0, 0x11, 17, 0x8004, 0},
        {0, 0, 0x14, 13, 0x0480, -1},
        {0, 0, 0x18, 17, 0x0480, -1},
        {0x80, 0x01, 0x00, 13, 0x8002, -1},  // older form
        {0x80, 0x03, 0x00, 13, 0x8001, -1},
        {0x80, 0x84, 0x00, 13, 0x8281, -1},
        {0x00, 0x8C, 0x00, 13, 0x0180, -1},
        {0x80, 0x8A, 0x00, 13, 0x8282, -1},
    };
    for (const Case& c : cases) {
        uint8_t vpd[100] = {};
        vpd[92] = c.v92;
        vpd[93] = c.v93;
        vpd[99] = c.v99;
        // 7 is a value no case expects to be written, so finding it afterwards proves that the
        // decoder left the flag alone.
        uint16_t flag = 7;
        const uint16_t type = DecodeEndoCounterType(vpd, Caps(c.t1, 1, 4, 2, 15, 86, 43), &flag);
        EXPECT_EQ(type, c.type) << std::hex << int(c.v92) << " " << int(c.v93) << " " << int(c.v99);
        EXPECT_EQ(flag, c.flag < 0 ? 7 : c.flag) << std::hex << int(c.v99);
    }
}

// Shared starting values. The counter 0x00012345 needs more than 16 bits, so a two-byte counter
// field shows only 0x2345, while a four-byte one shows all of it.
QxEndorserSettings Settings() {
    QxEndorserSettings s;
    s.usSide = 1;
    s.usEnable = 1;
    s.lOffset = 0x1234;
    s.ucPrintMode = 3;
    s.usStyle = 2;
    s.ucStyleFlag = 4;
    s.ulCounter32 = 0x00012345;
    return s;
}

TEST(EndorserRecords, PatternBytes) {
    QxEndorserSettings s = Settings();
    s.ucX6 = 1;
    s.ucX8 = 1;
    s.ucX9 = 5;
    const QxEndorserPattern p = BuildEndorserPattern(s, kBackOnly, 0x0280, "No.%05ud");
    // Bytes 6 to 9 hold the offset, high byte first. Byte 12 is print mode 3 combined with style
    // flag 4, giving 7. Byte 17 is the text length without its NUL, here 8, and the text starts at
    // byte 18.
    const Bytes expected = {0x00, 0xB5, 0, 0, 0, 0, 0x00, 0x00, 0x12, 0x34, 0x10, 0, 0x07, 0, 0, 0, 0, 8,
                            'N', 'o', '.', '%', '0', '5', 'u', 'd', 0};
    EXPECT_EQ(PatternBytes(p), expected);
}

// With one side only, t2 fixes byte 0 whatever side is requested: kBackOnly gives 0x00 even for
// side 2. With t2 at 3, the requested side decides. In byte 12, dropping bit 0x4 from t5 turns 7
// into 3.
TEST(EndorserRecords, PatternSideStyleAndMode) {
    QxEndorserSettings s = Settings();
    struct Case {
        QxImprinterCaps caps;
        uint16_t side, style;
        uint8_t byte0, byte10, byte12;
    } cases[] = {
        {kBothSides, 2, 0, 0x80, 0x00, 0x07},
        {kBothSides, 1, 1, 0x00, 0x01, 0x07},
        {kBackOnly, 2, 3, 0x00, 0x00, 0x07},
        {Caps(13, 2, 4, 2, 0x7, 86, 43), 1, 2, 0x80, 0x01, 0x07},  // no 0x8: any style is 1
        {Caps(13, 2, 4, 2, 0x3, 86, 43), 1, 2, 0x80, 0x01, 0x03},  // no 0x4: no style flag
        {Caps(13, 2, 4, 2, 0x1, 86, 43), 1, 2, 0x80, 0x00, 0x03},  // no 0x2: no style
        {Caps(13, 2, 2, 2, 15, 86, 43), 1, 0, 0x80, 0x00, 0x01},
        {Caps(13, 2, 3, 2, 15, 86, 43), 1, 0, 0x80, 0x00, 0x00},
        // Newer layouts by side bits.
        {Caps(13, 0x303, 16, 2, 15, 86, 43), 2, 0, 0x80, 0x00, 0x07},
        {Caps(13, 0x300, 16, 2, 15, 86, 43), 1, 0, 0x80, 0x00, 0x07},
        {Caps(13, 0x30, 16, 2, 15, 86, 43), 1, 0, 0x00, 0x00, 0x07},
        {Caps(13, 0x10, 16, 2, 15, 86, 43), 1, 0, 0x80, 0x00, 0x07},
        {Caps(13, 0x20, 16, 2, 15, 86, 43), 1, 0, 0x00, 0x00, 0x07},
    };
    for (const Case& c : cases) {
        // Only side and style change between cases; print mode 3 and style flag 4 stay in force
        // throughout.
        s.usSide = c.side;
        s.usStyle = c.style;
        const QxEndorserPattern p = BuildEndorserPattern(s, c.caps, 0, "A");
        EXPECT_EQ(p.bytes[0], c.byte0) << c.caps.t[2] << " " << c.side;
        EXPECT_EQ(p.bytes[10], c.byte10) << c.caps.t[5] << " " << c.style;
        EXPECT_EQ(p.bytes[12], c.byte12) << c.caps.t[3] << " " << c.caps.t[5];
    }
}

TEST(EndorserRecords, ShortPatternWithoutString) {
    const QxEndorserPattern p = BuildEndorserPattern(Settings(), Caps(13, 1, 1, 2, 15, 86, 43), 0, "ABC");
    // With t3 at 1 the record ends after byte 17, with neither text nor NUL. Otherwise "ABC" would
    // make it 18 + 3 + 1 = 22 bytes.
    EXPECT_EQ(p.length, 18);
}

TEST(EndorserRecords, PatternOffsetIsTakenModulo65536) {
    QxEndorserSettings s = Settings();
    s.lOffset = 70000;
    const QxEndorserPattern p = BuildEndorserPattern(s, kBackOnly, 0, "");
    EXPECT_EQ(Bytes(p.bytes + 6, p.bytes + 10), (Bytes{0, 0, 0x11, 0x70}));  // 70000 - 65536
    // An empty string still adds its NUL to the 18 leading bytes.
    EXPECT_EQ(p.length, 19);
}

TEST(EndorserRecords, PatternStringIsBoundedByTheRecord) {
    const std::string text(120, 'Q');
    const QxEndorserPattern p = BuildEndorserPattern(Settings(), kBackOnly, 0, text.c_str());
    EXPECT_EQ(p.length, kQxPatternSize);
    // The 18 leading bytes and the NUL take 19, so the stored length must be that of the shortened
    // text, not the 120 characters passed in.
    EXPECT_EQ(p.bytes[17], kQxPatternSize - 19);
    EXPECT_EQ(p.bytes[kQxPatternSize - 1], 0);
}

// In byte 1, 0x20 marks a four-byte counter and 0x80 appears in each second record and where no
// side is chosen. For t2 at 1 or 3, 0x40 in the first record means usFlag is 0; for 0x10, 0x30 and
// 0x300 it goes with byte 0 being 0x00, whatever usFlag says. The five-digit case with type 0x8004
// sends 0x0002A9E5, which is 174565: the counter 74565 plus 100000.
TEST(EndorserRecords, DescriptorBytes) {
    struct Case {
        const char* name;
        QxImprinterCaps caps;
        uint16_t side, flag, type;
        const char* text;
        Bytes first, second;  // second empty: none sent
    } cases[] = {
        {"back_only_16bit", kBackOnly, 1, 0, 0x8001, "No.%05ud", {0x00, 0x40, 0x23, 0x45}, {}},
        {"back_only_wide", kBackOnly, 1, 1, 0x0480, "No.%04ud", {0x00, 0x20, 0x00, 0x01, 0x23, 0x45}, {}},
        {"wide_with_five_digits", kBackOnly, 1, 0, 0x8004, "No.%05ud", {0x00, 0x60, 0x00, 0x02, 0xA9, 0xE5}, {}},
        {"no_side", kBackOnly, 0, 0, 0x8001, "A", {0x00, 0xC0, 0x23, 0x45}, {}},
        {"both_sides_front", kBothSides, 3, 0, 0x8001, "A", {0x00, 0x40, 0x23, 0x45}, {0x80, 0x80, 0x23, 0x45}},
        {"both_sides_back", kBothSides, 2, 0, 0x8001, "A", {0x80, 0x40, 0x23, 0x45}, {0x00, 0xC0, 0x23, 0x45}},
        {"both_sides_back_wide", kBothSides, 2, 1, 0x0200, "A", {0x80, 0x20, 0x00, 0x01, 0x23, 0x45},
         {0x00, 0xA0, 0x00, 0x01, 0x23, 0x45}},
        {"pairs_0x30", Caps(13, 0x30, 8, 2, 15, 86, 43), 1, 1, 0x8001, "A", {0x80, 0x00, 0x23, 0x45},
         {0x00, 0xC0, 0x23, 0x45}},
        {"pairs_0x30_back", Caps(13, 0x30, 8, 2, 15, 86, 43), 2, 0, 0x0400, "A",
         {0x00, 0x60, 0x00, 0x01, 0x23, 0x45}, {0x80, 0xA0, 0x00, 0x01, 0x23, 0x45}},
        {"pairs_0x300", Caps(13, 0x300, 8, 2, 15, 86, 43), 1, 0, 0x8001, "A", {0x80, 0x00, 0x23, 0x45},
         {0x00, 0xC0, 0x23, 0x45}},
        {"single_0x10", Caps(13, 0x10, 8, 2, 15, 86, 43), 1, 0, 0x8001, "A", {0x80, 0x00, 0x23, 0x45}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QxEndorserSettings s = Settings();
        s.usSide = c.side;
        s.usFlag = c.flag;
        const QxEndorserDescriptor first = BuildEndorserDescriptor(s, c.caps, c.type, c.text);
        EXPECT_EQ(DescriptorBytes(first), c.first);
        QxEndorserDescriptor second;
        // The second record is derived from the first, so that must be built before it. It exists
        // where t2 is 3, 0x30 or 0x300, names the opposite side in byte 0 and repeats the counter
        // bytes. For a single side the call returns false and the contents of second are not
        // examined.
        const bool hasSecond = BuildSecondEndorserDescriptor(first, s, c.caps, c.type, &second);
        EXPECT_EQ(hasSecond, !c.second.empty());
        if (hasSecond) {
            EXPECT_EQ(DescriptorBytes(second), c.second);
        }
    }
}

}  // namespace
