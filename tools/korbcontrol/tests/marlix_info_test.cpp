// The consumable information over the stand-in of libwendlwatch: sleep
// timer, power-off, ink, imprinter, counters and marks, resets and power
// settings.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dev_set_ctrl.h"
#include "family_maps.h"
#include "korb_fixture.h"
#include "marlix_info.h"

namespace korb::testing {
namespace {

// Scanner installs an EEPROM and activates a model, and Read fetches the record. Neither resets
// the double, so settings and inquiry bytes that a test put there beforehand stay in force,
// including across several Scanner calls in one test.
class MarlixTest : public KorbTest {
protected:
    // A scanner whose EEPROM holds `bytes` (the rest 0).
    bool Scanner(const std::string& model, const std::vector<std::pair<int, uint8_t>>& bytes = {},
                 int pwdProtect = 0) {
        // Refilling all 512 bytes removes what an earlier call in the same test stored.
        dev().eeprom.assign(512, 0);
        for (const auto& b : bytes) dev().eeprom[b.first] = b.second;
        const bool ok = initlibrary(model.c_str(), pwdProtect) == 1;
        // Activation makes calls of its own; clearing the log here lets tests match exact call
        // lists for what follows.
        calls().clear();
        return ok;
    }
    MarlixInfoRecord Read() {
        MarlixInfoRecord r;
        // The non-zero fill exposes a field that GetMarlixInfo leaves unwritten, which would
        // otherwise pass as a plausible 0 or null.
        std::memset(&r, 0xEE, sizeof r);
        EXPECT_EQ(GetMarlixInfo(&r), 1);
        return r;
    }
};

// Codes from 0x80 up count five-minute steps: 0xAF is 47 steps, 235 minutes. kA raises the result
// to at least 5 and kB to at least 15, so 0x82 gives 15 under kB, not 10. Past the last step kA
// and kB answer -1, while kBCapped stays at 55. The codes below 0x80 tried here give 15.
TEST(SleepRules, CodeBytesToMinutes) {
    struct Case {
        SleepRule rule;
        unsigned code;
        int minutes;
    } cases[] = {{SleepRule::kA, 0x80, 5},   {SleepRule::kA, 0x81, 5},   {SleepRule::kA, 0xAF, 235},
                 {SleepRule::kA, 0xB0, -1},  {SleepRule::kA, 0x10, 15},  {SleepRule::kB, 0x82, 15},
                 {SleepRule::kB, 0x83, 15},  {SleepRule::kB, 0x8B, 55},  {SleepRule::kB, 0x8C, -1},
                 {SleepRule::kB, 0x7F, 15},  {SleepRule::kBCapped, 0x8C, 55}, {SleepRule::kBCapped, 0xFF, 55},
                 {SleepRule::kBCapped, 0x84, 20}};
    for (const Case& c : cases) EXPECT_EQ(RuleMinutes(c.rule, c.code), c.minutes) << std::hex << c.code;
}

struct SleepCase {
    // The name also becomes the test's suffix, so it must be unique within the suite and hold just
    // letters, digits and underscores.
    std::string name;
    std::string model;
    // The rows with 0 take the timer from a byte of the EEPROM image; the rows with 1 take it from
    // the mode page.
    int powerSaving;
    int imageByte;       // -1: none
    uint8_t imageValue;
    int modeSenseCode;   // -1: the sense fails
    // Compared with g_dwLampTimerLong. An out-of-range code is expected as 0 here, not as the -1
    // that RuleMinutes returns.
    uint32_t minutes;
    // These are positions, not minutes. In the rows with powerSaving 0 a position is five minutes,
    // so 235 minutes is position 47 and 55 minutes is position 11.
    uint32_t low, high, value;
    uint32_t timerShown;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const SleepCase& c, std::ostream* out) { *out << c.name; }

// MarlixTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SleepTimer : public MarlixTest, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(SleepTimer, DecodedMinutesRangeAndValue) {
    const SleepCase& c = GetParam();
    // The setting goes into the double before Scanner, so it is already in place when the library
    // initialises.
    dev().xmlSettings["PowerSaving"] = c.powerSaving;
    std::vector<std::pair<int, uint8_t>> bytes;
    if (c.imageByte >= 0) bytes.push_back({c.imageByte, c.imageValue});
    ASSERT_TRUE(Scanner(c.model, bytes));
    if (c.modeSenseCode < 0) {
        // A result of -3 counts as a failed sense, for which the expected timer is the default of
        // 15 minutes.
        dev().fixed["wendlwc_ModeSense_LongTimer"] = -3;
    } else {
        // The timer code sits at index 6: four header bytes, the page code 0x34 and the length 06
        // come before it.
        dev().modePage34[6] = static_cast<uint8_t>(c.modeSenseCode);
    }
    const MarlixInfoRecord r = Read();
    EXPECT_EQ(g_dwLampTimerLong, c.minutes);
    EXPECT_EQ(r.nSleepMin, c.low);
    EXPECT_EQ(r.nSleepMax, c.high);
    EXPECT_EQ(r.nSleepValue, c.value);
    EXPECT_EQ(r.bSleepTimer, c.timerShown);
    EXPECT_EQ(r.bPowerSavingGroup, 1u);
}

// Two groups need their arithmetic. The Verno rows hold minutes less one in byte 71: 0x0D is 14,
// raised to 15; 0x2C is 45, position 9; 0x3B is 60, cut to 55, position 11. In the asked rows,
// codes from 0x80 start at position 12, so 0x8C is 12 steps, 60 minutes and position 24, while
// 0x0F, 0x10 and 0x3D all show position 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, SleepTimer,
    ::testing::Values(
        SleepCase{"RuleA5Minutes", "qx-3244wu", 0, 328, 0x80, 0, 5, 1, 47, 1, 1},
        SleepCase{"RuleA235Minutes", "qx-3244wu", 0, 328, 0xAF, 0, 235, 1, 47, 47, 1},
        SleepCase{"RuleAOutOfRange", "qx-3244wu", 0, 328, 0xB0, 0, 0, 1, 47, 0, 0},
        SleepCase{"RuleB15Minutes", "qx-1694wu", 0, 64, 0x82, 0, 15, 3, 11, 3, 1},
        SleepCase{"RuleB55Minutes", "qx-1694wu", 0, 64, 0x8B, 0, 55, 3, 11, 11, 1},
        SleepCase{"RuleBOutOfRange", "qx-1694wu", 0, 64, 0x8C, 0, 0, 3, 11, 0, 0},
        SleepCase{"ChainByte298", "qx-2754", 0, 298, 0x84, 0, 20, 1, 23, 4, 1},
        SleepCase{"Zavrin4Byte64", "qx-3794Qwu", 0, 64, 0x86, 0, 30, 1, 47, 6, 1},
        SleepCase{"VernoWord14", "qx-6476wu", 0, 71, 0x0D, 0, 15, 3, 11, 3, 1},
        SleepCase{"VernoWord45", "qx-6476wu", 0, 71, 0x2C, 0, 45, 3, 11, 9, 1},
        SleepCase{"VernoWord60", "qx-6476wu", 0, 71, 0x3B, 0, 55, 3, 11, 11, 1},
        SleepCase{"AskedChain0x10", "qx-2754", 1, -1, 0, 0x10, 16, 3, 35, 15, 1},
        SleepCase{"AskedChain0x0F", "qx-2754", 1, -1, 0, 0x0F, 15, 3, 35, 15, 1},
        SleepCase{"AskedChain0x3D", "qx-2754", 1, -1, 0, 0x3D, 15, 3, 35, 15, 1},
        SleepCase{"AskedChain0x80", "qx-2754", 1, -1, 0, 0x80, 0, 3, 35, 12, 1},
        SleepCase{"AskedChain0x8C", "qx-2754", 1, -1, 0, 0x8C, 60, 3, 35, 24, 1},
        SleepCase{"AskedOther0x10", "qx-1694wu", 1, -1, 0, 0x10, 16, 3, 23, 15, 1},
        SleepCase{"AskedOther0x8CIsOutOfRange", "qx-1694wu", 1, -1, 0, 0x8C, 0, 3, 23, 12, 0},
        SleepCase{"AskedOtherZeroIsDefault", "qx-1694wu", 1, -1, 0, 0x00, 15, 3, 23, 15, 1},
        SleepCase{"FailedSenseIs15Minutes", "qx-2754", 1, -1, 0, -1, 15, 3, 35, 15, 1}),
    [](const ::testing::TestParamInfo<SleepCase>& info) { return info.param.name; });

