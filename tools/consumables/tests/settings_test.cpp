// The set and clear options over the stub libraries: acceptance, value
// rules and messages, the actions' calls and results.
#include <string>
#include <vector>

#include "stub_libraries.h"

namespace consumables::testing {
namespace {

// Runs the tool with whole command lines against the stub libraries and checks the printed text,
// the exit status and the calls that change the scanner. Run gives back text and status as an
// Outcome, and Writes picks the changing calls out of the stub's log in their order. An
// unrecognized option ends with 3 and an invalid value with 2, both before anything is written; a
// failed write ends with 6. Loops that compare Writes clear the log before each case, so that a
// case sees just its own calls.
class Settings : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        FillFeederScanner(Stub().marlix);
        Stub().marlix.nSleepValue = 6;
        Stub().offsets.offsetsSupported = 1;
        Stub().devices = {"qx-8734:001:002"};
    }
    // The calls the actions made to the settings library, in order.
    static std::vector<std::string> Writes() {
        // rfind with position 0 matches at the start of the text and nowhere else, so this is a
        // prefix test. A changing call logged under another prefix would be missed here, and tests
        // that expect no writes would still pass.
        std::vector<std::string> out;
        for (const std::string& c : Stub().calls) {
            if (c.rfind("Set", 0) == 0 || c.rfind("Mode", 0) == 0 || c.rfind("OnReset", 0) == 0 ||
                c.rfind("OnPower", 0) == 0)
                out.push_back(c);
        }
        return out;
    }
};

const std::string kOk = "dravoconsumables: Set successfully\n";

// The message holds just the "from 17 to 15" part; the test puts the option name around it. An
// empty one means the value was taken as given.
struct SleepCase {
    std::string value;
    std::string message;  // empty: none
    int stored;
};

// None of the results equals the current 30 minutes, so each case has to send something. The
// minutes go to the mode page first, then to the EEPROM record, and SetEEPROMData comes last to
// write that record.
TEST_F(Settings, SleepTimerIsKeptInTheLimitsInStepsOfFive) {
    for (const SleepCase& c : {SleepCase{"17", "from 17 to 15", 15}, SleepCase{"3", "from 3 to 5", 5},
                               SleepCase{"61", "from 61 to 60", 60}, SleepCase{"60", "", 60}}) {
        ResetRunStateForTesting();
        Stub().calls.clear();
        const Outcome r = Run({"--sleeptimer", c.value});
        const std::string message =
            c.message.empty() ? "" : "dravoconsumables: rounded value of --sleeptimer " + c.message + "\n";
        EXPECT_EQ(r.out, message + kOk) << c.value;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Writes(), (std::vector<std::string>{"ModeSelect_LongTimer " + std::to_string(c.stored),
                                                      "SetPowerSavingEEPROM " + std::to_string(c.stored),
                                                      "SetEEPROMData"}))
            << c.value;
    }
}

// The fixture's sleep value 6 stands for 30 minutes, in steps of five. A value that is already set
// still reports success.
TEST_F(Settings, SleepTimerAtTheCurrentValueSendsNothing) {
    const Outcome r = Run({"--sleeptimer", "30"});
    EXPECT_EQ(r.out, kOk);
    EXPECT_TRUE(Writes().empty());
}

// The mode page leaves its code in the minutes it was handed; the EEPROM
// gets the option's minutes.
TEST_F(Settings, TheEepromGetsTheMinutesNotTheModePageCode) {
    // The stub puts 130 in place of the minutes it is handed, so reusing that variable for the
    // second call would show up as SetPowerSavingEEPROM 130.
    Stub().modeSelectCode = 130;
    Run({"--sleeptimer", "15"});
    EXPECT_EQ(Writes()[1], "SetPowerSavingEEPROM 15");
}

// active and hours are the scanner's state before the run, with hours as a code: 0 to 3 for 1, 2,
// 4 and 8 hours.
struct PowerOffCase {
    bool active;
    uint32_t hours;
    std::string word;
    std::string byte;  // empty: nothing sent
};

