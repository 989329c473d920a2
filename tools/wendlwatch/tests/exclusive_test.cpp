// Exclusive access through the tool library: slot names, the hand-over from
// the scan-button daemon, stale holders, contention with other processes and
// the backend, and the search for ps and grep.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "exclusive/exclusive_access.h"
#include "testkit/namespace.h"
#include "tool_exclusive.h"
#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

using exclusive::ExclusiveAccessTable;
using exclusive::kSlotCount;
using exclusive::Slot;

const std::vector<std::string> kNoPaths;

// A child process that runs `body`, reports its result and then lives until killed.
struct Helper {
    // The default -1 stands for no child. Kill depends on it, because kill(-1, SIGKILL) would
    // signal every process the caller may reach instead of one.
    pid_t pid = -1;
    // What the body returned, -1 if the pipe could not be made, or -2 if the child ended without
    // reporting a whole int.
    int result = -1;

    // Blocks until the body has returned in the child, so whatever the body set up is in place
    // when the caller goes on. The child stays alive afterwards, which keeps its pid valid and its
    // shared memory attachments open. There is no destructor: each test has to call Kill itself.
    static Helper Start(const std::function<int()>& body) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        Helper h;
        h.pid = fork();
        if (h.pid == 0) {
            close(fds[0]);
            int r = body();
            (void)!write(fds[1], &r, sizeof r);
            // Pausing keeps the child from returning into the test, which would then run on in two
            // processes.
            for (;;) pause();
        }
        // The parent's copy of the write end must go before the read. Otherwise a child that dies
        // without writing leaves the read waiting for good instead of ending at end of file.
        close(fds[1]);
        if (read(fds[0], &h.result, sizeof h.result) != sizeof h.result) h.result = -2;
        close(fds[0]);
        return h;
    }
    // The waitpid matters as much as the signal: an unreaped child remains a zombie whose pid
    // still exists, so a check for a live holder could still find it. Resetting pid makes a second
    // call do nothing.
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// A process that has ended: its pid is free.
pid_t DeadPid() {
    // The child leaves through _exit, so no exit handlers or buffered output of the test program
    // run twice. Once waitpid has reaped it, the number belongs to no process until the kernel
    // hands it out again.
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// Writes a slot directly, without taking the semaphore. Name and state are cut to fit and
// terminated, but the pid is copied raw: a string that fills the field leaves no terminator, which
// the "unterminated pid" case uses.
void Fill(Slot& slot, const char* name, const std::string& pid, const char* state) {
    std::memset(&slot, 0, sizeof slot);
    std::snprintf(slot.name, sizeof slot.name, "%s", name);
    std::memcpy(slot.pid, pid.data(), std::min(pid.size(), sizeof slot.pid));
    std::snprintf(slot.state, sizeof slot.state, "%s", state);
}

// An attachment of its own, for setting up and reading the table.
class TableView {
public:
    // In several tests this is the first attachment in the namespace, made before the tool library
    // has touched the table. The operators below need it to have succeeded.
    TableView() { attached_ = table_.InitShareMemory(); }
    ~TableView() { Detach(); }
    bool attached() const { return attached_; }
    Slot& operator[](std::size_t i) { return table_.Slots()[i]; }
    void Lock() { table_.p(); }
    void Unlock() { table_.v(); }
    // Safe to repeat: the flag lets a test detach early while the destructor still runs, with one
    // release per attachment.
    void Detach() {
        if (attached_) table_.ReleaseShareMemory();
        attached_ = false;
    }
    int CountNamed(const char* name) {
        int n = 0;
        // The comparison is bounded to 64 bytes, which fits the longest slot name of 63 characters
        // and its terminator, so a name without a terminator is not read past that.
        for (std::size_t i = 0; i < kSlotCount; ++i) n += std::strncmp(table_.Slots()[i].name, name, 64) == 0;
        return n;
    }

private:
    ExclusiveAccessTable table_;
    bool attached_ = false;
};

// System V keys belong to an IPC namespace, so each Isolated call begins without a table, and the
// fixed key cannot meet one in use on the machine. A test that needs two clean tables calls
// Isolated twice.
class Exclusive : public WendlwatchTest {
protected:
    // Runs the body in a private IPC namespace with a fresh application object.
    void Isolated(const std::function<void()>& body) {
        TESTKIT_REQUIRE_ISOLATION();
        EXPECT_ISOLATED(kNoPaths, [&] {
            StartApp();
            body();
            // Takes the application object out again once the body is done, so it does not outlast
            // the namespace it was started in.
            SetTheAppForTesting(nullptr);
            return 0;
        });
    }
};

// Covers both rules of the name: dashes are dropped for certain models, and the result holds at
// most 63 characters. The qx name and NV-06 show that neither a dash nor the NV prefix is enough
// to trigger the change.
TEST_F(Exclusive, SlotNamesOfTheFourModelsLoseTheirDashes) {
    EXPECT_EQ(SlotName("NV-7704:001:004"), "NV7704:001:004");
    EXPECT_EQ(SlotName("NV-7106:002:002"), "NV7106:002:002");
    EXPECT_EQ(SlotName("qx-8734:001:002"), "qx-8734:001:002");
    EXPECT_EQ(SlotName("NV-06:001:002"), "NV-06:001:002");
    EXPECT_EQ(SlotName(std::string(80, 'q').c_str()), std::string(63, 'q'));
    // Here 70 more dashes follow the model, and all of them go. Dropping just the first would
    // leave a long tail behind NV7794.
    EXPECT_EQ(SlotName(("NV-7794" + std::string(70, '-')).c_str()), "NV7794");
}

// Three processes take part. The helper merely lends a live pid to the slot, the forked answerer
// plays the daemon's part on the table, and this process makes the call. The slot passes from
// SBReserved to Request, then SBRelease, then Reserved.
TEST_F(Exclusive, DaemonHandsTheScannerOver) {
    Isolated([] {
        // Read before the fork, since getpid in the answerer would give the answerer's own number.
        const pid_t own = getpid();
        Helper daemon = Helper::Start([] { return 0; });
        TableView view;  // kept attached, as the daemon keeps the table
        ASSERT_TRUE(view.attached());
        Fill(view[0], "qx-8734:001:002", std::to_string(daemon.pid), exclusive::kStateSBReserved);
        // The daemon's side: it sees our request, then gives the scanner up.
        const pid_t answerer = fork();
        if (answerer == 0) {
            // Until the request comes, however loaded the machine (a bound for a hang only).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < deadline) {
                // State and pid are read, and the answer written, under one hold of the semaphore,
                // so the answerer cannot see a request whose pid is still being filled in.
                view.Lock();
                const bool asked = std::strcmp(view[0].state, exclusive::kStateRequest) == 0;
                const bool byTool = asked && std::to_string(own) == view[0].pid;
                if (asked) std::strcpy(view[0].state, exclusive::kStateSBRelease);
                view.Unlock();
                // The exit status carries the verdict to the parent: 0 for a request with the
                // right pid, 4 for one with another pid, and 3 below if no request came. The
                // semaphore is given back first.
                if (asked) _exit(byTool ? 0 : 4);
                // The pause lies outside the lock, which gives the tool room to take the semaphore
                // and place its request.
                usleep(2000);
            }
            _exit(3);
        }
        EXPECT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), 1);
        int status = 0;
        waitpid(answerer, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the request carried our pid";
        EXPECT_STREQ(view[0].state, exclusive::kStateReserved);
        EXPECT_EQ(std::string(view[0].pid), std::to_string(own));
        daemon.Kill();
    });
}

