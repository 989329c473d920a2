// The scan engine over a test controller whose hooks play a scanner and a
// page pipeline: pages numbered in their bytes, delays and failures on
// chosen pages, a feeder that runs empty.
#include "engine/scan_engine.h"
#include "dravo_log.h"
#include "engine/thread_pool.h"
#include "options/backend_flags.h"
#include "options/scan_properties.h"
#include "devctl/qor_devctl.h"
#include "wire/qx_result_codes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kPageBytes = 64;

// A scanner with numbered pages and no page pipeline of its own.
class TestScanner : public QorDevCtl {
public:
    int sheets = 3;  // pages in the feeder
    bool duplex = false;
    int paperRunsOutReading = -1;  // the read of this page (0-based) finds no paper
    int loadDelayMs = 0;  // time the feeder takes per sheet
    std::atomic<int> loaded{0};
    // The most sheets fed and not yet taken by the front-end, this one included.
    std::atomic<int> mostHeld{0};

    uint32_t DoLoadPaper() override {
        if (loaded >= sheets) return QX_ERR_CTL_NO_PAPER;
        if (loadDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(loadDelayMs));
        const int held = loaded - m_iSheetsDelivered + 1;
        if (held > mostHeld) mostHeld = held;
        ++loaded;
        return QX_OK;
    }
    uint32_t DoGetImageData(char** front, unsigned int* frontLength, char** back,
                            unsigned int* backLength) override {
        const int page = loaded - 1;
        if (page == paperRunsOutReading) return QX_ERR_CTL_NO_PAPER;
        *front = NumberedPage(page, 'F');
        *frontLength = kPageBytes;
        if (duplex) {
            *back = NumberedPage(page, 'B');
            *backLength = kPageBytes;
        }
        return QX_OK;
    }
    uint32_t DoCheckReturnError(unsigned int error) override { return error; }

    static char* NumberedPage(int page, char side) {
        auto* bytes = static_cast<char*>(std::malloc(kPageBytes));
        std::memset(bytes, side, kPageBytes);
        bytes[1] = static_cast<char>(page);
        return bytes;
    }
};

// The same with a page pipeline that can be slowed down, made to fail or to
// drop a page as blank.
class TestController : public TestScanner {
public:
    int failingPage = -1;  // the pipeline fails on this page (0-based)
    int maxDelayMs = 0;    // random pipeline delay per page
    std::set<int> blankPages;  // the pipeline drops both sides of these
    // While this page is processed the cancel flag is raised, as the signal
    // handler does when a signal comes while a start waits.
    int cancelAtPage = -1;
    std::atomic<int> processed{0};

    uint32_t ImageProcess(IMAGEDATA* page) override {
        const int number = page->FrontImageData ? page->FrontImageData[1] : page->BackImageData[1];
        if (maxDelayMs > 0) {
            thread_local std::mt19937 random(static_cast<unsigned>(number) * 7919u);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % (maxDelayMs + 1)));
        }
        ++processed;
        if (number == cancelAtPage) m_bIsCancel = 1;
        if (blankPages.count(number)) {
            std::free(page->FrontImageData);
            std::free(page->BackImageData);
            page->FrontImageData = nullptr;
            page->BackImageData = nullptr;
        }
        if (number == failingPage) return QX_ERR_CTL_DOUBLE_FEED;
        return QX_OK;
    }
};

// Waits for an event of another thread.
template <typename Condition>
void WaitUntil(Condition done) {
    while (!done()) std::this_thread::sleep_for(1ms);
}

class ScanEngine : public ::testing::Test {
protected:
    void SetUp() override {
        g_PropInfo = QOR_PROP_INFO{};
        g_PropInfo.ucAutofeed = 1;
        g_PropInfo.ucSource = 1;
        g_PropInfo.ucScanMode = 3;
        g_stDravoIni = DRAVO_INI{};
    }

    // A duplex batch of `sheets` on four workers.
    static void FourWorkerDuplex(TestController& c, int sheets) {
        g_PropInfo.ucSource = 3;
        c.m_iWorkerCount = 4;
        c.duplex = true;
        c.sheets = sheets;
    }

    // The page served next: the number written in its front (or back) bytes.
    static int ServedPage(TestScanner& c, char side) {
        const int index = side == 'F' ? 0 : 1;
        unsigned char* bytes = c.m_pcOutImage[index];
        if (!bytes || bytes[0] != static_cast<unsigned char>(side)) return -1;
        const int number = bytes[1];
        std::free(c.m_pcOutImage[index]);  // the reader's part: serve and free
        c.m_pcOutImage[index] = nullptr;
        return number;
    }

