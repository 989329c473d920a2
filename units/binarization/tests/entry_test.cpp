// The unit entry's work: checks, the output record, the parameter block it
// derives from the caller's four words, and ownership of the pixels.
#include "bin_auto.h"
#include "fake_helper.h"
#include "gray2bin.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace binarization;
using bintest::FakeHelper;
using bintest::gHelperCalls;
using bintest::MallocCopy;

// An 8-bit page record over a malloc'd copy of `pixels`.
I3ipImageInfo Input(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint8_t format = 0) {
    I3ipImageInfo in{};
    in.size = sizeof in;
    in.bitsPerPixel = 8;
    in.formatCode = format;
    in.resolution = 300;
    in.width = width;
    in.height = height;
    in.bytesPerLine = width;
    in.dataSize = static_cast<uint32_t>(pixels.size());
    // The copy has to come from malloc because the record hands its pixels over to the unit. Tests
    // free only the output, so the caller's vector stays usable for further records.
    in.data = MallocCopy(pixels.data(), pixels.size());
    return in;
}

// Ink in the top rows, white below: 30 white rows at the bottom.
std::vector<uint8_t> InkAbove(uint32_t width, uint32_t height, uint32_t inkRows) {
    std::vector<uint8_t> page(static_cast<std::size_t>(width) * height, 255);
    // Stripes four columns wide alternate 220 and 30, starting with 220. Rows from inkRows down
    // keep 255 and are the ones the copy mark can trim.
    for (uint32_t y = 0; y < inkRows; ++y)
        for (uint32_t x = 0; x < width; ++x) page[y * width + x] = (x / 4) % 2 ? 30 : 220;
    return page;
}

class Entry : public ::testing::Test {
protected:
    const UnitDefaults defaults = MakeUnitDefaults();
    // Constructed anew for each test, which clears gHelperCalls and installs the fakes. Values a
    // test wants the fakes to return must therefore be set in the test body.
    FakeHelper fake;
};

TEST_F(Entry, Table) {
    struct Case {
        const char* name;
        uint32_t width, height;
        std::vector<int> request;
        int rc;
        // One bit per pixel, rounded up to whole bytes: 8 pixels take 1 byte, 9 take 2 and 40 take
        // 5.
        uint32_t bytesPerLine;
        int edgeRows;      // rows of the edge statistics: the copy mark trims white bottom rows
        int background;    // -1: not checked (no case asks for -1)
    } cases[] = {
        {"8 x 100", 8, 100, {0, 0, 0, 0}, 47, 1, -1, -1},
        {"9 x 9", 9, 9, {0, 0, 0, 0}, 0, 2, -1, -1},
        {"copy mark on", 40, 60, {0, 5, 0, 0}, 0, 5, 30, -1},
        {"caller flag 1: copy mark off", 40, 60, {0, 5, 1, 0}, 0, 5, 60, -1},
        {"copy mark 1: off", 40, 60, {0, 5, 0, 1}, 0, 5, 60, -1},
        {"copy mark 1 and flag 2: off", 40, 60, {0, 5, 2, 1}, 0, 5, 60, -1},
        {"Bkg 5 is background 0", 40, 60, {0, 5, 1, 1}, 0, 5, 60, 0},
        {"Bkg 0 is background -5", 40, 60, {0, 0, 1, 1}, 0, 5, 60, -5},
    };
    // Histograms whose threshold moves with the background: t = 70, lo 7, hi 43.
    std::vector<int> a(64, 0), b(64, 0);
    // Both histograms get the same bell of 100 counts, centred on bin 10 in a and bin 40 in b, so
    // the peaks are equal in height and only their positions set the threshold.
    const int bell[5] = {10, 20, 40, 20, 10};
    for (int i = 0; i < 5; ++i) {
        a[8 + i] = bell[i];
        b[38 + i] = bell[i];
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets the record once per test, not once per case. The reset also empties
        // the histograms, so they have to be assigned after it.
        gHelperCalls = bintest::HelperCalls{};
        gHelperCalls.histA = a;
        gHelperCalls.histB = b;
        // Half the rows carry ink. A page of 60 rows thus has 30 white ones at the bottom, which
        // gives 30 edge rows with the copy mark on and 60 with it off.
        I3ipImageInfo in = Input(InkAbove(c.width, c.height, c.height / 2), c.width, c.height);
        I3ipImageInfo out;
        // A non-zero pattern in the whole record makes a field the unit forgets to write fail the
        // checks below, including those that expect 0.
        std::memset(&out, 0x5A, sizeof out);
        const int rc = BinAutoProcess(&in, &out, c.request.data(), defaults);
        ASSERT_EQ(rc, c.rc);
        EXPECT_EQ(out.size, 40u);
        EXPECT_EQ(out.reserved1, 0);
        EXPECT_EQ(out.bitsPerPixel, 1);
        EXPECT_EQ(out.outputFlag, 1);
        EXPECT_EQ(out.formatCode, 0);
        EXPECT_EQ(out.resolution, 300);
        EXPECT_EQ(out.reserved2, 0);
        EXPECT_EQ(out.extra, 0u);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.bytesPerLine, c.bytesPerLine);
        EXPECT_EQ(out.dataSize, c.bytesPerLine * c.height);
        ASSERT_NE(out.data, nullptr);
        // Code 47 still delivers a complete record: the plane is allocated at full size and holds
        // only zeros, so the caller has to free it as after a success.
        if (c.rc == 47) {
            EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.dataSize), std::vector<uint8_t>(out.dataSize, 0));
        }
        if (c.edgeRows >= 0) {
            EXPECT_EQ(gHelperCalls.edgeSize.height, c.edgeRows);
        }
        if (c.background != -1) {
            unsigned char expected = 0;
            // The expected value comes from the same histograms with weight 4, so the comparison
            // tests which background the entry derived from the request, not the threshold formula
            // itself.
            CreateSTreshold(a.data(), b.data(), 64, c.background, &expected, 4);
            EXPECT_EQ(gHelperCalls.fixedThreshold, expected);
        }
        std::free(out.data);  // the input pixels are the unit's to free
    }
}

