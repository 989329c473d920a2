/*
 * Checks how dravo.conf is found and parsed, using real files in a temporary folder. The fixture
 * points DRAVO_CONFIG_DIR at that folder, so SaveConfigFile reads what WriteConf wrote, and puts
 * the environment back afterwards because the variables are shared by the whole test process. The
 * last test calls ReadConfigFile directly on its own file and needs no fixture.
 */
#include "dravo_conf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class DravoConf : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/dravo-conf-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        SaveEnv("DRAVO_CONFIG_DIR", &savedConfigDir_);
        SaveEnv("PWD", &savedPwd_);
        setenv("DRAVO_CONFIG_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        RestoreEnv("DRAVO_CONFIG_DIR", savedConfigDir_);
        RestoreEnv("PWD", savedPwd_);
        fs::remove_all(dir_);
    }
    // An unset variable is recorded as a string holding one NUL character. An environment value
    // cannot contain NUL, so this differs from a variable that is set but empty.
    static void SaveEnv(const char* name, std::string* out) {
        const char* v = std::getenv(name);
        *out = v ? v : std::string(1, '\0');
    }
    static void RestoreEnv(const char* name, const std::string& value) {
        if (value == std::string(1, '\0')) {
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
    }
    // Replaces earlier content. The temporary stream is closed at the end of its statement, so the
    // text is on disk before the caller goes on to read it.
    void WriteConf(const fs::path& dir, const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / "dravo.conf") << text;
    }

    fs::path dir_;
    std::string savedConfigDir_;
    std::string savedPwd_;
};

struct LineCase {
    const char* line;
    bool accepted;
    int vendor;
    int product;
};

// A rejected line is not an error: SaveConfigFile still returns 0 and the list stays empty. In the
// octal row 004660 becomes 2480 (0x09b0); read as decimal it would be 4660, which is 0x1234, so
// the row tells the two bases apart.
TEST_F(DravoConf, LinesAsOneTable) {
    const LineCase cases[] = {
        {"usb 0x1234 0x5678", true, 0x1234, 0x5678},
        {"   usb\t0x1234   0x5678   trailing text", true, 0x1234, 0x5678},
        {"usb 0x1234 0x5678\t# comment after the ids", true, 0x1234, 0x5678},
        {"usb 004660 022136", true, 04660, 022136},  // automatic base: octal
        {"usb 0x123 0x5678", false, 0, 0},           // five-character vendor
        {"usb 0x1234 0x567", false, 0, 0},           // five-character product
        {"usb 0x12345 0x5678", false, 0, 0},
        {"usb 0x1234", false, 0, 0},
        {"# usb 0x1234 0x5678", false, 0, 0},
        {"usb0x1234 0x5678", false, 0, 0},
        {"USB 0x1234 0x5678", false, 0, 0},
        {"usbx 0x1234 0x5678", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The file is rewritten for each case, so the list can hold at most the record of this one
        // line.
        WriteConf(dir_, std::string(c.line) + "\n");
        std::vector<qor_cfg_info> list;
        ASSERT_EQ(SaveConfigFile(&list), 0);
        ASSERT_EQ(list.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(list[0].iVendorId, c.vendor);
            EXPECT_EQ(list[0].iProductId, c.product);
        }
    }
}

// The repeated id pair is kept as a third record, so duplicates are not merged, while the blank
// line and the comment leave no gap.
TEST_F(DravoConf, KeepsFileOrder) {
    WriteConf(dir_, "usb 0x1111 0x0001\n\n# x\nusb 0x2222 0x0002\nusb 0x1111 0x0001\n");
    std::vector<qor_cfg_info> list;
    ASSERT_EQ(SaveConfigFile(&list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].iVendorId, 0x2222);
    EXPECT_EQ(list[2].iProductId, 1);
    EXPECT_EQ(SaveConfigFile(nullptr), 4);
}

TEST_F(DravoConf, ConfigDirComesBeforeWorkingDirectory) {
    const fs::path pwd = dir_ / "pwd";
    WriteConf(dir_, "usb 0x1111 0x0001\n");
    WriteConf(pwd, "usb 0x2222 0x0002\n");
    setenv("PWD", pwd.c_str(), 1);

    std::vector<qor_cfg_info> list;
    ASSERT_EQ(SaveConfigFile(&list), 0);
    // One record shows that the search stops at the first file that opens and does not merge the
    // two.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].iVendorId, 0x1111);

    // A folder without the file falls through to $PWD; so does an unset or
    // overlong variable.
    for (const std::string& configDir : {(dir_ / "empty").string(), std::string(), std::string(4084, 'a')}) {
        // The empty string in the list stands for "unset" and is never written to the variable.
        if (configDir.empty()) {
            unsetenv("DRAVO_CONFIG_DIR");
        } else {
            setenv("DRAVO_CONFIG_DIR", configDir.c_str(), 1);
        }
        // SaveConfigFile appends, so without this the records of the previous round would still be
        // counted.
        list.clear();
        ASSERT_EQ(SaveConfigFile(&list), 0);
        // Prints the length of the folder name on failure, as one of them has 4084 characters.
        ASSERT_EQ(list.size(), 1u) << configDir.size();
        EXPECT_EQ(list[0].iVendorId, 0x2222);
    }
}

TEST_F(DravoConf, CandidatesInSearchOrder) {
    setenv("DRAVO_CONFIG_DIR", "/a/b", 1);
    setenv("PWD", "/c/", 1);
    const auto candidates = ConfigFileCandidates();
    // Two entries from the environment and three fixed folders. The trailing slash of "/c/" must
    // not be doubled in the second one.
    ASSERT_EQ(candidates.size(), 5u);
    EXPECT_EQ(candidates[0], "/a/b/dravo.conf");
    EXPECT_EQ(candidates[1], "/c/dravo.conf");
    EXPECT_EQ(candidates[3], "/usr/local/etc/sane.d/dravo.conf");
}

TEST(ReadConfigFileTest, TrimsAndMarksUsbLines) {
    char pattern[] = "/tmp/dravo-line-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    // The first line loses its outer blanks, the keyword and the blanks after it, leaving "0x1
    // 0x2". These ids are too short for GetUsbID, but ReadConfigFile does not check their width.
    const std::string text = "  usb \t 0x1 0x2  \n  other  \n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    FILE* f = std::fopen(pattern, "r");
    char line[64];
    // Starts at a value that is no ConfigLineKind, so the checks below show that the call set it.
    int kind = -1;
    ASSERT_NE(ReadConfigFile(sizeof line, f, line, &kind), nullptr);
    EXPECT_STREQ(line, "0x1 0x2");
    EXPECT_EQ(kind, CONFIG_LINE_USB);
    ASSERT_NE(ReadConfigFile(sizeof line, f, line, &kind), nullptr);
    EXPECT_STREQ(line, "other");
    EXPECT_EQ(kind, CONFIG_LINE_OTHER);
    EXPECT_EQ(ReadConfigFile(sizeof line, f, line, &kind), nullptr);
    std::fclose(f);
    unlink(pattern);
}

}  // namespace
