// Settings of the TolvekMe2 layout.
#include "device_group.h"
#include "family_mappers.h"
#include "mapper_support.h"

namespace korb {
namespace {

// Names a flag member and the bits to raise in this layout's flag set. The setters raise it along
// with the change so that the write-back merge carries the byte; SetCleaningTerms is the
// exception, for the reason given there.
FlagBits Flag(int k, uint8_t bits) { return {&g_qx3884modFlags, k, bits}; }

const DropoutCodes kDropout = {{2, 4, 1, 7, 0}};
// Each field is a byte of the image and a mask, and its value is counted from the lowest bit of
// the mask. Fields can share a byte, as here with kDoubleFeedLength in byte 208, so masks of one
// byte must not overlap.
const BitField kDoubleFeedMode = {208, 0x18};
const BitField kDoubleFeedLength = {208, 0x03};
const BitField kMfIgnore = {203, 0x06};
const BitField kManualTimeout = {207, 0x1F};
const BitField kPickRetry = {197, 0x0F};
const BitField kPowerSwitch = {180, 0xC0};
const BitField kTabCrop = {128, 0xE0};
const BitField kDenseBackground = {178, 0x07};
const BitField kOverUnderCrop = {129, 0xF0};
const BitField kPickPressure = {41, 0x03};
// The end of the area has no byte of its own; it is worked out from start and width. That is why
// the functions for the end take both positions.
constexpr int kAreaStart = 187, kAreaWidth = 190;

// Row numbers of mapVal. The order here must match the order of its rows.
enum { kDenseToField, kDenseFromField, kCropToNibble, kCropFromNibble };

}  // namespace

// Two pairs of rows, one for each direction, to be changed together. Crop value 5 is stored as
// nibble 1, and nibble 1 reads back as 5. The zeros that pad the value rows are never used,
// because the setters check the range first.
const int TolvekMe2Mapper::mapVal[4][8] = {
    {0, 2, 3, 4, 5, 6, 0, 0},  // dense background: value 0-5 -> field
    {3, 3, 1, 2, 3, 4, 5, 3},  // dense background: field -> value
    {0, 7, 6, 5, 4, 1, 2, 3},  // over/under crop: value 1-7 -> nibble
    {4, 5, 6, 7, 4, 3, 2, 1},  // over/under crop: nibble -> value
};

int TolvekMe2Mapper::GetDoubleFeedMode() const { return kDoubleFeedMode.Get(); }
int TolvekMe2Mapper::SetDoubleFeedMode(int value) { return SetRanged(kDoubleFeedMode, value, 0, 3, Flag(0, 0x06)); }

int TolvekMe2Mapper::GetDoubleFeedChkLengh() const { return DecodeLevel(kDoubleFeedLength.Get()); }
int TolvekMe2Mapper::SetDoubleFeedChkLengh(int value) {
    return SetRanged(kDoubleFeedLength, value, 0, 2, Flag(0, 0x01));
}

// Reads only the low nibble of byte 211; the setter writes the same code into both nibbles.
int TolvekMe2Mapper::GetDropoutColor() const { return DropoutValue(kDropout, g_byEEPData[211] & 0x0F); }
int TolvekMe2Mapper::SetDropoutColor(int value) {
    const int code = DropoutCode(kDropout, value);
    // Code 0 means that the value has no code, so nothing is changed and no flag is raised.
    if (!code) return 0;
    // The code is stored three times: code 4 makes byte 211 0x44 and also goes into bits 4 to 6 of
    // byte 210. That byte holds the pre-pick bit too, so it is changed through a mask, and flag
    // member 6 is shared with SetPrePickMode under a different bit.
    g_byEEPData[211] = static_cast<unsigned char>(code << 4 | code);
    BitField{210, 0x70}.Put(code);
    Flag(5, 0x03).Raise();
    Flag(6, 0x02).Raise();
    return 1;
}

int TolvekMe2Mapper::GetPrePickMode() const { return GetPrePick(Bit(210, 1)); }
int TolvekMe2Mapper::SetPrePickMode(int value) { return SetPrePick(Bit(210, 1), value, Flag(6, 0x01)); }

int TolvekMe2Mapper::GetDelFrameADF(int& a, int& b, int& c, int& d) const {
    return LoadDelFrameInto(216, 217, true, a, b, c, d);
}
// Four values are packed into two bytes, each byte with its own flag member. The getter passes the
// same two positions.
int TolvekMe2Mapper::SetDelFrameADF(int a, int b, int c, int d) {
    return StoreDelFrameFlagged(216, 217, true, {a, b, c, d}, Flag(1, 0x03), Flag(2, 0x03));
}

int TolvekMe2Mapper::GetDelFrameFB(int& a, int& b, int& c, int& d) const {
    return LoadDelFrameInto(214, 215, false, a, b, c, d);
}
int TolvekMe2Mapper::SetDelFrameFB(int a, int b, int c, int d) {
    return StoreDelFrameFlagged(214, 215, false, {a, b, c, d}, Flag(3, 0x03), Flag(4, 0x03));
}

// The first argument is ignored: this layout has one sensor switch and one area, whichever sensor
// the caller names.
int TolvekMe2Mapper::GetSensorMode(int) const { return GetSwitch(Bit(192, 5)); }
int TolvekMe2Mapper::SetSensorMode(int, int value) { return SetSensorBit(Bit(192, 5), value, Flag(9, 0x04)); }

int TolvekMe2Mapper::GetSensorAreaStart(int) const { return LoadAreaStart(kAreaStart); }
int TolvekMe2Mapper::SetSensorAreaStart(int, int value) { return StoreAreaStartFlagged(kAreaStart, value, Flag(7, 0x01)); }

int TolvekMe2Mapper::GetSensorAreaEnd(int) const { return LoadAreaEnd(kAreaStart, kAreaWidth); }
int TolvekMe2Mapper::SetSensorAreaEnd(int, int value) {
    return StoreAreaEndFlagged(kAreaStart, kAreaWidth, value, Flag(8, 0x01));
}

// Byte 203 holds four settings: this field in bits 1 and 2, and single switches in bits 4, 6 and
// 7. They share flag member 10, each with its own bit.
int TolvekMe2Mapper::GetMFignore() const { return DecodeMfIgnore(kMfIgnore.Get(), false); }
int TolvekMe2Mapper::SetMFignore(int value) { return SetMfIgnoreField(kMfIgnore, value, false, Flag(10, 0x01)); }

int TolvekMe2Mapper::GetScanBtn() const { return GetSwitch(Bit(203, 4), true); }
int TolvekMe2Mapper::SetScanBtn(int value) { return SetSwitch(Bit(203, 4), value, Flag(10, 0x02), true); }

int TolvekMe2Mapper::GetMFinital() const { return GetSwitch(Bit(203, 6)); }
int TolvekMe2Mapper::SetMFinital(int value, int) { return SetSwitch(Bit(203, 6), value, Flag(10, 0x08)); }

int TolvekMe2Mapper::GetMFmemory() const { return GetSwitch(Bit(203, 7), true); }
int TolvekMe2Mapper::SetMFmemory(int value) { return SetSwitch(Bit(203, 7), value, Flag(10, 0x10), true); }

// A stored 0 reads as 25. The setter accepts 0, so writing 0 also reads back as 25.
int TolvekMe2Mapper::GetADDR_PR_Counter() const { return g_byEEPData[198] ? g_byEEPData[198] : 25; }
int TolvekMe2Mapper::SetADDR_PR_Counter(int value) {
    return SetRanged(WholeByte(198), value, 0, 255, Flag(12, 0x01));
}

int TolvekMe2Mapper::GetADDR_BR_Counter() const { return g_byEEPData[199] ? g_byEEPData[199] : 25; }
int TolvekMe2Mapper::SetADDR_BR_Counter(int value) {
    return SetRanged(WholeByte(199), value, 0, 255, Flag(13, 0x01));
}

// The caller's bound cuts the stored number: 12 read with a bound of 10 gives 10.
int TolvekMe2Mapper::GetManualTimeout(int bound) const { return Min(bound, kManualTimeout.Get()); }
int TolvekMe2Mapper::SetManualTimeout(int value) { return SetRanged(kManualTimeout, value, 0, 12, Flag(15, 0x01)); }

int TolvekMe2Mapper::GetPickRetry(int bound) const {
    const int n = kPickRetry.Get();
    // The field holds the retry count plus one, and 0 counts as 6. An empty field read with a
    // bound of 8 gives 5; a stored 15 is cut to 8 and gives 7.
    return Min(n ? n : 6, Min(bound, 8)) - 1;
}
int TolvekMe2Mapper::SetPickRetry(int value) {
    // Stored one higher, so 3 becomes 4. A written field is thus never 0, which the getter treats
    // as not set.
    if (value >= 0 && value <= 7) kPickRetry.Put(value + 1);
    Flag(31, 0x01).Raise();
    return 1;
}

// Any nonzero state of the two bits reads as on, while the setter writes only 0b10, which sets bit
// 7 and clears bit 6.
int TolvekMe2Mapper::GetPowerSWControl() const { return kPowerSwitch.Get() ? 1 : 0; }
int TolvekMe2Mapper::SetPowerSWControl(int value) {
    if (value != 0 && value != 1) return 0;
    kPowerSwitch.Put(value ? 0b10 : 0b00);
    Flag(21, 0x02).Raise();
    return 1;
}

// A stored 0 reads as 10. The setter refuses 0, so that case comes only from an image that already
// held it.
int TolvekMe2Mapper::GetCleaningTerms() const { return g_byEEPData[183] ? g_byEEPData[183] : 10; }
int TolvekMe2Mapper::SetCleaningTerms(int value) {
    // The write-back carries byte 183 of this layout whatever the flags say.
    if (value < 1 || value > 255) return 0;
    g_byEEPData[183] = static_cast<unsigned char>(value);
    return 1;
}

int TolvekMe2Mapper::GetCleaningMessage() const { return GetSwitch(Bit(49, 7)); }
void TolvekMe2Mapper::SetCleaningMessage(int value) {
    // Only bit 7 may change, because the lower seven bits of byte 49 belong to the paper count
    // read by GetPapersAfterClean.
    Bit(49, 7).Set(value != 0);
    Flag(11, 0x02).Raise();
}

// A 15-bit count in units of 50 sheets, with the message switch masked out of its high byte. Byte
// 49 at 0x81 and byte 48 at 0x02 give (1 * 256 + 2) * 50 = 12900.
int TolvekMe2Mapper::GetPapersAfterClean() const { return ((g_byEEPData[49] & 0x7F) * 256 + g_byEEPData[48]) * 50; }

int TolvekMe2Mapper::GetTabCropPosition() const { return LoadTabCrop(kTabCrop, Bit(177, 0)); }
int TolvekMe2Mapper::SetTabCropPosition(int value) {
    if (value < 0 || value > 2) return 0;
    // The position is spread over three bits of byte 128 and one bit of byte 177, so two flag
    // members are raised below. With only one of them, half of the position could be left behind
    // in the merge.
    StoreTabCrop(kTabCrop, Bit(177, 0), value);
    Flag(16, 0x02).Raise();
    Flag(17, 0x01).Raise();
    return 1;
}

int TolvekMe2Mapper::IsDenseBackGroundEnable() const { return GetSwitch(Bit(178, 7)); }
void TolvekMe2Mapper::SetDenseBackGroundEnable(int value) {
    Bit(178, 7).Set(value != 0);
    Flag(18, 0x01).Raise();
}

// The field has three bits, so it stays within the eight entries of the row. Field 3 reads as
// value 2.
int TolvekMe2Mapper::GetDenseBackGround() const { return mapVal[kDenseFromField][kDenseBackground.Get()]; }
int TolvekMe2Mapper::SetDenseBackGround(int value) {
    if (value < 0 || value > 5) return 0;
    kDenseBackground.Put(mapVal[kDenseToField][value]);
    Flag(18, 0x02).Raise();
    return 1;
}

int TolvekMe2Mapper::GetOverUnderCrop() const {
    // Nibbles 8-15 are never written here; they read as nibble 0 does.
    const int nibble = kOverUnderCrop.Get();
    // Nibble 12, for example, uses entry 0 and reads as 4. The limit also keeps the index inside
    // the row, since four bits can reach 15.
    return mapVal[kCropFromNibble][nibble < 8 ? nibble : 0];
}
int TolvekMe2Mapper::SetOverUnderCrop(int value) {
    if (value < 1 || value > 7) return 0;
    kOverUnderCrop.Put(mapVal[kCropToNibble][value]);
    Flag(19, 0x02).Raise();
    return 1;
}

// The field values 1 and 3 both read as 1. The setter refuses nothing: whatever is not 0 or 2 is
// stored as 1.
int TolvekMe2Mapper::GetPickPressure() const {
    const int field = kPickPressure.Get();
    return field == 0 || field == 2 ? field : 1;
}
void TolvekMe2Mapper::SetPickPressure(int value) {
    kPickPressure.Put(value == 0 || value == 2 ? value : 1);
    Flag(20, 0x01).Raise();
}

// Byte 182 also holds the bus width bit, and both settings use flag member 14, with 0x20 here and
// 0x04 there.
int TolvekMe2Mapper::GetAutoCropBoundary() const { return GetSwitch(Bit(182, 7)); }
void TolvekMe2Mapper::SetAutoCropBoundary(int value) { SetSwitch(Bit(182, 7), value, Flag(14, 0x20)); }

int TolvekMe2Mapper::GetSCSIBusWidth() const { return GetSwitch(Bit(182, 3)); }
void TolvekMe2Mapper::SetSCSIBusWidth(int value) {
    if (value == 0 || value == 1) Bit(182, 3).Set(value == 1);
    Flag(14, 0x04).Raise();
}

}  // namespace korb
