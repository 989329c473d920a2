// dravoconsumables as a user runs it: the installed program and libraries
// against simulated scanners, each run in its own namespaces. Standard
// output is compared with the expected texts in consumables/.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "dravo_paths.h"
#include "dravo_usb_ids.h"
#include "dravosim/eeprom_fixture.h"
#include "scanimage_runner.h"

namespace e2e {
namespace {

// Path of the program that RunTool starts in place of scanimage. The folder is fixed at build
// time, so SetUp checks that something executable is really there.
const std::string kTool = std::string(DRAVO_BIN_DIR) + "/dravoconsumables";
const fs::path kExpected = fs::path(CONSUMABLES_EXPECTED_DIR);
// Model, bus and address of the scanner that Qx8734 sets up: the 5 it passes to Scanner is the 005
// here. Change both together, since the holder and the name test look the device up by this text.
constexpr char kDevice[] = "qx-8734:001:005";
// Compared with standard output, not standard error, and paired with exit status 6. The tests
// expect the same pair for an unlisted name, no scanner, a held one, old firmware, a pending
// condition and a scanner lost mid-run, so the text alone does not tell these apart.
const std::string kNotConnected =
    "dravoconsumables: The scanner is not connected, or may be in use by another application\n";
const std::vector<std::string> kToolIsolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR, DRAVO_DUMP_DIR};

// Vital product data: a flatbed-less feeder with the ink cartridge fitted.
std::string InkModelExtra(const std::string& hardwareStatus = "10=32") {
    std::string vpd;
    for (int n = 0; n < 143; ++n) {
        const int byte = n == 92 ? 0x20 : n == 118 ? 0x80 : 0;
        // Two hex digits, a space and the terminating null fill the four chars exactly. Values
        // above FF would be cut short and garble the list.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        vpd += hex;
    }
    return "vpd_f0 = " + vpd + "\nhardware_status = " + hardwareStatus + "\nfirm_version = 0207\neeprom = eeprom.bin\nink = ink.bin\n";
}

// Counters with a brake roller near its end, sleep 30 minutes, power-off
// after 2 hours, and a serial number.
dravosim::EepromFixture Qx8734Eeprom() {
    dravosim::EepromFixture fixture;
    // 195312 is 02 FA F0 in hex: none of the three bytes is zero, so clearing the brake roller
    // counter shows up as three changed bytes, 401 to 403.
    fixture.RtosTotals(12345, 0).RtosRollers(195312, 1000).PowerOff(230, 0x08).SleepMinutes(298, 30);
    // In the last byte, 0x2B, the low half B is 8 + 3 for the main offset of -3 and the high half
    // is the sub offset of 2. The offsets test expects the tool to write this same value.
    fixture.Byte(0x60, 25).Byte(0x61, 12).Byte(0x62, 31).Byte(0x64, 0x01).Byte(0x65, 0xE2).Byte(0x66, 0x40)
        .Serial(92, "ABC").Serial(120, "K").Byte(53, 0x2B);  // feeder front offsets -3 and 2
    return fixture;
}

class ConsumablesE2E : public ScanimageE2E {
protected:
    void SetUp() override {
        ScanimageE2E::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here before going on.
        if (IsSkipped()) return;
        if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << kTool << " is not installed";
    }

    // The tool's libraries reach USB through libusb's own name as well.
    Result RunTool(Scanimage& scanimage, const std::vector<std::string>& args, const std::string& tag = "tool") {
        const fs::path usb = scanimage.dir() / "usb";
        fs::create_directories(usb);
        // The dynamic loader searches LD_LIBRARY_PATH by file name, so the link carries the name
        // that programs built against libusb ask for. Tests call RunTool several times in one
        // folder, and create_symlink throws if the link is already there, hence the check.
        if (!fs::is_symlink(usb / "libusb-1.0.so.0")) fs::create_symlink(DRAVOSIM_LIBRARY, usb / "libusb-1.0.so.0");
        scanimage.SetEnv("LD_LIBRARY_PATH", usb.string());
        return scanimage.Wait(scanimage.Start(args, tag, kTool.c_str()), tag);
    }

