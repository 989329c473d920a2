// Other users, hostile files and a bare system never stop a scan: objects
// planted at the hardware-status file's name, a user outside group
// "scanner", FIFOs, devices and huge files in place of the configuration
// files, and a system without ps or grep.
#include "scanimage_runner.h"

#include "exclusive/exclusive_access.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dravo_paths.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kDevice[] = "qx-3706wu:001:005";
constexpr uid_t kPlanter = 4321;

std::string StatusFilePath() {
    return std::string(DRAVO_SHM_DIR) + "/" + kDevice + "-" + std::to_string(getuid()) + "-shm";
}

std::vector<std::string> DuplexBatch() {
    return {"-d", std::string("dravo:") + kDevice, "--source", "Adf-duplex", "--resolution", "100",
            "--batch=page%d.pnm"};
}

// Every page of the batch is there and whole.
void ExpectWholePages(const fs::path& dir, int pages) {
    for (int page = 1; page <= pages; ++page) {
        const fs::path file = dir / ("page" + std::to_string(page) + ".pnm");
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_TRUE(ParsePnm(ReadAll(file)).Whole()) << file;
    }
    EXPECT_FALSE(fs::exists(dir / ("page" + std::to_string(pages + 1) + ".pnm")));
}

// What a planted object looks like, to tell that nobody touched it.
struct Fingerprint {
    mode_t mode = 0;
    uid_t owner = 0;
    std::string content;  // of a regular file, or a link's target
    bool operator==(const Fingerprint& other) const {
        return mode == other.mode && owner == other.owner && content == other.content;
    }
};

Fingerprint Take(const std::string& path) {
    Fingerprint f;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return f;
    f.mode = st.st_mode;
    f.owner = st.st_uid;
    if (S_ISREG(st.st_mode)) f.content = ReadAll(path);
    if (S_ISLNK(st.st_mode)) f.content = fs::read_symlink(path).string();
    return f;
}

// The value scanimage shows for get-sc-error.
std::string ScError(Scanimage& scanimage) {
    const Result r = scanimage.Run({"-d", std::string("dravo:") + kDevice, "-A"}, "options");
    const std::size_t at = r.out.find("--get-sc-error");
    if (at == std::string::npos) return "(no option: " + r.out + r.err + ")";
    const std::size_t open = r.out.find('[', at);
    const std::size_t close = r.out.find(']', open);
    return open == std::string::npos ? "" : r.out.substr(open + 1, close - open - 1);
}

struct Planted {
    const char* what;
    std::function<void(const std::string& path)> plant;
};

// Another user's objects at the status file's name: the scan delivers every
// page, the object stays as it was, and its bytes are never taken for the
// device's status.
TEST_F(ScanimageE2E, ObjectsPlantedAtTheStatusFileNeverStopAScan) {
    const std::string planterBytes("\x59\x0c\x80\x03\x59\x0c\x80\x03", 8);
    const Planted cases[] = {
        {"link to the planter's file", [](const std::string& path) {
             const std::string target = std::string(DRAVO_SHM_DIR) + "/planter-target";
             std::ofstream(target) << "the planter's own";
             ASSERT_EQ(lchown(target.c_str(), kPlanter, kPlanter), 0);
             ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
             ASSERT_EQ(lchown(path.c_str(), kPlanter, kPlanter), 0);
         }},
        {"FIFO", [](const std::string& path) {
             ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
             ASSERT_EQ(chmod(path.c_str(), 0666), 0);
             ASSERT_EQ(chown(path.c_str(), kPlanter, kPlanter), 0);
         }},
        {"folder", [](const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
             ASSERT_EQ(chown(path.c_str(), kPlanter, kPlanter), 0);
         }},
        {"another user's file", [](const std::string& path) {
             std::ofstream(path) << "someone else's";
             ASSERT_EQ(chmod(path.c_str(), 0644), 0);
             ASSERT_EQ(chown(path.c_str(), kPlanter, kPlanter), 0);
         }},
        {"another user's 0600 file with status bytes", [&planterBytes](const std::string& path) {
             std::ofstream(path, std::ios::binary) << planterBytes;
             ASSERT_EQ(chmod(path.c_str(), 0600), 0);
             ASSERT_EQ(chown(path.c_str(), kPlanter, kPlanter), 0);
         }},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_ISOLATED(kIsolated, Body([&] {
            const std::string path = StatusFilePath();
            c.plant(path);
            const Fingerprint before = Take(path);
            Scanimage scanimage(dir_ / "run");
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true) + Sheet(2, true));
            const Result r = scanimage.Run(DuplexBatch());
            EXPECT_NE(r.err.find("Batch terminated, 4 pages scanned"), std::string::npos) << r.err;
            ExpectWholePages(scanimage.dir(), 4);
            EXPECT_TRUE(Take(path) == before) << "the planted object was changed";
            EXPECT_EQ(ScError(scanimage), "0x00000000") << "nothing of the planter's is taken for a status";
            EXPECT_TRUE(Take(path) == before);
        }));
        fs::remove_all(dir_ / "run");
    }
}