TEST_F(Entry, RefusedRequestsWriteNothing) {
    std::vector<int> request = {0, 0, 0, 0};
    const std::vector<uint8_t> pixels(20 * 20, 200);
    I3ipImageInfo out{};
    std::memset(&out, 0x5A, sizeof out);
    const I3ipImageInfo untouched = out;

    I3ipImageInfo in = Input(pixels, 20, 20);
    // A new page is built after each call that was given one, so no call sees pixels already
    // handed to an earlier call.
    EXPECT_EQ(BinAutoProcess(&in, nullptr, request.data(), defaults), 36);
    in = Input(pixels, 20, 20);
    EXPECT_EQ(BinAutoProcess(&in, &out, nullptr, defaults), 36);
    EXPECT_EQ(BinAutoProcess(nullptr, &out, request.data(), defaults), 36);
    in = Input(pixels, 20, 20);
    in.bitsPerPixel = 24;
    EXPECT_EQ(BinAutoProcess(&in, &out, request.data(), defaults), 36);
    in = Input(pixels, 20, 20);
    // One byte short of 20 x 20 = 400.
    in.dataSize = 399;
    EXPECT_EQ(BinAutoProcess(&in, &out, request.data(), defaults), 36);
    in = Input(pixels, 20, 20);
    // The copy is freed here because the record loses its only pointer to it on the next line.
    std::free(in.data);
    in.data = nullptr;
    EXPECT_EQ(BinAutoProcess(&in, &out, request.data(), defaults), 36);
    // Comparing the raw bytes covers every field at once: after all the refusals the record still
    // holds the 0x5A pattern, its data pointer included, so there is nothing to free.
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    EXPECT_EQ(gHelperCalls.edgeCalls, 0);

    // Depth and data size unset: taken as 8 bits, width x height bytes.
    in = Input(pixels, 20, 20);
    in.bitsPerPixel = 0;
    in.dataSize = 0;
    EXPECT_EQ(BinAutoProcess(&in, &out, request.data(), defaults), 0);
    std::free(out.data);
}

