/*
 * Runs scanimage and helper programs as child processes against a simulated scanner, and builds
 * the inputs those runs need. The text helpers assemble scenario sections, which must be written
 * to the working folder before a program starts, because the child receives the path of that file
 * in its environment. Start forks the child with its output redirected to files named after a tag;
 * the waiting methods reap it and read the same files back, so Start and its wait must be given
 * the same tag. The remaining code parses the PNM pages, draws distinguishable test sheets, and
 * creates and removes each test's folder.
 */
#include "scanimage_runner.h"

#include <signal.h>

#include "testkit/image_io.h"
#include "testkit/page_generator.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

// A file that is missing or cannot be opened reads as an empty string, which lets StartHolder poll
// for output that does not exist yet.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Scanimage::Scanimage(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_ / "sane");
    std::ofstream(dir_ / "sane" / "dll.conf") << "dravo\n";
}

// The temporary stream is closed at the end of the statement, so the text is on disk before a
// later Start.
void Scanimage::Scenario(const std::string& text) { std::ofstream(dir_ / "scenario.ini") << text; }

void Scanimage::SetEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }

pid_t Scanimage::Start(const std::vector<std::string>& args, const std::string& tag, const char* program) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((dir_ / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir_ / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // Relative names such as page%d.pnm must land in the working folder. The setup steps exit
        // with their own codes, 125 for the CPU pin and 126 for this one, to tell them from a
        // failed exec (127).
        if (chdir(dir_.c_str()) != 0) _exit(126);
        setenv("SANE_CONFIG_DIR", (dir_ / "sane").c_str(), 1);
        setenv("DRAVO_SIM_CONFIG", (dir_ / "scenario.ini").c_str(), 1);
        setenv("DRAVO_SIM_TRACE", (dir_ / "trace.txt").c_str(), 1);
        setenv("LD_PRELOAD", DRAVOSIM_LIBRARY, 1);
        // Applied last and with overwrite on, so a SetEnv value replaces a default set above.
        for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
        if (cpu_ >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu_, &one);
            // The CPU mask survives exec and is inherited by new threads, so pinning here holds
            // the whole program to one core.
            if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(125);
        }
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program, argv.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be flushed twice.
        _exit(127);
    }
    return pid;
}

Result Scanimage::Collect(int waitStatus, const std::string& tag) {
    Result r;
    // A child ended by SIGTERM (15) gives 143.
    r.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    r.out = ReadAll(dir_ / (tag + ".out"));
    r.err = ReadAll(dir_ / (tag + ".err"));
    return r;
}

Result Scanimage::Wait(pid_t pid, const std::string& tag) {
    int status = 0;
    waitpid(pid, &status, 0);
    return Collect(status, tag);
}

bool Scanimage::WaitFor(pid_t pid, const std::string& tag, std::chrono::milliseconds limit, Result& result) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running. On a timeout the child is
    // not reaped and `result` is untouched, so the caller still has to wait for it.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result = Collect(status, tag);
    return true;
}

bool Scanimage::Interrupt(pid_t pid, const std::string& tag, std::chrono::milliseconds limit, Result& result) {
    kill(pid, SIGINT);
    if (WaitFor(pid, tag, limit, result)) return true;
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie is left; its output is dropped and `result` stays
    // as the caller passed it.
    Wait(pid, tag);
    return false;
}

Result Scanimage::Run(const std::vector<std::string>& args, const std::string& tag) {
    return Wait(Start(args, tag), tag);
}

Pnm ParsePnm(const std::string& text) {
    Pnm pnm;
    std::istringstream in(text);
    std::string line;
    std::getline(in, pnm.kind);
    // Skips comment lines and leaves the first other line, the one with width and height, in
    // `line`.
    while (std::getline(in, line) && !line.empty() && line[0] == '#') {
    }
    std::istringstream(line) >> pnm.width >> pnm.height;
    if (pnm.kind != "P4") std::getline(in, line);  // the maximum value
    // Stream-buffer iterators skip no whitespace, so pixel bytes that look like blanks or newlines
    // are kept.
    pnm.pixels.assign(std::istreambuf_iterator<char>(in), {});
    return pnm;
}

bool Pnm::Whole() const {
    const std::size_t rows = static_cast<std::size_t>(height);
    std::size_t rowBytes = 0;
    // P4 packs eight pixels to a byte and pads each row to a whole byte: 826 pixels take (826 + 7)
    // / 8 = 104 bytes. An unknown kind leaves rowBytes at 0 and is never whole.
    if (kind == "P4") rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    if (kind == "P5") rowBytes = static_cast<std::size_t>(width);
    if (kind == "P6") rowBytes = 3 * static_cast<std::size_t>(width);
    return rowBytes > 0 && rows > 0 && pixels.size() == rowBytes * rows;
}

