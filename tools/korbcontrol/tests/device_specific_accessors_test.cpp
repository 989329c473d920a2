// The device-specific accessors: per accessor, the families and models it
// tells apart, the bits each writes, the flags it raises and its result.
#include <string>

#include "settings_case.h"

namespace korb::testing {
namespace {

// Fixture for the table-driven cases. The suites instantiated on it share a single test body, so
// adding a device or value means adding a SettingCase, not a new test.
class DeviceSpecific : public SettingTest, public ::testing::WithParamInterface<SettingCase> {};

// The case carries everything that varies: model, starting bytes, call, expected result, expected
// bytes and flags. A failure therefore points to one named row of a table below.
TEST_P(DeviceSpecific, WritesWhereTheFamilyKeepsIt) { Run(GetParam()); }

// A getter case: the image stays as it was, nothing is marked.
SettingCase Reads(std::string name, std::string model, Bytes image, std::function<int()> get, int expected,
                  int deviceType = 0) {
    // The image serves twice, as the starting bytes and as the expected ones, so it is copied
    // while the name and the getter are moved. Moving it the first time would leave the second use
    // with an emptied image. The empty flags and the 0 after them make any write by a getter fail
    // the case.
    return {std::move(name), std::move(model), image, std::move(get), expected, image, {}, 0, deviceType};
}

const std::string kRtos = "qx-8734";
const std::string kFendri = "qx-3244wu";
const std::string kHestral = "Qx-6544wu";
const std::string kHestral6564 = "Qx-6564wu";
const std::string kTolvekMe2 = "qx-3884wu";
const std::string kTolvekMe3 = "qx-8844";
const std::string kOther = "qx-6864wu";  // shared layout, no family of its own
// The tests pair this model with device type 1003, and the expectations are then those of the
// Fendri family: dropout type 1, and low speed feed kept in byte 210.
const std::string kFendriByType = "qx-9003";
// Builds the expectation for a single flag word, keyed by set name and index: One("rtos", 37,
// 0x01) becomes {"rtos:37", 0x01}.
Flags One(const std::string& set, int k, int bits) { return {{set + ":" + std::to_string(k), bits}}; }
// The Hestral setters are expected to raise the same bits in both the 6544 and the 6564 set,
// whichever of the two models is running. Hestral(4, 0x02) gives "6544:4" and "6564:4", each with
// 0x02.
Flags Hestral(int k, int bits) { return {{"6544:" + std::to_string(k), bits}, {"6564:" + std::to_string(k), bits}}; }

// A lambda, because the case tables are built before a test body has started a device. model()
// must not be called until the case runs.
auto DropoutType = [] { return model().IsDropoutColorType(); };

// The answer is a class from 0 to 3, not a yes or no. The two Tolvek models differ, 3 for the ME3
// and 0 for the ME2, so neither can stand in for the other. The trailing lambda turns the case
// name into the test name, so names must be unique within a suite and use only characters
// googletest accepts.
INSTANTIATE_TEST_SUITE_P(
    DropoutColorType, DeviceSpecific,
    ::testing::Values(Reads("Qx6864", "Qx-6864wu", {}, DropoutType, 0), Reads("Hestral", kHestral, {}, DropoutType, 1),
                      Reads("Fendri", "qx-8244", {}, DropoutType, 1),
                      Reads("FendriByType", kFendriByType, {}, DropoutType, 1, 1003),
                      Reads("Zavrin3", "qx-3794wu", {}, DropoutType, 2), Reads("Zavrin5", kRtos, {}, DropoutType, 2),
                      Reads("Duvelmarkon", "NV94", {}, DropoutType, 2),
                      Reads("TolvekME3", kTolvekMe3, {}, DropoutType, 3),
                      Reads("TolvekMe2", kTolvekMe2, {}, DropoutType, 0)),
    [](const auto& info) { return info.param.name; });

// The stored code is not the color number: 1 is stored as 4, 2 as 1, and code 7 reads as 4 on the
// 6544 but as 3 elsewhere. Byte 211 takes the code in both nibbles, so color 2 gives 0x11. Some
// models also keep it in byte 210, in the low nibble (0x04) or the high one (0x10). The start
// value 0x88 shows that the top bit of each nibble survives: 0x88 with 0x77 gives 0xFF.
INSTANTIATE_TEST_SUITE_P(
    DropoutColor, DeviceSpecific,
    ::testing::Values(
        Reads("Code7OnQx6544", kHestral, {{211, 7}}, [] { return model().GetDropoutColor(); }, 4),
        Reads("Code7Elsewhere", kOther, {{211, 7}}, [] { return model().GetDropoutColor(); }, 3),
        Reads("Code1", kOther, {{211, 1}}, [] { return model().GetDropoutColor(); }, 2),
        SettingCase{"SharedModelOnly211", kHestral, {{211, 0x88}}, [] { return model().SetDropoutColor(3); }, 0,
                    {{211, 0xFF}}, SharedFlags(9, 0x03), 1},
        SettingCase{"OtherAlso210Low", kOther, {}, [] { return model().SetDropoutColor(1); }, 0,
                    {{210, 0x04}, {211, 0x44}}, SharedFlags(9, 0x03), 1},
        SettingCase{"TolvekAlso210High", "qx-6364R", {}, [] { return model().SetDropoutColor(2); }, 0,
                    {{210, 0x10}, {211, 0x11}}, SharedFlags(9, 0x03), 1},
        SettingCase{"Refuses5", kOther, {}, [] { return model().SetDropoutColor(5); }, -1, {}, {}, 0}),
    [](const auto& info) { return info.param.name; });

// The bits are stored inverted: mode 0 sets 0x88 and mode 1 clears those two bits, so 0xFF becomes
// 0x77. A model without a place for the mode still accepts 0 and marks the change, yet stores
// nothing, and its getter answers 1 even with both candidate bytes set. Mode 2 is refused there as
// well, so the range check does not depend on having storage.
INSTANTIATE_TEST_SUITE_P(
    KouchiMode, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Rtos0", kRtos, {}, [] { return model().SetKouchiMode(0); }, 0, {{338, 0x88}},
                    One("rtos", 37, 0x01), 1},
        SettingCase{"Rtos1", kRtos, {{338, 0xFF}}, [] { return model().SetKouchiMode(1); }, 0, {{338, 0x77}},
                    One("rtos", 37, 0x01), 1},
        Reads("RtosReadsOff", kRtos, {{338, 0x88}}, [] { return model().GetKouchiMode(); }, 0),
        SettingCase{"Zavrin4LA", "qx-3794QHTwu", {}, [] { return model().SetKouchiMode(0); }, 0, {{335, 0x80}}, {}, 1},
        SettingCase{"OtherOnlyFlag", kHestral, {}, [] { return model().SetKouchiMode(0); }, 0, {}, {}, 1},
        Reads("OtherReads1", kHestral, {{338, 0x80}, {335, 0x80}}, [] { return model().GetKouchiMode(); }, 1),
        SettingCase{"Refuses2", kRtos, {}, [] { return model().SetKouchiMode(2); }, -1, {}, {}, 0},
        SettingCase{"Refuses2Elsewhere", kHestral, {}, [] { return model().SetKouchiMode(2); }, -1, {}, {}, 0}),
    [](const auto& info) { return info.param.name; });

