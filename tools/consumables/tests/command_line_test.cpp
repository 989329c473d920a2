// The run over the stub libraries: which device a command line uses, which
// printout runs, and the status and messages it ends with.
#include <string>
#include <vector>

#include "stub_libraries.h"

namespace consumables::testing {
namespace {

constexpr char kFirst[] = "qx-8734:001:002";
constexpr char kSecond[] = "qx-8724:001:003";

// One command line with its expected end. An empty device means that no scanner was opened, yet
// one may have been chosen and must then still be released; chosen covers that case and is ignored
// when device is set.
struct ParseCase {
    std::string name;
    std::vector<std::string> words;
    int status;
    std::string outStart;  // what standard output begins with
    std::string device;    // the device opened; empty: none
    std::string chosen = kFirst;  // the device whose slot teardown releases; empty: none chosen
};
// Makes a failed case show its name instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class Parse : public ToolTest, public ::testing::WithParamInterface<ParseCase> {
protected:
    // The base fixture is set up first, and the two devices are listed after it so that its setup
    // cannot replace them. The order matters: without -d the run takes the first.
    void SetUp() override {
        ToolTest::SetUp();
        Stub().devices = {kFirst, kSecond};
    }
};

TEST_P(Parse, ChoosesRunsAndEnds) {
    const ParseCase& c = GetParam();
    const Outcome r = Run(c.words);
    EXPECT_EQ(r.status, c.status) << r.out;
    // Only the beginning is compared, as the full information is long. An empty outStart would
    // match anything, so the check below asks for no output at all.
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << r.out;
    if (c.outStart.empty()) {
        EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> opened;
    for (const std::string& call : Stub().calls) {
        // "initlibrary " has 12 characters, so substr(12) leaves the device name. Comparing the
        // whole list also catches a scanner opened twice or a second one opened.
        if (call.rfind("initlibrary ", 0) == 0) opened.push_back(call.substr(12));
    }
    EXPECT_EQ(opened, c.device.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.device});
    // For "-L" the device is empty and chosen keeps its default, so the first scanner's slot must
    // be released although it was never opened.
    const std::string released = c.device.empty() ? c.chosen : c.device;
    if (released.empty()) {
        // With no device chosen, the last recorded call must not be a release.
        EXPECT_TRUE(Stub().calls.empty() || Stub().calls.back().rfind("EndExcusive", 0) != 0);
    } else {
        ASSERT_FALSE(Stub().calls.empty());
        // The release has to be the very last call, after the library's own exit.
        EXPECT_EQ(Stub().calls.back(), "EndExcusive " + released) << "teardown releases the chosen device's slot";
    }
}

const std::string kInfo = "Device Info:\n Product Identification:\t";

// The cases fix the order of events. An unknown word before -d ends the run with no device chosen,
// while after -d the device is already open and has to be released. --info before an unknown word
// prints and ends with 0; the other way round gives 3. Of two -d options the first counts.
// --sleeptimer is refused only after the open, since the records decide whether the scanner has
// it, and "--sleeptimer=5" is reported as the whole word.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Parse,
    ::testing::Values(
        ParseCase{"NoArguments", {}, 0, kInfo + "qx-8734\n", kFirst},
        ParseCase{"DeviceNamed", {"-d", kSecond}, 0, kInfo + "qx-8724\n", kSecond},
        ParseCase{"LongDeviceNamed", {"--device-name=" + std::string(kSecond)}, 0, kInfo + "qx-8724\n", kSecond},
        ParseCase{"TwoDevicesTheFirstCounts", {"-d", kSecond, "-d", kFirst}, 0, kInfo + "qx-8724\n", kSecond},
        ParseCase{"UnknownBeforeDevice", {"--bogus", "-d", kSecond}, 3, "", "", ""},
        ParseCase{"UnknownAfterDevice", {"-d", kSecond, "--bogus"}, 3, "", "", kSecond},
        ParseCase{"InfoBeforeUnknownRuns", {"-d", kSecond, "--info", "--bogus"}, 0, kInfo, kSecond},
        ParseCase{"UnknownBeforeInfoEnds", {"-d", kSecond, "--bogus", "--info"}, 3, "", "", kSecond},
        ParseCase{"HelpBeforeUnknownWithoutDevice", {"--help", "--bogus"}, 3, "", "", ""},
        ParseCase{"SleepTimerWithInfoOnlyPrints", {"--sleeptimer", "5", "--info"}, 0, kInfo, kFirst},
        ParseCase{"StrayWords", {"-d", kFirst, "foo", "bar"}, 9,
                  "dravoconsumables: argument without option: `bar';try dravoconsumables --help\n", ""},
        ParseCase{"NameNotListed", {"-d", "qx-8734"}, 6, kNotConnected, "", ""},
        ParseCase{"NameAsTheSaneLoaderShowsIt", {"-d", "dravo:" + std::string(kSecond)}, 0, kInfo + "qx-8724\n",
                  kSecond},
        ParseCase{"NameOfAnotherBackend", {"-d", "net:" + std::string(kSecond)}, 6, kNotConnected, "", ""},
        ParseCase{"BackendPrefixAlone", {"-d", "dravo:"}, 6, kNotConnected, "", ""},
        ParseCase{"ValueMissing", {"-d"}, 3, "", "", ""},
        ParseCase{"List", {"-L"}, 0, "List of available devices:\n    qx-8734:001:002\n    qx-8724:001:003\n", ""},
        ParseCase{"Version", {"--version"}, 0, "Consumable tool for qx Series scanner\nVersion ", ""},
        ParseCase{"SettingTheScannerLacks", {"--sleeptimer", "5"}, 3,
                  "dravoconsumables: unrecognized option '--sleeptimer'\n", kFirst},
        ParseCase{"SettingNamedByItsWholeWord", {"--sleeptimer=5"}, 3,
                  "dravoconsumables: unrecognized option '--sleeptimer=5'\n", kFirst}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// Checks that a name must equal a listed one in full, and that only the "dravo:" prefix is removed
// before the comparison. Run strips first and validates second, so the validator itself refuses
// the prefixed form.
TEST_F(ToolTest, ValidScannerNamesAreWholeListedNames) {
    Stub().devices = {kFirst, kSecond};
    const struct {
        const char* name;
        int valid;
    } cases[] = {
        {kFirst, 1},
        {kSecond, 1},
        {"QX-8734:001:002", 0},       // case counts
        {"qx-8734", 0},               // the model alone
        {"qx-8734:001:00", 0},        // a prefix of a listed name
        {"qx-8734:001:0021", 0},      // a listed name and more
        {"dravo:qx-8734:001:002", 0}, // the SANE form is the caller's to strip
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        // The message replaces a null name with a word, since streaming a null char pointer is
        // undefined behaviour.
        EXPECT_EQ(IsValidScannerName(c.name), c.valid) << (c.name ? c.name : "null");
    }
    EXPECT_STREQ(WithoutSanePrefix("dravo:qx-8734:001:002"), kFirst);
    // Another backend's prefix stays on the name, which then fails the validation.
    EXPECT_STREQ(WithoutSanePrefix("net:qx-8734:001:002"), "net:qx-8734:001:002");
    EXPECT_EQ(WithoutSanePrefix(nullptr), nullptr);
    // With an empty list even a well-formed name is refused.
    Stub().devices = {};
    EXPECT_EQ(IsValidScannerName(kFirst), 0);
}

// The device count is checked before the command line is parsed, so even options that need no
// scanner end with status 6.
TEST_F(ToolTest, NoScannerEndsEvenTheVersionWithSix) {
    for (const char* word : {"--version", "--help"}) {
        const Outcome r = Run({word});
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.out, kNotConnected);
    }
}

// Two different causes give the same status and message: an opener that returns 0, and a tool path
// that cannot be set up.
TEST_F(ToolTest, MissingLibrariesOrSystemToolsEndWithTen) {
    SetLibraryOpenerForTesting([] { return 0; });
    Outcome r = Run({});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out, "dravoconsumables: The specified file was not found\n");
    SetLibraryOpenerForTesting([] { return 1; });
    // A device has to be listed here, or the run would end with 6 before it reached the tool path.
    Stub().devices = {kFirst};
    // Run accepts only 1 as success, so 2 counts as a failure just as 0 would.
    Stub().initSystemToolPath = 2;
    r = Run({"--info"});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out, "dravoconsumables: The specified file was not found\n");
}

