// dravoscanbutton as installed, beside the real backend: a scanner the
// daemon holds is handed to scanimage when it asks, and taken back after.
#include "scanimage_runner.h"

#include "dravo_paths.h"
#include "exclusive/exclusive_access.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

const std::string kDaemon = std::string(DRAVO_BIN_DIR) + "/dravoscanbutton";
const std::string kPidFile = std::string(DRAVO_RUN_DIR) + "/dravoscanbutton.pid";
const std::vector<std::string> kDaemonIsolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR, DRAVO_RUN_DIR, DRAVO_IMAGE_DIR};
constexpr char kDevice[] = "qx-3706wu:001:005";

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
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

class ScanButtonE2E : public ScanimageE2E {
protected:
    void SetUp() override {
        ScanimageE2E::SetUp();
        if (IsSkipped()) return;
        if (access(kDaemon.c_str(), X_OK) != 0) GTEST_SKIP() << kDaemon << " is not installed";
    }
};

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

        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        Result stopped;
        EXPECT_TRUE(scanimage.WaitFor(daemon, "daemon", std::chrono::seconds(15), stopped));
        EXPECT_EQ(stopped.status, 0);
        if (stopped.status < 0) {
            kill(daemon, SIGKILL);
            waitpid(daemon, nullptr, 0);
        }
    }));
}

}  // namespace
}  // namespace e2e
