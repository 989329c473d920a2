// The family mappers on the working image: which bytes and bits a setter
// writes, which flags it raises and what the getters read.
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "dev_set_ctrl.h"
#include "family_mappers.h"
#include "family_maps.h"
#include "korb_fixture.h"

namespace korb::testing {
namespace {

using BytePairs = std::vector<std::pair<int, uint8_t>>;
using FlagBits = std::vector<std::tuple<ModFlags*, int, uint8_t>>;

// Rows name a flag set by address, and the setter test matches that address against AllSets. A set
// used in a row but missing there would go unchecked.
ModFlags* const kZ = &g_qx3794modFlags;
ModFlags* const kT = &g_qx3884modFlags;
ModFlags* const kR = &g_RTOSmodFlags;

// One setter call with its whole effect. The test compares the full image and every bit of the
// sets in AllSets, so a refusal is simply a row with the refusal result and empty after and flags.
struct SetterCase {
    std::string name;
    // The same call can write other bytes on another model: SetPaperProtection(1) goes to byte 289
    // on qx-8714, to 376 on qx-2764F and to 506 on qx-244L.
    std::string model;
    BytePairs before;  // image bytes before the call (the rest 0)
    // Builds its mapper when called, after the test has activated the model. Some lambdas return a
    // fixed 0, and for them the result column says nothing about the setter.
    std::function<int()> call;
    // In the rows 1 stands for accepted and 0 for refused, except that SetOverScanControlOnOff
    // refuses with -1.
    int result;
    BytePairs after;   // image bytes that differ afterwards, with their values
    FlagBits flags;   // every flag bit raised
};

void PrintTo(const SetterCase& c, std::ostream* out) { *out << c.name; }

class MapperSetters : public KorbTest, public ::testing::WithParamInterface<SetterCase> {};

// All six sets are checked for each row, though the tables here use three of them, so a mark
// raised in another family's set fails the test.
std::vector<ModFlags*> AllSets() {
    return {&g_RTOSmodFlags, &g_qx3794modFlags, &g_qx3244modFlags, &g_qx3884modFlags, &g_qx6544modFlags,
            &g_qx6564modFlags};
}

// Runs one row on a cleared image. The expected image is a copy of the starting image with the
// after bytes laid over it. It must be taken before the call, or the setter's own stray writes
// would be copied into it.
TEST_P(MapperSetters, WriteTheirBitsAndRaiseTheirFlags) {
    const SetterCase& c = GetParam();
    ASSERT_TRUE(Activate(c.model));
    // Clears whatever activation left in the image, so a row lists only the bytes it needs and
    // untouched bits have a known value.
    std::memset(g_byEEPData, 0, sizeof g_byEEPData);
    for (const auto& b : c.before) g_byEEPData[b.first] = b.second;
    // 512 covers the highest byte in the rows, 506, and must not exceed the size of g_byEEPData,
    // from which the same number of bytes is copied.
    uint8_t expected[512];
    std::memcpy(expected, g_byEEPData, sizeof expected);
    // A byte the setter clears has to be listed with its 0, as ProtectionOtherThree does for byte
    // 289; left out, it would be expected to keep its starting value.
    for (const auto& b : c.after) expected[b.first] = b.second;

    EXPECT_EQ(c.call(), c.result);
    for (int n = 0; n < 512; ++n) EXPECT_EQ(g_byEEPData[n], expected[n]) << "byte " << n;
    for (ModFlags* set : AllSets()) {
        for (std::size_t k = 0; k < set->size(); ++k) {
            // Starts from no marks, so a bit that no entry names must be clear. Entries for the
            // same set and byte are joined with OR.
            uint8_t want = 0;
            for (const auto& f : c.flags) {
                if (std::get<0>(f) == set && std::get<1>(f) == static_cast<int>(k)) want |= std::get<2>(f);
            }
            EXPECT_EQ((*set)[k], want) << "flag byte " << k;
        }
    }
    // Holds for accepted rows too: image and marks have changed by now and the modified flag is
    // still 0, so a caller cannot rely on a mapper for it.
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), 0) << "a mapper never marks the image modified";
}

