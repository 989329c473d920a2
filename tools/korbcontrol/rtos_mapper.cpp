// Settings of the RTOS layout, shared by every RTOS family.
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "family_mappers.h"
#include "mapper_support.h"
#include "product_tables.h"

namespace korb {
namespace {

// Reads and writes the scanner settings at their places in the EEPROM image g_byEEPData. A getter
// decodes bits or words of the image and replaces what it can't use by a default; a setter encodes
// the value, writes it and raises the matching bits of g_RTOSmodFlags through Flag. Most setters
// answer 0 for a refused value and 1 for an accepted one, which the caller uses to decide whether
// the image counts as modified. Where families differ, the device group picks the byte. The USB
// speed and pick pressure settings also use g_CDevSetCtrl.
FlagBits Flag(int k, uint8_t bits) { return {&g_RTOSmodFlags, k, bits}; }

const DropoutCodes kDropout = {{2, 4, 1, 8, 7}};
// Get and Put work on the field moved down to bit 0, so mask 0x18 stands for values 0 to 3.
const BitField kDoubleFeedMode = {271, 0x18};
const BitField kDoubleFeedLength = {271, 0x03};
const BitField kMfIgnore = {299, 0x06};
const BitField kManualTimeout = {295, 0x1F};
const BitField kPickRetry = {270, 0x0F};
const BitField kPowerSwitch = {220, 0xC0};
const BitField kPickPressure = {364, 0x03};
const BitField kTabCrop = {160, 0xE0};
constexpr int kAreaStart = 274, kAreaWidth = 280;
constexpr int kCounterUnit = 10000;
constexpr int kCleaningUnit = 1000;

// A counter stored in units of 10,000 sheets; out of range reads the
// family's default.
int LoadCounter(int byte, int fallbackValue) {
    const int32_t v = static_cast<int32_t>(Read32(byte));
    // The signed reading matters: 0xFFFFFFFF becomes -1 and falls to the default. The division
    // drops the rest, so 200,000 gives 20 and 25,000 gives 2.
    return v >= kCounterUnit && v <= 255 * kCounterUnit ? v / kCounterUnit : DeviceValue(fallbackValue);
}

void StoreCounter(int byte, int value, FlagBits flag) {
    // A value of 0 is stored as 0, which LoadCounter then answers with the family's default.
    Write32(byte, static_cast<uint32_t>(value) * kCounterUnit);
    flag.Raise();
}

// The level forms of the paper-protection detection: bits 0-1 of a byte.
struct LevelForm {
    int byte;
    FlagBits flag;
    bool twoOnly;  // the 376 form knows only 0 (00) and 2 (01)
};

// Inverse of StoreLevel. In the three-level form 01 is level 1 and 11 is level 2; the unused
// pattern 10 reads as 0.
int LoadLevel(const LevelForm& form) {
    const int field = g_byEEPData[form.byte] & 0x03;
    if (form.twoOnly) return field == 1 ? 2 : 0;
    return field == 1 ? 1 : field == 3 ? 2 : 0;
}

void StoreLevel(const LevelForm& form, int value) {
    int field = -1;
    if (form.twoOnly) {
        field = value == 0 ? 0 : value == 2 ? 1 : -1;
    } else {
        field = value == 0 ? 0 : value == 1 ? 1 : value == 2 ? 3 : -1;
    }
    // An unknown level leaves the two bits as they are, yet the flag below is raised. Level 2 is
    // stored as 11 in the 290 and 335 forms and as 01 in the 376 form.
    if (field >= 0) BitField{form.byte, 0x03}.Put(field);
    form.flag.Raise();
}

// The form a detection-level index uses on the active family; false for an
// index the family does not have.
bool LevelFormFor(int index, LevelForm* form) {
    const LevelForm form290 = {290, Flag(19, 0x01), false};
    const LevelForm form335 = {335, Flag(49, 0x01), false};
    const LevelForm form376 = {376, Flag(63, 0x01), true};
    // These two families have a single form, so index is ignored for them. Elsewhere 0, 1 and 2
    // pick bytes 290, 335 and 376, and on false *form is left unchanged.
    if (Family().IsZavrin5E()) {
        *form = form290;
    } else if (Family().IsZavrin6E()) {
        *form = form376;
    } else if (index >= 0 && index <= 2) {
        const LevelForm forms[] = {form290, form335, form376};
        *form = forms[index];
    } else {
        return false;
    }
    return true;
}

}  // namespace

int RTOSMapper::GetDoubleFeedMode() const { return kDoubleFeedMode.Get(); }
int RTOSMapper::SetDoubleFeedMode(int value) { return SetRanged(kDoubleFeedMode, value, 0, 3, Flag(2, 0x06)); }

int RTOSMapper::GetDoubleFeedChkLengh() const { return DecodeLevel(kDoubleFeedLength.Get()); }
// Shares byte 271 and flag entry 2 with the mode above; the mode raises 0x06 and the length 0x01,
// so each change can be told apart.
int RTOSMapper::SetDoubleFeedChkLengh(int value) { return SetRanged(kDoubleFeedLength, value, 0, 2, Flag(2, 0x01)); }

int RTOSMapper::GetDropoutColor() const { return DropoutValue(kDropout, g_byEEPData[296] & 0x0F); }
int RTOSMapper::SetDropoutColor(int value) {
    const int code = DropoutCode(kDropout, value);
    if (!code) return 0;
    // The code goes into both halves of the byte: code 4 gives 0x44. The getter reads the low half
    // alone.
    g_byEEPData[296] = static_cast<unsigned char>(code << 4 | code);
    BitField{297, 0x0F}.Put(code);
    Flag(12, 0x03).Raise();
    Flag(13, 0x01).Raise();
    if (Family().IsNurvio()) {
        // For value 3 the high half of byte 297 keeps its old content, but its flag is raised all
        // the same.
        if (value != 3) BitField{297, 0xF0}.Put(code);
        Flag(13, 0x02).Raise();
    }
    return 1;
}

int RTOSMapper::GetPrePickMode() const { return GetPrePick(Bit(329, 3)); }
int RTOSMapper::SetPrePickMode(int value) { return SetPrePick(Bit(329, 3), value, Flag(5, 0x01)); }

int RTOSMapper::GetDelFrameADF(int& a, int& b, int& c, int& d) const {
    return LoadDelFrameInto(264, 263, true, a, b, c, d);
}
int RTOSMapper::SetDelFrameADF(int a, int b, int c, int d) {
    return StoreDelFrameFlagged(264, 263, true, {a, b, c, d}, Flag(3, 0x03), Flag(4, 0x03));
}

int RTOSMapper::GetDelFrameFB(int& a, int& b, int& c, int& d) const {
    return LoadDelFrameInto(266, 265, false, a, b, c, d);
}
int RTOSMapper::SetDelFrameFB(int a, int b, int c, int d) {
    return StoreDelFrameFlagged(266, 265, false, {a, b, c, d}, Flag(0, 0x03), Flag(1, 0x03));
}

// The sensor number is ignored: this layout has one mode bit and one area for whichever sensor is
// asked for.
int RTOSMapper::GetSensorMode(int) const { return GetSwitch(Bit(284, 5)); }
int RTOSMapper::SetSensorMode(int, int value) { return SetSensorBit(Bit(284, 5), value, Flag(9, 0x04)); }

// Positions are stored in units of two, so an odd value loses its last step: 301 is stored as 150
// and reads back as 300.
int RTOSMapper::GetSensorAreaStart(int) const { return (Read16(kAreaStart) * 2) & 0xFFFF; }
int RTOSMapper::SetSensorAreaStart(int, int value) {
    Write16(kAreaStart, (value / 2) & 0xFFFF);
    Flag(10, 0x03).Raise();
    return 1;
}

int RTOSMapper::GetSensorAreaEnd(int) const { return ((Read16(kAreaStart) + Read16(kAreaWidth)) * 2) & 0xFFFF; }
int RTOSMapper::SetSensorAreaEnd(int, int value) {
    // The end is kept as a width from the stored start, so set the start first. Start 100 and end
    // 500 store 50 and 200; moving the start to 200 later makes the end read 600. An end before
    // the start wraps within 16 bits and still reads back right.
    Write16(kAreaWidth, (value / 2 - Read16(kAreaStart)) & 0xFFFF);
    Flag(11, 0x03).Raise();
    return 1;
}

int RTOSMapper::GetMFignore() const { return DecodeMfIgnore(kMfIgnore.Get(), true); }
int RTOSMapper::SetMFignore(int value) { return SetMfIgnoreField(kMfIgnore, value, true, Flag(14, 0x01)); }

int RTOSMapper::GetScanBtn() const { return 1; }
// Writes nothing, but the 1 counts as accepted, so CDevSetCtrl marks the image as modified.
int RTOSMapper::SetScanBtn(int) { return 1; }

int RTOSMapper::GetMFinital() const { return GetSwitch(Bit(299, 6)); }
int RTOSMapper::SetMFinital(int value, int) { return SetSwitch(Bit(299, 6), value, Flag(14, 0x08)); }

int RTOSMapper::GetMFmemory() const { return GetSwitch(Bit(299, 7), true); }
// Getter and setter pass the same last argument; the two must be changed together or a stored
// value would read back differently.
int RTOSMapper::SetMFmemory(int value) { return SetSwitch(Bit(299, 7), value, Flag(14, 0x10), true); }

int RTOSMapper::GetADDR_PR_Counter() const { return LoadCounter(468, DDV_PICK_ROLLER_LIFE_DEFAULT); }
int RTOSMapper::SetADDR_PR_Counter(int value) {
    // 255 is also the largest count LoadCounter accepts, so a larger one could not be read back.
    if (value < 0 || value > 255) return 0;
    StoreCounter(468, value, Flag(7, 0x0F));
    return 1;
}

int RTOSMapper::GetADDR_BR_Counter() const { return LoadCounter(464, DDV_ROLLER_LIFE_DEFAULT); }
int RTOSMapper::SetADDR_BR_Counter(int value) {
    if (value < 0 || value > 255) return 0;
    StoreCounter(464, value, Flag(8, 0x0F));
    return 1;
}

int RTOSMapper::GetADDR_SP_Counter() const { return LoadCounter(452, DDV_ROLLER_LIFE_DEFAULT); }
int RTOSMapper::SetADDR_SP_Counter(int value) {
    StoreCounter(452, value, Flag(6, 0x0F));
    return 1;
}

int RTOSMapper::GetADDR_SR_Counter() const { return LoadCounter(460, DDV_ROLLER_LIFE_DEFAULT); }
int RTOSMapper::SetADDR_SR_Counter(int value) {
    StoreCounter(460, value, Flag(30, 0x0F));
    return 1;
}

// May return bound itself, unlike GetManualFeedTimeSetting, which reads the same five bits. With
// bound 13 and field 20 this gives 13, the other 12.
int RTOSMapper::GetManualTimeout(int bound) const { return Min(bound, kManualTimeout.Get()); }
int RTOSMapper::SetManualTimeout(int value) { return SetRanged(kManualTimeout, value, 0, 12, Flag(18, 0x01)); }

int RTOSMapper::GetManualFeedTimeSetting(int bound) const {
    const int field = kManualTimeout.Get();
    return field < bound ? field : bound - 1;
}
// Writes the same field and flag as SetManualTimeout with a wider range, so each of the two
// setters overwrites the other's value.
int RTOSMapper::SetManualFeedTimeSetting(int value) {
    // The whole five-bit field on every family: a stale bit 4 would read
    // back 16 more.
    return SetRanged(kManualTimeout, value, 0, 26, Flag(18, 0x01));
}

int RTOSMapper::GetManualFeedSetting() const { return GetSwitch(Bit(295, 5)); }
int RTOSMapper::SetManualFeedSetting(int value) { return SetSwitch(Bit(295, 5), value, Flag(18, 0x02)); }

int RTOSMapper::GetPickRetry(int bound) const {
    static int defCount = 3;
    const WendlDeviceGroup family;
    defCount = family.IsBrandor3() || family.IsBrandor4() || family.IsNurvio() ? 4 : 3;
    const int limit = Min(bound, 12);
    const int n = kPickRetry.Get();
    // The field holds a count and the result is that count minus 1. Field 5 with bound 12 gives 4.
    // Zero, or a count above bound, falls back to the default of 3 or 4, itself cut to the limit.
    if (n == 0 || bound < n) return Min(defCount, limit) - 1;
    return Min(n, limit) - 1;
}
int RTOSMapper::SetPickRetry(int value) { return SetRetryNibble(kPickRetry, value, 11, Flag(15, 0x01)); }

int RTOSMapper::GetPaperProtection() const {
    const bool p = Bit(334, 1).IsSet();
    const bool q = Bit(376, 3).IsSet();
    const bool r = Bit(289, 1).IsSet();
    const WendlDeviceGroup family;
    // The order of tests counts: the single-switch families leave here, before the two-bit tables
    // below.
    if (family.IsZavrin5E()) return r;
    if (family.IsZavrin6E()) return q;
    if (family.IsNurvio()) return GetSwitch(Bit(506, 0));
    if (family.IsZavrin6()) return q ? (p ? 2 : 0) : (p ? 5 : 4);
    // Two independent bits make four modes: R alone is 0, neither is 1, both are 2, P alone is 3.
    // SetPaperProtection has the reverse table, and the two must stay in step.
    return r ? (p ? 2 : 0) : (p ? 3 : 1);
}
int RTOSMapper::SetPaperProtection(int value) {
    const WendlDeviceGroup family;
    // Families with one switch: other values write nothing but still count.
    auto single = [value](BitField field, FlagBits flag) {
        if (value == 0 || value == 1) field.Set(value == 1);
        flag.Raise();
        return 1;
    };
    if (family.IsZavrin5E()) return single(Bit(289, 1), Flag(16, 0x01));
    if (family.IsZavrin6E()) return single(Bit(376, 3), Flag(63, 0x02));
    if (family.IsNurvio()) return single(Bit(506, 0), Flag(66, 0x01));
    bool p = false, other = false;
    if (family.IsZavrin6()) {
        // (P, Q) for 0, 2, 4, 5.
        switch (value) {
            case 0: p = false, other = true; break;
            case 2: p = true, other = true; break;
            case 4: p = false, other = false; break;
            case 5: p = true, other = false; break;
            default: return 0;
        }
        Bit(334, 1).Set(p);
        Bit(376, 3).Set(other);
        // Each byte has its own flag: entry 48 goes with byte 334 and entry 63 with byte 376,
        // where 0x01 belongs to the detection level.
        Flag(48, 0x01).Raise();
        Flag(63, 0x02).Raise();
        return 1;
    }
    if (value < 0 || value > 3) return 0;
    // (P, R) for 0 to 3.
    p = value >= 2;
    other = value == 0 || value == 2;
    Bit(334, 1).Set(p);
    Bit(289, 1).Set(other);
    Flag(16, 0x01).Raise();
    Flag(48, 0x01).Raise();
    return 1;
}

int RTOSMapper::GetPPDetectionLevel(int index) {
    LevelForm form{0, Flag(0, 0), false};
    return LevelFormFor(index, &form) ? LoadLevel(form) : 0;
}
int RTOSMapper::SetPPDetectionLevel(int value, int index) {
    LevelForm form{0, Flag(0, 0), false};
    if (!LevelFormFor(index, &form)) return 0;
    StoreLevel(form, value);
    // Tells that the index had a form, not that the level was known; StoreLevel drops unknown
    // levels without a word.
    return 1;
}

int RTOSMapper::GetPowerSWControl() const {
    switch (kPowerSwitch.Get()) {
        case 0b10: return 1;
        case 0b11: return 2;
        // Patterns 00 and 01 both read as 0; the setter writes only 00, 10 and 11.
        default: return 0;
    }
}
int RTOSMapper::SetPowerSWControl(int value) {
    static const int kFields[] = {0b00, 0b10, 0b11};
    if (value < 0 || value > 2) return 0;
    kPowerSwitch.Put(kFields[value]);
    Flag(20, 0x02).Raise();
    return 1;
}

int RTOSMapper::GetLowPowerMode() const { return GetSwitch(Bit(220, 1), true); }
int RTOSMapper::SetLowPowerMode(int value) { return SetSwitch(Bit(220, 1), value, Flag(20, 0x08), true); }

int RTOSMapper::GetStartupMode() const { return GetSwitch(Bit(220, 0)); }
int RTOSMapper::SetStartupMode(int value) { return SetSwitch(Bit(220, 0), value, Flag(20, 0x01)); }

int RTOSMapper::GetFeedMode() const { return GetSwitch(Bit(341, 7)); }
int RTOSMapper::SetFeedMode(int value) { return SetSwitch(Bit(341, 7), value, Flag(21, 0x01)); }

int RTOSMapper::GetLowSpeedFeedMode() const { return GetSwitch(Bit(341, 6), true); }
int RTOSMapper::SetLowSpeedFeedMode(int value) { return SetSwitch(Bit(341, 6), value, Flag(21, 0x02), true); }

int RTOSMapper::GetStackingControl() const { return GetSwitch(Bit(341, 5), true); }
int RTOSMapper::SetStackingControl(int value) { return SetSwitch(Bit(341, 5), value, Flag(21, 0x04), true); }

int RTOSMapper::GetEcoMode() const { return GetSwitch(Bit(341, 4), true); }
int RTOSMapper::SetEcoMode(int value) { return SetSwitch(Bit(341, 4), value, Flag(21, 0x08), true); }

int RTOSMapper::GetOverScanControlOnOff() const { return GetSwitch(Bit(342, 3)); }
int RTOSMapper::SetOverScanControlOnOff(int value) {
    // Fails with -1 instead of 0, so a caller must compare with 1; a plain truth test would take
    // the refusal for success.
    return SetSwitch(Bit(342, 3), value, Flag(22, 0x01)) ? 1 : -1;
}

int RTOSMapper::GetCleaningTerms() const {
    // Example: 0xF0004E20 is cut to 0x4E20 = 20,000 and gives 20. The setter clears the high
    // nibble, as 255,000 needs far fewer bits.
    const uint32_t v = Read32(472) & 0x0FFFFFFF;  // the high nibble does not count
    return v >= kCleaningUnit && v <= 255u * kCleaningUnit ? static_cast<int>(v / kCleaningUnit)
                                                            : DeviceValue(DDV_CLEANING_TERM_DEFAULT);
}
int RTOSMapper::SetCleaningTerms(int value) {
    if (value < 1 || value > 255) return 0;
    Write32(472, static_cast<uint32_t>(value) * kCleaningUnit);
    Flag(25, 0x0F).Raise();
    return 1;
}

int RTOSMapper::GetTatesujiDetection() const { return GetSwitch(Bit(339, 7), true); }
int RTOSMapper::SetTatesujiDetection(int value) { return SetSwitch(Bit(339, 7), value, Flag(50, 0x01), true); }

int RTOSMapper::GetTatesujiLevel() const {
    // Any byte is mapped to one of the three levels the setter accepts: 1 to 64 gives 64, 192 and
    // up gives 192, and 0 or 65 to 191 gives 0.
    const int level = g_byEEPData[340];
    if (level >= 1 && level <= 64) return 64;
    if (level >= 192) return 192;
    return 0;
}
int RTOSMapper::SetTatesujiLevel(int value) {
    if (value != 0 && value != 64 && value != 192) return 0;
    g_byEEPData[340] = static_cast<unsigned char>(value);
    Flag(51, 0x01).Raise();
    return 1;
}

int RTOSMapper::GetUsbMaxSpeed() const {
    const bool set = Bit(328, 0).IsSet();
    // Frozen after a setter call that found the bit set, until the next read
    // or write-back of the image.
    if (!g_CDevSetCtrl.UsbSpeedLatch()) g_CDevSetCtrl.RememberUsbSpeedBit(set ? 1 : 0);
    return set ? 0 : 1;
}
int RTOSMapper::SetUsbMaxSpeed(int value) {
    if (value != 0 && value != 1) return 0;
    // The bit is inverted: set means value 0.
    Bit(328, 0).Set(value == 0);
    Flag(52, 0x01).Raise();
    // Uses the bit the last unlatched getter call saw, not the one just written. If that was 1,
    // the latch is set and later reads leave the remembered bit alone.
    g_CDevSetCtrl.SetUsbSpeedLatch(g_CDevSetCtrl.RememberedUsbSpeedBit() ? 1 : 0);
    return 1;
}

int RTOSMapper::GetPickPressure() const {
    const int field = kPickPressure.Get();
    if (field != 3) return field;
    // A stored 3 is shown only on a device that offers the higher pressure; elsewhere it reads as
    // 0, while the image keeps its 3.
    return g_CDevSetCtrl.IsPickPressureHigherAvailable() ? 3 : 0;
}
void RTOSMapper::SetPickPressure(int value) {
    // Refuses nothing: a value other than 0, 2 or 3 is stored as 1.
    kPickPressure.Put(value == 0 || value == 2 || value == 3 ? value : 1);
    Flag(60, 0x01).Raise();
}

int RTOSMapper::GetTabCropPosition() const { return LoadTabCrop(kTabCrop, Bit(160, 0)); }
void RTOSMapper::SetTabCropPosition(int value) {
    // Drops a bad value silently, as there is no result. CDevSetCtrl::SetTabCropPosition therefore
    // tests the range itself.
    if (value < 0 || value > 2) return;
    StoreTabCrop(kTabCrop, Bit(160, 0), value);
    Flag(61, 0x03).Raise();
}

}  // namespace korb
