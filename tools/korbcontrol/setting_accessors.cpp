// The setting accessors of the settings model. Each setting names its chain
// of family tests; the first test that holds picks a family mapper, and a
// device none holds for uses the layout shared by the QX3244 and Hestral
// families, handled here.
//
// A value the picked mapper refuses is reported (the accessor's failure
// value, or its one constant result) and leaves the modified flag alone, so
// that a dropped value neither looks stored nor forces a write-back.
#include "dev_set_ctrl.h"
#include "device_group.h"
#include "family_mappers.h"
#include "family_maps.h"
#include "image_fields.h"
#include "product_tables.h"

namespace korb {
namespace {

// The chains: T TolvekMe2, 4 Zavrin-4LA, Z Zavrin-3, B Brandor, P Paxtel-2,
// D Duvelmarkon (these four by the QX3794 mapper), R RTOS.
namespace chain {
// Offers each scanner setting as a getter and setter that hide which memory layout the active
// device uses. An accessor usually hands its chain to Select; for a mapper target, OnMapper or a
// direct call lets that mapper read or write the image, and for kShared the accessor works on
// g_byEEPData itself. Setters end in Mapped or Modified, which set m_modified, and many also raise
// bits in a flag set for the changed bytes. Results are not uniform: some setters answer 0 or -1,
// some 1 or 0, and some give one constant, so a refused value can't always be seen from the
// result.
constexpr char kDoubleFeed[] = "T4ZBDR";
constexpr char kPrePick[] = "T4ZDR";
constexpr char kDelFrameADF[] = "T4ZBDR";
constexpr char kDelFrameFB[] = "T4ZDR";
constexpr char kSensor[] = "T4ZBPDR";
constexpr char kMultifeed[] = "T4ZBR";
constexpr char kScanButton[] = "TZR";
// T stands last here: a device for which T and an earlier letter both hold goes to the earlier
// letter's mapper.
constexpr char kPickRetry[] = "4ZBDRT";
constexpr char kCounters[] = "T4ZBDR";
constexpr char kManualTimeout[] = "T4ZR";
// Differs from kManualTimeout by the D: a device matching D alone uses the mapper here and the
// shared layout there.
constexpr char kManualTimeoutTolvek[] = "T4ZDR";
// Without T, a device matching none of these three letters uses the shared layout, even if it is a
// TolvekMe2.
constexpr char kPaperProtection[] = "4ZR";
constexpr char kDetectionLevel[] = "4Z";
constexpr char kRtosOnly[] = "R";
constexpr char kTolvekOrRtos[] = "TR";
constexpr char kTolvekOnly[] = "T";
}  // namespace chain

constexpr int kShared0 = 0;  // success of the 0/-1 accessors
constexpr int kRefused = -1;

// Runs fn on the mapper of a target (never kShared).
template <typename Fn>
auto OnMapper(CDevSetCtrl::Target target, Fn fn) {
    switch (target) {
        case CDevSetCtrl::Target::kTolvekMe2: return fn(TolvekMe2Mapper());
        case CDevSetCtrl::Target::kZavrin3: return fn(Zavrin3Mapper());
        default: return fn(RTOSMapper());
    }
}

bool IsMapper(CDevSetCtrl::Target target) { return target != CDevSetCtrl::Target::kShared; }

// Shared-layout fields.
const BitField kSharedDoubleFeedMode = {208, 0x18};
const BitField kSharedDoubleFeedLength = {208, 0x03};
const BitField kSharedMfIgnore = {203, 0x06};
const BitField kSharedPickRetry = {197, 0x0F};
const BitField kSharedManualTimeout = {207, 0x1F};
const BitField kSharedDetectionLevel = {353, 0x03};
const BitField kSharedTabCrop = {160, 0xE0};
constexpr int kSensorModeBit[] = {6, 5, 4};
constexpr int kSensorStartByte[] = {186, 187, 188};
constexpr int kSensorWidthByte[] = {189, 190, 191};

bool IsSensor(int sensor) { return sensor >= 0 && sensor <= 2; }

// A whole byte written only when it changes; true when it changed.
bool StoreOnChange(int byte, int value) {
    // Narrowed before the comparison, so that 256 counts as equal to a stored 0.
    const unsigned char v = static_cast<unsigned char>(value);
    if (g_byEEPData[byte] == v) return false;
    g_byEEPData[byte] = v;
    return true;
}

// A zero byte means nothing was stored and reads as 60.
int CounterByte(int byte) { return g_byEEPData[byte] ? g_byEEPData[byte] : 60; }

}  // namespace

// Walks the letters from left to right, so their order is the priority. Five letters (4, Z, B, P,
// D) lead to the same mapper and differ only in the family they test.
CDevSetCtrl::Target CDevSetCtrl::Select(const char* chain) const {
    for (const char* letter = chain; *letter; ++letter) {
        switch (*letter) {
            case 'T':
                if (IsTolvekMe2()) return Target::kTolvekMe2;
                break;
            case '4':
                if (Family().IsZavrin4LA()) return Target::kZavrin3;
                break;
            case 'Z':
                if (IsZavrin3()) return Target::kZavrin3;
                break;
            case 'B':
                if (IsBrandor()) return Target::kZavrin3;
                break;
            case 'P':
                if (Family().IsPaxtel2()) return Target::kZavrin3;
                break;
            case 'D':
                if (Family().IsDuvelmarkon()) return Target::kZavrin3;
                break;
            case 'R':
                if (Family().IsRTOS()) return Target::kRtos;
                break;
        }
    }
    return Target::kShared;
}

// accepted comes from the mapper's int result, where any nonzero number counts as success. On
// refusal m_modified keeps its value; an earlier change stays marked.
int CDevSetCtrl::Mapped(bool accepted, int success, int failure) {
    if (!accepted) return failure;
    m_modified = 1;
    return success;
}

bool CDevSetCtrl::IsPickPressureHigherAvailable() const {
    // The firmware level is asked last and only when the family, byte 119 and the option bit all
    // fit. RTOSMapper::GetPickPressure relies on this before it shows a 3.
    return Family().IsTolvekME3() && g_byEEPData[119] == 7 && Bit(364, 3).IsSet() && IsFirmwareLevelH00();
}

// Double feed.

int CDevSetCtrl::GetDoubleFeedMode() {
    const Target t = Select(chain::kDoubleFeed);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetDoubleFeedMode(); });
    return kSharedDoubleFeedMode.Get();
}