    // After a cancel, a new batch starts afresh: it serves the next sheet the
    // feeder loads, not a page left from the cancelled batch.
    static void ExpectANewBatchToServe(TestScanner& c, int sheet) {
        ASSERT_EQ(c.Start(), QX_OK);
        EXPECT_EQ(ServedPage(c, 'F'), sheet);
        c.Cancel();
    }
};

TEST_F(ScanEngine, PagesArriveInScanOrderWhateverOrderWorkersFinish) {
    TestController c;
    c.sheets = 40;
    c.maxDelayMs = 8;
    for (int page = 0; page < c.sheets; ++page) {
        ASSERT_EQ(c.Start(), QX_OK) << page;
        EXPECT_EQ(ServedPage(c, 'F'), page);
    }
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    EXPECT_EQ(QorDevCtl::ConvertToSaneErr(QX_ERR_CTL_NO_PAPER), SANE_STATUS_NO_DOCS);
    c.Cancel();
}

// The scan thread and four workers on a duplex batch, whatever the number of
// processors: both sides of every sheet in order. The thread sanitizer run
// of the tests checks this batch for races.
TEST_F(ScanEngine, FourWorkersServeEverySideInOrder) {
    TestController c;
    FourWorkerDuplex(c, 24);
    c.maxDelayMs = 3;
    for (int page = 0; page < c.sheets; ++page) {
        ASSERT_EQ(c.Start(), QX_OK) << page;
        ASSERT_NE(c.m_pThreadPool, nullptr);
        EXPECT_EQ(c.m_pThreadPool->WorkerCount(), 4);
        EXPECT_EQ(ServedPage(c, 'F'), page);
        ASSERT_EQ(c.Start(), QX_OK) << page;
        EXPECT_EQ(ServedPage(c, 'B'), page);
    }
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    EXPECT_EQ(c.processed.load(), c.sheets);
    c.Cancel();
    EXPECT_FALSE(c.ScanThreadStarted());
}

// What a batch holds in memory is bounded by the sheets the feeder runs
// ahead: however far the front-end falls behind the workers, one sheet per
// worker beyond those it has taken.
TEST_F(ScanEngine, ASlowFrontEndHoldsAtMostOneSheetPerWorker) {
    TestController c;
    FourWorkerDuplex(c, 30);
    for (int page = 0; page < c.sheets; ++page) {
        ASSERT_EQ(c.Start(), QX_OK) << page;
        // The front-end reads only once the feeder has gone as far as it may.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (c.loaded - c.m_iSheetsDelivered < 4 && c.loaded < c.sheets &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(c.loaded - c.m_iSheetsDelivered, std::min(4, c.sheets - page - 1)) << "sheet " << page;
        EXPECT_EQ(ServedPage(c, 'F'), page);
        ASSERT_EQ(c.Start(), QX_OK) << page;
        EXPECT_EQ(ServedPage(c, 'B'), page);
    }
    EXPECT_EQ(c.mostHeld.load(), 4);
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    c.Cancel();
}

TEST_F(ScanEngine, DuplexPagesServeFrontThenBack) {
    g_PropInfo.ucSource = 3;
    TestController c;
    c.duplex = true;
    c.sheets = 3;
    c.maxDelayMs = 3;
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(c.Start(), QX_OK);
        EXPECT_EQ(g_bIsReadDoubleBack, 0);
        EXPECT_EQ(ServedPage(c, 'F'), page);
        ASSERT_EQ(c.Start(), QX_OK) << "the back is still waiting";
        EXPECT_EQ(g_bIsReadDoubleBack, 1);
        EXPECT_EQ(ServedPage(c, 'B'), page);
    }
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    c.Cancel();
}

TEST_F(ScanEngine, FeederEmptyAfterTwoPages) {
    TestController c;
    c.sheets = 2;
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(ServedPage(c, 'F'), 0);
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(ServedPage(c, 'F'), 1);
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER) << "the batch stays ended";
    c.Cancel();
}

TEST_F(ScanEngine, FailedPageIsReportedInOrderUntilCancel) {
    TestController c;
    c.sheets = 3;
    c.failingPage = 1;
    c.maxDelayMs = 5;
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(ServedPage(c, 'F'), 0);
    EXPECT_EQ(c.Start(), QX_ERR_CTL_DOUBLE_FEED);
    EXPECT_EQ(c.Start(), QX_ERR_CTL_DOUBLE_FEED) << "every later start, until cancel";
    c.Cancel();
    EXPECT_EQ(c.m_pThreadPool, nullptr);
    EXPECT_TRUE(c.ScanThreadEnded());
    // How many sheets the first batch loaded before it stopped depends on
    // timing.
    const int nextSheet = c.loaded;
    c.sheets = nextSheet + 2;
    c.failingPage = -1;
    ExpectANewBatchToServe(c, nextSheet);
}