// On the 6564, value 3 clears 0x80 and sets 0x02, which is why the case starts from 0x80. The 6544
// reports success without writing and reads 0 whatever byte 182 holds. The qx-3794wu takes even 5
// with result 0 and raises its flag while the bytes stay put, so a result of 0 does not prove that
// a value was stored.
INSTANTIATE_TEST_SUITE_P(
    AutoCropBoundary, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Qx6564Three", kHestral6564, {{182, 0x80}}, [] { return model().SetAutoCropBoundary(3); }, 0,
                    {{182, 0x02}}, One("6564", 7, 0x21), 1},
        Reads("Qx6564ReadsThree", kHestral6564, {{182, 0x02}}, [] { return model().GetAutoCropBoundary(); }, 3),
        SettingCase{"Qx6544WritesNothing", kHestral, {}, [] { return model().SetAutoCropBoundary(1); }, 0, {}, {}, 1},
        Reads("Qx6544Reads0", kHestral, {{182, 0x80}}, [] { return model().GetAutoCropBoundary(); }, 0),
        SettingCase{"FendriRefuses2", kFendri, {}, [] { return model().SetAutoCropBoundary(2); }, -1, {}, {}, 0},
        SettingCase{"Zavrin3OtherValueOnlyFlags", "qx-3794wu", {}, [] { return model().SetAutoCropBoundary(5); }, 0,
                    {}, One("3794", 16, 0x20), 1},
        SettingCase{"SharedRefuses2", kOther, {}, [] { return model().SetAutoCropBoundary(2); }, -1, {}, {}, 0}),
    [](const auto& info) { return info.param.name; });

