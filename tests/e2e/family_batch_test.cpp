// Every family's two-sheet batch through scanimage: the commands and the
// data sent, in order, equal a checked-in trace (the image reads left out);
// and a batch fed by hand, finished and interrupted.
#include "family_models.h"
#include "scanimage_runner.h"

#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// The commands of a trace, one line each: the CDB, then " > " and the data
// sent with it. Image reads (READ of type 00) are left out: their blocks
// follow the backend's buffer sizes, not the family's order.
std::vector<std::string> BatchCommands(const fs::path& trace) {
    std::vector<std::string> commands;
    std::istringstream in(ReadAll(trace));
    bool skipping = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("OUT ", 0) != 0 || line.find("ERROR") != std::string::npos) continue;
        const std::string bytes = line.substr(4);
        if (bytes.rfind("43 ", 0) == 0 && bytes.size() == 31 * 3 - 1) {
            const size_t cdbLength = std::stoul(bytes.substr(19 * 3, 2), nullptr, 16) < 0x20 ? 6 : 10;
            const std::string cdb = bytes.substr(19 * 3, cdbLength * 3 - 1);
            skipping = cdb.rfind("28 00 00", 0) == 0;
            if (!skipping) commands.push_back(cdb);
        } else if (!commands.empty() && !skipping) {
            commands.back() += " > " + bytes;
        }
    }
    return commands;
}

// An EEPROM whose first-read date is set, so that no run writes today's date.
void WriteDatedEeprom(const fs::path& path) {
    std::string eeprom(512, '\0');
    eeprom[496] = 24;
    eeprom[497] = 5;
    eeprom[498] = 17;
    std::ofstream(path, std::ios::binary) << eeprom;
}

std::string GoldenName(const FamilyModel& m) { return std::string(m.family) + ".trace"; }

class FamilyBatches : public ScanimageE2E, public ::testing::WithParamInterface<FamilyModel> {};

void TwoSheetBatch(const fs::path& dir, const FamilyModel& m) {
    Scanimage scanimage(dir);
    WriteDatedEeprom(scanimage.dir() / "eeprom.bin");
    std::string scanner = FamilyScanner(m, m.model);
    scanner.insert(scanner.rfind("\n\n"), "\neeprom = eeprom.bin");
    scanimage.Scenario(scanner + Sheet(1, false) + Sheet(2, false));
    const Result r = scanimage.Run({"-d", Device(m), "--source", "Adf-front", "--mode", "Color", "--resolution", "100",
                                    "--batch=page%d.pnm"});
    ASSERT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
    const std::vector<std::string> c = BatchCommands(scanimage.dir() / "trace.txt");

    // What the family's order shows in any case: the batch opens once and
    // closes at the end; the initialisation pages and the lamp step by family.
    const std::string family = m.family;
    const int batches = family == "Brandor3" ? 0 : 1;  // the one family without a batch exchange
    const bool network = CountContaining(c, "> 00 00 00 00 2C 06 04") == 1;
    EXPECT_EQ(CountContaining(c, "> 00 00 00 00 2C 06 00") + CountContaining(c, "> 00 00 00 00 2C 06 04"), batches);
    EXPECT_EQ(CountContaining(c, network ? "> 00 00 00 00 2C 06 05" : "> 00 00 00 00 2C 06 01"), batches);
    const bool rootPreparation = family == "Qxzavrin5" || family == "Brandor3";
    const bool noInit = rootPreparation || family == "Fendri";
    EXPECT_EQ(CountContaining(c, "> 00 00 00 00 2F 06 01"), noInit || family == "Nurvio" ? 0 : 1);
    EXPECT_EQ(CountContaining(c, "> 00 00 00 00 29 06 01"), noInit ? 0 : 1);
    EXPECT_EQ(CountContaining(c, "F1 05 00"), family == "Fendri" || family == "Qxzavrin5" ? 0 : 1);
    EXPECT_EQ(CountContaining(c, "2A 00 83"), 1) << "the tone table once";

    std::ostringstream actual;
    for (const std::string& line : c) actual << line << "\n";
    const fs::path golden = fs::path(FAMILY_GOLDEN_DIR) / GoldenName(m);
    const std::string expected = fs::exists(golden) ? ReadAll(golden) : std::string();
    if (actual.str() != expected) {
        // The run's trace is kept where a developer can compare it.
        fs::create_directories("/tmp/family-golden-actual");
        std::ofstream("/tmp/family-golden-actual/" + GoldenName(m)) << actual.str();
    }
    EXPECT_EQ(actual.str(), expected) << "see /tmp/family-golden-actual/" << GoldenName(m);
}

TEST_P(FamilyBatches, SendTheirCommandsInTheirOwnOrder) {
    const FamilyModel m = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] { TwoSheetBatch(dir_, m); }));
}

// The hardware-status read after a sheet answers "no paper": the sheet was
// read whole, so it is delivered and the batch goes on; never a batch that
// ends as if the stack were done with the sheet missing.
TEST_P(FamilyBatches, NoPaperFromTheStatusReadAfterASheetLosesNoPage) {
    const FamilyModel m = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(FamilyScanner(m, m.model) + Sheet(1, false) + Sheet(2, false) + Sheet(3, false) +
                           "[fault]\nkind = no_paper\ncommand = C2\nsheet = 2\n");
        const Result r = scanimage.Run({"-d", Device(m), "--source", "Adf-front", "--mode", "Color", "--resolution",
                                        "100", "--batch=page%d.pnm"});
        EXPECT_NE(r.err.find("Batch terminated, 3 pages scanned"), std::string::npos) << r.err;
        for (int n : {1, 2, 3})
            EXPECT_TRUE(ParsePnm(ReadAll(scanimage.dir() / ("page" + std::to_string(n) + ".pnm"))).Whole()) << n;
        EXPECT_NE(ReadAll(scanimage.dir() / "trace.txt").find("fault no_paper"), std::string::npos)
            << "the fault was met";
    }));
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FamilyBatches, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.family); });