// The helper is alive but just pauses, so the request goes unanswered. A dead pid would not do
// here, because the slot has to look held for the wait to take place.
TEST_F(Exclusive, SilentDaemonMeansRefusalAfterTheWait) {
    Isolated([] {
        Helper daemon = Helper::Start([] { return 0; });
        TableView view;
        Fill(view[0], "qx-8734:001:002", std::to_string(daemon.pid), exclusive::kStateSBReserved);
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), 0);
        const auto waited = std::chrono::steady_clock::now() - begin;
        // 400 looks of 10 ms make 4 seconds, and the limit of 3 leaves some room below that.
        EXPECT_GE(waited, std::chrono::seconds(3)) << "about 400 looks 10 ms apart";
        EXPECT_LT(waited, std::chrono::minutes(2)) << "a bounded wait, however loaded the machine";
        // A refusal does not restore the slot: the request and our pid stay in it, in place of the
        // daemon's entry.
        EXPECT_STREQ(view[0].state, exclusive::kStateRequest);
        EXPECT_EQ(std::string(view[0].pid), std::to_string(getpid()));
        daemon.Kill();
    });
}

TEST_F(Exclusive, StaleHoldersAreTakenAtOnceLiveOnesRefuse) {
    struct Case {
        const char* what;
        std::function<void(Slot&, pid_t live)> setup;
        int expected;
    };
    // Expected 1 means the holder counts as gone: a dead pid, an empty one, an unknown state, or
    // 7777777777, which is above the 2147483647 a 32-bit pid can reach. Expected 0 means a live
    // process other than ours holds or requests the scanner.
    const Case cases[] = {
        {"Reserved of a killed child",
         [](Slot& s, pid_t) { Fill(s, "qx-8734:001:002", std::to_string(DeadPid()), exclusive::kStateReserved); }, 1},
        {"Request with a cleared pid", [](Slot& s, pid_t) { Fill(s, "qx-8734:001:002", "", exclusive::kStateRequest); },
         1},
        {"Request of a killed child",
         [](Slot& s, pid_t) { Fill(s, "qx-8734:001:002", std::to_string(DeadPid()), exclusive::kStateRequest); }, 1},
        {"unknown state word", [](Slot& s, pid_t) { Fill(s, "qx-8734:001:002", "", "Held"); }, 1},
        {"unterminated pid", [](Slot& s, pid_t) { Fill(s, "qx-8734:001:002", "7777777777", exclusive::kStateReserved); },
         1},
        {"live foreign Reserved",
         [](Slot& s, pid_t live) { Fill(s, "qx-8734:001:002", std::to_string(live), exclusive::kStateReserved); }, 0},
        {"live foreign Request",
         [](Slot& s, pid_t live) { Fill(s, "qx-8734:001:002", std::to_string(live), exclusive::kStateRequest); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Isolated([&c] {
            Helper live = Helper::Start([] { return 0; });
            TableView view;
            // Slot 3 is filled while slots 0 to 2 stay empty. A start that took the first free
            // slot without looking for the name would add a second entry, and the count below
            // would be 2.
            c.setup(view[3], live.pid);
            // A copy, not a reference, so that the refused cases can compare the whole slot byte
            // by byte after the call.
            const Slot before = view[3];
            // No hand-over is attempted: one would mark the slot "Request"
            // under our pid (the live cases' slot stays untouched) and, with
            // nobody to answer, end in a refusal (the stale cases are granted).
            EXPECT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), c.expected);
            EXPECT_EQ(view.CountNamed("qx-8734:001:002"), 1) << "the named slot, no second one";
            if (c.expected == 1) {
                EXPECT_STREQ(view[3].state, exclusive::kStateReserved);
                EXPECT_EQ(std::string(view[3].pid), std::to_string(getpid()));
            } else {
                EXPECT_EQ(std::memcmp(&before, &view[3], sizeof before), 0) << "untouched";
            }
            live.Kill();
        });
    }
}

