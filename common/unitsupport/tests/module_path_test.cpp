/*
 * Tests the path helpers and the checked fopen against real folders and a real shared library. The
 * library test loads a copy of the probe from a new folder, so the expected answer differs from
 * where the test program lies. The working directory belongs to the whole process, so the tests
 * that change it share a fixture that saves it first and goes back afterwards. Buffers that are
 * too small must give a failure or an empty string, not a shortened path.
 */
#include "module_path.h"
#include "loader/dravo_dlopen.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using unitsupport::fopen_s;
using unitsupport::GetModuleFileName;
using unitsupport::getModulePath;

namespace {

class TempFolder {
public:
    explicit TempFolder(const char* pattern = "/tmp/unit-path-XXXXXX") {
        // The string is a copy, since mkdtemp writes the chosen name over the X characters.
        std::string p = pattern;
        EXPECT_NE(mkdtemp(p.data()), nullptr);
        path_ = p;
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

using ProbeFn = int (*)(char*, unsigned long);

TEST(ModulePath, IsTheFolderOfTheLibraryThatHoldsTheCode) {
    TempFolder folder;
    fs::path copy = folder.path() / "libprobe.so";
    fs::copy_file(UNITSUPPORT_PROBE_PATH, copy);
    // The test program has its own getModulePath; RTLD_DEEPBIND makes the library prefer the one
    // it carries, whose address lies in the copy.
    dravo::SharedLibrary lib(dravo::OpenLibrary(copy.c_str(), RTLD_NOW | RTLD_DEEPBIND));
    ASSERT_TRUE(lib) << dlerror();
    auto probe = reinterpret_cast<ProbeFn>(lib.Symbol("ProbeModulePath"));
    ASSERT_NE(probe, nullptr);

    char directory[4096];
    ASSERT_EQ(probe(directory, sizeof directory), 0);
    EXPECT_EQ(fs::path(directory), folder.path());

    // A buffer that cannot hold the folder fails instead of cutting it.
    std::string expected = folder.path().string();
    char exact[4096];
    // The smallest size that fits: the folder's characters and the terminator.
    EXPECT_EQ(probe(exact, expected.size() + 1), 0);
    EXPECT_EQ(std::string(exact), expected);
    std::string before(expected.size(), 'x');
    std::copy(before.begin(), before.end(), exact);
    exact[expected.size()] = '\0';
    // One byte less fails, and the filler must survive, which shows that nothing is written before
    // the size check.
    EXPECT_EQ(probe(exact, expected.size()), -1);
    EXPECT_EQ(std::string(exact), before);
}

TEST(ModulePath, NullOrEmptyBufferFails) {
    char directory[8];
    // The name argument is not read, so null is allowed there.
    EXPECT_EQ(getModulePath(nullptr, nullptr, 100), -1);
    EXPECT_EQ(getModulePath(nullptr, directory, 0), -1);
}

class WorkingDirectory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr); }
    // The test's temporary folder is already deleted at this point while still being the working
    // directory, so this absolute path leads out of it.
    void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }
    char saved_[4096];
};

TEST_F(WorkingDirectory, ModuleFileNameIsTheWorkingDirectory) {
    TempFolder folder;
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    char destination[128];
    int n = GetModuleFileName(nullptr, destination, sizeof destination);
    EXPECT_EQ(std::string(destination), folder.path().string());
    EXPECT_EQ(n, static_cast<int>(folder.path().string().size()));
    // Too small a buffer gives the empty string, not a cut path.
    EXPECT_EQ(GetModuleFileName(nullptr, destination, 5), 0);
    EXPECT_STREQ(destination, "");
}

TEST_F(WorkingDirectory, LongWorkingDirectoryGivesTheEmptyString) {
    TempFolder folder;
    // The last folder name alone has 80 characters, so the helper's own limit is reached although
    // the destination has room for 512.
    fs::path deep = folder.path() / std::string(80, 'd');
    fs::create_directory(deep);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    char destination[512] = "junk";
    EXPECT_EQ(GetModuleFileName(nullptr, destination, sizeof destination), 0);
    EXPECT_STREQ(destination, "");
}

TEST(FopenS, ReportsEveryFailure) {
    // A value that is not null, so the check below proves that a failed open clears it; it must
    // not be used as a file.
    FILE* f = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(fopen_s(&f, "/nonexistent/file", "r"), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(fopen_s(nullptr, "/dev/null", "r"), -1);
    EXPECT_EQ(fopen_s(&f, nullptr, "r"), -1);
    EXPECT_EQ(fopen_s(&f, "/dev/null", nullptr), -1);
    ASSERT_EQ(fopen_s(&f, "/dev/null", "r"), 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

}  // namespace
