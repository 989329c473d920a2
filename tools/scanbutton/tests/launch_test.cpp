// Starting the scanning application: the configuration line, the checks,
// the working folder and the launch log, then a press on a simulated
// scanner of the daemon starting a stand-in application of the test's own.
#include "daemon_fixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "device_tables.h"
#include "scan_launch.h"

namespace scanbutton_testing {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st;
    // A link is described itself and not its target. A missing path gives 0, so a wait for a
    // certain mode just goes on until the file appears.
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ConfFile, FirstLineOrWhyNot) {
    testkit::TempFolder folder;
    char line[kConfLineSize];
    // The reader returns -1 when the file cannot be opened, -2 when the first line is empty and 0
    // when it delivered a line.
    EXPECT_EQ(ReadScanButtonConfFile((folder / "missing").c_str(), line), -1);
    folder.Write("empty", "");
    EXPECT_EQ(ReadScanButtonConfFile((folder / "empty").c_str(), line), -2);
    folder.Write("blank", "\n/usr/bin/xsane\n");
    // The program on the second line is not considered: an empty first line decides the result.
    EXPECT_EQ(ReadScanButtonConfFile((folder / "blank").c_str(), line), -2);
    folder.Write("crlf", "/usr/bin/scanimage -L\r\nsecond line\n");
    EXPECT_EQ(ReadScanButtonConfFile((folder / "crlf").c_str(), line), 0);
    EXPECT_EQ(std::string(line), "/usr/bin/scanimage -L\r\n");
    std::vector<std::string> words;
    line[std::strlen(line) - 1] = '\0';  // DoScan drops the line feeds only
    ASSERT_TRUE(SplitCommandLine(line, &words));
    EXPECT_EQ(words, (std::vector<std::string>{"/usr/bin/scanimage", "-L\r"})) << "the carriage return stays";
}