TEST_F(Exclusive, EndGivesTheSlotBackAndTheLastDetachRemovesTheTable) {
    Isolated([] {
        ASSERT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), 1);
        {
            // This second attachment keeps the segment in being after the tool lets go, so the
            // slot can still be read. When the block ends, it is the last one to detach.
            TableView view;
            // The argument plays no part: a name that matches no slot, and nullptr further down,
            // both give back what this process holds.
            EXPECT_EQ(wendlwc_EndExcusive("ignored"), 1);
            // The name remains in a released slot; the pid is emptied and the state becomes
            // Release.
            EXPECT_STREQ(view[0].name, "qx-8734:001:002");
            EXPECT_STREQ(view[0].pid, "");
            EXPECT_STREQ(view[0].state, exclusive::kStateRelease);
        }
        // Without IPC_CREAT, shmget and semget just look the key up, so a negative result means
        // that nothing exists under it.
        EXPECT_LT(shmget(exclusive::kFirstKey, exclusive::kSegmentSize, 0), 0) << "segment gone";
        EXPECT_LT(semget(exclusive::kFirstKey, 1, 0), 0) << "semaphore gone";

        // Alone: start and end leave nothing behind either.
        ASSERT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), 1);
        EXPECT_GE(shmget(exclusive::kFirstKey, exclusive::kSegmentSize, 0), 0);
        EXPECT_EQ(wendlwc_EndExcusive(nullptr), 1);
        EXPECT_LT(shmget(exclusive::kFirstKey, exclusive::kSegmentSize, 0), 0);
        EXPECT_EQ(wendlwc_EndExcusive(nullptr), 0) << "nothing to give back";
    });
}

