#include "exclusive/exclusive_access.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace exclusive;

namespace {

const std::vector<std::string> kNoPaths;

// Each body runs in its own IPC namespace, so the fixed keys never meet the
// machine's real table or another test's.
#define EXPECT_IN_PRIVATE_IPC(body)      \
    do {                                 \
        TESTKIT_REQUIRE_ISOLATION();     \
        EXPECT_ISOLATED(kNoPaths, body); \
    } while (0)

// A child process that takes the device and then lives until killed.
struct Holder {
    pid_t pid = -1;
    int result = -1;

    static Holder Start(const char* device, const char* state = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return {};
        Holder h;
        h.pid = fork();
        if (h.pid == 0) {
            close(fds[0]);
            ExclusiveAccessTable table;
            int r = table.InitShareMemory() ? table.StartExcusive(device) : 99;
            if (r == 0 && state) {
                table.p();
                std::snprintf(table.Slots()[table.OwnSlotIndex()].state, kStateSize, "%s", state);
                table.v();
            }
            (void)!write(fds[1], &r, sizeof r);
            for (;;) pause();
        }
        close(fds[1]);
        if (read(fds[0], &h.result, sizeof h.result) != sizeof h.result) h.result = -2;
        close(fds[0]);
        return h;
    }
    void Kill() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

SlotView SlotOf(ExclusiveAccessTable& table, const std::string& name) {
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        SlotView v = ReadSlot(table.Slots()[i]);
        if (v.valid && v.name == name) return v;
    }
    return {};
}

TEST(ExclusiveLayout, SegmentIsSharedByteForByte) {
    static_assert(kSegmentSize == 726, "segment size");
    static_assert(offsetof(Slot, pid) == 64 && offsetof(Slot, state) == 74, "slot fields");
    EXPECT_EQ(kSlotsOffset + kSlotCount * sizeof(Slot), 726u);
}

TEST(ExclusivePid, StrictParsing) {
    struct Case {
        const char text[kPidSize];
        int expected;
    } cases[] = {
        {"1234", 1234}, {"", 0}, {"12a4", 0}, {"-12", 0}, {" 12", 0},
        {"123456789", 123456789}, {{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePid(c.text, kPidSize), c.expected) << c.text;
    EXPECT_FALSE(IsProcessRunning(1)) << "one-digit pids count as not running";
    EXPECT_TRUE(IsProcessRunning(getpid()));
}

TEST(ExclusiveAccess, CreatesTheSegmentAndFindsItAgain) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable first;
        EXPECT_TRUE(first.InitShareMemory());
        const int id = shmget(kFirstKey, kSegmentSize, 0);
        EXPECT_GE(id, 0);
        struct shmid_ds ds;
        EXPECT_EQ(shmctl(id, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.shm_perm.mode & 0002, 0u) << "never world-writable";
        ExclusiveAccessTable second;
        EXPECT_TRUE(second.InitShareMemory());
        EXPECT_EQ(first.StartExcusive("A:001:002"), kGranted);
        EXPECT_EQ(SlotOf(second, "A:001:002").state, kStateReserved);
        EXPECT_GT(second.ReleaseShareMemory(), 0) << "the first is still attached";
        EXPECT_EQ(first.ReleaseShareMemory(), 0) << "the last one removes it";
        EXPECT_LT(shmget(kFirstKey, kSegmentSize, 0), 0);
        return 0;
    });
}

TEST(ExclusiveAccess, ForeignSegmentUnderTheFirstKeyIsSkipped) {
    EXPECT_IN_PRIVATE_IPC([] {
        const int foreign = shmget(kFirstKey, kSegmentSize, IPC_CREAT | 0600);
        EXPECT_GE(foreign, 0);
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        EXPECT_EQ(table.StartExcusive("A:001:002"), kGranted);
        const int ours = shmget(kFirstKey + 1, kSegmentSize, 0);
        EXPECT_GE(ours, 0);
        void* p = shmat(ours, nullptr, SHM_RDONLY);
        EXPECT_EQ(std::memcmp(p, "DravoExcusive", 14), 0);
        shmdt(p);
        return 0;
    });
}

TEST(ExclusiveAccess, SecondProcessIsBusyUntilTheHolderDies) {
    EXPECT_IN_PRIVATE_IPC([] {
        Holder holder = Holder::Start("M:001:005");
        EXPECT_EQ(holder.result, kGranted);
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        EXPECT_EQ(table.StartExcusive("M:001:005"), kBusy);
        holder.Kill();
        EXPECT_EQ(table.StartExcusive("M:001:005"), kGranted) << "a dead holder's slot is taken over";
        SlotView slot = SlotOf(table, "M:001:005");
        EXPECT_EQ(slot.pid, getpid());
        // And now we hold it: a third process is told busy.
        Holder third = Holder::Start("M:001:005");
        EXPECT_EQ(third.result, kBusy);
        third.Kill();
        return 0;
    });
}

TEST(ExclusiveAccess, ReleasedSlotIsGrantedAtOnce) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        EXPECT_EQ(table.StartExcusive("M:001:005"), kGranted);
        EXPECT_EQ(table.StartExcusive("M:001:005"), kBusy) << "the same process opening again";
        EXPECT_TRUE(table.EndExcusive("M:001:005"));
        SlotView slot = SlotOf(table, "M:001:005");
        EXPECT_EQ(slot.state, kStateRelease);
        EXPECT_EQ(slot.pid, 0);
        Holder other = Holder::Start("M:001:005");
        EXPECT_EQ(other.result, kGranted);
        other.Kill();
        return 0;
    });
}

