#include "exclusive/exclusive_access.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/ipc.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sem.h>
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
    // What StartExcusive returned in the child. 99 means the child could not attach, -2 that it
    // ended before reporting, and -1 that no pipe could be made and nothing was forked.
    int result = -1;

    // Returns only after the child has written its result, so the slot is already taken when the
    // caller goes on. The child never leaves this function: its table is not destroyed, and the
    // slot stays as written until Kill.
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
                // Rewrites only the state, under the semaphore because other processes may be
                // reading the slot; name and pid stay as StartExcusive wrote them. This needs a
                // granted start, since OwnSlotIndex is -1 before one.
                table.p();
                std::snprintf(table.Slots()[table.OwnSlotIndex()].state, kStateSize, "%s", state);
                table.v();
            }
            (void)!write(fds[1], &r, sizeof r);
            for (;;) pause();
        }
        // Without this close, the parent itself would keep the pipe open for writing, and the read
        // below would block forever if the child died before reporting. With it, the read ends
        // with 0 bytes and the result becomes -2.
        close(fds[1]);
        if (read(fds[0], &h.result, sizeof h.result) != sizeof h.result) h.result = -2;
        close(fds[0]);
        return h;
    }
    // SIGKILL leaves the child no chance to release anything, so its slot keeps name, pid and
    // state. The wait matters as well: until it is reaped, a dead child still occupies its process
    // number.
    void Kill() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// Gives a checked copy of the first valid slot with this name, or an empty view (valid false, pid
// 0) when there is none. It does not take the semaphore, so call it only when no other process is
// changing the table.
SlotView SlotOf(ExclusiveAccessTable& table, const std::string& name) {
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        SlotView v = ReadSlot(table.Slots()[i]);
        if (v.valid && v.name == name) return v;
    }
    return {};
}

// The sums behind the numbers: 14 header bytes + 8 slots of 89 bytes = 726, and stamps from 728
// on, 8 of 16 bytes, end at 856. In a slot, pid follows the 64-byte name and state the 10-byte
// pid, at 64 + 10 = 74. Other programs rely on these offsets, so a change here breaks them, not
// just this test.
TEST(ExclusiveLayout, SegmentIsSharedByteForByte) {
    static_assert(kSegmentSize == 726, "segment size");
    static_assert(offsetof(Slot, pid) == 64 && offsetof(Slot, state) == 74, "slot fields");
    EXPECT_EQ(kSlotsOffset + kSlotCount * sizeof(Slot), 726u);
    EXPECT_GE(kStampsOffset, kSegmentSize) << "the stamps follow the shared slots";
    EXPECT_EQ(kStampedSegmentSize, 856u);
}

TEST(ExclusivePid, StrictParsing) {
    struct Case {
        // Exactly as wide as the slot field. The short texts are padded with zero bytes, while the
        // last case fills all ten bytes with digits and so has no terminator, which must give 0.
        const char text[kPidSize];
        int expected;
    } cases[] = {
        {"1234", 1234}, {"", 0}, {"12a4", 0}, {"-12", 0}, {" 12", 0},
        {"123456789", 123456789}, {{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePid(c.text, kPidSize), c.expected) << c.text;
    // Process 1 exists, so this result comes from the length of the pid text alone. The takeover
    // of a slot holding pid "1" further down depends on it.
    EXPECT_FALSE(IsProcessRunning(1)) << "one-digit pids count as not running";
    EXPECT_TRUE(IsProcessRunning(getpid()));
}

TEST(ExclusiveAccess, CreatesTheSegmentAndFindsItAgain) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable first;
        EXPECT_TRUE(first.InitShareMemory());
        // Asks for 726 bytes although the created segment also carries stamps: for an existing key
        // shmget refuses only a size larger than the segment. This is how a program that knows
        // nothing of the stamps opens the table.
        const int id = shmget(kFirstKey, kSegmentSize, 0);
        EXPECT_GE(id, 0);
        struct shmid_ds ds;
        EXPECT_EQ(shmctl(id, IPC_STAT, &ds), 0);
        // 0002 is the write bit for users who are neither the owner nor in the group.
        EXPECT_EQ(ds.shm_perm.mode & 0002, 0u) << "never world-writable";
        ExclusiveAccessTable second;
        EXPECT_TRUE(second.InitShareMemory());
        EXPECT_EQ(first.StartExcusive("A:001:002"), kGranted);
        // Read through the second attachment, which shows that both objects map the same segment
        // and not one each.
        EXPECT_EQ(SlotOf(second, "A:001:002").state, kStateReserved);
        EXPECT_GT(second.ReleaseShareMemory(), 0) << "the first is still attached";
        EXPECT_EQ(first.ReleaseShareMemory(), 0) << "the last one removes it";
        EXPECT_LT(shmget(kFirstKey, kSegmentSize, 0), 0);
        return 0;
    });
}