// If the slot cannot be taken, the scanner must not be touched: the call list has no initlibrary
// between the attempt and the teardown. The teardown still makes its two calls, because the device
// was chosen before the open failed.
TEST_F(ToolTest, AHeldSlotReadsNothing) {
    Stub().devices = {kFirst};
    Stub().startExclusive = 0;
    const Outcome r = Run({});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, kNotConnected);
    EXPECT_EQ(Stub().calls, (std::vector<std::string>{"StartExcusive qx-8734:001:002", "exitlibrary",
                                                      "EndExcusive qx-8734:001:002"}));
}

// The same failed read gives two results, depending on the library's last error: 7 with the long
// EEPROM message by default, and 6 with the not-connected message when the error is 13.
TEST_F(ToolTest, FailedReadsEndWithSevenOrSixForAUnitHeldElsewhere) {
    Stub().devices = {kFirst};
    Stub().eepromResult = 0;
    Outcome r = Run({});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "dravoconsumables: Can not get the EEPROM data. \nThe setting of the function key can not "
                     "change. \nCheck the connection of the scanner\n");
    // The run leaves its state in globals, the status among them, so it has to be reset before a
    // second run in the same test.
    ResetRunStateForTesting();
    Stub().lastError = 13;
    r = Run({});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, kNotConnected);
}