// Dropout 4 becomes code 7 in both nibbles of byte 322 and the low nibble of 323, whose high
// nibble stays. ADF frame values run from -7 to 7 as a magnitude with 8 for the sign, so -1 is
// nibble 9, for the second argument in the high half of byte 43. The sensor end is kept as a width
// in steps of two: end 100 with 30 in byte 225 gives 100/2 - 30 = 20, and with 60 it gives -10,
// stored as 246. Pick retries are stored one higher, so 11 is 0x0C below the kept 0xF0.
INSTANTIATE_TEST_SUITE_P(
    Zavrin3, MapperSetters,
    ::testing::Values(
        SetterCase{"DropoutFourIsCodeSeven", "qx-3794wu", {{323, 0xF0}}, [] { return Zavrin3Mapper().SetDropoutColor(4); },
                   1, {{322, 0x77}, {323, 0xF7}}, {{kZ, 11, 0x03}, {kZ, 12, 0x01}}},
        SetterCase{"DropoutThreeRefused", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetDropoutColor(3); }, 0, {}, {}},
        SetterCase{"DelFrameAdfNegative", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetDelFrameADF(0, -1, 0, 0); },
                   1, {{43, 0x90}}, {{kZ, 3, 0x03}, {kZ, 4, 0x03}}},
        SetterCase{"DelFrameAdfEightRefused", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetDelFrameADF(0, 8, 0, 0); },
                   0, {}, {}},
        SetterCase{"DelFrameAdfMinusEightRefused", "qx-3794wu", {},
                   [] { return Zavrin3Mapper().SetDelFrameADF(0, -8, 0, 0); }, 0, {}, {}},
        SetterCase{"DelFrameFbEight", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetDelFrameFB(0, 8, 1, 15); }, 1,
                   {{27, 0x80}, {28, 0xF1}}, {{kZ, 0, 0x03}, {kZ, 1, 0x03}}},
        SetterCase{"DelFrameFbNegativeRefused", "qx-3794wu", {},
                   [] { return Zavrin3Mapper().SetDelFrameFB(0, -1, 0, 0); }, 0, {}, {}},
        SetterCase{"SensorEndWidth", "qx-3794wu", {{225, 30}}, [] { return Zavrin3Mapper().SetSensorAreaEnd(0, 100); },
                   1, {{227, 20}}, {{kZ, 10, 0x01}}},
        SetterCase{"SensorEndWraps", "qx-3794wu", {{225, 60}}, [] { return Zavrin3Mapper().SetSensorAreaEnd(0, 100); },
                   1, {{227, 246}}, {{kZ, 10, 0x01}}},
        SetterCase{"SensorEndOutOfRange", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetSensorAreaEnd(0, 512); }, 0,
                   {}, {}},
        SetterCase{"SensorModeNeverRefused", "qx-3794wu", {{224, 0x80}},
                   [] { return Zavrin3Mapper().SetSensorMode(5, 7); }, 1, {{224, 0x00}}, {{kZ, 8, 0x01}}},
        SetterCase{"ManualTimeoutWholeField", "qx-3794wu", {{344, 0xFF}},
                   [] { return Zavrin3Mapper().SetManualTimeout(2); }, 1, {{344, 0xE2}}, {{kZ, 17, 0x01}}},
        SetterCase{"ManualTimeoutThirteenRefused", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetManualTimeout(13); },
                   0, {}, {}},
        SetterCase{"MfIgnoreThreeRefused", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetMFignore(3); }, 0, {}, {}},
        SetterCase{"MfIgnoreTwo", "qx-3794wu", {{328, 0x81}}, [] { return Zavrin3Mapper().SetMFignore(2); }, 1,
                   {{328, 0x87}}, {{kZ, 13, 0x01}}},
        SetterCase{"MfMemoryInverted", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetMFmemory(0); }, 1,
                   {{328, 0x80}}, {{kZ, 13, 0x10}}},
        SetterCase{"PickRetryStoredPlusOne", "qx-3794wu", {{329, 0xF0}}, [] { return Zavrin3Mapper().SetPickRetry(11); },
                   1, {{329, 0xFC}}, {{kZ, 14, 0x01}}},
        SetterCase{"PickRetryTwelveRefused", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetPickRetry(12); }, 0, {}, {}},
        SetterCase{"PowerSwitchTwo", "qx-3794wu", {{220, 0x01}}, [] { return Zavrin3Mapper().SetPowerSWControl(2); }, 1,
                   {{220, 0xC1}}, {{kZ, 19, 0x02}}},
        SetterCase{"PrePickNeverRefused", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetPrePickMode(9); }, 1,
                   {{52, 0x10}}, {{kZ, 5, 0x01}}},
        SetterCase{"CounterByte", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetADDR_BR_Counter(255); }, 1,
                   {{42, 255}}, {{kZ, 7, 0x01}}},
        SetterCase{"CounterTooLarge", "qx-3794wu", {}, [] { return Zavrin3Mapper().SetADDR_PR_Counter(256); }, 0, {},
                   {}}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