TEST_F(MarlixTest, PageAnsweredWithAnotherStatusStillCounts) {
    dev().xmlSettings["PowerSaving"] = 1;
    ASSERT_TRUE(Scanner("qx-2754"));
    // Unlike the -3 of the failed-sense row, -4 leaves the page usable: code 0x10 is read as 16
    // minutes rather than replaced by the default 15.
    dev().fixed["wendlwc_ModeSense_LongTimer"] = -4;
    dev().modePage34[6] = 0x10;
    Read();
    EXPECT_EQ(g_dwLampTimerLong, 16u);
}

// The limit needs bit 0x40 of inquiry byte 124. Code 0xA0 is 32 steps or 160 minutes; the limit is
// 23 steps or 115 minutes, code 0x97. The new code goes to the device's mode page, to the working
// image and to the stored EEPROM.
TEST_F(MarlixTest, EnergyStarLimitBringsALongTimerDown) {
    dev().vpd[124] = 0x40;
    ASSERT_TRUE(Scanner("qx-8734", {{298, 0xA0}}));  // 160 minutes
    const MarlixInfoRecord r = Read();
    EXPECT_EQ(dev().CallsOf("wendlwc_ModeSelect_LongTimer"),
              std::vector<std::string>{"wendlwc_ModeSelect_LongTimer(qx-8734, 00 00 00 00 34 06 97 00 00 00 00 00)"});
    EXPECT_EQ(g_byEEPData[298], 0x97);
    EXPECT_EQ(dev().eeprom[298], 0x97) << "written back at once";
    EXPECT_EQ(r.nSleepMin, 1u);
    EXPECT_EQ(r.nSleepMax, 23u);
    EXPECT_EQ(r.nSleepValue, 23u);
    // The global keeps the minutes decoded from the old code; the lowered limit shows in the
    // record and the image, not here.
    EXPECT_EQ(g_dwLampTimerLong, 160u);
    EXPECT_EQ(g_bDevSetEdit, 0) << "the write-back ran";
}

// Three ways for 0xA0 to survive: the setting turns the limit off, the device does not offer it,
// or the device refuses the page. In each, position 32 (160 minutes) stays.
TEST_F(MarlixTest, EnergyStarLimitIgnoredOrNotOffered) {
    dev().vpd[124] = 0x40;
    dev().xmlSettings["IgnoreEnergyStar3"] = 1;
    ASSERT_TRUE(Scanner("qx-8734", {{298, 0xA0}}));
    MarlixInfoRecord r = Read();
    EXPECT_TRUE(dev().CallsOf("wendlwc_ModeSelect_LongTimer").empty());
    EXPECT_EQ(r.nSleepMax, 47u);
    EXPECT_EQ(r.nSleepValue, 32u);

    dev().xmlSettings["IgnoreEnergyStar3"] = 0;
    dev().vpd[124] = 0;
    ASSERT_TRUE(Scanner("qx-8734", {{298, 0xA0}}));
    // A read size of 0 makes the next Read load the image again. Without it the image held from
    // the earlier Read would be used, not the bytes Scanner has just installed.
    g_nReadEEPSize = 0;
    r = Read();
    EXPECT_TRUE(dev().CallsOf("wendlwc_ModeSelect_LongTimer").empty());
    EXPECT_EQ(r.nSleepMax, 47u);

    // A refused page changes nothing in the image.
    dev().vpd[124] = 0x40;
    ASSERT_TRUE(Scanner("qx-8734", {{298, 0xA0}}));
    g_nReadEEPSize = 0;
    // One scripted -3 refuses the page. The image must then keep 0xA0, or it would disagree with
    // the timer the device still runs.
    dev().Script("wendlwc_ModeSelect_LongTimer", {-3});
    r = Read();
    EXPECT_EQ(g_byEEPData[298], 0xA0);
    EXPECT_EQ(r.nSleepValue, 32u);
}