int CDevSetCtrl::SetDoubleFeedMode(int value) {
    const Target t = Select(chain::kDoubleFeed);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetDoubleFeedMode(value); }), kShared0, kRefused);
    // The field has two bits, so the range test keeps a larger value from being cut to a wrong
    // mode.
    if (value < 0 || value > 3) return kRefused;
    kSharedDoubleFeedMode.Put(value);
    return Modified(kShared0);
}

int CDevSetCtrl::GetDoubleFeedChkLengh() {
    const Target t = Select(chain::kDoubleFeed);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetDoubleFeedChkLengh(); });
    return DecodeLevel(kSharedDoubleFeedLength.Get());
}

int CDevSetCtrl::SetDoubleFeedChkLengh(int value) {
    const Target t = Select(chain::kDoubleFeed);
    if (IsMapper(t)) {
        return Mapped(OnMapper(t, [&](auto m) { return m.SetDoubleFeedChkLengh(value); }), kShared0, kRefused);
    }
    // Setting the current value again succeeds without marking the image as modified.
    if (GetDoubleFeedChkLengh() == value) return kShared0;
    if (value < 0 || value > 2) return kRefused;
    kSharedDoubleFeedLength.Put(value);
    return Modified(kShared0);
}

int CDevSetCtrl::GetPrePickMode() {
    const Target t = Select(chain::kPrePick);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetPrePickMode(); });
    // The values are 1 and 2, not 0 and 1; the setter refuses 0.
    return Bit(210, 1).IsSet() ? 2 : 1;
}

int CDevSetCtrl::SetPrePickMode(int value) {
    const Target t = Select(chain::kPrePick);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetPrePickMode(value); }), kShared0, kRefused);
    if (value != 1 && value != 2) return kRefused;
    Bit(210, 1).Set(value == 2);
    RaiseInSharedSets(8, 0x01);
    return Modified(kShared0);
}

// Delete frame.

void CDevSetCtrl::GetDelFrameADF(int* a, int* b, int* c, int* d) {
    const Target t = Select(chain::kDelFrameADF);
    int va = 0, vb = 0, vc = 0, vd = 0;
    if (IsMapper(t)) {
        OnMapper(t, [&](auto m) { return m.GetDelFrameADF(va, vb, vc, vd); });
    } else {
        const int first = g_byEEPData[216];
        va = first & 0x0F;
        // The high half of byte 216 is sign and size: bit 7 is the sign, bits 4 to 6 the amount.
        // 0xB5 gives a = 5 and b = -3.
        vb = first & 0x80 ? -((first >> 4) & 0x07) : first >> 4;
        vc = g_byEEPData[217] & 0x0F;
        vd = g_byEEPData[217] >> 4;
    }
    *a = va, *b = vb, *c = vc, *d = vd;
}