// Codes differ from Zavrin3: dropout 3 is accepted here and stored as 7, while 4 is refused. One
// copy of the code lies in bits 4-6 of byte 210, so 0x81 becomes 0xF1 with bits 7 and 0 kept.
// Marks and writes do not always go together: pick retry 9 leaves 0xA3 as it is and still marks
// flag byte 31, while cleaning terms 7 is written to byte 183 with no mark. Tab crop 2 spans two
// bytes, clearing bit 7 of byte 128 and setting bit 0 of byte 177, so two marks are expected.
INSTANTIATE_TEST_SUITE_P(
    TolvekMe2, MapperSetters,
    ::testing::Values(
        SetterCase{"DropoutThreeIsCodeSeven", "qx-3884wu", {{210, 0x81}},
                   [] { return TolvekMe2Mapper().SetDropoutColor(3); }, 1, {{211, 0x77}, {210, 0xF1}},
                   {{kT, 5, 0x03}, {kT, 6, 0x02}}},
        SetterCase{"DropoutFourRefused", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetDropoutColor(4); }, 0, {}, {}},
        SetterCase{"PickRetryThree", "qx-3884wu", {{197, 0xA0}}, [] { return TolvekMe2Mapper().SetPickRetry(3); }, 1,
                   {{197, 0xA4}}, {{kT, 31, 0x01}}},
        SetterCase{"PickRetryNineLeavesTheFieldButRaises", "qx-3884wu", {{197, 0xA3}},
                   [] { return TolvekMe2Mapper().SetPickRetry(9); }, 1, {}, {{kT, 31, 0x01}}},
        SetterCase{"PowerSwitchTwoRefused", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetPowerSWControl(2); }, 0,
                   {}, {}},
        SetterCase{"PowerSwitchOne", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetPowerSWControl(1); }, 1,
                   {{180, 0x80}}, {{kT, 21, 0x02}}},
        SetterCase{"CleaningTermsRaiseNothing", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetCleaningTerms(7); },
                   1, {{183, 7}}, {}},
        SetterCase{"CleaningTermsZeroRefused", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetCleaningTerms(0); }, 0,
                   {}, {}},
        SetterCase{"TabCropTwo", "qx-3884wu", {{128, 0x9F}}, [] { return TolvekMe2Mapper().SetTabCropPosition(2); }, 1,
                   {{128, 0x1F}, {177, 0x01}}, {{kT, 16, 0x02}, {kT, 17, 0x01}}},
        SetterCase{"TabCropThreeRefused", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetTabCropPosition(3); }, 0,
                   {}, {}},
        SetterCase{"DenseBackgroundZeroIsFieldZero", "qx-3884wu", {{178, 0x87}},
                   [] { return TolvekMe2Mapper().SetDenseBackGround(0); }, 1, {{178, 0x80}}, {{kT, 18, 0x02}}},
        SetterCase{"DenseBackgroundSixRefused", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetDenseBackGround(6); },
                   0, {}, {}},
        SetterCase{"OverUnderCropOne", "qx-3884wu", {{129, 0x05}}, [] { return TolvekMe2Mapper().SetOverUnderCrop(1); },
                   1, {{129, 0x75}}, {{kT, 19, 0x02}}},
        SetterCase{"OverUnderCropZeroRefused", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetOverUnderCrop(0); }, 0,
                   {}, {}},
        SetterCase{"ScanButtonInverted", "qx-3884wu", {}, [] { return TolvekMe2Mapper().SetScanBtn(0); }, 1,
                   {{203, 0x10}}, {{kT, 10, 0x02}}},
        SetterCase{"BusWidthOtherValueOnlyRaises", "qx-3884wu", {},
                   [] {
                       // 5 has no code for the bus width, so no byte changes, yet flag byte 14 is
                       // marked.
                       TolvekMe2Mapper().SetSCSIBusWidth(5);
                       return 0;
                   },
                   0, {}, {{kT, 14, 0x04}}},
        SetterCase{"AutoCropOtherValueNothing", "qx-3884wu", {},
                   [] {
                       TolvekMe2Mapper().SetAutoCropBoundary(5);
                       return 0;
                   },
                   0, {}, {}},
        SetterCase{"PickPressureOtherIsOne", "qx-3884wu", {},
                   [] {
                       // 3 is neither refused nor dropped: byte 41 gets 1 and the mark is raised.
                       // T2PickPressureThreeReadsOne checks the getter's side of the same rule.
                       TolvekMe2Mapper().SetPickPressure(3);
                       return 0;
                   },
                   0, {{41, 0x01}}, {{kT, 20, 0x01}}}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

