// The printouts from hand-filled records: information, help and version.
#include <string>

#include "stub_libraries.h"

namespace consumables::testing {
namespace {

// Fills the stub library's records by hand, runs the information, help and version printouts on
// them and compares the captured text. SetUp prepares a feeder scanner with offsets; a test then
// changes the few fields it is about and calls Info or Help with a device name. The name, or the
// device type in the stub, picks the model rules, while the records supply the numbers. A second
// Info or Help run in one test comes after ResetRunStateForTesting, which leaves the values set in
// the stub's records in place.
class Printout : public ToolTest {
protected:
    // The base SetUp and FillFeederScanner run first, so that the single values set below stand
    // over whatever those two put in.
    void SetUp() override {
        ToolTest::SetUp();
        MarlixInfoRecord& m = Stub().marlix;
        FillFeederScanner(m);
        m.nFeederTotal = 12345;
        m.nCleaningCount = 40;
        m.bCleaningDue = 1;
        m.nRollerCount = 195312;
        m.bRollerNear = 1;
        m.nPickRollerCount = 1000;
        m.bPickRollerLimit = 1;
        m.bImprinter = 1;
        m.nInkRemaining = 50;
        m.nSleepValue = 3;
        m.bLowPower = 1;
        qor_dev_info& d = Stub().devInfo;
        std::strcpy(d.product_id, "qx-8734");
        std::strcpy(d.product_revision, "0207");
        std::strcpy(d.revision_sdc, "S001");
        std::strcpy(d.revision_mdc, "M002");
        std::strcpy(d.initial_use, "25/12/31");
        std::strcpy(d.serial_number, "ABCK123456");
        OffsetData& o = Stub().offsets;
        o.offsetsSupported = 1;
        o.feederFrontMain = -3;
        o.feederFrontSub = 2;
        o.feederMagnification = -15;
    }
    // info_.device points into the string held by the stub's list and is no copy, so the list must
    // not be replaced before the printout is done.
    std::string Info(const std::string& device) {
        Stub().devices = {device};
        info_.device = Stub().devices[0].data();
        return Printed([this] { ShowInfo(&info_); });
    }
    std::string Help(const std::string& device) {
        Stub().devices = {device};
        info_.device = Stub().devices[0].data();
        return Printed([this] { ShowHelpList(&info_); });
    }
    qor_command_info info_ = {};
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole text is compared, so tabs and line order count. The marks come from flags and not from
// the counts: (*) from bCleaningDue and bRollerNear, (**) from bPickRollerLimit. The sleep value
// counts steps of five minutes, so 3 prints as 15 Minutes. Offsets print as the stored number of
// half millimetres, and the magnification is held in tenths of a percent, so -15 prints as -1.5%.
TEST_F(Printout, InformationOfAFeederScanner) {
    EXPECT_EQ(Info("qx-8734:001:002"),
              "Device Info:\n"
              " Product Identification:\tqx-8734\n"
              " Product Revision:\t\t0207\n"
              " Initial Use:\t\t\t25/12/31\n"
              " Serial Number:\t\t\tABCK123456\n"
              "Device Setting:\n"
              " Total Count (ADF):\t\t12345 Sheets\n"
              " After cleaning:\t\t40 Sheets(*)\n"
              " Brake Roller:\t\t\t195312 Sheets(*)\n"
              " Pick Roller:\t\t\t1000 Sheets(**)\n"
              " Remaining Ink:\t\t\t50%\n"
              " Power saving:\t\t\t15 Minutes\n"
              " Power Consumption:\t\tlow\n"
              " Power off:\t\t\t2 Hours\n"
              "Offset Setting:\n"
              " ADF(front):\t\n"
              "  Main:\t\t\t\t-3*0.5mm\n"
              "  Sub:\t\t\t\t2*0.5mm\n"
              " ADF(back):\t\n"
              "  Main:\t\t\t\t0*0.5mm\n"
              "  Sub:\t\t\t\t0*0.5mm\n"
              "Vertical magnification adjustment:\n"
              " ADF:\t\t\t\t-1.5%\n");
}

// On this model the feeder fields are printed under U-turn and the return fields under Return,
// which is why the -3 and -15 from SetUp appear in the U-turn lines. The flatbed counter supplies
// the Return count.
TEST_F(Printout, ReturnPathModelNamesItsPaths) {
    Stub().marlix.bFlatbedCounter = 1;
    Stub().marlix.nFlatbedTotal = 7;
    Stub().offsets.returnFrontMain = 1;
    Stub().offsets.returnMagnification = 31;
    const std::string out = Info("qx-244L:001:002");
    EXPECT_TRUE(Has(out, " Total Count (U-turn):\t\t12345 Sheets\n Total Count (Return):\t\t7 Sheets\n")) << out;
    EXPECT_TRUE(Has(out, " U-turn(front):\t\n  Main:\t\t\t\t-3*0.5mm\n")) << out;
    EXPECT_TRUE(Has(out, " U-turn(back):\t\n")) << out;
    EXPECT_TRUE(Has(out, " Return(front):\t\n  Main:\t\t\t\t1*0.5mm\n  Sub:\t\t\t\t0*0.5mm\n Return(back):\t\n")) << out;
    EXPECT_TRUE(Has(out, " U-turn:\t\t\t-1.5%\n")) << out;
    EXPECT_TRUE(Has(out, " Return:\t\t\t3.1%\n")) << out;
    // The records still hold an imprinter and 50 percent of ink from SetUp, so it is the model
    // that keeps the line out.
    EXPECT_FALSE(Has(out, "Remaining Ink")) << "not an ink model";
}

TEST_F(Printout, ModelAndTypeRules) {
    // The roller counts from SetUp are still in the record here; this model leaves both lines out
    // all the same.
    std::string out = Info("qx-144M:001:002");
    EXPECT_FALSE(Has(out, "Brake Roller")) << out;
    EXPECT_FALSE(Has(out, "Pick Roller")) << out;
    ResetRunStateForTesting();
    out = Info("qx-8844N:001:002");
    EXPECT_FALSE(Has(out, "ADF(back)")) << out;
    EXPECT_TRUE(Has(out, "ADF(front)")) << out;
    ResetRunStateForTesting();
    // The name "other" fits none of the model names used here, so the device type alone must bring
    // out the two separate revision lines.
    Stub().multiModel.iDevType = 1003;
    out = Info("other:001:002");
    EXPECT_TRUE(Has(out, " Product Revision(SDC):\t\tS001\n Product Revision(MDC):\t\tM002\n")) << out;
    ResetRunStateForTesting();
    Stub().multiModel.iDevType = 1001;
    out = Info("other:001:002");
    EXPECT_TRUE(Has(out, " Remaining Ink:\t\t\t50%\n")) << "device type 1001 has the ink line";
}

// The short label takes four tabs where "Brake Roller:" takes three, so that both numbers start in
// column 32 with tab stops of eight. With the near flag off, the (*) is gone too.
TEST_F(Printout, PadHasFourTabsAndPowerOffItsStates) {
    Stub().marlix.pszRollerLabel = "Pad:";
    Stub().marlix.bRollerNear = 0;
    Stub().marlix.nPowerOffHours = 5;
    // Without offsets the power-off line is the last one, which lets the checks below compare just
    // the end of the text: 14 characters for the label with its three tabs, 23 with "inactive" and
    // the line break.
    Stub().offsets.offsetsSupported = 0;
    std::string out = Info("qx-8734:001:002");
    EXPECT_TRUE(Has(out, " Pad:\t\t\t\t195312 Sheets\n")) << out;
    EXPECT_EQ(out.substr(out.size() - 14), " Power off:\t\t\t") << "a code outside 0-3 prints the label alone";
    ResetRunStateForTesting();
    // The hours code is still 5 from the first run, so this also shows that the inactive state is
    // looked at before the code.
    Stub().marlix.bPowerOffActive = 0;
    out = Info("qx-8734:001:002");
    EXPECT_EQ(out.substr(out.size() - 23), " Power off:\t\t\tinactive\n");
}

TEST_F(Printout, HelpOfAFeederScanner) {
    // The list is set here and not through Help, which would leave one device in it. The options
    // are those of the first device, but the closing list names both.
    Stub().devices = {"qx-8734:001:002", "qx-8724:001:003"};
    info_.device = Stub().devices[0].data();
    const std::string out = Printed([this] { ShowHelpList(&info_); });
    EXPECT_EQ(out,
              "Usage: dravoconsumables [OPTION]...\n\n"
              "-d, --device-name DEVICE      use a given scanner device\n"
              "-L, --list-devices            show available scanner devices\n"
              "-h, --help                    display this help message and exit\n"
              "-V, --version                 print version information\n\n"
              "Options specific to device 'qx-8734:001:002'\n"
              "--info\n  show the current scanner's information\n"
              "--after-cleaning-clear\n  clear the after cleaning counter\n"
              "--brake-roller-clear\n  clear the brake roller counter\n"
              "--pick-roller-clear\n  clear the pick roller counter\n"
              "--remaining-ink-clear\n  clear the remaining ink\n"
              "--sleeptimer 5..60(in steps of 5)\n"
              "  time in minutes until the internal power supply switches to sleep mode\n"
              "--power-consumption normal | low\n  further reduce power consumption\n"
              "--power-off inactive | 1-hour | 2-hours | 4-hours | 8-hours\n"
              "  time in hours until the power turn off automatically\n"
              "--adf-front-offset-main -4..4(in steps of 1)\n  set main offset of adf front\n"
              "--adf-front-offset-sub -4..4(in steps of 1)\n  set sub offset of adf front\n"
              "--adf-back-offset-main -4..4(in steps of 1)\n  set main offset of adf back\n"
              "--adf-back-offset-sub -4..4(in steps of 1)\n  set sub offset of adf back\n"
              "--adf-magnification-adjustment -3.1..3.1(in steps of 0.1)\n  set magnification adjustment of adf\n"
              "\nList of available devices:\n    qx-8734:001:002\n    qx-8724:001:003\n");
}

// The option names follow the printed path names: u-turn replaces adf, and return options are
// added behind them. The limits are checked as part of the text and stay at -4..4.
TEST_F(Printout, HelpOfTheReturnPathModel) {
    const std::string out = Help("qx-244L:001:002");
    EXPECT_TRUE(Has(out, "--u-turn-front-offset-main -4..4(in steps of 1)\n  set main offset of U-turn(front)\n"
                         "--u-turn-front-offset-sub -4..4(in steps of 1)\n  set sub offset of U-turn(front)\n"
                         "--return-front-offset-main -4..4(in steps of 1)\n  set main offset of Return(front)\n"))
        << out;
    EXPECT_TRUE(Has(out, "--return-back-offset-sub -4..4(in steps of 1)\n  set sub offset of Return(back)\n"
                         "--u-turn-magnification-adjustment -3.1..3.1(in steps of 0.1)\n"
                         "  set magnification adjustment of U-turn\n"
                         "--return-magnification-adjustment -3.1..3.1(in steps of 0.1)\n"
                         "  set magnification adjustment of Return\n\n"))
        << out;
    EXPECT_FALSE(Has(out, "--adf-")) << out;
}

TEST_F(Printout, HelpWithoutOffsetsEndsWithThePowerOptions) {
    Stub().offsets.offsetsSupported = 0;
    // The clear option is built from the roller label, so changing the label to "Pad:" replaces
    // --brake-roller-clear by --pad-clear.
    Stub().marlix.pszRollerLabel = "Pad:";
    const std::string out = Help("qx-8844:001:002");
    EXPECT_TRUE(Has(out, "--pad-clear\n  clear the pad counter\n")) << out;
    EXPECT_FALSE(Has(out, "--brake-roller-clear")) << out;
    EXPECT_FALSE(Has(out, "--remaining-ink-clear")) << "not an ink model";
    // Matching the last power line together with the blank line and the list heading proves that
    // nothing is printed between them.
    EXPECT_TRUE(Has(out, "  time in hours until the power turn off automatically\n\nList of available devices:\n"));
}

// For this model the upper offset limit is 6, for the feeder and the flatbed alike, while the
// lower one stays -4. The end-of-page offset keeps 4 in both directions. The back options are
// missing although the offsets record is otherwise the same.
TEST_F(Printout, HelpOffsetLimitsAndBackOptions) {
    Stub().offsets.endOfPageSupported = 1;
    Stub().offsets.hasFlatbed = 1;
    std::string out = Help("qx-8844N:001:002");
    EXPECT_TRUE(Has(out, "--adf-front-offset-main -4..6(in steps of 1)\n")) << out;
    EXPECT_TRUE(Has(out, "--adf-front-offset-end-of-page -4..4(in steps of 1)\n  set end of page of adf front\n"));
    EXPECT_FALSE(Has(out, "--adf-back-")) << out;
    EXPECT_TRUE(Has(out, "--flatbed-offset-sub -4..6(in steps of 1)\n  set sub offset of flatbed\n")) << out;
    EXPECT_TRUE(Has(out, "--flatbed-magnification-adjustment -3.1..3.1(in steps of 0.1)\n")) << out;
    ResetRunStateForTesting();
    // hasFlatbed is still set from the first run; flatbedOnly is what comes on top of it for this
    // model.
    Stub().offsets.flatbedOnly = 1;  // as the library reports the flatbed model
    out = Help("qx-144M:001:002");
    EXPECT_FALSE(Has(out, "roller-clear")) << out;
    EXPECT_FALSE(Has(out, "--adf-")) << "the flatbed model has no feeder offsets";
}

// The failed open is reported after the general options, and nothing may follow it, neither device
// options nor the device list. That is why the end of the text is compared.
TEST_F(Printout, HelpStopsAfterItsGeneralPartWhenTheOpenFails) {
    Stub().startExclusive = 0;
    const std::string out = Help("qx-8734:001:002");
    const std::string ending =
        "print version information\n\n"
        "dravoconsumables: The scanner is not connected, or may be in use by another application\n";
    // This must stop the test, because with a shorter output the unsigned subtraction below would
    // wrap around and substr would throw.
    ASSERT_GE(out.size(), ending.size());
    EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
}

// A library version is printed if it consists of three numbers, such as 2.3.14. With 4.0 or an
// empty text the tool's own DRAVO_VERSION takes its place. No reset is needed between the calls,
// as each one reads the version afresh.
TEST_F(Printout, VersionTakesOnlyThreeNumbers) {
    const std::string fallback = std::string("Consumable tool for qx Series scanner\nVersion ") + DRAVO_VERSION + "\n";
    Stub().version = "4.0";
    EXPECT_EQ(Printed([] { ShowVerInfo(); }), fallback);
    Stub().version = "2.3.14";
    EXPECT_EQ(Printed([] { ShowVerInfo(); }), "Consumable tool for qx Series scanner\nVersion 2.3.14\n");
    Stub().version = "";
    EXPECT_EQ(Printed([] { ShowVerInfo(); }), fallback);
}

}  // namespace
}  // namespace consumables::testing