// The parts must fit their bits: a, c and d 0 to 15, b -7 to 7. b = -3 gives (8 | 3) * 16 = 0xB0,
// and with a = 5 the byte is 0xB5, as the getter expects. A larger a would run into the bits of b.
void CDevSetCtrl::SetDelFrameADF(int a, int b, int c, int d) {
    const Target t = Select(chain::kDelFrameADF);
    if (IsMapper(t)) {
        Mapped(OnMapper(t, [&](auto m) { return m.SetDelFrameADF(a, b, c, d); }), 0, 0);
        return;
    }
    // No range check: the low bits of whatever comes.
    const int high = b >= 0 ? b * 16 : (8 | (-b & 7)) * 16;
    // Flags and m_modified follow real changes: a byte that already holds the value raises
    // nothing.
    bool changed = false;
    if (StoreOnChange(216, (a | high) & 0xFF)) {
        RaiseInSharedSets(10, 0x03);
        changed = true;
    }
    if (StoreOnChange(217, (d * 16 | c) & 0xFF)) {
        RaiseInSharedSets(11, 0x03);
        changed = true;
    }
    if (changed) m_modified = 1;
}

int CDevSetCtrl::GetDelFrameFB(int* a, int* b, int* c, int* d) {
    const Target t = Select(chain::kDelFrameFB);
    int va = 0, vb = 0, vc = 0, vd = 0;
    if (IsMapper(t)) {
        OnMapper(t, [&](auto m) { return m.GetDelFrameFB(va, vb, vc, vd); });
    } else {
        // Both halves are plain 0 to 15 here; unlike the ADF frame, b has no sign.
        va = g_byEEPData[214] & 0x0F, vb = g_byEEPData[214] >> 4;
        vc = g_byEEPData[215] & 0x0F, vd = g_byEEPData[215] >> 4;
    }
    *a = va, *b = vb, *c = vc, *d = vd;
    return 1;
}

void CDevSetCtrl::SetDelFrameFB(int a, int b, int c, int d) {
    const Target t = Select(chain::kDelFrameFB);
    if (IsMapper(t)) {
        Mapped(OnMapper(t, [&](auto m) { return m.SetDelFrameFB(a, b, c, d); }), 0, 0);
        return;
    }
    // Both stores run before the test below. Put straight into the ||, the second would be skipped
    // whenever the first byte changed.
    const bool first = StoreOnChange(214, (b * 16 | a) & 0xFF);
    const bool second = StoreOnChange(215, (d * 16 | c) & 0xFF);
    if (first || second) m_modified = 1;
}

// Sensors.

int CDevSetCtrl::GetSensorMode(int sensor) {
    const Target t = Select(chain::kSensor);
    if (IsMapper(t)) return OnMapper(t, [&](auto m) { return m.GetSensorMode(sensor); });
    // IsSensor comes first because the table has three entries; an unknown sensor reads as off.
    return IsSensor(sensor) && Bit(192, kSensorModeBit[sensor]).IsSet() ? 1 : 0;
}

int CDevSetCtrl::SetSensorMode(int sensor, int value) {
    const Target t = Select(chain::kSensor);
    if (IsMapper(t)) {
        return Mapped(OnMapper(t, [&](auto m) { return m.SetSensorMode(sensor, value); }), kShared0, kRefused);
    }
    if (!IsSensor(sensor) || (value != 0 && value != 1)) return kRefused;
    Bit(192, kSensorModeBit[sensor]).Set(value == 1);
    return Modified(kShared0);
}

int CDevSetCtrl::GetSensorAreaStart(int sensor) {
    const Target t = Select(chain::kSensor);
    if (IsMapper(t)) return OnMapper(t, [&](auto m) { return m.GetSensorAreaStart(sensor); });
    // An unknown sensor reads the area of sensor 0, while the setters refuse it.
    return LoadAreaStart(kSensorStartByte[IsSensor(sensor) ? sensor : 0]);
}

int CDevSetCtrl::SetSensorAreaStart(int sensor, int value) {
    const Target t = Select(chain::kSensor);
    if (IsMapper(t)) {
        return Mapped(OnMapper(t, [&](auto m) { return m.SetSensorAreaStart(sensor, value); }), kShared0, kRefused);
    }
    if (!IsSensor(sensor)) return kRefused;
    // One byte in units of two, so values up to 511 fit; 512 would be stored as 0. Success is
    // returned whether or not the byte changed.
    if (StoreOnChange(kSensorStartByte[sensor], (value / 2) & 0xFF)) m_modified = 1;
    return kShared0;
}

int CDevSetCtrl::GetSensorAreaEnd(int sensor) {
    const Target t = Select(chain::kSensor);
    if (IsMapper(t)) return OnMapper(t, [&](auto m) { return m.GetSensorAreaEnd(sensor); });
    const int s = IsSensor(sensor) ? sensor : 0;
    return LoadAreaEnd(kSensorStartByte[s], kSensorWidthByte[s]);
}