const FamilyModel& kFendri = FamilyModelNamed("qx-824UI");

// A status read (C2) after the start of the manual feed (F1 0C 00) in the trace.
bool WaitForStatusReadAfterManualFeed(const fs::path& trace, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(trace)) {
            const std::vector<std::string> c = BatchCommands(trace);
            const auto startsWith = [](const char* opcode) {
                return [opcode](const std::string& command) { return command.rfind(opcode, 0) == 0; };
            };
            const auto feed = std::find_if(c.begin(), c.end(), startsWith("F1 0C 00"));
            if (feed != c.end() && std::any_of(feed + 1, c.end(), startsWith("C2"))) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Every sheet fed by hand: the backend starts manual feeding, waits for the
// sheet and loads it; the pages arrive whole.
TEST_F(ScanimageE2E, ABatchFedByHandDeliversItsPages) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        std::string scanner = FamilyScanner(kFendri, kFendri.model);
        scanner.insert(scanner.rfind("\n\n"), "\nmanual_feed = 1\nmanual_feed_reads = 3");
        scanimage.Scenario(scanner + Sheet(1, false) + Sheet(2, false));
        const Result r = scanimage.Run({"-d", Device(kFendri), "--source", "Adf-front", "--resolution", "100",
                                        "--batch=page%d.pnm"});
        EXPECT_NE(r.err.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.err;
        for (int n : {1, 2})
            EXPECT_TRUE(ParsePnm(ReadAll(scanimage.dir() / ("page" + std::to_string(n) + ".pnm"))).Whole()) << n;
        const std::vector<std::string> c = BatchCommands(scanimage.dir() / "trace.txt");
        EXPECT_GE(CountContaining(c, "F1 0C 00"), 2) << "each sheet is asked for by hand";
        EXPECT_GE(CountContaining(c, "31 01 00"), 2);
    }));
}

// SIGINT while the scanner waits for a sheet by hand: scanimage ends the
// batch as cancelled, loads nothing, and the scanner is free for the next run.
TEST_F(ScanimageE2E, AnInterruptDuringTheManualFeedWaitEndsTheBatch) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        std::string scanner = FamilyScanner(kFendri, kFendri.model);
        scanner.insert(scanner.rfind("\n\n"), "\nmanual_feed = 1\nmanual_feed_reads = never");
        scanimage.Scenario(scanner + Sheet(1, false));
        const pid_t scan = scanimage.Start({"-d", Device(kFendri), "--source", "Adf-front", "--resolution", "100",
                                            "--batch=page%d.pnm"},
                                           "scan");
        const fs::path trace = scanimage.dir() / "trace.txt";
        // The backend waits for the sheet once it reads the status after starting the manual feed.
        ASSERT_TRUE(WaitForStatusReadAfterManualFeed(trace, std::chrono::seconds(120)));
        Result r;
        const bool ended = scanimage.Interrupt(scan, "scan", std::chrono::seconds(30), r);
        ASSERT_TRUE(ended) << "scanimage still waiting 30 s after SIGINT";
        EXPECT_FALSE(fs::exists(scanimage.dir() / "page1.pnm"));
        const std::vector<std::string> c = BatchCommands(trace);
        EXPECT_EQ(CountContaining(c, "31 01 00"), 0) << "no sheet loaded";
        EXPECT_EQ(CountContaining(c, "> 00 00 00 00 2C 06 01"), 1) << "the batch ended";

        const Result next = scanimage.Run({"-d", Device(kFendri), "-n"}, "next");
        EXPECT_EQ(next.status, 0) << next.err;
    }));
}

// qx-244L starts with blank skip on: a stack of blank sheets is fed whole by
// one start, which then answers "out of documents"; the log says how many
// sheets went by as blank.
TEST_F(ScanimageE2E, TheDefaultBlankSkipSaysHowManySheetsItDropped) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.SetEnv("DRAVO_DEBUG", "10");  // errors on standard error
        const FamilyModel& nurvio = FamilyModelNamed("qx-244L");
        ASSERT_TRUE(testkit::WritePng((scanimage.dir() / "blank.png").string(),
                                      cv::Mat(1169, 827, CV_8UC3, cv::Scalar::all(255))));
        std::string sheets;
        for (int n = 0; n < 3; ++n) sheets += SheetOfFiles("blank.png", "blank.png", 100);
        scanimage.Scenario(FamilyScanner(nurvio, nurvio.model) + sheets);
        const Result r = scanimage.Run({"-d", Device(nurvio), "--resolution", "100", "--batch=page%d.pnm"});
        EXPECT_NE(r.err.find("out of documents"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(scanimage.dir() / "page1.pnm"));
        EXPECT_NE(r.err.find("3 sheet(s) dropped as blank, then no page"), std::string::npos) << r.err;
    }));
}

}  // namespace
}  // namespace e2e
