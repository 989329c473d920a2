// Start-up of the daemon: one instance through the pid file, the liveness
// test of pid texts, the tool search, the applications' environment and the
// clean-up's message about a deleted table.
#include "daemon_fixture.h"

#include <sys/shm.h>
#include <sys/stat.h>

#include "daemon.h"
#include "share_memory.h"
#include "single_instance.h"

namespace scanbutton_testing {
namespace {

const std::vector<std::string> kRunFolder = {DRAVO_RUN_DIR};

// The text must be a plain number of a plausible length before the process behind it counts. "1"
// is refused although process 1 exists, and the eleven digits of "12345678901" are more than a
// 32-bit pid can have.
TEST(PidLiveness, CheckPidIsRunnable) {
    const std::string self = std::to_string(getpid());
    const std::string ended = std::to_string(EndedPid());
    const struct {
        const char* what;
        std::string text;
        int expected;
    } cases[] = {
        {"own pid", self, 1},
        {"an ended process", ended, 0},
        {"empty", "", 0},
        {"one character", "1", 0},
        {"a word", "12a", 0},
        {"a leading blank", " " + self, 0},
        {"a line end", self + "\n", 0},
        {"too long", "12345678901", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckPidIsRunnable(c.text.c_str()), c.expected) << c.what;
    // Tested apart from the table because its std::string texts cannot hold a null pointer.
    EXPECT_EQ(CheckPidIsRunnable(nullptr), 0);
}

class PidFile : public ::testing::Test {
protected:
    // The pid is recorded before any isolated body runs, since CheckIsRunnable is expected to
    // write that pid to the file.
    void SetUp() override {
        TESTKIT_REQUIRE_ISOLATION();
        SetCurrentPid();
    }
};

// Each case starts from an empty run folder with the given content at the
// pid file's place.
TEST_F(PidFile, StaleOrForeignContentIsReplaced) {
    // The parent process in the table is alive but is not the daemon, so a live pid alone must not
    // block the start. The own pid must not block it either.
    const std::string self = std::to_string(getpid());
    const struct {
        const char* what;
        std::string content;  // "-": no file
    } cases[] = {
        {"no pid file", "-"},
        {"an ended process", std::to_string(EndedPid())},
        {"one character", "7"},
        {"empty", ""},
        {"not a number", "dravoscanbutton"},
        {"an unrelated live process", std::to_string(getppid())},
        {"this process itself", self},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_ISOLATED(kRunFolder, [&] {
            // "-" leaves the file out, while the empty string creates a file of length zero; the
            // two are separate cases.
            if (c.content != "-") std::ofstream(kPidFile) << c.content;
            EXPECT_EQ(CheckIsRunnable(), 1);
            EXPECT_EQ(ReadText(kPidFile), self) << "the own pid, without a line end";
            struct stat st;
            // lstat looks at the entry itself, so a symbolic link left in place would show its own
            // mode instead of that of its target. The mask drops the file type and keeps the
            // permission bits together with set-uid, set-gid and sticky.
            EXPECT_EQ(lstat(kPidFile.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            return 0;
        });
    }
}

// Start-up must fail without following the link: the target keeps its text, so it was neither
// truncated nor overwritten with a pid.
TEST_F(PidFile, ALinkAtItsPlaceRefusesStartUp) {
    testkit::TempFolder target;
    target.Write("victim", "kept");
    EXPECT_ISOLATED(kRunFolder, [&] {
        EXPECT_EQ(symlink((target / "victim").c_str(), kPidFile.c_str()), 0);
        EXPECT_EQ(CheckIsRunnable(), 0);
        EXPECT_EQ(ReadText(target / "victim"), "kept");
        // A link to nothing is refused as well: it would create the file
        // where the link points.
        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(symlink((target / "missing").c_str(), kPidFile.c_str()), 0);
        EXPECT_EQ(CheckIsRunnable(), 0);
        EXPECT_NE(access((target / "missing").c_str(), F_OK), 0);
        return 0;
    });
}

// Runs two real daemon processes over the same folder. The second has to give up, and the first
// must keep its pid file and its scanner until that file is removed.
TEST(SecondInstance, IsRefusedAndLeavesTheFirstAlone) {
    TESTKIT_REQUIRE_ISOLATION();
    testkit::TempFolder folder("scanbutton-daemon");
    EXPECT_ISOLATED(kDaemonFolders, [&] {
        folder.Write("scenario.ini", BulkScanner(5, folder.path()));
        folder.Write("dravo.conf", BulkConf());
        DaemonProcess first(folder, "first");
        TableView view;
        EXPECT_TRUE(WaitUntil([&] { return view.Attach(); }));
        // The second daemon may start only once the first holds the scanner in the shared table.
        // Started earlier, it could win the race and the test would check the wrong process.
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), first.pid()); }));
        const std::string pidFile = ReadText(kPidFile);
        EXPECT_EQ(pidFile, first.PidText());

        DaemonProcess second(folder, "second");
        // A refused start ends with status 0, so the printed message is what tells it from a
        // normal run.
        EXPECT_EQ(second.WaitExit(), 0);
        EXPECT_EQ(second.Output(), "dravoscanbutton is already running\n");
        EXPECT_EQ(ReadText(kPidFile), pidFile);
        EXPECT_TRUE(first.Running());
        EXPECT_TRUE(view.HeldBy(BulkName(5), first.pid()));

        // Removing the pid file is the stop signal for the first daemon, which then ends by itself
        // with status 0.
        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(first.WaitExit(), 0);
        return 0;
    });
}

