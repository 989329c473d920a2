// What stands in place of a configuration file: only a regular file of at
// most 1 MiB is read; everything else counts as missing and never blocks.
#include "config_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using configfile::OpenConfigStream;
using configfile::ConfigFileState;
using configfile::kMaxConfigFileSize;
using configfile::ReadConfigFile;

// Gives each test a new folder of its own. path_ only names a file in it; nothing exists there
// until the test plants something.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/dravo-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "dravo.conf").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

TEST_F(ConfigFileTest, RegularFileIsReadWhole) {
    std::ofstream(path_) << "usb 0xDA70 0x1000\nline two";
    std::string text;
    EXPECT_EQ(ReadConfigFile(path_.c_str(), &text), ConfigFileState::kRead);
    EXPECT_EQ(text, "usb 0xDA70 0x1000\nline two");

    FILE* file = OpenConfigStream(path_.c_str());
    ASSERT_NE(file, nullptr);
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "usb 0xDA70 0x1000\n");
    // The last line has no newline and must still arrive whole, without the padding byte of the
    // stream's buffer.
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "line two");
    EXPECT_EQ(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
}

TEST_F(ConfigFileTest, EmptyAndLimitSizedFilesAreRead) {
    // Opening the temporary stream is enough to create the file, with a length of 0.
    std::ofstream(path_).flush();
    FILE* empty = OpenConfigStream(path_.c_str());
    ASSERT_NE(empty, nullptr);
    char line[8];
    EXPECT_EQ(std::fgets(line, sizeof line, empty), nullptr);
    EXPECT_EQ(std::fgetc(empty), EOF);
    std::fclose(empty);

    // Opening for output empties the file first, so its size is exactly the bound, the largest
    // that is accepted.
    std::ofstream(path_) << std::string(kMaxConfigFileSize, 'a');
    std::string text;
    EXPECT_EQ(ReadConfigFile(path_.c_str(), &text), ConfigFileState::kRead);
    EXPECT_EQ(text.size(), kMaxConfigFileSize);
}

TEST_F(ConfigFileTest, MissingFileOrNoPath) {
    // Starts filled to show that a call that reads nothing still clears the caller's text.
    std::string text = "left over";
    EXPECT_EQ(ReadConfigFile(path_.c_str(), &text), ConfigFileState::kMissing);
    EXPECT_EQ(text, "");
    // Here the parent folder is absent too, which also counts as missing and not as refused.
    EXPECT_EQ(ReadConfigFile((dir_ / "none" / "dravo.conf").c_str(), &text), ConfigFileState::kMissing);
    EXPECT_EQ(ReadConfigFile(nullptr, &text), ConfigFileState::kMissing);
    EXPECT_EQ(ReadConfigFile("", &text), ConfigFileState::kMissing);
    // Starts at a value the call must not give, so a state left unwritten fails the check below.
    ConfigFileState state = ConfigFileState::kRead;
    EXPECT_EQ(OpenConfigStream(path_.c_str(), &state), nullptr);
    EXPECT_EQ(state, ConfigFileState::kMissing);
}

// Each of these would hang a reader that blocks, or read for ever.
TEST_F(ConfigFileTest, HostileObjectsAreRefusedWithAReason) {
    // A regular file that would be accepted under its own name: when the link to it is refused,
    // the link itself is the reason.
    const std::string target = (dir_ / "real.conf").string();
    std::ofstream(target) << "usb 0xDA70 0x1000\n";
    struct Case {
        const char* what;
        // Returns void because ASSERT_EQ and ASSERT_GE can only return from a void function. A
        // failure inside leaves the lambda alone, and the loop goes on to the checks.
        std::function<void()> plant;
    } cases[] = {
        {"FIFO without a writer", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0); }},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path_); }},
        {"link to a regular file", [&] { fs::create_symlink(target, path_); }},
        {"folder", [&] { fs::create_directory(path_); }},
        {"file over 1 MiB", [&] {
             std::ofstream out(path_);
             // One byte over the bound, the smallest size that is refused.
             out << std::string(kMaxConfigFileSize + 1, '#');
         }},
        {"100 MB sparse file", [&] {
             const int fd = open(path_.c_str(), O_WRONLY | O_CREAT, 0644);
             ASSERT_GE(fd, 0);
             // ftruncate sets the size without writing any data, so the case costs little disk
             // space; the size from fstat refuses it before a read.
             ASSERT_EQ(ftruncate(fd, 100 * 1000 * 1000), 0);
             close(fd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before planted, whether file, FIFO or folder. A link is removed
        // without touching its target, so real.conf stays for the later cases.
        fs::remove_all(path_);
        c.plant();
        std::string text = "left over";
        std::string reason;
        EXPECT_EQ(ReadConfigFile(path_.c_str(), &text, &reason), ConfigFileState::kRefused);
        EXPECT_EQ(text, "");
        EXPECT_FALSE(reason.empty());
        ConfigFileState state = ConfigFileState::kRead;
        EXPECT_EQ(OpenConfigStream(path_.c_str(), &state), nullptr);
        EXPECT_EQ(state, ConfigFileState::kRefused);
    }
}

// Named directly and not through a link, the devices do open, so it is the check for a regular
// file that refuses them. Without it /dev/null would read as an empty configuration.
TEST_F(ConfigFileTest, CharacterDeviceIsRefused) {
    std::string text;
    EXPECT_EQ(ReadConfigFile("/dev/zero", &text), ConfigFileState::kRefused);
    EXPECT_EQ(ReadConfigFile("/dev/null", &text), ConfigFileState::kRefused);
}

// A FIFO that has a writer which never writes would block a plain open or
// read; it is refused before any read.
TEST_F(ConfigFileTest, FifoWithAWriterDoesNotBlock) {
    ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0);
    // The reading end must be opened first: a non-blocking open for writing fails with ENXIO while
    // the FIFO has no reader.
    const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::string text;
    EXPECT_EQ(ReadConfigFile(path_.c_str(), &text), ConfigFileState::kRefused);
    close(writer);
    close(reader);
}

}  // namespace