int CDevSetCtrl::SetSensorAreaEnd(int sensor, int value) {
    const Target t = Select(chain::kSensor);
    if (IsMapper(t)) {
        return Mapped(OnMapper(t, [&](auto m) { return m.SetSensorAreaEnd(sensor, value); }), kShared0, kRefused);
    }
    if (!IsSensor(sensor)) return kRefused;
    // Stored as a width from the current start, so the start has to be set first. With start byte
    // 50, an end of 300 gives 150 - 50 = 100; changing the start later moves the end with it.
    const int width = (value / 2 - g_byEEPData[kSensorStartByte[sensor]]) & 0xFF;
    if (StoreOnChange(kSensorWidthByte[sensor], width)) m_modified = 1;
    return kShared0;
}

// Multifeed and scan button.

int CDevSetCtrl::GetMFignore() {
    const Target t = Select(chain::kMultifeed);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetMFignore(); });
    return DecodeMfIgnore(kSharedMfIgnore.Get(), false);
}

int CDevSetCtrl::SetMFignore(int value) {
    const Target t = Select(chain::kMultifeed);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetMFignore(value); }), 0, 0);
    const int field = EncodeMfIgnore(value, false);
    // A negative field marks a value without an encoding. The bits then stay as they are, but flag
    // and modified state are set, unlike on the mapper path.
    if (field >= 0) kSharedMfIgnore.Put(field);
    g_qx3244modFlags.Raise(12, 0x01);
    return Modified(0);
}

int CDevSetCtrl::GetScanBtn() {
    const Target t = Select(chain::kScanButton);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetScanBtn(); });
    // Inverted: a set bit 4 means the button is off.
    return Bit(203, 4).IsSet() ? 0 : 1;
}

int CDevSetCtrl::SetScanBtn(int value) {
    const Target t = Select(chain::kScanButton);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetScanBtn(value); }), kShared0, kRefused);
    if (value != 0 && value != 1) return kRefused;
    Bit(203, 4).Set(value == 0);
    g_qx3244modFlags.Raise(12, 0x02);
    return Modified(kShared0);
}

int CDevSetCtrl::GetMFinital() {
    const Target t = Select(chain::kMultifeed);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetMFinital(); });
    return Bit(203, 6).IsSet() ? 1 : 0;
}

int CDevSetCtrl::SetMFinital(int value, int keepUnmodified) {
    const Target t = Select(chain::kMultifeed);
    bool accepted = false;
    if (IsMapper(t)) {
        accepted = OnMapper(t, [&](auto m) { return m.SetMFinital(value, keepUnmodified); }) != 0;
    } else if (value == 0 || value == 1) {
        Bit(203, 6).Set(value == 1);
        g_qx3244modFlags.Raise(12, 0x08);
        accepted = true;
    }
    // A nonzero keepUnmodified writes the image and the flag but leaves m_modified alone. That is
    // why Mapped, which would set it, isn't used here.
    if (accepted && keepUnmodified == 0) m_modified = 1;
    return 0;
}

// Pick retry.

int CDevSetCtrl::GetPickRetry(int bound) {
    const bool fendri = IsFendri();  // decides the shared layout's default
    const Target t = Select(chain::kPickRetry);
    if (IsMapper(t)) return OnMapper(t, [&](auto m) { return m.GetPickRetry(bound); });
    const int n = kSharedPickRetry.Get();
    // An empty field gives the default less one, 2 or 11, and bound is not applied to it.
    if (n == 0) return (fendri ? 3 : 12) - 1;
    // A count above bound is cut to bound here, whereas the RTOS layout goes back to its default.
    // Field 5 with bound 10 gives 4; field 15 with bound 20 is cut to 12 and gives 11.
    if (bound < n) return bound - 1;
    return (n < 12 ? n : 12) - 1;
}

int CDevSetCtrl::SetPickRetry(int value) {
    const Target t = Select(chain::kPickRetry);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetPickRetry(value); }), 0, 0);
    // Stored one higher so that 0 can stand for the default; 15 wraps to 0 and so reads as the
    // default.
    kSharedPickRetry.Put((value + 1) & 0x0F);
    return Modified(0);
}

// Counters.

int CDevSetCtrl::GetADDR_PR_Counter() {
    const Target t = Select(chain::kCounters);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetADDR_PR_Counter(); });
    if (Family().IsNV7106()) return 20;
    const int value = DeviceValue(DDV_PICK_ROLLER_LIFE_DEFAULT);
    // A product table value other than -1 wins over byte 198, so on such a product the byte
    // written by the setter does not show here.
    return value != -1 ? value : CounterByte(198);
}

