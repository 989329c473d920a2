// Image-position corrections: decoded from the working EEPROM image into the
// offset record, and encoded back and written straight to the scanner (not
// through the merged write-back).
#include "offset_data.h"

#include <cstdint>

#include "active_device.h"
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "export_guard.h"
#include "family_maps.h"
#include "korbcontrol_exports.h"
#include "wendl_binding.h"

namespace korb {

// A pair byte: the first offset in the low nibble, the second in the high
// one, each as sign bit and three magnitude bits.
int DecodeOffsetLow(uint8_t b) { return (b & 0x08) ? -(b & 0x07) : (b & 0x07); }
// The shift brings bits 4 to 6 down before masking, and bit 7 is the sign. 0x5B gives 5 here and
// -3 from DecodeOffsetLow; a sign bit with no magnitude, as in 0x80, reads as plain 0.
int DecodeOffsetHigh(uint8_t b) { return (b & 0x80) ? -((b >> 4) & 0x07) : ((b >> 4) & 0x07); }
// Inverse of the two decoders for -7 to 7: low -3 and high 5 become 0x0B and 0x50, together 0x5B.
// Negative inputs are not masked, so -16 as low would give 0x18 and set a bit of the other offset;
// WriteOffsets runs InRange first to keep such values out.
uint8_t EncodeOffsetPair(int low, int high) {
    const int l = low >= 0 ? (low & 7) : ((-low) | 8);
    const int h = high >= 0 ? ((high & 7) << 4) : (((-high) << 4) | 0x80);
    return static_cast<uint8_t>((l | h) & 0xFF);
}
// Bit 7 is the sign and the mask picks the magnitude bits, so it has to fit the model's layout:
// 0xA8 is -40 with mask 0x3F but -8 with 0x1F.
int DecodeMagnification(uint8_t b, uint8_t mask) { return (b & 0x80) ? -(b & mask) : (b & mask); }
// Keeps six magnitude bits and leaves bit 6 clear: -5 becomes 0x85 and 40 becomes 0x28. Zero is
// written without a sign.
uint8_t EncodeMagnification(int v) {
    return static_cast<uint8_t>(v >= 0 ? (v & 0x3F) : (((-v) & 0x3F) | 0x80));
}

namespace {

// Each is the first of three consecutive pair bytes. The standard layout uses 53 to 55 for pairs
// and 56 to 57 for magnifications, the high-end one 218 to 219 for magnifications and 220 to 222
// for pairs, so either block goes out as one five-byte write.
constexpr int kStandardPair = 53, kHighEndPair = 220;
constexpr int kFeederMagnification = 56, kFlatbedMagnification = 57;

// These models share the high-end layout with HighEndSixBit, but their magnification holds five
// bits, so it reads as -31 to 31 instead of -63 to 63.
bool HighEndFiveBit() { return ModelIs({"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"}); }
bool HighEndSixBit() {
    return ModelIs({"qx-6864wu", "qx-6364wu", "qx-3244wu", "Qx-3244wu", "Qx-6564wu", "Qx-6544wu"}) || Family().IsFendri();
}

// A model accepted here is also read with the standard layout, because StandardDecode calls this.
// It must not appear in OffsetsNotEncoded as well, since WriteOffsets tests that list first and
// would refuse it.
bool StandardEncode() {
    const WendlDeviceGroup f;
    return f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() || f.IsLudra() ||
           ModelIs({"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu", "qx-3714Qwu",
                    "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"}) ||
           f.IsGorvane() || f.IsPellax() || f.IsA4FB() || f.IsTolvekME3() || f.IsZavrin5E() || f.IsOstrel() ||
           f.IsZavrin6() || f.IsZavrin6E();
}

// The standard layout also decodes six models whose offsets are not encoded.
bool StandardDecode() {
    return StandardEncode() || ModelIs({"qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-6694wu", "qx-1694wu"});
}

// Only fills the offsetsSupported flag of the record. Neither the decoding in ReadOffsets nor
// WriteOffsets asks it, so a change here does not alter which bytes are read or written.
bool OffsetsSupported() {
    const WendlDeviceGroup f;
    return f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() ||
           ModelIs({"qx-1704Rwu", "qx-1004Rwu", "qx-6704Rwu", "qx-6004wu", "qx-6864wu", "qx-6364Rwu", "qx-6694Rwu",
                    "qx-6544wu", "qx-6564wu", "Qx-3244wu", "qx-3244wu", "qx-3884wu", "Qx-3884wu", "qx-3864wu",
                    "qx-3384wu", "Qx-3384wu", "qx-1694Rwu", "qx-6476wu", "qx-3774wu", "qx-3714wu", "qx-3014wu",
                    "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu", "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu",
                    "qx-3094Qwu", "qx-144M"}) ||
           f.IsFendri() || f.IsPellax() || f.IsZavrin5E() || f.IsGorvane() || f.IsTolvekME3() || f.IsBrandor3() ||
           f.IsBrandor4() || f.IsOstrel() || f.IsNurvio() || f.IsZavrin6() || f.IsZavrin6E();
}

// Takes precedence over the flatbed flag of the device record: ReadOffsets looks at that record
// only when this returns false.
bool NoFlatbed() {
    const WendlDeviceGroup f;
    return ModelIs({"NV06", "NV94"}) ||
           ModelIs({"qx-8724", "qx-8734", "qx-8734J", "qx-8734OQ", "qx-1704Rwu", "qx-6704Rwu", "qx-1694Rwu",
                    "qx-6694Rwu", "qx-6364Rwu", "Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu", "Qx-3384wu",
                    "qx-3384wu", "qx-3774wu", "qx-3794wu", "qx-3714wu", "qx-3706wu", "qx-3714QHTwu", "qx-3796QHTwu",
                    "qx-3794QHTwu", "qx-3706QHTwu", "qx-3704QHTwu", "qx-8714", "qx-8796", "qx-8794", "qx-8706",
                    "qx-8704", "qx-8714J", "qx-8714RA", "qx-8714OQ", "qx-8794RA", "qx-8794OQ", "qx-8714HT",
                    "qx-3714Qwu", "qx-3794Qwu", "qx-834UI", "qx-824UI", "qx-834HT", "qx-824HT", "qx-8244", "qx-8294",
                    "qx-8544"}) ||
           f.IsGorvane() || f.IsBrandor3() || f.IsBrandor4() || f.IsPellax() || ModelIs({"qx-8344"}) ||
           f.IsOstrel() || f.IsNurvio() || ModelIs({"qx-2764", "qx-2764F", "qx-2784", "qx-2754"});
}

void DecodePair(uint8_t b, int32_t* low, int32_t* high) {
    *low = DecodeOffsetLow(b);
    *high = DecodeOffsetHigh(b);
}

// Big-endian and signed: the bytes 0xFF 0xF4 read as -12. It also reads the byte after the given
// position.
int16_t Word(int at) { return static_cast<int16_t>(g_byEEPData[at] << 8 | g_byEEPData[at + 1]); }
// The difference is cut to 16 bits before the division, which rounds toward zero: 30 gives 2, -30
// gives -2, and anything from -11 to 11 gives 0.
int32_t WordDifference(int a, int b) { return static_cast<int16_t>(Word(a) - Word(b)) / 12; }

// The limits are what the codes can hold, three magnitude bits for an offset and six for a
// magnification. Fields the current model does not use are tested too, so a stray value in one of
// them makes WriteOffsets refuse the whole record.
bool InRange(const OffsetData& d) {
    const int32_t offsets[] = {d.flatbedMain,    d.flatbedSub,     d.feederFrontMain, d.feederFrontSub,
                               d.feederBackMain, d.feederBackSub,  d.returnFrontMain, d.returnFrontSub,
                               d.returnBackMain, d.returnBackSub,  d.endOfPageFront,  d.endOfPageBack};
    for (int32_t v : offsets) {
        if (v < -7 || v > 7) return false;
    }
    for (int32_t v : {d.flatbedMagnification, d.feederMagnification, d.returnMagnification}) {
        if (v < -63 || v > 63) return false;
    }
    return true;
}

enum class Status { kClear, kPending, kFailed, kMissing };

// Keeps a query that returned 0 apart from a library without the function, because WriteOffsets
// leaves by different paths for the two.
Status StatusCheck() {
    auto getStatus = KORB_WENDL(wendlwc_GetStatus2);
    if (!getStatus) return Status::kMissing;
    unsigned char status[21] = {};
    if (getStatus(g_cpActiveScanner, status, sizeof status) == 0) return Status::kFailed;
    // The top bit of byte 16 is ignored: 0x80 there with byte 20 at zero still counts as clear,
    // while 0x01 counts as pending.
    if ((status[16] & 0x7F) || status[20]) return Status::kPending;
    return Status::kClear;
}

// Models whose offsets the record carries but this library does not encode.
bool OffsetsNotEncoded() {
    // The test has to come before the encoding chain in WriteOffsets. A model that matches no
    // branch there changes nothing in the image, yet would still go on to the device write.
    return ModelIs({"qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-6694wu", "qx-1694wu", "qx-3884wu",
                    "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu", "qx-6864wu", "qx-6364wu", "Qx-6564wu",
                    "Qx-6544wu", "qx-6476wu"});
}

}  // namespace

// The first matching layout decides which bytes are read, and only the fields of that layout are
// set. The others keep what the caller had in them, so a record should be initialised before the
// call. The pointer must not be null; GetOffSetData checks it.
void ReadOffsets(OffsetData* d) {
    const WendlDeviceGroup f;
    d->offsetsSupported = OffsetsSupported() ? 1 : 0;
    if (NoFlatbed()) {
        d->hasFlatbed = 0;
    } else if (g_tpMultiModelInfo && g_tpMultiModelInfo->iDevType >= 1000) {
        // The record's flag counts only for device types of 1000 and above. With a lower type or
        // no record, a flatbed is assumed.
        d->hasFlatbed = g_tpMultiModelInfo->iIsFlatbed ? 1 : 0;
    } else {
        d->hasFlatbed = 1;
    }
    // The conditional operator binds last, so the whole "or" expression selects between 1 and 0,
    // not just the family test.
    d->flatbedOnly = ModelIs({"qx-1704Rwu", "qx-6476wu", "qx-3864wu", "qx-144M"}) || f.IsLudra() ? 1 : 0;
    d->returnPathModel = f.IsNurvio() ? 1 : 0;

    const uint8_t* e = g_byEEPData;
    if (HighEndFiveBit() || HighEndSixBit()) {
        // Both groups keep their codes in the same bytes; only the width of the magnification
        // differs.
        const uint8_t mask = HighEndFiveBit() ? 0x1F : 0x3F;
        DecodePair(e[kHighEndPair], &d->feederFrontMain, &d->feederFrontSub);
        DecodePair(e[kHighEndPair + 1], &d->feederBackMain, &d->feederBackSub);
        DecodePair(e[kHighEndPair + 2], &d->flatbedMain, &d->flatbedSub);
        d->feederMagnification = DecodeMagnification(e[218], mask);
        d->flatbedMagnification = DecodeMagnification(e[219], mask);
    } else if (StandardDecode()) {
        DecodePair(e[kStandardPair], &d->feederFrontMain, &d->feederFrontSub);
        DecodePair(e[kStandardPair + 1], &d->feederBackMain, &d->feederBackSub);
        DecodePair(e[kStandardPair + 2], &d->flatbedMain, &d->flatbedSub);
        d->flatbedMagnification = DecodeMagnification(e[kFlatbedMagnification], 0x1F);
        int feeder = DecodeMagnification(e[kFeederMagnification], 0x3F);
        // Six bits are decoded, then limited to 31, or to 40 when the setting is 1 and the family
        // is one of these three. The byte 0xAD decodes to -45 and so ends as -31 or -40.
        const int limit = g_cIniInfo.ExtendScalingCorrection == 1 && (f.IsZavrin6() || f.IsZavrin6E() || f.IsPellax())
                              ? 40
                              : 31;
        if (feeder > limit) feeder = limit;
        if (feeder < -limit) feeder = -limit;
        d->feederMagnification = feeder;
    } else if (ModelIs({"qx-3774wu"})) {
        DecodePair(e[kStandardPair], &d->feederFrontMain, &d->feederFrontSub);
        DecodePair(e[kStandardPair + 1], &d->feederBackMain, &d->feederBackSub);
        // Byte 55 holds the end-of-page pair on this model, front in the low nibble and back in
        // the high one, where the standard layout has the flatbed pair.
        DecodePair(e[kStandardPair + 2], &d->endOfPageFront, &d->endOfPageBack);
        d->feederMagnification = DecodeMagnification(e[kFeederMagnification], 0x1F);
        d->flatbedMagnification = DecodeMagnification(e[kFlatbedMagnification], 0x1F);
    } else if (f.IsBrandor3() || f.IsBrandor4()) {
        DecodePair(e[kStandardPair], &d->feederFrontMain, &d->feederFrontSub);
        DecodePair(e[kStandardPair + 1], &d->feederBackMain, &d->feederBackSub);
        // This pair sits outside the block at 53 to 57.
        DecodePair(e[359], &d->endOfPageFront, &d->endOfPageBack);
        d->feederMagnification = DecodeMagnification(e[kFeederMagnification], 0x1F);
    } else if (ModelIs({"qx-6476", "qx-6476wu"})) {
        // The device-list name of this model is "qx-6476wu".
        d->flatbedSub = WordDifference(16, 76);
        d->flatbedMain = WordDifference(18, 78);
        d->feederFrontSub = WordDifference(20, 80);
        // Unlike the other three values, this one changes sign: words of 100 at 22 and 40 at 82
        // differ by 60, which is 5 steps, stored as -5.
        d->feederFrontMain = -WordDifference(22, 82);
    } else if (f.IsNurvio()) {
        DecodePair(e[kStandardPair], &d->feederFrontMain, &d->feederFrontSub);
        DecodePair(e[kStandardPair + 1], &d->feederBackMain, &d->feederBackSub);
        // Bytes 55 and 57 serve the return path here instead of the flatbed, and the back pair of
        // that path is kept apart at 374.
        DecodePair(e[kStandardPair + 2], &d->returnFrontMain, &d->returnFrontSub);
        DecodePair(e[374], &d->returnBackMain, &d->returnBackSub);
        d->feederMagnification = DecodeMagnification(e[kFeederMagnification], 0x1F);
        d->returnMagnification = DecodeMagnification(e[kFlatbedMagnification], 0x1F);
    } else {
        // For models with no known layout, offsets and magnifications are cleared so that no stale
        // values remain. The two end-of-page fields are not among those cleared.
        d->flatbedMain = d->flatbedSub = d->feederFrontMain = d->feederFrontSub = d->feederBackMain =
            d->feederBackSub = d->returnFrontMain = d->returnFrontSub = d->returnBackMain = d->returnBackSub = 0;
        d->flatbedMagnification = d->feederMagnification = d->returnMagnification = 0;
    }
    // The password flag turns this off even on models that have the end-of-page pair.
    d->endOfPageSupported = (ModelIs({"qx-3774wu"}) || f.IsBrandor3() || f.IsBrandor4()) && !g_bPwdProtect ? 1 : 0;
}

// Works in two stages: the record is encoded into the working image, then the changed range is
// sent from that image. The image has already changed by the time the scanner is asked, so a later
// 0 or 2 does not mean that it still holds the old codes.
int WriteOffsets(const OffsetData* d) {
    const WendlDeviceGroup f;
    // Values the codes cannot hold, and models whose offsets are not encoded
    // here, are refused before anything changes.
    if (!InRange(*d) || OffsetsNotEncoded()) return 0;
    uint8_t* e = g_byEEPData;
    // Shared by the four layouts that begin at byte 53; only what bytes 55 to 57 mean differs
    // between them.
    auto feederPairs = [&] {
        e[kStandardPair] = EncodeOffsetPair(d->feederFrontMain, d->feederFrontSub);
        e[kStandardPair + 1] = EncodeOffsetPair(d->feederBackMain, d->feederBackSub);
    };
    if (StandardEncode()) {
        feederPairs();
        e[kStandardPair + 2] = EncodeOffsetPair(d->flatbedMain, d->flatbedSub);
        e[kFeederMagnification] = EncodeMagnification(d->feederMagnification);
        e[kFlatbedMagnification] = EncodeMagnification(d->flatbedMagnification);
        g_qx3794modFlags.SetWord(24, 1);
    } else if (ModelIs({"qx-3774wu"})) {
        feederPairs();
        e[kStandardPair + 2] = EncodeOffsetPair(d->endOfPageFront, d->endOfPageBack);
        e[kFeederMagnification] = EncodeMagnification(d->feederMagnification);
        e[kFlatbedMagnification] = EncodeMagnification(d->flatbedMagnification);
        g_qx3794modFlags.SetWord(24, 1);
    } else if (f.IsBrandor3() || f.IsBrandor4()) {
        feederPairs();
        e[kFeederMagnification] = EncodeMagnification(d->feederMagnification);
        e[359] = EncodeOffsetPair(d->endOfPageFront, d->endOfPageBack);
        g_qx3794modFlags.SetWord(24, 1);
        g_qx3794modFlags.SetWord(28, 1);
    } else if (f.IsNurvio()) {
        feederPairs();
        e[kStandardPair + 2] = EncodeOffsetPair(d->returnFrontMain, d->returnFrontSub);
        e[374] = EncodeOffsetPair(d->returnBackMain, d->returnBackSub);
        e[kFeederMagnification] = EncodeMagnification(d->feederMagnification);
        e[kFlatbedMagnification] = EncodeMagnification(d->returnMagnification);
        g_qx3794modFlags.SetWord(24, 1);
    } else if (f.IsFendri()) {
        // Only the feeder values are encoded. Bytes 219 and 222 keep what the image already holds,
        // although the five-byte write from 218 sends them too.
        e[kHighEndPair] = EncodeOffsetPair(d->feederFrontMain, d->feederFrontSub);
        e[kHighEndPair + 1] = EncodeOffsetPair(d->feederBackMain, d->feederBackSub);
        e[218] = EncodeMagnification(d->feederMagnification);
    }

    StartDeviceExclusive(g_cpActiveScanner);
    auto write = KORB_WENDL(wendlwc_WriteEEPROM);
    if (!write) {
        EndDeviceExclusive(g_cpActiveScanner);
        return 0;
    }
    // One offset serves as the position in the image and as the address on the scanner, so the
    // image has to mirror the scanner's memory byte for byte.
    auto writeAt = [&](unsigned short offset, unsigned short length) {
        return write(g_cpActiveScanner, g_byEEPData + offset, length, offset) != 0;
    };
    // The models that check the scanner is idle first; a failed query
    // still commits, as after a failed write.
    bool ok = true;
    if (ModelIs({"qx-2414"}) || f.IsOstrel() || f.IsZavrin6Net()) {
        switch (StatusCheck()) {
            case Status::kPending: return 2;
            case Status::kMissing:
                // Nothing is written without knowing the scanner is idle.
                EndDeviceExclusive(g_cpActiveScanner);
                return 0;
            case Status::kFailed: ok = false; break;
            case Status::kClear: break;
        }
    }
    if (!ok) {
        // nothing written
    } else if (ModelIs({"qx-8494"}) || ModelIs({"qx-2414"})) {
        // Byte 359 lies outside the five-byte block and needs a write of its own, which is skipped
        // if the first one fails.
        ok = writeAt(53, 5) && writeAt(359, 1);
    } else if (f.IsNurvio()) {
        ok = writeAt(53, 5) && writeAt(374, 1);
    } else if (f.IsFendri()) {
        // Covers 218 to 222, that is both magnifications and the three pairs.
        ok = writeAt(218, 5);
    } else {
        ok = writeAt(53, 5);
    }
    // Reached after a failed write as well. A library without this function is tolerated, and the
    // result of the call does not affect the return value.
    if (auto lock = KORB_WENDL(wendlwc_LockEEPROM)) lock(g_cpActiveScanner);
    EndDeviceExclusive(g_cpActiveScanner);
    return ok ? 1 : 0;
}

}  // namespace korb

extern "C" {

void GetOffSetData(OffsetData* data) {
    if (!data) return;
    korb::OnActiveDevice([data] { korb::ReadOffsets(data); });
}

// A null record gives 0, the same result as a refused write.
int SetOffSetData(OffsetData* data) {
    if (!data) return 0;
    return korb::OnActiveDevice(0, [data] { return korb::WriteOffsets(data); });
}

}  // extern "C"