TEST_F(ScanEngine, CancelInTheMiddleEndsEveryThreadAndFreesEveryPage) {
    TestController c;
    c.sheets = 50;
    c.maxDelayMs = 4;
    // A feeder far slower than the test, so that sheets are still left when it cancels.
    c.loadDelayMs = 20;
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(ServedPage(c, 'F'), 0);
    ASSERT_EQ(c.Start(), QX_OK);
    c.Cancel();  // page 1 waits unserved; more are queued or running
    EXPECT_FALSE(c.ScanThreadStarted()) << "joined";
    EXPECT_EQ(c.m_pThreadPool, nullptr);
    EXPECT_EQ(c.m_pcOutImage[0], nullptr);
    EXPECT_EQ(c.m_pcRawImage[0], nullptr);
    EXPECT_LT(c.loaded.load(), 50) << "the scan thread stopped early";
}

TEST_F(ScanEngine, AutofeedOffScansOnTheCallersThread) {
    g_PropInfo.ucAutofeed = 0;
    TestController c;
    c.sheets = 2;
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(c.processed.load(), 1);
    EXPECT_EQ(c.m_pThreadPool, nullptr);
    EXPECT_FALSE(c.ScanThreadStarted());
    EXPECT_EQ(ServedPage(c, 'F'), 0);
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(ServedPage(c, 'F'), 1);
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    c.Cancel();
}

TEST_F(ScanEngine, AutofeedOffFailedPageLeavesNothingToServe) {
    g_PropInfo.ucAutofeed = 0;
    TestController c;
    c.failingPage = 0;
    EXPECT_EQ(c.Start(), QX_ERR_CTL_DOUBLE_FEED);
    EXPECT_EQ(c.m_pcOutImage[0], nullptr) << "the failed page is freed, never served later";
    c.Cancel();
}

TEST_F(ScanEngine, PageWithoutImageProcessIsDeliveredAsScanned) {
    TestScanner c;
    c.sheets = 2;
    EXPECT_FALSE(c.IsSlotOverridden(QorDevSlot::ImageProcess));
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(c.Start(), QX_OK);
        EXPECT_EQ(ServedPage(c, 'F'), page);
    }
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    c.Cancel();
}

// Only an empty feeder before a sheet is loaded ends a batch quietly: paper
// that runs out while a sheet is read is a jam the front-end hears about,
// after the pages before it.
TEST_F(ScanEngine, NoPaperWhileASheetIsReadIsAJamNotTheEnd) {
    for (const uint8_t autofeed : {1, 0}) {
        SCOPED_TRACE(autofeed ? "batch" : "one page per start");
        g_PropInfo.ucAutofeed = autofeed;
        TestController c;
        c.sheets = 10;
        c.paperRunsOutReading = 4;
        for (int page = 0; page < 4; ++page) {
            ASSERT_EQ(c.Start(), QX_OK) << page;
            EXPECT_EQ(ServedPage(c, 'F'), page);
        }
        const uint32_t result = c.Start();
        EXPECT_EQ(result, QX_ERR_CTL_PAPER_JAM);
        EXPECT_EQ(QorDevCtl::ConvertToSaneErr(result), SANE_STATUS_JAMMED);
        c.Cancel();
    }
}

// A signal during a batch raises the cancel flag (the handler can do no
// more): from then on every start says the batch is cancelled, and no sheet
// is fed, until the front-end's own cancel ends the batch; the next batch
// then starts afresh.
TEST_F(ScanEngine, ACancelRaisedDuringABatchStandsUntilTheFrontEndCancels) {
    TestController c;
    c.sheets = 6;
    c.m_iWorkerCount = 1;
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(ServedPage(c, 'F'), 0);
    c.m_bIsCancel = 1;
    WaitUntil([&c] { return c.ScanThreadEnded(); });
    const int loaded = c.loaded;
    for (int start = 0; start < 2; ++start)
        EXPECT_EQ(QorDevCtl::ConvertToSaneErr(c.Start()), SANE_STATUS_CANCELLED) << "start " << start;
    EXPECT_EQ(c.loaded.load(), loaded) << "no sheet fed after the cancel";
    EXPECT_FALSE(c.PageWaiting());
    c.Cancel();
    ExpectANewBatchToServe(c, loaded);
}

// The flag raised while a start waits, with the page it waits for dropped
// (blank): the start says cancelled, never a success with nothing to read,
// which the reader would answer with a cancelled, empty frame while the
// batch looked idle to the options.
TEST_F(ScanEngine, ACancelWhileAStartWaitsNeverPassesForAPage) {
    TestController c;
    c.sheets = 6;
    c.m_iWorkerCount = 1;
    c.cancelAtPage = 1;
    c.blankPages = {1};
    ASSERT_EQ(c.Start(), QX_OK);
    EXPECT_EQ(ServedPage(c, 'F'), 0);
    EXPECT_EQ(QorDevCtl::ConvertToSaneErr(c.Start()), SANE_STATUS_CANCELLED);
    EXPECT_FALSE(c.PageWaiting());
    c.Cancel();
}

