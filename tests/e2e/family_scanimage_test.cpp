// Every scanner family through scanimage on the simulator: each model opens
// with its own controller and product check and delivers a colour page.
#include "family_models.h"
#include "scanimage_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

class FamilyModels : public ScanimageE2E, public ::testing::WithParamInterface<FamilyModel> {};

// A wrong product is refused; corrected, the model delivers a colour page
// that is exactly what the backend announced.
void OpenRefuseThenScan(const fs::path& dir, const FamilyModel& m) {
    Scanimage scanimage(dir);
    // The scanner calls itself something else: the family refuses it.
    scanimage.Scenario(FamilyScanner(m, std::string(m.model) + "X") + Sheet(1, false));
    const Result refused = scanimage.Run({"-d", Device(m), "-n"}, "refused");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("Operation not supported"), std::string::npos) << refused.err;

    // Paper a little darker than a white backing, as real paper reads: the
    // white-backing models crop the page to it by default.
    scanimage.Scenario(FamilyScanner(m, m.model) +
                       "[sheet]\nfront = generated: width_mm=210 height_mm=297 seed=1 paper=225\ndpi = 100\n");
    const Result r = scanimage.Run({"-d", Device(m), "--source", "Adf-front", "--mode", "Color", "--resolution",
                                    "100", "--batch=page%d.pnm"});
    EXPECT_NE(r.err.find("Batch terminated, 1 page scanned"), std::string::npos) << r.err;
    const Pnm page = ParsePnm(ReadAll(scanimage.dir() / "page1.pnm"));
    EXPECT_EQ(page.kind, "P6");
    EXPECT_TRUE(page.Whole()) << page.width << " x " << page.height << ", " << page.pixels.size() << " bytes";
    EXPECT_GT(page.width, 700);
    EXPECT_GT(page.height, 1000);
}

TEST_P(FamilyModels, OpenWithTheirProductCheckAndDeliverAColourPage) {
    const FamilyModel m = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] { OpenRefuseThenScan(dir_, m); }));
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyModels, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.family); });


// The commands of a trace, one line each: the CDB, then " > " and the data
// sent with it.
std::vector<std::string> TraceCommands(const fs::path& trace) {
    std::vector<std::string> commands;
    std::istringstream in(ReadAll(trace));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("OUT ", 0) != 0 || line.find("ERROR") != std::string::npos) continue;
        const std::string bytes = line.substr(4);
        if (bytes.rfind("43 ", 0) == 0 && bytes.size() == 31 * 3 - 1) {
            const size_t cdbLength = std::stoul(bytes.substr(19 * 3, 2), nullptr, 16) < 0x20 ? 6 : 10;
            commands.push_back(bytes.substr(19 * 3, cdbLength * 3 - 1));
        } else if (!commands.empty()) {
            commands.back() += " > " + bytes;
        }
    }
    return commands;
}

const FamilyModel kOstrel = kModels[1];

// A network scanner reserved by another host is busy for this one.
TEST_F(ScanimageE2E, ANetworkScannerHeldByAnotherHostIsBusy) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(FamilyScanner(kOstrel, kOstrel.model) + "reserved_by_other = 1\n" + Sheet(1, false));
        const Result r = scanimage.Run({"-d", Device(kOstrel), "-n"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("Device busy"), std::string::npos) << r.err;
    }));
}

// An open that fails after the reservation gives the scanner back, so the
// next open (another process, another host) gets it.
TEST_F(ScanimageE2E, AnOpenFailingAfterTheReservationReleasesIt) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        const std::string scanner = FamilyScanner(kOstrel, kOstrel.model) + "reservation = reservation.txt\n";
        scanimage.Scenario(scanner + "[fault]\nkind = check\ncommand = 12 00 00\nsense = 04 00 00\n");
        const Result failed = scanimage.Run({"-d", Device(kOstrel), "-n"}, "failed");
        EXPECT_NE(failed.status, 0);
        const std::vector<std::string> commands = TraceCommands(scanimage.dir() / "trace.txt");
        ASSERT_FALSE(commands.empty());
        EXPECT_NE(commands.back().find("> 00 00 00 00 2C 06 07"), std::string::npos) << commands.back();

        scanimage.Scenario(scanner);
        const Result opened = scanimage.Run({"-d", Device(kOstrel), "-n"}, "opened");
        EXPECT_EQ(opened.status, 0) << opened.err;
    }));
}

// A batch on the network model: its mode pages once, on the first page; the
// buffer cleared at the end, then the reservation given back.
TEST_F(ScanimageE2E, ANetworkModelBatchSendsItsPagesOnceAndEndsClearedAndReleased) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(FamilyScanner(kOstrel, kOstrel.model) + Sheet(1, false) + Sheet(2, false));
        const Result r = scanimage.Run({"-d", Device(kOstrel), "--source", "Adf-front", "--resolution", "100",
                                        "--batch=page%d.pnm"});
        EXPECT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
        const std::vector<std::string> c = TraceCommands(scanimage.dir() / "trace.txt");
        ASSERT_GE(c.size(), 3u);
        EXPECT_NE(c.front().find("> 00 00 00 00 2C 06 06"), std::string::npos) << c.front();
        for (const char* page : {"32 06 A0", "00 00 00 00 3C 06", "00 00 00 00 38 06", "00 00 00 00 35 06 00 81",
                                 "00 00 00 00 3A 06 C0 00"})
            EXPECT_EQ(CountContaining(c, page), 1) << page;
        EXPECT_EQ(CountContaining(c, "F1 00 00"), 0) << "Ostrel sends no scanner control";
        EXPECT_NE(c[c.size() - 2].find("> 00 00 00 00 3A 06 C0 11"), std::string::npos) << c[c.size() - 2];
        EXPECT_NE(c.back().find("> 00 00 00 00 2C 06 07"), std::string::npos) << c.back();
    }));
}

}  // namespace
}  // namespace e2e