    // Puts a qx-8734 with the standard EEPROM on the bus; more is appended after its section, for
    // example a [fault] section. The ASSERT leaves only this helper, so a failed write marks the
    // test as failed but does not stop it.
    void Qx8734(Scanimage& scanimage, const std::string& more = "") {
        ASSERT_TRUE(Qx8734Eeprom().Write(scanimage.dir() / "eeprom.bin"));
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_8734, 5, "qx-8734", InkModelExtra()) + more);
    }
    static std::string Expected(const std::string& name) { return ReadAll(kExpected / name); }
};

// The expected text is the one that --info with a device name must give in
// TheNameScanimageShowsChoosesTheScanner, so a change to the report affects both tests.
TEST_F(ConsumablesE2E, NoArgumentsPrintTheFirstScannersInformation) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const Result r = RunTool(scanimage, {});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Expected("qx8734_info.txt"));
    }));
}

TEST_F(ConsumablesE2E, HelpOfTheScanner) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const Result r = RunTool(scanimage, {"--help"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Expected("qx8734_help.txt"));
    }));
}

// The help depends on the scanner connected: the same --help has its own expected text here, apart
// from that of the qx-8734.
TEST_F(ConsumablesE2E, HelpOfTheReturnPathModel) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        ASSERT_TRUE(Qx8734Eeprom().Write(scanimage.dir() / "eeprom.bin"));
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_244L, 7, "qx-244L", InkModelExtra()));
        const Result r = RunTool(scanimage, {"--help"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Expected("qx244l_help.txt"));
    }));
}

TEST_F(ConsumablesE2E, ListAndVersion) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        ASSERT_TRUE(Qx8734Eeprom().Write(scanimage.dir() / "eeprom.bin"));
        // The qx-8734 comes first in the scenario but second in the expected list, so the output
        // does not simply follow the order of the sections.
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_8734, 5, "qx-8734", InkModelExtra()) +
                           Scanner(DRAVO_USB_PID_QX_244L, 7, "qx-244L"));
        Result r = RunTool(scanimage, {"-L"}, "list");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "List of available devices:\n    qx-244L:001:007\n    qx-8734:001:005\n");
        r = RunTool(scanimage, {"-V"}, "version");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("Consumable tool for qx Series scanner\nVersion ") + CONSUMABLES_VERSION + "\n");
        // Read after both runs, so the check covers -V as well as -L.
        const std::string trace = ReadAll(scanimage.dir() / "trace.txt");
        EXPECT_EQ(trace.find("cdb"), std::string::npos) << "listing needs no device command";
    }));
}

// The name scanimage -L shows (the SANE backend's name before the device's)
// chooses the scanner as the bare name does.
TEST_F(ConsumablesE2E, TheNameScanimageShowsChoosesTheScanner) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const Result listed = scanimage.Run({"-L"}, "list");
        const std::string shown = std::string("dravo:") + kDevice;
        // Makes sure that the name given to the tool below is one scanimage really prints, quotes
        // included, and not just one built by this test.
        ASSERT_NE(listed.out.find("`" + shown + "'"), std::string::npos) << listed.out << listed.err;
        const Result r = RunTool(scanimage, {"-d", shown, "--info"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, Expected("qx8734_info.txt"));
    }));
}

TEST_F(ConsumablesE2E, UnlistedNamesAndNoScannerEndWithSix) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        // A model name without bus and address is not in the list, even though just one scanner of
        // that model is connected.
        Result r = RunTool(scanimage, {"-d", "qx-8734"}, "unlisted");
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.out, kNotConnected);
        // With an empty scenario no scanner is left on the bus. Even --version and --help then end
        // with 6, as the tool looks for a scanner before it answers them.
        scanimage.Scenario("");
        for (const char* word : {"--version", "--help"}) {
            r = RunTool(scanimage, {word}, "none");
            EXPECT_EQ(r.status, 6) << word;
            EXPECT_EQ(r.out, kNotConnected) << word;
        }
    }));
}

