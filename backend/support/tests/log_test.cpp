/*
 * Runs the logger against a throwaway folder and checks what reaches standard error, the log file
 * and the USB trace. The logger is driven through free functions and an environment variable, so
 * its state is shared by the whole test process; the fixture sets the folder before each test and
 * undoes everything afterwards. Most checks turn the output into lines and then into a short
 * string of level digits, which is compared with the expected one. The USB trace is compared line
 * by line, since its layout depends on the order of the calls.
 */
#include "dravo_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// getline drops the newline, and a newline at the very end adds no empty line, so the size of the
// result is the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Everything written into the folder's log files.
std::string ReadLogFiles(const fs::path& folder, const std::string& prefix) {
    std::string all;
    // A missing folder counts as empty text; directory_iterator would throw on it.
    if (!fs::exists(folder)) return all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test. It keeps "dravolog" files apart from "dravousblog" files in the same
        // folder.
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::ifstream in(entry.path());
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

size_t CountLogFiles(const fs::path& folder) {
    if (!fs::exists(folder)) return 0;
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("dravolog", 0) == 0) ++n;
    }
    return n;
}

class Logger : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dravo-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Three levels below a root that exists; the fixture creates none of them, so the logger
        // has to.
        folder_ = root_ / "var" / "log" / "dravo";
        SetLogFolderForTesting(folder_.c_str());
    }
    void TearDown() override {
        // The logger is stopped first, while its folder is still in place, and the override is
        // lifted before the tree is deleted.
        EndLog();
        unsetenv("DRAVO_DEBUG");
        SetLogFolderForTesting(nullptr);
        fs::remove_all(root_);
    }

    // Starts the logger with the value, writes one line per level; returns
    // what reached standard error.
    std::string RunWith(const char* value) {
        if (value) {
            setenv("DRAVO_DEBUG", value, 1);
        } else {
            unsetenv("DRAVO_DEBUG");
        }
        ::testing::internal::CaptureStderr();
        // The capture is already running at this point because the header that StartLog prints
        // belongs to the result.
        StartLog();
        WriteLog(LOG_ERROR, "func1", "level one");
        WriteLog(LOG_TRACE, "func2", "level two");
        WriteLog(LOG_DEBUG, "func3", "level three");
        WriteLog(LOG_DETAIL, "func4", "level four");
        EndLog();
        return ::testing::internal::GetCapturedStderr();
    }

    fs::path root_;
    fs::path folder_;
};

// Group 1 is the level's word. Group 2 is the digit in "funcN", which RunWith makes equal to the
// level it logs at, so one line shows both what was asked for and what was printed. The pattern
// includes the blank that ends each line.
const std::regex kLine(
    R"(\[DRAVO\] \[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[(error|trace|debug)\] \[func(\d)\] level \w+ )");

// Which levels came out, in order, checking every line's exact format.
std::string LevelsOf(const std::vector<std::string>& lines) {
    std::string levels;
    for (const auto& line : lines) {
        std::smatch m;
        // The header line does not fit the pattern and is passed over. A malformed log line is
        // passed over as well and shows up as a digit missing from the result.
        if (!std::regex_match(line, m, kLine)) continue;
        levels += m[2].str();
        // Levels 2 and 4 share the word "trace".
        const char* word = m[2] == "1" ? "error" : m[2] == "3" ? "debug" : "trace";
        EXPECT_EQ(m[1].str(), word) << line;
    }
    return levels;
}

// One value of DRAVO_DEBUG and what it must produce; the two level strings hold the digits of the
// levels expected, in order.
struct LogCase {
    const char* value;  // nullptr: unset
    const char* stderrHeader;
    const char* stderrLevels;
    bool fileCreated;
    const char* fileLevels;
};

