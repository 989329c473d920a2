// dravoscanbutton as installed, beside the real backend: a scanner the
// daemon holds is handed to scanimage when it asks, and taken back after.
#include "scanimage_runner.h"

#include "dravo_paths.h"
#include "exclusive/exclusive_access.h"

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

const std::string kDaemon = std::string(DRAVO_BIN_DIR) + "/dravoscanbutton";
const std::string kPidFile = std::string(DRAVO_RUN_DIR) + "/dravoscanbutton.pid";
const std::vector<std::string> kDaemonIsolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR, DRAVO_RUN_DIR, DRAVO_IMAGE_DIR};
constexpr char kDevice[] = "qx-3706wu:001:005";

// The bound is for a hang only: a loaded machine is slow, never that slow.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

exclusive::SlotView FindSlot(exclusive::ExclusiveAccessTable& table, const std::string& name) {
    for (std::size_t i = 0; i < exclusive::kSlotCount; ++i) {
        const exclusive::SlotView slot = exclusive::ReadSlot(table.Slots()[i]);
        if (slot.valid && slot.name == name) return slot;
    }
    return {};
}

bool HeldByDaemon(exclusive::ExclusiveAccessTable& table, pid_t daemon) {
    const exclusive::SlotView slot = FindSlot(table, kDevice);
    return slot.pid == daemon && slot.state == exclusive::kStateSBReserved;
}

// Removes the pid file and expects the daemon to end with 0; kills it when
// it does not end.
void StopDaemon(Scanimage& scanimage, pid_t daemon) {
    EXPECT_EQ(unlink(kPidFile.c_str()), 0);
    Result stopped;
    EXPECT_TRUE(scanimage.WaitFor(daemon, "daemon", std::chrono::seconds(60), stopped));
    EXPECT_EQ(stopped.status, 0);
    if (stopped.status < 0) {
        kill(daemon, SIGKILL);
        waitpid(daemon, nullptr, 0);
    }
}

class ScanButtonE2E : public ScanimageE2E {
protected:
    void SetUp() override {
        ScanimageE2E::SetUp();
        if (IsSkipped()) return;
        if (access(kDaemon.c_str(), X_OK) != 0) GTEST_SKIP() << kDaemon << " is not installed";
    }
};

// Asked for help, the daemon prints how it is used and starts nothing: no pid
// file, no held scanner, no waiting.
TEST_F(ScanButtonE2E, HelpPrintsTheUsageAndStartsNothing) {
    EXPECT_ISOLATED(kDaemonIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu"));
        for (const char* word : {"--help", "-h", "--bogus"}) {
            Result r;
            const pid_t pid = scanimage.Start({word}, "help", kDaemon.c_str());
            ASSERT_TRUE(scanimage.WaitFor(pid, "help", std::chrono::seconds(60), r)) << word << " started the daemon";
            EXPECT_EQ(r.status, 0) << word;
            const std::string& usage = std::string(word) == "--bogus" ? r.err : r.out;
            EXPECT_NE(usage.find("Usage: dravoscanbutton\n"), std::string::npos) << word << ": " << r.out << r.err;
            EXPECT_FALSE(fs::exists(kPidFile)) << word;
            EXPECT_EQ(ReadAll(scanimage.dir() / "trace.txt"), "") << word << " touched the scanner";
        }
    }));
}

TEST_F(ScanButtonE2E, ScanimageScansAScannerTheDaemonHolds) {
    EXPECT_ISOLATED(kDaemonIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu", "exclusive_claim = " + (dir_ / "claim.lock").string()) +
                           Sheet(1, false));
        const pid_t daemon = scanimage.Start({}, "daemon", kDaemon.c_str());
        exclusive::ExclusiveAccessTable table;
        ASSERT_TRUE(WaitUntil([&] { return table.Attach() == exclusive::kGranted; }));
        ASSERT_TRUE(WaitUntil([&] { return HeldByDaemon(table, daemon); }));

        const Result r = scanimage.Run({"-d", std::string("dravo:") + kDevice, "--source", "Adf-front",
                                        "--resolution", "100", "--format=pnm", "-o", "page.pnm"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ParsePnm(ReadAll(dir_ / "page.pnm")).Whole());
        EXPECT_TRUE(WaitUntil([&] { return HeldByDaemon(table, daemon); })) << "taken back after the scan";

        StopDaemon(scanimage, daemon);
    }));
}