// Bit 0x80 of byte 203 means off: 0 sets it, and an image of zeros reads 1 on Fendri. Fendri takes
// any other value as on, as 5 shows, while the 6564 refuses 2. The 6564 stores the same bit but
// raises no modification flag, only the final mark.
INSTANTIATE_TEST_SUITE_P(
    MFmemory, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Fendri0SetsBit", kFendri, {}, [] { return model().SetMFmemory(0); }, 0, {{203, 0x80}},
                    One("3244", 12, 0x10), 1},
        SettingCase{"FendriOtherClears", kFendri, {{203, 0x80}}, [] { return model().SetMFmemory(5); }, 0, {},
                    One("3244", 12, 0x10), 1},
        Reads("FendriReads1", kFendri, {}, [] { return model().GetMFmemory(); }, 1),
        SettingCase{"Qx6564Refuses2", kHestral6564, {}, [] { return model().SetMFmemory(2); }, -1, {}, {}, 0},
        SettingCase{"Qx6564NoFlag", kHestral6564, {}, [] { return model().SetMFmemory(0); }, 0, {{203, 0x80}}, {}, 1},
        SettingCase{"Qx6544WritesNothing", kHestral, {}, [] { return model().SetMFmemory(0); }, 0, {}, {}, 1},
        Reads("OtherReads0", kOther, {}, [] { return model().GetMFmemory(); }, 0)),
    [](const auto& info) { return info.param.name; });

// These setters return 1 for accepted and 0 for refused, unlike the setters that use 0 and -1.
// Value 0 on Fendri counts as accepted but leaves bytes, flags and mark untouched. The shared
// layout uses the high nibble and must keep the low one: value 1 is nibble 7, so 0x05 becomes
// 0x75. A nibble outside the table, such as 9, reads like nibble 0, which is 4.
INSTANTIATE_TEST_SUITE_P(
    OverUnderCrop, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Fendri0ChangesNothing", kFendri, {}, [] { return model().SetOverUnderCrop(0); }, 1, {}, {}, 0},
        SettingCase{"Fendri12Refused", kFendri, {}, [] { return model().SetOverUnderCrop(12); }, 0, {}, {}, 0},
        SettingCase{"Fendri1", kFendri, {}, [] { return model().SetOverUnderCrop(1); }, 1, {{161, 0x8A}},
                    One("3244", 4, 0x03), 1},
        Reads("FendriReads1", kFendri, {{161, 0x8A}}, [] { return model().GetOverUnderCrop(); }, 1),
        Reads("FendriReads2", kFendri, {{161, 0x89}}, [] { return model().GetOverUnderCrop(); }, 2),
        Reads("FendriOtherReads6", kFendri, {{161, 0x40}}, [] { return model().GetOverUnderCrop(); }, 6),
        SettingCase{"Shared1", kHestral, {{161, 0x05}}, [] { return model().SetOverUnderCrop(1); }, 1, {{161, 0x75}},
                    Hestral(4, 0x02), 1},
        SettingCase{"SharedRefuses8", kHestral, {}, [] { return model().SetOverUnderCrop(8); }, 0, {}, {}, 0},
        Reads("SharedNibble5", kHestral, {{161, 0x50}}, [] { return model().GetOverUnderCrop(); }, 3),
        Reads("SharedNibble9ReadsAsNibble0", kHestral, {{161, 0x90}}, [] { return model().GetOverUnderCrop(); }, 4)),
    [](const auto& info) { return info.param.name; });