// --- a user outside group "scanner" --------------------------------------------

constexpr uid_t kMember = 4301;
constexpr uid_t kOutsider = 4302;

// Starts `args` of the probe as `uid` (group `gid`, extra groups `groups`)
// and waits for it; the probe's output lands in the working folder.
Result RunProbeAs(Scanimage& scanimage, uid_t uid, gid_t gid, std::vector<gid_t> groups,
                  const std::vector<std::string>& args, const std::string& tag) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(120);
        const Result r = scanimage.Wait(scanimage.Start(args, tag, SANE_PROBE), tag);
        _exit(r.status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(scanimage.dir() / (tag + ".out"));
    r.err = ReadAll(scanimage.dir() / (tag + ".err"));
    return r;
}

// One user holds the scanner; a second user, outside group "scanner", is
// told "access denied" and no second table appears; the scanner never has
// two holders.
TEST_F(ScanimageE2E, UserOutsideTheScannerGroupIsDeniedNotGivenASecondTable) {
    const struct group* scanner = getgrnam("scanner");
    if (!scanner) GTEST_SKIP() << "this system has no group \"scanner\"";
    const gid_t scannerGid = scanner->gr_gid;
    EXPECT_ISOLATED(kIsolated, Body([&] {
        fs::permissions(dir_, fs::perms::all);  // the other users write their output here
        Scanimage scanimage(dir_ / "run");
        fs::permissions(scanimage.dir(), fs::perms::all);
        fs::permissions(scanimage.dir() / "sane", fs::perms::all);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, false));
        const pid_t holder = scanimage.StartHolder(kDevice);
        ASSERT_EQ(ReadAll(scanimage.dir() / "holder.out"), Scanimage::kHolderOpened);

        scanimage.SetEnv("DRAVO_DEBUG", "10");
        const Result outsider =
            RunProbeAs(scanimage, kOutsider, kOutsider, {}, {"init", std::string("open=") + kDevice}, "outsider");
        EXPECT_EQ(outsider.out, "init 0\nopen 11\n") << "11: access denied\n" << outsider.err;
        EXPECT_NE(outsider.err.find("group 'scanner'"), std::string::npos) << "the log names the group to join";
        for (int key = exclusive::kFirstKey + 1; key < exclusive::kFirstKey + exclusive::kKeyCount; ++key) {
            EXPECT_LT(shmget(key, 0, 0), 0) << "a second table under key " << std::hex << key;
        }
        const Result member = RunProbeAs(scanimage, kMember, scannerGid, {scannerGid},
                                         {"init", std::string("open=") + kDevice}, "member");
        EXPECT_EQ(member.out, "init 0\nopen 3\n") << "3: busy, the scanner has its holder\n" << member.err;

        kill(holder, SIGTERM);
        EXPECT_EQ(scanimage.Wait(holder, "holder").status, 128 + SIGTERM);
    }));
}