// nPowerOffHours is a position in a list, not a number of hours: 0x04 gives 0, 0x08 gives 1 and
// 0x20 gives 3. With the PowerOffTimer setting at 0, 0x20 goes no further than position 2. In 0x90
// the top bit marks the timer inactive, and the remaining 0x10 still selects position 2.
TEST_F(MarlixTest, PowerOffCodes) {
    struct Case {
        uint8_t code;
        int timerSetting;
        uint32_t active, hours;
    } cases[] = {{0x90, 1, 0, 2}, {0x08, 1, 1, 1}, {0x04, 1, 1, 0}, {0x20, 1, 1, 3}, {0x20, 0, 1, 2}};
    for (const Case& c : cases) {
        // Several cases share one test, so this repeats SetUp's order: reset the library, then
        // name the double and the files again. The double itself stays loaded through the reset
        // because the fixture holds its own dlopen handle.
        ResetLibraryStateForTesting();
        SetWendlLibraryPathForTesting(WENDL_DOUBLE_LIBRARY);
        SetFilesForTesting({dir_ + "/devicetable.xml", dir_ + "/tvpsettings.xml"});
        // The double must be reset before the setting and the inquiry byte are placed, or the
        // reset would wipe them.
        dev().Reset();
        dev().xmlSettings["PowerOffTimer"] = c.timerSetting;
        dev().vpd[118] = 0x80;  // the firmware lot offers the timer
        ASSERT_TRUE(Scanner("qx-8714", {{230, c.code}}));
        const MarlixInfoRecord r = Read();
        EXPECT_EQ(r.bPowerOff, 1u);
        EXPECT_EQ(r.nPowerOffCode, c.code);
        EXPECT_EQ(r.bPowerOffActive, c.active) << int(c.code);
        EXPECT_EQ(r.nPowerOffHours, c.hours) << int(c.code);
    }
}

TEST_F(MarlixTest, FirmwareLotDecidesThePowerOffTimer) {
    dev().vpd[118] = 0x00;
    ASSERT_TRUE(Scanner("qx-8714"));
    EXPECT_EQ(Read().bPowerOff, 0u);

    // The Verno family reads bit 4 of byte 94.
    dev().vpd[94] = 0x10;
    ASSERT_TRUE(Scanner("qx-6476wu"));
    {
        // The answer is cached in the object, as bFirmLotChecked shows, so clearing the inquiry
        // byte afterwards does not change it. The checks further down build a new CMarlixInfo each
        // time to get a fresh answer.
        CMarlixInfo info;
        EXPECT_EQ(info.IsFirmLot6Supported(), 1);
        EXPECT_EQ(info.Record().bFirmLotChecked, 1u);
        dev().vpd[94] = 0;
        EXPECT_EQ(info.IsFirmLot6Supported(), 1) << "cached";
    }
    // Older TolvekMe2 firmware has the extended bytes, newer not.
    dev().vpd[118] = 0x80;
    ASSERT_TRUE(Scanner("qx-3884wu"));
    // The characters read "0B99" and later "0C00", one version on each side of the change. With
    // the newer one the lot answer is 0 even though inquiry byte 118 still has its bit set.
    unsigned char version[16] = {'0', 'B', '9', '9'};
    SetFirmVersion(version);
    EXPECT_TRUE(CMarlixInfo().IsInquiryExtendedBytesSupported());
    version[1] = 'C';
    version[2] = version[3] = '0';
    SetFirmVersion(version);
    EXPECT_FALSE(CMarlixInfo().IsInquiryExtendedBytesSupported());
    EXPECT_EQ(CMarlixInfo().IsFirmLot6Supported(), 0);
    // Scripted results are used up in call order, so one more or one fewer inquiry before the lot
    // read would move the 0 to a different call and the test would no longer cover a failed lot
    // read.
    dev().Script("wendlwc_InquiryVPD", {1, 1, 0});  // imprinter, flatbed, then the lot read fails
    ASSERT_TRUE(Scanner("qx-8714"));
    EXPECT_EQ(CMarlixInfo().IsFirmLot6Supported(), 0);
}

TEST_F(MarlixTest, InkAndImprinter) {
    // Ink above 100 is cut to 100, so 150 reads as 100. Without an imprinter the remaining ink is
    // 0 whatever the status byte says. The low mark depends on the model: 32 is low on qx-2754 and
    // 33 is not, while qx-8734 shows no low mark at 32. On qx-3244wu the imprinter is found
    // through byte 93, yet the ink stays 0.
    struct Case {
        std::string model;
        uint8_t vpd92, vpd93;
        uint8_t ink;
        uint32_t imprinter, remaining, low;
    } cases[] = {
        {"qx-8734", 0x20, 0, 150, 1, 100, 0},  {"qx-8734", 0x1F, 0, 50, 0, 0, 0},
        {"qx-8734", 0x20, 0, 32, 1, 32, 0},    {"qx-2754", 0x20, 0, 32, 1, 32, 1},
        {"qx-2754", 0x20, 0, 33, 1, 33, 0},    {"qx-3244wu", 0x00, 0x40, 70, 1, 0, 0},
        {"qx-3794wu", 0x00, 0x40, 70, 0, 0, 0}, {"qx-2564", 0x01, 0, 10, 1, 10, 1},
    };
    for (const Case& c : cases) {
        // The double is not reset between cases, so both buffers are refilled to keep one row's
        // bits from leaking into the next.
        dev().vpd.assign(255, 0);
        dev().vpd[92] = c.vpd92;
        dev().vpd[93] = c.vpd93;
        dev().status.assign(32, 0);
        // Byte 10 of the status answer carries the ink level.
        dev().status[10] = c.ink;
        ASSERT_TRUE(Scanner(c.model));
        const MarlixInfoRecord r = Read();
        EXPECT_EQ(r.bImprinter, c.imprinter) << c.model << " " << int(c.vpd92);
        EXPECT_EQ(r.nInkRemaining, c.remaining) << c.model << " " << int(c.ink);
        EXPECT_EQ(r.bInkLow, c.low) << c.model << " " << int(c.ink);
    }
    // A missing status function leaves the ink at 0.
    dev().vpd[92] = 0x20;
    HideWendlNameForTesting("wendlwc_GetStatus2");
    ASSERT_TRUE(Scanner("qx-8734"));
    EXPECT_EQ(Read().nInkRemaining, 0u);
}