// Once a start returns and no scan thread runs, nothing scans: a signal then
// is an idle front-end's, not one that cancels a scan.
TEST_F(ScanEngine, NothingScansOnceAStartReturnsWithoutAScanThread) {
    for (const uint8_t autofeed : {1, 0}) {
        SCOPED_TRACE(autofeed ? "batch" : "one page per start");
        g_PropInfo.ucAutofeed = autofeed;
        g_PropInfo.ucSource = 3;
        TestController c;
        c.duplex = true;
        c.sheets = 1;
        // Without autofeed no thread ever runs; with it, the thread has
        // ended once a start reports the end of the stack.
        ASSERT_EQ(c.Start(), QX_OK);
        EXPECT_EQ(ServedPage(c, 'F'), 0);
        if (!autofeed) {
            EXPECT_EQ(c.m_bScanning.load(), 0);
        }
        ASSERT_EQ(c.Start(), QX_OK) << "the back, which waited";
        EXPECT_EQ(ServedPage(c, 'B'), 0);
        if (!autofeed) {
            EXPECT_EQ(c.m_bScanning.load(), 0);
        }
        EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
        EXPECT_EQ(c.m_bScanning.load(), 0);
        c.Cancel();
        EXPECT_EQ(c.m_bScanning.load(), 0);
    }
}

// Sheets dropped whole as blank are not pages the front-end sees: the log
// says (level 1) how many went by before each page and before the end.
TEST_F(ScanEngine, SheetsDroppedAsBlankAreCountedInTheLog) {
    setenv("DRAVO_DEBUG", "10", 1);  // errors on standard error
    StartLog();
    for (const uint8_t autofeed : {1, 0}) {
        SCOPED_TRACE(autofeed ? "batch" : "one page per start");
        g_PropInfo.ucAutofeed = autofeed;
        TestController c;
        c.sheets = 7;
        c.blankPages = {0, 1, 3, 4, 5, 6};
        testing::internal::CaptureStderr();
        ASSERT_EQ(c.Start(), QX_OK);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("2 sheet(s) dropped as blank before this page"), std::string::npos) << log;
        EXPECT_EQ(ServedPage(c, 'F'), 2);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
        log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("4 sheet(s) dropped as blank, then no page"), std::string::npos) << log;
        c.Cancel();
    }
    unsetenv("DRAVO_DEBUG");
    StartLog();
}

// UsedMemRate 1 pauses the scan thread before every page, since memory use
// never drops below 1 %: each pause is bounded, so every page still comes.
TEST_F(ScanEngine, MemoryThrottleWaitIsBounded) {
    MEMORYINFO info;
    ASSERT_EQ(GetMemoryInfo(&info), 0);
    if (!MemoryAboveLimit(info, 1)) GTEST_SKIP() << "this machine uses less than 1 % of its memory";
    g_stDravoIni.iUsedMemRate = 1;
    SetMemoryWaitLimitForTesting(50ms);
    TestController c;
    c.sheets = 3;
    for (int page = 0; page < c.sheets; ++page) {
        ASSERT_EQ(c.Start(), QX_OK) << page;
        EXPECT_EQ(ServedPage(c, 'F'), page);
    }
    EXPECT_EQ(c.Start(), QX_ERR_CTL_NO_PAPER);
    c.Cancel();
    SetMemoryWaitLimitForTesting(kMemoryWaitLimit);
}

TEST(MemoryInfo, ReadsMeminfoAndComparesWithTheLimit) {
    char path[] = "/tmp/dravo-meminfo-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable: 5 kB\n"
                           "Buffers:          50 kB\nCached:          200 kB\nSReclaimable:     50 kB\n";
    MEMORYINFO info;
    ASSERT_EQ(GetMemoryInfo(&info, path), 0);
    EXPECT_EQ(info.total, 1000u);
    EXPECT_EQ(info.used, 600u);
    EXPECT_TRUE(MemoryAboveLimit(info, 60));
    EXPECT_FALSE(MemoryAboveLimit(info, 61));
    EXPECT_FALSE(MemoryAboveLimit(info, 100)) << "100 pauses only when everything is used";
    EXPECT_TRUE(MemoryAboveLimit(info, 1));
    unlink(path);
    EXPECT_EQ(GetMemoryInfo(&info, "/nonexistent/meminfo"), -1);
}

}  // namespace