TEST_F(ConsumablesE2E, AScannerHeldByAnotherProgramIsNotTouched) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const pid_t holder = scanimage.StartHolder(kDevice);
        // The tool may start only once the holder has the device open; otherwise the run would
        // prove nothing about a scanner in use.
        ASSERT_EQ(ReadAll(scanimage.dir() / "holder.out"), Scanimage::kHolderOpened);
        const std::size_t before = ReadAll(scanimage.dir() / "trace.txt").size();
        const Result r = RunTool(scanimage, {});
        // Taken before the holder is killed, so that nothing from the holder's end can be counted
        // as the tool's. An equal size means that the tool added nothing to the trace.
        const std::string trace = ReadAll(scanimage.dir() / "trace.txt");
        kill(holder, SIGKILL);
        // Reaps the killed process so that it does not stay behind as a zombie.
        waitpid(holder, nullptr, 0);
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.out, kNotConnected);
        EXPECT_EQ(trace.size(), before) << trace.substr(before);
    }));
}

TEST_F(ConsumablesE2E, BootModeFirmwareIsRefused) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        ASSERT_TRUE(dravosim::EepromFixture().Write(scanimage.dir() / "eeprom.bin"));
        // Firmware version 0099 takes the place of the 0207 that InkModelExtra gives the other
        // scanners. The scanner is on the bus, yet the tool must answer as if none were connected.
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_144M, 5, "qx-144M", "firm_version = 0099\neeprom = eeprom.bin\n"));
        const Result r = RunTool(scanimage, {});
        EXPECT_EQ(r.status, 6) << r.out;
        EXPECT_EQ(r.out, kNotConnected);
    }));
}

TEST_F(ConsumablesE2E, AFailingEepromReadEndsWithSeven) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        // The fault repeats up to 1000 times, so that trying the command again does not get past
        // it. The scanner itself is found, which is why the status is 7 and not 6.
        Qx8734(scanimage, "[fault]\nkind = check\ncommand = 1C\nsense = 05 24 00\ntimes = 1000\n");
        const Result r = RunTool(scanimage, {});
        EXPECT_EQ(r.status, 7) << r.out;
        // The blanks before the line breaks belong to the expected text; an editor that trims them
        // would break the comparison.
        EXPECT_EQ(r.out, "dravoconsumables: Can not get the EEPROM data. \nThe setting of the function key can not "
                         "change. \nCheck the connection of the scanner\n");
    }));
}

TEST_F(ConsumablesE2E, WithoutTheSettingsLibraryTheFileIsNotFound) {
    const std::vector<std::string> isolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR, DRAVO_DUMP_DIR, DRAVO_LIB_DIR};
    // The library folder is covered by one holding only libwendlwatch.
    const std::string wendl = ReadAll(fs::path(DRAVO_LIB_DIR) / "libwendlwatch.so");
    EXPECT_ISOLATED(isolated, Body([this, wendl] {
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the tool starts.
        std::ofstream(fs::path(DRAVO_LIB_DIR) / "libwendlwatch.so", std::ios::binary) << wendl;
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const Result r = RunTool(scanimage, {"--info"});
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.out, "dravoconsumables: The specified file was not found\n");
    }));
}

// The set and clear options: each changes exactly its bytes of the
// simulated scanner's EEPROM file.
class ConsumablesSetE2E : public ConsumablesE2E {
protected:
    using Bytes = std::map<int, int>;  // byte -> value after the run
    std::string Image(Scanimage& scanimage) { return ReadAll(scanimage.dir() / "eeprom.bin"); }
    // Gives the bytes that differ, with their new values. A byte rewritten with its old value does
    // not appear, and bytes past the shorter image are not compared.
    static Bytes Changed(const std::string& before, const std::string& after) {
        Bytes out;
        for (std::size_t n = 0; n < before.size() && n < after.size(); ++n) {
            // Without the cast a byte such as 0x83 would come out as -125 where char is signed,
            // and would not match the expected value.
            if (before[n] != after[n]) out[static_cast<int>(n)] = static_cast<uint8_t>(after[n]);
        }
        return out;
    }
};