// The same value has a different code per layout: 5 is stored as 6 in the shared layout and as 7
// on Fendri. A field of 0 reads as 3 on both. Refusal is 0 here and success is 1.
INSTANTIATE_TEST_SUITE_P(
    DenseBackGround, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Refuses6Shared", kHestral, {}, [] { return model().SetDenseBackGround(6); }, 0, {}, {}, 0},
        SettingCase{"Refuses6Fendri", kFendri, {}, [] { return model().SetDenseBackGround(6); }, 0, {}, {}, 0},
        SettingCase{"Refuses6TolvekMe2", kTolvekMe2, {}, [] { return model().SetDenseBackGround(6); }, 0, {}, {}, 0},
        SettingCase{"Shared5", kHestral, {}, [] { return model().SetDenseBackGround(5); }, 1, {{162, 6}},
                    Hestral(5, 0x02), 1},
        SettingCase{"Fendri5", kFendri, {}, [] { return model().SetDenseBackGround(5); }, 1, {{162, 7}},
                    One("3244", 5, 0x02), 1},
        Reads("Shared0Reads3", kHestral, {}, [] { return model().GetDenseBackGround(); }, 3),
        Reads("Fendri0Reads3", kFendri, {}, [] { return model().GetDenseBackGround(); }, 3),
        Reads("Fendri7Reads5", kFendri, {{162, 7}}, [] { return model().GetDenseBackGround(); }, 5)),
    [](const auto& info) { return info.param.name; });

// The Fendri reading table of the dense background: every field value, the
// other bits of the byte set, and every stored value read back through it.
TEST_F(SettingTest, FendriDenseBackgroundReadsThroughMapVal2) {
    // Indexed by the three-bit field. Fields 0 to 2 all read as 3, and from field 3 on the value
    // is the field less 2, so field 7 reads 5.
    const int expected[8] = {3, 3, 3, 1, 2, 3, 4, 5};
    for (int field = 0; field < 8; ++field) {
        SCOPED_TRACE(field);
        // Checking the table apart from the getter tells a changed entry from a getter that uses
        // the wrong table or mask.
        EXPECT_EQ(CDevSetCtrl::mapVal2[field], expected[field]);
        ASSERT_TRUE(Start(kFendri));
        // The upper five bits are set on purpose, so the getter must mask them off before it
        // indexes the table. Field 3 is stored as 0xFB and must still read 1.
        g_byEEPData[162] = static_cast<unsigned char>(0xF8 | field);
        EXPECT_EQ(model().GetDenseBackGround(), expected[field]);
    }
    for (int value = 0; value <= 5; ++value) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(Start(kFendri));
        ASSERT_EQ(model().SetDenseBackGround(value), 1);
        // Value 0 cannot survive the round trip, because no entry of the table is 0. It comes back
        // as 3, while 1 to 5 come back unchanged.
        EXPECT_EQ(model().GetDenseBackGround(), value == 0 ? 3 : value);
    }
    // The shared layout reads the same field through its own table.
    ASSERT_TRUE(Start(kHestral));
    // Field 2 tells the two tables apart: it reads 1 here, but 3 through the Fendri table.
    g_byEEPData[162] = 2;
    EXPECT_EQ(model().GetDenseBackGround(), 1);
}