// Each duration has its own bit, 0x04 shifted left by the code: 1 hour is 0x04 and 8 hours 0x20.
// Switching off keeps the bit of the stored duration and adds 0x80, so code 1 gives 0x88. Nothing
// is sent if the state is already the wanted one, but an inactive scanner gets 0x08 for 2 hours
// even when that duration is stored. Upper and lower case are the same.
TEST_F(Settings, PowerOffByte) {
    for (const PowerOffCase& c :
         {PowerOffCase{true, 0, "inactive", "0x84"}, PowerOffCase{true, 1, "inactive", "0x88"},
          PowerOffCase{true, 2, "inactive", "0x90"}, PowerOffCase{true, 3, "inactive", "0xa0"},
          PowerOffCase{false, 1, "inactive", ""}, PowerOffCase{true, 1, "2-hours", ""},
          PowerOffCase{true, 1, "2-HOURS", ""}, PowerOffCase{false, 1, "2-hours", "0x08"},
          PowerOffCase{true, 0, "8-hours", "0x20"}, PowerOffCase{true, 0, "4-hours", "0x10"},
          PowerOffCase{true, 3, "1-Hour", "0x04"}}) {
        ResetRunStateForTesting();
        Stub().calls.clear();
        Stub().marlix.bPowerOffActive = c.active;
        Stub().marlix.nPowerOffHours = c.hours;
        const Outcome r = Run({"--power-off", c.word});
        EXPECT_EQ(r.out, kOk) << c.word;
        const std::vector<std::string> sent =
            c.byte.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"SetPowerOffTime " + c.byte, "SetEEPROMData"};
        EXPECT_EQ(Writes(), sent) << c.active << " " << c.hours << " " << c.word;
    }
}

// option is the text the message quotes: the option alone if its value was a separate word, the
// whole word if it was joined with "=".
struct InvalidCase {
    std::vector<std::string> words;
    std::string option;
};

TEST_F(Settings, InvalidWordsEndWithTwoBeforeAnythingIsWritten) {
    // The flatbed here and the pad label below make the options themselves acceptable, so the
    // status is 2 for the value and not 3 for the option. The last case puts a valid clear before
    // the bad value to show that the clear does not run either.
    Stub().offsets.hasFlatbed = 1;
    for (const InvalidCase& c : {InvalidCase{{"--power-off", "2hours"}, "--power-off"},
                                 InvalidCase{{"--power-consumption", "lowest"}, "--power-consumption"},
                                 InvalidCase{{"--adf-magnification-adjustment", "1,5"}, "--adf-magnification-adjustment"},
                                 InvalidCase{{"--sleeptimer", "15m"}, "--sleeptimer"},
                                 InvalidCase{{"--pad-clear", "--flatbed-offset-main=x"}, "--flatbed-offset-main=x"}}) {
        ResetRunStateForTesting();
        Stub().calls.clear();
        Stub().marlix.pszRollerLabel = "Pad:";
        const Outcome r = Run(c.words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "dravoconsumables: setting of option " + c.option + " failed(Invalid argument)\n");
        EXPECT_TRUE(Writes().empty());
    }
}

struct OffsetCase {
    std::string device;
    int deviceType;
    bool noMultiModel;
    std::string value;
    std::string message;  // empty: none
    int stored;
};

// The upper limit is 4 or 6, and either the model name or the device type can raise it: 1002, 1003
// and 1006 do, 1001 does not. The lower limit is -4 in the case that goes below it. A value at the
// limit, such as 6 for type 1002, passes without a message.
TEST_F(Settings, FeederOffsetsUpToTheModelsLimit) {
    for (const OffsetCase& c :
         {OffsetCase{"qx-8734:001:002", 0, false, "9", "from 9 to 4", 4},
          OffsetCase{"qx-8734:001:002", 0, false, "-9", "from -9 to -4", -4},
          OffsetCase{"qx-8844:001:002", 0, false, "9", "from 9 to 6", 6},
          OffsetCase{"qx-8734:001:002", 1002, false, "6", "", 6},
          OffsetCase{"qx-8734:001:002", 1003, false, "7", "from 7 to 6", 6},
          OffsetCase{"qx-8734:001:002", 1006, false, "6", "", 6},
          OffsetCase{"qx-8734:001:002", 1001, false, "6", "from 6 to 4", 4}}) {
        ResetRunStateForTesting();
        Stub().calls.clear();
        Stub().devices = {c.device};
        Stub().multiModel.iDevType = c.deviceType;
        const Outcome r = Run({"--adf-back-offset-main", c.value});
        const std::string message =
            c.message.empty() ? "" : "dravoconsumables: rounded value of --adf-back-offset-main " + c.message + "\n";
        EXPECT_EQ(r.out, message + kOk) << c.device << " " << c.deviceType << " " << c.value;
        EXPECT_EQ(Stub().lastOffsets.feederBackMain, c.stored);
    }
    qor_command_info info = {};
    // Without the multi-model record the limit has to come from the device name alone, and the
    // lookup must cope with the null pointer.
    g_tpMultiModelInfo = nullptr;
    EXPECT_EQ(GetOffsetMax("qx-8734:001:002"), 4) << "no multi-model record";
    EXPECT_EQ(GetOffsetMax("qx-2244F:001:002"), 6);
    (void)info;
}

