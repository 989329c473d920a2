// A one-page request on a feeder that takes its time per sheet: the front-end
// reads one page and cancels. The batch reads ahead, so the sheets already
// in the transport when the cancel comes go through (and the log says how
// many); no sheet is asked for after the cancel came.
#include "frontend_runner.h"

#include <sstream>

namespace e2e {
namespace {


std::string PacedFeeder(int sheetsPerMinute, int sheets) {
    std::ostringstream s;
    s << Scanner(0x1000, 5, "qx-3706wu", "sheets_per_minute = " + std::to_string(sheetsPerMinute) + "\n");
    for (int n = 0; n < sheets; ++n)
        s << "[sheet]\nfront = generated: width_mm=105 height_mm=148 seed=" << n + 1 << "\ndpi = 100\n\n";
    return s.str();
}

// When each sheet was asked for: the simulator's "# load of sheet N asked at
// T" notes.
std::vector<double> LoadTimes(const fs::path& trace) {
    std::vector<double> times;
    std::istringstream lines(ReadAll(trace));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" asked at ");
        if (line.rfind("# load of sheet ", 0) == 0 && at != std::string::npos)
            times.push_back(std::stod(line.substr(at + 10)));
    }
    return times;
}

int ReportedUndelivered(const std::string& log) {
    const std::size_t at = log.find(" sheet(s) fed during the batch and not delivered");
    if (at == std::string::npos) return 0;
    const std::size_t start = log.rfind(' ', at - 1) + 1;
    return std::stoi(log.substr(start, at - start));
}

class OnePageE2E : public ScanimageE2E, public ::testing::WithParamInterface<int> {};

TEST_P(OnePageE2E, OnlyTheSheetsInTheTransportGoThrough) {
    const int speed = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        scanimage.SetEnv("DRAVO_DEBUG", "10");  // errors on standard error
        scanimage.Scenario(PacedFeeder(speed, 8));
        const Result r = scanimage.Wait(
            scanimage.Start({"init", "open=" + std::string(kDevice), "set=4:100", "start", "read", "timedcancel",
                             "close", "exit"},
                            "probe", SANE_PROBE),
            "probe");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::istringstream out(r.out);
        double cancelAt = 0, cancelReturned = 0;
        for (std::string line; std::getline(out, line);) {
            if (line.rfind("read ", 0) == 0) {
                EXPECT_EQ(line.substr(0, 7), "read 5 ") << "the page is read whole";
            }
            if (line.rfind("cancel at ", 0) == 0) {
                std::sscanf(line.c_str(), "cancel at %lf returned %lf", &cancelAt, &cancelReturned);
            }
        }
        ASSERT_GT(cancelAt, 0) << r.out;
        const std::vector<double> loads = LoadTimes(scanimage.dir() / "trace.txt");
        ASSERT_GE(loads.size(), 1u);
        // A sheet asked as the cancel came (the scan thread had passed its
        // last check) is allowed a moment; none after the cancel returned.
        for (double t : loads) {
            EXPECT_LT(t, cancelAt + 0.05) << "a sheet asked for after the cancel came";
            EXPECT_LT(t, cancelReturned);
        }
        const int extra = static_cast<int>(loads.size()) - 1;
        EXPECT_EQ(ReportedUndelivered(r.err), extra) << r.err;
        // How many sheets a one-page request costs depends on how long its
        // page takes to reach the front-end, while the feeder goes on.
        std::printf("[ measured ] %d sheets per minute: %d extra sheet(s), the cancel %.2f s after the first load\n",
                    speed, extra, cancelAt - loads.front());
    }));
}

INSTANTIATE_TEST_SUITE_P(FeederSpeeds, OnePageE2E, ::testing::Values(60, 200),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "SheetsPerMinute";
                         });

}  // namespace
}  // namespace e2e