// Alarm and MFAuto follow different result conventions: SetAlarm gives 0 or -1, while SetMFAuto
// gives 1 on success. Fendri treats any nonzero alarm value as on, so 5 stores 0x10, where the
// shared layout refuses it. On a model without MFAuto storage the setter still succeeds and marks
// the change, and the getter ignores the bit that Fendri would use.
INSTANTIATE_TEST_SUITE_P(
    AlarmAndMFAuto, DeviceSpecific,
    ::testing::Values(
        SettingCase{"AlarmFendriAnyNonzero", kFendri, {}, [] { return model().SetAlarm(5); }, 0, {{182, 0x10}},
                    One("3244", 7, 0x08), 1},
        SettingCase{"AlarmSharedRefuses5", kHestral, {}, [] { return model().SetAlarm(5); }, -1, {}, {}, 0},
        SettingCase{"AlarmShared", kHestral, {}, [] { return model().SetAlarm(1); }, 0, {{182, 0x10}},
                    Hestral(7, 0x08), 1},
        Reads("AlarmReadEverywhere", kRtos, {{182, 0x10}}, [] { return model().GetAlarm(); }, 1),
        SettingCase{"MFAutoFendri", kFendri, {}, [] { return model().SetMFAuto(1); }, 1, {{203, 0x20}},
                    One("3244", 12, 0x04), 1},
        SettingCase{"MFAutoRtos", kRtos, {}, [] { return model().SetMFAuto(1); }, 1, {{299, 0x20}},
                    One("rtos", 14, 0x04), 1},
        SettingCase{"MFAutoOther", kHestral, {}, [] { return model().SetMFAuto(1); }, 1, {}, {}, 1},
        Reads("MFAutoOtherReads0", kHestral, {{203, 0x20}}, [] { return model().GetMFAuto(); }, 0)),
    [](const auto& info) { return info.param.name; });

// Term and value share one byte. Term 1 sets bit 0x80 and term 2 clears it, so 0xFF becomes 0x7F.
// Writing the value 0x47 drops the 0x40 and keeps the term bit, giving 0x87. A stored value of 0
// reads as 12. The flags go to the 3244 set even though the model running is a 6544.
INSTANTIATE_TEST_SUITE_P(
    Maintenance, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Term2Clears", kHestral, {{360, 0xFF}}, [] { return model().SetMaintenanceTerm(2); }, 1,
                    {{360, 0x7F}}, One("3244", 16, 0x02), 1},
        SettingCase{"TermRtos", kRtos, {}, [] { return model().SetMaintenanceTerm(1); }, 1, {{307, 0x80}},
                    One("rtos", 26, 0x02), 1},
        SettingCase{"ValueMasked", kHestral, {{360, 0x80}}, [] { return model().SetMaintenanceValue(0x47); }, 1,
                    {{360, 0x87}}, One("3244", 16, 0x01), 1},
        Reads("Value0Reads12", kHestral, {{360, 0x80}}, [] { return model().GetMaintenanceValue(); }, 12),
        Reads("ValueRtos", kRtos, {{307, 0x05}}, [] { return model().GetMaintenanceValue(); }, 5)),
    [](const auto& info) { return info.param.name; });

// The two layouts encode mode 2 differently: the rtos one clears both bits of 0x30, while the
// shared one sets both, turning 0xC2 into 0xF2 with the neighbouring bits kept. In the shared
// layout 0x10 alone is no valid mode and reads 0.
INSTANTIATE_TEST_SUITE_P(
    PickSpeedMode2, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Rtos1", kRtos, {}, [] { return model().SetPickSpeedMode2(1); }, 0, {{269, 0x20}},
                    One("rtos", 27, 0x01), 1},
        SettingCase{"Rtos2IsZero", kRtos, {{269, 0x30}}, [] { return model().SetPickSpeedMode2(2); }, 0, {},
                    One("rtos", 27, 0x01), 1},
        SettingCase{"Shared2", kHestral, {{193, 0xC2}}, [] { return model().SetPickSpeedMode2(2); }, 0, {{193, 0xF2}},
                    SharedFlags(1, 0x02), 1},
        Reads("RtosReads1", kRtos, {{269, 0x20}}, [] { return model().GetPickSpeedMode2(); }, 1),
        Reads("SharedReads2", kHestral, {{193, 0x30}}, [] { return model().GetPickSpeedMode2(); }, 2),
        Reads("SharedLowBitReads0", kHestral, {{193, 0x10}}, [] { return model().GetPickSpeedMode2(); }, 0)),
    [](const auto& info) { return info.param.name; });