TEST_F(MarlixTest, PasswordProtectionAndModelsOutsideThePowerSavingSet) {
    ASSERT_TRUE(Scanner("qx-3794wu", {{64, 0x86}}, 1));
    MarlixInfoRecord r = Read();
    // The flags are unsigned, so a sum of 0 means that all four are 0.
    EXPECT_EQ(r.bPowerSavingGroup + r.bCounterGroup + r.bImprinterGroup + r.bCleaningCounter, 0u);
    EXPECT_EQ(r.bSleepTimer, 0u);
    // Code 0x86 is six five-minute steps, so protection hides the groups without stopping the
    // decoding.
    EXPECT_EQ(r.nSleepValue, 6u) << "the rest is filled as usual";

    // On this model the sleep timer stays visible under protection, unlike on qx-3794wu above.
    ASSERT_TRUE(Scanner("Z1455W", {}, 1));
    r = Read();
    EXPECT_EQ(r.bSleepTimer, 1u);

    ASSERT_TRUE(Scanner("Z1455W"));
    r = Read();
    EXPECT_EQ(r.bPowerSavingGroup, 0u);
    EXPECT_EQ(r.bCounterGroup, 0u);
    EXPECT_EQ(r.bImprinterGroup, 1u);
    // The range 5 to 55 is also what the constructor leaves behind when the image read fails, as
    // the next test shows.
    EXPECT_EQ(r.nSleepMin, 5u);
    EXPECT_EQ(r.nSleepMax, 55u);
    EXPECT_EQ(r.nSleepValue, 5u);
    EXPECT_EQ(r.bSleepTimer, 1u);
}

// This model is read first with 96 bytes and then with 127, and the later size is the one kept in
// g_nReadEEPSize.
TEST_F(MarlixTest, ImageIsReadOnceAndTheFirstListReadsTwice) {
    ASSERT_TRUE(Scanner("qx-1774wu", {{32, 0x10}, {33, 0x01}}));
    MarlixInfoRecord r = Read();
    EXPECT_EQ(dev().CallsOf("wendlwc_GetEEPROM"),
              (std::vector<std::string>{"wendlwc_GetEEPROM(qx-1774wu, 96)", "wendlwc_GetEEPROM(qx-1774wu, 127)"}));
    EXPECT_EQ(g_nReadEEPSize, 127);
    EXPECT_STREQ(r.pszRollerLabel, "Pad:");
    calls().clear();
    r = Read();
    // A second Read takes the image from memory but still sends its inquiries, so the record is
    // rebuilt each time while the EEPROM is not read again.
    EXPECT_TRUE(dev().CallsOf("wendlwc_GetEEPROM").empty());
    EXPECT_FALSE(dev().CallsOf("wendlwc_InquiryVPD").empty());

    // A failed read: constructor values, read result 0.
    ASSERT_TRUE(Scanner("qx-8734"));
    // Without this the image already held would be used and the failing EEPROM call never reached.
    g_nReadEEPSize = 0;
    dev().fixed["wendlwc_GetEEPROM"] = 0;
    r = Read();
    EXPECT_EQ(r.nReadResult, 0u);
    EXPECT_EQ(r.nSleepMin, 5u);
    EXPECT_EQ(r.nSleepMax, 55u);
    EXPECT_EQ(r.pszRollerLabel, nullptr);
    EXPECT_EQ(r.bFlatbedCounter, 1u);
}

// Counters, labels and marks.
struct CounterCase {
    std::string name;
    std::string model;
    std::vector<std::pair<int, uint8_t>> image;
    // A function per row lets each family check just the fields its image bytes feed.
    std::function<void(const MarlixInfoRecord&)> check;
    // The two defaults stand last so that most rows can omit them; a row that changes vpd32 has to
    // spell out totalCounter as well.
    int totalCounter = 1;
    uint8_t vpd32 = 0x40;
};

void PrintTo(const CounterCase& c, std::ostream* out) { *out << c.name; }

class Counters : public MarlixTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(Counters, FromTheImage) {
    const CounterCase& c = GetParam();
    dev().xmlSettings["TotalCounter"] = c.totalCounter;
    dev().vpd[32] = c.vpd32;
    ASSERT_TRUE(Scanner(c.model, c.image));
    c.check(Read());
}

