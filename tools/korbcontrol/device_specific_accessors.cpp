// Setting accessors for settings that only some families have, or that sit
// at different places among the families of the shared layout. Their
// selection mixes model names, family tests and, for the automatic
// overscan, the firmware level, so each is written out as its own chain.
//
// As for the plain accessors, a value the picked mapper refuses is reported
// and leaves the modified flag alone.
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "family_mappers.h"
#include "family_maps.h"
#include "image_fields.h"

namespace korb {
namespace {

// Models whose shared-layout settings sit at the QX3244/Hestral places.
bool IsSharedLayoutModel() { return ModelIs({"Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu"}); }
// The one Hestral model that stores the auto-crop boundary and multifeed memory. The other Hestral
// models read 0 for both, and setting them changes no byte.
bool IsQx6564() { return ModelIs({"Qx-6564wu"}); }

// Dropout colour on the shared layout: setting value -> colour code.
constexpr int kSharedDropoutCode[] = {2, 4, 1, 7, 7};
// Values 3 and 4 share code 7, so the byte does not tell them apart. GetDropoutColor reads 7 as 4
// on devices of dropout type 1 and as 3 on the rest.
const BitField kSharedDropout = {211, 0x07};

// Over/under crop on Fendri devices: setting value 1-11 -> byte 161.
constexpr unsigned char kFendriCropByte[] = {0x8A, 0x89, 0x70, 0x60, 0x50, 0x00, 0x10, 0x20, 0x30, 0x81, 0x82};
// Fendri devices code the whole byte; the branch for the remaining shared-layout devices changes
// the high nibble alone.
constexpr int kOverUnderCropByte = 161;
// Dense background on Fendri devices: value -> field (CDevSetCtrl::mapVal2
// reads it back).
constexpr int kFendriDenseToField[] = {0, 3, 4, 5, 6, 7};
// On Fendri, values 1 to 5 go to fields 3 to 7. Fields 1 and 2 are not produced by that table, and
// read 3 just as field 0 does.
const BitField kDenseBackground = {162, 0x07};

// The order must follow the rows of the mapper's table. The "To" rows are indexed by setting
// value, the "From" rows by the stored field.
enum { kDenseToField, kDenseFromField, kCropToNibble, kCropFromNibble };  // rows of TolvekMe2Mapper::mapVal

// Overscan control, coding A: 0x80, 0x84, 0x88 for 1, 2, 3.
constexpr unsigned char kOverscanCodeA[] = {0x00, 0x80, 0x84, 0x88};
// A byte that matches no code reads 0: 0x84 gives 2, but 0x85 gives 0.
int DecodeOverscanA(int byte) {
    for (int value = 1; value < 4; ++value) {
        if (g_byEEPData[byte] == kOverscanCodeA[value]) return value;
    }
    return 0;
}
// A value outside 0 to 3 leaves the byte as it was; SetOverscanControl still raises the mark and
// the modified flag.
void EncodeOverscanA(int byte, int value) {
    if (value >= 0 && value <= 3) g_byEEPData[byte] = kOverscanCodeA[value];
}
// RTOS devices other than Gorvane and TolvekME3.
bool IsRtosOverscanBranch() {
    const WendlDeviceGroup family;
    return family.IsRTOS() && !family.IsGorvane() && !family.IsTolvekME3();
}

// Pick speed mode 2: bits 5-4 as 10 and 11 for 1 and 2.
int DecodePickSpeed2(BitField field) { return field.Get() == 2 ? 1 : field.Get() == 3 ? 2 : 0; }

// The IsFendri names without the two 3244wu spellings, plus the same device type 1003. A model
// added to IsFendri does not join this list by itself.
bool IsLowSpeedFeedModel() {
    return ModelIs({"qx-824UI", "qx-824HT", "qx-8244", "qx-8294", "qx-8544"}) || DeviceTypeIs(1003);
}

// The byte and the flag set in RaiseMaintenance depend on the same RTOS test. Change both
// together, or the mark will not belong to the byte that was written.
int MaintenanceByte() { return Family().IsRTOS() ? 307 : 360; }
void RaiseMaintenance(int bit) {
    if (Family().IsRTOS()) {
        g_RTOSmodFlags.Raise(26, uint8_t(1u << bit));
    } else {
        g_qx3244modFlags.Raise(16, uint8_t(1u << bit));
    }
}

}  // namespace

// The first match decides, so a device of type 1003 gets 1 even if its name is on a list tested
// further down. Result 1 also makes GetDropoutColor read code 7 as 4. The two names tested first
// get 0, the same answer as a device that no test takes.
int CDevSetCtrl::IsDropoutColorType() const {
    const WendlDeviceGroup family;
    if (ModelIs({"Qx-6364wu", "Qx-6864wu"})) return 0;
    if (IsSharedLayoutModel() || family.IsFendri()) return 1;
    if (family.IsZavrin4LA() || IsZavrin3() || IsBrandor() || family.IsZavrin5() || family.IsDuvelmarkon() ||
        family.IsZavrin5E() || family.IsGorvane() || family.IsA4FB() || family.IsBrandor3() || family.IsBrandor4() ||
        family.IsOstrel() || family.IsNurvio() || family.IsPellax() || family.IsZavrin6() || family.IsZavrin6E())
        return 2;
    if (family.IsTolvekME3()) return 3;
    return 0;
}

// Dropout colour.

int CDevSetCtrl::GetDropoutColor() {
    const Target t = Select("T4ZBDR");
    if (t == Target::kTolvekMe2) return TolvekMe2Mapper().GetDropoutColor();
    if (t == Target::kZavrin3) return Zavrin3Mapper().GetDropoutColor();
    if (t == Target::kRtos) return RTOSMapper().GetDropoutColor();
    // Reverses kSharedDropoutCode: codes 2, 4 and 1 are values 0, 1 and 2. An unknown code reads
    // 0.
    switch (kSharedDropout.Get()) {
        case 2: return 0;
        case 4: return 1;
        case 1: return 2;
        case 7: return IsDropoutColorType() == 1 ? 4 : 3;
        default: return 0;
    }
}

int CDevSetCtrl::SetDropoutColor(int value) {
    const Target t = Select("T4ZBDR");
    if (t == Target::kTolvekMe2) return Mapped(TolvekMe2Mapper().SetDropoutColor(value), 0, -1);
    if (t == Target::kZavrin3) return Mapped(Zavrin3Mapper().SetDropoutColor(value), 0, -1);
    if (t == Target::kRtos) return Mapped(RTOSMapper().SetDropoutColor(value), 0, -1);
    // Guards the index into the five-entry code table. The mapper branches have returned by now
    // and judge the range themselves.
    if (value < 0 || value > 4) return -1;
    const int code = kSharedDropoutCode[value];
    kSharedDropout.Put(code);
    // The same code goes into bits 0-2 and bits 4-6 of byte 211. Value 1 has code 4, which puts 4
    // in both fields; the getter reads the low one.
    BitField{211, 0x70}.Put(code);
    RaiseInSharedSets(9, 0x03);
    // Devices outside the shared-layout models and Fendri keep a further copy in byte 210, in bits
    // 4-6 for Tolvek and in bits 0-2 for the others.
    if (!IsSharedLayoutModel() && !Family().IsFendri()) {
        if (Family().IsTolvek()) {
            BitField{210, 0x70}.Put(code);
        } else {
            BitField{210, 0x07}.Put(code);
        }
    }
    return Modified(0);
}

// Kouchi mode: the bit set means off.

int CDevSetCtrl::GetKouchiMode() {
    const WendlDeviceGroup family;
    if (family.IsRTOS()) return Bit(338, 7).IsSet() ? 0 : 1;
    if (family.IsZavrin4LA() || family.IsDuvelmarkon()) return Bit(335, 7).IsSet() ? 0 : 1;
    return 1;
}

int CDevSetCtrl::SetKouchiMode(int value) {
    if (value != 0 && value != 1) return -1;
    const WendlDeviceGroup family;
    if (family.IsRTOS()) {
        // The mask covers bits 7 and 3, and both are written together, whereas GetKouchiMode looks
        // at bit 7 alone.
        BitField{338, 0x88}.Set(value == 0);
        g_RTOSmodFlags.Raise(37, 0x01);
    } else if (family.IsZavrin4LA() || family.IsDuvelmarkon()) {
        Bit(335, 7).Set(value == 0);
    }
    // Devices that neither branch takes store nothing, yet the call still succeeds through
    // Modified; their getter keeps answering 1.
    return Modified(0);
}

// Auto-crop boundary.

int CDevSetCtrl::GetAutoCropBoundary() {
    const WendlDeviceGroup family;
    if (IsTolvekMe2()) return TolvekMe2Mapper().GetAutoCropBoundary();
    if (IsFendri()) return Bit(182, 7).IsSet() ? 0 : 1;
    // Zavrin4 has to be tested before Zavrin3, because the group test for Zavrin3 accepts Zavrin4
    // names too. Both use bit 7 of byte 338, but a set bit means 1 here and 0 on Zavrin3.
    if (family.IsZavrin4LA() || IsZavrin4()) return Bit(338, 7).IsSet() ? 1 : 0;
    if (IsZavrin3()) return Bit(338, 7).IsSet() ? 0 : 1;
    if (family.IsHestral()) {
        if (!IsQx6564()) return 0;
        // Bit 1 is tested first, so 3 wins when both bits are set.
        return Bit(182, 1).IsSet() ? 3 : Bit(182, 7).IsSet() ? 1 : 0;
    }
    if (family.IsRTOS()) return Bit(292, 7).IsSet() ? 1 : 0;
    return Bit(182, 7).IsSet() ? 1 : 0;
}

// The treatment of a value other than 0 or 1 depends on the branch. Fendri and the final branch
// return -1 with nothing changed, while the Zavrin and RTOS branches leave the bit alone but still
// raise the mark and the modified flag.
int CDevSetCtrl::SetAutoCropBoundary(int value) {
    const WendlDeviceGroup family;
    const bool isSwitch = value == 0 || value == 1;
    if (IsTolvekMe2()) {
        TolvekMe2Mapper().SetAutoCropBoundary(value);
    } else if (IsFendri()) {
        if (!isSwitch) return -1;
        Bit(182, 7).Set(value == 0);
        g_qx3244modFlags.Raise(7, 0x20);
    } else if (family.IsZavrin4LA() || IsZavrin4()) {
        if (isSwitch) Bit(338, 7).Set(value == 1);
        g_qx3794modFlags.Raise(16, 0x20);
    } else if (IsZavrin3()) {
        if (isSwitch) Bit(338, 7).Set(value == 0);
        g_qx3794modFlags.Raise(16, 0x20);
    } else if (family.IsHestral()) {
        if (IsQx6564()) {
            // Two bits hold three states: 1 sets bit 7, 3 sets bit 1, and another value clears
            // both, which reads back as 0.
            Bit(182, 7).Set(value == 1);
            Bit(182, 1).Set(value == 3);
            g_qx6564modFlags.Raise(7, 0x21);
        }
    } else if (family.IsRTOS()) {
        if (isSwitch) Bit(292, 7).Set(value == 1);
        g_RTOSmodFlags.Raise(17, 0x20);
    } else {
        if (!isSwitch) return -1;
        Bit(182, 7).Set(value == 1);
        g_qx6544modFlags.Raise(7, 0x20);
        g_qx6564modFlags.Raise(7, 0x20);
    }
    return Modified(0);
}

// Multifeed memory.

int CDevSetCtrl::GetMFmemory() const {
    // Differs from GetMFMemory by one capital letter. That getter returns bit 7 of byte 203 as it
    // stands, while the Fendri and Hestral branches here read the set bit as 0, so the two are not
    // interchangeable.
    const Target t = Select("4ZBT");
    if (t == Target::kZavrin3) return Zavrin3Mapper().GetMFmemory();
    if (t == Target::kTolvekMe2) return TolvekMe2Mapper().GetMFmemory();
    if (IsFendri()) return Bit(203, 7).IsSet() ? 0 : 1;
    if (Family().IsHestral()) return IsQx6564() && !Bit(203, 7).IsSet() ? 1 : 0;
    if (Family().IsRTOS()) return RTOSMapper().GetMFmemory();
    return 0;
}

int CDevSetCtrl::SetMFmemory(int value) {
    const Target t = Select("4ZBT");
    if (t == Target::kZavrin3) return Mapped(Zavrin3Mapper().SetMFmemory(value), 0, -1);
    if (t == Target::kTolvekMe2) return Mapped(TolvekMe2Mapper().SetMFmemory(value), 0, -1);
    if (IsFendri()) {
        // Fendri accepts every value: 0 sets the bit and anything else clears it, so 5 reads back
        // as 1.
        Bit(203, 7).Set(value == 0);
        g_qx3244modFlags.Raise(12, 0x10);
    } else if (Family().IsHestral()) {
        if (IsQx6564()) {
            if (value != 0 && value != 1) return -1;
            Bit(203, 7).Set(value == 0);
        }
    } else if (Family().IsRTOS()) {
        return Mapped(RTOSMapper().SetMFmemory(value), 0, -1);
    }
    return Modified(0);
}

// Over/under crop.

int CDevSetCtrl::GetOverUnderCrop() const {
    const int byte = g_byEEPData[kOverUnderCropByte];
    if (IsFendri()) {
        const int high = byte >> 4, low = byte & 0x0F;
        // The high nibble decides by itself except for 8, where the low nibble separates five
        // values. For example 0x8A has high 8 and low 10 and reads 1, 0x81 reads 10, and 0x50
        // reads 5. High nibbles without a case read 6, the value stored as 0x00.
        switch (high) {
            case 1: return 7;
            case 2: return 8;
            case 3: return 9;
            case 5: return 5;
            case 6: return 4;
            case 7: return 3;
            case 8: return low == 1 ? 10 : low == 2 ? 11 : low == 9 ? 2 : low == 10 ? 1 : 6;
            default: return 6;
        }
    }
    if (IsTolvekMe2()) return TolvekMe2Mapper().GetOverUnderCrop();
    // No setter writes nibbles 8-15; they read as nibble 0.
    const int nibble = byte >> 4;
    return TolvekMe2Mapper::mapVal[kCropFromNibble][nibble < 8 ? nibble : 0];
}

// Success is 1 and refusal 0 here, unlike the setters in this file that answer 0 and -1.
int CDevSetCtrl::SetOverUnderCrop(int value) {
    if (IsFendri()) {
        // On Fendri, 0 is answered as a success without touching the byte, a mark or the modified
        // flag. Other devices refuse it.
        if (value == 0) return 1;
        if (value < 1 || value > 11) return 0;
        // The table starts at value 1, hence the shift by one: value 10 takes entry 9, which is
        // 0x81.
        g_byEEPData[kOverUnderCropByte] = kFendriCropByte[value - 1];
        g_qx3244modFlags.Raise(4, 0x03);
        return Modified(1);
    }
    if (value < 1 || value > 7) return 0;
    if (IsTolvekMe2()) return Mapped(TolvekMe2Mapper().SetOverUnderCrop(value), 1, 0);
    // Replaces bits 4-7 alone, so the low nibble keeps its contents.
    BitField{kOverUnderCropByte, 0xF0}.Put(TolvekMe2Mapper::mapVal[kCropToNibble][value]);
    g_qx6544modFlags.Raise(4, 0x02);
    g_qx6564modFlags.Raise(4, 0x02);
    return Modified(1);
}

// Dense background: value 0 is stored as a field that reads 3.

const int CDevSetCtrl::mapVal2[8] = {3, 3, 3, 1, 2, 3, 4, 5};

int CDevSetCtrl::GetDenseBackGround() const {
    if (IsTolvekMe2()) return TolvekMe2Mapper().GetDenseBackGround();
    // On Fendri, value 2 is stored as field 4, and mapVal2[4] is 2 again.
    if (IsFendri()) return mapVal2[kDenseBackground.Get()];
    return TolvekMe2Mapper::mapVal[kDenseFromField][kDenseBackground.Get()];
}

int CDevSetCtrl::SetDenseBackGround(int value) {
    // This check comes before the family is chosen, so it protects both table lookups and also
    // limits what the mapper is given.
    if (value < 0 || value > 5) return 0;
    if (IsTolvekMe2()) return Mapped(TolvekMe2Mapper().SetDenseBackGround(value), 1, 0);
    if (IsFendri()) {
        kDenseBackground.Put(kFendriDenseToField[value]);
        g_qx3244modFlags.Raise(5, 0x02);
    } else {
        kDenseBackground.Put(TolvekMe2Mapper::mapVal[kDenseToField][value]);
        g_qx6544modFlags.Raise(5, 0x02);
        g_qx6564modFlags.Raise(5, 0x02);
    }
    return Modified(1);
}

// Alarm: bit 4 of byte 182 on every device.

int CDevSetCtrl::GetAlarm() { return Bit(182, 4).IsSet() ? 1 : 0; }

// Fendri devices take any non-zero value as on and refuse nothing; elsewhere a value other than 0
// or 1 returns -1 and changes nothing.
int CDevSetCtrl::SetAlarm(int value) {
    if (IsFendri()) {
        Bit(182, 4).Set(value != 0);
        g_qx3244modFlags.Raise(7, 0x08);
        return Modified(0);
    }
    if (value != 0 && value != 1) return -1;
    Bit(182, 4).Set(value == 1);
    g_qx6544modFlags.Raise(7, 0x08);
    g_qx6564modFlags.Raise(7, 0x08);
    return Modified(0);
}

// Automatic multifeed handling.

int CDevSetCtrl::GetMFAuto() const {
    if (IsFendri()) return Bit(203, 5).IsSet() ? 1 : 0;
    if (Family().IsRTOS()) return Bit(299, 5).IsSet() ? 1 : 0;
    return 0;
}

// The result is 1 in all cases. An unsuitable value keeps the old bit but still raises the mark,
// and a device that is neither Fendri nor RTOS stores nothing.
int CDevSetCtrl::SetMFAuto(int value) {
    const bool isSwitch = value == 0 || value == 1;
    if (IsFendri()) {
        if (isSwitch) Bit(203, 5).Set(value == 1);
        g_qx3244modFlags.Raise(12, 0x04);
    } else if (Family().IsRTOS()) {
        if (isSwitch) Bit(299, 5).Set(value == 1);
        g_RTOSmodFlags.Raise(14, 0x04);
    }
    return Modified(1);
}

// Maintenance reminder: term in bit 7, value in bits 0-5 (0 reads 12).

int CDevSetCtrl::GetMaintenanceTerm() const { return Bit(MaintenanceByte(), 7).IsSet() ? 1 : 0; }

// Any value other than 1 clears the bit.
int CDevSetCtrl::SetMaintenanceTerm(int value) {
    Bit(MaintenanceByte(), 7).Set(value == 1);
    RaiseMaintenance(1);
    return Modified(1);
}

int CDevSetCtrl::GetMaintenanceValue() const {
    const int value = BitField{MaintenanceByte(), 0x3F}.Get();
    return value ? value : 12;
}

int CDevSetCtrl::SetMaintenanceValue(int value) {
    // The value is cut to six bits and not refused: 70 is stored as 6, and 64 is stored as 0,
    // which the getter reports as 12. The term in bit 7 is outside the mask and stays.
    BitField{MaintenanceByte(), 0x3F}.Put(value & 63);
    RaiseMaintenance(0);
    return Modified(1);
}

// Pick speed mode 2.

int CDevSetCtrl::GetPickSpeedMode2() {
    // RTOS devices know one speed besides 0: field 2 reads 1, and field 3 reads 0 where the other
    // devices would read 2.
    if (Family().IsRTOS()) return BitField{269, 0x30}.Get() == 2 ? 1 : 0;
    // These are the same bits the direct settings use for pick speed and thin paper mode 2, so
    // writing one of the three changes how the others read.
    return DecodePickSpeed2({193, 0x30});
}

int CDevSetCtrl::SetPickSpeedMode2(int value) {
    if (Family().IsRTOS()) {
        BitField{269, 0x30}.Put(value == 1 ? 2 : 0);
        g_RTOSmodFlags.Raise(27, 0x01);
    } else {
        BitField{193, 0x30}.Put(value == 1 ? 2 : value == 2 ? 3 : 0);
        RaiseInSharedSets(1, 0x02);
    }
    return Modified(0);
}

// Overscan control.

int CDevSetCtrl::GetOverscanControl() const {
    // The scale depends on the family: 0 to 3 on Fendri and most RTOS devices, 0 or 4 on Hestral,
    // 0 or 11 on TolvekMe2. What they share is that 0 means off, which is what
    // IsOverscanControlEnable relies on.
    const WendlDeviceGroup family;
    if (IsFendri()) return DecodeOverscanA(118);
    if (IsRtosOverscanBranch()) return DecodeOverscanA(342);
    if (family.IsHestral()) return g_byEEPData[79] == 255 ? 4 : 0;
    if (IsTolvekMe2()) return g_byEEPData[118] == 0x8B ? 11 : 0;
    if (family.IsGorvane() || family.IsTolvekME3()) return g_byEEPData[342] == 0x80 ? 1 : 0;
    return 0;
}

int CDevSetCtrl::IsOverscanControlEnable() const { return GetOverscanControl() != 0 ? 1 : 0; }

int CDevSetCtrl::IsOverscanAutoAvailable() const {
    return Family().IsTolvekME3() && g_byEEPData[119] == 7 && Bit(372, 7).IsSet() && IsFirmwareLevelH00() ? 1 : 0;
}

// Bit 6 of byte 372 counts only while the automatic mode is available, so a leftover bit reads as
// off when a condition is missing.
int CDevSetCtrl::IsOverscanAutoEnable() const {
    return Family().IsTolvekME3() && IsOverscanAutoAvailable() && Bit(372, 6).IsSet() ? 1 : 0;
}

// A value the branch does not code leaves the bytes alone but still raises the marks and sets
// m_modified. Since nothing is returned, a caller has to read the setting back to learn whether it
// was stored.
void CDevSetCtrl::SetOverscanControl(int value) {
    const WendlDeviceGroup family;
    if (IsFendri()) {
        EncodeOverscanA(118, value);
        g_qx3244modFlags.Raise(31, 0x01);
    } else if (IsRtosOverscanBranch()) {
        EncodeOverscanA(342, value);
        g_RTOSmodFlags.Raise(22, 0x01);
    } else if (family.IsHestral()) {
        if (value == 4 || value == 0) g_byEEPData[79] = value == 4 ? 255 : 0;
        g_qx6544modFlags.Raise(12, 0x01);
        g_qx6564modFlags.Raise(12, 0x01);
    } else if (IsTolvekMe2()) {
        if (value == 11 || value == 0) g_byEEPData[118] = value == 11 ? 0x8B : 0;
        g_qx3884modFlags.Raise(30, 0x01);
    } else if (family.IsTolvekME3() && !family.IsGorvane() && IsOverscanAutoAvailable()) {
        if (value == 8 || value == 11 || value == 0) {
            // Manual and automatic overscan exclude each other: 11 stores 0x80 and clears bit 6, 8
            // clears the byte and sets bit 6, and 0 clears both.
            g_byEEPData[342] = value == 11 ? 0x80 : 0;
            Bit(372, 6).Set(value == 8);
        }
        g_RTOSmodFlags.Raise(23, 0x01);
        g_RTOSmodFlags.Raise(22, 0x01);
    } else if (family.IsGorvane() || family.IsTolvekME3()) {
        // Reached by TolvekME3 when the automatic mode is unavailable, so 8 is not stored here.
        if (value == 11 || value == 0) g_byEEPData[342] = value == 11 ? 0x80 : 0;
        g_RTOSmodFlags.Raise(22, 0x01);
    } else {
        // A device without this setting leaves before m_modified is set.
        return;
    }
    m_modified = 1;
}

// Low-speed feed: the bit set means off.

int CDevSetCtrl::GetLowSpeedFeedMode() {
    if (IsLowSpeedFeedModel()) return Bit(210, 3).IsSet() ? 0 : 1;
    return RTOSMapper().GetLowSpeedFeedMode();
}

int CDevSetCtrl::SetLowSpeedFeedMode(int value) {
    // Models off the list go to the RTOS mapper without a test of their family, in the getter and
    // the setter alike.
    if (!IsLowSpeedFeedModel()) return Mapped(RTOSMapper().SetLowSpeedFeedMode(value), 0, -1);
    if (value != 0 && value != 1) return -1;
    Bit(210, 3).Set(value == 0);
    g_qx3244modFlags.Raise(8, 0x02);
    return Modified(0);
}

// Endorser option: bits 5-7 of the vital-product-data bytes 92 (and, on the
// shared-layout and Fendri devices, 93).
int CDevSetCtrl::IsEndorserOption() const {
    const bool front = (m_vpd[92] & 0xE0) != 0;
    // Byte 93 counts on these devices alone. A value such as 0x1F in either byte has none of bits
    // 5-7 set and means no endorser.
    if (IsSharedLayoutModel() || Family().IsFendri()) return front || (m_vpd[93] & 0xE0) != 0 ? 1 : 0;
    return front ? 1 : 0;
}

}  // namespace korb