TEST(ExclusiveAccess, ForeignSegmentUnderTheFirstKeyIsSkipped) {
    EXPECT_IN_PRIVATE_IPC([] {
        // A new segment is filled with zeros, so it has the right size and key but not the magic.
        // The table must leave it alone and go on to the next key, kFirstKey + 1.
        const int foreign = shmget(kFirstKey, kSegmentSize, IPC_CREAT | 0600);
        EXPECT_GE(foreign, 0);
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        EXPECT_EQ(table.StartExcusive("A:001:002"), kGranted);
        const int ours = shmget(kFirstKey + 1, kSegmentSize, 0);
        EXPECT_GE(ours, 0);
        void* p = shmat(ours, nullptr, SHM_RDONLY);
        // Compares 14 bytes: the 13 letters and the zero byte after them, which together fill the
        // space up to kSlotsOffset.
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
        // Busy, not a hand-over: the slot is in state "Reserved" and its holder is alive.
        EXPECT_EQ(table.StartExcusive("M:001:005"), kBusy);
        holder.Kill();
        EXPECT_EQ(table.StartExcusive("M:001:005"), kGranted) << "a dead holder's slot is taken over";
        // The grant alone would not show who is recorded. The slot must now carry this process's
        // pid, or the next caller would look for the dead one.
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
        // A hold is not counted or nested. A second start for the same name is refused even when
        // the pid in the slot is the caller's own.
        EXPECT_EQ(table.StartExcusive("M:001:005"), kBusy) << "the same process opening again";
        EXPECT_TRUE(table.EndExcusive("M:001:005"));
        // The slot is still found by its name, so a release keeps the name and clears only the pid
        // while the state becomes "Release". The next start for that device can then be granted
        // without waiting.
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
        // Fills all kSlotCount slots with the names M:001:000 to M:001:007. The ninth name below
        // matches none of them, and their holder is alive, so nothing can be reused.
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
        // This child only provides a live pid in state "SBReserved"; it never answers a request.
        // The answering is done by the second child below.
        Holder daemon = Holder::Start("M:002:003", kStateSBReserved);
        EXPECT_EQ(daemon.result, kGranted);
        // The daemon's side: answer a request by giving the device up.
        const pid_t answerer = fork();
        if (answerer == 0) {
            ExclusiveAccessTable side;
            if (!side.InitShareMemory()) _exit(2);
            // Until the request comes, however loaded the machine (a bound for a hang only).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Takes the semaphore for each look and gives it back before sleeping, so that the
            // requesting process can get in to write its "Request". Exit status 0 means a request
            // was answered, 2 that attaching failed and 3 that no request came.
            while (std::chrono::steady_clock::now() < deadline) {
                side.p();
                for (std::size_t s = 0; s < kSlotCount; ++s) {
                    Slot& slot = side.Slots()[s];
                    if (std::strcmp(slot.state, kStateRequest) == 0) {
                        // Changes only the state, since the waiting process looks for the answer
                        // in the same slot. The semaphore is given back before the exit.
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
        // The backend's rules, with a wait for the answer that a loaded machine cannot outlast.
        ExclusivePolicy patient = kBackendPolicy;
        // 6000 looks with the policy's pause of 10 ms make about 60 seconds, where
        // kBackendPolicy's own 100 looks make about one.
        patient.handOverChecks = 6000;
        ExclusiveAccessTable table(nullptr, patient);
        EXPECT_TRUE(table.InitShareMemory());
        EXPECT_EQ(table.StartExcusive("M:002:003"), kGranted);
        int status = 0;
        waitpid(answerer, &status, 0);
        // The grant alone proves little, because this policy also grants when the wait runs out.
        // Status 0 shows that the request was really seen and answered.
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
        // Nobody answers here. After 100 looks of 10 ms each, handOverTimeOutGrants turns the
        // missing answer into a grant; under kToolPolicy the same wait would end in busy.
        EXPECT_EQ(table.StartExcusive("M:002:003"), kGranted);
        const auto waited = std::chrono::steady_clock::now() - begin;
        EXPECT_LT(waited, std::chrono::minutes(2)) << "bounded wait (the margin is for a loaded machine)";
        SlotView slot = SlotOf(table, "M:002:003");
        // Still "Request" and not "Reserved": without an answer the slot is never rewritten, which
        // tells this grant apart from a real hand-over.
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
    // Each case breaks one rule of ReadSlot. The garbage pid is nine characters and a terminator,
    // so it fails by its characters and not its length. The memset cases leave a field without a
    // terminator, where an unchecked string read would run on into the next field.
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
            // Damages all eight slots, so a grant is possible only if a damaged slot counts as
            // free; otherwise the answer would be kNoFreeSlot.
            for (std::size_t i = 0; i < kSlotCount; ++i) c.corrupt(table.Slots()[i]);
            EXPECT_EQ(table.StartExcusive("M:001:001"), kGranted);
            // A name that appears in none of the damaged slots, so this grant cannot come from
            // matching a name.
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
        // Process 1 is alive, but its one-digit pid text counts as not running, so this
        // reservation has no live holder and must not block the device.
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
        // 64 characters fill the name field and leave no room for the terminator; 63 is the
        // longest name that fits.
        const std::string longName(kNameSize, 'x');
        EXPECT_EQ(table.StartExcusive(longName.c_str()), kFailed);
        EXPECT_EQ(table.StartExcusive(nullptr), kFailed);
        EXPECT_EQ(table.StartExcusive(""), kFailed);
        return 0;
    });
}

// Needs no private namespace, because the table is never attached and so has no segment or
// semaphore to work on. Each call must report failure in its own way: kFailed, false or -1.
TEST(ExclusiveAccess, UnattachedTableFailsCleanly) {
    ExclusiveAccessTable table;
    EXPECT_EQ(table.StartExcusive("M:001:001"), kFailed);
    EXPECT_FALSE(table.EndExcusive("M:001:001"));
    EXPECT_FALSE(table.p());
    EXPECT_EQ(table.ReleaseShareMemory(), -1);
}

// --- other users -------------------------------------------------------------

constexpr uid_t kMemberUid = 4301;    // in group scanner
constexpr uid_t kOutsiderUid = 4302;  // not in it

// The gid of group "scanner": the system's, or else one added to this mount
// namespace's group database, so that the table is created 0660 for it.
gid_t ScannerGroup() {
    if (const struct group* scanner = getgrnam("scanner")) return scanner->gr_gid;
    constexpr gid_t kAddedGid = 4242;
    std::ifstream in("/etc/group");
    std::stringstream text;
    text << in.rdbuf() << "scanner:x:" << kAddedGid << ":\n";
    char path[] = "/tmp/dravo-group-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const std::string all = text.str();
    // A short write would leave a cut-off group file, so it counts as a failure and the file is
    // not mounted.
    const bool written = write(fd, all.data(), all.size()) == static_cast<ssize_t>(all.size());
    close(fd);
    // mkstemp creates the file readable by its owner only. Children that have switched to another
    // uid must be able to read the group database too.
    chmod(path, 0644);
    const bool bound = written && mount(path, "/etc/group", nullptr, MS_BIND, nullptr) == 0;
    unlink(path);  // the bind keeps the file
    // Looks the group up again instead of assuming that the mount worked. A result of 0 means
    // failure, and the tests then stop with 101.
    const struct group* added = bound ? getgrnam("scanner") : nullptr;
    return added ? added->gr_gid : 0;
}

// Runs `body` in a child that has become `uid` (group `gid`, supplementary
// groups `groups`); returns the body's result.
int RunAs(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. 120 reports that the switch failed.
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(120);
        // The result travels as an exit status, which holds only 0 to 255. The table's result
        // codes and the 99 used below fit.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Keys other than the table's: a second table under any of them would let
// two processes hold one scanner.
int SegmentsBesideTheTable() {
    int count = 0;
    // Looks at the nine keys after the first. Size 0 without IPC_CREAT only searches, so the count
    // never creates a segment itself.
    for (int key = kFirstKey + 1; key < kFirstKey + kKeyCount; ++key) count += shmget(key, 0, 0) >= 0;
    return count;
}

TEST(ExclusiveUsers, OutsiderIsDeniedAndNeverMakesASecondTable) {
    EXPECT_IN_PRIVATE_IPC([] {
        const gid_t scannerGid = ScannerGroup();
        if (scannerGid == 0) return 101;
        // A member of the group takes the scanner and keeps it.
        int fds[2];
        if (pipe(fds) != 0) return 102;
        const pid_t member = fork();
        if (member == 0) {
            close(fds[0]);
            const gid_t groups[] = {scannerGid};
            if (setgroups(1, groups) != 0 || setgid(scannerGid) != 0 || setuid(kMemberUid) != 0) _exit(120);
            ExclusiveAccessTable table;
            int r = table.Attach();
            // The member is the first to attach in this namespace, so the table is created by an
            // ordinary user of the group and not by root.
            if (r == kGranted) r = table.StartExcusive("M:001:005");
            (void)!write(fds[1], &r, sizeof r);
            for (;;) pause();
        }
        close(fds[1]);
        int held = -1;
        // Blocks until the member has reported, so the segment exists and the scanner is held
        // before anything below looks at them.
        if (read(fds[0], &held, sizeof held) != sizeof held) held = -2;
        close(fds[0]);
        EXPECT_EQ(held, kGranted);

        const int id = shmget(kFirstKey, kSegmentSize, 0);
        struct shmid_ds ds;
        EXPECT_EQ(shmctl(id, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.shm_perm.mode & 0777, 0660u);
        EXPECT_EQ(ds.shm_perm.gid, scannerGid);

        // Someone outside the group is told why, and no second table appears.
        EXPECT_EQ(RunAs(kOutsiderUid, kOutsiderUid, {}, [] {
                      // With no supplementary groups and a gid of its own, this process gets only
                      // the rights for others, which are none in mode 0660.
                      ExclusiveAccessTable table;
                      return table.Attach();
                  }),
                  kAccessDenied);
        EXPECT_EQ(SegmentsBesideTheTable(), 0);
        // Another member is told busy: never two holders of one scanner.
        EXPECT_EQ(RunAs(kMemberUid + 10, scannerGid, {scannerGid}, [] {
                      ExclusiveAccessTable table;
                      return table.Attach() == kGranted ? table.StartExcusive("M:001:005") : 99;
                  }),
                  kBusy);
        kill(member, SIGKILL);
        waitpid(member, nullptr, 0);
        return 0;
    });
}

TEST(ExclusiveUsers, OutsiderMayNotUseTheSemaphoreEither) {
    EXPECT_IN_PRIVATE_IPC([] {
        if (ScannerGroup() == 0) return 101;
        ExclusiveAccessTable table;
        EXPECT_EQ(table.Attach(), kGranted);
        // The segment opened to everybody, the semaphore left to the group.
        const int id = shmget(kFirstKey, kSegmentSize, 0);
        struct shmid_ds ds;
        // IPC_SET writes owner and group along with the mode, so the current values are read first
        // and only the mode is changed.
        shmctl(id, IPC_STAT, &ds);
        ds.shm_perm.mode = 0666;
        shmctl(id, IPC_SET, &ds);
        // The segment itself can now be opened by this user, so the refusal has to come from the
        // semaphore.
        EXPECT_EQ(RunAs(kOutsiderUid, kOutsiderUid, {}, [] {
                      ExclusiveAccessTable other;
                      return other.Attach();
                  }),
                  kAccessDenied);
        return 0;
    });
}

// --- process numbers used again ----------------------------------------------

// Makes the next process of this PID namespace get `pid`.
bool NextPidWillBe(pid_t pid) {
    std::ofstream out("/proc/sys/kernel/ns_last_pid");
    // The kernel hands out the number after the last one used: writing 499 gives the next process
    // 500, provided that number is free. A fork in between would take it, so call this directly
    // before the fork it is meant for.
    out << pid - 1;
    // The stream buffers, so a refused write shows only after the flush; without it the check
    // below would report success too early.
    out.flush();
    return static_cast<bool>(out);
}

// Runs `body` as process 1 of a new PID namespace with its own /proc, so that
// process numbers can be handed out again at will; returns its result.
int InPidNamespace(const std::function<int()>& body) {
    const pid_t outer = fork();
    if (outer == 0) {
        // unshare moves only later children into the new PID namespace, not the caller. Hence the
        // second fork, whose child becomes process 1 there.
        if (unshare(CLONE_NEWPID) != 0) _exit(110);
        const pid_t first = fork();
        if (first == 0) {
            // The new /proc is needed because start times are read from /proc/<pid>/stat, and the
            // old one shows the outer numbers. Making the mounts private first keeps this mount
            // from spreading to the parent namespace.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                _exit(111);
            }
            // When process 1 exits, the kernel kills whatever is left in its PID namespace, so an
            // early return from the body leaves no holder behind.
            _exit(body());
        }
        int status = 0;
        waitpid(first, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    int status = 0;
    waitpid(outer, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A holder killed without giving the scanner back, its number then taken by
// an unrelated process: the scanner is free. The real holder, alive, is not.
TEST(ExclusivePidReuse, ReusedNumberOfADeadHolderCountsAsFree) {
    EXPECT_IN_PRIVATE_IPC([] {
        const int result = InPidNamespace([] {
            // Three digits, because a one-digit number would count as not running whatever the
            // start time says.
            constexpr pid_t kNumber = 500;
            if (!NextPidWillBe(kNumber)) return 20;
            Holder holder = Holder::Start("M:001:005");
            if (holder.pid != kNumber || holder.result != kGranted) return 21;
            ExclusiveAccessTable table;
            if (!table.InitShareMemory()) return 22;
            if (table.StartExcusive("M:001:005") != kBusy) return 23;  // the holder lives
            holder.Kill();
            // Start times count in clock ticks: let a few go by, as they
            // always have before a number comes round again.
            usleep(50000);
            // Works only because Kill has reaped the holder: while 500 was still occupied, the
            // next process would get another number.
            if (!NextPidWillBe(kNumber)) return 24;
            const pid_t unrelated = fork();
            if (unrelated == 0) {
                for (;;) pause();
            }
            int rc = 0;
            // The first check that fails sets the code. IsProcessRunning must say yes, so that
            // only the differing start time can explain the grant. This process is number 1 in its
            // namespace, and the slot's pid field must read back as 1.
            if (unrelated != kNumber) rc = 25;
            else if (!IsProcessRunning(kNumber)) rc = 26;
            else if (table.StartExcusive("M:001:005") != kGranted) rc = 27;  // the number alone said "busy"
            else if (SlotOf(table, "M:001:005").pid != getpid()) rc = 28;
            kill(unrelated, SIGKILL);
            waitpid(unrelated, nullptr, 0);
            return rc;
        });
        EXPECT_EQ(result, 0) << "20-28: the step that failed; 110/111: no PID namespace";
        return 0;
    });
}

TEST(ExclusivePidReuse, StartTimeOfAProcess) {
    uint64_t own = 0;
    ASSERT_TRUE(ReadProcessStartTime(getpid(), &own));
    EXPECT_GT(own, 0u);
    const pid_t child = fork();
    if (child == 0) {
        usleep(50000);
        _exit(0);
    }
    uint64_t later = 0;
    // The child sleeps to be there for this read; even if it had already exited, its /proc entry
    // would remain until the waitpid below.
    ASSERT_TRUE(ReadProcessStartTime(child, &later));
    // Equal is allowed: both processes may have started within the same clock tick.
    EXPECT_GE(later, own);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(ReadProcessStartTime(child, &later)) << "reaped";
    EXPECT_FALSE(ReadProcessStartTime(0, &later));
    EXPECT_FALSE(ReadProcessStartTime(-5, &later));
}

// --- a semaphore left taken ----------------------------------------------------

int TableSemaphore() { return semget(kFirstKey, 1, 0); }

TEST(ExclusiveSemaphore, LeftAtZeroByAProcessThatIsGoneIsRecovered) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        // Another process (gone now) forced it to 0 without undo.
        const pid_t forcer = fork();
        // SETVAL leaves no undo record, so the kernel does not restore the value when this child
        // exits and the semaphore stays at 0.
        if (forcer == 0) _exit(semctl(TableSemaphore(), 0, SETVAL, 0) == 0 ? 0 : 1);
        int status = 0;
        waitpid(forcer, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(semctl(TableSemaphore(), 0, GETVAL), 0);
        // Takes about five seconds: p() waits out kSemaphoreTimeoutMs before it looks whether the
        // semaphore was left behind.
        EXPECT_EQ(table.StartExcusive("M:001:005"), kGranted);
        // Exactly 1: recovered once and given back after use. A value of 2 would let two processes
        // into the table together.
        EXPECT_EQ(semctl(TableSemaphore(), 0, GETVAL), 1);
        return 0;
    });
}

TEST(ExclusiveSemaphore, LeftAtZeroByThisProcessIsRecovered) {
    EXPECT_IN_PRIVATE_IPC([] {
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        // Here the process that left the semaphore at 0 is still alive and is the one asking for
        // it again, so recovery cannot depend on that process being gone.
        EXPECT_EQ(semctl(TableSemaphore(), 0, SETVAL, 0), 0);
        ExclusiveAccessTable next;
        EXPECT_TRUE(next.InitShareMemory());
        EXPECT_EQ(next.StartExcusive("M:001:005"), kGranted);
        return 0;
    });
}

// A live process that holds the semaphore keeps it.
TEST(ExclusiveSemaphore, HeldByALiveProcessIsNotTaken) {
    EXPECT_IN_PRIVATE_IPC([] {
        Holder holder = Holder::Start("M:001:005");
        EXPECT_EQ(holder.result, kGranted);
        int fds[2];
        if (pipe(fds) != 0) return 102;
        const pid_t owner = fork();
        if (owner == 0) {
            close(fds[0]);
            ExclusiveAccessTable side;
            // Keeps the semaphore without ever calling v(), and reports through the pipe so that
            // the parent goes on only once it is taken.
            const char taken = side.InitShareMemory() && side.p() ? 1 : 0;
            (void)!write(fds[1], &taken, 1);
            for (;;) pause();
        }
        close(fds[1]);
        char taken = 0;
        (void)!read(fds[0], &taken, 1);
        close(fds[0]);
        EXPECT_EQ(taken, 1);
        ExclusiveAccessTable table;
        EXPECT_TRUE(table.InitShareMemory());
        // Asks for a device nobody holds, so the failure comes from the semaphore alone and is
        // kFailed, not kBusy.
        EXPECT_EQ(table.StartExcusive("M:001:006"), kFailed);
        EXPECT_EQ(semctl(TableSemaphore(), 0, GETVAL), 0) << "still the owner's";
        kill(owner, SIGKILL);
        waitpid(owner, nullptr, 0);
        // The kernel applies the undo of a killed process, which brings the semaphore back to 1
        // without any recovery by the table.
        EXPECT_EQ(table.StartExcusive("M:001:006"), kGranted) << "its undo gave it back";
        holder.Kill();
        return 0;
    });
}

}  // namespace