// SetOverscanControl returns nothing, so NoResult wraps the call to fit the int result of a case,
// and kNoResult is what the case then expects. The value is captured by copy because the inner
// lambda runs long after this function has returned.
auto Overscan = [](int value) { return NoResult([value] { model().SetOverscanControl(value); }); };

// Each family has its own byte and encoding: on the ME2, 11 is stored as 0x8B in byte 118, while
// the qx-8124 stores the same 11 as 0x80 in byte 342 and reads that back as 1. Hestral stores 4 as
// 255 in byte 79. A model outside these families is left wholly alone, without even the mark.
INSTANTIATE_TEST_SUITE_P(
    OverscanControl, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Fendri2", kFendri, {}, Overscan(2), kNoResult, {{118, 0x84}}, One("3244", 31, 0x01), 1},
        SettingCase{"RtosBranch3", kRtos, {}, Overscan(3), kNoResult, {{342, 0x88}}, One("rtos", 22, 0x01), 1},
        SettingCase{"Hestral4", kHestral, {}, Overscan(4), kNoResult, {{79, 255}}, Hestral(12, 0x01), 1},
        SettingCase{"TolvekMe2_11", kTolvekMe2, {}, Overscan(11), kNoResult, {{118, 0x8B}}, One("3884", 30, 0x01), 1},
        SettingCase{"Gorvane11", "qx-8124", {}, Overscan(11), kNoResult, {{342, 0x80}}, One("rtos", 22, 0x01), 1},
        SettingCase{"OtherDeviceNothing", kOther, {}, Overscan(1), kNoResult, {}, {}, 0},
        Reads("GorvaneReads1", "qx-8124", {{342, 0x80}}, [] { return model().GetOverscanControl(); }, 1),
        Reads("FendriEnabled", kFendri, {{118, 0x88}}, [] { return model().IsOverscanControlEnable(); }, 1),
        Reads("HestralReads4", kHestral, {{79, 255}}, [] { return model().GetOverscanControl(); }, 4)),
    [](const auto& info) { return info.param.name; });

// The bit is inverted: turning the mode on clears 0x08 and turning it off sets it, so an image of
// zeros reads 1. Device type 1003 leads to the same byte as the qx-8244 model name. Other models,
// here Hestral, go to byte 341 and raise the rtos flag although they are not rtos models.
INSTANTIATE_TEST_SUITE_P(
    LowSpeedFeed, DeviceSpecific,
    ::testing::Values(
        SettingCase{"Qx8244On", "qx-8244", {{210, 0x08}}, [] { return model().SetLowSpeedFeedMode(1); }, 0, {},
                    One("3244", 8, 0x02), 1},
        SettingCase{"Qx8244Off", "qx-8244", {}, [] { return model().SetLowSpeedFeedMode(0); }, 0, {{210, 0x08}},
                    One("3244", 8, 0x02), 1},
        SettingCase{"DeviceType1003", kFendriByType, {}, [] { return model().SetLowSpeedFeedMode(0); }, 0,
                    {{210, 0x08}}, One("3244", 8, 0x02), 1, 1003},
        SettingCase{"Qx8244Refuses2", "qx-8244", {}, [] { return model().SetLowSpeedFeedMode(2); }, -1, {}, {}, 0},
        SettingCase{"OtherThroughRtosMapper", kHestral, {}, [] { return model().SetLowSpeedFeedMode(0); }, 0,
                    {{341, 0x40}}, One("rtos", 21, 0x02), 1},
        Reads("Qx8244Reads1", "qx-8244", {}, [] { return model().GetLowSpeedFeedMode(); }, 1)),
    [](const auto& info) { return info.param.name; });

