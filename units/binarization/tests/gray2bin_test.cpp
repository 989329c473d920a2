// The gray-to-binary conversion: its threshold choice, the rows of its edge
// statistics and what it asks of libhelper.
#include "bin_params.h"
#include "fake_helper.h"
#include "gray2bin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace binarization;
using bintest::FakeHelper;
using bintest::gHelperCalls;

// Minimum histogram around bin 10, centre histogram around bin 40: iA 10,
// iB 40, t = (10 x 12 + 40 x 4) / 4 = 70, lo 7, hi 43.
struct Histograms {
    std::vector<int> a = std::vector<int>(64, 0);
    std::vector<int> b = std::vector<int>(64, 0);
    Histograms() {
        const int bell[5] = {10, 20, 40, 20, 10};
        for (int i = 0; i < 5; ++i) {
            a[8 + i] = bell[i];
            b[38 + i] = bell[i];
        }
    }
};

TEST(CreateSTreshold, BackgroundMovesTheThresholdBetweenLoAndHi) {
    const Histograms h;
    // A negative background moves the threshold from 70 towards 4 x hi = 172, a positive one
    // towards 4 x lo = 28, in full at 50. Half way, -25 gives 70 + 51 = 121 and 25 gives 28 + 21 =
    // 49.
    struct Case {
        int background;
        int threshold;
    } cases[] = {{0, 70}, {-50, 4 * 43}, {50, 4 * 7}, {25, 28 + 42 * 25 / 50}, {-25, 70 + 102 * 25 / 50}};
    for (const Case& c : cases) {
        unsigned char t = 0;
        EXPECT_EQ(CreateSTreshold(h.a.data(), h.b.data(), 64, c.background, &t, 4), 1);
        EXPECT_EQ(t, c.threshold) << c.background;
    }
}

TEST(CreateSTreshold, EmptyHistogramsGive128) {
    const std::vector<int> empty(64, 0);
    unsigned char t = 0;
    CreateSTreshold(empty.data(), empty.data(), 64, 0, &t, 4);
    EXPECT_EQ(t, 128);
}

TEST(CreateSTreshold, ABinBetweenThePeaksPullsTheThreshold) {
    Histograms h;
    h.a[20] = 6;   // above trunc(40 x 0.1 + 1) = 5 and below 40 x 10 / 40
    h.b[20] = 10;  // above 5
    unsigned char t = 0;
    CreateSTreshold(h.a.data(), h.b.data(), 64, 0, &t, 4);
    // The extra bin counts as gray level 4 x 20 = 80 and gets a quarter of the weight: (210 + 80)
    // / 4 = 72.5, cut to 72.
    EXPECT_EQ(t, (3 * 70 + 4 * 20) / 4);
}

TEST(CreateSTreshold, WeightMovesBetweenTheTwoPeaks) {
    const Histograms h;
    unsigned char t = 0;
    CreateSTreshold(h.a.data(), h.b.data(), 64, 0, &t, 8);
    // The last argument is the share of the centre peak out of 16. Weight 8 gives (80 + 320) / 4 =
    // 100, where weight 4 gives 70.
    EXPECT_EQ(t, (10 * 8 + 40 * 8) / 4);
}

std::vector<unsigned char> Page(int width, int height, int inkRows, unsigned char ink = 100) {
    std::vector<unsigned char> page(static_cast<std::size_t>(width) * height, 255);
    for (int y = 0; y < inkRows; ++y)
        for (int x = 0; x < width; ++x) page[y * width + x] = ink;
    return page;
}

TEST(GetActualHeight, WhiteRowsAtTheBottom) {
    const int w = 100, h = 60;
    EXPECT_EQ(GetActualHeight(Page(w, h, 30).data(), w, h), 30);
    // A page that is white throughout keeps its full height instead of shrinking to 0.
    EXPECT_EQ(GetActualHeight(Page(w, h, 0).data(), w, h), h);
    // Rows above the white ones that hold one dark pixel but a mean of 248 or
    // more are skipped, up to eight of them.
    std::vector<unsigned char> speckled = Page(w, h, 20);
    // One black pixel among 99 white ones leaves a row mean of 252, above the limit of 248. Below
    // these three rows lie 37 white ones, so 60 - 37 - 3 = 20 rows remain.
    for (int y = 20; y < 23; ++y) speckled[y * w + 5] = 0;
    EXPECT_EQ(GetActualHeight(speckled.data(), w, h), h - 37 - 3);
    std::vector<unsigned char> long_speckled = Page(w, h, 10);
    // Thirteen such rows exceed the limit of eight, and then none of them is skipped: only the 37
    // white rows go, leaving 23.
    for (int y = 10; y < 23; ++y) long_speckled[y * w + 5] = 0;
    EXPECT_EQ(GetActualHeight(long_speckled.data(), w, h), h - 37);
    const unsigned char row[4] = {1, 2, 3, 5};
    // 11 / 4 = 2.75 is cut, not rounded.
    EXPECT_EQ(GetAverage(row, 4), 2);
}

class Gray2Bin : public ::testing::Test {
protected:
    FakeHelper fake;
    // Kept between Run calls of one test, so a later pass can reuse the threshold an earlier one
    // stored.
    int result[kResultCount] = {};