// The first scanner allows 6 for its other feeder offsets, so a result of 4 shows that end of page
// has a limit of its own.
TEST_F(Settings, EndOfPageAndReturnPathOffsetsStopAtFour) {
    Stub().offsets.endOfPageSupported = 1;
    Stub().devices = {"qx-8844:001:002"};
    Outcome r = Run({"--adf-front-offset-end-of-page", "6"});
    EXPECT_EQ(r.out, "dravoconsumables: rounded value of --adf-front-offset-end-of-page from 6 to 4\n" + kOk);
    EXPECT_EQ(Stub().lastOffsets.endOfPageFront, 4);
    ResetRunStateForTesting();
    Stub().devices = {"qx-244L:001:002"};
    Stub().offsets.returnPathModel = 1;
    r = Run({"--return-back-offset-sub", "5", "--u-turn-front-offset-main=-2"});
    EXPECT_EQ(r.out, "dravoconsumables: rounded value of --return-back-offset-sub from 5 to 4\n" + kOk);
    EXPECT_EQ(Stub().lastOffsets.returnBackSub, 4);
    // U-turn offsets are stored in the feeder fields, so this option ends up in feederFrontMain.
    // The -2 is within the limits and adds no message.
    EXPECT_EQ(Stub().lastOffsets.feederFrontMain, -2);
}

struct MagnificationCase {
    std::string value;
    std::string message;
    int stored;
};

// Values are turned into tenths before the limit of 31 is applied, so 3.5 becomes 35 and then 31,
// and the message shows -4 as -4.0. Rounding to a tenth is silent: 1.25 is stored as 13 without a
// message.
TEST_F(Settings, MagnificationsInTenths) {
    for (const MagnificationCase& c :
         {MagnificationCase{"3.5", "from 3.5 to 3.1", 31}, MagnificationCase{"-4", "from -4.0 to -3.1", -31},
          MagnificationCase{"1.25", "", 13}, MagnificationCase{"0.04", "", 0}}) {
        ResetRunStateForTesting();
        const Outcome r = Run({"--adf-magnification-adjustment", c.value});
        const std::string message =
            c.message.empty() ? ""
                              : "dravoconsumables: rounded value of --adf-magnification-adjustment " + c.message + "\n";
        EXPECT_EQ(r.out, message + kOk) << c.value;
        EXPECT_EQ(Stub().lastOffsets.feederMagnification, c.stored) << c.value;
    }
}

struct AcceptCase {
    std::string device;
    int deviceType;
    std::string rollerLabel;
    std::vector<std::string> words;
    bool accepted;
};

// A clear option must match the label the scanner reports, lower-cased and joined with dashes:
// "Roller Set:" allows --roller-set-clear. Offset options depend on the model's paths, so the
// return-path model takes u-turn and refuses adf.
TEST_F(Settings, WhatEachScannerAccepts) {
    for (const AcceptCase& c :
         {AcceptCase{"qx-8734:001:002", 0, "Pad:", {"--brake-roller-clear"}, false},
          AcceptCase{"qx-8734:001:002", 0, "Pad:", {"--pad-clear"}, true},
          AcceptCase{"qx-8734:001:002", 0, "Roller Set:", {"--roller-set-clear"}, true},
          AcceptCase{"other:001:002", 1001, "Pad:", {"--remaining-ink-clear"}, true},
          AcceptCase{"qx-8014:001:002", 0, "Pad:", {"--remaining-ink-clear"}, false},
          AcceptCase{"qx-8734:001:002", 0, "Pad:", {"--u-turn-front-offset-main", "1"}, false},
          AcceptCase{"qx-244L:001:002", 0, "Pad:", {"--u-turn-front-offset-main", "1"}, true},
          AcceptCase{"qx-244L:001:002", 0, "Pad:", {"--adf-front-offset-main", "1"}, false},
          AcceptCase{"qx-144M:001:002", 0, "Pad:", {"--adf-magnification-adjustment", "1"}, false},
          AcceptCase{"qx-8844N:001:002", 0, "Pad:", {"--adf-back-offset-sub", "1"}, false},
          AcceptCase{"qx-8844N:001:002", 0, "Pad:", {"--adf-front-offset-sub", "1"}, true},
          AcceptCase{"qx-8734:001:002", 0, "Pad:", {"--flatbed-offset-main", "1"}, false}}) {
        ResetRunStateForTesting();
        Stub().calls.clear();
        Stub().devices = {c.device};
        Stub().multiModel.iDevType = c.deviceType;
        Stub().marlix.pszRollerLabel = c.rollerLabel.c_str();
        // Every case has an imprinter in the record, so a refused ink clear is down to the model
        // or device type.
        Stub().marlix.bImprinter = 1;
        const Outcome r = Run(c.words);
        EXPECT_EQ(r.status, c.accepted ? 0 : 3) << c.device << " " << c.words[0] << "\n" << r.out;
        if (!c.accepted) {
            EXPECT_EQ(r.out, "dravoconsumables: unrecognized option '" + c.words[0] + "'\n");
            EXPECT_TRUE(Writes().empty());
        }
    }
}