// --- hostile objects in place of configuration files -----------------------------

struct Hostile {
    const char* what;
    std::function<void(const fs::path& path)> plant;
};

const Hostile kHostile[] = {
    {"FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    {"folder", [](const fs::path& path) { fs::create_directory(path); }},
    {"100 MB file", [](const fs::path& path) {
         const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, 100 * 1000 * 1000), 0);
         close(fd);
     }},
};

// Every file the backend, the image library and the units read from the
// configuration folder; dravo.conf itself is covered by its own test.
const char* const kEtcFiles[] = {"dravo.ini",         "kezt.conf",         "I3ipPresetLUT.ini",
                                 "simple-scan.conf",  "devicetable.xml",   "optdefault.xml",
                                 "I3ipBinarization.ini", "I3ipTiltSense3.ini"};

std::map<std::string, std::string> InstalledEtc() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(DRAVO_ETC_DIR)) {
        if (entry.is_regular_file()) files[entry.path().filename()] = ReadAll(entry.path());
    }
    return files;
}

void RestoreEtc(const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) std::ofstream(fs::path(DRAVO_ETC_DIR) / name) << text;
}

// Runs scanimage and waits for it, at most two minutes: a bound for a hang,
// which a loaded machine never reaches on a run that ends.
Result RunUnlessItHangs(Scanimage& scanimage, const std::vector<std::string>& args, const std::string& tag) {
    const pid_t pid = scanimage.Start(args, tag);
    Result r;
    if (!scanimage.WaitFor(pid, tag, 120s, r)) {
        kill(pid, SIGKILL);
        scanimage.Wait(pid, tag);
        ADD_FAILURE() << tag << ": still running after 2 minutes";
    }
    return r;
}

// Hostile objects in place of every configuration file at once, and of
// dravo.conf where it is looked for first: start-up and the scan end (none
// waits on a FIFO) and deliver the pages, the installed dravo.conf being read.
TEST_F(ScanimageE2E, HostileConfigurationFilesNeverHangAFrontEnd) {
    if (!fs::exists(DRAVO_ETC_DIR)) GTEST_SKIP() << "nothing installed in " << DRAVO_ETC_DIR;
    const auto installed = InstalledEtc();
    std::vector<std::string> isolated = kIsolated;
    isolated.push_back(DRAVO_ETC_DIR);
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.what);
        EXPECT_ISOLATED(isolated, Body([&] {
            RestoreEtc(installed);
            for (const char* name : kEtcFiles) {
                fs::remove(fs::path(DRAVO_ETC_DIR) / name);
                h.plant(fs::path(DRAVO_ETC_DIR) / name);
            }
            Scanimage scanimage(dir_ / "run");
            const fs::path configDir = scanimage.dir() / "config";
            fs::create_directories(configDir);
            h.plant(configDir / "dravo.conf");
            h.plant(scanimage.dir() / "dravo.conf");  // the working folder is searched too
            scanimage.SetEnv("DRAVO_CONFIG_DIR", configDir.string());
            scanimage.SetEnv("PWD", scanimage.dir().string());
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true));
            const Result r = RunUnlessItHangs(scanimage, DuplexBatch(), "scan");
            EXPECT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
            ExpectWholePages(scanimage.dir(), 2);
        }));
        fs::remove_all(dir_ / "run");
    }
}