TEST_F(Entry, FormatThreeRunsWithAMarginFromAPageOfExactlyWidthTimesHeight) {
    std::vector<int> request = {0, 5, 1, 1};
    std::vector<uint8_t> pixels(100 * 50);
    // The period 251 is no multiple of the width 100, so rows start at 0, 100, 200, 49 and so on,
    // and neighbouring rows differ.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 251);
    I3ipImageInfo in = Input(pixels, 100, 50, 3);
    I3ipImageInfo out{};
    ASSERT_EQ(BinAutoProcess(&in, &out, request.data(), defaults), 0);
    // The edge search sees six more columns and rows than the page, 106 x 56, while the output
    // record keeps 100 x 50.
    EXPECT_EQ(gHelperCalls.edgeSize.width, 106);
    EXPECT_EQ(gHelperCalls.edgeSize.height, 56);
    EXPECT_EQ(out.width, 100u);
    EXPECT_EQ(out.height, 50u);
    // 100 pixels need 12.5 bytes, so each row takes 13.
    EXPECT_EQ(out.dataSize, 13u * 50);
    std::free(out.data);
}

// Holds no FakeHelper: the fakes write to the global gHelperCalls without a lock, which would not
// do for the concurrent calls below.
class EntryWithPrimitives : public bintest::WithPrimitives {
protected:
    const UnitDefaults defaults = MakeUnitDefaults();
};

TEST_F(EntryWithPrimitives, ConcurrentCallsEqualSerialCalls) {
    const testkit::Page page = bintest::GrayPage(testkit::Content::Mixed, 200, 235, 4.0);
    const cv::Mat& gray = page.image;
    // Reads total() bytes in one run, which is right only for a Mat whose rows follow each other
    // without gaps.
    const std::vector<uint8_t> pixels(gray.data, gray.data + gray.total());
    std::vector<int> request = {0, 0, 0, 0};
    // Each call has its own input copy and output record; the threads share only pixels, request
    // and defaults. The packed bytes are copied out before the free, and on failure the target
    // stays empty.
    auto run = [&](std::vector<uint8_t>* packed) {
        I3ipImageInfo in = Input(pixels, gray.cols, gray.rows);
        I3ipImageInfo out{};
        const int rc = BinAutoProcess(&in, &out, request.data(), defaults);
        if (rc == 0) packed->assign(out.data, out.data + out.dataSize);
        std::free(out.data);
        return rc;
    };
    std::vector<uint8_t> serial;
    ASSERT_EQ(run(&serial), 0);
    std::vector<uint8_t> parallel[4];
    int results[4] = {-1, -1, -1, -1};
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it while threads start. Each thread
    // writes only its own slot of results and parallel, so no lock is needed before the joins.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { results[i] = run(&parallel[i]); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], 0);
        EXPECT_TRUE(parallel[i] == serial) << "call " << i;
    }
}

}  // namespace

namespace {

// With the copy mark on, the edge statistics stop above the white bottom
// rows; a page whose only ink lies in its first rows still converts.
TEST_F(EntryWithPrimitives, InkOnlyInTheTopRowsConverts) {
    const uint32_t w = 200, h = 120;
    // All three heights are below seven, the size under which Gray2BinImage fails a whole page, so
    // a trim down to the ink must not be treated like a page that small.
    for (uint32_t inkRows : {1u, 3u, 6u}) {
        std::vector<uint8_t> page(w * h, 250);
        for (uint32_t y = 0; y < inkRows; ++y)
            for (uint32_t x = 20; x < 180; ++x) page[y * w + x] = 10;
        I3ipImageInfo in = Input(page, w, h);
        I3ipImageInfo out{};
        std::vector<int> request = {0, 0, 0, 0};  // copy mark on
        EXPECT_EQ(BinAutoProcess(&in, &out, request.data(), defaults), 0) << inkRows;
        // The check on the return code does not stop the test, so a failed call can get here
        // without a plane to unpack.
        if (out.data) {
            const std::vector<uint8_t> bits = bintest::Unpack(out.data, h, w);
            EXPECT_EQ(bits[100], 0) << inkRows;          // the ink of the first row
            EXPECT_EQ(bits[(h - 1) * w + 100], 1) << inkRows;  // paper
        }
        std::free(out.data);
    }
}

}  // namespace