int CDevSetCtrl::SetADDR_PR_Counter(int value) {
    const Target t = Select(chain::kCounters);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetADDR_PR_Counter(value); }), 0, 0);
    // Keeps the low eight bits; a stored 0 reads back as 60 where the byte is used.
    g_byEEPData[198] = static_cast<unsigned char>(value);
    return Modified(0);
}

int CDevSetCtrl::GetADDR_BR_Counter() {
    const Target t = Select(chain::kCounters);
    if (IsMapper(t)) return OnMapper(t, [](auto m) { return m.GetADDR_BR_Counter(); });
    // Fixed values come before table and image. If both family tests held, the 3 would win.
    if (Family().IsNV7106()) return 3;
    if (Family().IsNV77()) return 10;
    const int value = DeviceValue(DDV_ROLLER_LIFE_DEFAULT);
    return value != -1 ? value : CounterByte(199);
}

int CDevSetCtrl::SetADDR_BR_Counter(int value) {
    const Target t = Select(chain::kCounters);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetADDR_BR_Counter(value); }), 0, 0);
    g_byEEPData[199] = static_cast<unsigned char>(value);
    return Modified(0);
}

// The separator counter is read from byte 200 on every RTOS family but
// Nurvio, though written through the RTOS layout on all of them.
int CDevSetCtrl::GetADDR_SP_Counter() {
    if (Family().IsNurvio()) return RTOSMapper().GetADDR_SP_Counter();
    return CounterByte(200);
}

int CDevSetCtrl::SetADDR_SP_Counter(int value) {
    // Uses the chain with R alone, so each RTOS device writes the 32-bit counter at 452 and the
    // others write byte 200.
    if (Select(chain::kRtosOnly) == Target::kRtos) return Mapped(RTOSMapper().SetADDR_SP_Counter(value), 0, 0);
    g_byEEPData[200] = static_cast<unsigned char>(value);
    return Modified(0);
}

int CDevSetCtrl::GetADDR_SR_Counter() {
    // Getter and setter make the same family test, so a value is read from where it was written:
    // the RTOS word on Pellax, byte 201 elsewhere.
    if (Family().IsPellax()) return RTOSMapper().GetADDR_SR_Counter();
    return CounterByte(201);
}

int CDevSetCtrl::SetADDR_SR_Counter(int value) {
    if (Family().IsPellax()) return Mapped(RTOSMapper().SetADDR_SR_Counter(value), 0, 0);
    g_byEEPData[201] = static_cast<unsigned char>(value);
    return Modified(0);
}

// Manual feed timeout.

int CDevSetCtrl::GetManualTimeout(int bound) {
    const Target t = Select(chain::kManualTimeout);
    if (IsMapper(t)) return OnMapper(t, [&](auto m) { return m.GetManualTimeout(bound); });
    const int n = kSharedManualTimeout.Get();  // the value plus 1
    // An empty field answers 1, not 0, for a bound of 0 or more.
    if (n == 0) return bound >= 0 ? 1 : bound - 1;
    if (bound < n) return bound - 1;
    // Example: field 6 with bound 20 gives 5; fields above 26 are cut to 26 and give 25.
    return (n < 26 ? n : 26) - 1;
}

int CDevSetCtrl::SetManualTimeout(int value) {
    const Target t = Select(chain::kManualTimeout);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetManualTimeout(value); }), 0, 0);
    // The added 1 is taken off by the getter. Value 31 wraps to 0, which the getter treats as
    // empty.
    kSharedManualTimeout.Put((value + 1) & 0x1F);
    RaiseInSharedSets(6, 0x01);
    return Modified(0);
}

int CDevSetCtrl::GetManualTimeoutTolvek(int bound) {
    const Target t = Select(chain::kManualTimeoutTolvek);
    if (IsMapper(t)) return OnMapper(t, [&](auto m) { return m.GetManualTimeout(bound); });
    // Reads the same five bits as GetManualTimeout, but without the shift by one. On the shared
    // layout the pairs don't mix: 5 written by SetManualTimeout is stored as 6 and reads as 6
    // here.
    const int field = kSharedManualTimeout.Get();
    return bound < field ? bound : field;
}

int CDevSetCtrl::SetManualTimeoutTolvek(int value) {
    const Target t = Select(chain::kManualTimeoutTolvek);
    if (IsMapper(t)) return Mapped(OnMapper(t, [&](auto m) { return m.SetManualTimeout(value); }), 0, 0);
    // The plain value, to match the getter above.
    kSharedManualTimeout.Put(value & 0x1F);
    return Modified(0);
}

// Paper protection.

int CDevSetCtrl::GetPaperProtection() {
    const Target t = Select(chain::kPaperProtection);
    // The chain has no T, so just these two mappers can be picked and each is called directly.
    if (t == Target::kZavrin3) return Zavrin3Mapper().GetPaperProtection();
    if (t == Target::kRtos) return RTOSMapper().GetPaperProtection();
    return Bit(353, 3).IsSet() ? 1 : 0;
}