// With the only dravo.conf replaced, no scanner is listed, promptly.
TEST_F(ScanimageE2E, HostileDravoConfListsNoScannerPromptly) {
    if (!fs::exists(DRAVO_ETC_DIR)) GTEST_SKIP() << "nothing installed in " << DRAVO_ETC_DIR;
    const auto installed = InstalledEtc();
    std::vector<std::string> isolated = kIsolated;
    isolated.push_back(DRAVO_ETC_DIR);
    isolated.push_back(DRAVO_SANE_CONFIG_DIR);
    for (const Hostile& h : kHostile) {
        SCOPED_TRACE(h.what);
        EXPECT_ISOLATED(isolated, Body([&] {
            RestoreEtc(installed);
            fs::remove(fs::path(DRAVO_ETC_DIR) / "dravo.conf");
            h.plant(fs::path(DRAVO_ETC_DIR) / "dravo.conf");
            Scanimage scanimage(dir_ / "run");
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu"));
            const Result r = RunUnlessItHangs(scanimage, {"-L"}, "list");
            EXPECT_EQ(r.out.find("qx-3706wu"), std::string::npos) << r.out;
        }));
        fs::remove_all(dir_ / "run");
    }
}

// --- a system without ps or grep -------------------------------------------------

// Neither is ever run: start-up succeeds without them and the scan works.
TEST_F(ScanimageE2E, StartsAndScansWithoutPsOrGrep) {
    std::vector<std::string> isolated = kIsolated;
    isolated.push_back("/usr/bin");
    if (!fs::is_symlink("/bin")) isolated.push_back("/bin");
    EXPECT_ISOLATED(isolated, Body([&] {
        ASSERT_FALSE(fs::exists("/usr/bin/ps"));
        ASSERT_FALSE(fs::exists("/bin/grep"));
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, false));
        const Result r = scanimage.Wait(
            scanimage.Start({"init", std::string("open=") + kDevice, "start", "close", "exit"}, "probe", SANE_PROBE),
            "probe");
        EXPECT_EQ(r.out, "init 0\nopen 0\nstart 0\nclose\nexit\n") << r.err;
    }));
}

// --- paper that runs out, a device that is busy -----------------------------------

std::string TenDuplexSheets() {
    std::string sheets;
    for (int sheet = 1; sheet <= 10; ++sheet) sheets += Sheet(sheet, true);
    return sheets;
}

// The feeder reports no paper while sheet 5 is read: the front-end hears of
// it, and the four sheets before it are whole.
TEST_F(ScanimageE2E, NoPaperInTheMiddleOfASheetIsAnErrorNotTheEnd) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + TenDuplexSheets() +
                           "[fault]\nkind = no_paper\ncommand = 28 00 00\nsheet = 5\n");
        const Result r = scanimage.Run(DuplexBatch());
        EXPECT_NE(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Document feeder jammed"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("out of documents"), std::string::npos) << r.err;
        ExpectWholePages(scanimage.dir(), 8);
    }));
}

// The hardware-status read answers "no paper" once sheet 5 has been read:
// the sheet is delivered and the batch goes on to the end of the stack.
TEST_F(ScanimageE2E, NoPaperFromTheStatusReadOfALoadedSheetLosesNothing) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + TenDuplexSheets() +
                           "[fault]\nkind = no_paper\ncommand = C2\nsheet = 5\n");
        const Result r = scanimage.Run(DuplexBatch());
        EXPECT_NE(r.err.find("Batch terminated, 20 pages scanned"), std::string::npos) << r.err;
        ExpectWholePages(scanimage.dir(), 20);
    }));
}

