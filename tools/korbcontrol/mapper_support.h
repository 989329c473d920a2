// Small building blocks of the family mappers: switches, ranged fields and
// dropout-colour codes, each raising the flag bits of what it wrote.
#pragma once

#include "family_maps.h"
#include "image_fields.h"

namespace korb {

struct FlagBits {
    ModFlags* set;
    int k;
    uint8_t bits;
    void Raise() const { set->Raise(k, bits); }
};

// A two-state setting in one bit; inverted: the bit is set for 0.
inline int GetSwitch(BitField field, bool inverted = false) { return field.IsSet() != inverted ? 1 : 0; }
inline int SetSwitch(BitField field, int value, FlagBits flag, bool inverted = false) {
    if (value != 0 && value != 1) return 0;
    field.Set((value == 1) != inverted);
    flag.Raise();
    return 1;
}

// A field holding the value itself, accepted within [low, high].
inline int SetRanged(BitField field, int value, int low, int high, FlagBits flag) {
    if (value < low || value > high) return 0;
    field.Put(value);
    flag.Raise();
    return 1;
}

// Pre-pick: the bit set reads 2, clear reads 1; every value but 1 sets it.
inline int GetPrePick(BitField field) { return field.IsSet() ? 2 : 1; }
inline int SetPrePick(BitField field, int value, FlagBits flag) {
    field.Set(value != 1);
    flag.Raise();
    return 1;
}

// Dropout colour: setting value -> colour code (0: the value is refused).
struct DropoutCodes {
    int code[5];
};
inline int DropoutCode(const DropoutCodes& codes, int value) {
    return value >= 0 && value <= 4 ? codes.code[value] : 0;
}
inline int DropoutValue(const DropoutCodes& codes, int code) {
    for (int value = 0; value < 5; ++value) {
        if (codes.code[value] && codes.code[value] == code) return value;
    }
    return 0;
}

// The pick-retry field holds the count plus 1.
inline int SetRetryNibble(BitField field, int value, int highest, FlagBits flag) {
    if (value < 0 || value > highest) return 0;
    field.Put(value + 1);
    flag.Raise();
    return 1;
}

inline int Min(int a, int b) { return a < b ? a : b; }

// Delete-frame pairs: the four values out, or stored with both bytes' flags.
inline int LoadDelFrameInto(int first, int second, bool signedB, int& a, int& b, int& c, int& d) {
    const DelFrame f = LoadDelFrame(first, second, signedB);
    a = f.a, b = f.b, c = f.c, d = f.d;
    return 1;
}
inline int StoreDelFrameFlagged(int first, int second, bool signedB, const DelFrame& frame, FlagBits firstFlag,
                                FlagBits secondFlag) {
    if (!StoreDelFrame(first, second, frame, signedB)) return 0;
    firstFlag.Raise();
    secondFlag.Raise();
    return 1;
}

// One-byte sensor area forms with their flags.
inline int StoreAreaStartFlagged(int startByte, int value, FlagBits flag) {
    if (!StoreAreaStart(startByte, value)) return 0;
    flag.Raise();
    return 1;
}
inline int StoreAreaEndFlagged(int startByte, int widthByte, int value, FlagBits flag) {
    if (!StoreAreaEnd(startByte, widthByte, value)) return 0;
    flag.Raise();
    return 1;
}

// Sensor mode: set for 1, clear for anything else.
inline int SetSensorBit(BitField field, int value, FlagBits flag) {
    field.Set(value == 1);
    flag.Raise();
    return 1;
}

inline int SetMfIgnoreField(BitField field, int value, bool rtosForm, FlagBits flag) {
    const int coded = EncodeMfIgnore(value, rtosForm);
    if (coded < 0) return 0;
    field.Put(coded);
    flag.Raise();
    return 1;
}

}  // namespace korb
