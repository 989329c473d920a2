/*
 * Writes short configuration texts to temporary files, loads them with InitDravoIni or
 * InitSimpleScanConf, and compares the global structures those calls fill. The globals live on
 * between loads, so the tests also show that a load replaces what an earlier one left.
 */
#include "backend_config.h"
#include "options/backend_flags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class ConfigFile {
public:
    explicit ConfigFile(const std::string& text) {
        char pattern[] = "/tmp/dravo-config-XXXXXX";
        // mkstemp creates the file and writes its final name into pattern; the descriptor is
        // closed because the text is written through the path.
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path_ = pattern;
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed
        // before a loader opens the file.
        std::ofstream(path_) << text;
    }
    ~ConfigFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

struct DravoIniCase {
    const char* name;
    const char* text;
    DRAVO_INI expected;
};

// A value out of range gives the default and is not clamped: a UsedMemRate of 101 is expected as
// 60, not 100.
TEST(DravoIni, ValuesDefaultsAndRanges) {
    // Fields: BpsDotOptionOfOldDriver, UsbOpenSleep, UsbLevelLog, SQVR_KVOR, UsedMemRate, ImgAccCount.
    const DravoIniCase cases[] = {
        {"empty file: the defaults", "", {0, 0, 0, 1, 60, 6}},
        {"every key", "BpsDotOptionOfOldDriver=1\nUsbOpenSleep=1\nUsbLevelLog=1\nSQVR_KVOR=0\nUsedMemRate=80\n"
                      "ImgAccCount=2\n",
         {1, 1, 1, 0, 80, 2}},
        {"memory rate at its limits", "UsedMemRate=100\nImgAccCount=1\n", {0, 0, 0, 1, 100, 1}},
        {"memory rate above 100", "UsedMemRate=101\n", {0, 0, 0, 1, 60, 6}},
        {"memory rate 0, window 0", "UsedMemRate=0\nImgAccCount=0\n", {0, 0, 0, 1, 60, 6}},
        {"negative window", "ImgAccCount=-3\n", {0, 0, 0, 1, 60, 6}},
        {"a section does not hide a key", "[Scan]\nImgAccCount=9\n", {0, 0, 0, 1, 60, 9}},
    };
    // Nothing is reset between rows: the row with 101 follows one that left 100 and 1, and still
    // expects 60 and 6.
    for (const DravoIniCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigFile file(c.text);
        InitDravoIni(file.path());
        EXPECT_EQ(g_stDravoIni.iBpsDotOptionOfOldDriver, c.expected.iBpsDotOptionOfOldDriver);
        EXPECT_EQ(g_stDravoIni.iUsbOpenSleep, c.expected.iUsbOpenSleep);
        EXPECT_EQ(g_stDravoIni.iUsbLevelLog, c.expected.iUsbLevelLog);
        EXPECT_EQ(g_stDravoIni.iSqvrKvor, c.expected.iSqvrKvor);
        EXPECT_EQ(g_stDravoIni.iUsedMemRate, c.expected.iUsedMemRate);
        EXPECT_EQ(g_stDravoIni.iImgAccCount, c.expected.iImgAccCount);
    }
}

TEST(DravoIni, MissingFileGivesTheDefaults) {
    // Neither 0 nor the default, so the 60 below can only come from the load.
    g_stDravoIni.iUsedMemRate = 5;
    InitDravoIni("/nonexistent/dravo.ini");
    EXPECT_EQ(g_stDravoIni.iUsedMemRate, 60);
    EXPECT_EQ(g_stDravoIni.iImgAccCount, 6);
    EXPECT_EQ(g_stDravoIni.iSqvrKvor, 1);
}

TEST(SimpleScanConf, PageAutoAndPaperSize) {
    const ConfigFile file("PAGE_AUTO=1\nPAPER_SIZE=3\n");
    InitSimpleScanConf(file.path());
    EXPECT_EQ(g_tSimpleScanConf.iPageAuto, 1);
    EXPECT_EQ(g_tSimpleScanConf.iPaperSize, 3);
    // The missing file must bring 1 and 3 back to 0, not leave the values of the first load.
    InitSimpleScanConf("/nonexistent/simple-scan.conf");
    EXPECT_EQ(g_tSimpleScanConf.iPageAuto, 0);
    EXPECT_EQ(g_tSimpleScanConf.iPaperSize, 0);
}

}  // namespace