int CDevSetCtrl::SetPaperProtection(int value) {
    const Target t = Select(chain::kPaperProtection);
    // Success and failure are both 1; a refused value shows only in m_modified staying as it was.
    if (t == Target::kZavrin3) return Mapped(Zavrin3Mapper().SetPaperProtection(value), 1, 1);
    if (t == Target::kRtos) return Mapped(RTOSMapper().SetPaperProtection(value), 1, 1);
    // Values other than 0 and 1 leave the bit alone, yet the flag is raised and the image counts
    // as modified.
    if (value == 0 || value == 1) Bit(353, 3).Set(value == 1);
    g_qx3244modFlags.Raise(17, 0x04);
    return Modified(1);
}

namespace {

// These two families keep a single level, which is why no index is needed. Other RTOS families
// have three and are reached through the Ex accessors; the plain ones read byte 353 for them
// unless the chain matches.
bool DetectionLevelOnRtos() { return Family().IsZavrin5E() || Family().IsZavrin6E(); }

}  // namespace

int CDevSetCtrl::GetPPDetectionLevel() {
    if (Select(chain::kDetectionLevel) == Target::kZavrin3) return Zavrin3Mapper().GetPPDetectionLevel();
    // The 0 is a filler: LevelFormFor ignores the index on both families.
    if (DetectionLevelOnRtos()) return RTOSMapper().GetPPDetectionLevel(0);
    return DecodeLevel(kSharedDetectionLevel.Get());
}

int CDevSetCtrl::SetPPDetectionLevel(int value) {
    if (Select(chain::kDetectionLevel) == Target::kZavrin3) {
        return Mapped(Zavrin3Mapper().SetPPDetectionLevel(value), 1, 1);
    }
    if (DetectionLevelOnRtos()) return Mapped(RTOSMapper().SetPPDetectionLevel(value, 0), 1, 1);
    // Level 2 is 10 in this layout, while the RTOS forms use 11 or 01, so the tables can't be
    // shared.
    static const int kFields[] = {0b00, 0b01, 0b10};
    if (value >= 0 && value <= 2) kSharedDetectionLevel.Put(kFields[value]);
    g_qx3244modFlags.Raise(17, 0x01);
    return Modified(1);
}

int CDevSetCtrl::GetPPDetectionLevelEx(int index) {
    // 0 is also a valid level, so the result does not tell a device without RTOS from a level of
    // 0.
    if (Select(chain::kRtosOnly) != Target::kRtos) return 0;
    return RTOSMapper().GetPPDetectionLevel(index);
}

int CDevSetCtrl::SetPPDetectionLevelEx(int value, int index) {
    if (Select(chain::kRtosOnly) != Target::kRtos) return 0;
    // Fails with 0 when the index has no form; a level outside 0 to 2 with a good index still
    // counts as accepted.
    return Mapped(RTOSMapper().SetPPDetectionLevel(value, index), 1, 0);
}

// Feed mode, power switch, pick pressure: RTOS or another one family.

int CDevSetCtrl::GetFeedMode() {
    if (Select(chain::kRtosOnly) == Target::kRtos) return RTOSMapper().GetFeedMode();
    // No shared layout for this setting: each device that is not RTOS uses this mapper, whatever
    // its family.
    return Zavrin3Mapper().GetFeedMode();
}

int CDevSetCtrl::SetFeedMode(int value) {
    if (Select(chain::kRtosOnly) == Target::kRtos) return Mapped(RTOSMapper().SetFeedMode(value), 1, 1);
    return Mapped(Zavrin3Mapper().SetFeedMode(value), 1, 1);
}

int CDevSetCtrl::GetPowerSWControl() {
    if (IsTolvekMe2()) return TolvekMe2Mapper().GetPowerSWControl();
    // Tested before RTOS, so byte 72 is used even if both tests hold. The setter keeps the same
    // order; changing one alone would make them use different bytes.
    if (Family().IsVerno()) return g_byEEPData[72] == 1 ? 1 : 0;
    if (Family().IsRTOS()) return RTOSMapper().GetPowerSWControl();
    return Zavrin3Mapper().GetPowerSWControl();
}

int CDevSetCtrl::SetPowerSWControl(int value) {
    if (IsTolvekMe2()) return Mapped(TolvekMe2Mapper().SetPowerSWControl(value), 1, 1);
    if (Family().IsVerno()) {
        if (value == 0 || value == 1) g_byEEPData[72] = static_cast<unsigned char>(value);
        return Modified(1);
    }
    if (Family().IsRTOS()) return Mapped(RTOSMapper().SetPowerSWControl(value), 1, 1);
    return Mapped(Zavrin3Mapper().SetPowerSWControl(value), 1, 1);
}