TEST(ConfFile, SplitAtBlanks) {
    std::string many;
    // This gives 1023 words, each followed by a blank. Without the last blank they still fit, and
    // one more "w" makes 1024, which leaves no room for the closing null in a table of 1024.
    for (int i = 0; i < 1023; ++i) many += "w ";
    // Words are separated by spaces alone, and a run of them counts as one gap. The bare name
    // scanimage is replaced by its full path when it stands first and is kept when it is an
    // argument.
    const struct {
        const char* what;
        std::string line;
        bool fits;
        std::vector<std::string> words;
    } cases[] = {
        {"two blanks", "/usr/bin/xsane  -a   b", true, {"/usr/bin/xsane", "-a", "b"}},
        {"a tab inside a word", "/usr/bin/xsane\t-a b", true, {"/usr/bin/xsane\t-a", "b"}},
        {"scanimage", "scanimage --batch -p", true, {"/usr/bin/scanimage", "--batch", "-p"}},
        {"scanimage only as the program", "/usr/bin/x scanimage", true, {"/usr/bin/x", "scanimage"}},
        {"leading and trailing blanks", "  /usr/bin/x  ", true, {"/usr/bin/x"}},
        {"only blanks", "   ", true, {}},
        {"1023 words fit with the null", many.substr(0, many.size() - 1), true, std::vector<std::string>(1023, "w")},
        {"1024 words do not", many + "w", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        EXPECT_EQ(SplitCommandLine(c.line.c_str(), &words), c.fits) << c.what;
        // When the line does not fit, the contents of the words are not part of what is promised,
        // so they are left unchecked.
        if (c.fits) {
            EXPECT_EQ(words, c.words) << c.what;
        }
    }
}

TEST(ProgramChecks, AbsoluteExecutableAndListed) {
    testkit::TempFolder folder;
    folder.Write("app", "#!/bin/sh\n");
    // The modes are set explicitly, because those of a newly written file depend on the umask of
    // whoever runs the test.
    chmod((folder / "app").c_str(), 0755);
    folder.Write("plain", "text");
    chmod((folder / "plain").c_str(), 0644);
    mkdir((folder / "dir").c_str(), 0755);
    const std::string app = folder / "app";
    const std::string plain = folder / "plain";
    const std::string dir = folder / "dir";
    // The folder, the plain file and the relative name are listed on purpose: their refusal must
    // then come from the check of the file and not from the list.
    char* list[] = {const_cast<char*>(app.c_str()), const_cast<char*>(dir.c_str()), const_cast<char*>(plain.c_str()),
                    const_cast<char*>("app"), nullptr};
    cppAppList = list;
    const struct {
        const char* what;
        std::string program;
        ProgramCheck expected;
    } cases[] = {
        {"listed", app, ProgramCheck::kAccepted},
        {"relative, even when listed", "app", ProgramCheck::kNotFound},
        {"a folder", dir, ProgramCheck::kNotFound},
        {"not executable", plain, ProgramCheck::kNotFound},
        {"missing", folder / "gone", ProgramCheck::kNotFound},
        {"empty", "", ProgramCheck::kNotFound},
        {"not listed", "/bin/sh", ProgramCheck::kNotSupported},
    };
    // The file is checked ahead of the list. The missing program is not listed either and still
    // gives kNotFound, while /bin/sh passes the file check and fails on the list.
    for (const auto& c : cases) EXPECT_EQ(CheckProgram(c.program.c_str()), c.expected) << c.what;
    cppAppList = nullptr;
    EXPECT_EQ(CheckProgram(app.c_str()), ProgramCheck::kNotSupported) << "no list";
    char* empty[] = {nullptr};
    cppAppList = empty;
    EXPECT_EQ(CheckProgram(app.c_str()), ProgramCheck::kNotSupported) << "an empty list";
    // The global points into local arrays and strings, so it is cleared before they go out of
    // scope.
    cppAppList = nullptr;
}

TEST(StatusTexts, OnePerSaneStatus) {
    const char* const texts[] = {"Operation completed successfully", "Operation is not supported",
                                 "Operation was cancelled", "Device is busy--try later",
                                 "Data or argument is invalid", "No more data available (end-of-file)",
                                 "Document feeder jammed", "Document feeder out of documents",
                                 "Scanner cover is open", "Error during device I/O", "Out of memory",
                                 "Access to resource has been denied"};
    for (int status = 0; status < 12; ++status) EXPECT_STREQ(getStrstatus(status), texts[status]) << status;
    // The values on both sides of the range 0 to 11 must give the fallback text and not reach
    // outside the table.
    EXPECT_STREQ(getStrstatus(-1), "Unknown SANE status");
    EXPECT_STREQ(getStrstatus(12), "Unknown SANE status");
}

TEST(Folders, DirectoryIsNull) {
    testkit::TempFolder folder;
    // The answer 1 means that no entry could be read. It covers an empty folder as well as a
    // missing one, a plain file and null, so it does not prove that the folder exists.
    EXPECT_EQ(DirectoryIsNull(folder.path().c_str()), 1);
    folder.Write("one", "");
    EXPECT_EQ(DirectoryIsNull(folder.path().c_str()), 0);
    EXPECT_EQ(DirectoryIsNull((folder / "one").c_str()), 1) << "not a folder: cannot be read as one";
    EXPECT_EQ(DirectoryIsNull((folder / "missing").c_str()), 1);
    EXPECT_EQ(DirectoryIsNull(nullptr), 1);
}

TEST(Folders, ModesBelowTheWorkingFolderLinksLeftAlone) {
    testkit::TempFolder folder;
    testkit::TempFolder outside;
    outside.Write("target", "x");
    chmod((outside / "target").c_str(), 0600);
    folder.Write("file", "x");
    chmod((folder / "file").c_str(), 0600);
    mkdir((folder / "sub").c_str(), 0700);
    folder.Write("sub/inner", "x");
    // This mode is wider than the result, which shows that 0644 is set exactly: write permission
    // for others is taken away, not just read permission added.
    chmod((folder / "sub/inner").c_str(), 0666);
    // The link leads to a second temporary folder. If it were followed, the target's 0600 would
    // turn into 0644.
    symlink((outside / "target").c_str(), (folder / "link").c_str());
    ModifyFilePermission(folder.path().c_str());
    EXPECT_EQ(ModeOf(folder / "file"), 0644u);
    EXPECT_EQ(ModeOf(folder / "sub"), 0755u);
    EXPECT_EQ(ModeOf(folder / "sub/inner"), 0644u);
    EXPECT_EQ(ModeOf(outside / "target"), 0600u) << "a link is not followed";
}

time_t FixedPress() { return 1710495005; }  // 2024-03-15 09:30:05 UTC

TEST(WorkingFolder, NamedByThePressTime) {
    const char* tz = getenv("TZ");
    const std::string saved = tz ? tz : "";
    // The folder name is made from local time, so the zone is fixed; tzset makes the C library
    // take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    g_timeSource = FixedPress;
    const SYSTEM_TIME time = GetSystemTime();
    // The name is the date, an underscore and the time, all padded with zeros: 09:30:05 becomes
    // 093005.
    EXPECT_EQ(WorkingFolderName("/opt/dravo/image/", time), "/opt/dravo/image/20240315_093005");
    // Days count from Sunday as 0, so this Friday is 5.
    EXPECT_EQ(time.iWeekDay, 5);
    // The clock is a global that later tests in the same process share, so the real one is put
    // back.
    g_timeSource = [] { return std::time(nullptr); };
    // An unset TZ is restored by unsetting it, because an empty value would mean UTC and not the
    // machine's own zone.
    if (tz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// ---- DoScan and the daemon ----

const std::string kConfFile = std::string(DRAVO_ETC_DIR) + "/dravoscanbutton.conf";
const std::string kAppTable = std::string(DRAVO_ETC_DIR) + "/apptable.xml";
// The closing slash is needed, as the folder name is appended directly to this text.
const std::string kImageFolder = std::string(DRAVO_IMAGE_DIR) + "/";

void WriteAppTable(const std::vector<std::string>& programs) {
    std::ofstream table(kAppTable);
    // The number goes ahead of the entries, because the reader skips entries that come before it
    // and takes no more than it announces.
    table << "<apptable><apps><listnum>" << programs.size() << "</listnum>";
    for (const std::string& p : programs) table << "<list>" << p << "</list>";
    table << "</apps></apptable>\n";
}

std::vector<std::string> Prefixed(const std::string& record, const std::string& prefix) {
    std::vector<std::string> values;
    for (const std::string& line : testkit::Lines(record)) {
        // The order of the lines is kept, so comparing the result also checks the order of
        // arguments and variables.
        if (line.rfind(prefix, 0) == 0) values.push_back(line.substr(prefix.size()));
    }
    return values;
}

std::vector<std::string> WorkingFolders() {
    std::vector<std::string> names;
    DIR* dir = opendir(DRAVO_IMAGE_DIR);
    // A missing image folder looks the same as one without working folders.
    if (!dir) return names;
    while (const dirent* e = readdir(dir)) {
        // Names that start with a dot are skipped, which drops the "." and ".." entries.
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
}

TEST(DoScanInProcess, TwoPressesInOneSecondShareTheFolder) {
    TESTKIT_REQUIRE_ISOLATION();
    testkit::TempFolder folder;
    EXPECT_ISOLATED(kDaemonFolders, [&] {
        // With the clock standing still both calls work out the same folder name, so the second
        // one meets a folder that already exists.
        g_timeSource = FixedPress;
        const std::string record = folder / "record.txt";
        // This file makes the recorder leave pages behind. Without them the working folder would
        // be removed as empty, and there would be nothing left to count.
        std::ofstream(record + ".files");
        std::ofstream(kConfFile) << LAUNCH_RECORDER << " " << record << " 0\n";
        char* list[] = {const_cast<char*>(LAUNCH_RECORDER), nullptr};
        cppAppList = list;
        char image[256];
        std::snprintf(image, sizeof image, "%s", kImageFolder.c_str());
        DoScan(image, "qx-3794wu:001:005");
        DoScan(image, "qx-3794wu:001:005");
        EXPECT_EQ(WorkingFolders().size(), 1u);
        cppAppList = nullptr;
        return 0;
    });
}

// The daemon over one simulated scanner whose button is pressed through a
// trigger file; the stand-in application records what it got.
class Launch : public ::testing::Test {
protected:
    void SetUp() override { TESTKIT_REQUIRE_ISOLATION(); }

    // Has to be called inside the isolated run and before the daemon starts, since the
    // configuration line and the application table go to the fixed configuration folder.
    void Prepare(const std::string& confLine, const std::vector<std::string>& listed) {
        folder_.Write("scenario.ini",
                      BulkScanner(5, folder_.path(), "\n[button]\nscanner = s5\nhold_ms = 50\ntrigger = " + (folder_ / "press")));
        folder_.Write("dravo.conf", BulkConf());
        std::ofstream(kConfFile) << confLine << "\n";
        WriteAppTable(listed);
    }
    // Starts the daemon, waits until it holds the scanner and polls its button, presses.
    void StartAndPress(DaemonProcess& daemon) {
        TableView view;
        EXPECT_TRUE(WaitUntil([&] { return view.Attach(); }));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()); }));
        // A held slot does not yet mean that the button is being polled, so the press waits for a
        // button read after the open.
        EXPECT_TRUE(WaitUntil([&] { return ButtonReadSinceOpen(ReadText(folder_ / "trace.txt"), "# open"); }));
        // The time is noted just before the press; the test of the folder name takes the expected
        // day from it.
        pressed_ = std::time(nullptr);
        folder_.Write("press", "");
        EXPECT_TRUE(WaitUntil([&] { return access((folder_ / "press").c_str(), F_OK) != 0; }));
        EXPECT_TRUE(WaitUntil([&] { return view.HeldBy(BulkName(5), daemon.pid()); })) << "taken back";
    }
    static std::string Log() { return ReadText(LogPath()); }
    // The log name carries the user id, so user 0 gets ScanbuttonErrlog_0.txt.
    static std::string LogPath() { return std::string(DRAVO_LOG_DIR) + "/ScanbuttonErrlog_" + std::to_string(getuid()) + ".txt"; }
    void Stop(DaemonProcess& daemon) {
        EXPECT_EQ(unlink(kPidFile.c_str()), 0);
        EXPECT_EQ(daemon.WaitExit(), 0);
    }

    testkit::TempFolder folder_{"scanbutton-launch"};
    time_t pressed_ = 0;
};

