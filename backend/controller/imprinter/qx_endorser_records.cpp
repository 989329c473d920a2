/*
 * Turns the imprinter settings, the scanner-table columns and the counter type into the byte
 * records for the device, and decodes the counter type from the INQUIRY page. The functions work
 * on their arguments alone and keep no state between calls. The side bytes depend on usSide
 * together with the bit pairs 0x3, 0x30 and 0x300 of column 2, and the order of the tests decides
 * for a row that has several pairs. The second descriptor starts as a copy of the first, so the
 * first has to be built beforehand.
 */
#include "qx_endorser_records.h"

#include <cstring>

namespace {

constexpr uint8_t kSideBit = 0x80;

void PutBe32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

bool Wide(uint16_t counterType) { return (counterType & kQxCounterTypeWide) != 0; }

// With column 3 below 16, usSide counts only when column 2 is exactly 3; otherwise column 2 itself
// decides, so 2 sets the bit whatever the settings say. From 16 on, the first complete bit pair
// wins: 0x30 needs usSide 1 and a nonzero usFlag.
uint8_t PatternSide(const QxEndorserSettings& s, const QxImprinterCaps& c) {
    const uint16_t t2 = c.t[2];
    const uint16_t s0 = s.usSide;
    if (c.t[3] < 16) return (t2 == 3 ? s0 : t2) == 2 ? kSideBit : 0;
    if ((t2 & 0x3) == 0x3) return s0 == 2 ? kSideBit : 0;
    if ((t2 & 0x300) == 0x300) return s0 == 1 ? kSideBit : 0;
    if ((t2 & 0x30) == 0x30) return (s0 == 1 && s.usFlag != 0) ? kSideBit : 0;
    if ((t2 & 0x3) == 0 && (t2 & 0x30) != 0) return t2 == 16 ? kSideBit : 0;
    return t2 == 2 ? kSideBit : 0;
}

// Column 5 limits the style: without bit 0x2 the byte is 0, and without 0x8 a nonzero style
// becomes 1. With both bits, style 2 becomes 0x10 and 3 or more falls back to 0.
uint8_t PatternStyle(const QxEndorserSettings& s, const QxImprinterCaps& c) {
    const uint16_t t5 = c.t[5];
    if ((t5 & 0x2) == 0) return 0;
    if ((t5 & 0x8) == 0) return s.usStyle != 0 ? 1 : 0;
    if (s.usStyle >= 3) return 0;
    if (s.usStyle == 2) return 0x10;
    return static_cast<uint8_t>(s.usStyle);
}

// Column 3 values 0, 1 and 3 give 0. ucStyleFlag is merged in only from 4 on and only if column 5
// has bit 0x4.
uint8_t PatternMode(const QxEndorserSettings& s, const QxImprinterCaps& c) {
    const uint16_t t3 = c.t[3];
    if (t3 == 2) return 1;
    if (t3 >= 4) return static_cast<uint8_t>(s.ucPrintMode | ((c.t[5] & 0x4) ? s.ucStyleFlag : 0));
    return 0;
}

// Follows the rules PatternSide uses from column 3 = 16 on, but at any column 3. With column 3 =
// 8, column 2 = 0x30, usSide 1 and usFlag 1, the descriptor gets 0x80 while the pattern gets 0.
uint8_t DescriptorSide(const QxEndorserSettings& s, const QxImprinterCaps& c) {
    const uint16_t t2 = c.t[2];
    const uint16_t s0 = s.usSide;
    if ((t2 & 0x3) == 0x3) return s0 == 2 ? kSideBit : 0;
    if ((t2 & 0x300) == 0x300) return s0 == 1 ? kSideBit : 0;
    if ((t2 & 0x30) == 0x30 && s0 == 1) return s.usFlag != 0 ? kSideBit : 0;
    if ((t2 & 0x30) == 0x30) return 0;
    if ((t2 & 0x3) == 0) return t2 == 16 ? kSideBit : 0;
    return t2 == 2 ? kSideBit : 0;
}

// Decides bit 0x40 of the descriptor's flag byte. Below 8 in column 3 only usFlag counts. For the
// pair 0x3 the result is the opposite of the side bit; for 0x300 it is not, since usSide 0 sets
// neither.
bool DescriptorHold(const QxEndorserSettings& s, const QxImprinterCaps& c) {
    const uint16_t t2 = c.t[2];
    const uint16_t s0 = s.usSide;
    if (c.t[3] < 8) return s.usFlag == 0;
    if ((t2 & 0x3) == 0x3) return s0 != 2;
    if ((t2 & 0x300) == 0x300) return s0 == 2;
    if ((t2 & 0x30) == 0x30) return s0 == 2 || (s0 == 1 && s.usFlag == 0);
    if ((t2 & 0x3) == 0 && (t2 & 0x30) != 0) return t2 != 16;
    if ((t2 & 0x3) == 0) return s0 != 2;
    return t2 != 2;
}

// Counter bytes after the flags; the form follows the flag byte's 0x20 bit.
void PutCounter(QxEndorserDescriptor& d, uint32_t counter) {
    if (d.bytes[1] & 0x20) {
        PutBe32(&d.bytes[2], counter);
        d.length = 6;
    } else {
        // Only the low 16 bits fit this form: 70000 (0x11170) goes out as 0x1170, which is 4464.
        d.bytes[2] = static_cast<uint8_t>(counter >> 8);
        d.bytes[3] = static_cast<uint8_t>(counter);
        d.bytes[4] = d.bytes[5] = 0;
        d.length = 4;
    }
}

}  // namespace