TEST_F(ToolTest, BootModeFirmwareRefusesTheOpen) {
    Stub().devices = {kFirst};
    // The reply is made of the characters 0099, not of numbers. It has to stop the open before
    // initlibrary, which the loop below checks for every recorded call.
    Stub().lastFirmware = {'0', '0', '9', '9'};
    const Outcome r = Run({});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, kNotConnected);
    for (const std::string& call : Stub().calls) EXPECT_NE(call.rfind("initlibrary", 0), 0u) << call;
}

// Covers both ends of the wait: a reply that never becomes ready, and one that arrives on the
// third read.
TEST_F(ToolTest, FlatbedModelWaitsForItsFirmwareTenReadsAtMost) {
    Stub().devices = {"qx-144M:001:002"};
    Stub().lastFirmware = {0, '0', '0', '0'};
    Outcome r = Run({});
    EXPECT_EQ(r.status, 0) << "ten zero replies count as not in boot mode";
    // Ten reads have nine pauses between them, each of 300000 microseconds, so the full wait is
    // 2.7 seconds. The hook only records the pauses.
    EXPECT_EQ(Stub().sleeps, std::vector<unsigned>(9, 300000));
    ResetRunStateForTesting();
    // The recording hook is set again after the reset and its list emptied, so the count below
    // belongs to the second run alone.
    SetSleepForTesting([](unsigned us) { Stub().sleeps.push_back(us); });
    Stub().sleeps.clear();
    // Two zero replies cost one pause each, and the third reply, 0099, refuses the open with
    // status 6 and no further pause.
    Stub().firmware = {{0, 0, 0, 0}, {0, 0, 0, 0}, {'0', '0', '9', '9'}};
    r = Run({});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(Stub().sleeps.size(), 2u);
}

// The reply that stops a listed model has no effect on this one, and the run ends with 0.
TEST_F(ToolTest, ModelsOutsideTheListSkipTheBootCheck) {
    Stub().devices = {"qx-3706wu:001:002"};
    Stub().lastFirmware = {'0', '0', '9', '9'};
    EXPECT_EQ(Run({}).status, 0);
}

// The reply is what the stub returns as firmware, handedOn is the text expected in the library's
// buffer afterwards, and out is what the open prints.
struct ArbitrationCase {
    std::string device;
    std::vector<unsigned char> reply;
    std::string handedOn;  // as a string
    std::string out;
};

// Covers a reply longer than four characters, one of exactly four, a model whose firmware is not
// handed on, and an empty reply, which alone prints an error.
TEST_F(ToolTest, ArbitrationCapturesTheFirmwareOfItsModels) {
    for (const ArbitrationCase& c :
         {ArbitrationCase{"qx-3794Cwu:001:002", {'0', 'C', '3', '0', 'X', 'Y'}, "0C30", ""},
          ArbitrationCase{"qx-6694R2dj:001:002", {'0', '1', '0', '0'}, "0100", ""},
          ArbitrationCase{"qx-8724:001:002", {'0', 'C', '3', '0'}, "", ""},
          ArbitrationCase{"qx-3014wu:001:002", {}, "", " ERROR: Firmware Version 取得に失敗\n"}}) {
        ResetRunStateForTesting();
        Stub().calls.clear();
        Stub().devices = {c.device};
        Stub().firmware = {c.reply};
        // Filling the buffer with 0x55 makes bytes that were not written visible. As the fill
        // holds no zero, the string comparison below succeeds only if the open writes the
        // terminator itself.
        std::memset(Stub().firmHandedOn, 0x55, 16);
        qor_command_info info = {};
        info.device = const_cast<char*>(c.device.c_str());
        // Calls OpenWithName directly, so the captured text is that of the open alone, without the
        // information printout.
        const std::string out = Printed([&] { OpenWithName(info.device); });
        EXPECT_EQ(out, c.out) << c.device;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(Stub().firmHandedOn)), c.handedOn) << c.device;
        // Only the first case sends six bytes. The four characters and the terminator take indexes
        // 0 to 4, so the X is replaced by the zero while the Y at index 5 must remain.
        if (c.reply.size() > 5) {
            EXPECT_EQ(Stub().firmHandedOn[5], 'Y') << "bytes after the fifth stay";
        }
    }
}

}  // namespace
}  // namespace consumables::testing
