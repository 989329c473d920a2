// The direct settings of the settings model: each row's bits, coding,
// refusals, marks and modified flag, the three mended setters that keep the
// neighbouring bits, the counters and the restart.
#include <string>

#include "settings_case.h"
#include "wendl_binding.h"

namespace korb::testing {
namespace {

// Checks the direct settings with two tables and a few single tests. A setter row names the
// device, the bytes before, the call, its result, the bytes after, the marks and the modified
// flag, and goes whole to Run. A getter row puts bytes straight into g_byEEPData and compares one
// reading. All of them work on one global image and on model(), so a getter row or single test
// begins with Start. The single tests hold what a row has no column for: a mark raised beforehand,
// a getter after a setter, a change of device, and the restart.
class DirectSetting : public SettingTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(DirectSetting, ChangesItsBitsMarksAndResult) { Run(GetParam()); }

// GetDeviceDependentValue gives 202 as the JPEG flag address for this device and -1 for qx-8734,
// so JpegAtDeviceValueByte and JpegWithoutDeviceValueAt202 cover both ways to byte 202. Another
// name here could take the first way out of the table.
const std::string kShared = "Qx-6544wu";
// Used for refused calls, and also for accepted ones that raise no mark, such as SetFBFineMode(1),
// which still expects the modified flag.
const Flags kNoFlags = {};
// Builds the one expected mark for flag byte k of g_qx3244modFlags. Marks3244(34, 0x02) is the
// entry "3244:34" with 0x02, the same mark that StackingEmphasisLowersItsSecondMark reads
// directly.
Flags Marks3244(int k, int bits) { return {{"3244:" + std::to_string(k), bits}}; }

// The result column follows the method: SetPickSpeed(3) refuses with -1 where success is 0, while
// SetPickSolenoid(2) refuses with 0 where success is 1. Setters wrapped in NoResult expect
// kNoResult. A value without a code can still raise the mark and the modified flag, as
// SetMFRetries(5) does with byte 355 left at 2. A byte that ends as 0 is left out of the after
// column. Bit 0x40 of byte 35 widens the endorser counter: 150000 is then stored as 0x0249F0, and
// without it is cut to 99999, 0x01869F.
INSTANTIATE_TEST_SUITE_P(
    Rows, DirectSetting,
    ::testing::Values(
        SettingCase{"EndorserOn", kShared, {}, [] { return model().SetEndorserOnOff(1); }, 0, {{33, 0x20}}, kNoFlags, 1},
        SettingCase{"EndorserOnRefuses2", kShared, {}, [] { return model().SetEndorserOnOff(2); }, -1, {}, kNoFlags, 0},
        SettingCase{"EndorserWideCounter", kShared, {}, [] { return model().SetEndorserDigit(1); }, 0, {{35, 0x40}},
                    kNoFlags, 1},
        SettingCase{"EmptyResetTwoStateClears", kShared, {{34, 0xFF}},
                    [] { return model().SetEndorserEmptyResetMode(2); }, 0, {{34, 0xDF}}, kNoFlags, 1},
        SettingCase{"EmptyResetRefuses0", kShared, {}, [] { return model().SetEndorserEmptyResetMode(0); }, -1, {},
                    kNoFlags, 0},
        SettingCase{"FBFine", kShared, {}, [] { return model().SetFBFineMode(1); }, 0, {{210, 0x01}}, kNoFlags, 1},
        SettingCase{"ThinPaper", kShared, {}, [] { return model().SetThinPaperMode(1); }, 0, {{212, 0x01}}, kNoFlags, 1},
        SettingCase{"AutoCropMode", kShared, {}, [] { return model().SetAutoCropMode(1); }, 0, {{209, 0x01}}, kNoFlags,
                    1},
        SettingCase{"SmallPaper", kShared, {}, [] { return model().SetSmallPaperMode(1); }, 0, {{192, 0x08}}, kNoFlags,
                    1},
        SettingCase{"StreakRemovalOff", kShared, {{192, 0xFF}}, [] { return model().SetTatesujijokyo(2); }, 0,
                    {{192, 0x7F}}, kNoFlags, 1},
        SettingCase{"InterfaceMode", kShared, {}, [] { return model().SetInterfaceMode(1); }, 0, {{192, 0x01}},
                    kNoFlags, 1},
        SettingCase{"JamDetectionOn", kShared, {}, [] { return model().SetJamDetection(1); }, 0, {{193, 0x02}},
                    SharedFlags(1, 0x04), 1},
        SettingCase{"JamDetectionOtherClears", kShared, {{193, 0xFF}}, [] { return model().SetJamDetection(7); }, 0,
                    {{193, 0xFD}}, SharedFlags(1, 0x04), 1},
        SettingCase{"SkewDetection", kShared, {}, [] { return model().SetSkewDetection(1); }, 0, {{193, 0x40}},
                    kNoFlags, 1},
        SettingCase{"SkewDetectionRefuses3", kShared, {}, [] { return model().SetSkewDetection(3); }, -1, {}, kNoFlags,
                    0},
        SettingCase{"SkewJamOtherClears", kShared, {{193, 0x80}}, [] { return model().SetSkewJamDetection(5); }, 0, {},
                    SharedFlags(1, 0x01), 1},
        // Mended: the skew and jam bits of byte 193 stay.
        SettingCase{"PickSpeedKeepsSkewAndJam", kShared, {{193, 0xC2}}, [] { return model().SetPickSpeed(1); }, 0,
                    {{193, 0xD2}}, kNoFlags, 1},
        SettingCase{"PickSpeedRefuses3", kShared, {{193, 0xC2}}, [] { return model().SetPickSpeed(3); }, -1,
                    {{193, 0xC2}}, kNoFlags, 0},
        SettingCase{"ThinPaper2OtherClearsAndMarks", kShared, {{193, 0xF2}},
                    [] { return model().SetThinPaperMode2(7); }, 0, {{193, 0xC2}}, SharedFlags(1, 0x02), 1},
        SettingCase{"ThinPaper2Level2", kShared, {}, [] { return model().SetThinPaperMode2(2); }, 0, {{193, 0x30}},
                    SharedFlags(1, 0x02), 1},
        SettingCase{"PanelSetting", kShared, {}, [] { return model().SetPanelSetting(1); }, 0, {{195, 0x08}}, kNoFlags,
                    1},
        SettingCase{"ManualFeedMF", kShared, {}, [] { return model().SetManualFeedMF(1); }, 0, {{212, 0x04}}, kNoFlags,
                    1},
        SettingCase{"OverscanPlus3Stores4", kShared, {}, [] { return model().SetOverscanPlus(3); }, 0, {{117, 0x04}},
                    kNoFlags, 1},
        // Mended: only bits 0-2 of byte 117.
        SettingCase{"OverscanPlusKeepsUpperBits", kShared, {{117, 0xF8}}, [] { return model().SetOverscanPlus(2); }, 0,
                    {{117, 0xFB}}, kNoFlags, 1},
        SettingCase{"OverscanPlusRefuses4", kShared, {}, [] { return model().SetOverscanPlus(4); }, -1, {}, kNoFlags, 0},
        SettingCase{"VolumeNonzeroSets", kShared, {}, [] { return model().SetVolume(9); }, 0, {{182, 0x04}},
                    Marks3244(7, 0x02), 1},
        SettingCase{"VolumeOff", kShared, {{182, 0x04}}, [] { return model().SetVolume(0); }, 0, {},
                    Marks3244(7, 0x02), 1},
        SettingCase{"Imprinter2", kShared, {}, [] { return model().SetSelectInprinter(2); }, 0, {{182, 0x40}},
                    SharedFlags(7, 0x10), 1},
        SettingCase{"ImprinterRefuses3", kShared, {}, [] { return model().SetSelectInprinter(3); }, -1, {}, kNoFlags, 0},
        SettingCase{"AutoSeparation", kShared, {}, [] { return model().SetAutoSeparationControl(1); }, 0,
                    {{331, 0x01}}, Marks3244(34, 0x01), 1},
        SettingCase{"AutoSeparationRefuses2", kShared, {}, [] { return model().SetAutoSeparationControl(2); }, -1, {},
                    kNoFlags, 0},
        SettingCase{"StackingEmphasis2", kShared, {}, [] { return model().SetStackingControlEmphasis(2); }, 0,
                    {{331, 0x20}}, Marks3244(34, 0x02), 1},
        SettingCase{"DetectionRange1", kShared, {}, NoResult([] { model().SetPPDetectionRange(1); }), kNoResult,
                    {{353, 0x10}}, Marks3244(17, 0x08), 1},
        SettingCase{"DetectionRangeOtherOnlyMarks", kShared, {{353, 0x20}},
                    NoResult([] { model().SetPPDetectionRange(5); }), kNoResult, {{353, 0x20}}, Marks3244(17, 0x08), 1},
        SettingCase{"PickSolenoid", kShared, {}, [] { return model().SetPickSolenoid(1); }, 1, {{180, 0x01}},
                    SharedFlags(0, 0x01), 1},
        SettingCase{"PickSolenoidRefuses2", kShared, {}, [] { return model().SetPickSolenoid(2); }, 0, {}, kNoFlags, 0},
        SettingCase{"Pause", kShared, {}, [] { return model().SetPause(1); }, 1, {{180, 0x02}},
                    Flags{{"6544:0", 0x02}, {"6564:0", 0x02}}, 1},
        SettingCase{"PauseOtherOnlyMarks", kShared, {{180, 0x02}}, [] { return model().SetPause(4); }, 1,
                    {{180, 0x02}}, Flags{{"6544:0", 0x02}, {"6564:0", 0x02}}, 1},
        SettingCase{"MFMemoryOtherClears", kShared, {{203, 0x80}}, [] { return model().SetMFMemory(3); }, 1, {},
                    Marks3244(12, 0x10), 1},
        SettingCase{"MultiFeedStop", kShared, {}, [] { return model().SetMultiFeedStop(1); }, 1, {{203, 0x20}},
                    kNoFlags, 1},
        SettingCase{"MultiFeedStopRefuses2", kShared, {}, [] { return model().SetMultiFeedStop(2); }, 0, {}, kNoFlags,
                    0},
        SettingCase{"MFRetries8", kShared, {}, NoResult([] { model().SetMFRetries(8); }), kNoResult, {{355, 0x08}},
                    Marks3244(15, 0x01), 1},
        SettingCase{"MFRetries5OnlyMarks", kShared, {{355, 0x02}}, NoResult([] { model().SetMFRetries(5); }),
                    kNoResult, {{355, 0x02}}, Marks3244(15, 0x01), 1},
        SettingCase{"Staple", kShared, {}, [] { return model().SetStaple(2); }, 1, {{354, 0x08}}, Marks3244(14, 0x02),
                    1},
        SettingCase{"StaplePos2", kShared, {}, NoResult([] { model().SetStaplePos(2); }), kNoResult, {{354, 0x02}},
                    Marks3244(14, 0x01), 1},
        SettingCase{"StaplePosOtherOnlyMarks", kShared, {}, NoResult([] { model().SetStaplePos(3); }), kNoResult, {},
                    Marks3244(14, 0x01), 1},
        SettingCase{"StapleSensitivity1", kShared, {}, NoResult([] { model().SetStapleSensitivity(1); }), kNoResult,
                    {{354, 0x10}}, Marks3244(14, 0x04), 1},
        SettingCase{"DropCustom", kShared, {}, [] { return model().SetDropCustom(1); }, 0, {{166, 0x80}},
                    Marks3244(30, 0x40), 1},
        SettingCase{"CustomBlack2", kShared, {}, [] { return model().SetCustomBlack(2, 1); }, 0, {{166, 0x02}},
                    Marks3244(30, 0x02), 1},
        SettingCase{"CustomBlackIndexOutside", kShared, {}, [] { return model().SetCustomBlack(4, 1); }, 0, {},
                    kNoFlags, 1},
        SettingCase{"CustomBlackIndexZero", kShared, {}, [] { return model().SetCustomBlack(0, 1); }, 0, {}, kNoFlags,
                    1},
        SettingCase{"CustomSpeci3", kShared, {}, [] { return model().SetCustomSpeci(3, 1); }, 0, {{166, 0x40}},
                    Marks3244(30, 0x20), 1},
        SettingCase{"CustomBlack2TurnsOn", kShared, {}, [] { return model().SetCustomBlack2(1); }, 0, {{166, 0x01}},
                    Marks3244(30, 0x01), 1},
        SettingCase{"CustomColor4LowByte", kShared, {}, [] { return model().SetCustomColor(4, 0x1AB); }, 0,
                    {{372, 0xAB}}, Marks3244(21, 0x01), 1},
        SettingCase{"CustomSensi2", kShared, {}, [] { return model().SetCustomSensi(2, 7); }, 0, {{375, 7}},
                    Marks3244(28, 0x01), 1},
        SettingCase{"PanelButton5Disabled", kShared, {}, [] { return model().SetPanelButtonAvailable(5, 0); }, 1,
                    {{177, 0x20}}, Marks3244(32, 0x20), 1},
        SettingCase{"PanelButton0Enabled", kShared, {{177, 0x01}}, [] { return model().SetPanelButtonAvailable(0, 1); },
                    1, {}, Marks3244(32, 0x01), 1},
        SettingCase{"PanelButtonOtherIndex", kShared, {}, [] { return model().SetPanelButtonAvailable(3, 0); }, 1, {},
                    kNoFlags, 0},
        // Mended: set 0 clears bit 0 only; the rest of byte 352 is a counter.
        SettingCase{"ImageQualityOffKeepsCounter", kShared, {{352, 0x81}},
                    [] { return model().SetImageQualityMode(0); }, 0, {{352, 0x80}}, kNoFlags, 1},
        SettingCase{"ImageQualityOn", kShared, {{352, 0x80}}, [] { return model().SetImageQualityMode(1); }, 0,
                    {{352, 0x81}}, kNoFlags, 1},
        SettingCase{"ImageQualityRefuses2", kShared, {}, [] { return model().SetImageQualityMode(2); }, -1, {},
                    kNoFlags, 0},
        SettingCase{"JpegAtDeviceValueByte", kShared, {}, [] { return model().SetJpegCompression(1); }, 0,
                    {{202, 0x08}}, kNoFlags, 1},
        SettingCase{"JpegWithoutDeviceValueAt202", "qx-8734", {}, [] { return model().SetJpegCompression(1); }, 0,
                    {{202, 0x08}}, kNoFlags, 1},
        SettingCase{"JpegRefuses2", kShared, {}, [] { return model().SetJpegCompression(2); }, -1, {}, kNoFlags, 0},
        SettingCase{"SliceLowByte", kShared, {}, [] { return model().SetColorDetectionSliceVal(0x107); }, 0,
                    {{194, 0x07}}, kNoFlags, 1},
        SettingCase{"SliceUnchangedNoFlag", kShared, {{194, 7}}, [] { return model().SetColorDetectionSliceVal(7); }, 0,
                    {{194, 7}}, kNoFlags, 0},
        SettingCase{"EndorserInitialFiveDigits", kShared, {},
                    [] { return model().SetEndorserInitial(150000); }, 0, {{199, 0x01}, {200, 0x86}, {201, 0x9F}},
                    kNoFlags, 1},
        SettingCase{"EndorserInitialWide", kShared, {{35, 0x40}}, [] { return model().SetEndorserInitial(150000); }, 0,
                    {{35, 0x40}, {199, 0x02}, {200, 0x49}, {201, 0xF0}}, kNoFlags, 1},
        SettingCase{"EndorserInitialNegativeIsZero", kShared, {{201, 5}},
                    [] { return model().SetEndorserInitial(-3); }, 0, {}, kNoFlags, 1},
        SettingCase{"EndorserInitialUnchanged", kShared, {{201, 5}}, [] { return model().SetEndorserInitial(5); }, 0,
                    {{201, 5}}, kNoFlags, 0},
        SettingCase{"AutoCropFrame", kShared, {}, [] { return model().SetAutoCropFrame(1, 2, 3, 4); }, 0,
                    {{184, 0x21}, {185, 0x43}}, kNoFlags, 1},
        SettingCase{"AutoCropFrameUnchanged", kShared, {{184, 0x21}, {185, 0x43}},
                    [] { return model().SetAutoCropFrame(1, 2, 3, 4); }, 0, {{184, 0x21}, {185, 0x43}}, kNoFlags, 0}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

struct DirectGetterCase {
    // Also becomes part of the test name through the generator below, so it must be unique in the
    // table and hold only letters, digits and underscores.
    std::string name;
    // Byte number and value, laid over the image that Start leaves. Rows such as Slice0Reads5
    // leave it empty and count on the byte being 0.
    Bytes image;
    // Called inside the test body. The lambdas reach model() only then, as the table itself is
    // built before any test has started a device.
    std::function<int()> get;
    int expected;
};
// googletest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const DirectGetterCase& c, std::ostream* out) { *out << c.name; }

class DirectGetter : public SettingTest, public ::testing::WithParamInterface<DirectGetterCase> {};

TEST_P(DirectGetter, ReadsTheImage) {
    const DirectGetterCase& c = GetParam();
    ASSERT_TRUE(Start(kShared));
    // The bytes go in after Start, so they hold at the reading whatever Start does to the image.
    // The cast keeps only the low 8 bits of a row's value.
    for (const auto& [byte, value] : c.image) g_byEEPData[byte] = static_cast<unsigned char>(value);
    EXPECT_EQ(c.get(), c.expected);
}

// Overscan is stored one higher than it reads: 0xFA has 2 in bits 0-2 and reads 1. Pick speed and
// thin paper 2 both read bits 4-5 of byte 193, so 0x30 gives pick speed 0 and thin paper 2, and a
// change to one shows in the other. Values without a meaning fall back: 5 retries read as 1, slice
// 0 as 5, imprinter bits 0x60 as 0. A panel button's bit means disabled, so a clear bit reads 1.
// Endorser bytes 198 to 201 run from high to low; all 0xFF is a negative number and reads 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, DirectGetter,
    ::testing::Values(
        DirectGetterCase{"OverscanPlus4Reads3", {{117, 4}}, [] { return model().GetOverscanPlus(); }, 3},
        DirectGetterCase{"OverscanPlus1Reads0", {{117, 1}}, [] { return model().GetOverscanPlus(); }, 0},
        DirectGetterCase{"OverscanPlusUpperBitsIgnored", {{117, 0xFA}}, [] { return model().GetOverscanPlus(); }, 1},
        DirectGetterCase{"MFRetries5Reads1", {{355, 5}}, [] { return model().GetMFRetries(); }, 1},
        DirectGetterCase{"MFRetries8", {{355, 8}}, [] { return model().GetMFRetries(); }, 8},
        DirectGetterCase{"MFRetries0Reads1", {}, [] { return model().GetMFRetries(); }, 1},
        DirectGetterCase{"Slice0Reads5", {}, [] { return model().GetColorDetectionSliceVal(); }, 5},
        DirectGetterCase{"Slice9", {{194, 9}}, [] { return model().GetColorDetectionSliceVal(); }, 9},
        DirectGetterCase{"PickSpeedBits4To5", {{193, 0xD2}}, [] { return model().GetPickSpeed(); }, 1},
        DirectGetterCase{"PickSpeedBothBits0", {{193, 0x30}}, [] { return model().GetPickSpeed(); }, 0},
        DirectGetterCase{"ThinPaper2_0x20", {{193, 0x20}}, [] { return model().GetThinPaperMode2(); }, 1},
        DirectGetterCase{"ThinPaper2_0x30", {{193, 0x30}}, [] { return model().GetThinPaperMode2(); }, 2},
        DirectGetterCase{"ThinPaper2_0x10", {{193, 0x10}}, [] { return model().GetThinPaperMode2(); }, 0},
        DirectGetterCase{"TwoStateClearReads2", {}, [] { return model().GetEndorserEmptyResetMode(); }, 2},
        DirectGetterCase{"TwoStateSetReads1", {{209, 1}}, [] { return model().GetAutoCropMode(); }, 1},
        DirectGetterCase{"Imprinter2", {{182, 0x40}}, [] { return model().GetSelectInprinter(); }, 2},
        DirectGetterCase{"Imprinter3Reads0", {{182, 0x60}}, [] { return model().GetSelectInprinter(); }, 0},
        DirectGetterCase{"PanelButton5Disabled", {{177, 0x20}}, [] { return model().GetPanelButtonAvailable(5); }, 0},
        DirectGetterCase{"PanelButtonOtherIndex", {{177, 0xFF}}, [] { return model().GetPanelButtonAvailable(3); }, 1},
        DirectGetterCase{"PanelButton0Enabled", {}, [] { return model().GetPanelButtonAvailable(0); }, 1},
        DirectGetterCase{"CustomBlack2Always1", {}, [] { return model().GetCustomBlack2(); }, 1},
        DirectGetterCase{"CustomColor9", {{378, 5}}, [] { return model().GetCustomColor(9); }, 5},
        DirectGetterCase{"CustomColor10", {{378, 5}}, [] { return model().GetCustomColor(10); }, 0},
        DirectGetterCase{"CustomSensi3", {{379, 6}}, [] { return model().GetCustomSensi(3); }, 6},
        DirectGetterCase{"EndorserNegativeReads0", {{198, 0xFF}, {199, 0xFF}, {200, 0xFF}, {201, 0xFF}},
                   [] { return model().GetEndorserInitial(); }, 0},
        DirectGetterCase{"EndorserClampedToFiveDigits", {{199, 0x02}, {200, 0x49}, {201, 0xF0}},
                   [] { return model().GetEndorserInitial(); }, 99999},
        DirectGetterCase{"EndorserWide", {{35, 0x40}, {199, 0x02}, {200, 0x49}, {201, 0xF0}},
                   [] { return model().GetEndorserInitial(); }, 150000},
        DirectGetterCase{"StaplePos3Reads0", {{354, 0x03}}, [] { return model().GetStaplePos(); }, 0},
        DirectGetterCase{"DetectionRange01", {{353, 0x10}}, [] { return model().GetPPDetectionRange(); }, 1},
        DirectGetterCase{"DetectionRange11", {{353, 0x30}}, [] { return model().GetPPDetectionRange(); }, 0},
        DirectGetterCase{"Jpeg", {{202, 0x08}}, [] { return model().GetJpegCompression(); }, 1},
        DirectGetterCase{"Volume", {{182, 0x04}}, [] { return model().GetVolume(); }, 1}),
    [](const ::testing::TestParamInfo<DirectGetterCase>& info) { return info.param.name; });

// A setter row has no column for marks raised beforehand, so the lowering of 0x04 needs its own
// test.
TEST_F(SettingTest, StackingEmphasisLowersItsSecondMark) {
    ASSERT_TRUE(Start(kShared));
    g_qx3244modFlags.Raise(34, 0x04);
    EXPECT_EQ(model().SetStackingControlEmphasis(1), 0);
    // 0x04 must be gone and 0x02 raised; a setter that only added its mark would leave 0x06.
    EXPECT_EQ(g_qx3244modFlags[34], 0x02);
    EXPECT_EQ(model().GetStackingControlEmphasis(), 1);
}

// 0x81 is the quality mode in bit 0 together with bit 7 of the failure counter. Mode 0 must leave
// 0x80; writing the whole byte as 0 would wipe the count.
TEST_F(SettingTest, ImageQualityOffLeavesTheFailureCounter) {
    ASSERT_TRUE(Start(kShared));
    g_byEEPData[352] = 0x81;
    model().SetImageQualityMode(0);
    // GetFailureTimesAdfFront returns all of byte 352, bit 0 included, as the value 1 in
    // CountersFromAHandMadeImage shows. 0x80 here therefore means both that bit 0 was cleared and
    // that the rest stayed.
    EXPECT_EQ(model().GetFailureTimesAdfFront(), 0x80u);
    EXPECT_EQ(model().GetImageQualityMode(), 0);
}

// Covers both sources of the JPEG byte: the address from GetDeviceDependentValue and, where that
// gives -1, byte 202 itself.
TEST_F(SettingTest, JpegFlagFollowsTheDeviceValue) {
    ASSERT_TRUE(Start(kShared));
    EXPECT_EQ(GetDeviceDependentValue(DDV_JPEG_FLAG_ADDR), 202);
    ASSERT_TRUE(Start("qx-8734"));
    EXPECT_EQ(GetDeviceDependentValue(DDV_JPEG_FLAG_ADDR), -1);
    g_byEEPData[202] = 0x08;
    EXPECT_EQ(model().GetJpegCompression(), 1);
}

// Each byte holds two values, the earlier argument in the low nibble: 0xF1 gives 1 then 15, and
// 0x7A gives 10 then 7. The four nibbles differ, so swapped arguments would show.
TEST_F(SettingTest, AutoCropFrameReadsFourNibbles) {
    ASSERT_TRUE(Start(kShared));
    g_byEEPData[184] = 0xF1;
    g_byEEPData[185] = 0x7A;
    int a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(model().GetAutoCropFrame(&a, &b, &c, &d), 0);
    // Comparing vectors shows all four values in one failure. The extra parentheses are needed
    // because the preprocessor would split the braced lists at their commas.
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{1, 15, 10, 7}));
}

TEST_F(SettingTest, CountersFromAHandMadeImage) {
    ASSERT_TRUE(Start(kShared));
    // Bytes 352 to 363 get 1 to 12, so each failure getter has a value of its own and one that
    // reads its neighbour's byte fails.
    for (int n = 0; n < 12; ++n) g_byEEPData[352 + n] = static_cast<unsigned char>(n + 1);
    // The low byte comes first: 0x02 in byte 46 and 0x01 in byte 47 make 0x0102, which is 258.
    // Byte 38 adds its own units of 10, for 129070 in all.
    g_byEEPData[46] = 0x02, g_byEEPData[47] = 0x01, g_byEEPData[38] = 7;  // 258 x 500 + 7 x 10
    // The second counter has the same form: 1 x 500 from byte 44 plus 3 x 10 from byte 39 is 530.
    g_byEEPData[44] = 0x01, g_byEEPData[39] = 3;
    g_byEEPData[60] = 0x10;
    // Only the high byte is set, so the 1 counts as 256, and 256 x 500 is 128000.
    g_byEEPData[63] = 0x01;
    g_byEEPData[124] = 0x05, g_byEEPData[125] = 0x01;
    // The top bit is set, so a getter that widened the byte as signed would not return 0xEE.
    g_byEEPData[255] = 0xEE;
    // The calls follow the order of bytes 352 to 363, so the expected list is simply 1 to 12 and
    // the position of a wrong entry names its getter.
    const std::vector<unsigned> failures = {
        model().GetFailureTimesAdfFront(),      model().GetFailureTimesAdfBack(),
        model().GetFailureTimesDrive(),         model().GetFailureTimesFan(),
        model().GetFailureTimesMoterFuse(),     model().GetFailureTimesLampFuse(),
        model().GetFailureTimesImageFoward(),   model().GetFailureTimesScannerMemory(),
        model().GetFailureTimesScsiFuse(),      model().GetFailureTimesIPC(),
        model().GetFailureTimesImprinter(),     model().GetFailureTimesBackgroundChageover()};
    EXPECT_EQ(failures, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(model().GetCounterADF(), 129070u);
    EXPECT_EQ(model().GetCounterFB(), 530u);
    EXPECT_EQ(model().GetCounterPickRoller(), 8000u);
    EXPECT_EQ(model().GetCounterBrakeRoller(), 128000u);
    EXPECT_EQ(model().GetCounterSeparatorRoller(), 130500u);
    EXPECT_EQ(model().GetEepromData(255), 0xEEu);
}

// DeviceRestart takes a device name, yet the library call must go to the device that Start made
// active.
TEST_F(SettingTest, RestartGoesToTheActiveDeviceAndPassesTheAnswerOn) {
    ASSERT_TRUE(Start("qx-8734:001:002"));
    // 0 is not what an unscripted call gives, as the second restart below shows, so a returned 0
    // must have come from the library function.
    dev().Script("wendlwc_DeviceRestart", {0});
    // A name other than the active one, so the recorded argument tells which of the two was used.
    char other[] = "qx-9999:009:009";
    EXPECT_EQ(model().DeviceRestart(other), 0);
    // Checked before the second restart, while the list holds a single call.
    EXPECT_EQ(dev().CallsOf("wendlwc_DeviceRestart"),
              (std::vector<std::string>{"wendlwc_DeviceRestart(qx-8734:001:002)"}));
    EXPECT_EQ(model().DeviceRestart(other), 1);
}

// A library that lacks the restart function counts as success: DeviceRestart returns 1 and nothing
// is called.
TEST_F(SettingTest, RestartWithoutTheFunctionSucceeds) {
    ASSERT_TRUE(Start("qx-8734:001:002"));
    // Hidden only after Start, so the missing name can affect the restart alone and not the start.
    HideWendlNameForTesting("wendlwc_DeviceRestart");
    char device[] = "qx-8734:001:002";
    EXPECT_EQ(model().DeviceRestart(device), 1);
    EXPECT_TRUE(dev().CallsOf("wendlwc_DeviceRestart").empty());
}

}  // namespace
}  // namespace korb::testing