// A single BUSY answer to any command of the open or the batch is waited
// out: the batch delivers every page.
TEST_F(ScanimageE2E, BusyAnswersAreWaitedOutOnEveryCommand) {
    const struct {
        const char* command;
        const char* what;
    } commands[] = {
        {"12", "INQUIRY"},
        {"00", "TEST UNIT READY"},
        {"1D", "SEND DIAGNOSTIC"},
        {"15", "MODE SELECT"},
        {"24", "SET WINDOW"},
        {"31 01", "load"},
        {"1B", "SCAN"},
        {"F1 10 00", "front readiness check"},
        {"F1 10 80", "back readiness check"},
        {"28 00 00", "image read"},
        {"28 00 80", "image information"},
        {"F1 09", "wait for scan end"},
        {"C2", "GET HARDWARE STATUS"},
        {"03", "REQUEST SENSE"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        EXPECT_ISOLATED(kIsolated, Body([&] {
            Scanimage scanimage(dir_ / "run");
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true) + Sheet(2, true) +
                               "[fault]\nkind = busy\ncommand = " + c.command + "\ntimes = 2\n");
            const Result r = scanimage.Run(DuplexBatch());
            EXPECT_NE(r.err.find("Batch terminated, 4 pages scanned"), std::string::npos) << r.err;
            ExpectWholePages(scanimage.dir(), 4);
            EXPECT_NE(ReadAll(scanimage.dir() / "trace.txt").find("fault busy"), std::string::npos)
                << "the fault was met";
        }));
        fs::remove_all(dir_ / "run");
    }
}

// --- the front-end's signals -------------------------------------------------------

// Started under nohup, a front-end ignores hang-ups: one during the batch
// changes nothing, every page comes.
TEST_F(ScanimageE2E, IgnoredHangUpLeavesTheBatchGoing) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + TenDuplexSheets());
        const Result r = scanimage.Wait(
            scanimage.Start({"ignore=HUP", "init", std::string("open=") + kDevice, "start", "raise=HUP", "batch",
                             "close", "exit"},
                            "probe", SANE_PROBE),
            "probe");
        EXPECT_EQ(r.status, 0) << r.err;
        // The first start's page is read by the batch step with the others.
        EXPECT_EQ(r.out, "ignore HUP\ninit 0\nopen 0\nstart 0\nraise HUP\nbatch 20 7\nclose\nexit\n")
            << "20 sides of the ten sheets (the default source is duplex), then 7: out of documents";
    }));
}

// A front-end's own handler runs: idle, the front-end goes on and closes
// the scanner itself; during a batch, the batch is cancelled first.
TEST_F(ScanimageE2E, FrontEndsOwnSignalHandlerRuns) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + TenDuplexSheets());
        const std::string open = std::string("open=") + kDevice;
        const Result idle = scanimage.Wait(
            scanimage.Start({"trap=TERM", "init", open, "raise=TERM", "close", "exit"}, "idle", SANE_PROBE), "idle");
        EXPECT_EQ(idle.status, 0) << idle.err;
        EXPECT_EQ(idle.out, "trap TERM\ninit 0\nopen 0\nraise TERM\ntrapped 15\nclose\nexit\n");

        // Installed after the open, as scanimage does: the start puts the
        // backend's handler in front of it. Sheets at 600 dpi keep the scan
        // thread busy while the signal comes.
        std::string slowSheets;
        for (int sheet = 1; sheet <= 10; ++sheet) {
            slowSheets += "[sheet]\nfront = generated: width_mm=210 height_mm=297 seed=" + std::to_string(sheet) +
                          "\nback = generated: width_mm=210 height_mm=297 seed=" + std::to_string(sheet + 100) +
                          "\ndpi = 600\n\n";
        }
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + slowSheets);
        const Result busy = scanimage.Wait(
            scanimage.Start({"init", open, "trap=INT", "start", "raise=INT", "batch", "close",
                             "exit"},
                            "busy", SANE_PROBE),
            "busy");
        EXPECT_EQ(busy.status, 0) << busy.err;
        EXPECT_NE(busy.out.find("raise INT\ntrapped 2\n"), std::string::npos) << busy.out;
        EXPECT_NE(busy.out.find("close\nexit\n"), std::string::npos) << busy.out;
        EXPECT_NE(busy.out.find("batch 0 2\n"), std::string::npos) << "2: the batch was cancelled\n" << busy.out;

        // The scanner was given back by both.
        const Result after = scanimage.Wait(scanimage.Start({"init", open, "close", "exit"}, "after", SANE_PROBE),
                                            "after");
        EXPECT_EQ(after.out, "init 0\nopen 0\nclose\nexit\n") << after.err;
    }));
}