// Whatever the family, 1 reads back as 1, although the bit is stored
// inverted on some.
struct BoundaryCase {
    std::string model;
    // The bytes expected to be nonzero after setting 1. An empty list means that this family
    // stores 1 as a cleared bit, so the getter has to read 1 from zeros.
    Bytes stored;
};
class AutoCropBoundaryRoundTrip : public SettingTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(AutoCropBoundaryRoundTrip, OneReadsOne) {
    ASSERT_TRUE(Start(GetParam().model));
    EXPECT_EQ(model().SetAutoCropBoundary(1), 0);
    // Checked before the read, so that a setter and getter sharing the same wrong byte or polarity
    // cannot pass by agreeing with each other.
    EXPECT_EQ(NonZero(), GetParam().stored);
    EXPECT_EQ(model().GetAutoCropBoundary(), 1);
}

// The full model name matters, not just its number: both qx-3794 names with a Q store 1 as 0x80 in
// byte 338, while the plain qx-3794wu leaves the image at zero.
INSTANTIATE_TEST_SUITE_P(Families, AutoCropBoundaryRoundTrip,
                         ::testing::Values(BoundaryCase{kTolvekMe2, {{182, 0x80}}}, BoundaryCase{kFendri, {}},
                                           BoundaryCase{"qx-3794QHTwu", {{338, 0x80}}},
                                           BoundaryCase{"qx-3794Qwu", {{338, 0x80}}}, BoundaryCase{"qx-3794wu", {}},
                                           BoundaryCase{kHestral6564, {{182, 0x80}}},
                                           BoundaryCase{kRtos, {{292, 0x80}}}, BoundaryCase{kOther, {{182, 0x80}}}));

class OverscanAuto : public SettingTest {
protected:
    // Sets up the image half of what automatic overscan needs, 7 in byte 119 and bit 0x80 in byte
    // 372. The firmware is left to the caller, so each test can take away a single condition. The
    // function returns void because ASSERT_TRUE requires it.
    void StartMe3(std::vector<uint8_t> firmware) {
        ASSERT_TRUE(Start(kTolvekMe3));
        dev().firmware = firmware;
        g_byEEPData[119] = 7;
        g_byEEPData[372] = 0x80;
    }
};

TEST_F(OverscanAuto, BelowTheFirmwareLevelEightStoresNothing) {
    // Differs from the accepted firmware only in the second character, '1' against 'H', so the
    // refusal can come from nothing else.
    StartMe3({'0', '1', '0', '0'});
    EXPECT_EQ(model().IsOverscanAutoAvailable(), 0);
    model().SetOverscanControl(8);
    // The two seeded bytes are all that is left in the image: asking for 8 has neither set 0x40 in
    // byte 372 nor written the manual setting in byte 342.
    EXPECT_EQ(NonZero(), (Bytes{{119, 7}, {372, 0x80}}));
    // The flag for the manual setting is raised even though nothing was stored. The one for the
    // automatic setting, word 23, stays clear.
    EXPECT_EQ(g_RTOSmodFlags[22], 0x01);
    EXPECT_EQ(g_RTOSmodFlags[23], 0x00);
    EXPECT_EQ(model().IsOverscanAutoEnable(), 0);
}

TEST_F(OverscanAuto, AtTheFirmwareLevelEightTurnsAutomaticOn) {
    StartMe3({'0', 'H', '0', '0'});
    EXPECT_EQ(model().IsOverscanAutoAvailable(), 1);
    // Starts with a manual setting in place, so that the test can see automatic mode remove it.
    g_byEEPData[342] = 0x80;
    model().SetOverscanControl(8);
    // Bit 0x40 joins 0x80 in byte 372, giving 0xC0. Byte 342 is missing from the list because the
    // setter has cleared it: manual and automatic exclude each other.
    EXPECT_EQ(NonZero(), (Bytes{{119, 7}, {372, 0xC0}}));
    EXPECT_EQ(g_RTOSmodFlags[22], 0x01);
    EXPECT_EQ(g_RTOSmodFlags[23], 0x01);
    EXPECT_EQ(model().IsOverscanAutoEnable(), 1);
    // The way back: a manual value restores 0x80 in byte 342 and switches automatic off again.
    model().SetOverscanControl(11);
    EXPECT_EQ(g_byEEPData[342], 0x80);
    EXPECT_EQ(model().IsOverscanAutoEnable(), 0);
}

