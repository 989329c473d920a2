// The direct settings of the settings model: each lives at fixed bits of the
// image on the families whose callers use it, so no family mapper stands
// between. The plain ones are rows of one table; the rest (indexed, whole
// bytes, multi-byte values) are written out below it.
#include <stdint.h>

#include "dev_set_ctrl.h"
#include "family_maps.h"
#include "image_fields.h"
#include "korbcontrol_exports.h"
#include "product_tables.h"
#include "wendl_binding.h"

namespace korb {
namespace {

// Which field-flag sets a setter marks.
enum MarkSets : uint8_t {
    // Powers of two, because Mark::Raise tests each set with a mask: kHestralSets is 6 and
    // kSharedSets is 7.
    kNoSets = 0,
    kSet3244 = 1,
    kSet6544 = 2,
    kSet6564 = 4,
    kHestralSets = kSet6544 | kSet6564,
    kSharedSets = kSet3244 | kSet6544 | kSet6564,
};

// k is the index passed to the Raise of each chosen set, and bits is the mask raised there.
struct Mark {
    uint8_t sets;
    int8_t k;
    uint8_t bits;

    void Raise() const {
        if (sets & kSet3244) g_qx3244modFlags.Raise(k, bits);
        if (sets & kSet6544) g_qx6544modFlags.Raise(k, bits);
        if (sets & kSet6564) g_qx6564modFlags.Raise(k, bits);
    }
};

// Rows with this mark still set the modified flag in Apply; they just raise no field flag.
constexpr Mark kNoMark = {kNoSets, 0, 0};
// Takes a bit number, not a mask: Marks(kSharedSets, 1, 2) yields k 1 and bits 0x04. The direct
// Raise calls further down pass the mask itself.
constexpr Mark Marks(uint8_t sets, int k, int bit) { return {sets, static_cast<int8_t>(k), uint8_t(1u << bit)}; }

enum class Coding {
    kFlag,      // the bit is the value (0 or 1)
    kTwoState,  // 1: bit set, 2: bit clear
    kLevels,    // value n is stored as levels[n]; a field that is no level reads 0
};

// What a setter does with a value its coding does not take.
enum class Otherwise {
    kRefuse,    // nothing changes; the refused result
    kMarkOnly,  // the bits stay; modified flag and marks as for a valid value
    kStore,     // stores `otherwiseValue` instead
};

// One row drives both directions: Decode reads it for the getter and Apply for the setter. The
// refused result is returned for kRefuse alone; under kMarkOnly and kStore an unsuitable value
// still answers ok.
struct DirectSetting {
    BitField field;
    Coding coding;
    Otherwise otherwise;
    int otherwiseValue;
    Mark mark;
    int ok;
    int refused;
    // Room for four levels. Levels() does not check the count, so a longer list would write past
    // the array.
    int levels[4];
    int levelCount;
};

constexpr int kNone = 0;  // result of the setters that have none

// Flag and two-state rows: byte, bit, coding, otherwise, marks, results.
DirectSetting Row(int byte, int bit, Coding coding, Otherwise otherwise, int otherwiseValue, Mark mark, int ok,
                  int refused) {
    return {Bit(byte, bit), coding, otherwise, otherwiseValue, mark, ok, refused, {}, 0};
}
DirectSetting Levels(BitField field, std::initializer_list<int> levels, Otherwise otherwise, Mark mark, int ok,
                     int refused) {
    DirectSetting row{field, Coding::kLevels, otherwise, 0, mark, ok, refused, {}, 0};
    // The position in the list becomes the setting value, so reordering a list changes what
    // callers' numbers mean.
    for (int level : levels) row.levels[row.levelCount++] = level;
    return row;
}

using C = Coding;
using O = Otherwise;

// With kRefuse, a bad value returns -1 and leaves the image and the modified flag as they were.
const DirectSetting kEndorserOnOff = Row(33, 5, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kEndorserDigit = Row(35, 6, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);
// Two-state settings take 1 and 2, not 0 and 1: 2 clears the bit, and 0 is refused.
const DirectSetting kEndorserEmptyReset = Row(34, 5, C::kTwoState, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kFBFineMode = Row(210, 0, C::kTwoState, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kThinPaperMode = Row(212, 0, C::kTwoState, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kAutoCropMode = Row(209, 0, C::kTwoState, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kSmallPaperMode = Row(192, 3, C::kTwoState, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kTatesujijokyo = Row(192, 7, C::kTwoState, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kInterfaceMode = Row(192, 0, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);
// An unsuitable value counts as 0 here: setting 5 clears the bit, raises the mark and returns 0
// like a valid call.
const DirectSetting kJamDetection = Row(193, 1, C::kFlag, O::kStore, 0, Marks(kSharedSets, 1, 2), 0, 0);
const DirectSetting kSkewDetection = Row(193, 6, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kSkewJamDetection = Row(193, 7, C::kFlag, O::kStore, 0, Marks(kSharedSets, 1, 0), 0, 0);
const DirectSetting kPanelSetting = Row(195, 3, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);
const DirectSetting kManualFeedMF = Row(212, 2, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);
// Here the replacement is 1, so an unsuitable value sets the bit instead of clearing it.
const DirectSetting kVolume = Row(182, 2, C::kFlag, O::kStore, 1, Marks(kSet3244, 7, 1), 0, 0);
const DirectSetting kAutoSeparation = Row(331, 0, C::kFlag, O::kRefuse, 0, Marks(kSet3244, 34, 0), 0, -1);
// This row answers 1 for success and 0 for refusal, so its callers cannot use the 0 and -1 test of
// the rows above.
const DirectSetting kPickSolenoid = Row(180, 0, C::kFlag, O::kRefuse, 0, Marks(kSharedSets, 0, 0), 1, 0);
// An unsuitable value returns 1 as well and raises the marks, but the bit keeps its state.
const DirectSetting kPause = Row(180, 1, C::kFlag, O::kMarkOnly, 0, Marks(kHestralSets, 0, 1), 1, 1);
const DirectSetting kMFMemory = Row(203, 7, C::kFlag, O::kStore, 0, Marks(kSet3244, 12, 4), 1, 1);
const DirectSetting kMultiFeedStop = Row(203, 5, C::kFlag, O::kRefuse, 0, kNoMark, 1, 0);
const DirectSetting kStaple = Row(354, 3, C::kFlag, O::kStore, 1, Marks(kSet3244, 14, 1), 1, 1);
// Bit 7 lies above the custom switches that PutCustomSwitch keeps in bits 0-2 and 4-6 of the same
// byte. Its mark, bit 6 of group 30, likewise follows the six marks of those switches.
const DirectSetting kDropCustom = Row(166, 7, C::kFlag, O::kStore, 0, Marks(kSet3244, 30, 6), 0, 0);
const DirectSetting kImageQualityMode = Row(352, 0, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);

// Only bits 4-5 of byte 193 hold the pick speed; the skew and jam switches
// share the byte and stay as they are.
const DirectSetting kPickSpeed = Levels({193, 0x30}, {0, 1, 2}, O::kRefuse, kNoMark, 0, -1);
// Uses the same two bits as kPickSpeed with other levels. Pick speed 2 stores field 2, which reads
// here as 1; pick speed 1 stores field 1, which is no level here and reads 0.
const DirectSetting kThinPaperMode2 = Levels({193, 0x30}, {0, 2, 3}, O::kStore, Marks(kSharedSets, 1, 1), 0, 0);
// Levels 0-3 are 0, 2, 3, 4 in bits 0-2; the upper bits of byte 117 stay.
const DirectSetting kOverscanPlus = Levels({117, 0x07}, {0, 2, 3, 4}, O::kRefuse, kNoMark, 0, -1);
// The field covers bits 5-6, so value 2 is stored as 0x40. Volume in bit 2 and the alarm in bit 4
// share byte 182 and must survive a write.
const DirectSetting kSelectInprinter = Levels({182, 0x60}, {0, 1, 2}, O::kRefuse, Marks(kSharedSets, 7, 4), 0, -1);
const DirectSetting kStackingEmphasis = Levels({331, 0x30}, {0, 1, 2}, O::kRefuse, Marks(kSet3244, 34, 1), 0, -1);
// Two of the four possible fields are levels; 2 and 3 read 0.
const DirectSetting kPPDetectionRange = Levels({353, 0x30}, {0, 1}, O::kMarkOnly, Marks(kSet3244, 17, 3), kNone, kNone);
// Byte 354 holds three settings side by side: the position in bits 0-1, the staple switch in bit 3
// and the sensitivity in bits 4-5.
const DirectSetting kStaplePos = Levels({354, 0x03}, {0, 1, 2}, O::kMarkOnly, Marks(kSet3244, 14, 0), kNone, kNone);
const DirectSetting kStapleSensitivity =
    Levels({354, 0x30}, {0, 1, 2}, O::kMarkOnly, Marks(kSet3244, 14, 2), kNone, kNone);

const BitField kMFRetries = {355, 0x0F};
constexpr int kEndorserInitialByte = 198;
constexpr int kSliceByte = 194;
constexpr int kPanelButtonByte = 177;
constexpr int kCustomByte = 166;
// Every group of three colours is followed by its sensitivity byte, so the colour addresses skip
// 371, 375 and 379. Index 4 therefore means byte 372, not 371.
constexpr int kCustomColorByte[] = {368, 369, 370, 372, 373, 374, 376, 377, 378};
constexpr int kCustomSensiByte[] = {371, 375, 379};
// The twelve counters take bytes 352 to 363. Bytes 352 to 355 also hold the image quality,
// detection range, staple and retry settings, so writing one of those changes what the matching
// counter returns.
constexpr int kFailureCountersByte = 352;
constexpr int kJpegDefaultByte = 202;
constexpr int kFrameFirstByte = 184;

// Writes field only when it returns true. The caller's initial value therefore survives a refused
// value.
bool Encode(const DirectSetting& s, int value, int& field) {
    switch (s.coding) {
        case Coding::kFlag:
            if (value != 0 && value != 1) return false;
            field = value;
            return true;
        case Coding::kTwoState:
            if (value != 1 && value != 2) return false;
            field = value == 1;
            return true;
        case Coding::kLevels:
            // The value is an index into the levels: for kOverscanPlus, 3 gives field 4, while 4
            // is out of range.
            if (value < 0 || value >= s.levelCount) return false;
            field = s.levels[value];
            return true;
    }
    return false;
}

int Decode(const DirectSetting& s) {
    const int field = s.field.Get();
    switch (s.coding) {
        case Coding::kFlag: return field;
        case Coding::kTwoState: return field ? 1 : 2;
        case Coding::kLevels:
            // Searches for the stored field and returns its position. For kOverscanPlus, field 3
            // is found at position 2, and field 1 is not found and reads 0.
            for (int value = 0; value < s.levelCount; ++value) {
                if (s.levels[value] == field) return value;
            }
            return 0;
    }
    return 0;
}

// Indexed settings count from 1, so index 0 is out of range and the table lookups subtract 1.
bool IsIndex(int index, int count) { return index >= 1 && index <= count; }

int JpegByte() {
    // The byte comes from the active device's product data. An address outside 0 to 511 is
    // replaced by byte 202 so that it cannot be used as an index into the image.
    const int byte = DeviceValue(DDV_JPEG_FLAG_ADDR);
    return byte >= 0 && byte < 512 ? byte : kJpegDefaultByte;
}

// Low byte first: 0x2C followed by 0x01 is 300. The endorser number is stored the other way round
// and has its own access functions.
unsigned int Word16(int low) { return g_byEEPData[low + 1] * 256u + g_byEEPData[low]; }

// A value the row's coding takes, or one the row stores in its place,
// changes the bits; then the modified flag and the marks.
int Apply(CDevSetCtrl& model, const DirectSetting& s, int value) {
    int field = 0;
    const bool valid = Encode(s, value, field);
    // Must come before the first change, because a refused value may touch neither the bits nor
    // the flags.
    if (!valid && s.otherwise == Otherwise::kRefuse) return s.refused;
    // The result is not checked, so otherwiseValue has to be one the row's coding accepts; if it
    // were not, field would stay 0.
    if (!valid && s.otherwise == Otherwise::kStore) Encode(s, s.otherwiseValue, field);
    // Skipped for an unsuitable value under kMarkOnly, while the flags below are still raised.
    if (valid || s.otherwise == Otherwise::kStore) s.field.Put(field);
    // No comparison with the old bits is made, so storing the value already present also counts as
    // a change.
    model.SetSettingChanged();
    s.mark.Raise();
    return s.ok;
}

}  // namespace


// Getter and setter of a pair must name the same row, or a value written would be read from other
// bits or with another coding.
int CDevSetCtrl::GetEndorserOnOff() const { return Decode(kEndorserOnOff); }
int CDevSetCtrl::SetEndorserOnOff(int value) { return Apply(*this, kEndorserOnOff, value); }
int CDevSetCtrl::GetEndorserDigit() const { return Decode(kEndorserDigit); }
int CDevSetCtrl::SetEndorserDigit(int value) { return Apply(*this, kEndorserDigit, value); }
int CDevSetCtrl::GetEndorserEmptyResetMode() const { return Decode(kEndorserEmptyReset); }
int CDevSetCtrl::SetEndorserEmptyResetMode(int value) { return Apply(*this, kEndorserEmptyReset, value); }
int CDevSetCtrl::GetFBFineMode() const { return Decode(kFBFineMode); }
int CDevSetCtrl::SetFBFineMode(int value) { return Apply(*this, kFBFineMode, value); }
int CDevSetCtrl::GetThinPaperMode() const { return Decode(kThinPaperMode); }
int CDevSetCtrl::SetThinPaperMode(int value) { return Apply(*this, kThinPaperMode, value); }
int CDevSetCtrl::GetAutoCropMode() const { return Decode(kAutoCropMode); }
int CDevSetCtrl::SetAutoCropMode(int value) { return Apply(*this, kAutoCropMode, value); }
int CDevSetCtrl::GetSmallPaperMode() const { return Decode(kSmallPaperMode); }
int CDevSetCtrl::SetSmallPaperMode(int value) { return Apply(*this, kSmallPaperMode, value); }
int CDevSetCtrl::GetTatesujijokyo() const { return Decode(kTatesujijokyo); }
int CDevSetCtrl::SetTatesujijokyo(int value) { return Apply(*this, kTatesujijokyo, value); }
int CDevSetCtrl::GetInterfaceMode() const { return Decode(kInterfaceMode); }
int CDevSetCtrl::SetInterfaceMode(int value) { return Apply(*this, kInterfaceMode, value); }
int CDevSetCtrl::GetJamDetection() const { return Decode(kJamDetection); }
int CDevSetCtrl::SetJamDetection(int value) { return Apply(*this, kJamDetection, value); }
int CDevSetCtrl::GetSkewDetection() const { return Decode(kSkewDetection); }
int CDevSetCtrl::SetSkewDetection(int value) { return Apply(*this, kSkewDetection, value); }
int CDevSetCtrl::GetSkewJamDetection() const { return Decode(kSkewJamDetection); }
int CDevSetCtrl::SetSkewJamDetection(int value) { return Apply(*this, kSkewJamDetection, value); }
int CDevSetCtrl::GetPickSpeed() const { return Decode(kPickSpeed); }
int CDevSetCtrl::SetPickSpeed(int value) { return Apply(*this, kPickSpeed, value); }
int CDevSetCtrl::GetThinPaperMode2() const { return Decode(kThinPaperMode2); }
int CDevSetCtrl::SetThinPaperMode2(int value) { return Apply(*this, kThinPaperMode2, value); }
int CDevSetCtrl::GetPanelSetting() const { return Decode(kPanelSetting); }
int CDevSetCtrl::SetPanelSetting(int value) { return Apply(*this, kPanelSetting, value); }
int CDevSetCtrl::GetManualFeedMF() const { return Decode(kManualFeedMF); }
int CDevSetCtrl::SetManualFeedMF(int value) { return Apply(*this, kManualFeedMF, value); }
int CDevSetCtrl::GetOverscanPlus() const { return Decode(kOverscanPlus); }
int CDevSetCtrl::SetOverscanPlus(int value) { return Apply(*this, kOverscanPlus, value); }
int CDevSetCtrl::GetVolume() const { return Decode(kVolume); }
int CDevSetCtrl::SetVolume(int value) { return Apply(*this, kVolume, value); }
int CDevSetCtrl::GetSelectInprinter() const { return Decode(kSelectInprinter); }
int CDevSetCtrl::SetSelectInprinter(int value) { return Apply(*this, kSelectInprinter, value); }
int CDevSetCtrl::GetAutoSeparationControl() const { return Decode(kAutoSeparation); }
int CDevSetCtrl::SetAutoSeparationControl(int value) { return Apply(*this, kAutoSeparation, value); }
int CDevSetCtrl::GetStackingControlEmphasis() const { return Decode(kStackingEmphasis); }
int CDevSetCtrl::SetStackingControlEmphasis(int value) {
    const int result = Apply(*this, kStackingEmphasis, value);
    // An accepted value also lowers bit 2 of group 34, after Apply has raised bit 1. A refused
    // value returns -1, which differs from ok, and leaves both bits alone.
    if (result == kStackingEmphasis.ok) g_qx3244modFlags.Lower(34, 1u << 2);
    return result;
}
int CDevSetCtrl::GetPPDetectionRange() const { return Decode(kPPDetectionRange); }
// No result tells the caller that a value was not taken: 2 leaves the bits as they were but raises
// the mark.
void CDevSetCtrl::SetPPDetectionRange(int value) { Apply(*this, kPPDetectionRange, value); }
int CDevSetCtrl::GetPickSolenoid() const { return Decode(kPickSolenoid); }
int CDevSetCtrl::SetPickSolenoid(int value) { return Apply(*this, kPickSolenoid, value); }
int CDevSetCtrl::GetPause() const { return Decode(kPause); }
int CDevSetCtrl::SetPause(int value) { return Apply(*this, kPause, value); }
// Returns bit 7 of byte 203 directly, so a set bit is 1. GetMFmemory, with a small m, has its own
// reading of that bit.
int CDevSetCtrl::GetMFMemory() const { return Decode(kMFMemory); }
int CDevSetCtrl::SetMFMemory(int value) { return Apply(*this, kMFMemory, value); }
int CDevSetCtrl::GetMultiFeedStop() const { return Decode(kMultiFeedStop); }
int CDevSetCtrl::SetMultiFeedStop(int value) { return Apply(*this, kMultiFeedStop, value); }
int CDevSetCtrl::GetStaple() const { return Decode(kStaple); }
int CDevSetCtrl::SetStaple(int value) { return Apply(*this, kStaple, value); }
int CDevSetCtrl::GetStaplePos() const { return Decode(kStaplePos); }
void CDevSetCtrl::SetStaplePos(int value) { Apply(*this, kStaplePos, value); }
int CDevSetCtrl::GetStapleSensitivity() const { return Decode(kStapleSensitivity); }
void CDevSetCtrl::SetStapleSensitivity(int value) { Apply(*this, kStapleSensitivity, value); }
int CDevSetCtrl::GetDropCustom() const { return Decode(kDropCustom); }
int CDevSetCtrl::SetDropCustom(int value) { return Apply(*this, kDropCustom, value); }
// Set 0 clears bit 0 only: the rest of byte 352 is the ADF-front failure
// counter.
int CDevSetCtrl::GetImageQualityMode() const { return Decode(kImageQualityMode); }
int CDevSetCtrl::SetImageQualityMode(int value) { return Apply(*this, kImageQualityMode, value); }

int CDevSetCtrl::GetJpegCompression() const { return Bit(JpegByte(), 3).IsSet() ? 1 : 0; }
int CDevSetCtrl::SetJpegCompression(int value) {
    // Built on each call because the byte depends on the active device, so it cannot be a constant
    // row like the others.
    DirectSetting row = Row(JpegByte(), 3, C::kFlag, O::kRefuse, 0, kNoMark, 0, -1);
    return Apply(*this, row, value);
}

// Multifeed retries: 1, 2, 3 and 8 are stored; other fields read 1.
int CDevSetCtrl::GetMFRetries() const {
    const int field = kMFRetries.Get();
    return field == 1 || field == 2 || field == 3 || field == 8 ? field : 1;
}
void CDevSetCtrl::SetMFRetries(int value) {
    // Another count leaves the field unchanged, yet the modified flag and the mark are still set.
    if (value == 1 || value == 2 || value == 3 || value == 8) kMFRetries.Put(value);
    SetSettingChanged();
    g_qx3244modFlags.Raise(15, 0x01);
}

int CDevSetCtrl::GetColorDetectionSliceVal() const {
    // A zero byte stands for the default 5, so 0 cannot be told apart from an unset slice.
    return g_byEEPData[kSliceByte] ? g_byEEPData[kSliceByte] : 5;
}
int CDevSetCtrl::SetColorDetectionSliceVal(int value) {
    // The value is cut to one byte and nothing is refused: 256 becomes 0 and reads back as 5.
    const unsigned char v = static_cast<unsigned char>(value);
    // Unlike the table settings, writing the value already stored does not set the modified flag.
    if (g_byEEPData[kSliceByte] != v) {
        g_byEEPData[kSliceByte] = v;
        SetSettingChanged();
    }
    return 0;
}

// The endorser's first number: 32-bit big-endian, at most five decimal
// digits unless the wide counter is on.
namespace {
// The limit follows the digit setting at the moment of the call: 16777215 when it is 1, otherwise
// 99999. Switching the setting off later makes a larger stored number read as 99999 without
// rewriting it.
int EndorserLimit(const CDevSetCtrl& model) { return model.GetEndorserDigit() == 1 ? 0xFFFFFF : 99999; }
int Clamp(int value, int high) { return value < 0 ? 0 : value > high ? high : value; }
}  // namespace

int CDevSetCtrl::GetEndorserInitial() const {
    // The signed cast turns a number with the top bit set into a negative one, which Clamp raises
    // to 0.
    return Clamp(static_cast<int32_t>(Read32(kEndorserInitialByte)), EndorserLimit(*this));
}
int CDevSetCtrl::SetEndorserInitial(int value) {
    const int clamped = Clamp(value, EndorserLimit(*this));
    // Compares with the raw stored number, not with the clamped reading. If 123456 is stored and
    // the limit is 99999, setting 99999 still writes, although the getter already showed that
    // number.
    if (static_cast<int32_t>(Read32(kEndorserInitialByte)) == clamped) return 0;
    Write32(kEndorserInitialByte, static_cast<uint32_t>(clamped));
    SetSettingChanged();
    return 0;
}

// Custom dropout switches of byte 166: black for indices 1-3 in bits 0-2,
// special colours in bits 4-6. Another index only sets the modified flag.
namespace {
// Custom dropout switch i (1-3) at bit i-1+offset of byte 166, flagged in
// E30 at the same bit less one for the special colours.
void PutCustomSwitch(int index, int offset, int value) {
    if (!IsIndex(index, 3)) return;
    // For index 2, the black switch is bit 1 and the special colour, with offset 4, is bit 5. A
    // value other than 1 clears the bit.
    Bit(kCustomByte, index - 1 + offset).Set(value == 1);
    // The byte leaves bit 3 free between the two groups but the marks do not, hence the offset
    // less one: special colour 2 is byte bit 5 and mark bit 4.
    g_qx3244modFlags.Raise(30, uint8_t(1u << (index - 1 + (offset ? offset - 1 : 0))));
}
}  // namespace

int CDevSetCtrl::GetCustomBlack(int index) const {
    return IsIndex(index, 3) ? Bit(kCustomByte, index - 1).IsSet() : 0;
}
int CDevSetCtrl::SetCustomBlack(int index, int value) {
    PutCustomSwitch(index, 0, value);
    SetSettingChanged();
    return 0;
}
int CDevSetCtrl::GetCustomSpeci(int index) const {
    // index + 3 is the same bit that PutCustomSwitch reaches with index - 1 + 4.
    return IsIndex(index, 3) ? Bit(kCustomByte, index + 3).IsSet() : 0;
}
int CDevSetCtrl::SetCustomSpeci(int index, int value) {
    PutCustomSwitch(index, 4, value);
    SetSettingChanged();
    return 0;
}
int CDevSetCtrl::SetCustomBlack2(int index) { return SetCustomBlack(index, 1); }

int CDevSetCtrl::GetCustomColor(int index) const {
    return IsIndex(index, 9) ? g_byEEPData[kCustomColorByte[index - 1]] : 0;
}
int CDevSetCtrl::SetCustomColor(int index, int value) {
    if (IsIndex(index, 9)) {
        g_byEEPData[kCustomColorByte[index - 1]] = static_cast<unsigned char>(value);
        // Each colour has its own group, 18 to 26 for indices 1 to 9. The sensitivities continue
        // with 27 to 29, and 30 belongs to the switches of byte 166, so the ranges do not overlap.
        g_qx3244modFlags.Raise(17 + index, 0x01);
    }
    // Also runs for an index out of range, when no byte has changed.
    SetSettingChanged();
    return 0;
}
int CDevSetCtrl::GetCustomSensi(int index) const {
    return IsIndex(index, 3) ? g_byEEPData[kCustomSensiByte[index - 1]] : 0;
}
int CDevSetCtrl::SetCustomSensi(int index, int value) {
    if (IsIndex(index, 3)) {
        g_byEEPData[kCustomSensiByte[index - 1]] = static_cast<unsigned char>(value);
        g_qx3244modFlags.Raise(26 + index, 0x01);
    }
    SetSettingChanged();
    return 0;
}

// Panel buttons 0 and 5: the bit set means the button is disabled.
int CDevSetCtrl::GetPanelButtonAvailable(int index) const {
    if (index != 0 && index != 5) return 1;
    return Bit(kPanelButtonByte, index).IsSet() ? 0 : 1;
}
int CDevSetCtrl::SetPanelButtonAvailable(int index, int value) {
    // Other buttons cannot be switched here; the call answers 1 as for a success, and the getter
    // reports them as available.
    if (index != 0 && index != 5) return 1;
    Bit(kPanelButtonByte, index).Set(value == 0);
    SetSettingChanged();
    // The mark uses the button's own bit number, 0 or 5, in group 32.
    g_qx3244modFlags.Raise(32, uint8_t(1u << index));
    return 1;
}

// Auto-crop frame: a, b in the low and high nibble of byte 184, c, d of 185.
int CDevSetCtrl::GetAutoCropFrame(int* a, int* b, int* c, int* d) const {
    // Callers may pass null for a part they do not need.
    if (a) *a = g_byEEPData[kFrameFirstByte] & 0x0F;
    if (b) *b = g_byEEPData[kFrameFirstByte] >> 4;
    if (c) *c = g_byEEPData[kFrameFirstByte + 1] & 0x0F;
    if (d) *d = g_byEEPData[kFrameFirstByte + 1] >> 4;
    return 0;
}
int CDevSetCtrl::SetAutoCropFrame(int a, int b, int c, int d) {
    // Values are cut to four bits: 18 becomes 2. With a = 3 and b = 5 the first byte is 0x53.
    const int bytes[2] = {(a & 0x0F) | (b & 0x0F) << 4, (c & 0x0F) | (d & 0x0F) << 4};
    for (int i = 0; i < 2; ++i) {
        // An equal byte is skipped, so setting the same frame again does not set the modified
        // flag.
        if (g_byEEPData[kFrameFirstByte + i] == bytes[i]) continue;
        g_byEEPData[kFrameFirstByte + i] = static_cast<unsigned char>(bytes[i]);
        SetSettingChanged();
    }
    return 0;
}

// Counters.
unsigned int CDevSetCtrl::GetFailureTimesAdfFront() const { return g_byEEPData[kFailureCountersByte]; }
// This counter and those after it are single bytes at rising offsets from byte 352, so none can
// exceed 255.
unsigned int CDevSetCtrl::GetFailureTimesAdfBack() const { return g_byEEPData[kFailureCountersByte + 1]; }
unsigned int CDevSetCtrl::GetFailureTimesDrive() const { return g_byEEPData[kFailureCountersByte + 2]; }
unsigned int CDevSetCtrl::GetFailureTimesFan() const { return g_byEEPData[kFailureCountersByte + 3]; }
unsigned int CDevSetCtrl::GetFailureTimesMoterFuse() const { return g_byEEPData[kFailureCountersByte + 4]; }
unsigned int CDevSetCtrl::GetFailureTimesLampFuse() const { return g_byEEPData[kFailureCountersByte + 5]; }
unsigned int CDevSetCtrl::GetFailureTimesImageFoward() const { return g_byEEPData[kFailureCountersByte + 6]; }
unsigned int CDevSetCtrl::GetFailureTimesScannerMemory() const { return g_byEEPData[kFailureCountersByte + 7]; }
unsigned int CDevSetCtrl::GetFailureTimesScsiFuse() const { return g_byEEPData[kFailureCountersByte + 8]; }
unsigned int CDevSetCtrl::GetFailureTimesIPC() const { return g_byEEPData[kFailureCountersByte + 9]; }
unsigned int CDevSetCtrl::GetFailureTimesImprinter() const { return g_byEEPData[kFailureCountersByte + 10]; }
unsigned int CDevSetCtrl::GetFailureTimesBackgroundChageover() const {
    return g_byEEPData[kFailureCountersByte + 11];
}
// Usage counters: a 16-bit word of 500s and a byte of 10s.
unsigned int CDevSetCtrl::GetCounterADF() const { return Word16(46) * 500 + g_byEEPData[38] * 10u; }
// A word of 2 and a byte of 7 give 2 * 500 + 7 * 10 = 1070.
unsigned int CDevSetCtrl::GetCounterFB() const { return Word16(44) * 500 + g_byEEPData[39] * 10u; }
unsigned int CDevSetCtrl::GetCounterPickRoller() const { return Word16(60) * 500; }
unsigned int CDevSetCtrl::GetCounterBrakeRoller() const { return Word16(62) * 500; }
unsigned int CDevSetCtrl::GetCounterSeparatorRoller() const { return Word16(124) * 500; }
// The index is an unsigned char, so this reaches bytes 0 to 255 and not the higher ones used by
// many settings above.
unsigned int CDevSetCtrl::GetEepromData(unsigned char n) const { return g_byEEPData[n]; }

int CDevSetCtrl::DeviceRestart(char* device) {
    if (!StartDeviceExclusive(device)) {
        // The release is also called when the start failed, so both paths end with it.
        EndDeviceExclusive(device);
        return 0;
    }
    int result = 1;
    // device is used for the exclusive access, while the restart call is given g_cpActiveScanner.
    // If no restart function is bound, nothing is called and the result stays 1.
    if (auto restart = KORB_WENDL(wendlwc_DeviceRestart)) result = restart(g_cpActiveScanner);
    EndDeviceExclusive(device);
    return result;
}

}  // namespace korb
