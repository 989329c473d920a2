// sane_dravo_start in the process, over the installed libraries and the
// simulated scanner: a start whose frame cannot be described takes nothing
// from the batch.
#include "dravo_paths.h"
#include "dravosim/simulator.h"
#include "options/option_model.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

extern "C" {
SANE_Status sane_dravo_init(SANE_Int* version_code, SANE_Auth_Callback authorize);
SANE_Status sane_dravo_open(SANE_String_Const devicename, SANE_Handle* handle);
SANE_Status sane_dravo_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                      SANE_Int* info);
SANE_Status sane_dravo_start(SANE_Handle handle);
SANE_Status sane_dravo_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
void sane_dravo_cancel(SANE_Handle handle);
void sane_dravo_close(SANE_Handle handle);
void sane_dravo_exit();
}

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kIsolated = {DRAVO_LOG_DIR, DRAVO_SHM_DIR};
constexpr SANE_Int kDuplex = 3;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the frame to its end: the status that ended it and the bytes served.
std::pair<SANE_Status, long> ReadFrame(SANE_Handle handle) {
    static SANE_Byte buffer[65536];
    long total = 0;
    SANE_Int length = 0;
    SANE_Status status;
    while ((status = sane_dravo_read(handle, buffer, sizeof buffer, &length)) == SANE_STATUS_GOOD) total += length;
    return {status, total};
}

// A duplex batch of two sheets; once the first is read, the option model's
// source is set to a value no frame has (as no front-end can set it), so
// that the next start cannot describe its frame.
int StartWithAnUndescribableFrame() {
    char pattern[] = "/tmp/dravo-start-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    std::ofstream(dir / "scenario.ini")
        << "[scanner]\nvendor = 0xda70\nproduct = 0x1000\nbus = 1\naddress = 5\ninquiry_vendor = DRAVO\n"
           "inquiry_product = qx-3706wu\n\n"
        << "[sheet]\nfront = generated: width_mm=105 height_mm=148 seed=1\n"
           "back = generated: width_mm=105 height_mm=148 seed=2\ndpi = 100\n\n"
        << "[sheet]\nfront = generated: width_mm=105 height_mm=148 seed=3\n"
           "back = generated: width_mm=105 height_mm=148 seed=4\ndpi = 100\n";
    dravosim::Simulator::Reload((dir / "scenario.ini").string(), (dir / "trace.txt").string());
    setenv("DRAVO_DEBUG", "10", 1);  // errors on standard error

    EXPECT_EQ(sane_dravo_init(nullptr, nullptr), SANE_STATUS_GOOD);
    SANE_Handle handle = nullptr;
    EXPECT_EQ(sane_dravo_open("qx-3706wu:001:005", &handle), SANE_STATUS_GOOD);
    SANE_Int dpi = 100;
    EXPECT_EQ(sane_dravo_control_option(handle, OPTION_RESOLUTION, SANE_ACTION_SET_VALUE, &dpi, nullptr),
              SANE_STATUS_GOOD);
    EXPECT_EQ(g_OptSelected[OPTION_SOURCE], kDuplex);
    for (const char* side : {"front", "back"}) {
        EXPECT_EQ(sane_dravo_start(handle), SANE_STATUS_GOOD) << side;
        EXPECT_EQ(ReadFrame(handle).first, SANE_STATUS_EOF) << side;
    }
    // The feeder has taken sheet 2 (the batch reads ahead).
    while (ReadAll(dir / "trace.txt").find("load of sheet 2 asked") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    g_OptSelected[OPTION_SOURCE] = 9;
    EXPECT_EQ(sane_dravo_start(handle), SANE_STATUS_INVAL);
    g_OptSelected[OPTION_SOURCE] = kDuplex;
    // Sheet 2 was never handed to the front-end, and the cancel says so.
    testing::internal::CaptureStderr();
    sane_dravo_cancel(handle);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("1 sheet(s) fed during the batch and not delivered"), std::string::npos) << log;
    EXPECT_EQ(sane_dravo_start(handle), SANE_STATUS_NO_DOCS) << "the next batch finds the stack ended";
    sane_dravo_cancel(handle);

    sane_dravo_close(handle);
    sane_dravo_exit();
    unsetenv("DRAVO_DEBUG");
    dravosim::Simulator::Reload("");
    fs::remove_all(dir);
    return 0;
}

TEST(StartEntry, AStartThatCannotDescribeItsFrameTakesNoPage) {
    if (!fs::exists(DRAVO_LIB_DIR)) GTEST_SKIP() << "the libraries are not installed (run scripts/test)";
    TESTKIT_REQUIRE_ISOLATION();
    EXPECT_ISOLATED(kIsolated, StartWithAnUndescribableFrame);
}

}  // namespace
