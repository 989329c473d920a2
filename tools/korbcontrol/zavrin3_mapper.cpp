// Settings of the QX3794 layout (Zavrin-3, Zavrin-4, Brandor, Paxtel-2 and
// Duvelmarkon devices).
#include <cstring>

#include "device_group.h"
#include "family_mappers.h"
#include "mapper_support.h"

namespace korb {
namespace {

// Bits at index k of g_qx3794modFlags. The setters that store a value hand over or raise such a
// flag, and the getter has no part in it.
FlagBits Flag(int k, uint8_t bits) { return {&g_qx3794modFlags, k, bits}; }

const DropoutCodes kDropout = {{2, 4, 1, 0, 7}};
// Position and mask. The mode uses bits 3 and 4 of byte 29 and the length bits 0 and 1, so the two
// share the byte without overlapping.
const BitField kDoubleFeedMode = {29, 0x18};
const BitField kDoubleFeedLength = {29, 0x03};
const BitField kMfIgnore = {328, 0x06};
const BitField kManualTimeout = {344, 0x1F};
const BitField kPickRetry = {329, 0x0F};
const BitField kDetectionLevel = {345, 0x03};
const BitField kPowerSwitch = {220, 0xC0};
constexpr int kAreaStart = 225, kAreaWidth = 227;

// Compares as text, character by character, so the letter outranks the digits after it: "0C31" and
// "0D00" reach "0C30", "0B99" does not.
bool FirmwareAtLeast(const char* level) {
    // One byte longer than the firmware field and zero-filled, so strcmp finds an end even when
    // the field has no terminator.
    char version[sizeof g_Zavrin3FirmVer + 1] = {};
    std::memcpy(version, g_Zavrin3FirmVer, sizeof g_Zavrin3FirmVer);
    return std::strcmp(version, level) >= 0;
}

}  // namespace

int Zavrin3Mapper::GetDoubleFeedMode() const { return kDoubleFeedMode.Get(); }
int Zavrin3Mapper::SetDoubleFeedMode(int value) { return SetRanged(kDoubleFeedMode, value, 0, 3, Flag(2, 0x06)); }

int Zavrin3Mapper::GetDoubleFeedChkLengh() const { return DecodeLevel(kDoubleFeedLength.Get()); }
// The two-bit field could hold 3, but values are accepted from 0 to 2.
int Zavrin3Mapper::SetDoubleFeedChkLengh(int value) {
    return SetRanged(kDoubleFeedLength, value, 0, 2, Flag(2, 0x01));
}

int Zavrin3Mapper::GetDropoutColor() const { return DropoutValue(kDropout, g_byEEPData[322] & 0x0F); }
// Writes the code three times: into both halves of byte 322 and the low half of byte 323. Code 4
// makes byte 322 0x44, and the getter reads just its low half, 4.
int Zavrin3Mapper::SetDropoutColor(int value) {
    const int code = DropoutCode(kDropout, value);
    // Leaves before any byte or flag is touched, so a refused value changes nothing.
    if (!code) return 0;
    g_byEEPData[322] = static_cast<unsigned char>(code << 4 | code);
    BitField{323, 0x0F}.Put(code);
    // Three flag bits go up for the three copies: two at index 11, one at index 12.
    Flag(11, 0x03).Raise();
    Flag(12, 0x01).Raise();
    return 1;
}

int Zavrin3Mapper::GetPrePickMode() const { return GetPrePick(Bit(52, 4)); }
int Zavrin3Mapper::SetPrePickMode(int value) { return SetPrePick(Bit(52, 4), value, Flag(5, 0x01)); }

int Zavrin3Mapper::GetDelFrameADF(int& a, int& b, int& c, int& d) const {
    return LoadDelFrameInto(43, 50, true, a, b, c, d);
}
// The positions 43 and 50 and the true must stay the same as in GetDelFrameADF, or the values
// would be read from somewhere other than where they were stored.
int Zavrin3Mapper::SetDelFrameADF(int a, int b, int c, int d) {
    return StoreDelFrameFlagged(43, 50, true, {a, b, c, d}, Flag(3, 0x03), Flag(4, 0x03));
}

int Zavrin3Mapper::GetDelFrameFB(int& a, int& b, int& c, int& d) const {
    return LoadDelFrameInto(27, 28, false, a, b, c, d);
}
int Zavrin3Mapper::SetDelFrameFB(int a, int b, int c, int d) {
    return StoreDelFrameFlagged(27, 28, false, {a, b, c, d}, Flag(0, 0x03), Flag(1, 0x03));
}

// The unnamed sensor argument is ignored here and in the area methods below, so every sensor
// number reaches the same setting.
int Zavrin3Mapper::GetSensorMode(int) const { return GetSwitch(Bit(224, 7)); }
int Zavrin3Mapper::SetSensorMode(int, int value) { return SetSensorBit(Bit(224, 7), value, Flag(8, 0x01)); }

int Zavrin3Mapper::GetSensorAreaStart(int) const { return LoadAreaStart(kAreaStart); }
int Zavrin3Mapper::SetSensorAreaStart(int, int value) { return StoreAreaStartFlagged(kAreaStart, value, Flag(9, 0x01)); }

int Zavrin3Mapper::GetSensorAreaEnd(int) const { return LoadAreaEnd(kAreaStart, kAreaWidth); }
// Gets both the start and the width position, as the getter does, while the start methods need
// only the start.
int Zavrin3Mapper::SetSensorAreaEnd(int, int value) {
    return StoreAreaEndFlagged(kAreaStart, kAreaWidth, value, Flag(10, 0x01));
}

int Zavrin3Mapper::GetMFignore() const { return DecodeMfIgnore(kMfIgnore.Get(), false); }
int Zavrin3Mapper::SetMFignore(int value) { return SetMfIgnoreField(kMfIgnore, value, false, Flag(13, 0x01)); }

int Zavrin3Mapper::GetScanBtn() const { return 1; }
// Accepts any value and reports success, but stores nothing and raises no flag; the getter stays
// at 1.
int Zavrin3Mapper::SetScanBtn(int) { return 1; }

int Zavrin3Mapper::GetMFinital() const { return GetSwitch(Bit(328, 6)); }
// Byte 328 is shared: bits 1 and 2 hold the MF ignore field, bit 6 this switch and bit 7 the MF
// memory switch. Their flags share index 13 too, as 0x01, 0x08 and 0x10.
int Zavrin3Mapper::SetMFinital(int value, int) { return SetSwitch(Bit(328, 6), value, Flag(13, 0x08)); }

int Zavrin3Mapper::GetMFmemory() const { return GetSwitch(Bit(328, 7), true); }
int Zavrin3Mapper::SetMFmemory(int value) { return SetSwitch(Bit(328, 7), value, Flag(13, 0x10), true); }

// A stored 0 stands for "not set" and reads as the model's default, 10 or 20. Setting 0 is allowed
// and so brings the default back.
int Zavrin3Mapper::GetADDR_PR_Counter() const {
    if (g_byEEPData[41]) return g_byEEPData[41];
    return ModelIs({"qx-3774wu"}) ? 10 : 20;
}
int Zavrin3Mapper::SetADDR_PR_Counter(int value) { return SetRanged(WholeByte(41), value, 0, 255, Flag(6, 0x01)); }

int Zavrin3Mapper::GetADDR_BR_Counter() const {
    if (g_byEEPData[42]) return g_byEEPData[42];
    return ModelIs({"qx-3774wu"}) ? 5 : 20;
}
int Zavrin3Mapper::SetADDR_BR_Counter(int value) { return SetRanged(WholeByte(42), value, 0, 255, Flag(7, 0x01)); }

// The field can hold up to 31 although the setter stops at 12, so the result is capped by the
// caller's bound: a stored 15 with bound 10 reads 10.
int Zavrin3Mapper::GetManualTimeout(int bound) const { return Min(bound, kManualTimeout.Get()); }
int Zavrin3Mapper::SetManualTimeout(int value) {
    // The whole five-bit field: a stale bit 4 would read back 16 more.
    return SetRanged(kManualTimeout, value, 0, 12, Flag(17, 0x01));
}

// The stored number is one more than the result: 8 with bound 12 reads 7. A stored 15 is cut to 12
// and reads 11, the highest value the setter takes.
int Zavrin3Mapper::GetPickRetry(int bound) const {
    const int limit = Min(bound, 12);
    const int n = kPickRetry.Get();
    // Nothing stored: the default goes through the same cap and subtraction, so with bound 12 it
    // reads 2 on qx-3774wu and 6 on other models.
    if (n == 0) return Min(limit, ModelIs({"qx-3774wu"}) ? 3 : 7) - 1;
    return Min(n, limit) - 1;
}
int Zavrin3Mapper::SetPickRetry(int value) { return SetRetryNibble(kPickRetry, value, 11, Flag(14, 0x01)); }

int Zavrin3Mapper::GetPaperProtection() const { return GetSwitch(Bit(337, 1)); }
int Zavrin3Mapper::SetPaperProtection(int value) { return SetSwitch(Bit(337, 1), value, Flag(15, 0x01)); }

int Zavrin3Mapper::GetPPDetectionLevel() const { return DecodeLevel(kDetectionLevel.Get()); }
int Zavrin3Mapper::SetPPDetectionLevel(int value) {
    return SetRanged(kDetectionLevel, value, 0, 2, Flag(18, 0x01));
}

// The field arrives shifted down to two bits. 0b10 reads 1, 0b00 and 0b01 read 0, and 0b11 depends
// on the device.
int Zavrin3Mapper::GetPowerSWControl() const {
    switch (kPowerSwitch.Get()) {
        case 0b10: return 1;
        case 0b11: break;
        default: return 0;
    }
    // Both bits: only firmware and models that know the third state read 2.
    if (ModelIs({"qx-3714wu", "qx-3014wu", "qx-3794Cwu", "qx-3094Cwu"})) return FirmwareAtLeast("0C30") ? 2 : 0;
    // A lower threshold than for the models above: "0B00" is enough here but not there.
    if (ModelIs({"qx-3794wu", "qx-3094wu"})) return FirmwareAtLeast("0A30") ? 2 : 0;
    if (ModelIs({"qx-3706wu", "qx-3006wu", "qx-3774wu"})) return 2;
    if (Family().IsZavrin4LA() || Family().IsDuvelmarkon()) return 2;
    if (ModelIs({"qx-3714Qwu", "qx-3704Qwu", "qx-3794Qwu", "qx-3094Qwu"})) return 2;
    return 0;
}
// Does not look at the model or firmware, so a 2 can be stored with success and still read back as
// 0 on a device without the third state.
int Zavrin3Mapper::SetPowerSWControl(int value) {
    // Indexed by the value: 2 becomes 0b11, which sets both top bits of byte 220. The range check
    // has to come before the lookup.
    static const int kFields[] = {0b00, 0b10, 0b11};
    if (value < 0 || value > 2) return 0;
    kPowerSwitch.Put(kFields[value]);
    Flag(19, 0x02).Raise();
    return 1;
}

int Zavrin3Mapper::GetFeedMode() const { return GetSwitch(Bit(336, 7)); }
int Zavrin3Mapper::SetFeedMode(int value) { return SetSwitch(Bit(336, 7), value, Flag(20, 0x01)); }

}  // namespace korb