// The search tests depend on the execute permission set here; the script's content plays no part
// in them.
void WriteExecutable(const std::string& path) {
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
}

// The folders are tried anew for each tool. "ps" exists in both, but the copy in the first lacks
// the execute permission, so the second folder's is taken, while "grep" still comes from the
// first.
TEST(ToolSearch, FindsEachToolInTheFirstFolderThatHasIt) {
    testkit::TempFolder first;
    testkit::TempFolder second;
    WriteExecutable(first / "grep");
    WriteExecutable(second / "ps");
    std::ofstream(first / "ps") << "not executable";
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitSystemToolPath(first.path().c_str(), second.path().c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::string(g_caPsPath), second / "ps");
    EXPECT_EQ(std::string(g_caGrepPath), first / "grep");
}

TEST(ToolSearch, NamesEveryMissingToolPsFirst) {
    testkit::TempFolder first;
    testkit::TempFolder second;
    // A folder with mode 0755 passes a pure execute-permission check, so the search must also look
    // at the file type.
    mkdir((first / "ps").c_str(), 0755);  // a folder is no program
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitSystemToolPath(first.path().c_str(), second.path().c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "system command 'ps' is not found\nsystem command 'grep' is not found\n");
    // With ps in place only grep is named, and one missing tool is enough for the result 0.
    WriteExecutable(second / "ps");
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitSystemToolPath(first.path().c_str(), second.path().c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "system command 'grep' is not found\n");
}

