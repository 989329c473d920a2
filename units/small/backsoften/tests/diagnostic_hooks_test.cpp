// The optional hooks of the colour smoothing: its diagnostic lines, the
// colour median of the separation path, and an output that never depends on
// them.
#include "diagnostic_hooks.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "color_smoothing.h"
#include "rgb_image.h"

namespace {

using namespace backsoften;

// Runs the colour smoothing on small synthetic pages while two recording hooks store what they are
// handed in gLines and gMedianCalls. The fixture empties both vectors and installs the hooks
// before a test, then puts default hooks back, so tests do not see each other's records. A test
// builds a page, passes it through Smooth and compares the recorded log text and median arguments
// with values worked out from the page's geometry and colours. The text is compared literally, so
// a change of wording or spacing in a log line shows up here.
struct Line {
    int level;
    std::string text;
};
std::vector<Line> gLines;

// The text is copied into a std::string before the stack buffer goes away. vsnprintf cuts a line
// to 511 characters, so a longer expected text could not match.
int RecordLine(int level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gLines.push_back({level, text});
    return 0;
}

// src is compared as an address only. It points into the page of the running test and must not be
// followed once that page is gone.
struct MedianCall {
    const Ipp8u* src;
    int srcStep;
    Ipp8u* dst;
    int dstStep;
    IppiSize roi;
    int mask;
};
std::vector<MedianCall> gMedianCalls;

// Writes nothing to dst and returns a negative status, so the smoothing has to return 0 and give
// the same pixels even when the median yields no result.
IppStatus RecordMedian(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi, int mask) {
    gMedianCalls.push_back({src, srcStep, dst, dstStep, roi, mask});
    return -5;
}

// Sets the recording hooks for one test and clears them after.
class WithHooks : public ::testing::Test {
protected:
    // The vectors are globals that outlive a test, so they are emptied before the new hooks can
    // add to them.
    void SetUp() override {
        gLines.clear();
        gMedianCalls.clear();
        DiagnosticHooks hooks;
        hooks.log = &RecordLine;
        hooks.medianColor = &RecordMedian;
        SetDiagnosticHooks(hooks);
    }
    void TearDown() override { SetDiagnosticHooks(DiagnosticHooks{}); }