const std::string kSet = "dravoconsumables: Set successfully\n";

TEST_F(ConsumablesSetE2E, BrakeRollerClear) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const std::string before = Image(scanimage);
        const Result r = RunTool(scanimage, {"--brake-roller-clear"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kSet);
        EXPECT_EQ(Changed(before, Image(scanimage)), (Bytes{{401, 0}, {402, 0}, {403, 0}}));
    }));
}

TEST_F(ConsumablesSetE2E, AfterCleaningClearKeepsTheTopBit) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        dravosim::EepromFixture fixture = Qx8734Eeprom();
        // Stored high byte first, this is 80 01 23 45 in bytes 424 to 427. Clearing all but the
        // top bit leaves 424 at 80, so only 425 to 427 may be reported; a plain zero would add
        // 424.
        fixture.Be32(424, 0x80012345);
        ASSERT_TRUE(fixture.Write(scanimage.dir() / "eeprom.bin"));
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_8734, 5, "qx-8734", InkModelExtra()));
        const std::string before = Image(scanimage);
        const Result r = RunTool(scanimage, {"--after-cleaning-clear"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kSet);
        EXPECT_EQ(Changed(before, Image(scanimage)), (Bytes{{425, 0}, {426, 0}, {427, 0}}));
    }));
}

TEST_F(ConsumablesSetE2E, SleepTimerIsRoundedAndSent) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const std::string before = Image(scanimage);
        const Result r = RunTool(scanimage, {"--sleeptimer", "17"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "dravoconsumables: rounded value of --sleeptimer from 17 to 15\n" + kSet);
        // The fixture starts at 30 minutes, so the code for 15 shows as a change. The same 0x83 is
        // looked for in the trace below: the setting must be both stored and sent to the scanner.
        EXPECT_EQ(Changed(before, Image(scanimage)), (Bytes{{298, 0x83}}));
        const std::string trace = ReadAll(scanimage.dir() / "trace.txt");
        EXPECT_NE(trace.find("34 06 83"), std::string::npos) << "the mode page with the code of 15 minutes";
    }));
}

TEST_F(ConsumablesSetE2E, PowerOffAfterTwoHours) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        dravosim::EepromFixture fixture = Qx8734Eeprom();
        // The standard fixture already holds 0x08, the value this option writes; without another
        // starting value the run would show no change.
        fixture.PowerOff(230, 0x84);  // inactive
        ASSERT_TRUE(fixture.Write(scanimage.dir() / "eeprom.bin"));
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_8734, 5, "qx-8734", InkModelExtra()));
        const std::string before = Image(scanimage);
        const Result r = RunTool(scanimage, {"--power-off", "2-hours"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kSet);
        EXPECT_EQ(Changed(before, Image(scanimage)), (Bytes{{230, 0x08}}));
    }));
}

TEST_F(ConsumablesSetE2E, OffsetsAndMagnificationThenTheInformationShowsThem) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        dravosim::EepromFixture fixture = Qx8734Eeprom();
        // Clears the offsets that the standard fixture already has, so that writing 0x2B is
        // visible.
        fixture.Byte(53, 0);
        ASSERT_TRUE(fixture.Write(scanimage.dir() / "eeprom.bin"));
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_8734, 5, "qx-8734", InkModelExtra()));
        const std::string before = Image(scanimage);
        Result r = RunTool(scanimage, {"--adf-front-offset-main", "-3", "--adf-front-offset-sub", "2"}, "offsets");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kSet);
        EXPECT_EQ(Changed(before, Image(scanimage)), (Bytes{{53, 0x2B}}));
        r = RunTool(scanimage, {"--adf-magnification-adjustment", "1.25"}, "magnification");
        EXPECT_EQ(r.out, kSet);
        // The comparison is still with the image from before the first run, so the offsets byte is
        // listed again, which also proves that the second run left it alone. 1.25 is stored in
        // tenths: 12.5 rounded up to 13, shown below as 1.3%.
        EXPECT_EQ(Changed(before, Image(scanimage)), (Bytes{{53, 0x2B}, {56, 13}}));
        r = RunTool(scanimage, {"--info"}, "info");
        EXPECT_NE(r.out.find(" ADF(front):\t\n  Main:\t\t\t\t-3*0.5mm\n  Sub:\t\t\t\t2*0.5mm\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(" ADF:\t\t\t\t1.3%\n"), std::string::npos) << r.out;
    }));
}