// The applications get the daemon's own values of six variables, in a
// fixed order, and nothing else.
TEST(ApplicationEnvironment, HoldsTheSetVariablesInOrder) {
    const char* const names[] = {"DISPLAY", "LANG", "PATH", "HOME", "SANE_DEBUG_DLL", "DRAVO_DEBUG"};
    std::vector<std::pair<std::string, const char*>> saved;
    for (const char* name : names) {
        const char* value = getenv(name);
        // The value is duplicated because changing the environment may invalidate getenv's
        // pointer. A null pointer records that the variable was unset, which differs from an empty
        // value.
        saved.emplace_back(name, value ? strdup(value) : nullptr);
        unsetenv(name);
    }
    // Long enough to expose a copy through a fixed buffer; one of 4096 bytes, for example, would
    // cut it.
    const std::string longValue(5000, 'x');
    setenv("HOME", longValue.c_str(), 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("UNRELATED", "1", 1);
    InitSubProcessEnviron();
    // HOME was set before PATH, yet PATH comes first: the order is that of the daemon's list, not
    // of the setenv calls. Unset variables leave no gap, and the null entry ends the array.
    EXPECT_EQ(std::string(g_caSubProcEnv[0]), "PATH=/usr/bin:/bin");
    EXPECT_EQ(std::string(g_caSubProcEnv[1]), "HOME=" + longValue) << "whole, not cut";
    EXPECT_EQ(g_caSubProcEnv[2], nullptr);

    setenv("DRAVO_DEBUG", "5", 1);
    setenv("DISPLAY", ":0", 1);
    // A second call rebuilds the array from the start. DISPLAY, PATH, HOME and DRAVO_DEBUG now
    // fill entries 0 to 3, so the end mark moves to 4.
    InitSubProcessEnviron();
    EXPECT_EQ(std::string(g_caSubProcEnv[0]), "DISPLAY=:0");
    EXPECT_EQ(std::string(g_caSubProcEnv[3]), "DRAVO_DEBUG=5");
    EXPECT_EQ(g_caSubProcEnv[4], nullptr);
    FreeSubProcessEnviron();
    EXPECT_EQ(g_caSubProcEnv[0], nullptr);

    unsetenv("UNRELATED");
    for (auto& [name, value] : saved) {
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
        // free accepts the null pointer of a variable that was unset.
        free(const_cast<char*>(value));
    }
}

// Kept outside the test because RecordLog receives nothing but the message and needs a place to
// store it.
std::vector<std::string> g_logged;
void RecordLog(const char* message) { g_logged.push_back(message); }

// Cleans up twice: once with the table in place, when nothing may be logged, and once after
// removing it behind the daemon's back, when exactly one message is expected.
TEST(CleanUp, ADeletedTableIsReportedToTheSystemLog) {
    TESTKIT_REQUIRE_ISOLATION();
    EXPECT_ISOLATED(kDaemonFolders, [] {
        g_systemLog = RecordLog;
        SetCurrentPid();
        EXPECT_EQ(InitShareMemory(), 1);
        EXPECT_NE(GetShareMemoryKey(), 0);
        CleanUpDaemon();
        EXPECT_TRUE(g_logged.empty()) << "the table was there";

        EXPECT_EQ(InitShareMemory(), 1);
        // Size 0 and no flags look up the existing segment without creating one.
        const int id = shmget(GetShareMemoryKey(), 0, 0);
        // IPC_RMID takes the segment out of reach of its key at once, although the memory itself
        // lasts until the last process detaches.
        EXPECT_EQ(shmctl(id, IPC_RMID, nullptr), 0);
        EXPECT_EQ(GetShareMemoryKey(), 0);
        CleanUpDaemon();
        EXPECT_EQ(g_logged, std::vector<std::string>{
                                "The share memory was deleted manually.You should start the scanbutton's service "
                                "again.\n"});
        return 0;
    });
}

TEST(HeaderRepair, ADamagedMagicIsWrittenAgain) {
    TESTKIT_REQUIRE_ISOLATION();
    EXPECT_ISOLATED(kDaemonFolders, [] {
        EXPECT_EQ(InitShareMemory(), 1);
        const int id = shmget(GetShareMemoryKey(), 0, 0);
        char* segment = static_cast<char*>(shmat(id, nullptr, 0));
        // Overwrites 7 of the 13 letters and leaves the rest, so the header reads "Damagedcusive"
        // until the repair.
        std::memcpy(segment, "Damaged", 7);
        RepairShareMemoryHeader();
        // The explicit length 14 brings the terminating zero into the comparison.
        EXPECT_EQ(std::string(segment, 14), std::string("DravoExcusive\0", 14));
        shmdt(segment);
        ReleaseShareMemory();
        return 0;
    });
}

}  // namespace
}  // namespace scanbutton_testing