// Columns are numbered from 1, so t[1] comes from wColumn[0] and t[0] stays 0.
QxImprinterCaps QxImprinterCaps::FromRow(const QOR_SCANNER_TABLE& row) {
    QxImprinterCaps caps;
    for (int i = 1; i <= 7; ++i) caps.t[i] = row.wColumn[i - 1];
    return caps;
}

// 14 gives 1 and 15 gives 2. The result is cut to 16 bits, so a quotient above 65535 loses its
// high part.
uint16_t RoundUp(uint32_t x) {
    const uint32_t tenth = x / 10;
    return static_cast<uint16_t>(x % 10 < 5 ? tenth : tenth + 1);
}

// Bit 0x10 of byte 99 selects the layout: with it byte 99 alone gives the type, without it bytes
// 92 and 93 do and the flag keeps its old value.
uint16_t DecodeEndoCounterType(const uint8_t* vpd, const QxImprinterCaps& caps, uint16_t* imprinterFlag) {
    uint16_t type = 0;
    const uint8_t v99 = vpd[99];
    auto setFlag = [imprinterFlag](uint16_t value) {
        if (imprinterFlag) *imprinterFlag = value;
    };
    if (v99 & 0x10) {
        if (v99 & 0x01) {
            type = 0x8004;
            setFlag(0);
        }
        switch (caps.t[1]) {
        case 15:
            if (v99 & 0x02) type |= 0x8004;
            break;
        case 17:
            if (v99 & 0x03) type |= 0x8004;
            break;
        default:
            // Runs after the 0x01 test, so with both bits set the flag ends at 1: byte 99 = 0x13
            // gives type 0x8484.
            if (v99 & 0x02) {
                type |= 0x0480;
                setFlag(1);
            }
            break;
        }
        if (v99 & 0x04) type |= 0x0480;
        if (v99 & 0x08) type |= 0x0480;
        return type;
    }
    const uint8_t v92 = vpd[92];
    const uint8_t v93 = vpd[93];
    // The two bytes add separate bits: byte 92 = 0x80 and byte 93 = 0x84 give 0x8001 and 0x0280,
    // together 0x8281.
    if (v92 & 0x80) type = ((v93 & 0x3) == 1 || (v93 & 0x3) == 2) ? 0x8002 : 0x8001;
    if (v93 & 0x80) type |= ((v93 & 0x0C) == 0x4 || (v93 & 0x0C) == 0x8) ? 0x0280 : 0x0180;
    return type;
}