    int Run(const std::vector<unsigned char>& page, int width, int height, int offset, int mode = 3,
            bool trimBottom = false, int inputKind = 0, std::vector<unsigned char>* dst = nullptr) {
        std::vector<unsigned char> local(page.size(), 0xAA);
        std::vector<unsigned char>& out = dst ? *dst : local;
        // The refill happens on each call, also for a caller's dst, so an untouched output reads
        // as 0xAA throughout.
        out.assign(page.size(), 0xAA);
        // Gray2BinImage takes height before width, the reverse of Run.
        return Gray2BinImage(page.data(), out.data(), height, width, offset, 0, 5, 4, nullptr, 0, 1, mode,
                             trimBottom, false, result, inputKind);
    }
};

TEST_F(Gray2Bin, OffsetSetsTheWindowOfTheEdgeSearch) {
    struct Case {
        int offset;
        int window;
    } cases[] = {{21, 5}, {40, 5}, {0, 26}, {-74, 100}, {-200, 100}, {-4, 30}};
    const std::vector<unsigned char> page = Page(20, 20, 10);
    for (const Case& c : cases) {
        ASSERT_EQ(Run(page, 20, 20, c.offset), 0);
        // The window is 26 - offset, held between 5 and 100: -4 gives 30, while 40 would give -14
        // and becomes 5, and -200 would give 226 and becomes 100. The two thresholds are 5 and 4
        // times the window, so 150 and 120 for offset -4.
        EXPECT_EQ(gHelperCalls.secondDiffThreshold, 5 * c.window) << c.offset;
        EXPECT_EQ(gHelperCalls.gradientThreshold, 4 * c.window) << c.offset;
        EXPECT_EQ(gHelperCalls.centreWeight, 5);
    }
}

TEST_F(Gray2Bin, PagesBelowSevenPixelsFailUntouched) {
    for (auto [w, h] : {std::pair{6, 20}, std::pair{20, 6}}) {
        std::vector<unsigned char> dst;
        EXPECT_EQ(Run(Page(w, h, 3), w, h, 0, 3, false, 0, &dst), -1);
        EXPECT_EQ(dst, std::vector<unsigned char>(dst.size(), 0xAA));
    }
    // The size check comes before any call to libhelper.
    EXPECT_EQ(gHelperCalls.edgeCalls, 0);
}

TEST_F(Gray2Bin, FailingEdgeSearchFailsAndLeavesDst) {
    // Has to follow the fixture's construction, which sets the result back to 1.
    gHelperCalls.edgeResult = 0;
    std::vector<unsigned char> dst;
    EXPECT_EQ(Run(Page(20, 20, 5), 20, 20, 0, 3, false, 0, &dst), -1);
    EXPECT_EQ(dst, std::vector<unsigned char>(dst.size(), 0xAA));
    EXPECT_EQ(gHelperCalls.binarizeCalls, 0);
}

TEST_F(Gray2Bin, TrimBottomLeavesWhiteRowsOutOfTheStatisticsOnly) {
    const int w = 40, h = 60;
    ASSERT_EQ(Run(Page(w, h, 30), w, h, 0, 3, true), 0);
    EXPECT_EQ(gHelperCalls.edgeSize.height, 30);
    // Binarization still covers all 60 rows, so the output keeps the full page height.
    EXPECT_EQ(gHelperCalls.binarizeSize.height, 60);
    ASSERT_EQ(Run(Page(w, h, 30), w, h, 0, 3, false), 0);
    EXPECT_EQ(gHelperCalls.edgeSize.height, 60);
}

TEST_F(Gray2Bin, StaticThresholdIsStoredOrReused) {
    const Histograms h;
    // The fake adds these to the conversion's histograms during the edge search, which yields the
    // threshold of 70.
    gHelperCalls.histA = h.a;
    gHelperCalls.histB = h.b;
    const std::vector<unsigned char> page = Page(20, 20, 10);
    ASSERT_EQ(Run(page, 20, 20, 0), 0);
    EXPECT_EQ(result[kResThreshold], 70);
    EXPECT_EQ(gHelperCalls.fixedThreshold, 70);

    result[kResThreshold] = 0x177;  // an earlier pass's threshold in the low byte
    // With bit 0x10000000 in the mode, the histograms no longer decide: the low byte 0x77 is used
    // and the stored word keeps its upper bits.
    ASSERT_EQ(Run(page, 20, 20, 0, 3 | 0x10000000), 0);
    EXPECT_EQ(gHelperCalls.fixedThreshold, 0x77);
    EXPECT_EQ(result[kResThreshold], 0x177);

    // For input kind 2 the threshold comes from the second of these words. The 90 in the first
    // would show up if the wrong one were read, and the low byte 0x55 is also written to
    // kResThreshold.
    result[kResKind2Threshold] = 90;
    result[kResKind2ThresholdLow] = 0x155;
    ASSERT_EQ(Run(page, 20, 20, 0, 3, false, 2), 0);
    EXPECT_EQ(gHelperCalls.fixedThreshold, 0x55);
    EXPECT_EQ(result[kResThreshold], 0x55);
}

}  // namespace
