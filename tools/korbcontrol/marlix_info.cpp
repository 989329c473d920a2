// Reading the consumable information: imprinter, EEPROM image, counters,
// low-power mode, power-off, ink and the sleep timer.
#include "marlix_info.h"

#include <libintl.h>

#include <cstring>
#include <vector>

#include "active_device.h"
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "product_tables.h"
#include "wendl_binding.h"

namespace korb {

// This value outlives a CMarlixInfo object. DecodeSleepTime writes it only for a valid time,
// InitDialog sets it to 0 when decoding fails, and SetSleepRange turns it into a scale position.
uint32_t g_dwLampTimerLong = 0;

namespace {

using ModelList = std::vector<const char*>;

// The model lists of the consumable decisions, L1 to L9.
const std::vector<ModelList>& Lists() {
    // Entry 0 is an empty placeholder, so the list numbers passed to InModelList index the vector
    // directly; inserting a list in the middle would renumber every decision after it. Names are
    // compared with case, which is why some models appear in both a "qx" and a "Qx" spelling.
    static const std::vector<ModelList> lists = {
        {},
        {"qx-3714wu", "qx-3014wu", "qx-3794wu", "qx-3094wu", "qx-3706wu", "qx-3006wu", "qx-3714Qwu", "qx-3014Qwu",
         "qx-3794Qwu", "qx-3094Qwu"},
        {"qx-3714Qwu", "qx-3014Qwu", "qx-3794Qwu", "qx-3094Qwu"},
        {"qx-1694wu", "qx-6694wu", "qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-6364wu", "Qx-6544wu",
         "Qx-6564wu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu", "qx-6864wu", "qx-6476wu",
         "qx-3774wu"},
        {"qx-1694wu", "qx-6694wu", "qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-6364wu", "qx-3884wu",
         "qx-3864wu", "qx-3384wu", "Qx-3384wu", "qx-6864wu"},
        {"qx-6864Rwu", "qx-6364Rwu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu", "Qx-6544wu",
         "Qx-6564wu", "qx-3244wu", "Qx-3244wu"},
        {"qx-1694wu", "qx-6694wu", "qx-1704wu", "qx-1004wu", "qx-6704wu", "qx-6004wu", "qx-6364wu", "Qx-6544wu",
         "Qx-6564wu", "Qx-3244wu", "qx-3244wu", "qx-3884wu", "Qx-3884wu", "qx-3864wu", "qx-3384wu", "Qx-3384wu",
         "qx-6864wu", "qx-6476wu"},
        {"Z9457WR", "Z9450WR", "qx-1774wu", "qx-1074wu"},
        {"qx-824UI", "qx-824HT", "qx-8244", "qx-8294", "qx-8544"},
        {"qx-6864wu", "qx-6364wu", "Qx-6544wu", "Qx-6564wu", "Qx-3244wu", "qx-3244wu", "qx-3884wu", "Qx-3884wu",
         "qx-3864wu", "qx-3384wu", "Qx-3384wu"},
    };
    return lists;
}

// Size of the local image in InitDialog and the upper bound for offsets in GetPowerOffTime. It has
// to be at least the largest value ImageLength returns.
constexpr int kImageSize = 512;
constexpr int kStatusLength = 12;
constexpr int kInkByte = 10;
// The top bit marks five-minute units, so 0x83 is 3 units, or 15 minutes.
constexpr unsigned kDefaultLongTimerCode = 0x83;
// 115 minutes is 23 five-minute units, the top of the limited range set in SetSleepRange.
constexpr int kEnergyStarMinutes = 115;

bool ImprinterSet() {
    const WendlDeviceGroup f;
    return f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() || InModelList(3) || f.IsLudra() ||
           InModelList(1) || f.IsGorvane() || f.IsTolvekME3() || f.IsFendri() || f.IsZavrin5E() || f.IsPellaxHME() ||
           f.IsZavrin6() || f.IsZavrin6E();
}

// The result is both the number of bytes requested and the size later recorded in g_nReadEEPSize.
// The 512-byte test comes first, so a device that matches several tests gets the longest image.
// Offsets such as 298 and 328 lie beyond the two shorter lengths and read as 0 there.
int ImageLength() {
    const WendlDeviceGroup f;
    if (f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() || InModelList(5) || ModelIs({"qx-3774wu"}) ||
        f.IsLudra() || ModelIs({"Vandrell eO644"}) || f.IsNS344() || InModelList(1) || f.IsNV77() ||
        f.IsZavrin5E() || f.IsGorvane() || f.IsA4FB() || f.IsNV7106() || f.IsTolvekME3() || f.IsBrandor3() ||
        f.IsBrandor4() || f.IsOstrel() || f.IsFendri() || f.IsNurvio() || f.IsZavrin6() || f.IsZavrin6E() ||
        f.IsPellax()) {
        return 512;
    }
    if (f.IsVandrellNSeries() || ModelIs({"qx-6476wu", "qx-6694R2dj"})) return 255;
    return 127;
}

// This is only the first gate for ink: ReadInk also needs an imprinter to have been found.
bool InkSet() {
    const WendlDeviceGroup f;
    return f.IsZavrin5() || InModelList(4) || InModelList(1) || f.IsGorvane() || f.IsTolvekME3() || f.IsZavrin5E() ||
           f.IsPellaxHME() || f.IsZavrin6() || f.IsZavrin6E();
}

bool PowerSavingSet() {
    const WendlDeviceGroup f;
    return f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() || InModelList(6) || ModelIs({"qx-3774wu"}) ||
           f.IsLudra() || f.IsN7944e() || f.IseO644() || f.IsNS344() || InModelList(1) || f.IsNV77() ||
           f.IsZavrin5E() || f.IsGorvane() || f.IsA4FB() || f.IsNV7106() || f.IsTolvekME3() || f.IsBrandor3() ||
           f.IsBrandor4() || f.IsOstrel() || f.IsFendri() || f.IsNurvio() || f.IsZavrin6() || f.IsZavrin6E() ||
           f.IsPellax();
}

// Families whose scanner keeps its own sleep timer.
bool DeviceTimerChain() {
    // The answer steers three choices in DecodeSleepTime: the image offset, the kA encoding, and a
    // limit of 48 instead of 12 units for a code read from the long-timer page.
    const WendlDeviceGroup f;
    return f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsZavrin5() || InModelList(2) || f.IsZavrin5E() ||
           f.IsBrandor3() || f.IsBrandor4() || f.IsGorvane() || f.IsTolvekME3() || f.IsOstrel() || f.IsNurvio() ||
           f.IsA4FB() || f.IsZavrin6() || f.IsZavrin6E() || f.IsPellax();
}

}  // namespace

// A code without the top bit gives 15 minutes; otherwise the low seven bits count five-minute
// units. Under kA, 0x80 gives 5, 0x8C gives 12 units or 60 minutes, and 48 units or more give -1,
// so 235 is the longest time. Under kB, up to 2 units are raised to 15 minutes and 11 units give
// 55; beyond that kB returns -1 while kBCapped stays at 55.
int RuleMinutes(SleepRule rule, unsigned code) {
    if (!(code & 0x80)) return 15;
    const unsigned u = code & 0x7F;
    if (rule == SleepRule::kA) {
        if (u == 0) return 5;
        return u < 48 ? static_cast<int>(5 * u) : -1;
    }
    if (u <= 2) return 15;
    if (u <= 11) return static_cast<int>(5 * u);
    return rule == SleepRule::kBCapped ? 55 : -1;
}

bool InModelList(int list) {
    // Device type 1003 belongs to list 8 whatever its name, so this test has to precede the
    // null-name check.
    if (list == 8 && DeviceTypeIs(1003)) return true;
    // With ten entries in the table, valid numbers run from 1 to 9. A number outside that range or
    // a null scanner name counts as no match.
    if (list < 1 || list >= static_cast<int>(Lists().size()) || !g_cpActiveScannerName) return false;
    for (const char* model : Lists()[list]) {
        if (std::strcmp(model, g_cpActiveScannerName) == 0) return true;
    }
    return false;
}

CMarlixInfo::CMarlixInfo() {
    // These defaults stay in force wherever InitDialog returns early or a family has no such
    // feature, so they must be set before it runs.
    std::memset(&m_info, 0, sizeof m_info);
    m_info.bPowerSavingGroup = 1;
    m_info.bCounterGroup = 1;
    m_info.bImprinterGroup = 1;
    m_info.bFlatbedCounter = 1;
    m_info.nSleepMin = 5;
    m_info.nSleepMax = 55;
    m_info.nSleepValue = 5;
    m_info.bLowPower = 1;
    m_info.bSleepTimer = 1;
    m_info.nPowerOffHours = 2;
    m_info.nReadResult = 1;
    // The whole reading takes place between this pair of calls. InitDialog's return value is
    // dropped here; a failed EEPROM read is seen by users of the record through nReadResult being
    // 0.
    StartDeviceExclusive(g_cpActiveScanner);
    InitDialog(g_cpActiveScannerName);
    EndDeviceExclusive(g_cpActiveScanner);
}

int CMarlixInfo::InitDialog(const char* name) {
    // This has to run before ReadInk, which does nothing unless bImprinter has been set to 1.
    if (ImprinterSet()) ReadImprinter();

    if (InModelList(7)) {
        HideZ945xControl();
        // These 96 bytes go straight into g_byEEPData while g_nReadEEPSize stays 0, so the general
        // read further down still fetches the full image length.
        if (g_nReadEEPSize == 0 && !GetEEPROM(g_cpActiveScanner, g_byEEPData, 96)) {
            HideZ945xControl();
            m_info.nReadResult = 0;
            return -1;
        }
        // The counters are stored low byte first: 0x34 at byte 32 and 0x12 at byte 33 give 0x1234,
        // or 4660.
        auto le16 = [](int k) { return g_byEEPData[k] | g_byEEPData[k + 1] << 8; };
        m_info.nFeederTotal = le16(32);
        m_info.nFlatbedTotal = le16(38);
        m_info.pszRollerLabel = gettext("Pad:");
        m_info.nRollerCount = le16(56);
        m_info.pszPickRollerLabel = gettext("Pick Roller:");
        m_info.nPickRollerCount = le16(62);
    }

    // The working copy is zeroed first: bytes beyond what the model's read
    // covers count 0.
    unsigned char image[kImageSize] = {};
    // A nonzero size means an image is already held. It is reused without asking the scanner, so
    // resets and settings not yet written back show up in the record. The copy is capped to fit
    // the local array.
    if (g_nReadEEPSize != 0) {
        std::memcpy(image, g_byEEPData, static_cast<std::size_t>(g_nReadEEPSize < kImageSize ? g_nReadEEPSize : kImageSize));
    } else {
        const int length = ImageLength();
        // The read goes into the local copy first. If it fails, this branch leaves g_byEEPData and
        // g_nReadEEPSize untouched, and the next object tries again.
        if (!GetEEPROM(g_cpActiveScanner, image, length)) {
            m_info.nReadResult = 0;
            return -1;
        }
        std::memcpy(g_byEEPData, image, static_cast<std::size_t>(length));
        g_nReadEEPSize = length;
    }

    SetupAblationCount(name, image);

    if (SupportFunction(FUNC_LOW_POWER_MODE)) {
        m_info.bPowerConsumption = 1;
        // The sense is inverted: a stored mode of 0 is recorded as 1. OnPowerDownLowMode applies
        // the same inversion when writing.
        m_info.bLowPower = g_CDevSetCtrl.GetLowPowerMode() == 0 ? 1 : 0;
    } else {
        m_info.bPowerConsumption = 0;
    }
    // GetPowerOffTime reads g_byEEPData and not the local copy, so this call must come after the
    // image has been stored there.
    ReadPowerOff();
    ReadInk();

    if (!PowerSavingSet()) {
        m_info.bPowerSavingGroup = 0;
        if (ModelIs({"Z1455W", "qx-1554wu"})) m_info.bCounterGroup = 0;
    } else {
        unsigned code = 0;
        // When the code is out of range, both time and code are cleared before SetSleepRange runs,
        // so it never works with a time left over from an earlier decode.
        if (!DecodeSleepTime(image, &code)) {
            g_dwLampTimerLong = 0;
            code = 0;
            m_info.bSleepTimer = 0;
        }
        if (g_bPwdProtect) m_info.bSleepTimer = 0;
        SetSleepRange(code);
    }
    // The password case comes last because it must override whatever the steps above switched on.
    if (g_bPwdProtect) {
        m_info.bPowerSavingGroup = 0;
        m_info.bCounterGroup = 0;
        m_info.bImprinterGroup = 0;
        m_info.bCleaningCounter = 0;
    }
    return 0;
}

// The imprinter shows as present when one of the top three bits of byte 92 is set. IsPellaxHME
// devices are asked again with a 128-byte buffer, and there a nonzero byte 92 is enough. A failed
// inquiry leaves bImprinter at 0.
void CMarlixInfo::ReadImprinter() {
    const WendlDeviceGroup f;
    unsigned char vpd[100] = {};
    unsigned char extended[128] = {};
    bool read = InquiryVPD(g_cpActiveScanner, vpd, sizeof vpd) != 0;
    if (f.IsPellaxHME()) {
        read = InquiryVPD(g_cpActiveScanner, extended, sizeof extended) != 0;
        if (read && extended[92]) m_info.bImprinter = m_info.bImprinterGroup = 1;
        return;
    }
    if (!read) return;
    if (vpd[92] & 0xE0) m_info.bImprinter = m_info.bImprinterGroup = 1;
    // These models may report the imprinter in byte 93 instead, so either byte is accepted.
    if ((ModelIs({"Qx-6544wu", "Qx-6564wu", "qx-3244wu", "Qx-3244wu"}) || f.IsFendri()) && (vpd[93] & 0xE0)) {
        m_info.bImprinter = m_info.bImprinterGroup = 1;
    }
}

void CMarlixInfo::ReadPowerOff() {
    if (!SupportFunction(FUNC_POWER_OFF_TIME) || !IsFirmLot6Supported()) return;
    m_info.bPowerOff = 1;
    const int code = GetPowerOffTime();
    m_info.nPowerOffCode = static_cast<uint32_t>(code);
    // The top bit switches the timer off while the lower seven bits still hold the chosen time.
    // Code 0x88 is therefore recorded as inactive with selection 1.
    m_info.bPowerOffActive = (code & 0x80) ? 0 : 1;
    if (g_cIniInfo.PowerOffTimer != 1) return;
    // nPowerOffHours receives a selection from 0 to 3, not the code itself. Codes other than 4, 8
    // and 32 fall back to 2, the constructor's default.
    switch (code & 0x7F) {
        case 0x04: m_info.nPowerOffHours = 0; break;
        case 0x08: m_info.nPowerOffHours = 1; break;
        case 0x20: m_info.nPowerOffHours = 3; break;
        default: m_info.nPowerOffHours = 2; break;
    }
}

void CMarlixInfo::ReadInk() {
    if (!InkSet() || m_info.bImprinter != 1) return;
    auto getStatus = KORB_WENDL(wendlwc_GetStatus2);
    if (!getStatus) return;
    unsigned char status[kStatusLength] = {};
    if (getStatus(g_cpActiveScanner, status, kStatusLength) != 1) return;
    // The percentage is capped at 100, so a status byte of 255 reads as 100.
    m_info.nInkRemaining = status[kInkByte] > 100 ? 100 : status[kInkByte];
    const WendlDeviceGroup f;
    // Only these families get the low-ink mark: 32 percent sets it, 33 does not.
    if (f.IsZavrin6() || f.IsZavrin6E() || f.IsPellaxHME()) m_info.bInkLow = m_info.nInkRemaining < 33 ? 1 : 0;
}

// With PowerSaving 0 the time comes from the EEPROM image, otherwise from the scanner's long-timer
// page. The raw code goes back to the caller because SetSleepRange must tell plain minutes from
// five-minute units. On false g_dwLampTimerLong is left alone and the caller clears it.
bool CMarlixInfo::DecodeSleepTime(const unsigned char* image, unsigned* code) {
    const WendlDeviceGroup f;
    int minutes = -1;
    if (g_cIniInfo.PowerSaving == 0) {
        // These families keep the time decoded earlier, and code stays at the caller's 0.
        if (f.IseO644() || f.IsNS344() || f.IsN7944e()) return true;
        if (ModelIs({"Qx-3244wu", "qx-3244wu"}) || f.IsFendri()) {
            *code = image[328];
            minutes = RuleMinutes(SleepRule::kA, *code);
        } else if (ModelIs({"qx-3774wu"}) || f.IsLudra() || f.IsNV77() || f.IsNV7106()) {
            *code = image[64];
            minutes = RuleMinutes(SleepRule::kA, *code);
        } else if (DeviceTimerChain()) {
            *code = image[f.IsZavrin4() || f.IsDuvelmarkon() ? 64 : 298];
            minutes = RuleMinutes(SleepRule::kA, *code);
        } else if (ModelIs({"qx-6476wu"})) {
            // This model stores a 16-bit value, high byte first, that is one below the minutes.
            // Bytes 0x00 and 0x2A give 42 + 1 = 43, rounded down to 40. 0xFFFF wraps to 0 and
            // becomes 15, and 60 or more becomes 55.
            const unsigned t = (image[70] * 256u + image[71] + 1u) & 0xFFFF;
            minutes = t < 15 ? 15 : t < 60 ? static_cast<int>(5 * (t / 5)) : 55;
        } else if (ModelIs({"qx-6694R"})) {
            *code = image[64];
            minutes = RuleMinutes(SleepRule::kBCapped, *code);
        } else {
            *code = image[64];
            minutes = RuleMinutes(SleepRule::kB, *code);
        }
    } else {
        unsigned short c = 0;
        // A zero also covers a missing library call, where ModeSense_LongTimer reports 1 with the
        // 0 of its untouched page.
        if (!ModeSense_LongTimer(g_cpActiveScanner, &c) || c == 0) c = kDefaultLongTimerCode;
        if (c & 0x80) {
            const unsigned u = c & 0x7F;
            // Too many units leave minutes at -1 and make the decode fail. 0x8C, 12 units, is 60
            // minutes for the DeviceTimerChain families and out of range for the others.
            if (u < (DeviceTimerChain() ? 48u : 12u)) minutes = static_cast<int>(5 * u);
        } else if (c >= 3 && c <= 60) {
            // Without the top bit the value is plain minutes. Anything outside 3 to 60 is replaced
            // by 15, in the code as well as in the time.
            minutes = c;
        } else {
            c = 15;
            minutes = 15;
        }
        *code = c;
    }
    if (minutes < 0) return false;
    g_dwLampTimerLong = static_cast<uint32_t>(minutes);
    return true;
}

// An inquiry that fails counts as no limit, and IgnoreEnergyStar3 set to 1 lifts the limit the
// scanner reports in byte 124.
bool CMarlixInfo::EnergyStarLimited() {
    unsigned char vpd[128] = {};
    return InquiryVPD(g_cpActiveScanner, vpd, sizeof vpd) && (vpd[124] & 0x40) && g_cIniInfo.IgnoreEnergyStar3 != 1;
}

// The record holds scale positions, not minutes. With PowerSaving 0 a position is a count of
// five-minute units: 1 to 47 spans 5 to 235 minutes, 1 to 23 ends at 115, and 3 to 11 spans 15 to
// 55.
void CMarlixInfo::SetSleepRange(unsigned code) {
    const WendlDeviceGroup f;
    const uint32_t fiveMinute = g_dwLampTimerLong / 5;
    // The mixed scale has one position per minute from 3 to 15 and then one per five minutes. A
    // plain code of 7 stays 7, and 30 minutes becomes 30 / 5 + 12 = 18. Both formulas give 15 at
    // 15 minutes, so the scale has no gap there. Its upper ends of 23, 35 and 59 stand for 55, 115
    // and 235 minutes.
    const uint32_t mixed = !(code & 0x80) && g_dwLampTimerLong >= 3 && g_dwLampTimerLong <= 15
                               ? g_dwLampTimerLong
                               : g_dwLampTimerLong / 5 + 12;
    auto range = [this](uint32_t low, uint32_t high, uint32_t value) {
        m_info.nSleepMin = low;
        m_info.nSleepMax = high;
        m_info.nSleepValue = value;
    };
    const bool starFamily =
        f.IsZavrin5() || f.IsZavrin5E() || f.IsBrandor3() || f.IsGorvane() || f.IsTolvekME3() || f.IsOstrel();
    const bool shortFamily = f.IsNurvio() || InModelList(8) || f.IsBrandor4() || f.IsZavrin6() || f.IsZavrin6E() ||
                             f.IsPellax();
    if (g_cIniInfo.PowerSaving == 0) {
        if (ModelIs({"qx-3244wu", "Qx-3244wu", "qx-3774wu"}) || f.IsLudra() || f.IsNV77() || f.IsNV7106() ||
            f.IsA4FB() || f.IsZavrin4LA() || f.IsDuvelmarkon() || InModelList(2)) {
            range(1, 47, fiveMinute);
        } else if (starFamily) {
            if (!EnergyStarLimited()) {
                range(1, 47, fiveMinute);
                return;
            }
            // Times from 115 to 119 all divide to position 23, so 119 is the last one that fits;
            // 120 would give 24.
            range(1, 23, fiveMinute);
            // The energy-star limit: a longer time is brought down on the
            // scanner and in its EEPROM at once.
            if (g_dwLampTimerLong <= 119) return;
            unsigned short minutes = kEnergyStarMinutes;
            // The call overwrites minutes with the code byte, 0x97 for 115, which is why the next
            // step passes the constant again.
            if (!ModeSelect_LongTimer(g_cpActiveScanner, &minutes)) return;
            SetPowerSavingEEPROM(kEnergyStarMinutes);
            // SetPowerSavingEEPROM does not raise this flag in every branch, nor when the byte
            // already holds the value, so it is raised here before the write.
            g_bDevSetEdit = 1;
            g_CDevSetCtrl.writeDevSetting(0);
            m_info.nSleepValue = kEnergyStarMinutes / 5;
        } else if (shortFamily) {
            range(1, 23, fiveMinute);
        } else {
            range(3, 11, fiveMinute);
        }
        return;
    }
    if (f.IsZavrin4LA() || f.IsDuvelmarkon() || InModelList(2) || f.IsA4FB()) {
        range(3, 59, mixed);
    } else if (shortFamily) {
        range(3, 35, mixed);
    } else if (f.IsZavrin5() || f.IsZavrin5E() || f.IsGorvane() || f.IsTolvekME3() || f.IsOstrel() ||
               f.IsBrandor3()) {
        range(3, EnergyStarLimited() ? 35 : 59, fiveMinute);
    } else {
        range(3, 23, mixed);
    }
}

int CMarlixInfo::IsFirmLot6Supported() {
    // The answer is worked out once per object and kept in the record. An inquiry that fails is
    // remembered as 0 too.
    if (m_info.bFirmLotChecked == 1) return static_cast<int>(m_info.bFirmLotSupported);
    const WendlDeviceGroup f;
    int answer = 0;
    if (f.IsN7944e() || f.IseO644() || f.IsLudra2() || f.IsNS344() || f.IsNV7106() || f.IsA4FB() || f.IsNV77()) {
        answer = 1;
    } else if (IsInquiryExtendedBytesSupported()) {
        unsigned char vpd[143] = {};
        if (InquiryVPD(g_cpActiveScanner, vpd, sizeof vpd)) {
            // The buffer is long enough to reach byte 118; IsVerno devices carry the flag in byte
            // 94 instead.
            answer = f.IsVerno() ? (vpd[94] & 0x10 ? 1 : 0) : (vpd[118] & 0x80 ? 1 : 0);
        }
    }
    m_info.bFirmLotChecked = 1;
    m_info.bFirmLotSupported = static_cast<uint32_t>(answer);
    return answer;
}

bool CMarlixInfo::IsInquiryExtendedBytesSupported() const {
    const WendlDeviceGroup f;
    if (f.IsZavrin4LA() || f.IsDuvelmarkon() || f.IsHestral() || f.IsFendri() || f.IsZavrin4() || f.IsRTOS() ||
        f.IsVerno() || f.IsBrandor()) {
        return true;
    }
    // The extra zero byte ends the text even if the global fills its whole array. The comparisons
    // below go character by character, so "0B12" sorts before "0C00", while "0C00" itself does
    // not.
    char version[sizeof g_Zavrin3FirmVer + 1] = {};
    std::memcpy(version, g_Zavrin3FirmVer, sizeof g_Zavrin3FirmVer);
    if (f.IsTolvekMe2()) return std::strcmp(version, "0C00") < 0;
    if (f.IsZavrin3()) return std::strcmp(version, "0B00") < 0;
    if (f.IsPaxtel2()) return std::strcmp(version, "0M00") < 0;
    return false;
}

// An offset outside the image gives 0. Reading g_byEEPData means a code just stored by
// SetPowerOffTime is seen at once.
int CMarlixInfo::GetPowerOffTime() const {
    const int k = DeviceValue(DDV_POWER_OFF_TIME_ADDR);
    return k >= 0 && k < kImageSize ? g_byEEPData[k] : 0;
}

// The timer byte comes back at index 6 of the page. Result -4 is accepted, as in
// ModeSelect_LongTimer; other negative results give 0 in both the output and the return value.
int CMarlixInfo::ModeSense_LongTimer(const char* device, unsigned short* out) {
    unsigned char page[12] = {0x0C, 0, 0, 0, 0x34, 0x06, 0, 0, 0, 0, 0, 0};
    if (auto sense = KORB_WENDL(wendlwc_ModeSense_LongTimer)) {
        StartDeviceExclusive(device);
        const int result = sense(device, page, sizeof page);
        EndDeviceExclusive(device);
        if (result < 0 && result != -4) {
            *out = 0;
            return 0;
        }
    }
    *out = page[6];
    return 1;
}

}  // namespace korb
