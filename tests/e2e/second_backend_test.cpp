// The three models of the second backend: scanimage opens them through
// libsane-dravo, which hands every call over to the second backend library
// when it is installed and refuses them when it is not.
#include "scanimage_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

const fs::path kSecondBackend = DRAVO_SECOND_BACKEND_PATH;

std::vector<std::string> IsolatedWithSecondBackendFolder() {
    std::vector<std::string> paths = kIsolated;
    paths.push_back(kSecondBackend.parent_path());
    return paths;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines) {
        if (l == line) return true;
    }
    return false;
}

// An NV7704 on the bus, beside one of our own models with a sheet to scan.
std::string TwoScanners() {
    return Scanner(0x101f, 5, "NV7704") + Scanner(0x1000, 6, "qx-3706wu") +
           "[sheet]\nscanner = scanner2\nfront = generated: width_mm=100 height_mm=100 seed=1\ndpi = 100\n\n";
}

// With the library in place, every call for an NV7704 reaches it (and the
// page it serves is what scanimage writes); our own models stay ours.
void ScanThroughTheSecondBackend(const fs::path& dir) {
    fs::copy_file(SECOND_BACKEND_STANDIN, kSecondBackend);
    Scanimage scanimage(dir);
    scanimage.Scenario(TwoScanners());
    const fs::path journal = scanimage.dir() / "journal.txt";
    scanimage.SetEnv("DRAVO_STANDIN_JOURNAL", journal.string());

    const Result listed = scanimage.Run({"-L"}, "list");
    EXPECT_NE(listed.out.find("device `dravo:NV7704:001:005'"), std::string::npos) << listed.out;

    const Result r = scanimage.Run({"-d", "dravo:NV7704:001:005", "--format=pnm"}, "scan");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string page = "P5\n# SANE data follows\n4 2\n255\n";
    ASSERT_EQ(r.out.substr(0, page.size()), page) << r.out;
    const std::string pixels = r.out.substr(page.size());
    EXPECT_EQ(pixels, std::string("\x00\x28\x50\x78\xa0\xc8\xf0\xff", 8));

    const std::vector<std::string> calls = Lines(ReadAll(journal));
    ASSERT_GE(calls.size(), 3u) << ReadAll(journal);
    EXPECT_EQ(calls[0], "init") << "no version pointer, no authorization callback";
    EXPECT_EQ(calls[1], "get_devices");
    EXPECT_EQ(calls[2], "open NV7704:001:005");
    for (const char* forwarded : {"get_option_descriptor", "control_option", "get_parameters", "start", "read",
                                  "cancel", "close", "exit"}) {
        EXPECT_TRUE(Contains(calls, forwarded)) << forwarded << " not forwarded:\n" << ReadAll(journal);
    }

    // The device itself is never opened by libsane-dravo.
    for (const auto& line : Lines(ReadAll(scanimage.dir() / "trace.txt"))) {
        EXPECT_NE(line.rfind("OUT ", 0), 0u) << line;
    }

    // Our own model beside it is still ours: nothing reaches the second
    // backend.
    fs::remove(journal);
    const Result own = scanimage.Run({"-d", "dravo:qx-3706wu:001:006", "--resolution", "100", "--format=pnm"},
                                     "own");
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out.rfind("P6\n", 0), 0u);
    EXPECT_EQ(ReadAll(journal), "");
}

TEST_F(ScanimageE2E, SecondBackendModelIsServedByTheSecondBackend) {
    const auto paths = IsolatedWithSecondBackendFolder();
    EXPECT_ISOLATED(paths, Body([&] { ScanThroughTheSecondBackend(dir_); }));
}

// Without the library its models cannot be opened.
void ScanWithoutTheSecondBackend(const fs::path& dir) {
    ASSERT_FALSE(fs::exists(kSecondBackend));
    Scanimage scanimage(dir);
    scanimage.Scenario(TwoScanners());
    const Result r = scanimage.Run({"-d", "dravo:NV7704:001:005", "--format=pnm"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("not supported"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(ScanimageE2E, SecondBackendModelWithoutTheLibraryIsUnsupported) {
    const auto paths = IsolatedWithSecondBackendFolder();
    EXPECT_ISOLATED(paths, Body([&] { ScanWithoutTheSecondBackend(dir_); }));
}

}  // namespace
}  // namespace e2e