    // Red upper half, blue lower half: two main clusters by blue, one sub
    // cluster each.
    static RgbImage TwoColourPage() {
        RgbImage page(120, 100, 300, 200, 40, 40);
        for (uint32_t y = 50; y < 100; ++y)
            for (uint32_t x = 0; x < 120; ++x) page.Set(x, y, 40, 40, 200);
        return page;
    }
    // The smoothing into an output prefilled with 0x55.
    static std::vector<uint8_t> Smooth(RgbImage& page, bool separation, int* result) {
        // The output header is a copy of the page's, so size and bytes per line agree and only the
        // data pointer differs. The fixed fill gives bytes that the smoothing leaves alone the
        // same value in both runs, which lets whole buffers be compared. The result goes out
        // through a pointer because gtest's fatal assertions cannot be used in a function that
        // returns a value.
        std::vector<uint8_t> target(page.bytes.size(), 0x55);
        I3ipImageInfo out = page.info;
        out.data = target.data();
        *result = CheckedColorSmoothing(&page.info, 5, false, separation, 0, &out);
        return target;
    }
    static std::vector<std::string> Starting(const std::string& prefix) {
        std::vector<std::string> found;
        for (const Line& l : gLines)
            if (l.text.rfind(prefix, 0) == 0) found.push_back(l.text);
        return found;
    }
};

// Searched for anywhere in a line, as some of these begin in the middle of one.
const char* const kSeparationOnly[] = {"ColorSmoothing Sampling [",    "] Modify : (",
                                       "] Repair : (",                 "] Border : (",
                                       "ColorSmoothing Separation ",   "[By pixel mode on]",
                                       " : (samples="};

TEST_F(WithHooks, SmoothingWritesTheSummaryAndClusterLinesOnly) {
    RgbImage page = TwoColourPage();
    int result = -1;
    Smooth(page, false, &result);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(gMedianCalls.empty()) << "the median belongs to the separation path";

    std::vector<std::string> summary;
    for (const Line& l : gLines)
        if (l.level == kSummaryLevel) summary.push_back(l.text);
    // Blue 40 and 200 in that order, each found as 34..46 (192..208) and
    // widened by 5; each holds green 40, then red 200 or 40.
    const std::vector<std::string> expected = {
        "ColorSmoothing Number of Main Color Clusters: 2",
        "ColorSmoothing Main Color Cluster: (min=29 rpr=40 max=51)",
        "ColorSmoothing Main Color Cluster: (min=187 rpr=200 max=213)",
        "ColorSmoothing Number of Sub Color#1 Clusters: 1",
        "ColorSmoothing Sub Color#1 Cluster: (min=29 rpr=40 max=51)",
        "ColorSmoothing Number of Sub Color#2 Clusters: 1",
        "ColorSmoothing Sub Color#2 Cluster: (min=187 rpr=200 max=213)",
        "ColorSmoothing Number of Sub Color#1 Clusters: 1",
        "ColorSmoothing Sub Color#1 Cluster: (min=29 rpr=40 max=51)",
        "ColorSmoothing Number of Sub Color#2 Clusters: 1",
        "ColorSmoothing Sub Color#2 Cluster: (min=29 rpr=40 max=51)",
    };
    // Vector equality also checks order and number, so one additional summary line fails the test.
    EXPECT_EQ(summary, expected);

    const std::vector<std::string> peaks = Starting("ColorSmoothing [main] : (density[n]=");
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NE(peaks[0].find("(density[n]=18 min=34 rpr=40 max=46)"), std::string::npos) << peaks[0];
    // Two main clusters with one peak in each of their two other channels give two lines of either
    // kind.
    EXPECT_EQ(Starting("ColorSmoothing [sub1] : (density[n]=").size(), 2u);
    EXPECT_EQ(Starting("ColorSmoothing [sub0] : (density[n]=").size(), 2u);

    // Samples one in 8 x 8: 15 columns, rows 99, 91, .. 3 (7 blue, 6 red).
    const std::vector<std::string> clusters = {
        "ColorSmoothing Cluster[ ]: (No=1 elements=90 Ymin=87 Smin=160 Yrpr=87 Srpr=160 FLG=-1)",
        "ColorSmoothing Cluster[R]: (min=200 rpr=200 max=200)",
        "ColorSmoothing Cluster[G]: (min=40 rpr=40 max=40)",
        "ColorSmoothing Cluster[B]: (min=40 rpr=40 max=40)",
        "ColorSmoothing Cluster[ ]: (No=2 elements=105 Ymin=58 Smin=160 Yrpr=58 Srpr=160 FLG=-1)",
        "ColorSmoothing Cluster[R]: (min=40 rpr=40 max=40)",
        "ColorSmoothing Cluster[G]: (min=40 rpr=40 max=40)",
        "ColorSmoothing Cluster[B]: (min=200 rpr=200 max=200)",
    };
    // Red is No=1 because its blue value, 40, comes before 200. It has 15 * 6 = 90 samples, blue
    // 15 * 7 = 105. Smin is 200 - 40 = 160 for both, and Ymin agrees with the usual luma weights
    // cut to an integer: 0.299 * 200 + 0.587 * 40 + 0.114 * 40 = 87.84 gives 87.
    EXPECT_EQ(Starting("ColorSmoothing Cluster["), clusters);

    for (const Line& l : gLines) {
        for (const char* part : kSeparationOnly) EXPECT_EQ(l.text.find(part), std::string::npos) << l.text;
        EXPECT_TRUE(l.level == kSummaryLevel || l.level == kDetailLevel) << l.text;
    }
}

TEST_F(WithHooks, SeparationCallsTheMedianOnceAndKeepsTheOutput) {
    RgbImage page = TwoColourPage();
    page.Set(60, 20, 80, 80, 80);  // one grey pixel: some pixels are copied
    int result = -1;
    const std::vector<uint8_t> hooked = Smooth(page, true, &result);
    ASSERT_EQ(result, 0);

    ASSERT_EQ(gMedianCalls.size(), 1u);
    const MedianCall& call = gMedianCalls[0];
    // The median starts at pixel (2, 2): two rows of 120 * 3 = 360 bytes plus two pixels of 3
    // bytes. With the region of 116 x 96 this leaves a border of two pixels on every side.
    EXPECT_EQ(call.src, page.bytes.data() + 2 * 360 + 6);
    EXPECT_EQ(call.srcStep, 360);
    EXPECT_EQ(call.dstStep, 360);
    EXPECT_EQ(call.roi.width, 116);
    EXPECT_EQ(call.roi.height, 96);
    EXPECT_EQ(call.mask, 55);

    for (const char* part : kSeparationOnly) {
        if (std::string(part) == "[By pixel mode on]") continue;  // two clusters here
        bool seen = false;
        for (const Line& l : gLines) seen |= l.text.find(part) != std::string::npos;
        EXPECT_TRUE(seen) << part;
    }
    EXPECT_EQ(Starting("ColorSmoothing Separation Consts  [Ytop=").size(), 1u);
    EXPECT_EQ(Starting("ColorSmoothing Clusters number=").size(), 0u);

    // gLines is not emptied here, so an unchanged size proves that the second run logged nothing.
    // Both runs read the same page, so the buffers can differ only through the hooks.
    SetDiagnosticHooks(DiagnosticHooks{});
    const size_t lines = gLines.size();
    const std::vector<uint8_t> plain = Smooth(page, true, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(hooked, plain);
    EXPECT_EQ(gLines.size(), lines) << "nothing is logged without the hook";
}

// Padded rows: the median steps by the rows' bytes per line, as the pixels do.
TEST_F(WithHooks, MedianStepsByTheRowsOfAPaddedPage) {
    for (uint32_t padding : {0u, 5u}) {
        SCOPED_TRACE(padding);
        // SetUp runs once for the whole test, not for each padding, so the first round's call has
        // to be dropped for the count of 1 to hold.
        gMedianCalls.clear();
        RgbImage page(120, 100, 300, 200, 40, 40, padding);
        for (uint32_t y = 50; y < 100; ++y)
            for (uint32_t x = 0; x < 120; ++x) page.Set(x, y, 40, 40, 200);
        page.Set(60, 20, 80, 80, 80);
        int result = -1;
        Smooth(page, true, &result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(gMedianCalls.size(), 1u);
        const int stride = static_cast<int>(360 + padding);
        EXPECT_EQ(gMedianCalls[0].src, page.bytes.data() + 2 * stride + 6);
        EXPECT_EQ(gMedianCalls[0].srcStep, stride);
        EXPECT_EQ(gMedianCalls[0].dstStep, stride);
    }
}

// A page of a single colour gives one cluster, the case in which the by-pixel note, skipped in the
// two-cluster test, must appear.
TEST_F(WithHooks, OneClusterUsesThePerPixelTest) {
    RgbImage page(40, 40, 300, 200, 40, 40);
    int result = -1;
    Smooth(page, true, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Starting("ColorSmoothing Clusters number="),
              std::vector<std::string>{"ColorSmoothing Clusters number=1 [By pixel mode on]"});
}

}  // namespace
