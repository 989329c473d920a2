// Histogram analysis: automatic gamma, contrast and class from a page's gray
// histogram, the second analysis, the quality check and the profile peaks.
#include "bin_params.h"
#include "histogram_analysis.h"
#include "stagnation_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace binarization;

using Histogram = std::vector<uint32_t>;

// Bell curves of given centre, width and height added together.
Histogram Bells(std::initializer_list<std::array<double, 3>> bells) {
    Histogram h(256, 0);
    for (const auto& b : bells)
        for (int i = 0; i < 256; ++i) h[i] += static_cast<uint32_t>(b[2] * std::exp(-0.5 * std::pow((i - b[0]) / b[1], 2)));
    return h;
}

struct Words {
    int rc, contX, contrast, gamma, cls;
};

Words Analyse(const Histogram& h, int flag, int noiseClass = 0, int preFilter = 0) {
    int result[kResultCount] = {};
    result[kResNoiseClass] = noiseClass;
    result[kResPreFilter] = preFilter;
    const int rc = AnalyHist(h.data(), 256, result, flag);
    return Words{rc, result[kResContX], result[kResContrast], result[kResGamma], result[kResHistClass]};
}

TEST(AnalyHist, TooFewPixelsFail) {
    Histogram h(256, 0);
    h[100] = 2499;
    int result[kResultCount] = {};
    result[kResContX] = 5;
    result[kResContrast] = 5;
    EXPECT_EQ(AnalyHist(h.data(), 256, result, 0), -1);
    EXPECT_EQ(result[kResContX], 127);
    EXPECT_EQ(result[kResContrast], 0);
    h[100] = 2500;
    EXPECT_EQ(AnalyHist(h.data(), 256, result, 0), 0);
}

// A histogram rising steadily to the white end has no peak group: the single
// peak is the group of its largest bin and the pivot lies 4 groups below the
// valley start (group 28: the first below a tenth of the top group).
TEST(AnalyHist, WithoutAPeakGroupThePivotFollowsTheValley) {
    Histogram h(256, 0);
    for (int i = 100; i < 256; ++i) h[i] = i - 100;
    const Words w = Analyse(h, 1);
    EXPECT_EQ(w.rc, 0);
    EXPECT_EQ(w.contX, (28 - 4) * 4);
}

TEST(AnalyHist, GammaFromTheMedianAndTheBrightEnd) {
    Histogram h(256, 0);
    h[208] = 3000;
    h[213] = 200;  // Hi - P = Hi - Med = 5
    EXPECT_EQ(Analyse(h, 1).gamma, 10);
    h[213] = 0;
    h[240] = 200;  // Hi - Med = Hi - P = 32: 10 + 2 x trunc(27 x 0.43), at most 25
    EXPECT_EQ(Analyse(h, 1).gamma, 25);
    Histogram dark(256, 0);
    dark[150] = 3000;
    dark[155] = 200;
    EXPECT_EQ(Analyse(dark, 1).gamma, std::min(25, static_cast<int>((150 - 208) * -0.18518518518518517 + 10)));
}

