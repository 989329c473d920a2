// Running scanimage (or a helper program) against simulated scanners through
// SANE's own loader and the installed backend. Each test runs in a private
// mount and IPC namespace, so the exclusive-access table, the status files
// and the logs are its own.
#pragma once

#include "testkit/namespace.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

#include "dravo_paths.h"

namespace e2e {

namespace fs = std::filesystem;

inline const std::vector<std::string> kIsolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR};

// An isolated body written as a void function, so that it may use ASSERT_*.
// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// How many of `lines` (trace commands, log lines) contain `part`.
inline int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos;
    return n;
}

inline std::function<int()> Body(std::function<void()> body) {
    return [body] {
        body();
        return 0;
    };
}

std::string ReadAll(const fs::path& path);

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// One working folder: the SANE configuration naming only our backend, the
// simulator's scenario and trace, and each run's standard output and error.
class Scanimage {
public:
    explicit Scanimage(const fs::path& dir);

    void Scenario(const std::string& text);
    // Extra variables for the programs started from now on.
    void SetEnv(const std::string& name, const std::string& value);
    // The programs started from now on run on this one CPU alone (-1: any
    // CPU the test may use), so that their threads take turns on one core.
    void PinToCpu(int cpu) { cpu_ = cpu; }

    pid_t Start(const std::vector<std::string>& args, const std::string& tag, const char* program = "scanimage");
    Result Wait(pid_t pid, const std::string& tag);
    // Waits at most `limit`; false (and the process is left running) when it
    // has not ended by then.
    bool WaitFor(pid_t pid, const std::string& tag, std::chrono::milliseconds limit, Result& result);
    // Sends SIGINT and waits at most `limit`; false (and the process killed)
    // when it has not ended by then.
    bool Interrupt(pid_t pid, const std::string& tag, std::chrono::milliseconds limit, Result& result);
    Result Run(const std::vector<std::string>& args, const std::string& tag = "run");
    // Starts a front-end that opens `device` through the backend and keeps it
    // until killed; returns once it has said how the open went (its output
    // is then kHolderOpened on success).
    pid_t StartHolder(const std::string& device, const std::string& tag = "holder");
    static constexpr const char* kHolderOpened = "init 0\nopen 0\n";

    const fs::path& dir() const { return dir_; }

private:
    Result Collect(int waitStatus, const std::string& tag);

    fs::path dir_;
    std::vector<std::pair<std::string, std::string>> env_;
    int cpu_ = -1;
};

// A PNM file of scanimage: its kind (P4, P5, P6), size and pixel bytes.
struct Pnm {
    std::string kind;
    int width = 0;
    int height = 0;
    std::string pixels;

    // The pixel bytes the header promises, no more and no less.
    bool Whole() const;
};
Pnm ParsePnm(const std::string& text);

// The first CPU this process may run on.
int FirstAllowedCpu();

// Scenario sections.
std::string Scanner(int product, int address, const std::string& model, const std::string& extra = "");
std::string Sheet(int seed, bool duplex);
std::string SheetOfFiles(const std::string& front, const std::string& back, int dpi);

// `count` clearly different sides of one sheet size, written to `dir` as
// side1.png, side2.png, ... and returned as read back (BGR): each its own
// paper tint and amount of text, and a black block in a place of its own,
// which no tone curve or binarization hides.
std::vector<cv::Mat> WriteDistinctSides(const fs::path& dir, int count, double widthMm, double heightMm, int dpi);

// The base of the scanimage tests: skips without scanimage, the installed
// backend or the rights to isolate; gives each test a fresh folder.
class ScanimageE2E : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    fs::path dir_;
};

}  // namespace e2e
