// dravogetscerror as a user runs it after a scan: the installed program,
// the installed backend and the simulated scanners.
#include "scanimage_runner.h"

#include "dravo_paths.h"

#include <csignal>
#include <string>
#include <sys/wait.h>

namespace e2e {
namespace {

const std::string kTool = std::string(DRAVO_BIN_DIR) + "/dravogetscerror";
constexpr char kDevice[] = "qx-3706wu:001:005";

// The tool binds the backend deeply, so the backend takes libusb from its
// own dependencies rather than from the preloaded simulator: the simulator
// is offered to it under libusb's own name as well.
Result RunTool(Scanimage& scanimage, const std::string& tag = "tool") {
    const fs::path usb = scanimage.dir() / "usb";
    fs::create_directories(usb);
    if (!fs::is_symlink(usb / "libusb-1.0.so.0")) fs::create_symlink(DRAVOSIM_LIBRARY, usb / "libusb-1.0.so.0");
    scanimage.SetEnv("LD_LIBRARY_PATH", usb.string());
    return scanimage.Wait(scanimage.Start({}, tag, kTool.c_str()), tag);
}

// The code the backend's option shows to a front-end of its own in a fresh process.
std::string ProbedCode(Scanimage& scanimage, const std::string& device) {
    const Result r =
        scanimage.Wait(scanimage.Start({"init", "open=" + device, "get=get-sc-error", "close", "exit"}, "probe",
                                       SANE_PROBE),
                       "probe");
    const std::string prefix = "init 0\nopen 0\nget 0 ";
    if (r.out.compare(0, prefix.size(), prefix) != 0) return "(probe: " + r.out + r.err + ")";
    return r.out.substr(prefix.size(), r.out.find('\n', prefix.size()) - prefix.size());
}

// The first scanner is still warming up when it is opened: its first Test
// Unit Ready answers "becoming ready", which the open waits out.
std::string FirstScannerFault() {
    return "[fault]\nscanner = first\nkind = check\ncommand = 00\nsense = 02 04 01\ntimes = 1\n";
}

class GetScErrorE2E : public ScanimageE2E {
protected:
    void SetUp() override {
        ScanimageE2E::SetUp();
        if (IsSkipped()) return;
        if (access(kTool.c_str(), X_OK) != 0) GTEST_SKIP() << kTool << " is not installed";
    }
};

TEST_F(GetScErrorE2E, NoScannerIsReportedWithTheListingsStatus) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario("");
        const Result r = RunTool(scanimage);
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, "dravogetscerror: no SANE devices found\n");
        EXPECT_EQ(r.out, "");
    }));
}

TEST_F(GetScErrorE2E, AScannerWithNothingToReportGivesZero) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu"));
        const Result r = RunTool(scanimage);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0x00000000\n");
        EXPECT_EQ(r.err, "");
    }));
}

// After a scan that jammed, the tool shows the jam's code (sense 3/80/01),
// as the backend's option shows it to any front-end that opens the scanner
// afresh: the status file keeps it across processes, and the status the
// next open reads does not wipe the sense.
TEST_F(GetScErrorE2E, AfterAJamTheToolShowsTheBackendsCode) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, false) + Sheet(2, false) +
                           "[fault]\nkind = paper_jam\nsheet = 2\n");
        const Result scan = scanimage.Run({"-d", std::string("dravo:") + kDevice, "--source", "Adf-front",
                                           "--resolution", "100", "--batch=page%d.pnm"},
                                          "scan");
        ASSERT_NE(scan.err.find("Document feeder jammed"), std::string::npos) << scan.err;
        const std::string code = ProbedCode(scanimage, kDevice);
        EXPECT_EQ(code, "0x03800100");
        const Result r = RunTool(scanimage);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0x03800100\n");
        EXPECT_EQ(r.err, "");
    }));
}