// The classic totals add three parts. Bytes 47 and 46 form 0x0200, or 512, counted in 500s:
// 256000. Byte 38 counts tens, so 7 adds 70. Byte 294 adds the units, 5, giving 256075. Where the
// units byte is not used or not read, the total is 256070.
INSTANTIATE_TEST_SUITE_P(
    Families, Counters,
    ::testing::Values(
        CounterCase{"ClassicWithUnitsByte", "qx-3794wu", {{46, 0x00}, {47, 0x02}, {38, 7}, {294, 5}},
                    [](const MarlixInfoRecord& r) { EXPECT_EQ(r.nFeederTotal, 256075); }, 0},
        CounterCase{"ClassicWithoutExactCounter", "qx-6864wu", {{46, 0x00}, {47, 0x02}, {38, 7}, {294, 5}},
                    [](const MarlixInfoRecord& r) { EXPECT_EQ(r.nFeederTotal, 256070); }, 0},
        // The units byte lies beyond the 127 bytes this model reads: it counts 0.
        CounterCase{"UnitsByteBeyondTheImageRead", "qx-6864wu", {{46, 0x00}, {47, 0x02}, {38, 7}, {294, 5}},
                    [](const MarlixInfoRecord& r) { EXPECT_EQ(r.nFeederTotal, 256070); }, 1},
        CounterCase{"ClassicUnitsByteWithoutDeviceValue", "qx-6864Rwu", {{46, 0x00}, {47, 0x02}, {38, 7}, {294, 5}},
                    [](const MarlixInfoRecord& r) { EXPECT_EQ(r.nFeederTotal, 256075); }, 1},
        CounterCase{"WideFeederOfTheFendriList", "qx-8544", {{40, 1}, {38, 1}, {42, 3}},
                    [](const MarlixInfoRecord& r) {
                        // Byte 40 sits above the two low bytes of the 500s, so a 1 there stands
                        // for 65536 of them; byte 38 adds ten and byte 42 adds 3 units.
                        EXPECT_EQ(r.nFeederTotal, 65536 * 500 + 10 + 3);
                        EXPECT_EQ(r.nFlatbedTotal, 0);
                    }},
        CounterCase{"FlatbedTotal", "qx-3794wu", {{44, 0x01}, {39, 2}, {295, 4}},
                    [](const MarlixInfoRecord& r) {
                        // The flatbed total has the same three parts in other places: byte 44 for
                        // 500s, byte 39 for tens and byte 295 for units, 524 in all.
                        EXPECT_EQ(r.nFlatbedTotal, 1 * 500 + 20 + 4);
                        EXPECT_EQ(r.bFlatbedCounter, 1u);
                    }},
        CounterCase{"NoFlatbed", "qx-3794wu", {{44, 0x01}},
                    [](const MarlixInfoRecord& r) {
                        // Byte 44 holds a count, but with inquiry byte 32 at 0 there is no
                        // flatbed, so the count must not show.
                        EXPECT_EQ(r.nFlatbedTotal, 0);
                        EXPECT_EQ(r.bFlatbedCounter, 0u);
                    },
                    1, 0x00},
        CounterCase{"ReturnPathModelHasItsSecondTotal", "qx-244L", {{420, 0}, {421, 0}, {422, 1}, {423, 0}},
                    [](const MarlixInfoRecord& r) {
                        // Bytes 420 to 423 form one big-endian number, 0x00000100. It shows
                        // although inquiry byte 32 is 0, unlike in the row above.
                        EXPECT_EQ(r.nFlatbedTotal, 256);
                        EXPECT_EQ(r.bFlatbedCounter, 1u);
                    },
                    1, 0x00},
        CounterCase{"RtosTotalLimited", "qx-8734", {{412, 0x80}},
                    [](const MarlixInfoRecord& r) { EXPECT_EQ(r.nFeederTotal, 0x7FFFFFFF); }},
        CounterCase{"RtosRollerNearLife", "qx-8734", {{401, 0x02}, {402, 0xFA}, {403, 0xF0}},
                    [](const MarlixInfoRecord& r) {
                        EXPECT_STREQ(r.pszRollerLabel, "Brake Roller:");
                        // Bytes 400 to 403 are big-endian: 0x0002FAF0 is 195312, close to the
                        // 200000 that the next row treats as the roller's life.
                        EXPECT_EQ(r.nRollerCount, 195312);
                        EXPECT_EQ(r.bRollerNear, 1u);
                        EXPECT_EQ(r.bRollerLimit, 0u);
                    }},
        CounterCase{"RtosRollerAtLife", "qx-8734", {{401, 0x03}, {402, 0x0D}, {403, 0x40}},
                    [](const MarlixInfoRecord& r) {
                        EXPECT_EQ(r.nRollerCount, 200000);
                        // Near and limit exclude each other: at 0x00030D40, exactly 200000, the
                        // near mark goes off and the limit mark comes on.
                        EXPECT_EQ(r.bRollerNear, 0u);
                        EXPECT_EQ(r.bRollerLimit, 1u);
                    }},
        CounterCase{"RtosPickAndCleaning", "qx-8734",
                    {{406, 0x01}, {424, 0x80}, {425, 0x00}, {426, 0x13}, {427, 0x88}},
                    [](const MarlixInfoRecord& r) {
                        EXPECT_EQ(r.nPickRollerCount, 256);
                        EXPECT_STREQ(r.pszCleaningLabel, "After cleaning:");
                        EXPECT_EQ(r.bCleaningCounter, 1u);
                        // The top bit of byte 424 is not part of the count: the rest is 0x1388, or
                        // 5000.
                        EXPECT_EQ(r.nCleaningCount, 5000);
                        EXPECT_EQ(r.bCleaningDue, 1u);
                        EXPECT_EQ(r.pszSeparatorLabel, nullptr);
                    }},
        CounterCase{"PellaxSeparatorErased", "qx-2244", {{396, 0xFF}, {397, 0xFF}, {398, 0xFF}, {399, 0xFF}},
                    [](const MarlixInfoRecord& r) {
                        EXPECT_STREQ(r.pszSeparatorLabel, "Separator Roller:");
                        // Erased bytes read as 0xFFFFFFFF, which does not fit a signed int. The
                        // count is held at 0x7FFFFFFF instead of turning negative, and so still
                        // counts as over the limit.
                        EXPECT_EQ(r.nSeparatorCount, 0x7FFFFFFF);
                        EXPECT_EQ(r.bSeparatorLimit, 1u);
                    }},
        CounterCase{"VandrellNSeries", "Vandrell N7644",
                    {{38, 1}, {39, 1}, {125, 1}, {124, 2}, {61, 3}, {60, 1}, {49, 2}, {48, 3}},
                    [](const MarlixInfoRecord& r) {
                        EXPECT_EQ(r.nFeederTotal, 257);
                        // The three bytes are not adjacent: 125 is the high one, 124 the middle
                        // and 61 the low, giving 66051. The pick roller uses 60, 49 and 48 in the
                        // same order.
                        EXPECT_EQ(r.nRollerCount, 65536 + 512 + 3);
                        EXPECT_EQ(r.nPickRollerCount, 65536 + 512 + 3);
                        EXPECT_STREQ(r.pszRollerLabel, "Pad:");
                    }},
        CounterCase{"A4FlatbedWithoutLabels", "qx-144M", {{412, 1}, {400, 1}, {404, 1}},
                    [](const MarlixInfoRecord& r) {
                        // The image holds non-zero counter bytes here, so the zeros show that this
                        // model's counters are skipped rather than empty.
                        EXPECT_EQ(r.pszRollerLabel, nullptr);
                        EXPECT_EQ(r.pszPickRollerLabel, nullptr);
                        EXPECT_EQ(r.nFeederTotal, 0);
                        EXPECT_EQ(r.nRollerCount, 0);
                        EXPECT_EQ(r.nPickRollerCount, 0);
                    }},
        CounterCase{"HestralStopsBeforeCleaning", "Qx-6544wu", {{62, 0x02}, {60, 0x01}, {48, 9}},
                    [](const MarlixInfoRecord& r) {
                        // Counts are in 500s: byte 62 holds 2 and byte 60 holds 1. Byte 48 is set
                        // to show that the cleaning count is not taken from it.
                        EXPECT_EQ(r.nRollerCount, 1000);
                        EXPECT_EQ(r.nPickRollerCount, 500);
                        EXPECT_EQ(r.pszCleaningLabel, nullptr);
                        EXPECT_EQ(r.nCleaningCount, 0);
                    }},
        CounterCase{"FendriCleaningAndSeparator", "qx-3244wu", {{49, 0x81}, {48, 0x02}, {70, 0x02}, {122, 0x01}},
                    [](const MarlixInfoRecord& r) {
                        // With the top bit of byte 49 taken off, the bytes form 0x0102, or 258,
                        // counted in 50s: 12900. The separator and assist rollers count in 500s.
                        EXPECT_EQ(r.nCleaningCount, 12900);
                        EXPECT_EQ(r.nSeparatorCount, 1000);
                        EXPECT_EQ(r.nAssistCount, 500);
                        EXPECT_STREQ(r.pszAssistLabel, "Assist Roller:");
                    }},
        CounterCase{"ZavrinLayoutCounters", "qx-3794wu", {{124, 0x04}, {60, 0x02}},
                    [](const MarlixInfoRecord& r) {
                        EXPECT_EQ(r.nRollerCount, 2000);
                        EXPECT_EQ(r.nPickRollerCount, 1000);
                    }}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return info.param.name; });

