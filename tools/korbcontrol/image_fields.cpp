/*
 * Translates setting values into the bit patterns of the working EEPROM image and back. The store
 * and load functions work directly on g_byEEPData, so each pair meets only through those bytes. A
 * store that can refuse checks its values before it writes, and leaves the image alone when it
 * answers false. No field flag is raised here; the helpers in mapper_support.h do that after a
 * successful store.
 */
#include "image_fields.h"

namespace korb {

int EncodeMfIgnore(int value, bool rtosForm) {
    switch (value) {
        case 0: return 0;
        case 1: return 2;
        case 2: return 3;
        case 3: return rtosForm ? 1 : -1;
        default: return -1;
    }
}

int DecodeMfIgnore(int field, bool rtosForm) {
    switch (field) {
        case 1: return rtosForm ? 3 : 0;
        case 2: return 1;
        case 3: return 2;
        default: return 0;
    }
}

namespace {

bool IsNibble(int value) { return value >= 0 && value <= 15; }

}  // namespace

bool StoreDelFrame(int firstByte, int secondByte, const DelFrame& frame, bool signedB) {
    int b = frame.b;
    if (signedB) {
        if (b < -7 || b > 7) return false;
        // Sign and magnitude, not two's complement: -3 is stored as 11, and LoadDelFrame gets 8 -
        // 11 = -3 back.
        if (b < 0) b = 8 - b;
    } else if (!IsNibble(b)) {
        return false;
    }
    if (!IsNibble(frame.a) || !IsNibble(frame.c) || !IsNibble(frame.d)) return false;
    g_byEEPData[firstByte] = static_cast<unsigned char>(b << 4 | frame.a);
    g_byEEPData[secondByte] = static_cast<unsigned char>(frame.d << 4 | frame.c);
    return true;
}

DelFrame LoadDelFrame(int firstByte, int secondByte, bool signedB) {
    const int first = g_byEEPData[firstByte];
    const int second = g_byEEPData[secondByte];
    int b = first >> 4;
    if (signedB && b >= 8) b = 8 - b;
    return {first & 0x0F, b, second & 0x0F, second >> 4};
}

bool StoreAreaStart(int startByte, int value) {
    if (value < 0 || value > 511) return false;
    g_byEEPData[startByte] = static_cast<unsigned char>(value / 2);
    return true;
}

bool StoreAreaEnd(int startByte, int widthByte, int value) {
    if (value < 0 || value > 511) return false;
    // Needs the start byte to be up to date. With start 300 stored as 150, an end of 500 gives 250
    // - 150 = 100, and LoadAreaEnd returns (150 + 100) * 2 = 500. Halving drops the lowest bit, so
    // 501 also reads back as 500.
    g_byEEPData[widthByte] = static_cast<unsigned char>((value / 2 - g_byEEPData[startByte]) & 0xFF);
    return true;
}

void StoreTabCrop(BitField position, BitField flag, int value) {
    // Both fields are written on every call, so going from 2 to 1 also clears the flag, which
    // LoadTabCrop tests first.
    position.Put(value == 1 ? 0b100 : 0);
    flag.Set(value == 2);
}

int LoadTabCrop(BitField position, BitField flag) {
    if (flag.IsSet()) return 2;
    return position.Get() == 0b100 ? 1 : 0;
}

}  // namespace korb