// The tens digit is the highest level written and the units digit the destination: 0 is standard
// error, 1 the file, 2 both. So "41" sends levels 1 to 4 to the file and "30" sends 1 to 3 to
// standard error. A single digit is a destination with level 0, which is why "2" creates a file
// but writes no lines. A level of 5 or a destination of 3 is refused.
TEST_F(Logger, DestinationsAndLevelsByDravoDebug) {
    const LogCase cases[] = {
        {"41", "[DRAVO] Debug: level(4) path(1) ", "", true, "1234"},
        {"22", "[DRAVO] Debug: level(2) path(2) ", "12", true, "12"},
        {"30", "[DRAVO] Debug: level(3) path(0) ", "123", false, ""},
        {"3", "[DRAVO] Debug level is invalid!", "", false, ""},
        {"13", "[DRAVO] Debug level is invalid!", "", false, ""},
        {"50", "[DRAVO] Debug level is invalid!", "", false, ""},
        {"2", "[DRAVO] Debug: level(0) path(2) ", "", true, ""},
        // Anything but one or two digits is invalid, never a level.
        {"11junk", "[DRAVO] Debug level is invalid!", "", false, ""},
        {" 21", "[DRAVO] Debug level is invalid!", "", false, ""},
        {"-10", "[DRAVO] Debug level is invalid!", "", false, ""},
        {"", "[DRAVO] Debug level is invalid!", "", false, ""},
        {"020", "[DRAVO] Debug level is invalid!", "", false, ""},
        {nullptr, nullptr, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Files left by the row before would spoil the count of files and the text read back.
        fs::remove_all(folder_);
        const auto err = Lines(RunWith(c.value));
        if (c.stderrHeader) {
            // front() on an empty vector is undefined, so this has to be an assertion that stops
            // the test.
            ASSERT_FALSE(err.empty());
            EXPECT_EQ(err.front(), c.stderrHeader);
        } else {
            EXPECT_TRUE(err.empty());
        }
        EXPECT_EQ(LevelsOf(err), c.stderrLevels);
        EXPECT_EQ(CountLogFiles(folder_), c.fileCreated ? 1u : 0u);
        const auto fileLines = Lines(ReadLogFiles(folder_, "dravolog"));
        EXPECT_EQ(LevelsOf(fileLines), c.fileLevels);
        // LevelsOf skips lines it does not recognise; comparing the number of lines with the
        // number of digits catches those.
        EXPECT_EQ(fileLines.size(), std::string(c.fileLevels).size()) << "nothing but log lines";
    }
}

TEST_F(Logger, FilesAndFoldersAreNotWorldWritable) {
    RunWith("11");
    struct stat st;
    ASSERT_EQ(stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    for (const auto& entry : fs::directory_iterator(folder_)) {
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0002, 0u) << entry.path();
        // Only the length is compared: the sample shows eight digits of date and six of time.
        EXPECT_EQ(entry.path().filename().string().size(), std::string("dravolog20261214_050607.txt").size());
    }
}

TEST_F(Logger, UnwritableFolderKeepsStandardError) {
    // A plain file where a folder should be: the folder cannot be created.
    std::ofstream(root_ / "blocker") << "x";
    SetLogFolderForTesting((root_ / "blocker" / "dravo").c_str());
    EXPECT_EQ(LevelsOf(Lines(RunWith("22"))), "12") << "both: standard error still written";
    EXPECT_EQ(LevelsOf(Lines(RunWith("21"))), "") << "file only: nothing, and no crash";
}

TEST_F(Logger, LongMessagesAreCutButEndTheirLine) {
    setenv("DRAVO_DEBUG", "10", 1);
    ::testing::internal::CaptureStderr();
    StartLog();
    const std::string longText(10000, 'x');
    WriteLog(LOG_ERROR, "f", longText.c_str());
    WriteLogF(LOG_ERROR, "g", "value %d", 7);
    const auto lines = Lines(::testing::internal::GetCapturedStderr());
    // The header, the shortened message and the formatted one.
    ASSERT_EQ(lines.size(), 3u);
    // 4094 characters, which leaves room for the newline and a terminating zero within the 4096
    // bytes of kLogMessageSize.
    EXPECT_EQ(lines[1].size(), kLogMessageSize - 2);
    EXPECT_NE(lines[2].find("[g] value 7 "), std::string::npos);
}

// A debugging session at the highest level writes about 141 KB per page: the
// log is emptied once it reaches the limit instead of filling the disk.
TEST_F(Logger, FileIsEmptiedAtTheLimit) {
    setenv("DRAVO_DEBUG", "41", 1);
    ::testing::internal::CaptureStderr();
    StartLog();
    const std::string message(1000, 'm');
    long long written = 0;
    // Counts message text alone, so the loop makes 20481 calls of 1000 characters. The prefixes
    // come on top, so the limit is certainly passed.
    while (written < 2 * kLogEmptyThreshold) {
        WriteLog(LOG_DETAIL, "f", message.c_str());
        written += static_cast<long long>(message.size());
    }
    WriteLog(LOG_ERROR, "last", "the last line");
    EndLog();
    ::testing::internal::GetCapturedStderr();
    const std::string text = ReadLogFiles(folder_, "dravolog");
    EXPECT_LT(static_cast<long long>(text.size()), kLogEmptyThreshold);
    EXPECT_GT(text.size(), 0u);
    EXPECT_NE(text.find("[last] the last line"), std::string::npos) << "lines go on after emptying";
    // Emptying must fall between two lines; a cut in the middle of one would leave a fragment
    // without this prefix.
    for (const std::string& line : Lines(text)) ASSERT_EQ(line.rfind("[DRAVO] [", 0), 0u) << "whole lines only";
}

TEST_F(Logger, UsbTraceSkipsReadDataButNotItsStatus) {
    StartUsbLog(1);
    const unsigned char inquiry[12] = {0x12, 0, 0, 0, 0x60, 0};
    const unsigned char read[12] = {0x28, 0, 0, 0, 0, 0, 0, 0x10, 0, 0};
    unsigned char status[13] = {'S'};
    // The mask clears the lowest bit, so 3 is reported as 2.
    status[9] = 0x03;  // masked by 0x3E: 2
    const unsigned char reply[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xAB};
    WriteUsbLog(inquiry, sizeof inquiry, USBLOG_COMMAND);
    WriteUsbLog(reply, sizeof reply, USBLOG_RECEIVE);
    WriteUsbLog(status, sizeof status, USBLOG_RECEIVE);
    // The same reply and status as before now follow a Read command. What is traced depends on the
    // command sent last, so the order of these calls matters.
    WriteUsbLog(read, sizeof read, USBLOG_COMMAND);
    WriteUsbLog(reply, sizeof reply, USBLOG_RECEIVE);
    WriteUsbLog(status, sizeof status, USBLOG_RECEIVE);
    WriteUsbLog(reply, 3, USBLOG_SEND);
    WriteUsbLog(reply, 3, 9);  // unknown kind: nothing
    EndLog();

    const auto lines = Lines(ReadLogFiles(folder_, "dravousblog"));
    const std::regex out(R"(- OUT -    \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}:\d{3})");
    const std::regex in(R"(- IN -    \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}:\d{3})");
    // Three lines for the Inquiry, four for its reply, one for the status, three for the Read, one
    // for its status and two for the data sent.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_TRUE(std::regex_match(lines[0], out)) << lines[0];
    EXPECT_EQ(lines[1], "[Command] : Inquiry");
    EXPECT_EQ(lines[2], "            CDB  :12 00 00 00 60 00 00 00 00 00 00 00 ");
    EXPECT_TRUE(std::regex_match(lines[3], in)) << lines[3];
    EXPECT_EQ(lines[4], "            Data [Receive]");
    // A row holds 16 bytes, so the 20 bytes of the reply fill one row and put four in the next.
    EXPECT_EQ(lines[5], "                 :01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 ");
    EXPECT_EQ(lines[6], "                 :11 12 13 ab ");
    EXPECT_EQ(lines[7], "            status=2");
    EXPECT_TRUE(std::regex_match(lines[8], out));
    EXPECT_EQ(lines[9], "[Command] : Read");
    EXPECT_EQ(lines[10], "            CDB  :28 00 00 00 00 00 00 10 00 00 00 00 ");
    EXPECT_EQ(lines[11], "            status=2") << "read data is not traced";
    EXPECT_EQ(lines[12], "            Data [Send]");
    EXPECT_EQ(lines[13], "                 :01 02 03 ");
}

TEST_F(Logger, UsbTraceOffUnlessAsked) {
    StartUsbLog(0);
    const unsigned char cmd[12] = {0xAA};
    WriteUsbLog(cmd, sizeof cmd, USBLOG_COMMAND);
    EndLog();
    // Holds both when the folder was not created and when it has no trace file.
    EXPECT_EQ(ReadLogFiles(folder_, "dravousblog"), "");
}

TEST(CreateFolderTest, CreatesEveryMissingAncestor) {
    char pattern[] = "/tmp/dravo-folder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path deep = fs::path(pattern) / "a" / "b" / "c";
    // Three levels are missing below the temporary folder, and one call has to make them all.
    EXPECT_EQ(CreateFolder(deep.c_str()), 1);
    EXPECT_EQ(CheckFolder(deep.c_str()), 1);
    EXPECT_EQ(CreateFolder(deep.c_str()), 1) << "existing folder";
    EXPECT_EQ(CreateFolder(nullptr), 0);
    EXPECT_EQ(CheckFolder((deep / "missing").c_str()), 0);
    fs::remove_all(pattern);
}

}  // namespace
