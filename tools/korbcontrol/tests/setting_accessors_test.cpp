// The setting accessors of the settings model: which layout each family's
// call reaches, the shared-layout rules, round trips, the reported refusals
// and what a setter leaves for the write-back.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dev_set_ctrl.h"
#include "family_maps.h"
#include "image_fields.h"
#include "korb_fixture.h"
#include "settings_case.h"

namespace korb::testing {
namespace {

// Tests begin with a zeroed working image, so a byte that is not 0 afterwards was written by the
// accessor under test. Start has to come before the accessor calls, since the active device
// decides which layout they reach. Its own code clears the image and the modified flag, not the
// per-family modFlags arrays.
class AccessorTest : public KorbTest {
protected:
    // Gives false when the device cannot be activated. Callers assert on it, because the byte
    // positions checked later hold for that model only.
    bool Start(const std::string& name) {
        if (!Activate(name)) return false;
        // Cleared after Activate, so that nothing activation may leave in the image counts as a
        // change.
        std::memset(g_byEEPData, 0, sizeof g_byEEPData);
        model().SetModified(0);
        return true;
    }
    // Image bytes that are not 0, with their values.
    static std::map<int, int> Changed() {
        // Valid only for an image that began as zeros. Writing 0 does not show up here, so a case
        // needs a value that sets bits to prove a write.
        std::map<int, int> out;
        for (int n = 0; n < 512; ++n) {
            if (g_byEEPData[n]) out[n] = g_byEEPData[n];
        }
        return out;
    }
};

struct SelectionCase {
    std::string name;
    std::string model;
    // Runs inside the test body, after Start, so it acts on the device of this case and not on the
    // one active when the table was built.
    std::function<int()> call;
    // The setter's own return code. Some setters give 0 for an accepted value and others give 1,
    // so it is listed per case.
    int result;
    std::map<int, int> bytes;  // the bytes the call wrote
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class Selection : public AccessorTest, public ::testing::WithParamInterface<SelectionCase> {};

// The whole map is compared, so a case fails on a stray extra byte as well as on a missing or
// wrong one.
TEST_P(Selection, TheChainPicksWhoseBytesChange) {
    const SelectionCase& c = GetParam();
    ASSERT_TRUE(Start(c.model));
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(Changed(), c.bytes);
}

// Several rows repeat these calls on different models: the argument stays the same and only the
// byte and bits that receive it move.
auto DoubleFeedMode2 = [] { return model().SetDoubleFeedMode(2); };
auto SensorModeOn = [] { return model().SetSensorMode(0, 1); };
auto PrePick2 = [] { return model().SetPrePickMode(2); };
auto ScanButton0 = [] { return model().SetScanBtn(0); };

// A family can have its own layout for one setting and use the shared one for another: qx-6694R2
// has its own sensor byte 224, yet its double-feed mode goes to shared byte 208. An empty map with
// result 1 means the call reports success and writes nothing, as for power switch 2 on qx-6476wu.
// Some values are scaled or shifted: separator counter 1 on qx-8734 is stored as 10000 = 0x2710,
// high byte first in 454 and 455, and pick retry 2 is held as 3.
INSTANTIATE_TEST_SUITE_P(
    Families, Selection,
    ::testing::Values(
        SelectionCase{"T_TolvekMe2", "qx-3884wu", DoubleFeedMode2, 0, {{208, 0x10}}},
        SelectionCase{"Four_Zavrin4LA", "qx-3794QHTwu", DoubleFeedMode2, 0, {{29, 0x10}}},
        SelectionCase{"Z_Zavrin3", "qx-3794wu", DoubleFeedMode2, 0, {{29, 0x10}}},
        SelectionCase{"B_Brandor", "qx-3774wu", DoubleFeedMode2, 0, {{29, 0x10}}},
        SelectionCase{"D_Duvelmarkon", "NV94", DoubleFeedMode2, 0, {{29, 0x10}}},
        SelectionCase{"R_Rtos", "qx-8734", DoubleFeedMode2, 0, {{271, 0x10}}},
        SelectionCase{"Shared", "Qx-6544wu", DoubleFeedMode2, 0, {{208, 0x10}}},
        SelectionCase{"P_Paxtel2", "qx-6694R2", SensorModeOn, 0, {{224, 0x80}}},
        SelectionCase{"P_NotInTheDoubleFeedChain", "qx-6694R2", DoubleFeedMode2, 0, {{208, 0x10}}},
        SelectionCase{"SensorShared", "Qx-6544wu", SensorModeOn, 0, {{192, 0x40}}},
        SelectionCase{"B_NotInThePrePickChain", "qx-3774wu", PrePick2, 0, {{210, 0x02}}},
        SelectionCase{"PrePickZavrin3", "qx-3794wu", PrePick2, 0, {{52, 0x10}}},
        SelectionCase{"ScanButtonZavrin3WritesNothing", "qx-3794wu", ScanButton0, 0, {}},
        SelectionCase{"ScanButtonTolvekMe2", "qx-3884wu", ScanButton0, 0, {{203, 0x10}}},
        SelectionCase{"ScanButtonDuvelmarkonShared", "NV94", ScanButton0, 0, {{203, 0x10}}},
        SelectionCase{"PickRetryZavrin3BeforeTolvek", "qx-3794wu", [] { return model().SetPickRetry(2); }, 0,
                      {{329, 0x03}}},
        SelectionCase{"PickRetryTolvekLast", "qx-3884wu", [] { return model().SetPickRetry(2); }, 0, {{197, 0x03}}},
        SelectionCase{"FeedModeNonRtosIsZavrin3", "Qx-6544wu", [] { return model().SetFeedMode(1); }, 1,
                      {{336, 0x80}}},
        SelectionCase{"PickPressureNonRtosIsTolvekMe2", "qx-3794wu", [] { return model().SetPickPressure(2); }, 1,
                      {{41, 0x02}}},
        SelectionCase{"PowerSwitchRtos", "qx-8734", [] { return model().SetPowerSWControl(2); }, 1, {{220, 0xC0}}},
        SelectionCase{"PowerSwitchVernoTwoWritesNothing", "qx-6476wu", [] { return model().SetPowerSWControl(2); }, 1,
                      {}},
        SelectionCase{"PowerSwitchVerno", "qx-6476wu", [] { return model().SetPowerSWControl(1); }, 1, {{72, 1}}},
        SelectionCase{"CleaningMessageRtos", "qx-8734", [] { return model().SetCleaningMessage(1); }, 1,
                      {{424, 0x80}}},
        SelectionCase{"CleaningMessageShared", "qx-3794wu", [] { return model().SetCleaningMessage(5); }, 1,
                      {{49, 0x80}}},
        SelectionCase{"DetectionLevelZavrin5eRtos", "qx-8714", [] { return model().SetPPDetectionLevel(2); }, 1,
                      {{290, 0x03}}},
        SelectionCase{"DetectionLevelOtherRtosShared", "qx-8734", [] { return model().SetPPDetectionLevel(2); }, 1,
                      {{353, 0x02}}},
        SelectionCase{"DetectionLevelExOffRtos", "qx-3794wu", [] { return model().SetPPDetectionLevelEx(1, 0); }, 0,
                      {}},
        SelectionCase{"SeparatorCounterSetOnRtos", "qx-8734", [] { return model().SetADDR_SP_Counter(1); }, 0,
                      {{454, 0x27}, {455, 0x10}}},
        SelectionCase{"SeparatorCounterSetShared", "Qx-6544wu", [] { return model().SetADDR_SP_Counter(7); }, 0,
                      {{200, 7}}},
        SelectionCase{"SrCounterPellax", "qx-2244", [] { return model().SetADDR_SR_Counter(1); }, 0,
                      {{462, 0x27}, {463, 0x10}}},
        SelectionCase{"SrCounterOtherRtosShared", "qx-8734", [] { return model().SetADDR_SR_Counter(9); }, 0,
                      {{201, 9}}},
        SelectionCase{"TabCropSharedNotFendri", "Qx-6544wu", [] { return model().SetTabCropPosition(1); }, 1,
                      {{160, 0x80}}},
        SelectionCase{"TabCropFendri", "qx-3244wu", [] { return model().SetTabCropPosition(2); }, 1, {{160, 0x01}}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// The setter and the getter do not always use the same place. On qx-8734 the set goes to the RTOS
// field at bytes 454 and 455, while the get looks at byte 200, finds 0 and falls back to 60. On
// qx-244L both use the same field, so 3 comes back.
TEST_F(AccessorTest, SeparatorCounterIsReadFromByte200ExceptOnNurvio) {
    ASSERT_TRUE(Start("qx-8734"));
    model().SetADDR_SP_Counter(3);
    // Makes sure the getter sees an empty byte 200, whatever the setter did to it.
    g_byEEPData[200] = 0;
    EXPECT_EQ(model().GetADDR_SP_Counter(), 60);
    ASSERT_TRUE(Start("qx-244L"));
    model().SetADDR_SP_Counter(3);
    EXPECT_EQ(model().GetADDR_SP_Counter(), 3);
}

// One device and one image serve the whole test, so later steps see what earlier ones wrote.
// SetModified(0) separates the steps whose effect on the modified flag is checked.
TEST_F(AccessorTest, SharedLayoutRules) {
    ASSERT_TRUE(Start("Qx-6544wu"));
    // Modes run from 0 to 3; the first value past the range gives -1 and must not mark the image.
    EXPECT_EQ(model().SetDoubleFeedMode(4), -1);
    EXPECT_EQ(model().IsSettingChanged(), 0);

    // Check length: an equal value is no change.
    EXPECT_EQ(model().SetDoubleFeedChkLengh(0), 0);
    EXPECT_EQ(model().IsSettingChanged(), 0);
    // The largest check length is 2.
    EXPECT_EQ(model().SetDoubleFeedChkLengh(3), -1);
    EXPECT_EQ(model().SetDoubleFeedChkLengh(2), 0);
    EXPECT_EQ(model().IsSettingChanged(), 1);

    // Delete frame: signed ADF, unsigned FB, each byte on change.
    model().SetModified(0);
    model().SetDelFrameADF(0, -1, 0, 0);
    // The second value sits in the high nibble as sign and magnitude: -1 is sign bit 8 plus 1 = 9,
    // which gives 0x90.
    EXPECT_EQ(g_byEEPData[216], 0x90);
    // Flag byte 10 belongs to image byte 216 and flag byte 11 to image byte 217. The shared layout
    // raises the same flags in the arrays of both models, and only for the byte that changed.
    EXPECT_EQ(g_qx3244modFlags[10], 0x03);
    EXPECT_EQ(g_qx6564modFlags[10], 0x03);
    EXPECT_EQ(g_qx3244modFlags[11], 0x00) << "byte 217 did not change";
    EXPECT_EQ(model().IsSettingChanged(), 1);
    int a, b, c, d;
    model().GetDelFrameADF(&a, &b, &c, &d);
    EXPECT_EQ(b, -1);
    model().SetModified(0);
    model().SetDelFrameADF(0, -1, 0, 0);
    EXPECT_EQ(model().IsSettingChanged(), 0);
    model().SetDelFrameFB(0, -1, 0, 0);
    // The feeder form would give 9 here. The flatbed form has no sign and keeps the low four bits,
    // so -1 becomes 15 in the high nibble and reads back as 15.
    EXPECT_EQ(g_byEEPData[214], 0xF0);
    EXPECT_EQ(model().GetDelFrameFB(&a, &b, &c, &d), 1);
    EXPECT_EQ(b, 15);

    // Sensor area end as a width from the start.
    g_byEEPData[187] = 30;
    // Positions are held in steps of two: byte 187 = 30 means a start of 60, and an end of 100 is
    // stored as the width (100 - 60) / 2 = 20.
    EXPECT_EQ(model().SetSensorAreaEnd(1, 100), 0);
    EXPECT_EQ(g_byEEPData[190], 20);
    EXPECT_EQ(model().SetSensorAreaEnd(3, 100), -1);
    EXPECT_EQ(model().SetSensorMode(3, 1), -1);

    // MF initial without marking the image modified.
    model().SetModified(0);
    // A second argument of 1 stores the value and raises its field flag but leaves the modified
    // flag alone, so a caller that passes 1 has to mark the image itself.
    EXPECT_EQ(model().SetMFinital(1, 1), 0);
    EXPECT_EQ(g_byEEPData[203], 0x40);
    EXPECT_EQ(g_qx3244modFlags[12], 0x08);
    EXPECT_EQ(model().IsSettingChanged(), 0);
    // The value 2 is ignored without an error: the result is still 0, and neither the byte nor the
    // modified flag changes.
    EXPECT_EQ(model().SetMFinital(2, 0), 0);
    EXPECT_EQ(g_byEEPData[203], 0x40);
    EXPECT_EQ(model().IsSettingChanged(), 0);

    // Pick retry and manual timeout are held plus 1.
    EXPECT_EQ(model().GetPickRetry(0), 11);
    EXPECT_EQ(model().SetManualTimeout(2), 0);
    // 2 is held as 3 in the low five bits, which leaves 0 free to mean that nothing is stored. The
    // mask keeps the upper bits out of the check.
    EXPECT_EQ(g_byEEPData[207] & 0x1F, 3);
    EXPECT_EQ(model().GetManualTimeout(5), 2);
    g_byEEPData[207] = 0;
    // With an empty field the caller's argument is used, and the 1 is taken off it too: -3 - 1 =
    // -4.
    EXPECT_EQ(model().GetManualTimeout(-3), -4);

    // Counters without a device value.
    EXPECT_EQ(model().GetADDR_PR_Counter(), 60);
    EXPECT_EQ(model().GetADDR_BR_Counter(), 60);

    // Tab crop 2 on a non-Fendri device keeps bit 0 and clears bits 5-7.
    g_byEEPData[160] = 0xE1;
    EXPECT_EQ(model().SetTabCropPosition(2), 1);
    EXPECT_EQ(g_byEEPData[160], 0x01);
    // Tab crop raises its flag in these two arrays and not in g_qx3244modFlags, unlike the
    // delete-frame flags above.
    EXPECT_EQ(g_qx6544modFlags[3], 0x02);
    EXPECT_EQ(g_qx6564modFlags[3], 0x02);
    EXPECT_EQ(g_qx3244modFlags[3], 0x00);
    // This setter reports a refusal with 0 and success with 1, the reverse of what the 0 and -1 of
    // the double-feed setters suggest.
    EXPECT_EQ(model().SetTabCropPosition(3), 0);
}

// Start clears the image for each model, so these getters find empty fields and the results are
// the defaults. They differ by model: 60 is the pick counter of qx-3244wu, while NV-7106 gives 20,
// and the brake counter is 3 on NV-7106 but 10 on NV-7704.
TEST_F(AccessorTest, PickRetryDefaultOnFendriAndCountersOfSomeFamilies) {
    ASSERT_TRUE(Start("qx-3244wu"));
    EXPECT_EQ(model().GetPickRetry(0), 2);
    ASSERT_TRUE(Start("NV-7106"));
    EXPECT_EQ(model().GetADDR_PR_Counter(), 20);
    EXPECT_EQ(model().GetADDR_BR_Counter(), 3);
    ASSERT_TRUE(Start("NV-7704"));
    EXPECT_EQ(model().GetADDR_BR_Counter(), 10);
    ASSERT_TRUE(Start("qx-3244wu"));
    EXPECT_EQ(model().GetADDR_PR_Counter(), 60);
}

// Accepted terms run from 1 to 255. A 0 in the field already means that none is stored and makes
// the getter fall back to a device value, so 0 cannot be a setting. The result 0 is the refusal
// here. The models cover three family layouts and the shared one.
TEST_F(AccessorTest, CleaningTermsZeroIsRefusedEverywhere) {
    for (const char* name : {"qx-3884wu", "qx-8734", "Qx-6544wu", "qx-3794wu"}) {
        ASSERT_TRUE(Start(name));
        EXPECT_EQ(model().SetCleaningTerms(0), 0) << name;
        EXPECT_EQ(model().SetCleaningTerms(256), 0) << name;
        EXPECT_TRUE(Changed().empty()) << name;
        EXPECT_EQ(model().IsSettingChanged(), 0) << name;
    }
}

// Values a mapper refuses are reported and leave the modified flag alone.
struct RefusalCase {
    std::string name;
    std::string model;
    std::function<int()> call;
    // Not a reliable sign of refusal: the power switch, paper protection and feed mode setters
    // return 1 even for a value they turn down.
    int result;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class MapperRefusals : public AccessorTest, public ::testing::WithParamInterface<RefusalCase> {};

// Since the return code may look like success, the refusal is proved by the untouched image and
// modified flag.
TEST_P(MapperRefusals, AreReportedAndMarkNothing) {
    const RefusalCase& c = GetParam();
    ASSERT_TRUE(Start(c.model));
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(model().IsSettingChanged(), 0);
    EXPECT_TRUE(Changed().empty());
}

// Many rows use the first value past a range: pick retry 12 after 11, manual timeout 13 after 12,
// counter 256 after 255. The limit can depend on the family: MFignore 3 is refused on qx-3794wu
// but accepted on qx-8734, where the round trips use it.
INSTANTIATE_TEST_SUITE_P(
    Mend, MapperRefusals,
    ::testing::Values(
        RefusalCase{"DoubleFeedModeZavrin3", "qx-3794wu", [] { return model().SetDoubleFeedMode(4); }, -1},
        RefusalCase{"SensorAreaStartTolvekMe2", "qx-3884wu", [] { return model().SetSensorAreaStart(0, 600); }, -1},
        RefusalCase{"ScanButtonTolvekMe2", "qx-3884wu", [] { return model().SetScanBtn(2); }, -1},
        RefusalCase{"MfIgnoreThreeZavrin3", "qx-3794wu", [] { return model().SetMFignore(3); }, 0},
        RefusalCase{"PickRetryTwelveZavrin3", "qx-3794wu", [] { return model().SetPickRetry(12); }, 0},
        RefusalCase{"CounterRtos", "qx-8734", [] { return model().SetADDR_PR_Counter(256); }, 0},
        RefusalCase{"ManualTimeoutRtos", "qx-8734", [] { return model().SetManualTimeout(13); }, 0},
        RefusalCase{"PowerSwitchTwoTolvekMe2", "qx-3884wu", [] { return model().SetPowerSWControl(2); }, 1},
        RefusalCase{"PaperProtectionRtos", "qx-8734", [] { return model().SetPaperProtection(4); }, 1},
        RefusalCase{"FeedModeZavrin3", "qx-3794wu", [] { return model().SetFeedMode(2); }, 1},
        RefusalCase{"TabCropOutOfRange", "qx-3884wu", [] { return model().SetTabCropPosition(-1); }, 0},
        RefusalCase{"DetectionIndexRtos", "qx-8734", [] { return model().SetPPDetectionLevelEx(1, 3); }, 0},
        RefusalCase{"TatesujiRtos", "qx-8734", [] { return model().SetTatesujiLevel(100); }, 0},
        RefusalCase{"OverscanRtos", "qx-8734", [] { return model().SetOverScanControlOnOff(2); }, 0},
        RefusalCase{"UsbSpeedRtos", "qx-8734", [] { return model().SetUsbMaxSpeed(3); }, 0},
        RefusalCase{"LowPowerRtos", "qx-8734", [] { return model().SetLowPowerMode(2); }, 0},
        RefusalCase{"DelFrameAdfZavrin3",
                    "qx-3794wu",
                    [] {
                        // 7 is the largest magnitude beside a sign bit in one nibble, so 8 does
                        // not fit. The setter's result is not looked at; the lambda returns 0 to
                        // fit the table, and the image checks decide.
                        model().SetDelFrameADF(0, 8, 0, 0);
                        return 0;
                    },
                    0}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Contrasts with SharedLayoutRules, where the same call with an equal value leaves the image
// unmarked. Two exceptions follow on qx-8734: low power mode, and an MF initial set with 1 as its
// second argument.
TEST_F(AccessorTest, AcceptedMapperValuesMarkTheImage) {
    ASSERT_TRUE(Start("qx-3794wu"));
    EXPECT_EQ(model().SetDoubleFeedChkLengh(0), 0);  // a mapper writes even an equal value
    EXPECT_EQ(g_qx3794modFlags[2], 0x01);
    EXPECT_EQ(model().IsSettingChanged(), 1);
    ASSERT_TRUE(Start("qx-8734"));
    EXPECT_EQ(model().SetLowPowerMode(1), 1);
    EXPECT_EQ(model().IsSettingChanged(), 0) << "the caller marks the low-power change";
    EXPECT_EQ(model().SetMFinital(1, 1), 0);
    EXPECT_EQ(model().IsSettingChanged(), 0);
    // The value is the one already stored, yet the image is now marked: the second argument makes
    // the difference, not a change of the byte.
    EXPECT_EQ(model().SetMFinital(1, 0), 0);
    EXPECT_EQ(model().IsSettingChanged(), 1);
}

TEST_F(AccessorTest, WholeManualTimeoutFieldIsWritten) {
    ASSERT_TRUE(Start("qx-3794wu"));
    // Starting with all bits set shows that the setter clears the old field first; merely OR-ing 2
    // into it would leave the field at 31.
    g_byEEPData[344] = 0xFF;
    EXPECT_EQ(model().SetManualTimeout(2), 0);
    // 0xE0 is the upper three bits kept and 2 is the new field. Unlike the shared layout, this one
    // stores the timeout without adding 1.
    EXPECT_EQ(g_byEEPData[344], 0xE2);
    EXPECT_EQ(model().GetManualTimeout(31), 2);
    ASSERT_TRUE(Start("qx-8734"));
    // The same check on the RTOS layout, seen through the getter: leftover bits in the field would
    // make it read something other than 2.
    g_byEEPData[295] = 0xFF;
    EXPECT_EQ(model().SetManualFeedTimeSetting(2), 0);
    EXPECT_EQ(model().GetManualFeedTimeSetting(27), 2);
}

// Set then get gives the value back, for every family and accepted value.
struct RoundTrip {
    std::string name;
    std::vector<std::string> models;
    // The order matters, because the image is not cleared between values. Many lists end on 0
    // after larger values, so that a setter which only adds bits is caught.
    std::vector<int> values;
    // The setter's result is dropped by the test; the value read back is what counts.
    std::function<int(int)> set;
    std::function<int()> get;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class RoundTrips : public AccessorTest, public ::testing::WithParamInterface<RoundTrip> {};

// Start runs once per model, not once per value, so each set has to replace what the previous one
// left.
TEST_P(RoundTrips, SetThenGetGivesTheValue) {
    const RoundTrip& c = GetParam();
    for (const std::string& name : c.models) {
        ASSERT_TRUE(Start(name));
        for (int value : c.values) {
            c.set(value);
            EXPECT_EQ(c.get(), value) << name << " value " << value;
        }
    }
}

// One model for each of the TolvekMe2, Zavrin3, RTOS and shared layouts, in that order.
const std::vector<std::string> kAll = {"qx-3884wu", "qx-3794wu", "qx-8734", "Qx-6544wu"};
const std::vector<std::string> kRtosModels = {"qx-8734"};

// Both ends are included, so Range(0, 3) gives 0, 1, 2, 3. A first above last gives an empty list,
// with which a round trip would check nothing.
std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int v = first; v <= last; ++v) out.push_back(v);
    return out;
}

// Spreads one number over the four fields so that a mix-up between them shows. For 9 it passes 9,
// 2, 6, 3, and for 15 it passes 15, -7, 0, 3. Over 0 to 15 the signed second value takes each step
// from -7 to 7.
int PackedAdf(int value) {  // a, b, c, d from one number
    model().SetDelFrameADF(value & 15, (value % 15) - 7, 15 - (value & 15), 3);
    return 0;
}

// The model and value lists leave out pairs that do not read back. Counters skip 0 because it
// reads as a default, the separator counter is limited to qx-244L because other models may read a
// different byte, and tab crop leaves out Qx-6544wu, which has no position 2. Pick retry stops at
// 7 on qx-3884wu and at 11 elsewhere. The manual timeout getters are given 31, well outside the
// tested 0 to 12, so a fallback cannot pass for a stored value.
INSTANTIATE_TEST_SUITE_P(
    Settings, RoundTrips,
    ::testing::Values(
        RoundTrip{"DoubleFeedMode", kAll, Range(0, 3), [](int v) { return model().SetDoubleFeedMode(v); },
                  [] { return model().GetDoubleFeedMode(); }},
        RoundTrip{"DoubleFeedChkLengh", kAll, {1, 2, 0}, [](int v) { return model().SetDoubleFeedChkLengh(v); },
                  [] { return model().GetDoubleFeedChkLengh(); }},
        RoundTrip{"PrePickMode", kAll, {2, 1}, [](int v) { return model().SetPrePickMode(v); },
                  [] { return model().GetPrePickMode(); }},
        RoundTrip{"SensorMode", kAll, {1, 0}, [](int v) { return model().SetSensorMode(0, v); },
                  [] { return model().GetSensorMode(0); }},
        RoundTrip{"SensorAreaStart", kAll, {0, 100, 510}, [](int v) { return model().SetSensorAreaStart(1, v); },
                  [] { return model().GetSensorAreaStart(1); }},
        RoundTrip{"SensorAreaEnd", kAll, {510, 300, 0}, [](int v) { return model().SetSensorAreaEnd(1, v); },
                  [] { return model().GetSensorAreaEnd(1); }},
        RoundTrip{"MFignore", kAll, Range(0, 2), [](int v) { return model().SetMFignore(v); },
                  [] { return model().GetMFignore(); }},
        RoundTrip{"MFignoreRtosThree", kRtosModels, {3, 0}, [](int v) { return model().SetMFignore(v); },
                  [] { return model().GetMFignore(); }},
        RoundTrip{"MFinital", kAll, {1, 0}, [](int v) { return model().SetMFinital(v, 0); },
                  [] { return model().GetMFinital(); }},
        RoundTrip{"ScanBtn", {"qx-3884wu", "Qx-6544wu"}, {0, 1}, [](int v) { return model().SetScanBtn(v); },
                  [] { return model().GetScanBtn(); }},
        RoundTrip{"PickRetry", {"qx-3794wu", "qx-8734", "Qx-6544wu"}, Range(0, 11),
                  [](int v) { return model().SetPickRetry(v); }, [] { return model().GetPickRetry(12); }},
        RoundTrip{"PickRetryTolvekMe2", {"qx-3884wu"}, Range(0, 7), [](int v) { return model().SetPickRetry(v); },
                  [] { return model().GetPickRetry(12); }},
        RoundTrip{"PickCounter", kAll, {1, 60, 255}, [](int v) { return model().SetADDR_PR_Counter(v); },
                  [] { return model().GetADDR_PR_Counter(); }},
        RoundTrip{"BrakeCounter", kAll, {1, 60, 255}, [](int v) { return model().SetADDR_BR_Counter(v); },
                  [] { return model().GetADDR_BR_Counter(); }},
        RoundTrip{"SeparatorCounterNurvio", {"qx-244L"}, {1, 255}, [](int v) { return model().SetADDR_SP_Counter(v); },
                  [] { return model().GetADDR_SP_Counter(); }},
        RoundTrip{"ManualTimeout", kAll, Range(0, 12), [](int v) { return model().SetManualTimeout(v); },
                  [] { return model().GetManualTimeout(31); }},
        RoundTrip{"ManualTimeoutTolvek", kAll, Range(0, 12), [](int v) { return model().SetManualTimeoutTolvek(v); },
                  [] { return model().GetManualTimeoutTolvek(31); }},
        RoundTrip{"PaperProtection", {"qx-3794wu", "Qx-6544wu", "qx-3884wu"}, {1, 0},
                  [](int v) { return model().SetPaperProtection(v); }, [] { return model().GetPaperProtection(); }},
        RoundTrip{"PaperProtectionRtos", kRtosModels, Range(0, 3), [](int v) { return model().SetPaperProtection(v); },
                  [] { return model().GetPaperProtection(); }},
        RoundTrip{"PPDetectionLevel", kAll, {1, 2, 0}, [](int v) { return model().SetPPDetectionLevel(v); },
                  [] { return model().GetPPDetectionLevel(); }},
        RoundTrip{"PPDetectionLevelExIndex1", kRtosModels, {1, 2, 0},
                  [](int v) { return model().SetPPDetectionLevelEx(v, 1); },
                  [] { return model().GetPPDetectionLevelEx(1); }},
        RoundTrip{"FeedMode", kAll, {1, 0}, [](int v) { return model().SetFeedMode(v); },
                  [] { return model().GetFeedMode(); }},
        RoundTrip{"PowerSWControl", kAll, {1, 0}, [](int v) { return model().SetPowerSWControl(v); },
                  [] { return model().GetPowerSWControl(); }},
        RoundTrip{"PowerSWControlTwo", {"qx-8734", "qx-3706wu"}, {2}, [](int v) { return model().SetPowerSWControl(v); },
                  [] { return model().GetPowerSWControl(); }},
        RoundTrip{"CleaningTerms", kAll, {1, 77, 255}, [](int v) { return model().SetCleaningTerms(v); },
                  [] { return model().GetCleaningTerms(); }},
        RoundTrip{"CleaningMessage", kAll, {1, 0}, [](int v) { return model().SetCleaningMessage(v); },
                  [] { return model().GetCleaningMessage(); }},
        RoundTrip{"TabCropPosition", {"qx-3884wu", "qx-8734", "qx-3244wu"}, Range(0, 2),
                  [](int v) { return model().SetTabCropPosition(v); }, [] { return model().GetTabCropPosition(); }},
        RoundTrip{"PickPressure", kAll, Range(0, 2), [](int v) { return model().SetPickPressure(v); },
                  [] { return model().GetPickPressure(); }},
        RoundTrip{"SCSIBusWidth", kAll, {1, 0}, [](int v) { return model().SetSCSIBusWidth(v); },
                  [] { return model().GetSCSIBusWidth(); }},
        RoundTrip{"DenseBackGroundEnable", kAll, {1, 0}, [](int v) { return model().SetDenseBackGroundEnable(v); },
                  [] { return model().IsDenseBackGroundEnable(); }},
        RoundTrip{"ManualFeedTimeSetting", kRtosModels, Range(0, 26),
                  [](int v) { return model().SetManualFeedTimeSetting(v); },
                  [] { return model().GetManualFeedTimeSetting(27); }},
        RoundTrip{"ManualFeedSetting", kRtosModels, {1, 0}, [](int v) { return model().SetManualFeedSetting(v); },
                  [] { return model().GetManualFeedSetting(); }},
        RoundTrip{"LowPowerMode", kRtosModels, {1, 0}, [](int v) { return model().SetLowPowerMode(v); },
                  [] { return model().GetLowPowerMode(); }},
        RoundTrip{"TatesujiDetection", kRtosModels, {1, 0}, [](int v) { return model().SetTatesujiDetection(v); },
                  [] { return model().GetTatesujiDetection(); }},
        RoundTrip{"TatesujiLevel", kRtosModels, {64, 192, 0}, [](int v) { return model().SetTatesujiLevel(v); },
                  [] { return model().GetTatesujiLevel(); }},
        RoundTrip{"OverScanControlOnOff", kRtosModels, {1, 0}, [](int v) { return model().SetOverScanControlOnOff(v); },
                  [] { return model().GetOverScanControlOnOff(); }},
        RoundTrip{"EcoMode", kRtosModels, {1, 0}, [](int v) { return model().SetEcoMode(v); },
                  [] { return model().GetEcoMode(); }},
        RoundTrip{"UsbMaxSpeed", kRtosModels, {0, 1}, [](int v) { return model().SetUsbMaxSpeed(v); },
                  [] { return model().GetUsbMaxSpeed(); }},
        RoundTrip{"StackingControl", kRtosModels, {1, 0}, [](int v) { return model().SetStackingControl(v); },
                  [] { return model().GetStackingControl(); }},
        RoundTrip{"StartupMode", kRtosModels, {1, 0}, [](int v) { return model().SetStartupMode(v); },
                  [] { return model().GetStartupMode(); }},
        RoundTrip{"DelFrameAdf", kAll, Range(0, 15), PackedAdf,
                  [] {
                      int a, b, c, d;
                      model().GetDelFrameADF(&a, &b, &c, &d);
                      // Rebuilds the other three values from the first with the arithmetic of
                      // PackedAdf. -100 lies outside 0 to 15, so a mismatch in just one field
                      // fails the comparison with the value that was set.
                      return b == ((a % 15) - 7) && c == 15 - a && d == 3 ? a : -100;
                  }},
        RoundTrip{"DelFrameFb", kAll, Range(0, 15),
                  [](int v) {
                      // The second value runs up to 15 here, since this form has no sign bit. For
                      // 15 the fields are 15, 0, 7, 9.
                      model().SetDelFrameFB(v, 15 - v, v / 2, 9);
                      return 0;
                  },
                  [] {
                      int a, b, c, d;
                      model().GetDelFrameFB(&a, &b, &c, &d);
                      return b == 15 - a && c == a / 2 && d == 9 ? a : -100;
                  }}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// Kept as the device families store them: what reads back differs.
TEST_F(AccessorTest, KeptQuirksReadBackOtherValues) {
    ASSERT_TRUE(Start("Qx-6544wu"));
    g_byEEPData[187] = 100;  // start 200
    // The width is (100 - 200) / 2 = -50, which one byte holds as 206. Reading back gives 200 + 2
    // * 206 = 612.
    model().SetSensorAreaEnd(1, 100);
    EXPECT_EQ(model().GetSensorAreaEnd(1), 612) << "one-byte width wraps";
    ASSERT_TRUE(Start("qx-8734"));
    model().SetSensorAreaStart(0, 200);
    // The end lies before the start, which makes the width negative. The wider field can hold it,
    // so 100 comes back.
    model().SetSensorAreaEnd(0, 100);
    EXPECT_EQ(model().GetSensorAreaEnd(0), 100) << "the 16-bit form keeps it";
    // Only the start is written. The stored width of -100 stays, so the end now reads 300 - 100 =
    // 200.
    model().SetSensorAreaStart(0, 300);
    EXPECT_EQ(model().GetSensorAreaEnd(0), 200) << "the end moves with the start";
    ASSERT_TRUE(Start("Qx-6544wu"));
    model().SetTabCropPosition(2);
    EXPECT_EQ(model().GetTabCropPosition(), 0) << "non-Fendri shared layout has no position 2";
    // The result is 1 although the value cannot be represented on this model, so a caller cannot
    // tell from it that 2 was lost.
    EXPECT_EQ(model().SetPowerSWControl(2), 1);
    EXPECT_EQ(model().GetPowerSWControl(), 0) << "both bits read 0 on a model without the third state";
    ASSERT_TRUE(Start("qx-3794wu"));
    model().SetADDR_PR_Counter(0);
    EXPECT_EQ(model().GetADDR_PR_Counter(), 20) << "0 reads the family default";
    ASSERT_TRUE(Start("qx-8734"));
    model().SetADDR_SP_Counter(3);
    EXPECT_EQ(model().GetADDR_SP_Counter(), 60) << "set through the RTOS layout, read from byte 200";
    model().SetCleaningTerms(9);
    // Clears all four bytes of the terms field. The setter would refuse 0, so this state can only
    // be made by writing to the image directly.
    Write32(472, 0);
    EXPECT_EQ(model().GetCleaningTerms(), 5) << "erased terms read the device value";
}

// What a setter leaves for the write-back: exactly its fields.
struct CarryCase {
    std::string name;
    std::string model;
    std::function<void()> set;
    // Lists bytes that differ after the write. A field that is carried but happens to equal the
    // device's value does not appear, so the chosen values must differ from the n * 3 pattern.
    std::vector<int> bytes;  // bytes of the written image that differ from the device's
};

void PrintTo(const CarryCase& c, std::ostream* out) { *out << c.name; }

class CarriedByTheWriteBack : public AccessorTest, public ::testing::WithParamInterface<CarryCase> {};

// Working image and device start out equal. The setter then changes its fields, and the write-back
// may take those and nothing else: carrying too much would show byte 300, and carrying too little
// would lose a listed byte.
TEST_P(CarriedByTheWriteBack, OnlyTheSettersFields) {
    const CarryCase& c = GetParam();
    ASSERT_TRUE(Start(c.model));
    for (int n = 0; n < 512; ++n) g_byEEPData[n] = static_cast<uint8_t>(n * 3);
    // Copied before the edits below, so the device keeps the plain pattern to compare against.
    dev().eeprom.assign(g_byEEPData, g_byEEPData + 512);
    g_byEEPData[300] ^= 0xFF;  // unflagged: stays as the device has it
    c.set();
    ASSERT_EQ(SetEEPROMData(), 0);
    // at(0) throws if no write reached the device, which fails the test instead of reading an
    // element that is not there.
    const std::vector<uint8_t>& written = dev().eepromWrites.at(0);
    std::vector<int> differing;
    for (std::size_t n = 0; n < written.size(); ++n) {
        // The cast wraps the product modulo 256 just as the fill above did; without it the
        // comparison would fail from byte 86 on, where n * 3 passes 255.
        if (written[n] != static_cast<uint8_t>(n * 3)) differing.push_back(static_cast<int>(n));
    }
    EXPECT_EQ(differing, c.bytes);
}

// One setting can span several bytes: the RTOS cleaning terms fill four, and tab crop on qx-3884wu
// touches both 128 and 177. For the Qx-6544wu manual timeout, byte 207 starts as 621 - 512 = 109
// (0x6D) with 13 in its low five bits, and 6 is stored there as 7, so the byte must differ.
INSTANTIATE_TEST_SUITE_P(
    Families, CarriedByTheWriteBack,
    ::testing::Values(
        CarryCase{"RtosDoubleFeedMode", "qx-8734", [] { model().SetDoubleFeedMode(3); }, {271}},
        CarryCase{"RtosCleaningTerms", "qx-8734", [] { model().SetCleaningTerms(9); }, {472, 473, 474, 475}},
        CarryCase{"Zavrin3DelFrame", "qx-3794wu", [] { model().SetDelFrameADF(1, 2, 3, 4); }, {43, 50}},
        CarryCase{"TolvekMe2TabCrop", "qx-3884wu", [] { model().SetTabCropPosition(0); }, {128, 177}},
        CarryCase{"HestralManualTimeout", "Qx-6544wu", [] { model().SetManualTimeout(6); }, {207}},
        CarryCase{"FendriPaperProtection", "qx-3244wu",
                  [] {
                      // Flips bit 3 in the working image first and then sets the value that bit
                      // now has. Byte 353 starts as 1059 - 1024 = 35 (0x23), so the bit goes from
                      // 0 to 1 and the setter is called with 1. The byte must still reach the
                      // device, although the setter finds its value already in place.
                      g_byEEPData[353] ^= 0x08;
                      model().SetPaperProtection((g_byEEPData[353] >> 3) & 1);
                  },
                  {353}}),
    [](const ::testing::TestParamInfo<CarryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korb::testing