TEST_F(Launch, StartsTheConfiguredApplicationWithItsArgumentsAndLogsItsStatus) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        const std::string record = folder_ / "record.txt";
        // The two blanks must not produce an empty argument. The recorder exits with its second
        // argument, so the 7 comes back as the status whose text the log has to show.
        Prepare(std::string(LAUNCH_RECORDER) + "  " + record + " 7", {"/usr/bin/xsane", LAUNCH_RECORDER});
        // The daemon inherits this mask from the test, which makes the value that the recorder
        // reports predictable.
        umask(022);
        DaemonProcess daemon(folder_, "daemon",
                             {"DISPLAY=:7", "PATH=/usr/bin:/bin", "HOME=/home/scan", "DRAVO_DEBUG=2", "UNRELATED=1"});
        StartAndPress(daemon);
        EXPECT_TRUE(WaitUntil([&] { return !Log().empty(); }));
        EXPECT_EQ(Log(), "Document feeder out of documents");
        EXPECT_EQ(ModeOf(LogPath()), 0644u);

        const std::string got = ReadText(record);
        EXPECT_EQ(Prefixed(got, "arg:"), (std::vector<std::string>{LAUNCH_RECORDER, record, "7"}));
        // Five variables go in and four arrive, in the same order; UNRELATED is held back from the
        // application.
        EXPECT_EQ(Prefixed(got, "env:"),
                  (std::vector<std::string>{"DISPLAY=:7", "PATH=/usr/bin:/bin", "HOME=/home/scan", "DRAVO_DEBUG=2"}));
        EXPECT_EQ(Prefixed(got, "umask:"), std::vector<std::string>{"022"}) << "the daemon's own mask";
        const std::vector<std::string> cwd = Prefixed(got, "cwd:");
        EXPECT_EQ(cwd.size(), 1u);
        if (cwd.size() != 1) return 1;
        const std::string name = cwd[0].substr(kImageFolder.size());
        EXPECT_EQ(cwd[0].substr(0, kImageFolder.size()), kImageFolder);
        // Eight digits for the date, an underscore and six for the time.
        EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{8}_[0-9]{6}"))) << name;
        struct tm local {};
        localtime_r(&pressed_, &local);
        char day[16];
        std::strftime(day, sizeof day, "%Y%m%d", &local);
        // Only the day is compared, because the daemon reads the clock for itself and its seconds
        // may differ from the noted ones.
        EXPECT_EQ(name.substr(0, 8), day);
        // The log is written before the folder is tidied: wait for the tidying.
        EXPECT_TRUE(WaitUntil([&] { return WorkingFolders().empty(); })) << "an empty working folder is removed";
        Stop(daemon);
        return 0;
    });
}