int CDevSetCtrl::GetPickPressure() {
    if (Select(chain::kRtosOnly) == Target::kRtos) return RTOSMapper().GetPickPressure();
    return TolvekMe2Mapper().GetPickPressure();
}

int CDevSetCtrl::SetPickPressure(int value) {
    if (Select(chain::kRtosOnly) == Target::kRtos) {
        RTOSMapper().SetPickPressure(value);
    } else {
        TolvekMe2Mapper().SetPickPressure(value);
    }
    // Neither mapper setter is asked for a result, so the image is marked as modified for any
    // value.
    return Modified(1);
}

// Cleaning.

int CDevSetCtrl::GetCleaningTerms() {
    const Target t = Select(chain::kTolvekOrRtos);
    if (t == Target::kTolvekMe2) return TolvekMe2Mapper().GetCleaningTerms();
    if (t == Target::kRtos) return RTOSMapper().GetCleaningTerms();
    // A zero byte reads as 10. The setter refuses 0, so a value it stored here is never taken for
    // an empty one.
    return g_byEEPData[183] ? g_byEEPData[183] : 10;
}

int CDevSetCtrl::SetCleaningTerms(int value) {
    if (value < 1 || value > 255) return 0;
    const Target t = Select(chain::kTolvekOrRtos);
    if (t == Target::kTolvekMe2) return Mapped(TolvekMe2Mapper().SetCleaningTerms(value), 1, 0);
    if (t == Target::kRtos) return Mapped(RTOSMapper().SetCleaningTerms(value), 1, 0);
    g_byEEPData[183] = static_cast<unsigned char>(value);
    return Modified(1);
}

int CDevSetCtrl::GetCleaningMessage() {
    if (IsTolvekMe2()) return TolvekMe2Mapper().GetCleaningMessage();
    // The same bit 7 in two places: byte 424 on RTOS devices, byte 49 on the rest.
    return Bit(Family().IsRTOS() ? 424 : 49, 7).IsSet() ? 1 : 0;
}

int CDevSetCtrl::SetCleaningMessage(int value) {
    if (IsTolvekMe2()) {
        TolvekMe2Mapper().SetCleaningMessage(value);
    } else if (Family().IsRTOS()) {
        // Any nonzero value switches the message on; nothing is refused.
        Bit(424, 7).Set(value != 0);
        g_RTOSmodFlags.Raise(24, 0x01);
    } else {
        Bit(49, 7).Set(value != 0);
        RaiseInSharedSets(2, 0x02);
    }
    return Modified(1);
}

int CDevSetCtrl::GetPapersAfterClean() {
    if (IsTolvekMe2()) return TolvekMe2Mapper().GetPapersAfterClean();
    // A 15-bit count in steps of 50 sheets, low byte first. Bit 7 of byte 49 is the cleaning
    // message switch and has to be masked off: 0x81 in byte 49 and 0x02 in byte 48 give (256 + 2)
    // * 50 = 12,900.
    return ((g_byEEPData[49] & 0x7F) * 256 + g_byEEPData[48]) * 50;
}

// Tab crop.

int CDevSetCtrl::GetTabCropPosition() {
    const Target t = Select(chain::kTolvekOrRtos);
    if (t == Target::kTolvekMe2) return TolvekMe2Mapper().GetTabCropPosition();
    if (t == Target::kRtos) return RTOSMapper().GetTabCropPosition();
    // Position 2 exists on Fendri alone and has its own bit, which is tested before the three-bit
    // field.
    if (IsFendri() && Bit(160, 0).IsSet()) return 2;
    return kSharedTabCrop.Get() == 0b100 ? 1 : 0;
}

int CDevSetCtrl::SetTabCropPosition(int value) {
    if (value < 0 || value > 2) return 0;
    const Target t = Select(chain::kTolvekOrRtos);
    if (t == Target::kTolvekMe2) return Mapped(TolvekMe2Mapper().SetTabCropPosition(value), 1, 0);
    if (t == Target::kRtos) {
        // This setter has no result, but the range test above has already let through just the
        // values it accepts.
        RTOSMapper().SetTabCropPosition(value);
        return Modified(1);
    }
    if (IsFendri()) {
        StoreTabCrop(kSharedTabCrop, Bit(160, 0), value);
        g_qx3244modFlags.Raise(3, 0x03);
    } else {
        // Here 2 is accepted but stored like 0, and reads back as 0.
        kSharedTabCrop.Put(value == 1 ? 0b100 : 0);
        g_qx6544modFlags.Raise(3, 0x02);
        g_qx6564modFlags.Raise(3, 0x02);
    }
    return Modified(1);
}