// The code after one page of a stack whose hardware status carries an error
// byte: alone (no sense beside it) the byte is no error and reads as 0; beside
// a jam's sense it is part of the code. One page only: a batch run to its end
// would meet the empty feeder, whose sense the status file pairs with the
// byte. The stack is longer than the feeder may run ahead (one sheet per page
// worker, at most four).
TEST_F(GetScErrorE2E, AnErrorByteCountsOnlyBesideSense) {
    struct Case {
        const char* errorByte;
        bool jam;
        const char* shown;
    };
    const Case cases[] = {{"0x01", false, "0x00000000"}, {"0xFF", false, "0x00000000"}, {"0x59", true, "0x03800159"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("error byte ") + c.errorByte + (c.jam ? " and a jam" : ""));
        const fs::path dir = dir_ / (std::string(c.errorByte) + (c.jam ? "-jam" : ""));
        fs::create_directories(dir);
        EXPECT_ISOLATED(kIsolated, Body([&] {
            Scanimage scanimage(dir);
            std::string stack;
            for (int seed = 1; seed <= 6; ++seed) stack += Sheet(seed, false);
            if (c.jam) stack += "[fault]\nkind = paper_jam\nsheet = 1\n";
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu", std::string("error_byte = ") + c.errorByte + "\n") +
                               stack);
            const Result scan = scanimage.Run({"-d", std::string("dravo:") + kDevice, "--source", "Adf-front",
                                               "--resolution", "100", "-o", "page.pnm"},
                                              "scan");
            if (c.jam)
                ASSERT_NE(scan.err.find("Document feeder jammed"), std::string::npos) << scan.err;
            else
                ASSERT_EQ(scan.status, 0) << scan.err;
            EXPECT_EQ(ProbedCode(scanimage, kDevice), c.shown);
            const Result r = RunTool(scanimage);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, std::string(c.shown) + "\n") << scan.err;
        }));
    }
}

// Each open reads the device afresh: the first scanner's open meets a
// condition the second's does not, and the tool reports the first.
TEST_F(GetScErrorE2E, OfTwoScannersTheFirstOneIsAsked) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu", "name = first\n") +
                           Scanner(0x1000, 6, "qx-3706wu", "name = second\n") + FirstScannerFault());
        const std::string first = ProbedCode(scanimage, "qx-3706wu:001:005");
        const std::string second = ProbedCode(scanimage, "qx-3706wu:001:006");
        ASSERT_EQ(first, "0x02040100");
        ASSERT_EQ(second, "0x00000000");
        const Result r = RunTool(scanimage);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, first + "\n");
    }));
}

TEST_F(GetScErrorE2E, WithoutTheBackendSaneCannotBeInitialised) {
    // The backend folder is covered by an empty one.
    const std::vector<std::string> isolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR, DRAVO_SANE_BACKEND_DIR};
    EXPECT_ISOLATED(isolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu"));
        const Result r = RunTool(scanimage);
        EXPECT_EQ(r.status, 9);
        EXPECT_EQ(r.err, "dravogetscerror: SANE initialize failed\n");
        EXPECT_EQ(r.out, "");
    }));
}

// Another process holds the scanner: the open is refused as busy, and the
// tool still closes and ends the backend.
TEST_F(GetScErrorE2E, AScannerHeldElsewhereIsBusy) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu"));
        const pid_t holder = scanimage.StartHolder(kDevice);
        ASSERT_EQ(ReadAll(scanimage.dir() / "holder.out"), Scanimage::kHolderOpened);
        scanimage.SetEnv("DRAVO_DEBUG", "21");  // trace lines into the log folder
        const Result r = RunTool(scanimage);
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        EXPECT_EQ(r.status, 3);
        const std::string message = std::string("dravogetscerror: open of device ") + kDevice + " failed: Device busy\n";
        ASSERT_GE(r.err.size(), message.size());
        EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << r.err;
        EXPECT_EQ(r.out, "");
        std::string log;
        for (const auto& entry : fs::directory_iterator(DRAVO_LOG_DIR)) log += ReadAll(entry.path());
        const std::size_t close = log.find("sane_dravo_close");
        const std::size_t exit = log.find("sane_dravo_exit");
        EXPECT_NE(close, std::string::npos) << log;
        EXPECT_NE(exit, std::string::npos) << log;
        EXPECT_LT(close, exit) << "close, then exit";
    }));
}

}  // namespace
}  // namespace e2e