QxEndorserPattern BuildEndorserPattern(const QxEndorserSettings& s, const QxImprinterCaps& c,
                                       uint16_t counterType, const char* deviceString) {
    QxEndorserPattern p;
    p.bytes[0] = PatternSide(s, c);
    // ucX9 is or-ed in whole, so it has to stay below 0x10 to leave the flag bits alone. Counting
    // down by 1 gives 0x21 when the other flags are clear.
    p.bytes[1] = static_cast<uint8_t>((s.ucX6 ? 0x80 : 0) | (s.ucX8 ? 0x20 : 0) |
                                      ((counterType & kQxCounterTypeEightDigits) ? 0x10 : 0) | s.ucX9);
    // The product is taken modulo 2^32 as the device expects it.
    PutBe32(&p.bytes[6], RoundUp(10u * static_cast<uint32_t>(s.lOffset)));
    p.bytes[10] = PatternStyle(s, c);
    p.bytes[12] = PatternMode(s, c);
    // The string and its NUL must fit the record.
    const std::size_t room = kQxPatternSize - kQxPatternHeadSize - 1;
    // room is 100 - 18 - 1 = 81; longer text is cut there, and a null string counts as empty.
    const std::size_t n = deviceString ? strnlen(deviceString, room) : 0;
    p.bytes[17] = static_cast<uint8_t>(n);
    if (n) std::memcpy(&p.bytes[kQxPatternHeadSize], deviceString, n);
    // Below 2 in column 3 only the 18-byte head is sent. Otherwise "AB" gives 18 + 2 + 1 = 21, its
    // NUL coming from the zeroed array.
    p.length = c.t[3] < 2 ? kQxPatternHeadSize : static_cast<uint16_t>(kQxPatternHeadSize + n + 1);
    return p;
}

QxEndorserDescriptor BuildEndorserDescriptor(const QxEndorserSettings& s, const QxImprinterCaps& c,
                                             uint16_t counterType, const char* deviceString) {
    QxEndorserDescriptor d;
    const bool wide = Wide(counterType);
    d.bytes[0] = DescriptorSide(s, c);
    uint8_t flags = s.usSide == 0 ? 0x80 : 0;
    if (DescriptorHold(s, c)) flags |= 0x40;
    if (c.t[3] >= 2 && wide) flags |= 0x20;
    d.bytes[1] = flags;
    uint32_t counter = s.ulCounter32;
    // A start of 42 becomes 100042: the last five digits stay the same.
    if (wide && deviceString && std::strstr(deviceString, "%05ud")) counter += 100000;
    PutCounter(d, counter);
    return d;
}

// Needs a complete bit pair in column 2; without one it returns false and leaves *second
// untouched. For 0x30 and 0x300 the side is the opposite of the first one's and the flags are
// written anew, while for 0x3 they are adjusted from the copy.
bool BuildSecondEndorserDescriptor(const QxEndorserDescriptor& first, const QxEndorserSettings& s,
                                   const QxImprinterCaps& c, uint16_t counterType,
                                   QxEndorserDescriptor* second) {
    const uint16_t t2 = c.t[2];
    const bool wide = Wide(counterType);
    QxEndorserDescriptor d = first;
    const bool wasSide = first.bytes[0] == kSideBit;
    if ((t2 & 0x3) == 0x3) {
        if (s.usSide == 2) {
            d.bytes[0] = 0;
            d.bytes[1] |= 0x80;
            if (s.usFlag == 0) d.bytes[1] |= 0x40;
        } else {
            d.bytes[0] = kSideBit;
            // The mask 0xB0 drops 0x40 but keeps 0x20, so the counter form stays that of the first
            // descriptor: 0xE0 becomes 0xA0.
            d.bytes[1] = static_cast<uint8_t>((d.bytes[1] & 0xB0) | 0x80);
        }
    } else if ((t2 & 0x30) == 0x30) {
        d.bytes[0] = wasSide ? 0x00 : kSideBit;
        d.bytes[1] = wasSide ? 0xC0 : 0x80;
        if (wide) d.bytes[1] |= 0x20;
    } else if ((t2 & 0x300) == 0x300) {
        d.bytes[0] = wasSide ? 0x00 : kSideBit;
        d.bytes[1] = wasSide ? 0xC0 : 0x80;
        if (wide) d.bytes[1] |= 0x20;
    } else {
        return false;
    }
    // The counter bytes stay; only their form follows the new flags.
    uint32_t counter = first.length == 6
                           ? (uint32_t(first.bytes[2]) << 24 | uint32_t(first.bytes[3]) << 16 |
                              uint32_t(first.bytes[4]) << 8 | first.bytes[5])
                           : (uint32_t(first.bytes[2]) << 8 | first.bytes[3]);
    // Has to follow the flag changes, because it picks the counter form and the length from them.
    PutCounter(d, counter);
    *second = d;
    return true;
}