// TolvekMe2 or the shared layout only.

int CDevSetCtrl::GetSCSIBusWidth() {
    if (Select(chain::kTolvekOnly) == Target::kTolvekMe2) return TolvekMe2Mapper().GetSCSIBusWidth();
    return Bit(182, 3).IsSet() ? 1 : 0;
}

int CDevSetCtrl::SetSCSIBusWidth(int value) {
    if (Select(chain::kTolvekOnly) == Target::kTolvekMe2) {
        TolvekMe2Mapper().SetSCSIBusWidth(value);
        return Modified(kShared0);
    }
    // The range test covers the shared layout alone; the TolvekMe2 branch has passed the value on
    // and returned before it.
    if (value != 0 && value != 1) return kRefused;
    Bit(182, 3).Set(value == 1);
    RaiseInSharedSets(7, 0x04);
    return Modified(kShared0);
}

int CDevSetCtrl::IsDenseBackGroundEnable() {
    if (Select(chain::kTolvekOnly) == Target::kTolvekMe2) return TolvekMe2Mapper().IsDenseBackGroundEnable();
    return Bit(162, 7).IsSet() ? 1 : 0;
}

int CDevSetCtrl::SetDenseBackGroundEnable(int value) {
    if (Select(chain::kTolvekOnly) == Target::kTolvekMe2) {
        TolvekMe2Mapper().SetDenseBackGroundEnable(value);
    } else {
        Bit(162, 7).Set(value != 0);
        RaiseInSharedSets(5, 0x01);
    }
    return Modified(1);
}

// Settings only the RTOS layout has.

int CDevSetCtrl::GetManualFeedTimeSetting(int bound) { return RTOSMapper().GetManualFeedTimeSetting(bound); }
// These accessors make no family test and use the RTOS bytes on whatever device is active, so the
// caller has to know that it is an RTOS one. Setters that pass 0, 0 to Mapped return 0 for a
// refused value too; only m_modified tells the difference.
int CDevSetCtrl::SetManualFeedTimeSetting(int value) { return Mapped(RTOSMapper().SetManualFeedTimeSetting(value), 0, 0); }
int CDevSetCtrl::GetManualFeedSetting() { return RTOSMapper().GetManualFeedSetting(); }
int CDevSetCtrl::SetManualFeedSetting(int value) { return Mapped(RTOSMapper().SetManualFeedSetting(value), 0, 0); }
int CDevSetCtrl::GetLowPowerMode() { return RTOSMapper().GetLowPowerMode(); }
// The caller marks the change itself.
int CDevSetCtrl::SetLowPowerMode(int value) { return RTOSMapper().SetLowPowerMode(value); }
int CDevSetCtrl::GetTatesujiDetection() { return RTOSMapper().GetTatesujiDetection(); }
int CDevSetCtrl::SetTatesujiDetection(int value) { return Mapped(RTOSMapper().SetTatesujiDetection(value), 0, 0); }
int CDevSetCtrl::GetTatesujiLevel() { return RTOSMapper().GetTatesujiLevel(); }
int CDevSetCtrl::SetTatesujiLevel(int value) { return Mapped(RTOSMapper().SetTatesujiLevel(value), 0, 0); }
int CDevSetCtrl::GetOverScanControlOnOff() { return RTOSMapper().GetOverScanControlOnOff(); }
int CDevSetCtrl::SetOverScanControlOnOff(int value) {
    // Compared with 1 because the mapper refuses with -1, which Mapped would take as accepted.
    return Mapped(RTOSMapper().SetOverScanControlOnOff(value) == 1, 0, 0);
}
int CDevSetCtrl::GetEcoMode() { return RTOSMapper().GetEcoMode(); }
int CDevSetCtrl::SetEcoMode(int value) { return Mapped(RTOSMapper().SetEcoMode(value), 0, 0); }
int CDevSetCtrl::GetUsbMaxSpeed() { return RTOSMapper().GetUsbMaxSpeed(); }
// Call the getter before this setter: the latch set by the mapper depends on the bit the getter
// remembered.
int CDevSetCtrl::SetUsbMaxSpeed(int value) { return Mapped(RTOSMapper().SetUsbMaxSpeed(value), 0, 0); }
int CDevSetCtrl::GetStackingControl() { return RTOSMapper().GetStackingControl(); }
int CDevSetCtrl::SetStackingControl(int value) { return Mapped(RTOSMapper().SetStackingControl(value), 0, 0); }
int CDevSetCtrl::GetStartupMode() { return RTOSMapper().GetStartupMode(); }
int CDevSetCtrl::SetStartupMode(int value) { return Mapped(RTOSMapper().SetStartupMode(value), 0, 0); }

}  // namespace korb
