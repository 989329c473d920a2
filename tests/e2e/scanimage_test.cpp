// scanimage, SANE's own loader and the installed backend against simulated
// scanners: listing, batches, faults, sharing and the conversions.
#include "scanimage_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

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

// A scanner opened by one front-end is busy for another; an empty name opens
// the first scanner found.
TEST_F(ScanimageE2E, SecondProcessOnTheSameScannerIsToldBusy) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        for (const char* held : {"qx-3706wu:001:005", ""}) {
            SCOPED_TRACE(std::string("holder opened \"") + held + "\"");
            Scanimage scanimage(dir_);
            scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Scanner(0x1001, 12, "qx-3794wu") + Sheet(1, false));
            const pid_t holder = scanimage.StartHolder(held);
            EXPECT_EQ(ReadAll(scanimage.dir() / "holder.out"), Scanimage::kHolderOpened);
            const Result second = scanimage.Run({"-d", "dravo:qx-3706wu:001:005", "-A"}, "second");
            EXPECT_NE(second.status, 0);
            EXPECT_NE(second.err.find("Device busy"), std::string::npos) << second.err;
            const Result other = scanimage.Run({"-d", "dravo:qx-3794wu:001:012", "-n"}, "other");
            EXPECT_EQ(other.status, 0) << "the other scanner is free: " << other.err;
            // Terminated while idle, the holder gives the scanner back and
            // ends as the signal says (it has no handler of its own).
            kill(holder, SIGTERM);
            EXPECT_EQ(scanimage.Wait(holder, "holder").status, 128 + SIGTERM);
        }
    }));
}

// A scanner that fails to open (its cover is open) is given back at once: the
// same front-end opens it once the cover is shut.
TEST_F(ScanimageE2E, AFailedOpenLeavesTheScannerFree) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + "[fault]\nkind = cover_open\ncommand = 00\ntimes = 1\n");
        const Result r = scanimage.Wait(
            scanimage.Start({"init", "open=qx-3706wu:001:005", "open=qx-3706wu:001:005", "close", "exit"}, "probe",
                            SANE_PROBE),
            "probe");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "init 0\nopen 8\nopen 0\nclose\nexit\n") << "8: cover open, 0: good";
    }));
}

// Under simple-scan a page height above 355.6 mm is refused, and so is every
// start after it until a cancel; 355.6 mm itself is taken.
TEST_F(ScanimageE2E, SimpleScanPageHeightAboveTheLimitRefusesStartsUntilCancel) {
    EXPECT_ISOLATED(kIsolated, Body([this] {
        Scanimage scanimage(dir_);
        scanimage.Scenario(Scanner(0x1000, 5, "qx-3706wu") + Sheet(1, false));
        const fs::path simpleScan = scanimage.dir() / "simple-scan";
        fs::copy_file(SANE_PROBE, simpleScan);
        const std::string pageHeight = "11:";
        const Result r = scanimage.Wait(
            scanimage.Start({"init", "open=qx-3706wu:001:005", "set=" + pageHeight + "23304603", "start", "start",
                             "cancel", "set=" + pageHeight + "23304602", "start", "cancel", "close", "exit"},
                            "probe", simpleScan.c_str()),
            "probe");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "init 0\nopen 0\nset 11 4\nstart 4\nstart 4\ncancel\nset 11 0\nstart 0\ncancel\nclose\nexit\n")
            << "4: invalid, 0: good";
    }));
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
}  // namespace e2e