TEST_F(Launch, AWorkingFolderWithPagesStaysWithReadableModes) {
    EXPECT_ISOLATED(kDaemonFolders, [this] {
        const std::string record = folder_ / "record.txt";
        // With this file present the recorder leaves page.pnm with mode 0600, the folder pages
        // with 0700 and pages/page2.pnm with 0640, all of which the daemon has to change.
        std::ofstream(record + ".files");
        Prepare(std::string(LAUNCH_RECORDER) + " " + record + " 0", {LAUNCH_RECORDER});
        DaemonProcess daemon(folder_);
        StartAndPress(daemon);
        EXPECT_TRUE(WaitUntil([&] { return !Log().empty(); }));
        EXPECT_EQ(Log(), "Operation completed successfully");
        const std::vector<std::string> folders = WorkingFolders();
        EXPECT_EQ(folders.size(), 1u);
        if (folders.size() != 1) return 1;
        const std::string working = kImageFolder + folders[0];
        // The log is written before the modes are set: wait for the daemon to reach every entry.
        WaitUntil([&] {
            // The result of the wait is not checked here. The separate comparisons below report
            // which entry has the wrong mode.
            return ModeOf(working + "/page.pnm") == 0644u && ModeOf(working + "/pages") == 0755u &&
                   ModeOf(working + "/pages/page2.pnm") == 0644u;
        });
        EXPECT_EQ(ModeOf(working), 0755u);
        EXPECT_EQ(ModeOf(working + "/page.pnm"), 0644u);
        EXPECT_EQ(ModeOf(working + "/pages"), 0755u);
        EXPECT_EQ(ModeOf(working + "/pages/page2.pnm"), 0644u);
        EXPECT_EQ(ModeOf(DRAVO_IMAGE_DIR) & 0002, 0u) << "nothing world-writable";
        Stop(daemon);
        return 0;
    });
}