TEST_F(Exclusive, NinthScannerFindsNoSlotAndRacersGetOneSlot) {
    Isolated([] {
        std::vector<Helper> holders;
        // Each holder is a process of its own that stays alive, because slots of ended processes
        // would count as stale and be taken over. Names 000 to 007 fill the table, and 009 is the
        // one too many.
        for (int i = 0; i < 8; ++i) {
            const std::string name = "qx-8734:001:00" + std::to_string(i);
            holders.push_back(Helper::Start([name] { return wendlwc_StartExcusive(name.c_str()); }));
            EXPECT_EQ(holders.back().result, 1) << name;
        }
        EXPECT_EQ(wendlwc_StartExcusive("qx-8734:001:009"), 0);
        for (Helper& h : holders) h.Kill();
    });
    Isolated([] {
        // A pipe serves as the starting signal: nothing is written to it, and a read on it ends
        // when the last write end is closed.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        auto racer = [&gate] {
            // The racer inherits a write end too. Kept open, it would hold the gate shut for both
            // racers.
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);  // both go when the gate closes
            return wendlwc_StartExcusive("qx-8734:001:002");
        };
        int results[2];
        int fds[2][2];
        pid_t pids[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(pipe(fds[i]), 0);
            pids[i] = fork();
            if (pids[i] == 0) {
                const int r = racer();
                (void)!write(fds[i][1], &r, sizeof r);
                // The winner must stay alive until both results are in. If it ended early, its
                // slot would be stale and the second racer could be granted as well.
                for (;;) pause();
            }
            close(fds[i][1]);
        }
        close(gate[0]);
        // Drops the parent's write end. Once both racers have closed theirs, the reads end and the
        // starts compete.
        close(gate[1]);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(read(fds[i][0], &results[i], sizeof results[i]), static_cast<ssize_t>(sizeof results[i]));
            close(fds[i][0]);
        }
        EXPECT_EQ(results[0] + results[1], 1) << "exactly one wins";
        TableView view;
        EXPECT_EQ(view.CountNamed("qx-8734:001:002"), 1);
        for (pid_t p : pids) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
    });
}

// The tool is given the name with a dash and the backend uses the one without. They exclude each
// other just because both end up at the same slot name, so the test runs once with each side
// first.
TEST_F(Exclusive, ToolAndBackendNameOneScannerAlikeAndExcludeEachOther) {
    Isolated([] {
        Helper tool = Helper::Start([] { return wendlwc_StartExcusive("NV-7704:001:004"); });
        EXPECT_EQ(tool.result, 1);
        {
            TableView view;
            EXPECT_EQ(view.CountNamed("NV7704:001:004"), 1);
        }
        ExclusiveAccessTable backend;
        ASSERT_TRUE(backend.InitShareMemory());
        EXPECT_EQ(backend.StartExcusive("NV7704:001:004"), exclusive::kBusy);
        tool.Kill();
        backend.ReleaseShareMemory();
    });
    Isolated([] {
        Helper backend = Helper::Start([] {
            static ExclusiveAccessTable table;  // stays attached while the helper lives
            // The -1 tells a failed attachment apart from an answer of StartExcusive.
            return table.InitShareMemory() ? table.StartExcusive("NV7704:001:004") : -1;
        });
        EXPECT_EQ(backend.result, exclusive::kGranted);
        EXPECT_EQ(wendlwc_StartExcusive("NV-7704:001:004"), 0);
        backend.Kill();
    });
}

TEST_F(Exclusive, GarbageInTheTableNeverCrashesOrBlocks) {
    Isolated([] {
        {
            TableView view;
            // A fixed seed repeats the same bytes from run to run, so a failure can be reproduced.
            unsigned seed = 7;
            for (std::size_t i = 0; i < kSlotCount; ++i) {
                unsigned char* bytes = reinterpret_cast<unsigned char*>(&view[i]);
                for (std::size_t b = 0; b < sizeof(Slot); ++b) bytes[b] = static_cast<unsigned char>(rand_r(&seed));
            }
            // The 16 bytes are the 15 characters of the name and its terminator.
            std::memcpy(view[5].name, "qx-8734:001:002", 16);
        }
        EXPECT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), 1);
        EXPECT_EQ(wendlwc_EndExcusive(nullptr), 1);

        // A process that took the semaphore and hangs: the start gives up.
        Helper wedged = Helper::Start([] {
            static TableView view;
            view.Lock();
            return 0;
        });
        const auto begin = std::chrono::steady_clock::now();
        // The helper holds the semaphore for good, so this start has to come back by its own
        // timeout, with a refusal.
        EXPECT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin,
                  std::chrono::milliseconds(ExclusiveAccessTable::kSemaphoreTimeoutMs + 60000))
            << "the semaphore's wait is bounded (the margin is for a loaded machine)";
        // SIGKILL leaves the helper no chance to call v(), so the grant that follows shows that a
        // dead process does not keep the semaphore.
        wedged.Kill();
        EXPECT_EQ(wendlwc_StartExcusive("qx-8734:001:002"), 1) << "the lock came back with the wedged process";
    });
}