pid_t Scanimage::StartHolder(const std::string& device, const std::string& tag) {
    fs::remove(dir_ / (tag + ".out"));  // an earlier holder's answer is not this one's
    const pid_t pid = Start({"init", "open=" + device, "hold"}, tag, SANE_PROBE);
    // Until the open line is whole; the bound is for a hang only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = ReadAll(dir_ / (tag + ".out"));
        const std::size_t open = out.find("open ");
        if (open != std::string::npos && out.find('\n', open) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Returned even if the deadline passed, so callers check the output file themselves; they also
    // have to kill and reap the holder.
    return pid;
}

// CPU 0 may lie outside the set this process is allowed, and pinning a child to a forbidden CPU
// would fail.
int FirstAllowedCpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return 0;
}

std::string Scanner(int product, int address, const std::string& model, const std::string& extra) {
    std::ostringstream s;
    // Back to decimal after the product, or address 12 would be written as "c".
    s << "[scanner]\nvendor = 0xda70\nproduct = 0x" << std::hex << product << std::dec
      << "\nbus = 1\naddress = " << address << "\ninquiry_vendor = DRAVO\ninquiry_product = " << model << "\n"
      << extra << "\n";
    return s.str();
}

std::string Sheet(int seed, bool duplex) {
    std::ostringstream s;
    s << "[sheet]\nfront = generated: width_mm=210 height_mm=297 seed=" << seed << "\n";
    // The offset of 100 keeps back seeds apart from front seeds as long as a scenario's seeds span
    // less than 100.
    if (duplex) s << "back = generated: width_mm=210 height_mm=297 seed=" << seed + 100 << "\n";
    s << "dpi = 100\n\n";
    return s.str();
}

std::string SheetOfFiles(const std::string& front, const std::string& back, int dpi) {
    std::ostringstream s;
    s << "[sheet]\nfront = " << front << "\n";
    if (!back.empty()) s << "back = " << back << "\n";
    s << "dpi = " << dpi << "\n\n";
    return s.str();
}

std::vector<cv::Mat> WriteDistinctSides(const fs::path& dir, int count, double widthMm, double heightMm, int dpi) {
    const testkit::Rgb papers[] = {{255, 255, 255}, {255, 238, 200}, {200, 228, 255},
                                   {226, 255, 204}, {255, 208, 228}, {218, 218, 218}};
    std::vector<cv::Mat> sides;
    for (int i = 0; i < count; ++i) {
        testkit::PageSpec spec;
        spec.dpi = dpi;
        // Canvas and page share one size, so the image is the sheet alone with no background
        // around it.
        spec.width_mm = spec.canvas_width_mm = widthMm;
        spec.height_mm = spec.canvas_height_mm = heightMm;
        spec.document_color = papers[i % 6];
        spec.content = i % 2 ? testkit::Content::Mixed : testkit::Content::Text;
        spec.text_lines = 8 + 5 * i;
        spec.antialias = false;
        testkit::Page page = testkit::GeneratePage(spec);
        const cv::Size size = page.image.size();
        // Column from i % 2, row from i / 2 % 3: side 4 (i = 3) gets its block in the right half,
        // middle third. That makes six places, matching the six tints; from the seventh side on
        // both repeat and only the text differs.
        const cv::Rect block((i % 2) * size.width / 2 + size.width / 8, (i / 2 % 3) * size.height / 3 + size.height / 12,
                             size.width / 4, size.height / 5);
        page.image(block).setTo(cv::Scalar::all(0));
        const fs::path file = dir / ("side" + std::to_string(i + 1) + ".png");
        EXPECT_TRUE(testkit::WritePng(file.string(), page));
        // Read back from the file so that callers compare against what was stored, in the BGR
        // order of the scanned pages.
        sides.push_back(testkit::ReadImage(file.string()));
    }
    return sides;
}

// A skip returns before the folder is made, leaving dir_ empty; TearDown still runs and relies on
// that to remove nothing.
void ScanimageE2E::SetUp() {
    if (system("command -v scanimage > /dev/null 2>&1") != 0) GTEST_SKIP() << "scanimage is not installed";
    if (!fs::exists(fs::path(DRAVO_SANE_BACKEND_DIR) / "libsane-dravo.so.1")) {
        GTEST_SKIP() << "the backend is not installed (run scripts/test)";
    }
    TESTKIT_REQUIRE_ISOLATION();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/dravo-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
}

void ScanimageE2E::TearDown() {
    // DRAVO_E2E_KEEP=1 keeps the folder (pages, trace, output) for a look.
    const char* keep = std::getenv("DRAVO_E2E_KEEP");
    if (!dir_.empty() && !(keep && std::string(keep) == "1")) fs::remove_all(dir_);
}

}  // namespace e2e