// The first clear is valid for this label. It must still not run, because all options are checked
// before the first action starts.
TEST_F(Settings, ARefusedSecondClearClearsNothing) {
    Stub().marlix.pszRollerLabel = "Pad:";
    const Outcome r = Run({"--pad-clear", "--roller-set-clear"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "dravoconsumables: unrecognized option '--roller-set-clear'\n");
    EXPECT_TRUE(Writes().empty());
}

// The clears are collected first and then run in a fixed order, whatever their order on the
// command line. The repeated brake clear resets once, and a single SetEEPROMData covers all three.
TEST_F(Settings, ClearsAddUpAndRunInTheirOrder) {
    Stub().marlix.pszSeparatorLabel = "Separator Roller:";
    const Outcome r =
        Run({"--separator-roller-clear", "--brake-roller-clear", "--after-cleaning-clear", "--brake-roller-clear"});
    EXPECT_EQ(r.out, kOk);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"OnResetAfterCleaning", "OnResetBrake", "OnResetSeparator",
                                                  "SetEEPROMData"}));
}

// Mended: -5 means the ink clear and the restart after the write did not run.
TEST_F(Settings, OnlyWrittenOrNothingToWriteCountsAsSuccess) {
    for (int result : {0, 1, -1, -5}) {
        ResetRunStateForTesting();
        Stub().setEepromResult = result;
        const Outcome r = Run({"--after-cleaning-clear"});
        const bool ok = result == 0 || result == 1;
        EXPECT_EQ(r.status, ok ? 0 : 6) << result;
        EXPECT_EQ(r.out, ok ? kOk : kNotConnected) << result;
    }
}

// Mended: 2 (a pending condition, nothing written) fails and the saved
// offsets are written back, as for 0.
TEST_F(Settings, AnOffsetWriteThatDidNotHappenIsAFailure) {
    for (int result : {0, 2}) {
        ResetRunStateForTesting();
        Stub().calls.clear();
        Stub().offsets.feederFrontMain = 1;
        // The results are used up in order: the first for the new offsets, the 1 for writing the
        // saved ones back. The number in the logged call is the front main offset, so 3 is the
        // attempt and 1 the restored value.
        Stub().setOffsetResults = {result, 1};
        const Outcome r = Run({"--adf-front-offset-main", "3"});
        EXPECT_EQ(r.status, 6) << result;
        EXPECT_EQ(r.out, kNotConnected);
        EXPECT_EQ(Writes(), (std::vector<std::string>{"SetOffSetData 3", "SetOffSetData 1"})) << result;
    }
}

// The sleep timer runs before the power-off although it is given after it. Its failure leaves out
// both its own SetEEPROMData and the whole power-off step.
TEST_F(Settings, AFailingSleepTimerWriteStopsThePowerOff) {
    Stub().powerSavingResult = 0;
    const Outcome r = Run({"--power-off", "inactive", "--sleeptimer", "15"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, kNotConnected);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"ModeSelect_LongTimer 15", "SetPowerSavingEEPROM 15"}));
}

// The order is fixed: sleep timer, power consumption, power-off, clears, offsets. Each step but
// the offsets ends with its own SetEEPROMData. Low power is off beforehand so that LOW is a real
// change. The last call logs 0 because the front sub offset was set and the logged number is the
// front main one.
TEST_F(Settings, PowerConsumptionAndEverythingInItsOrder) {
    Stub().marlix.bLowPower = 0;
    const Outcome r = Run({"--after-cleaning-clear", "--power-consumption", "LOW", "--power-off", "8-hours",
                           "--sleeptimer", "20", "--adf-front-offset-sub", "1"});
    EXPECT_EQ(r.out, kOk);
    EXPECT_EQ(Writes(), (std::vector<std::string>{"ModeSelect_LongTimer 20", "SetPowerSavingEEPROM 20",
                                                  "SetEEPROMData", "OnPowerDownLowMode 1", "SetEEPROMData",
                                                  "SetPowerOffTime 0x20", "SetEEPROMData", "OnResetAfterCleaning",
                                                  "SetEEPROMData", "SetOffSetData 0"}));
}

}  // namespace
}  // namespace consumables::testing
