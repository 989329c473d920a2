// scanimage, SANE's own loader and the installed backend against simulated
// scanners. Each test runs in a private mount and IPC namespace, so the
// exclusive-access table, the status files and the logs are its own.
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dravo_paths.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kIsolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class Scanimage {
public:
    explicit Scanimage(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_ / "sane");
        std::ofstream(dir_ / "sane" / "dll.conf") << "dravo\n";
    }

    void Scenario(const std::string& text) { std::ofstream(dir_ / "scenario.ini") << text; }

    pid_t Start(const std::vector<std::string>& args, const std::string& tag,
                const char* program = "scanimage") {
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open((dir_ / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((dir_ / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            chdir(dir_.c_str());
            setenv("SANE_CONFIG_DIR", (dir_ / "sane").c_str(), 1);
            setenv("DRAVO_SIM_CONFIG", (dir_ / "scenario.ini").c_str(), 1);
            setenv("DRAVO_SIM_TRACE", (dir_ / "trace.txt").c_str(), 1);
            setenv("LD_PRELOAD", DRAVOSIM_LIBRARY, 1);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(program, argv.data());
            _exit(127);
        }
        return pid;
    }

    Result Wait(pid_t pid, const std::string& tag) {
        Result r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadAll(dir_ / (tag + ".out"));
        r.err = ReadAll(dir_ / (tag + ".err"));
        return r;
    }

    Result Run(const std::vector<std::string>& args, const std::string& tag = "run") {
        return Wait(Start(args, tag), tag);
    }

    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

std::string Scanner(int product, int address, const std::string& model) {
    std::ostringstream s;
    s << "[scanner]\nvendor = 0xda70\nproduct = 0x" << std::hex << product << std::dec
      << "\nbus = 1\naddress = " << address << "\ninquiry_vendor = DRAVO\ninquiry_product = " << model << "\n\n";
    return s.str();
}

std::string Sheet(int seed, bool duplex) {
    std::ostringstream s;
    s << "[sheet]\nfront = generated: width_mm=210 height_mm=297 seed=" << seed << "\n";
    if (duplex) s << "back = generated: width_mm=210 height_mm=297 seed=" << seed + 100 << "\n";
    s << "dpi = 100\n\n";
    return s.str();
}

class ScanimageE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("command -v scanimage > /dev/null 2>&1") != 0) GTEST_SKIP() << "scanimage is not installed";
        if (!fs::exists(fs::path(DRAVO_SANE_BACKEND_DIR) / "libsane-dravo.so.1")) {
            GTEST_SKIP() << "the backend is not installed (run scripts/test)";
        }
        TESTKIT_REQUIRE_ISOLATION();
        char pattern[] = "/tmp/dravo-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(ScanimageE2E, ListsTheSimulatedScannersByName) {
    EXPECT_ISOLATED(kIsolated, [this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Scanner(0x1001, 12, "qx-3794wu"));
        const Result r = scanimage.Run({"-L"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("device `dravo:qx-3706wu:001:005'"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("device `dravo:qx-3794wu:001:012'"), std::string::npos) << r.out;
        return 0;
    });
}

TEST_F(ScanimageE2E, BatchEndsWhenTheFeederIsEmpty) {
    EXPECT_ISOLATED(kIsolated, [this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, true) + Sheet(2, true) + Sheet(3, true));
        const Result r = scanimage.Run({"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-duplex",
                                        "--resolution", "100", "--batch=page%d.pnm"});
        EXPECT_NE(r.err.find("Batch terminated, 6 pages scanned"), std::string::npos) << r.err;
        for (int page = 1; page <= 6; ++page) {
            EXPECT_TRUE(fs::exists(scanimage.dir() / ("page" + std::to_string(page) + ".pnm"))) << page;
        }
        EXPECT_FALSE(fs::exists(scanimage.dir() / "page7.pnm"));
        return 0;
    });
}

TEST_F(ScanimageE2E, JamOnTheSecondSheetKeepsTheFirstAndSaysJammed) {
    EXPECT_ISOLATED(kIsolated, [this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, false) + Sheet(2, false) + Sheet(3, false) +
                           "[fault]\nkind = paper_jam\nsheet = 2\n");
        const Result r = scanimage.Run({"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-front",
                                        "--resolution", "100", "--batch=page%d.pnm"});
        EXPECT_NE(r.err.find("Document feeder jammed"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(scanimage.dir() / "page1.pnm"));
        return 0;
    });
}