// The configuration files the package installs, read before the etc folder
// is covered, so that a test can put them back beside its own.
std::vector<std::pair<std::string, std::string>> InstalledEtcFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(DRAVO_ETC_DIR)) {
        if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), ReadAll(entry.path()));
    }
    return files;
}

// A press starts a stand-in application that runs the real scanimage: the
// backend finds the scanner still marked "SBReserved" by the daemon (which
// is busy waiting for the application), goes ahead after its wait, scans,
// and the daemon takes the scanner back once the application has ended.
TEST_F(ScanButtonE2E, APressedButtonsApplicationScansThroughTheBackend) {
    const auto installed = InstalledEtcFiles();
    std::vector<std::string> isolated = kDaemonIsolated;
    isolated.push_back(DRAVO_ETC_DIR);
    EXPECT_ISOLATED(isolated, Body([&] {
        for (const auto& [name, text] : installed) std::ofstream(fs::path(DRAVO_ETC_DIR) / name) << text;
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu",
                                   "exclusive_claim = " + (dir_ / "claim.lock").string() + "\n[button]\ntrigger = " +
                                       (dir_ / "press").string() + "\n") +
                           Sheet(1, false));
        const fs::path app = dir_ / "scan-app";
        // The application scans once the test has looked at the table (a
        // minute at most, should the test never say go).
        std::ofstream(app) << "#!/bin/sh\n"
                           << "touch " << (dir_ / "app-started") << "\n"
                           << "for i in $(seq 6000); do [ -e " << (dir_ / "go") << " ] && break; sleep 0.01; done\n"
                           << "LD_PRELOAD=" << DRAVOSIM_LIBRARY << " DRAVO_SIM_CONFIG=" << (dir_ / "scenario.ini")
                           << " SANE_CONFIG_DIR=" << (dir_ / "sane") << " /usr/bin/scanimage -d dravo:" << kDevice
                           << " --source Adf-front --resolution 100 --format=pnm -o " << (dir_ / "page.pnm")
                           << " 2> " << (dir_ / "app.err") << "\n";
        fs::permissions(app, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(fs::path(DRAVO_ETC_DIR) / "apptable.xml")
            << "<apptable><apps><listnum>1</listnum><list>" << app.string() << "</list></apps></apptable>\n";
        std::ofstream(fs::path(DRAVO_ETC_DIR) / "dravoscanbutton.conf") << app.string() << "\n";

        scanimage.SetEnv("PATH", "/usr/bin:/bin");
        const pid_t daemon = scanimage.Start({}, "daemon", kDaemon.c_str());
        exclusive::ExclusiveAccessTable table;
        ASSERT_TRUE(WaitUntil([&] { return table.Attach() == exclusive::kGranted; }));
        ASSERT_TRUE(WaitUntil([&] { return HeldByDaemon(table, daemon); }));
        std::ofstream(dir_ / "press") << "";
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "app-started"); }));
        EXPECT_TRUE(HeldByDaemon(table, daemon)) << "the slot still names the daemon while the application starts";
        std::ofstream(dir_ / "go") << "";

        const std::string log = std::string(DRAVO_LOG_DIR) + "/ScanbuttonErrlog_" + std::to_string(getuid()) + ".txt";
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(log); }, std::chrono::minutes(2)));
        EXPECT_EQ(ReadAll(log), "Operation completed successfully") << ReadAll(dir_ / "app.err");
        EXPECT_TRUE(ParsePnm(ReadAll(dir_ / "page.pnm")).Whole());
        EXPECT_TRUE(WaitUntil([&] { return HeldByDaemon(table, daemon); })) << "taken back after the application";

        StopDaemon(scanimage, daemon);
    }));
}

}  // namespace
}  // namespace e2e