TEST_F(Launch, RefusedProgramsAreNamedAndNothingStarts) {
    // The relative name is in the list and is refused all the same, while the recorder is a real
    // program that the list lacks. A line of blanks yields no program, so the message shows an
    // empty name.
    const struct {
        const char* what;
        std::string line;
        std::string message;
    } cases[] = {
        {"relative", "xsane --x", "command line tool 'xsane' is not found\n"},
        {"not listed", std::string(LAUNCH_RECORDER) + " /tmp/none 0",
         std::string("command line tool '") + LAUNCH_RECORDER + "' is not supported\n"},
        {"only blanks", "   ", "command line tool '' is not found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_ISOLATED(kDaemonFolders, [&] {
            Prepare(c.line, {"xsane", "/usr/bin/xsane"});
            DaemonProcess daemon(folder_);
            StartAndPress(daemon);
            // Waiting for any text works because the log starts out empty in the isolated run that
            // each case gets.
            EXPECT_TRUE(WaitUntil([&] { return !Log().empty(); }));
            EXPECT_EQ(Log(), c.message);
            Stop(daemon);
            // The output is read after the daemon has ended, so it is complete: the message
            // appears once, and nothing else was printed.
            EXPECT_EQ(daemon.Output(), c.message);
            return 0;
        });
    }
}

TEST_F(Launch, ALinkAtTheLogPathIsNotFollowed) {
    testkit::TempFolder outside;
    outside.Write("victim", "kept");
    EXPECT_ISOLATED(kDaemonFolders, [&] {
        Prepare("xsane", {});
        // The link is in place before the daemon starts and leads out of the log folder, so a
        // write through it would show up in the victim file.
        EXPECT_EQ(symlink((outside / "victim").c_str(), LogPath().c_str()), 0);
        DaemonProcess daemon(folder_);
        StartAndPress(daemon);
        // The log cannot be written: the message goes to the output alone.
        const std::string message = "command line tool 'xsane' is not found\n";
        // The log cannot serve as the signal here, so the test waits for the daemon's output
        // instead.
        EXPECT_TRUE(WaitUntil([&] { return daemon.Output() == message; })) << daemon.Output();
        Stop(daemon);
        EXPECT_EQ(daemon.Output(), message);
        // The old content must still be there: opening the link for writing could have emptied the
        // file even without a message being written.
        EXPECT_EQ(ReadText(outside / "victim"), "kept");
        return 0;
    });
}

}  // namespace
}  // namespace scanbutton_testing
