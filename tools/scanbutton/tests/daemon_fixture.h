// Running the daemon as a program over simulated scanners, in a private
// mount and IPC namespace (its pid file, image and log folders and its
// exclusive-access table are the test's own), with the test as the other
// programs of the hand-over: it reads and writes the same table through
// common/exclusive and claims the simulated scanners itself.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dravo_paths.h"
#include "dravo_usb_ids.h"
#include "exclusive/exclusive_access.h"
#include "scanbutton_fixture.h"
#include "testkit/namespace.h"
#include "testkit/temp_folder.h"

namespace scanbutton_testing {

inline const std::vector<std::string> kDaemonFolders = {DRAVO_RUN_DIR, DRAVO_ETC_DIR, DRAVO_IMAGE_DIR,
                                                        DRAVO_LOG_DIR};
inline const std::string kPidFile = std::string(DRAVO_RUN_DIR) + "/dravoscanbutton.pid";

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to `limit` for `condition`: a bound for a hang, which a loaded
// machine never reaches on its way to the event.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whether the simulator's trace shows a button read (Get Hardware Status,
// answered up to its status block) since the daemon last opened the scanner
// noted `openNote`. That first read only tells the daemon that the scanner
// answers: a short press it happens to see is lost. Presses after it reach
// the poll.
inline bool ButtonReadSinceOpen(const std::string& trace, const std::string& openNote) {
    const std::size_t open = trace.rfind(openNote);
    if (open == std::string::npos) return false;
    const std::size_t read = trace.find("C2 00 00 00 00 00 00 00 0C", open);
    return read != std::string::npos && trace.find("\nIN 53 ", read) != std::string::npos;
}

// The daemon started over the scenario of `folder`; its standard output in
// "<tag>.out". Killed when still running at the end.
class DaemonProcess {
public:
    DaemonProcess(const testkit::TempFolder& folder, const std::string& tag = "daemon",
                  const std::vector<std::string>& environment = {})
        : out_(folder / (tag + ".out")) {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) dup2(fd, 1);
            std::vector<std::string> env = {"DRAVO_SIM_CONFIG=" + folder / "scenario.ini",
                                            "DRAVO_SIM_TRACE=" + folder / "trace.txt", "DRAVO_SIM_TRACE_LIMIT=0",
                                            "DRAVO_CONFIG_DIR=" + folder.path()};
            env.insert(env.end(), environment.begin(), environment.end());
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            char program[] = SIMULATED_DAEMON;
            char* argv[] = {program, nullptr};
            execve(program, argv, envp.data());
            _exit(127);
        }
    }
    ~DaemonProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string PidText() const { return std::to_string(pid_); }
    // The exit status once it ended within `limit`; -1 otherwise (still
    // running) and -2 when it ended without exiting.
    int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        int status = 0;
        const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended) return -1;
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    bool Running() const { return !ended_ && kill(pid_, 0) == 0; }
    std::string Output() const { return ReadText(out_); }

private:
    std::string out_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

// The test's own view of the table.
class TableView {
public:
    TableView() : table_(nullptr, kPatientBackend) {}
    bool Attach() { return table_.Attach() == exclusive::kGranted; }
    exclusive::ExclusiveAccessTable& table() { return table_; }
    // The slot named exactly `name`; an empty view when there is none.
    exclusive::SlotView Find(const std::string& name) {
        if (!table_.IsAttached()) return {};
        for (std::size_t i = 0; i < exclusive::kSlotCount; ++i) {
            const exclusive::SlotView slot = exclusive::ReadSlot(table_.Slots()[i]);
            if (slot.valid && slot.name == name) return slot;
        }
        return {};
    }
    bool HeldBy(const std::string& name, pid_t pid) {
        const exclusive::SlotView slot = Find(name);
        return slot.pid == pid && slot.state == exclusive::kStateSBReserved;
    }
    int SlotIndex(const std::string& name) {
        for (std::size_t i = 0; i < exclusive::kSlotCount; ++i) {
            if (exclusive::ReadSlot(table_.Slots()[i]).name == name) return static_cast<int>(i);
        }
        return -1;
    }
    // Writes a slot's fields as another program would (under the semaphore).
    void Write(int index, const std::string& name, const std::string& pid, const std::string& state) {
        table_.p();
        exclusive::Slot& slot = table_.Slots()[index];
        std::memset(&slot, 0, sizeof slot);
        std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
        std::snprintf(slot.pid, sizeof slot.pid, "%s", pid.c_str());
        std::snprintf(slot.state, sizeof slot.state, "%s", state.c_str());
        table_.v();
    }

    // A backend that waits long for the daemon's answer (a minute, however
    // loaded the machine) and reports busy when none comes, so that a grant
    // proves the daemon let go.
    static constexpr exclusive::ExclusivePolicy kPatientBackend = {6000, 10, false, false, false};

private:
    exclusive::ExclusiveAccessTable table_;
};

// The pid of a process that has ended.
inline pid_t EndedPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

inline std::string BulkScanner(int address, const std::string& folder, const std::string& extra = "") {
    char text[256];
    std::snprintf(text, sizeof text,
                  "[scanner]\nname = s%d\nvendor = 0x%04x\nproduct = 0x%04x\nbus = 1\naddress = %d\n"
                  "exclusive_claim = %s/claim%d.lock\n",
                  address, DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3794WU, address, folder.c_str(), address);
    return text + extra + "\n";
}

inline std::string BulkName(int address) {
    char text[64];
    std::snprintf(text, sizeof text, "qx-3794wu:001:%03d", address);
    return text;
}

inline std::string BulkConf() {
    char text[64];
    std::snprintf(text, sizeof text, "usb 0x%04x 0x%04x\n", DRAVO_USB_VID_MAKER, DRAVO_USB_PID_QX_3794WU);
    return text;
}

}  // namespace scanbutton_testing
