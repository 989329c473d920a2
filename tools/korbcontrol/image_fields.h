// Reading and writing setting fields of the working EEPROM image, and the
// encodings that several family layouts share. A field is some bits of one
// byte; values that span several bytes are big-endian.
#pragma once

#include <stdint.h>

#include "active_device.h"

namespace korb {

struct BitField {
    int byte;
    uint8_t mask;  // the field's bits within the byte

    int Shift() const {
        int shift = 0;
        while (shift < 8 && !((mask >> shift) & 1)) ++shift;
        return shift;
    }
    int Get() const { return (g_byEEPData[byte] & mask) >> Shift(); }
    // Replaces the field's bits; the other bits of the byte stay.
    void Put(int value) const {
        g_byEEPData[byte] =
            static_cast<unsigned char>((g_byEEPData[byte] & ~mask) | ((value << Shift()) & mask));
    }
    bool IsSet() const { return (g_byEEPData[byte] & mask) != 0; }
    void Set(bool on) const { Put(on ? 0xFF : 0); }
};

inline BitField Bit(int byte, int bit) { return {byte, static_cast<uint8_t>(1u << bit)}; }
inline BitField WholeByte(int byte) { return {byte, 0xFF}; }

inline uint32_t Read32(int byte) {
    return uint32_t(g_byEEPData[byte]) << 24 | uint32_t(g_byEEPData[byte + 1]) << 16 |
           uint32_t(g_byEEPData[byte + 2]) << 8 | g_byEEPData[byte + 3];
}
inline void Write32(int byte, uint32_t value) {
    for (int i = 0; i < 4; ++i) g_byEEPData[byte + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}
inline int Read16(int byte) { return g_byEEPData[byte] << 8 | g_byEEPData[byte + 1]; }
inline void Write16(int byte, int value) {
    g_byEEPData[byte] = static_cast<unsigned char>(value >> 8);
    g_byEEPData[byte + 1] = static_cast<unsigned char>(value);
}

// A two-bit level field: 1 and 2 read as they are, 0 and 3 read 0.
inline int DecodeLevel(int field) { return field == 1 || field == 2 ? field : 0; }

// MF-ignore coding (bits 1-2): value 0, 1, 2 are fields 0, 2, 3; the RTOS
// form also knows value 3 as field 1.
int EncodeMfIgnore(int value, bool rtosForm);  // -1: not encoded
int DecodeMfIgnore(int field, bool rtosForm);

// Delete-frame values: four nibbles in two bytes, the first value of each
// pair in the low nibble. The ADF form holds its second value as a signed
// nibble (-7..7, negatives as 8 plus the magnitude).
struct DelFrame {
    int a, b, c, d;
};
bool StoreDelFrame(int firstByte, int secondByte, const DelFrame& frame, bool signedB);
DelFrame LoadDelFrame(int firstByte, int secondByte, bool signedB);

// One-byte sensor area forms: the start halved, the end as a width from the
// stored start (modulo 256).
bool StoreAreaStart(int startByte, int value);
bool StoreAreaEnd(int startByte, int widthByte, int value);
inline int LoadAreaStart(int startByte) { return g_byEEPData[startByte] * 2; }
inline int LoadAreaEnd(int startByte, int widthByte) {
    return (g_byEEPData[startByte] + g_byEEPData[widthByte]) * 2;
}

// Tab-crop position: (bits 7-5, bit 0) are (000, 0), (100, 0), (000, 1) for
// 0, 1, 2.
void StoreTabCrop(BitField position, BitField flag, int value);
int LoadTabCrop(BitField position, BitField flag);

}  // namespace korb