TEST_F(OverscanAuto, NeedsTheFeatureByteAndBit) {
    StartMe3({'0', 'H', '0', '0'});
    g_byEEPData[119] = 6;
    EXPECT_EQ(model().IsOverscanAutoAvailable(), 0);
    // Byte 119 is put back first, so the second check fails on the missing bit alone. In byte 372
    // the bit 0x80 says that the feature exists and 0x40 that it is turned on, so 0x40 by itself
    // is not enough.
    g_byEEPData[119] = 7;
    g_byEEPData[372] = 0x40;
    EXPECT_EQ(model().IsOverscanAutoAvailable(), 0);
}

struct EndorserCase {
    std::string model;
    // Held as int so that the table can use plain numbers; the test narrows them to bytes when it
    // fills the product data.
    int byte92, byte93;
    int expected;
};
class EndorserOption : public SettingTest, public ::testing::WithParamInterface<EndorserCase> {};

TEST_P(EndorserOption, ReadsTheVitalProductData) {
    const EndorserCase& c = GetParam();
    ASSERT_TRUE(Start(c.model));
    dev().vpd[92] = static_cast<uint8_t>(c.byte92);
    dev().vpd[93] = static_cast<uint8_t>(c.byte93);
    // The product data must be filled in before this read, and the option is queried only after
    // the read has succeeded.
    ASSERT_EQ(model().readDevSetting(), 0);
    EXPECT_EQ(model().IsEndorserOption(), c.expected);
}

// The rtos model looks at byte 92 and the others at byte 93, which is why 0xE0 in byte 93 gives 0
// on rtos. The 0x1F entries show that the low five bits do not count; 0x20, 0x40 and 0x80 are the
// bits seen to signal the option.
INSTANTIATE_TEST_SUITE_P(Models, EndorserOption,
                         ::testing::Values(EndorserCase{kHestral, 0, 0x20, 1}, EndorserCase{kFendri, 0x1F, 0x80, 1},
                                           EndorserCase{kHestral, 0x1F, 0x1F, 0}, EndorserCase{kRtos, 0, 0xE0, 0},
                                           EndorserCase{kRtos, 0x40, 0, 1}));

TEST_F(SettingTest, ExportsReachTheModel) {
    // These two calls have to come before Start. Each export reports the missing device in the
    // failure value of its own setter: -1 where success is 0, and 0 where success is 1.
    EXPECT_EQ(SetPickSpeed(1), -1) << "no active device";
    EXPECT_EQ(SetMFAuto(1), 0) << "no active device";
    ASSERT_TRUE(Start(kHestral));
    g_byEEPData[193] = 0xC2;
    EXPECT_EQ(SetPickSpeed(2), 0);
    EXPECT_EQ(GetPickSpeed(), 2);
    // Only the speed bits may change: 0xC2 gains 0x20 and becomes 0xE2, with the other bits as
    // they were seeded.
    EXPECT_EQ(g_byEEPData[193], 0xE2);
    EXPECT_EQ(SetImageQualityMode(1), 0);
    EXPECT_EQ(GetImageQualityMode(), 1);
    // A refusal by the model must come through the export unchanged.
    EXPECT_EQ(SetKouchiMode(3), -1);
    EXPECT_EQ(SetDropoutColor(1), 0);
    EXPECT_EQ(GetDropoutColor(), 1);
    EXPECT_EQ(IsDropoutColorType(), 1);
    EXPECT_EQ(SetMaintenanceValue(5), 1);
    EXPECT_EQ(GetMaintenanceValue(), 5);
    // Value 0 is used because the 6544 stores no boundary and its getter answers 0; setting 1 here
    // would not read back as 1.
    EXPECT_EQ(SetAutoCropBoundary(0), 0);
    EXPECT_EQ(GetAutoCropBoundary(), 0);
}

}  // namespace
}  // namespace korb::testing