TEST_F(ScanimageE2E, SecondProcessOnTheSameScannerIsToldBusy) {
    EXPECT_ISOLATED(kIsolated, [this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, false));
        const pid_t holder = scanimage.Start({"qx-3706wu:001:005"}, "holder", SANE_HOLDER);
        for (int i = 0; i < 400 && ReadAll(scanimage.dir() / "holder.out").empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_EQ(ReadAll(scanimage.dir() / "holder.out"), "open\n");
        const Result second = scanimage.Run({"-d", "dravo:qx-3706wu:001:005", "-A"}, "second");
        EXPECT_NE(second.status, 0);
        EXPECT_NE(second.err.find("Device busy"), std::string::npos) << second.err;
        kill(holder, SIGKILL);
        scanimage.Wait(holder, "holder");
        return 0;
    });
}

// A PNM file of scanimage: its kind (P4, P5, P6), size and pixel bytes.
struct Pnm {
    std::string kind;
    int width = 0;
    int height = 0;
    std::string pixels;
};

Pnm ParsePnm(const std::string& text) {
    Pnm pnm;
    std::istringstream in(text);
    std::string line;
    std::getline(in, pnm.kind);
    while (std::getline(in, line) && !line.empty() && line[0] == '#') {
    }
    std::istringstream(line) >> pnm.width >> pnm.height;
    if (pnm.kind != "P4") std::getline(in, line);  // the maximum value
    pnm.pixels.assign(std::istreambuf_iterator<char>(in), {});
    return pnm;
}

// One sheet scanned in gray and in lineart, the two results compared.
void ScanGrayAndLineart(const fs::path& dir) {
    {
        Scanimage scanimage(dir);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(7, false) + Sheet(7, false));
        const std::vector<std::string> common = {"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-front",
                                                 "--resolution", "100", "--tone-adjustment", "Custom",
                                                 "--format=pnm"};
        auto args = [&](const char* mode) {
            std::vector<std::string> a = common;
            a.insert(a.end(), {"--mode", mode});
            return a;
        };
        const Result gray = scanimage.Run(args("Gray"), "gray");
        ASSERT_EQ(gray.status, 0) << gray.err;
        const Result lineart = scanimage.Run(args("Lineart"), "lineart");
        ASSERT_EQ(lineart.status, 0) << lineart.err;

        const Pnm g = ParsePnm(gray.out);
        const Pnm l = ParsePnm(lineart.out);
        EXPECT_EQ(g.kind, "P5");
        EXPECT_EQ(l.kind, "P4");
        ASSERT_GT(g.width, 0);
        ASSERT_EQ(g.pixels.size(), size_t(g.width) * g.height);
        ASSERT_EQ(l.width, g.width);
        ASSERT_EQ(l.height, g.height);
        const size_t rowBytes = size_t(l.width + 7) / 8;
        ASSERT_EQ(l.pixels.size(), rowBytes * l.height);

        // The same sheet both times: black where the gray page is dark,
        // white where it is light, and a white page with some writing.
        size_t dark = 0, darkBlack = 0, light = 0, lightBlack = 0;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const int level = static_cast<unsigned char>(g.pixels[size_t(y) * g.width + x]);
                const bool black = (static_cast<unsigned char>(l.pixels[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
                if (level < 64) ++dark, darkBlack += black;
                if (level > 192) ++light, lightBlack += black;
            }
        }
        const size_t total = size_t(g.width) * g.height;
        EXPECT_GT(light, total / 2) << "a white sheet";
        EXPECT_GT(dark, 0u) << "with writing on it";
        EXPECT_GT(double(darkBlack), 0.9 * dark);
        EXPECT_LT(double(lightBlack), 0.02 * light);
    }
}

TEST_F(ScanimageE2E, GrayAndLineartPagesComeOutConvertedAsAsked) {
    EXPECT_ISOLATED(kIsolated, [this] {
        ScanGrayAndLineart(dir_);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

}  // namespace