TEST_F(ConsumablesSetE2E, RemainingInkClear) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        Result r = RunTool(scanimage, {"--remaining-ink-clear"}, "clear");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kSet);
        // This line in the trace shows that the clear reached the simulated scanner; the 100%
        // below is then read by a second, separate run of the tool.
        EXPECT_NE(ReadAll(scanimage.dir() / "trace.txt").find("# ink cleared"), std::string::npos);
        r = RunTool(scanimage, {"--info"}, "info");
        EXPECT_NE(r.out.find(" Remaining Ink:\t\t\t100%\n"), std::string::npos) << r.out;
    }));
}

TEST_F(ConsumablesSetE2E, NoBuiltInModelOffersPowerConsumption) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage);
        const std::string before = Image(scanimage);
        const Result r = RunTool(scanimage, {"--power-consumption", "low"});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "dravoconsumables: unrecognized option '--power-consumption'\n");
        // A refused option must also leave the EEPROM as it was, not just print its message.
        EXPECT_EQ(Image(scanimage), before);
    }));
}

// A scanner reporting a pending condition takes no offsets: a failure, and
// the file keeps what it had.
TEST_F(ConsumablesSetE2E, AnOffsetOnABusyScannerFails) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        ASSERT_TRUE(Qx8734Eeprom().Write(scanimage.dir() / "eeprom.bin"));
        // Differs from the idle scanner further down only in the added 16=01, the pending
        // condition that makes the tool refuse the offset.
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_8944GO, 5, "qx-8944GO", InkModelExtra("10=32 16=01")));
        const std::string before = Image(scanimage);
        Result r = RunTool(scanimage, {"--adf-front-offset-main", "1"}, "pending");
        EXPECT_EQ(r.status, 6) << r.out;
        EXPECT_EQ(r.out, kNotConnected);
        EXPECT_EQ(Image(scanimage), before);
        // Once the condition has cleared, the same option is written.
        scanimage.Scenario(Scanner(DRAVO_USB_PID_QX_8944GO, 5, "qx-8944GO", InkModelExtra()));
        r = RunTool(scanimage, {"--adf-front-offset-main", "1"}, "idle");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, kSet);
        // Checks only that something was written; the exact byte and its coding are covered on the
        // qx-8734 by the offsets test.
        EXPECT_NE(Image(scanimage), before);
    }));
}

TEST_F(ConsumablesSetE2E, AFailedSleepTimerLeavesThePowerOffAlone) {
    EXPECT_ISOLATED(kToolIsolated, Body([this] {
        Scanimage scanimage(dir_);
        Qx8734(scanimage, "[fault]\nkind = vanish\ncommand = 15\n");  // at the sleep timer's mode page
        const std::string before = Image(scanimage);
        // Both values differ from the fixture's 30 minutes and 2 hours, so either one being
        // written would change the image. The sleep timer goes first, and its failure must end the
        // run before the power-off setting is stored.
        const Result r = RunTool(scanimage, {"--sleeptimer", "15", "--power-off", "inactive"});
        EXPECT_EQ(r.status, 6) << r.out;
        EXPECT_EQ(r.out, kNotConnected);
        EXPECT_EQ(Image(scanimage), before);
    }));
}

}  // namespace
}  // namespace e2e