// No process holds the scanner's slot of the exclusive-access table.
void ExpectScannerGivenBack() {
    exclusive::ExclusiveAccessTable table;
    ASSERT_TRUE(table.InitShareMemory());
    for (std::size_t i = 0; i < exclusive::kSlotCount; ++i) {
        const exclusive::SlotView slot = exclusive::ReadSlot(table.Slots()[i]);
        if (slot.name == kDevice) {
            EXPECT_EQ(slot.pid, 0) << "given back before the end";
        }
    }
}

// Without a handler of its own, the front-end ends as the signal says, and
// the scanner is free at once.
TEST_F(ScanimageE2E, DefaultActionEndsAnIdleFrontEndAndFreesTheScanner) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu"));
        const pid_t holder = scanimage.StartHolder(kDevice);
        ASSERT_EQ(ReadAll(scanimage.dir() / "holder.out"), Scanimage::kHolderOpened);
        kill(holder, SIGTERM);
        EXPECT_EQ(scanimage.Wait(holder, "holder").status, 128 + SIGTERM);
        ExpectScannerGivenBack();
    }));
}

// A front-end without a handler of its own is not ended mid-transfer by a
// signal during a batch: the batch is cancelled, and every start and read
// says so, feeding nothing, until the front-end's cancel ends the batch;
// the next batch scans. Once a batch is over nothing scans, and a signal
// ends the front-end as its default action says.
TEST_F(ScanimageE2E, ASignalDuringABatchStandsUntilTheFrontEndCancels) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + TenDuplexSheets());
        const Result r = scanimage.Wait(
            scanimage.Start({"init", std::string("open=") + kDevice, "start", "raise=TERM", "read", "start", "start",
                             "cancel", "start", "read", "cancel", "raise=TERM", "close", "exit"},
                            "probe", SANE_PROBE),
            "probe");
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
        const std::vector<std::string> out = Lines(r.out);
        ASSERT_EQ(out.size(), 12u) << r.out << r.err;
        EXPECT_EQ(out[4], "read 2 0") << "the frame started before the signal is cancelled";
        EXPECT_EQ(out[5], "start 2") << "the batch is not taken up again";
        EXPECT_EQ(out[6], "start 2");
        EXPECT_EQ(out[8], "start 0") << "a new batch after the cancel";
        EXPECT_EQ(out[9].substr(0, 7), "read 5 ");
        EXPECT_EQ(out[11], "raise TERM");
        ExpectScannerGivenBack();
    }));
}

// --- loading and unloading ---------------------------------------------------------

// A front-end that loads the backend again and again (a scan server, a
// desktop that probes for scanners) keeps its memory: after a warm-up, the
// heap stays flat over many cycles of load, open, close and unload.
TEST_F(ScanimageE2E, LoadingAndUnloadingTheBackendLeaksNothing) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        constexpr int kWarmUp = 10;
        constexpr int kCycles = 40;
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu"));
        const Result r = scanimage.Wait(
            scanimage.Start({std::to_string(kWarmUp + kCycles), kDevice}, "cycles", LOAD_CYCLES_PROBE), "cycles");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<long long> heap;
        std::istringstream lines(r.out);
        for (std::string word; lines >> word;) {
            long long bytes = 0;
            if (word == "heap" && lines >> bytes) heap.push_back(bytes);
        }
        ASSERT_EQ(heap.size(), static_cast<size_t>(kWarmUp + kCycles));
        const long long perCycle = (heap.back() - heap[kWarmUp - 1]) / kCycles;
        // Each unload used to lose a controller object of 2,632 bytes.
        EXPECT_LT(perCycle, 1024) << "bytes kept per cycle";
    }));
}

}  // namespace
}  // namespace e2e
