/*
 * Tests the unit log against real files in a temporary tree with one folder for settings and one
 * for logs. Each test writes an INI file, initialises the log, which takes its mode from that
 * file, then logs and inspects the result. The mode, folders and file names outlive a single call,
 * so the fixture sets the folders before each test and resets them after it. I3Log returns 0 for a
 * written line, 1 when the mode turns logging off, and -1 when the file cannot be opened.
 */
#include "unit_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace unitsupport;

namespace {

class UnitLog : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/unit-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        etc_ = root_ / "etc";
        log_ = root_ / "log";
        fs::create_directories(etc_);
        fs::create_directories(log_);
        SetUnitFoldersForTesting(etc_.c_str(), log_.c_str());
    }
    void TearDown() override {
        SetUnitFoldersForTesting(nullptr, nullptr);
        // Initialising again after the folders are reset replaces the mode and log name this test
        // left, so they do not reach the next one.
        I3LogInitFor("none.ini", "none.log");
        fs::remove_all(root_);
    }
    void WriteIni(const char* name, const std::string& text) { std::ofstream(etc_ / name) << text; }
    std::string ReadLog(const char* name) {
        std::ifstream in(log_ / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root_, etc_, log_;
};

TEST_F(UnitLog, ModeOneWritesOneLinePerCall) {
    WriteIni("I3ipBinarization.ini", "[COMMON]\nLogMode=1\n");
    I3LogInit();
    EXPECT_EQ(I3LogMode(), 1);
    EXPECT_EQ(std::string(I3LogFolder()), log_.string() + "/");
    EXPECT_EQ(I3Log(I3LOG_INFO, "page %d of %s", 3, "batch"), 0);
    EXPECT_EQ(I3Log(I3LOG_DETAIL, "second"), 0);
    std::string text = ReadLog("I3ipBinarization.log");
    char pid[16];
    // Four digits is a minimum: process 300 prints as 0x012C, and 70000 as 0x11170.
    std::snprintf(pid, sizeof pid, "0x%04X", static_cast<unsigned>(getpid()));
    std::regex line(std::string("\\d{8} \\d\\d:\\d\\d:\\d\\d, ") + pid + ", 0x04, page 3 of batch\n" +
                    "\\d{8} \\d\\d:\\d\\d:\\d\\d, " + pid + ", 0x40, second\n");
    // The whole file must match, so an extra line or a missing newline fails too.
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(UnitLog, OtherModesWriteNothing) {
    // Mode 2 sets the folder but writes nothing. The rows after it expect an empty folder, so
    // initialising again must also clear what the first row set.
    struct Case {
        const char* ini;
        int mode;
        bool folderSet;
    } cases[] = {{"[COMMON]\nLogMode=2\n", 2, true},
                 {"[COMMON]\nLogMode=\n", 0, false},
                 {"[COMMON]\n", 0, false},
                 {"[OTHER]\nLogMode=1\n", 0, false}};
    for (const Case& c : cases) {
        WriteIni("I3ipBinarization.ini", c.ini);
        I3LogInit();
        EXPECT_EQ(I3LogMode(), c.mode) << c.ini;
        EXPECT_EQ(std::string(I3LogFolder()).empty(), !c.folderSet) << c.ini;
        EXPECT_EQ(I3Log(I3LOG_ERROR, "x"), 1) << c.ini;
        EXPECT_FALSE(fs::exists(log_ / "I3ipBinarization.log")) << c.ini;
    }
}

TEST_F(UnitLog, FileIs0644WhateverTheUmask) {
    WriteIni("I3ipBinarization.ini", "[COMMON]\nLogMode=1\n");
    I3LogInit();
    // With no mask the file gets exactly the mode the logger asks for. The mask belongs to the
    // whole process, so it is put back before the first assertion that can leave the test.
    mode_t old = umask(0);
    int result = I3Log(I3LOG_ERROR, "x");
    umask(old);
    ASSERT_EQ(result, 0);
    struct stat st {};
    ASSERT_EQ(stat((log_ / "I3ipBinarization.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(UnitLog, RefusesALinkInPlaceOfTheLog) {
    WriteIni("I3ipBinarization.ini", "[COMMON]\nLogMode=1\n");
    I3LogInit();
    fs::path target = root_ / "target";
    std::ofstream(target) << "keep";
    // The link points to an existing file, so a logger that followed it would append to "keep".
    fs::create_symlink(target, log_ / "I3ipBinarization.log");
    EXPECT_EQ(I3Log(I3LOG_ERROR, "x"), -1);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST_F(UnitLog, MissingFolderDropsTheLine) {
    WriteIni("I3ipBinarization.ini", "[COMMON]\nLogMode=1\n");
    // The folder goes before the log is initialised; neither that call nor the write may create it
    // again.
    fs::remove_all(log_);
    I3LogInit();
    EXPECT_EQ(I3Log(I3LOG_ERROR, "x"), -1);
}

TEST_F(UnitLog, LongMessageIsCut) {
    WriteIni("I3ipBinarization.ini", "[COMMON]\nLogMode=1\n");
    I3LogInit();
    std::string message(20000, 'm');
    ASSERT_EQ(I3Log(I3LOG_INFO, "%s", message.c_str()), 0);
    std::string text = ReadLog("I3ipBinarization.log");
    // The date, time, process and level before the message hold no "m", so this finds its first
    // character.
    size_t start = text.find("mmm");
    ASSERT_NE(start, std::string::npos);
    // The size includes a terminator, so one character less is kept, and the newline adds one
    // back.
    EXPECT_EQ(text.size() - start, kI3LogMessageSize - 1 + 1);  // cut message and newline
}

TEST_F(UnitLog, OtherUnitsUseTheirOwnFiles) {
    WriteIni("I3ipTiltSense3.ini", "[COMMON]\nLogMode=1\n");
    I3LogInitFor("I3ipTiltSense3.ini", "I3ipTiltSense3.log");
    EXPECT_EQ(I3Log(I3LOG_INFO, "tilt"), 0);
    EXPECT_NE(ReadLog("I3ipTiltSense3.log").find(", 0x04, tilt\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(log_ / "I3ipBinarization.log"));
}

}  // namespace