// Resets on the working image.
struct ResetCase {
    std::string name;
    std::string model;
    std::function<void(CMarlixInfo&)> reset;
    std::vector<int> cleared;
    // A null pointer means that the row makes no claim about field marks; the check is skipped,
    // not expected to find 0.
    ModFlags* flags;
    int flagByte;
    uint8_t flagBits;
    int edit;  // g_bDevSetEdit after the member
};

void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class Resets : public MarlixTest, public ::testing::WithParamInterface<ResetCase> {};

// The whole image is compared, not just the cleared bytes, so a reset that touches a neighbouring
// counter fails here too.
TEST_P(Resets, ClearTheirBytesAndMarkTheirFields) {
    const ResetCase& c = GetParam();
    ASSERT_TRUE(Scanner(c.model));
    CMarlixInfo info;
    // The object is built before the image is filled and the edit mark zeroed, so whatever differs
    // afterwards was done by the reset itself. 0xAB is non-zero, which makes a cleared byte
    // visible.
    std::memset(g_byEEPData, 0xAB, sizeof g_byEEPData);
    g_bDevSetEdit = 0;
    c.reset(info);
    for (int n = 0; n < 512; ++n) {
        const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), n) != c.cleared.end();
        EXPECT_EQ(g_byEEPData[n], cleared ? 0 : 0xAB) << "byte " << n;
    }
    if (c.flags) {
        EXPECT_EQ((*c.flags)[c.flagByte], c.flagBits);
    }
    EXPECT_EQ(g_bDevSetEdit, c.edit);
}

// The name is read when the lambda runs, after Scanner has activated the model, not when the table
// of cases is built.
auto Brake = [](CMarlixInfo& i) { i.OnConsumptionReset1(g_cpActiveScannerName); };
auto Pick = [](CMarlixInfo& i) { i.OnConsumptionReset2(g_cpActiveScannerName); };
auto Separator = [](CMarlixInfo& i) { i.OnConsumptionReset4(); };