TEST(ExclusiveAccess, NinthDeviceFindsNoSlot) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        for (int i = 0; i < 8; ++i) {
            const std::string name = "M:001:00" + std::to_string(i);
            EXPECT_EQ(table.StartExcusive(name.c_str()), kGranted) << name;
        }
        EXPECT_EQ(table.StartExcusive("M:001:009"), kNoFreeSlot);
        return 0;
    });
}

TEST(ExclusiveAccess, DaemonHandsTheDeviceOver) {
    EXPECT_IN_PRIVATE_IPC([] {
        Holder daemon = Holder::Start("M:002:003", kStateSBReserved);
        EXPECT_EQ(daemon.result, kGranted);
        // The daemon's side: answer a request by giving the device up.
        const pid_t answerer = fork();
        if (answerer == 0) {
            ExclusiveAccessTable side;
            if (!side.InitShareMemory()) _exit(2);
            for (int i = 0; i < 500; ++i) {
                side.p();
                for (std::size_t s = 0; s < kSlotCount; ++s) {
                    Slot& slot = side.Slots()[s];
                    if (std::strcmp(slot.state, kStateRequest) == 0) {
                        std::strcpy(slot.state, kStateSBRelease);
                        side.v();
                        _exit(0);
                    }
                }
                side.v();
                usleep(2000);
            }
            _exit(3);
        }
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        EXPECT_EQ(table.StartExcusive("M:002:003"), kGranted);
        int status = 0;
        waitpid(answerer, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        SlotView slot = SlotOf(table, "M:002:003");
        EXPECT_EQ(slot.state, kStateReserved);
        EXPECT_EQ(slot.pid, getpid());
        daemon.Kill();
        return 0;
    });
}

TEST(ExclusiveAccess, SilentDaemonStillLetsTheOpenProceed) {
    EXPECT_IN_PRIVATE_IPC([] {
        Holder daemon = Holder::Start("M:002:003", kStateSBReserved);
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(table.StartExcusive("M:002:003"), kGranted);
        const auto waited = std::chrono::steady_clock::now() - begin;
        EXPECT_LT(waited, std::chrono::seconds(30)) << "bounded wait";
        SlotView slot = SlotOf(table, "M:002:003");
        EXPECT_EQ(slot.state, kStateRequest);
        daemon.Kill();
        return 0;
    });
}

struct CorruptSlot {
    const char* what;
    std::function<void(Slot&)> corrupt;
};

TEST(ExclusiveAccess, CorruptedSlotsCountAsFree) {
    const CorruptSlot cases[] = {
        {"garbage pid", [](Slot& s) { std::strcpy(s.name, "M:001:001"); std::memcpy(s.pid, "12x;rm -f", 10); std::strcpy(s.state, kStateReserved); }},
        {"unterminated pid", [](Slot& s) { std::strcpy(s.name, "M:001:001"); std::memset(s.pid, '7', kPidSize); std::strcpy(s.state, kStateReserved); }},
        {"unknown state", [](Slot& s) { std::strcpy(s.name, "M:001:001"); std::strcpy(s.state, "Whatever"); }},
        {"unterminated state", [](Slot& s) { std::strcpy(s.name, "M:001:001"); std::memset(s.state, 'R', kStateSize); }},
        {"unterminated name", [](Slot& s) { std::memset(s.name, 'N', kNameSize); std::strcpy(s.state, kStateReserved); }},
        {"all bytes 0xFF", [](Slot& s) { std::memset(&s, 0xFF, sizeof s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_IN_PRIVATE_IPC([&c] {
            ExclusiveAccessTable table;
            EXPECT_TRUE(table.InitShareMemory());
            for (std::size_t i = 0; i < kSlotCount; ++i) c.corrupt(table.Slots()[i]);
            EXPECT_EQ(table.StartExcusive("M:001:001"), kGranted);
            EXPECT_EQ(table.StartExcusive("M:009:009"), kGranted);
            EXPECT_EQ(SlotOf(table, "M:001:001").pid, getpid());
            EXPECT_TRUE(table.EndExcusive("M:009:009"));
            return 0;
        });
    }
}

TEST(ExclusiveAccess, StaleReservationOfAOneDigitPidIsTakenOver) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        Slot& slot = table.Slots()[0];
        std::strcpy(slot.name, "M:001:001");
        std::strcpy(slot.pid, "1");
        std::strcpy(slot.state, kStateReserved);
        EXPECT_EQ(table.StartExcusive("M:001:001"), kGranted);
        EXPECT_EQ(SlotOf(table, "M:001:001").pid, getpid());
        return 0;
    });
}

TEST(ExclusiveAccess, RefusesNamesThatDoNotFitASlot) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        const std::string longName(kNameSize, 'x');
        EXPECT_EQ(table.StartExcusive(longName.c_str()), kFailed);
        EXPECT_EQ(table.StartExcusive(nullptr), kFailed);
        EXPECT_EQ(table.StartExcusive(""), kFailed);
        return 0;
    });
}

TEST(ExclusiveAccess, UnattachedTableFailsCleanly) {
    ExclusiveAccessTable table;
    EXPECT_EQ(table.StartExcusive("M:001:001"), kFailed);
    EXPECT_FALSE(table.EndExcusive("M:001:001"));
    EXPECT_FALSE(table.p());
    EXPECT_EQ(table.ReleaseShareMemory(), -1);
}

}  // namespace