TEST(AnalyHist, ClassFromTheShapeOfTheHistogram) {
    struct Case {
        const char* name;
        Histogram h;
        int cls;
    };
    Histogram flat(256, 40);
    const Case cases[] = {
        {"one dominant peak", Bells({{{200, 6, 2000}}}), 1},
        {"two close dominant peaks", Bells({{{150, 5, 2000}}, {{200, 5, 1800}}}), 2},
        {"wide flat page", flat, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Analyse(c.h, 1).cls, c.cls) << c.name;
}

// Flag 0 clears a positive automatic contrast together with the gamma on a
// page without a darker second structure, and a negative contrast after a
// pre-filter on a bright, narrow page; flag 1 keeps them.
TEST(AnalyHist, FinalCorrectionsDependOnTheFlag) {
    // Two narrow bells far apart, the darker one taller: the spread contrast.
    const Histogram apart = Bells({{{60, 5, 3000}}, {{200, 5, 2000}}});
    // One bright bell: the plateau contrast, and the full gamma.
    const Histogram bright = Bells({{{200, 12, 3000}}});
    const Words spread = Analyse(apart, 1);
    ASSERT_GT(spread.contrast, 0);
    ASSERT_GT(spread.gamma, 0);
    const Words spreadCleared = Analyse(apart, 0);
    EXPECT_EQ(spreadCleared.contrast, 0);
    EXPECT_EQ(spreadCleared.gamma, 0);
    EXPECT_EQ(spreadCleared.contX, spread.contX);

    const Words plateau = Analyse(bright, 1, 0, 1);
    ASSERT_LT(plateau.contrast, 0);
    EXPECT_EQ(plateau.gamma, 25);
    const Words afterPreFilter = Analyse(bright, 0, 0, 1);
    EXPECT_EQ(afterPreFilter.contrast, 0);
    EXPECT_EQ(afterPreFilter.gamma, 25);
    EXPECT_EQ(Analyse(bright, 0, 0, 0).contrast, plateau.contrast);  // no pre-filter: kept
    std::printf("[ measure ] spread contrast %d gamma %d; plateau contrast %d\n", spread.contrast, spread.gamma,
                plateau.contrast);
}

TEST(AnalyHist2, PivotFromTheDeepestMinimumAndContrastInRange) {
    const Histogram two = Bells({{{60, 10, 1500}}, {{200, 15, 3000}}});
    int result[kResultCount] = {};
    ASSERT_EQ(AnalyHist2(two.data(), 256, result), 0);
    // The valley between the bells, in groups of 4.
    EXPECT_GT(result[kResContX], 80);
    EXPECT_LT(result[kResContX], 180);
    const Histogram wide = Bells({{{150, 40, 800}}});
    ASSERT_EQ(AnalyHist2(wide.data(), 256, result), 0);
    EXPECT_EQ(result[kResContX], 128);  // one maximum: no minimum between two
    EXPECT_GE(result[kResContrast], -70);
    EXPECT_LE(result[kResContrast], -10);
    Histogram few(256, 0);
    few[10] = 100;
    EXPECT_EQ(AnalyHist2(few.data(), 256, result), -1);
    EXPECT_EQ(result[kResContX], 127);
}

TEST(BinAZQK, FlagsPagesWhoseInkAndPaperLookAlikeOrWhoseInkIsTooMuch) {
    const int h = 300, w = 300;
    std::vector<unsigned char> gray(h * w, 200), twoLevel(h * w, 1);
    int params[kParamCount] = {};
    params[14] = 40;  // groups of 4 levels
    params[15] = 50;
    // Black pixels as gray as the paper, and more than half the grid.
    for (int i = 0; i < h * w; ++i)
        if (i % 3 != 0) twoLevel[i] = 0;
    int result[kResultCount] = {};
    EXPECT_EQ(BinAZQK(gray.data(), twoLevel.data(), h, w, 6, params, result, 320), 0);
    EXPECT_EQ(result[3], 6);
    result[3] = 0;
    BinAZQK(gray.data(), twoLevel.data(), h, w, 0, params, result, 320);  // mode bits off
    EXPECT_EQ(result[3], 0);
    // Dark ink (group 5) on light paper (group 50), a little of it: neither rule.
    std::fill(twoLevel.begin(), twoLevel.end(), 1);
    for (int y = 100; y < 120; ++y)
        for (int x = 100; x < 200; ++x) {
            twoLevel[y * w + x] = 0;
            gray[y * w + x] = 20;
        }
    BinAZQK(gray.data(), twoLevel.data(), h, w, 6, params, result, 320);
    EXPECT_EQ(result[3], 0);
}

struct Peaks {
    int rc = 0, count = 0, maxPos = 0;
    std::vector<int> peak, left, right;
};

Peaks Stagnation(const std::vector<int>& p) {
    Peaks out;
    const std::size_t n = p.size();
    out.peak.assign(n, -1);
    out.left.assign(n, -1);
    out.right.assign(n, -1);
    out.rc = CreateStagnationPosition(p.data(), static_cast<int>(n), out.peak.data(), out.left.data(),
                                      out.right.data(), &out.count, &out.maxPos, 0.0, 0);
    return out;
}

std::vector<int> Profile(int n, std::initializer_list<std::array<double, 3>> bells) {
    std::vector<int> p(n, 0);
    for (const auto& b : bells)
        for (int i = 0; i < n; ++i) p[i] += static_cast<int>(b[2] * std::exp(-0.5 * std::pow((i - b[0]) / b[1], 2)));
    return p;
}

constexpr int kMark = static_cast<int>(0x80000000u);

TEST(StagnationPosition, SeparatedBellsMeetOnTheValley) {
    const Peaks s = Stagnation(Profile(200, {{{60, 10, 1000}}, {{130, 10, 900}}}));
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.peak[0], 60);
    EXPECT_EQ(s.peak[1], 130);
    EXPECT_EQ(s.maxPos, 60);
    // The right limit of the first and the left of the second lie in the
    // gap between them, marked; neither peak collapsed.
    EXPECT_NE(s.right[0] & kMark, 0);
    EXPECT_NE(s.left[1] & kMark, 0);
    EXPECT_GT(s.right[0] & ~kMark, 60);
    EXPECT_LT(s.left[1] & ~kMark, 130);
    EXPECT_NE(s.left[0], s.right[0]);
    EXPECT_NE(s.left[1], s.right[1]);
}

TEST(StagnationPosition, AWeakPeakOnTheFlankOfAStrongOneCollapses) {
    // The valley between them stays above 30 % of the maximum.
    const std::vector<int> p = Profile(200, {{{80, 10, 1000}}, {{100, 4, 500}}});
    const Peaks s = Stagnation(p);
    ASSERT_EQ(s.rc, 0);
    ASSERT_GE(s.count, 2);
    EXPECT_EQ(s.peak[0], s.maxPos);
    EXPECT_NE(s.left[0], s.right[0]);
    EXPECT_EQ(s.left[1], s.peak[1]);
    EXPECT_EQ(s.right[1], s.peak[1]);
}

TEST(StagnationPosition, AShallowBumpCollapsesByDepth) {
    std::vector<int> p(120, 1000);
    for (int i = 55; i <= 65; ++i) p[i] = 1000 + (5 - std::abs(i - 60)) * 4;  // 2 % high
    const Peaks s = Stagnation(p);
    ASSERT_EQ(s.rc, 0);
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s.peak[0], 60);
    EXPECT_EQ(s.left[0], 60);
    EXPECT_EQ(s.right[0], 60);
}

TEST(StagnationPosition, TwentyPositionsAreTooFew) {
    const Peaks s = Stagnation(std::vector<int>(20, 5));
    EXPECT_EQ(s.rc, -1);
    EXPECT_EQ(s.peak[0], -1);
    EXPECT_EQ(s.count, 0);
}

}  // namespace