// Wide values are stored high byte first. Sensor start is halved: 512 gives 0x0100, and -3 gives
// -1, or 0xFFFF, because integer division drops the fraction. Roller counters are stored times
// 10000, so 255 is 2550000, or 0x0026E8F0, and the -1 that the separator counter accepts is
// 0xFFFFD8F0. Cleaning terms are stored times 1000, so 255 is 0x0003E418. Dropout 3 is code 8 here
// and 4 is code 7. Paper protection picks both its bytes and its accepted values by model: 4
// raises a mark on qx-8714 and is refused on qx-8734.
INSTANTIATE_TEST_SUITE_P(
    Rtos, MapperSetters,
    ::testing::Values(
        SetterCase{"DropoutThreeIsCodeEight", "qx-8734", {{297, 0x50}}, [] { return RTOSMapper().SetDropoutColor(3); },
                   1, {{296, 0x88}, {297, 0x58}}, {{kR, 12, 0x03}, {kR, 13, 0x01}}},
        SetterCase{"DropoutOnNurvioBothNibbles", "qx-244L", {}, [] { return RTOSMapper().SetDropoutColor(4); }, 1,
                   {{296, 0x77}, {297, 0x77}}, {{kR, 12, 0x03}, {kR, 13, 0x03}}},
        SetterCase{"DropoutThreeOnNurvioKeepsTheHighNibble", "qx-244L", {{297, 0x50}},
                   [] { return RTOSMapper().SetDropoutColor(3); }, 1, {{296, 0x88}, {297, 0x58}},
                   {{kR, 12, 0x03}, {kR, 13, 0x03}}},
        SetterCase{"DropoutFiveRefused", "qx-8734", {}, [] { return RTOSMapper().SetDropoutColor(5); }, 0, {}, {}},
        SetterCase{"SensorStart512", "qx-8734", {}, [] { return RTOSMapper().SetSensorAreaStart(0, 512); }, 1,
                   {{274, 0x01}, {275, 0x00}}, {{kR, 10, 0x03}}},
        SetterCase{"SensorStartNegative", "qx-8734", {}, [] { return RTOSMapper().SetSensorAreaStart(0, -3); }, 1,
                   {{274, 0xFF}, {275, 0xFF}}, {{kR, 10, 0x03}}},
        SetterCase{"CounterLargest", "qx-8734", {}, [] { return RTOSMapper().SetADDR_PR_Counter(255); }, 1,
                   {{468, 0x00}, {469, 0x26}, {470, 0xE8}, {471, 0xF0}}, {{kR, 7, 0x0F}}},
        SetterCase{"Counter256Refused", "qx-8734", {}, [] { return RTOSMapper().SetADDR_PR_Counter(256); }, 0, {}, {}},
        SetterCase{"SeparatorCounterNegative", "qx-8734", {}, [] { return RTOSMapper().SetADDR_SP_Counter(-1); }, 1,
                   {{452, 0xFF}, {453, 0xFF}, {454, 0xD8}, {455, 0xF0}}, {{kR, 6, 0x0F}}},
        SetterCase{"CleaningTermsThousands", "qx-8734", {}, [] { return RTOSMapper().SetCleaningTerms(255); }, 1,
                   {{472, 0x00}, {473, 0x03}, {474, 0xE4}, {475, 0x18}}, {{kR, 25, 0x0F}}},
        SetterCase{"Tatesuji100Refused", "qx-8734", {}, [] { return RTOSMapper().SetTatesujiLevel(100); }, 0, {}, {}},
        SetterCase{"Tatesuji192", "qx-8734", {}, [] { return RTOSMapper().SetTatesujiLevel(192); }, 1, {{340, 192}},
                   {{kR, 51, 0x01}}},
        SetterCase{"MfIgnoreThreeIsFieldOne", "qx-8734", {}, [] { return RTOSMapper().SetMFignore(3); }, 1,
                   {{299, 0x02}}, {{kR, 14, 0x01}}},
        SetterCase{"ManualFeedTimeWholeField", "qx-8734", {{295, 0xFF}},
                   [] { return RTOSMapper().SetManualFeedTimeSetting(2); }, 1, {{295, 0xE2}}, {{kR, 18, 0x01}}},
        SetterCase{"ManualFeedTime27Refused", "qx-8734", {}, [] { return RTOSMapper().SetManualFeedTimeSetting(27); }, 0,
                   {}, {}},
        SetterCase{"OverscanRefusedIsMinusOne", "qx-8734", {}, [] { return RTOSMapper().SetOverScanControlOnOff(2); },
                   -1, {}, {}},
        SetterCase{"DetectionIndexTwoWritesNothingForOne", "qx-8734", {},
                   [] { return RTOSMapper().SetPPDetectionLevel(1, 2); }, 1, {}, {{kR, 63, 0x01}}},
        SetterCase{"DetectionIndexThreeRefused", "qx-8734", {}, [] { return RTOSMapper().SetPPDetectionLevel(1, 3); }, 0,
                   {}, {}},
        SetterCase{"DetectionIndexOne", "qx-8734", {}, [] { return RTOSMapper().SetPPDetectionLevel(2, 1); }, 1,
                   {{335, 0x03}}, {{kR, 49, 0x01}}},
        SetterCase{"DetectionOnZavrin5eAnyIndex", "qx-8714", {}, [] { return RTOSMapper().SetPPDetectionLevel(1, 7); },
                   1, {{290, 0x01}}, {{kR, 19, 0x01}}},
        SetterCase{"DetectionOnZavrin6e", "qx-2764F", {}, [] { return RTOSMapper().SetPPDetectionLevel(2, 0); }, 1,
                   {{376, 0x01}}, {{kR, 63, 0x01}}},
        SetterCase{"ProtectionZavrin5e", "qx-8714", {}, [] { return RTOSMapper().SetPaperProtection(1); }, 1,
                   {{289, 0x02}}, {{kR, 16, 0x01}}},
        SetterCase{"ProtectionZavrin5eOtherValue", "qx-8714", {}, [] { return RTOSMapper().SetPaperProtection(4); }, 1,
                   {}, {{kR, 16, 0x01}}},
        SetterCase{"ProtectionZavrin6e", "qx-2764F", {}, [] { return RTOSMapper().SetPaperProtection(1); }, 1,
                   {{376, 0x08}}, {{kR, 63, 0x02}}},
        SetterCase{"ProtectionNurvio", "qx-244L", {}, [] { return RTOSMapper().SetPaperProtection(1); }, 1,
                   {{506, 0x01}}, {{kR, 66, 0x01}}},
        SetterCase{"ProtectionZavrin6Five", "qx-2754", {{376, 0x08}}, [] { return RTOSMapper().SetPaperProtection(5); },
                   1, {{334, 0x02}, {376, 0x00}}, {{kR, 48, 0x01}, {kR, 63, 0x02}}},
        SetterCase{"ProtectionZavrin6ThreeRefused", "qx-2754", {}, [] { return RTOSMapper().SetPaperProtection(3); }, 0,
                   {}, {}},
        SetterCase{"ProtectionOtherThree", "qx-8734", {{289, 0x02}}, [] { return RTOSMapper().SetPaperProtection(3); },
                   1, {{334, 0x02}, {289, 0x00}}, {{kR, 16, 0x01}, {kR, 48, 0x01}}},
        SetterCase{"ProtectionOtherFourRefused", "qx-8734", {}, [] { return RTOSMapper().SetPaperProtection(4); }, 0, {},
                   {}},
        SetterCase{"TabCropThreeNothing", "qx-8734", {},
                   [] {
                       // 3 has no effect at all here, while TabCropThreeRefused shows TolvekMe2
                       // answering the same value with a refusal.
                       RTOSMapper().SetTabCropPosition(3);
                       return 0;
                   },
                   0, {}, {}},
        SetterCase{"TabCropOneKeepsBitsOneToFour", "qx-8734", {{160, 0x1F}},
                   [] {
                       // Two bits are written: bit 7 is set and bit 0 cleared, turning 0x1F into
                       // 0x9E. Bits 1-4 start as ones so that a write of the whole byte would
                       // show.
                       RTOSMapper().SetTabCropPosition(1);
                       return 0;
                   },
                   0, {{160, 0x9E}}, {{kR, 61, 0x03}}},
        SetterCase{"LowPowerInverted", "qx-8734", {}, [] { return RTOSMapper().SetLowPowerMode(0); }, 1, {{220, 0x02}},
                   {{kR, 20, 0x08}}}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

struct GetterCase {
    std::string name;
    std::string model;
    BytePairs image;
    std::function<int()> call;
    int value;
};

void PrintTo(const GetterCase& c, std::ostream* out) { *out << c.name; }

class MapperGetters : public KorbTest, public ::testing::WithParamInterface<GetterCase> {};

TEST_P(MapperGetters, ReadTheImage) {
    const GetterCase& c = GetParam();
    ASSERT_TRUE(Activate(c.model));
    // Zero is a value under test here and not just a clean start: several getters turn it into a
    // default, such as 25 for GetADDR_PR_Counter on qx-3884wu.
    std::memset(g_byEEPData, 0, sizeof g_byEEPData);
    for (const auto& b : c.image) g_byEEPData[b.first] = b.second;
    EXPECT_EQ(c.call(), c.value);
}

// GetDelFrameADF hands its four values back through its arguments, while a row needs one int, so
// this returns the second alone. It writes byte 43 itself, which works because the test has
// activated the model and cleared the image before the call.
int AdfB(int first) {
    g_byEEPData[43] = static_cast<unsigned char>(first);
    int a, b, c, d;
    Zavrin3Mapper().GetDelFrameADF(a, b, c, d);
    return b;
}

// Getters undo the setters' codings: bytes 30 and 20 give the sensor end 2 x (30 + 20) = 100, and
// the wrapped 60 and 246 read 612. The argument of a pick retry getter is an exclusive bound:
// field 5 with bound 3 reads 2, and on RTOS bound 0 gives -1. Defaults for zero counters depend on
// the model: the Zavrin3 BR counter reads 20 on qx-3794wu and 5 on qx-3774wu. Sensor start 0xFFFF
// doubles to 131070 and is cut to 16 bits, 65534. A stored 255001 is one past the cleaning range
// and reads 5.
INSTANTIATE_TEST_SUITE_P(
    All, MapperGetters,
    ::testing::Values(
        GetterCase{"Z3AdfNibbleNine", "qx-3794wu", {}, [] { return AdfB(0x90); }, -1},
        GetterCase{"Z3AdfNibbleEight", "qx-3794wu", {}, [] { return AdfB(0x80); }, 0},
        GetterCase{"Z3AdfNibbleFifteen", "qx-3794wu", {}, [] { return AdfB(0xF0); }, -7},
        GetterCase{"Z3SensorEnd", "qx-3794wu", {{225, 30}, {227, 20}}, [] { return Zavrin3Mapper().GetSensorAreaEnd(0); },
                   100},
        GetterCase{"Z3SensorEndWrapped", "qx-3794wu", {{225, 60}, {227, 246}},
                   [] { return Zavrin3Mapper().GetSensorAreaEnd(0); }, 612},
        GetterCase{"Z3CounterZeroBrandor", "qx-3774wu", {}, [] { return Zavrin3Mapper().GetADDR_PR_Counter(); }, 10},
        GetterCase{"Z3CounterZeroOther", "qx-3794wu", {}, [] { return Zavrin3Mapper().GetADDR_BR_Counter(); }, 20},
        GetterCase{"Z3CounterZeroBrandorBrake", "qx-3774wu", {}, [] { return Zavrin3Mapper().GetADDR_BR_Counter(); }, 5},
        GetterCase{"Z3PickRetryDefault", "qx-3794wu", {}, [] { return Zavrin3Mapper().GetPickRetry(12); }, 6},
        GetterCase{"Z3PickRetryDefaultBrandor", "qx-3774wu", {}, [] { return Zavrin3Mapper().GetPickRetry(12); }, 2},
        GetterCase{"Z3PickRetryBound", "qx-3794wu", {{329, 9}}, [] { return Zavrin3Mapper().GetPickRetry(5); }, 4},
        GetterCase{"Z3ManualTimeoutBound", "qx-3794wu", {{344, 0x14}},
                   [] { return Zavrin3Mapper().GetManualTimeout(31); }, 20},
        GetterCase{"Z3MfIgnoreFieldOne", "qx-3794wu", {{328, 0x02}}, [] { return Zavrin3Mapper().GetMFignore(); }, 0},
        GetterCase{"Z3DropoutNibbleNine", "qx-3794wu", {{322, 0x09}}, [] { return Zavrin3Mapper().GetDropoutColor(); },
                   0},
        GetterCase{"Z3ScanButtonAlwaysOne", "qx-3794wu", {}, [] { return Zavrin3Mapper().GetScanBtn(); }, 1},
        GetterCase{"T2PickRetryDefault", "qx-3884wu", {}, [] { return TolvekMe2Mapper().GetPickRetry(12); }, 5},
        GetterCase{"T2PickRetryBound", "qx-3884wu", {{197, 5}}, [] { return TolvekMe2Mapper().GetPickRetry(3); }, 2},
        GetterCase{"T2CounterZero", "qx-3884wu", {}, [] { return TolvekMe2Mapper().GetADDR_PR_Counter(); }, 25},
        GetterCase{"T2CleaningTermsZero", "qx-3884wu", {}, [] { return TolvekMe2Mapper().GetCleaningTerms(); }, 10},
        GetterCase{"T2PapersAfterClean", "qx-3884wu", {{48, 2}, {49, 0x81}},
                   [] { return TolvekMe2Mapper().GetPapersAfterClean(); }, (256 + 2) * 50},
        GetterCase{"T2DenseFieldZeroReadsThree", "qx-3884wu", {}, [] { return TolvekMe2Mapper().GetDenseBackGround(); },
                   3},
        GetterCase{"T2OverUnderHighNibble", "qx-3884wu", {{129, 0xC0}},
                   [] { return TolvekMe2Mapper().GetOverUnderCrop(); }, 4},
        GetterCase{"T2PowerSwitchEitherBit", "qx-3884wu", {{180, 0x40}},
                   [] { return TolvekMe2Mapper().GetPowerSWControl(); }, 1},
        GetterCase{"T2PickPressureThreeReadsOne", "qx-3884wu", {{41, 3}},
                   [] { return TolvekMe2Mapper().GetPickPressure(); }, 1},
        GetterCase{"RtPickRetryAboveBound", "qx-8734", {{270, 12}}, [] { return RTOSMapper().GetPickRetry(5); }, 2},
        GetterCase{"RtPickRetryAboveBoundBrandor3", "qx-8494", {{270, 12}}, [] { return RTOSMapper().GetPickRetry(5); },
                   3},
        GetterCase{"RtPickRetryAboveBoundBrandor4", "qx-2414", {{270, 12}}, [] { return RTOSMapper().GetPickRetry(5); },
                   3},
        GetterCase{"RtPickRetryAboveBoundNurvio", "qx-244L", {{270, 12}}, [] { return RTOSMapper().GetPickRetry(5); },
                   3},
        GetterCase{"RtPickRetryBoundZero", "qx-8734", {{270, 3}}, [] { return RTOSMapper().GetPickRetry(0); }, -1},
        GetterCase{"RtSensorStartFfff", "qx-8734", {{274, 0xFF}, {275, 0xFF}},
                   [] { return RTOSMapper().GetSensorAreaStart(0); }, 65534},
        GetterCase{"RtCounterFallback", "qx-8734", {{452, 0xFF}, {453, 0xFF}, {454, 0xD8}, {455, 0xF0}},
                   [] { return RTOSMapper().GetADDR_SP_Counter(); }, 20},
        GetterCase{"RtCounterPickFallback", "qx-2244", {}, [] { return RTOSMapper().GetADDR_PR_Counter(); }, 60},
        GetterCase{"RtCleaningHighNibbleIgnored", "qx-8734", {{472, 0xF0}, {473, 0x00}, {474, 0x03}, {475, 0xE8}},
                   [] { return RTOSMapper().GetCleaningTerms(); }, 1},
        GetterCase{"RtCleaningAboveRange", "qx-8734", {{472, 0x00}, {473, 0x03}, {474, 0xE4}, {475, 0x19}},
                   [] { return RTOSMapper().GetCleaningTerms(); }, 5},
        GetterCase{"RtTatesuji100ReadsZero", "qx-8734", {{340, 100}}, [] { return RTOSMapper().GetTatesujiLevel(); }, 0},
        GetterCase{"RtTatesuji1ReadsSixtyFour", "qx-8734", {{340, 1}}, [] { return RTOSMapper().GetTatesujiLevel(); },
                   64},
        GetterCase{"RtPowerSwitchLowBitOnly", "qx-8734", {{220, 0x40}},
                   [] { return RTOSMapper().GetPowerSWControl(); }, 0},
        GetterCase{"RtManualFeedAtBound", "qx-8734", {{295, 8}}, [] { return RTOSMapper().GetManualFeedTimeSetting(8); },
                   7},
        GetterCase{"RtProtectionZavrin6", "qx-2754", {{334, 0x02}}, [] { return RTOSMapper().GetPaperProtection(); }, 5},
        GetterCase{"RtProtectionOther", "qx-8734", {{334, 0x02}, {289, 0x02}},
                   [] { return RTOSMapper().GetPaperProtection(); }, 2},
        GetterCase{"RtDetection376Form", "qx-8734", {{376, 0x01}},
                   [] { return RTOSMapper().GetPPDetectionLevel(2); }, 2},
        GetterCase{"RtDetectionOtherIndex", "qx-8734", {{290, 0x03}},
                   [] { return RTOSMapper().GetPPDetectionLevel(3); }, 0}),
    [](const ::testing::TestParamInfo<GetterCase>& info) { return info.param.name; });

// Both bits together, 0xC0, read 2 only on some models, for some of them only from a certain
// firmware on; otherwise they read 0, not 1. 0x80 alone reads 1 and 0x40 alone reads 0 for each
// case.
TEST_F(KorbTest, Zavrin3PowerSwitchBothBitsByModelAndFirmware) {
    struct Case {
        const char* model;
        // Four characters, or empty where the expected answer is given without a version. 0C2F and
        // 0C30, like 0A2Z and 0A30, sit on either side of a limit; the Z makes this an order of
        // characters, not of numbers.
        const char* firmware;
        int value;
    } cases[] = {{"qx-3714wu", "0C30", 2},     {"qx-3714wu", "0C2F", 0},     {"qx-3794Cwu", "0D00", 2},
                 {"qx-3794wu", "0A30", 2},     {"qx-3794wu", "0A2Z", 0},     {"qx-3706wu", "", 2},
                 {"qx-3774wu", "", 2},         {"qx-3794QHTwu", "", 2},      {"NV94", "", 2},
                 {"qx-3704Qwu", "", 2},        {"qx-3014Qwu", "", 0},        {"qx-6864wu", "", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Activate(c.model));
        // Zero-filled, so a four-character version is followed by zeros and an empty one is all
        // zeros. A new text must fit the 16 bytes, as the copy below does not check.
        unsigned char version[16] = {};
        std::memcpy(version, c.firmware, std::strlen(c.firmware));
        SetFirmVersion(version);
        g_byEEPData[220] = 0xC0;
        EXPECT_EQ(Zavrin3Mapper().GetPowerSWControl(), c.value) << c.model << " " << c.firmware;
        g_byEEPData[220] = 0x80;
        EXPECT_EQ(Zavrin3Mapper().GetPowerSWControl(), 1);
        g_byEEPData[220] = 0x40;
        EXPECT_EQ(Zavrin3Mapper().GetPowerSWControl(), 0);
    }
}

// The getter remembers the speed bit it reads, and the next setter sets the latch when the
// remembered bit is 1 and leaves it 0 when that bit is 0. While latched, the getter still answers
// from the image but keeps the old remembered bit. The calls depend on each other, so their order
// cannot change.
TEST_F(KorbTest, UsbSpeedLatchFreezesTheRememberedBit) {
    ASSERT_TRUE(Activate("qx-8734"));
    // The bit is inverted: set reads as speed 0, clear as 1.
    g_byEEPData[328] = 0x01;
    EXPECT_EQ(RTOSMapper().GetUsbMaxSpeed(), 0);
    EXPECT_EQ(g_CDevSetCtrl.RememberedUsbSpeedBit(), 1);
    EXPECT_EQ(RTOSMapper().SetUsbMaxSpeed(1), 1);
    EXPECT_EQ(g_byEEPData[328], 0x00);
    EXPECT_EQ(g_CDevSetCtrl.UsbSpeedLatch(), 1);
    EXPECT_EQ(g_RTOSmodFlags[52], 0x01);
    EXPECT_EQ(RTOSMapper().GetUsbMaxSpeed(), 1);
    EXPECT_EQ(g_CDevSetCtrl.RememberedUsbSpeedBit(), 1) << "frozen while latched";
    EXPECT_EQ(RTOSMapper().SetUsbMaxSpeed(2), 0);

    // With the bit clear at the getter call, a setter leaves the latch 0.
    ResetSettingsModelForTesting();
    g_byEEPData[328] = 0x00;
    EXPECT_EQ(RTOSMapper().GetUsbMaxSpeed(), 1);
    EXPECT_EQ(g_CDevSetCtrl.RememberedUsbSpeedBit(), 0);
    EXPECT_EQ(RTOSMapper().SetUsbMaxSpeed(0), 1);
    EXPECT_EQ(g_byEEPData[328], 0x01);
    EXPECT_EQ(g_CDevSetCtrl.UsbSpeedLatch(), 0);
    EXPECT_EQ(RTOSMapper().GetUsbMaxSpeed(), 0);
    // Unlatched, the getter takes in the new bit; in the first half the same step kept the old
    // one.
    EXPECT_EQ(g_CDevSetCtrl.RememberedUsbSpeedBit(), 1);
}

// Pick pressure 3 needs four things at once: a TolvekME3 model, 7 in byte 119 (6 is too low), bit
// 3 together with field 3 in byte 364, and firmware 0H00, where 0G99 is too early. After the one
// passing reading, each step spoils a condition and expects 0.
TEST_F(KorbTest, PickPressureThreeNeedsTheHigherLevel) {
    ASSERT_TRUE(Activate("qx-8344"));  // TolvekME3
    g_byEEPData[119] = 7;
    g_byEEPData[364] = 0x0B;  // bit 3 and field 3
    dev().firmware = {'0', 'H', '0', '0'};
    EXPECT_EQ(RTOSMapper().GetPickPressure(), 3);

    // Without this the getter could go on using the stored 0H00, and the new answer would not be
    // seen.
    std::memset(g_byFirmVersion, 0, sizeof g_byFirmVersion);
    dev().firmware = {'0', 'G', '9', '9'};
    EXPECT_EQ(RTOSMapper().GetPickPressure(), 0);

    // Back to 0H00, so that the 6 in byte 119 is the one thing wrong at the next reading.
    std::memset(g_byFirmVersion, 0, sizeof g_byFirmVersion);
    dev().firmware = {'0', 'H', '0', '0'};
    g_byEEPData[119] = 6;
    EXPECT_EQ(RTOSMapper().GetPickPressure(), 0);
    g_byEEPData[119] = 7;
    g_byEEPData[364] = 0x03;
    EXPECT_EQ(RTOSMapper().GetPickPressure(), 0);
    ASSERT_TRUE(Activate("qx-8734"));  // not TolvekME3
    // The full pattern is written again after the activation, so byte 364 cannot be the reason for
    // the 0.
    g_byEEPData[364] = 0x0B;
    EXPECT_EQ(RTOSMapper().GetPickPressure(), 0);
}

}  // namespace
}  // namespace korb::testing
