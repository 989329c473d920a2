// The write side of the consumable information: counter resets and power
// settings on the working EEPROM image (sent by the next write-back), the
// sleep time sent to the scanner at once, and the thin device calls.
#include "active_device.h"
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "family_maps.h"
#include "marlix_info.h"
#include "product_tables.h"
#include "wendl_binding.h"

namespace korb {
namespace {

// There is no bounds check, so the offsets must lie inside g_byEEPData. Only the working image
// changes; nothing is sent to the scanner here.
void Clear(std::initializer_list<int> bytes) {
    for (int n : bytes) g_byEEPData[n] = 0;
}

// Both ends are included: ClearRun(400, 403) clears four bytes.
void ClearRun(int first, int last) {
    for (int n = first; n <= last; ++n) g_byEEPData[n] = 0;
}

// Sets bits 0-1, or the low nibble, of a flag-set element.
void MarkPair(ModFlags& set, int k) { set.Raise(k, 0x03); }
// In the resets below, the nibble goes with four-byte counters and the pair of bits with two-byte
// ones. The element must belong to the same counter as the bytes cleared beside it.
void MarkNibble(ModFlags& set, int k) { set.Raise(k, 0x0F); }

// The QX3794-layout models of the first two resets.
bool Qx3794Counters() {
    // The first two resets both test this before their other branches, so a model matched here
    // never reaches the later ones. Adding a model changes both resets.
    return Family().IsZavrin4LA() ||
           ModelIs({"qx-3774wu", "qx-6694R2dj", "qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu",
                    "qx-3006wu", "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"}) ||
           Family().IsNV7106() || ModelIs({"NV06", "NV94M", "NV94"});
}

bool TolvekMe2Model() { return ModelIs({"qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu"}); }

// Families whose sleep code counts five-minute units from 5 minutes on.
bool FiveMinuteFamily() {
    // ModeSelect_LongTimer uses this to pick the shortest time it sends: 5 minutes for these
    // families, 15 for the others.
    const WendlDeviceGroup f;
    return f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() || f.IsFendri() || f.IsBrandor() || f.IsZavrin4() ||
           f.IsNV77() || f.IsZavrin5E() || f.IsGorvane() || f.IsA4FB() || f.IsNV7106() || f.IsTolvekME3() ||
           f.IsBrandor3() || f.IsBrandor4() || f.IsOstrel() || f.IsNurvio() || f.IsZavrin6() || f.IsZavrin6E() ||
           f.IsPellax();
}

// The remainder is dropped: 37 minutes gives 7 units, 0x87, which reads back as 35. The unit count
// must stay below 128 or it runs into the top bit, and RuleMinutes accepts at most 47 units under
// kA.
unsigned char FiveMinuteCode(unsigned m) { return static_cast<unsigned char>((m / 5) | 0x80); }

// Stores a code byte; true when it changed.
bool StoreByte(int n, unsigned char value) {
    // An unchanged byte returns false so that callers do not raise g_bDevSetEdit for nothing.
    if (g_byEEPData[n] == value) return false;
    g_byEEPData[n] = value;
    return true;
}

}  // namespace

// A missing library function gives 0, which the callers treat like a failed inquiry. The length is
// narrowed to 16 bits.
int CMarlixInfo::InquiryVPD(const char* device, void* buffer, int length) {
    auto vpd = KORB_WENDL(wendlwc_InquiryVPD);
    return vpd ? vpd(device, static_cast<unsigned char*>(buffer), static_cast<unsigned short>(length), 0) : 0;
}

// InitDialog turns a 0 from here into its -1 result, whether the read failed or the function is
// missing.
int CMarlixInfo::GetEEPROM(const char* device, unsigned char* buffer, int length) {
    auto get = KORB_WENDL(wendlwc_GetEEPROM);
    return get ? get(device, buffer, static_cast<unsigned short>(length)) : 0;
}

int CMarlixInfo::WriteEEPROM(const char* device, unsigned char* data, unsigned short length, unsigned short offset) {
    auto write = KORB_WENDL(wendlwc_WriteEEPROM);
    return write ? write(device, data, length, offset) : 0;
}

int CMarlixInfo::LockEEPROM(const char* device) {
    auto lock = KORB_WENDL(wendlwc_LockEEPROM);
    return lock ? lock(device) : 0;
}

// The record's count drops to 0 for any model, even if no branch below matches. Only the first
// matching branch runs, so the order of the tests decides which bytes are cleared.
void CMarlixInfo::OnConsumptionReset1(const char*) {
    const WendlDeviceGroup f;
    m_info.nRollerCount = 0;
    if (Qx3794Counters()) {
        Clear({124, 125});
        MarkPair(g_qx3794modFlags, 22);
        g_bDevSetEdit = 1;
    } else if (ModelIs({"Z1458W", "qx-1864wu", "qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-1694wu",
                        "qx-6694wu", "qx-1914Rwu"})) {
        Clear({124, 125});
    } else if (TolvekMe2Model()) {
        Clear({62, 63});
        MarkPair(g_qx3884modFlags, 27);
    } else if (ModelIs({"qx-6864wu", "qx-6364wu", "Qx-3244wu", "qx-3244wu", "Qx-6564wu", "Qx-6544wu"}) ||
               f.IsFendri()) {
        Clear({62, 63});
    } else if (ModelIs({"qx-6476wu"})) {
        ClearRun(0, 3);
    } else if (f.IseO644() || f.IsNS344()) {
        ClearRun(400, 407);
    } else if (f.IsVandrellNSeries()) {
        Clear({61, 124, 125});
    } else if (f.IsRTOS() && f.IsNurvio()) {
        // IsNurvio devices keep this counter at 388 to 391, so the narrower test must stay ahead
        // of the general RTOS one, which would clear 400 to 403 instead.
        ClearRun(388, 391);
        MarkNibble(g_RTOSmodFlags, 39);
    } else if (f.IsRTOS()) {
        ClearRun(400, 403);
        MarkNibble(g_RTOSmodFlags, 40);
    } else if (ModelIs({"Z1455W", "qx-1554wu"})) {
        Clear({109, 110, 111});
    } else if (f.IsNV77()) {
        Clear({60, 61});
    }
}

// This works like the first reset, with its own offsets and flag elements. The empty IseO644
// branch matters: it ends the chain, so such a device cannot go on to match IsVandrellNSeries or a
// later test.
void CMarlixInfo::OnConsumptionReset2(const char*) {
    const WendlDeviceGroup f;
    m_info.nPickRollerCount = 0;
    if (Qx3794Counters()) {
        Clear({60, 61});
        MarkPair(g_qx3794modFlags, 21);
        g_bDevSetEdit = 1;
    } else if (ModelIs({"qx-6476wu"})) {
        ClearRun(84, 87);
    } else if (f.IseO644()) {
        // nothing on this model
    } else if (f.IsVandrellNSeries()) {
        Clear({48, 49, 60});
    } else if (ModelIs({"Z1458W", "qx-1864wu", "qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-1694wu",
                        "qx-6694wu", "qx-6864wu", "qx-6364wu", "Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu",
                        "qx-1914Rwu"}) ||
               f.IsFendri()) {
        // For most of these models the first reset clears a different pair, 124 and 125 or 62 and
        // 63, so the two counters stay independent.
        Clear({60, 61});
    } else if (TolvekMe2Model()) {
        Clear({60, 61});
        MarkPair(g_qx3884modFlags, 28);
    } else if (ModelIs({"Z1455W", "Qx-1554wu"})) {
        Clear({109, 110, 111});
    } else if (f.IsRTOS()) {
        ClearRun(404, 407);
        MarkNibble(g_RTOSmodFlags, 41);
    }
}

void CMarlixInfo::OnConsumptionReset3() {
    const WendlDeviceGroup f;
    if (f.IsZavrin5() ||
        ModelIs({"qx-1694wu", "qx-6694wu", "qx-1704wu", "qx-1004wu", "qx-6364wu", "qx-6704wu", "qx-6004wu",
                 "Qx-6544wu", "Qx-6564wu", "qx-6864wu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu",
                 "Qx-3384wu", "qx-3774wu", "qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu",
                 "qx-3006wu", "qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"}) ||
        f.IsGorvane() || f.IsTolvekME3() || f.IsZavrin5E() || f.IsPellaxHME() || f.IsZavrin6() || f.IsZavrin6E()) {
        // The ink level is not a counter in the image, so the reset is handed to g_CDevSetCtrl as
        // a request and no byte of g_byEEPData changes here.
        g_CDevSetCtrl.RequestInkReset();
        g_bDevSetEdit = 1;
    }
}

void CMarlixInfo::OnConsumptionReset4() {
    const WendlDeviceGroup f;
    if (ModelIs({"Qx-6544", "Qx-6564", "Qx-3244", "qx-3244"}) || f.IsFendri()) {
        Clear({70, 71});
    } else if (f.IsPellax()) {
        ClearRun(396, 399);
        MarkNibble(g_RTOSmodFlags, 42);
    }
    // The flag is raised whether or not a branch above matched.
    g_bDevSetEdit = 1;
}

void CMarlixInfo::OnConsumptionReset7() {
    const WendlDeviceGroup f;
    // The top bit of byte 49 is the cleaning-message setting and survives.
    auto clearCleaning = [](ModFlags& set, int k) {
        g_byEEPData[48] = 0;
        // Masking keeps the setting while the count goes to zero: 0x93 becomes 0x80. Writing a
        // plain 0 would switch the setting off together with the reset.
        g_byEEPData[49] &= 0x80;
        set.Raise(k, 0x05);
    };
    if (ModelIs({"Qx-6544wu", "Qx-6564wu"})) {
        clearCleaning(g_qx6544modFlags, 2);
    } else if (ModelIs({"Qx-3244wu", "qx-3244wu"}) || f.IsFendri()) {
        clearCleaning(g_qx3244modFlags, 2);
    } else if (TolvekMe2Model()) {
        clearCleaning(g_qx3884modFlags, 11);
    } else if (f.IsRTOS()) {
        // The run starts at 425 because byte 424 holds a top bit that must survive. In this layout
        // the kept bit sits in the first byte of the counter, not the last.
        ClearRun(425, 427);
        g_byEEPData[424] &= 0x80;
        g_RTOSmodFlags.Raise(24, 0x1E);
    }
}

int CMarlixInfo::OnPowerDownLowMode(int mode) {
    // The argument has the same sense as bLowPower in the record, the reverse of the stored mode:
    // 0 is stored as 1, and any other value as 0.
    const int result = g_CDevSetCtrl.SetLowPowerMode(mode == 0 ? 1 : 0);
    g_CDevSetCtrl.SetModified(1);
    return result;
}

// The code is stored as given, including the top bit that ReadPowerOff takes as switched off. The
// result is 0 only when the device has no usable offset; storing a value already present still
// gives 1. The record itself is not updated.
int CMarlixInfo::SetPowerOffTime(unsigned char code) {
    const int k = DeviceValue(DDV_POWER_OFF_TIME_ADDR);
    if (k < 0 || k >= static_cast<int>(sizeof g_byEEPData)) return 0;
    if (StoreByte(k, code)) g_bDevSetEdit = 1;
    return 1;
}

// This changes the working image only; the scanner's running timer is set by ModeSelect_LongTimer.
// The branch order picks the offset, so a model named in the list for byte 64 is handled there
// even if a later test would match too. A model matching no branch keeps its image, and the result
// is 1 all the same.
int CMarlixInfo::SetPowerSavingEEPROM(unsigned int minutes) {
    const unsigned m = minutes & 0xFFFF;
    const unsigned char q = FiveMinuteCode(m);
    const WendlDeviceGroup f;
    if (g_cIniInfo.PowerSaving != 0) {
        // Times under 15 minutes are stored as plain minutes and longer ones as units: 10 stays
        // 10, 15 becomes 0x83 and 60 becomes 0x8C.
        if (StoreByte(64, m >= 15 ? q : static_cast<unsigned char>(m))) g_bDevSetEdit = 1;
    } else if (f.IsZavrin4LA() || f.IsDuvelmarkon() ||
               ModelIs({"qx-1694wu", "qx-6694wu", "qx-6704wu", "qx-6004wu", "qx-1704R2dj", "qx-6004R2dj",
                        "qx-3774wu"}) ||
               f.IsLudra() ||
               ModelIs({"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu", "qx-3714Qwu",
                        "qx-3014Qwu", "qx-3794Qwu"}) ||
               f.IsNV7106() || ModelIs({"qx-3094Qwu"}) || f.IsNV77()) {
        if (StoreByte(64, q)) g_bDevSetEdit = 1;
    } else if (f.IsRTOS()) {
        g_byEEPData[298] = q;  // always copied by the RTOS write-back
    } else if (ModelIs({"qx-6864wu", "qx-6364wu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu",
                        "Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu"}) ||
               f.IsFendri()) {
        g_byEEPData[328] = q;
    }
    return 1;
}

// The argument is used both ways: it comes in as minutes and leaves holding the code byte, so a
// caller that still needs the time must keep its own copy. A null pointer gives 0.
int CMarlixInfo::ModeSelect_LongTimer(const char* device, unsigned short* minutes) {
    if (!minutes) return 0;
    const unsigned m = *minutes;
    unsigned char code = 0;
    if (g_cIniInfo.PowerSaving != 0) {
        // Up to 14 the code equals the minutes, so the caller's value is already right and is not
        // rewritten.
        if (m > 14) {
            code = FiveMinuteCode(m);
            *minutes = code;
        } else {
            code = static_cast<unsigned char>(m);
        }
    } else {
        if (FiveMinuteFamily()) {
            // 0x81 is one unit, so anything under 5 minutes is raised to 5.
            code = m < 5 ? 0x81 : FiveMinuteCode(m);
        } else {
            // 0x83 is three units, so anything under 15 minutes is raised to 15.
            code = m < 15 ? 0x83 : FiveMinuteCode(m);
        }
        *minutes = code;
    }
    // The code goes into byte 6, the same place where ModeSense_LongTimer finds it.
    unsigned char list[12] = {0, 0, 0, 0, 0x34, 0x06, code, 0, 0, 0, 0, 0};
    auto select = KORB_WENDL(wendlwc_ModeSelect_LongTimer);
    if (!select) return 1;
    if (!StartDeviceExclusive(device)) {
        EndDeviceExclusive(device);
        return 1;
    }
    const int result = select(device, list, sizeof list);
    EndDeviceExclusive(device);
    // A scanner that answers with another status than GOOD counts as done.
    if (result == -4) return 1;
    // A 0 from here stops SetSleepRange before it touches the EEPROM, so image and scanner do not
    // drift apart.
    return result < 0 ? 0 : 1;
}

}  // namespace korb
