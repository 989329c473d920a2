// What a batch delivers through scanimage: the scenario's pages themselves,
// in feeding order, and nothing held once the batch is interrupted.
#include "scanimage_runner.h"

#include "exclusive/exclusive_access.h"
#include "testkit/image_compare.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr int kDpi = 100;
constexpr int kSheets = 3;

// The device sends JPEG when the window asks for it.
std::string DuplexScenario() {
    std::string text = Scanner(0x1000, 5, "qx-3706wu", "transfer = auto\n");
    for (int sheet = 0; sheet < kSheets; ++sheet) {
        text += SheetOfFiles("side" + std::to_string(2 * sheet + 1) + ".png",
                             "side" + std::to_string(2 * sheet + 2) + ".png", kDpi);
    }
    return text;
}

struct TransferCase {
    const char* name;
    const char* jpegOption;
    double meanTolerance;  // per sample, against the side that was fed
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class DuplexPages : public ScanimageE2E, public ::testing::WithParamInterface<TransferCase> {};

// Options that leave every sample as the device sent it: the page is not
// cropped and the tone table is the identity.
std::vector<std::string> UntouchedDuplexScan(const char* jpegOption) {
    return {"-d", "dravo:qx-3706wu:001:005", "--source", "Adf-duplex", "--mode", "Color",
            "--resolution", std::to_string(kDpi), "--page-auto=no", "--tone-adjustment", "Custom",
            "--shadow", "0", "--highlight", "255", "--gamma", "1", std::string("--jpeg=") + jpegOption,
            "--batch=page%d.pnm"};
}

// Three duplex sheets scanned untouched: six pages, each the side fed.
void ScanDuplexSheets(const fs::path& dir, const TransferCase& c) {
    Scanimage scanimage(dir);
    const std::vector<cv::Mat> sides = WriteDistinctSides(scanimage.dir(), 2 * kSheets, 210, 297, kDpi);
    scanimage.Scenario(DuplexScenario());
    const Result r = scanimage.Run(UntouchedDuplexScan(c.jpegOption));
    EXPECT_NE(r.err.find("Batch terminated, 6 pages scanned"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(scanimage.dir() / "page7.pnm"));

    for (int n = 1; n <= 2 * kSheets; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        const cv::Mat page = testkit::ReadImage((scanimage.dir() / ("page" + std::to_string(n) + ".pnm")).string());
        ASSERT_EQ(page.type(), CV_8UC3);
        // A4 at 100 dpi, within the fed image.
        EXPECT_EQ(page.cols, 826);
        EXPECT_EQ(page.rows, 1169);
        ASSERT_LE(page.cols, sides[n - 1].cols);
        ASSERT_LE(page.rows, sides[n - 1].rows);
        const cv::Rect window(0, 0, page.cols, page.rows);
        if (c.meanTolerance == 0) {
            EXPECT_TRUE(testkit::ImagesNear(page, sides[n - 1](window)));
            continue;
        }
        const double own = testkit::MeanAbsDiff(page, sides[n - 1](window));
        EXPECT_LT(own, c.meanTolerance);
        EXPECT_GT(testkit::MaxAbsDiff(page, sides[n - 1](window)), 0) << "a JPEG page is never exact";
        for (int other = 0; other < 2 * kSheets; ++other) {
            if (other == n - 1) continue;
            EXPECT_GT(testkit::MeanAbsDiff(page, sides[other](window)), 3 * own) << "side " << other + 1;
        }
    }
}

TEST_P(DuplexPages, AreTheFedSidesInFeedingOrder) {
    const TransferCase c = GetParam();
    EXPECT_ISOLATED(kIsolated, Body([&] { ScanDuplexSheets(dir_, c); }));
}

INSTANTIATE_TEST_SUITE_P(Transfers, DuplexPages,
                         ::testing::Values(TransferCase{"Raw", "no", 0.0}, TransferCase{"Jpeg", "yes", 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device's slot in the exclusive-access table, as another process sees it.
exclusive::SlotView SlotOf(exclusive::ExclusiveAccessTable& table, const std::string& device) {
    for (std::size_t i = 0; i < exclusive::kSlotCount; ++i) {
        const exclusive::SlotView slot = exclusive::ReadSlot(table.Slots()[i]);
        if (slot.valid && slot.name == device) return slot;
    }
    return {};
}

bool WaitForFile(const fs::path& file, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// SIGINT in the middle of a long batch: scanimage ends, the pages written are
// whole, and the scanner's slot in the exclusive-access table is given back.
void InterruptLongBatch(const fs::path& dir) {
    Scanimage scanimage(dir);
    std::string scenario = Scanner(0x1000, 5, "qx-3706wu") + Scanner(0x1001, 12, "qx-3794wu");
    constexpr int kLongBatch = 60;
    for (int sheet = 1; sheet <= kLongBatch; ++sheet) {
        scenario += "[sheet]\nfront = generated: width_mm=210 height_mm=297 seed=" + std::to_string(sheet) +
                    "\nback = generated: width_mm=210 height_mm=297 seed=" + std::to_string(sheet + 100) +
                    "\ndpi = 600\n\n";
    }
    scanimage.Scenario(scenario);

    // A second front-end holds the other scanner, so the table outlives
    // the interrupted process and can be read afterwards.
    const pid_t holder = scanimage.StartHolder("qx-3794wu:001:012");
    ASSERT_EQ(ReadAll(scanimage.dir() / "holder.out"), Scanimage::kHolderOpened);

    // The interruption is the point, not the crop: pages as the device
    // sends them keep the batch's pace steady on a loaded machine.
    const pid_t scan = scanimage.Start({"-d", "dravo:qx-3706wu:001:005", "--resolution", "600", "--page-auto=no",
                                        "--batch=page%d.pnm"},
                                       "scan");
    ASSERT_TRUE(WaitForFile(scanimage.dir() / "page2.pnm", std::chrono::seconds(60)));
    Result r;
    const bool ended = scanimage.Interrupt(scan, "scan", std::chrono::seconds(30), r);
    EXPECT_TRUE(ended) << "scanimage still running 30 s after SIGINT";
    EXPECT_FALSE(fs::exists(scanimage.dir() / ("page" + std::to_string(2 * kLongBatch) + ".pnm")))
        << "the batch was not interrupted";
    for (int n = 1; fs::exists(scanimage.dir() / ("page" + std::to_string(n) + ".pnm")); ++n) {
        EXPECT_TRUE(ParsePnm(ReadAll(scanimage.dir() / ("page" + std::to_string(n) + ".pnm"))).Whole())
            << "page " << n;
    }

    exclusive::ExclusiveAccessTable table;
    ASSERT_TRUE(table.InitShareMemory());
    const exclusive::SlotView freed = SlotOf(table, "qx-3706wu:001:005");
    EXPECT_EQ(freed.pid, 0) << "the interrupted process still holds the scanner";
    EXPECT_NE(freed.state, exclusive::kStateReserved);
    const exclusive::SlotView held = SlotOf(table, "qx-3794wu:001:012");
    EXPECT_EQ(held.pid, holder);
    EXPECT_EQ(held.state, exclusive::kStateReserved);

    kill(holder, SIGKILL);
    scanimage.Wait(holder, "holder");
}

TEST_F(ScanimageE2E, InterruptedBatchEndsAndLeavesTheScannerFree) {
    EXPECT_ISOLATED(kIsolated, Body([&] { InterruptLongBatch(dir_); }));
}

}  // namespace
}  // namespace e2e