class ToolSearch : public WendlwatchTest {
protected:
    // WriteFile takes a path below the test folder, while chmod needs the full one. Setting the
    // mode explicitly makes it independent of the umask.
    void Executable(const std::string& folder, const char* name, mode_t mode = 0755) {
        std::filesystem::create_directories(Path(folder));
        const std::string file = Path(folder) + "/" + name;
        WriteFile(folder + "/" + name, "#!/bin/sh\n");
        chmod(file.c_str(), mode);
    }
};

// The result tells which tool is missing: 1 for none, -1 for grep, 0 for ps, -2 for both. Either
// folder may supply either tool.
TEST_F(ToolSearch, FolderSearchResults) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const char*>> files;
        int expected;
    } cases[] = {
        {"ps in the second, grep in the first", {{"b", "ps"}, {"a", "grep"}}, 1},
        {"only ps", {{"a", "ps"}}, -1},
        {"only grep", {{"b", "grep"}}, 0},
        {"neither", {}, -2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case, so files from an earlier row cannot satisfy a later
        // one.
        const std::string base = "case" + std::to_string(n++);
        std::filesystem::create_directories(Path(base + "/a"));
        std::filesystem::create_directories(Path(base + "/b"));
        for (const auto& [folder, name] : c.files) Executable(base + "/" + folder, name);
        std::string ps, grep;
        EXPECT_EQ(FindSystemTools(Path(base + "/a").c_str(), Path(base + "/b").c_str(), &ps, &grep), c.expected);
    }
    // With mode 0644 both files exist but cannot be run, and they count as absent.
    Executable("plain", "ps", 0644);
    Executable("plain", "grep", 0644);
    std::string ps, grep;
    EXPECT_EQ(FindSystemTools(Path("plain").c_str(), Path("none").c_str(), &ps, &grep), -2) << "not executable";
    Executable("x", "ps");
    Executable("y", "grep");
    EXPECT_EQ(FindSystemTools(Path("x").c_str(), Path("y").c_str(), &ps, &grep), 1);
    EXPECT_EQ(ps, Path("x") + "/ps");
    EXPECT_EQ(grep, Path("y") + "/grep");

    StartApp();
    // Looks at the real system, so this line needs ps and grep installed where the test runs.
    EXPECT_EQ(wendlwc_InitSystemToolPath(), 1) << "this machine has both";
}

// The second argument replaces /proc with a made-up tree. A folder counts if its name is a number,
// and the name asked for may be just a part of the command name: "scanbutton" finds
// "dravoscanbutton".
TEST_F(ToolSearch, IsActiveReadsCommandNames) {
    std::filesystem::create_directories(Path("proc/123"));
    std::filesystem::create_directories(Path("proc/45"));
    std::filesystem::create_directories(Path("proc/self"));
    WriteFile("proc/123/comm", "dravoscanbutton\n");
    WriteFile("proc/45/comm", "bash\n");
    WriteFile("proc/self/comm", "impostor\n");
    struct Case {
        const char* name;
        bool active;
    } cases[] = {
        {"dravoscanbutton", true}, {"scanbutton", true}, {"bash", true},
        {"impostor", false},  // not a pid folder
        {"dravoscanbutton; rm -rf /", false}, {"", false},
    };
    // The empty name needs a refusal of its own, since an empty string is a part of every command
    // name. The name with shell characters fails as plain text that no comm file contains.
    for (const Case& c : cases) EXPECT_EQ(IsActive(c.name, Path("proc").c_str()), c.active) << c.name;
    EXPECT_FALSE(IsActive(nullptr));
    EXPECT_FALSE(IsActive("x", Path("missing").c_str()));
    // Reads the name from comm instead of using the program's file name, because the kernel cuts
    // it to 15 characters there.
    std::ifstream self("/proc/self/comm");
    std::string own;
    std::getline(self, own);
    EXPECT_TRUE(IsActive(own.c_str())) << own;
}

}  // namespace
}  // namespace wendlwatch::testing