// The flag bits go one per cleared byte: 0x03 for two bytes, 0x0F for four. The brake and pick
// members set the edit mark on qx-3794wu but on none of the other models listed, whereas the
// separator member sets it even on qx-8734, where it clears nothing.
INSTANTIATE_TEST_SUITE_P(
    Models, Resets,
    ::testing::Values(
        ResetCase{"BrakeZavrin3", "qx-3794wu", Brake, {124, 125}, &g_qx3794modFlags, 22, 0x03, 1},
        ResetCase{"BrakeTolvekMe2", "qx-3884wu", Brake, {62, 63}, &g_qx3884modFlags, 27, 0x03, 0},
        ResetCase{"BrakeHestral", "Qx-6544wu", Brake, {62, 63}, nullptr, 0, 0, 0},
        ResetCase{"BrakeVerno", "qx-6476wu", Brake, {0, 1, 2, 3}, nullptr, 0, 0, 0},
        ResetCase{"BrakeNS344", "Vandrell NS344", Brake, {400, 401, 402, 403, 404, 405, 406, 407}, nullptr, 0, 0, 0},
        ResetCase{"BrakeVandrellN", "Vandrell N7944", Brake, {61, 124, 125}, nullptr, 0, 0, 0},
        ResetCase{"BrakeNurvio", "qx-244L", Brake, {388, 389, 390, 391}, &g_RTOSmodFlags, 39, 0x0F, 0},
        ResetCase{"BrakeRtos", "qx-8734", Brake, {400, 401, 402, 403}, &g_RTOSmodFlags, 40, 0x0F, 0},
        ResetCase{"BrakeOld", "qx-1554wu", Brake, {109, 110, 111}, nullptr, 0, 0, 0},
        ResetCase{"BrakeNV77", "NV-7704", Brake, {60, 61}, nullptr, 0, 0, 0},
        ResetCase{"BrakeUnknown", "qx-9999", Brake, {}, nullptr, 0, 0, 0},
        ResetCase{"PickZavrin3", "qx-3794wu", Pick, {60, 61}, &g_qx3794modFlags, 21, 0x03, 1},
        ResetCase{"PickVerno", "qx-6476wu", Pick, {84, 85, 86, 87}, nullptr, 0, 0, 0},
        ResetCase{"PickEO644", "Vandrell eO644", Pick, {}, nullptr, 0, 0, 0},
        ResetCase{"PickVandrellN", "Vandrell N7644", Pick, {48, 49, 60}, nullptr, 0, 0, 0},
        ResetCase{"PickTolvekMe2", "qx-3384wu", Pick, {60, 61}, &g_qx3884modFlags, 28, 0x03, 0},
        ResetCase{"PickCapitalQOnly", "qx-1554wu", Pick, {}, nullptr, 0, 0, 0},
        ResetCase{"PickRtos", "qx-8734", Pick, {404, 405, 406, 407}, &g_RTOSmodFlags, 41, 0x0F, 0},
        ResetCase{"SeparatorFendri", "qx-8544", Separator, {70, 71}, nullptr, 0, 0, 1},
        ResetCase{"SeparatorPellax", "qx-2244", Separator, {396, 397, 398, 399}, &g_RTOSmodFlags, 42, 0x0F, 1},
        ResetCase{"SeparatorOther", "qx-8734", Separator, {}, nullptr, 0, 0, 1}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

// The cleaning counter shares its high byte with a message bit, so 0x85 must become 0x80, not 0.
// Clearing the whole byte would lose the message state along with the count.
TEST_F(MarlixTest, CleaningResetKeepsTheMessageBit) {
    struct Case {
        const char* model;
        ModFlags* flags;
        int k;
        uint8_t bits;
    } cases[] = {{"Qx-6564wu", &g_qx6544modFlags, 2, 0x05},
                 {"qx-3244wu", &g_qx3244modFlags, 2, 0x05},
                 {"qx-3884wu", &g_qx3884modFlags, 11, 0x05}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Scanner(c.model));
        CMarlixInfo info;
        g_byEEPData[48] = 0x12;
        g_byEEPData[49] = 0x85;
        info.OnConsumptionReset7();
        EXPECT_EQ(g_byEEPData[48], 0) << c.model;
        EXPECT_EQ(g_byEEPData[49], 0x80) << c.model;
        // The mask checks that the expected marks are present and tolerates others in the same
        // byte.
        EXPECT_EQ((*c.flags)[c.k] & c.bits, c.bits) << c.model;
    }
    ASSERT_TRUE(Scanner("qx-8734"));
    CMarlixInfo info;
    std::memset(g_byEEPData + 424, 0xFF, 4);
    info.OnConsumptionReset7();
    EXPECT_EQ(g_byEEPData[424], 0x80);
    // The OR of the three low bytes is 0 just when all of them are 0.
    EXPECT_EQ(g_byEEPData[425] | g_byEEPData[426] | g_byEEPData[427], 0);
    EXPECT_EQ(g_RTOSmodFlags[24], 0x1E);
}

TEST_F(MarlixTest, InkResetRequestsTheClearOnQualifyingModels) {
    ASSERT_TRUE(Scanner("qx-8734"));
    CMarlixInfo().OnConsumptionReset3();
    EXPECT_EQ(g_CDevSetCtrl.InkResetRequested(), 1);
    EXPECT_EQ(g_bDevSetEdit, 1);
    // The ink request lives in the settings model, so without this reset the first scanner's
    // request would still be there when the second is checked.
    ResetSettingsModelForTesting();
    g_bDevSetEdit = 0;
    ASSERT_TRUE(Scanner("qx-244L"));
    CMarlixInfo().OnConsumptionReset3();
    EXPECT_EQ(g_CDevSetCtrl.InkResetRequested(), 0);
    EXPECT_EQ(g_bDevSetEdit, 0);
}

// The argument goes in as minutes and comes back as the code that was sent. From 0x80 up the code
// counts five-minute steps: 240 minutes is 48 steps, 0xB0. Three minutes is raised to the model's
// lowest step, 0x81 or 0x83. With PowerSaving 1, ten minutes is sent unchanged as 0x0A, while 240
// still takes the step form.
TEST_F(MarlixTest, LongTimerCodesAndResults) {
    struct Case {
        const char* model;
        int powerSaving;
        unsigned short minutes;
        const char* byte6;
        unsigned short after;
    } cases[] = {{"qx-8734", 0, 3, "81", 0x81},     {"qx-1694wu", 0, 3, "83", 0x83}, {"qx-8734", 0, 15, "83", 0x83},
                 {"qx-1694wu", 0, 15, "83", 0x83},  {"qx-8734", 1, 10, "0A", 10},    {"qx-8734", 1, 240, "B0", 0xB0},
                 {"qx-1694wu", 0, 240, "B0", 0xB0}};
    for (const Case& c : cases) {
        dev().xmlSettings["PowerSaving"] = c.powerSaving;
        ASSERT_TRUE(Scanner(c.model));
        CMarlixInfo info;
        calls().clear();
        // The call overwrites its argument, so a copy keeps the row's own minutes for the failure
        // message.
        unsigned short minutes = c.minutes;
        EXPECT_EQ(info.ModeSelect_LongTimer(c.model, &minutes), 1);
        EXPECT_EQ(minutes, c.after) << c.model << " " << c.minutes;
        EXPECT_EQ(dev().CallsOf("wendlwc_ModeSelect_LongTimer"),
                  std::vector<std::string>{std::string("wendlwc_ModeSelect_LongTimer(") + c.model +
                                           ", 00 00 00 00 34 06 " + c.byte6 + " 00 00 00 00 00)"});
    }
    dev().xmlSettings["PowerSaving"] = 0;
    ASSERT_TRUE(Scanner("qx-8734"));
    unsigned short minutes = 30;
    // -4 counts as success and -3 as failure. A library without the function also answers 1, so a
    // result of 1 does not prove that the device took the page.
    dev().Script("wendlwc_ModeSelect_LongTimer", {-4, -3});
    EXPECT_EQ(ModeSelect_LongTimer(const_cast<char*>("qx-8734"), &minutes), 1);
    EXPECT_EQ(ModeSelect_LongTimer(const_cast<char*>("qx-8734"), &minutes), 0);
    HideWendlNameForTesting("wendlwc_ModeSelect_LongTimer");
    EXPECT_EQ(ModeSelect_LongTimer(const_cast<char*>("qx-8734"), &minutes), 1);
    EXPECT_EQ(g_bDevSetEdit, 0) << "the long timer never marks the image";
}

// Three minutes is stored as 0x80 (no full step) with PowerSaving 0 and as plain 0x03 with
// PowerSaving 1, but twenty minutes becomes 0x84 even then. The Verno row has no byte to write:
// the call still returns 1 and leaves the image alone.
TEST_F(MarlixTest, SleepTimeInTheImage) {
    struct Case {
        const char* model;
        int powerSaving;
        unsigned minutes;
        int byte;
        uint8_t value;
        int edit;
    } cases[] = {{"qx-3794wu", 0, 3, 64, 0x80, 1},   {"qx-3794wu", 1, 3, 64, 0x03, 1},
                 {"qx-3794wu", 1, 20, 64, 0x84, 1},  {"qx-8734", 0, 115, 298, 0x97, 0},
                 {"qx-3884wu", 0, 30, 328, 0x86, 0}, {"qx-6476wu", 0, 30, -1, 0, 0}};
    for (const Case& c : cases) {
        dev().xmlSettings["PowerSaving"] = c.powerSaving;
        ASSERT_TRUE(Scanner(c.model));
        CMarlixInfo info;
        std::memset(g_byEEPData, 0x11, sizeof g_byEEPData);
        g_bDevSetEdit = 0;
        // The extra bit above the low 16 must not affect the stored code; the expected values are
        // those of the plain minutes.
        EXPECT_EQ(info.SetPowerSavingEEPROM(c.minutes | 0x10000), 1);
        for (int n = 0; n < 512; ++n) {
            EXPECT_EQ(g_byEEPData[n], n == c.byte ? c.value : 0x11) << c.model << " byte " << n;
        }
        EXPECT_EQ(g_bDevSetEdit, c.edit) << c.model;
        for (int k = 0; k < 68; ++k) ASSERT_EQ(g_RTOSmodFlags[k], 0) << "no mark for byte 298";
    }
}

// The member sets the edit mark when the stored code changes, while the export sets it after a
// successful call even if nothing changed. A caller of the member therefore cannot rely on the
// mark to learn that the call succeeded.
TEST_F(MarlixTest, PowerOffAndLowPowerSettings) {
    ASSERT_TRUE(Scanner("qx-8714", {{230, 0x08}}));
    {
        CMarlixInfo info;
        g_bDevSetEdit = 0;
        EXPECT_EQ(info.SetPowerOffTime(0x08), 1);
        EXPECT_EQ(g_bDevSetEdit, 0) << "already stored";
        EXPECT_EQ(info.SetPowerOffTime(0x10), 1);
        EXPECT_EQ(g_byEEPData[230], 0x10);
        EXPECT_EQ(g_bDevSetEdit, 1);
    }
    g_bDevSetEdit = 0;
    EXPECT_EQ(SetPowerOffTime(0x10), 1);
    EXPECT_EQ(g_bDevSetEdit, 1) << "the export marks the image whatever changed";

    ASSERT_TRUE(Scanner("qx-6864wu"));  // no power-off byte
    g_bDevSetEdit = 0;
    // On a model without the byte the export reports 0 and must not mark the image, as nothing was
    // stored.
    EXPECT_EQ(SetPowerOffTime(0x10), 0);
    EXPECT_EQ(g_bDevSetEdit, 0);

    ASSERT_TRUE(Scanner("qx-8734"));
    g_CDevSetCtrl.SetModified(0);
    EXPECT_EQ(OnPowerDownLowMode(1), 1);
    // The argument maps straight to bit 0x02 of byte 220: 1 sets it and 0 clears it.
    EXPECT_EQ(g_byEEPData[220] & 0x02, 0x02) << "low power is the cleared setting";
    EXPECT_EQ(g_CDevSetCtrl.IsSettingChanged(), 1);
    EXPECT_EQ(g_RTOSmodFlags[20] & 0x08, 0x08);
    EXPECT_EQ(OnPowerDownLowMode(0), 1);
    EXPECT_EQ(g_byEEPData[220] & 0x02, 0);
}

// This model has no counters to clear, and the brake member leaves the edit mark alone on it, so
// the mark seen here comes from the exported function itself.
TEST_F(MarlixTest, ResetExportsAlwaysMarkTheImage) {
    for (void (*reset)(void) : {OnResetAfterCleaning, OnResetBrake, OnResetPick, OnResetRemaink, OnResetSeparator}) {
        ASSERT_TRUE(Scanner("qx-9999"));
        g_bDevSetEdit = 0;
        reset();
        EXPECT_EQ(g_bDevSetEdit, 1);
    }
    // After exitlibrary there is no active device, so the exports must return early: the reset
    // leaves the mark at 0 and GetMarlixInfo answers 0.
    exitlibrary();
    g_bDevSetEdit = 0;
    OnResetBrake();
    EXPECT_EQ(g_bDevSetEdit, 0) << "no active device, nothing done";
    MarlixInfoRecord r;
    EXPECT_EQ(GetMarlixInfo(&r), 0);
}

}  // namespace
}  // namespace korb::testing
