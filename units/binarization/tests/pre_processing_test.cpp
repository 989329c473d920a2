// Tone pre-processing: which tables apply, in which order, and where their
// values come from.
#include "bin_params.h"
#include "histogram_analysis.h"
#include "pre_processing.h"
#include "test_support.h"
#include "tone_tables.h"
#include "testkit/simd_levels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace binarization;

constexpr int kStoredTone = static_cast<int>(0x80000000u);

// Every level once: a 16 x 16 ramp.
std::vector<unsigned char> Ramp() {
    std::vector<unsigned char> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<unsigned char>(i);
    return ramp;
}

struct Tables {
    unsigned char gamma[256], bright[256], contrast[256];
};

TEST(PreProcessing, NothingToDoLeavesTheDestinationAlone) {
    const std::vector<unsigned char> src = Ramp();
    std::vector<unsigned char> dst(256, 7);
    int params[kParamCount] = {};
    int result[kResultCount] = {};
    EXPECT_EQ(PreProImage(src.data(), 16, 16, params, 0, dst.data(), result, 320), -1);
    EXPECT_EQ(dst, std::vector<unsigned char>(256, 7));
}

TEST(PreProcessing, TablesComposeInTheOrderOfTheirFlags) {
    const int gamma = 25, bright = 30, contrast = 20, pivot = 100;
    Tables t;
    CreateGammaTableF(gamma, t.gamma);
    CreateBrightTableF(bright, t.bright);
    CreateContrastLinearTableF(contrast, pivot, t.contrast);
    struct Case {
        int flags;
        std::vector<const unsigned char*> applied;  // first applied first
    };
    const Case cases[] = {
        {1, {t.contrast}},
        {2, {t.bright}},
        {3, {t.bright, t.contrast}},
        {4, {t.gamma}},
        {5, {t.gamma, t.contrast}},
        {6, {t.gamma, t.bright}},
        {7, {t.gamma, t.contrast, t.bright}},
    };
    const std::vector<unsigned char> src = Ramp();
    for (const Case& c : cases) {
        int params[kParamCount] = {};
        params[kParamCont] = (c.flags & 1) ? contrast : 0;
        params[kParamBright] = (c.flags & 2) ? bright : 0;
        params[kParamGam] = (c.flags & 4) ? gamma : 0;
        int result[kResultCount] = {};
        result[kResContX] = pivot;
        std::vector<unsigned char> dst(256, 0);
        ASSERT_EQ(PreProImage(src.data(), 16, 16, params, kStoredTone, dst.data(), result, 320), 0) << c.flags;
        for (int i = 0; i < 256; ++i) {
            int expected = i;
            for (const unsigned char* table : c.applied) expected = table[expected];
            ASSERT_EQ(dst[i], expected) << "flags " << c.flags << " level " << i;
        }
    }
}

TEST(PreProcessing, StoredResultsGiveGammaAndContrastWithoutAnalysis) {
    int params[kParamCount] = {};
    params[kParamGam] = 5;
    params[kParamCont] = -40;
    int result[kResultCount] = {};
    result[kResContX] = 120;
    result[kResContrast] = 15;
    result[kResGamma] = 20;
    std::vector<unsigned char> image = Ramp();
    ASSERT_EQ(PreProImage(image.data(), 16, 16, params, kStoredTone | kModeAutoTone, image.data(), result, 320), 0);
    Tables t;
    CreateGammaTableF(20, t.gamma);
    CreateContrastLinearTableF(15, 120, t.contrast);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(image[i], t.contrast[t.gamma[i]]) << i;  // converted in place
    EXPECT_EQ(result[kResGamma], 20);
    EXPECT_EQ(result[kResContrast], 15);
}

TEST(PreProcessing, ContrastPivotOutsideTheUsableRangeAppliesNoContrast) {
    for (int pivot : {20, 240}) {
        int params[kParamCount] = {};
        params[kParamCont] = 30;
        int result[kResultCount] = {};
        result[kResContX] = pivot;
        std::vector<unsigned char> image = Ramp(), dst(256, 7);
        EXPECT_EQ(PreProImage(image.data(), 16, 16, params, kStoredTone, dst.data(), result, 320), -1) << pivot;
    }
}

// A page too small for the histogram analysis: the configured gamma and
// contrast apply even when the automatic values were asked for.
TEST(PreProcessing, FailedAnalysisFallsBackToTheConfiguredValues) {
    int params[kParamCount] = {};
    params[kParamGam] = 25;
    params[kParamCont] = 40;
    int result[kResultCount] = {};
    result[kResContrast] = -33;
    result[kResGamma] = 3;
    std::vector<unsigned char> image = Ramp(), dst(256);
    ASSERT_EQ(PreProImage(image.data(), 16, 16, params, kModeAutoTone, dst.data(), result, 320), 0);
    EXPECT_EQ(result[kResContX], 127);
    EXPECT_EQ(result[kResContrast], 0);
    Tables t;
    CreateGammaTableF(25, t.gamma);
    CreateContrastLinearTableF(40, 127, t.contrast);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(dst[i], t.contrast[t.gamma[i]]) << i;
}

TEST(Histogram, SamplingSkipsTheMarginOfLargePages) {
    struct Case {
        int height, width, divisor;
        uint32_t samples;
    };
    const Case cases[] = {
        {3508, 2480, 320, 487u * 340u},  // margin 50, step 7
        {199, 300, 320, 199u * 300u},    // whole page, step 1
        {300, 300, 0, 0u},               // no divisor, nothing counted
        {300, 300, -1, 200u * 200u},     // step at least 1
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> page(static_cast<std::size_t>(c.height) * c.width, 9);
        // The margin is darker: it must not be counted on large pages.
        for (int x = 0; x < c.width; ++x) page[x] = 0;
        uint32_t hist[256] = {};
        CreateHist(page.data(), c.height, c.width, hist, c.divisor);
        uint32_t total = 0;
        for (uint32_t v : hist) total += v;
        EXPECT_EQ(total, c.samples) << c.height << " x " << c.width;
        if (c.height >= 200 && c.width >= 200) {
            EXPECT_EQ(hist[0], 0u);
        }
    }
}

// The look-up and the whole-row count take several pixels a step: sizes
// around those steps, into a separate image and in place, against the
// pixel-by-pixel forms.
TEST(PreProcessing, TableAndCountOnSizesAroundTheirSteps) {
    unsigned char table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i * 7 + 3);
    for (int width : {1, 3, 4, 5, 7, 8, 9, 17, 63}) {
        for (int height : {1, 2, 5}) {
            std::vector<unsigned char> src(static_cast<std::size_t>(width) * height);
            for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 37 + i / 5);
            std::vector<unsigned char> want(src.size()), dst(src.size(), 0xA5), inPlace = src;
            for (std::size_t i = 0; i < src.size(); ++i) want[i] = table[src[i]];
            ImageConv(src.data(), height, width, table, dst.data());
            ImageConv(inPlace.data(), height, width, table, inPlace.data());
            EXPECT_EQ(want, dst) << width << " x " << height;
            EXPECT_EQ(want, inPlace) << width << " x " << height;
            // A divisor this large makes the step 1: every pixel counted.
            uint32_t hist[256] = {}, wantHist[256] = {};
            CreateHist(src.data(), height, width, hist, 1000);
            for (unsigned char v : src) ++wantHist[v];
            for (int i = 0; i < 256; ++i) ASSERT_EQ(wantHist[i], hist[i]) << width << " x " << height << " level " << i;
        }
    }
}

// Counts of every pixel, as a caller that has counted them hands them in.
std::vector<uint32_t> WholeHistogram(const std::vector<unsigned char>& image) {
    std::vector<uint32_t> hist(256, 0);
    for (unsigned char v : image) ++hist[v];
    return hist;
}

// A handed-in histogram stands in for the count only where the count takes
// every pixel: crops at the edges give what the count gives, and on a page
// large enough to be sampled even a wrong one is ignored.
TEST(PreProcessing, AHandedInHistogramStandsInOnlyForAWholeCount) {
    struct Case {
        const char* name;
        int height, width;
        int paper, ink;  // a text-like band of ink across the middle
        bool wrong;      // hand in a histogram of another image
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 100, 100, false},    {"all ink", 40, 300, 0, 0, false},
        {"all paper", 40, 300, 255, 255, false}, {"text line", 40, 300, 235, 20, false},
        {"tall line", 300, 41, 200, 60, false},  {"sampled page", 300, 300, 235, 20, true},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> src = bintest::TextLineCrop(c.height, c.width, c.paper, c.ink);
        std::vector<uint32_t> given = WholeHistogram(src);
        if (c.wrong) given.assign(256, 0), given[0] = static_cast<uint32_t>(src.size());
        ASSERT_EQ(CreateHistCountsEveryPixel(c.height, c.width, 320), !c.wrong) << c.name;
        int params[kParamCount] = {};
        int counted[kResultCount] = {}, handed[kResultCount] = {};
        std::vector<unsigned char> countedOut(src.size(), 0xA5), handedOut(src.size(), 0xA5);
        const int want =
            PreProImage(src.data(), c.height, c.width, params, kModeAutoTone, countedOut.data(), counted, 320);
        EXPECT_EQ(PreProImage(src.data(), c.height, c.width, params, kModeAutoTone, handedOut.data(), handed, 320,
                              given.data()),
                  want)
            << c.name;
        EXPECT_EQ(std::vector<int>(counted, counted + kResultCount), std::vector<int>(handed, handed + kResultCount))
            << c.name;
        EXPECT_EQ(countedOut, handedOut) << c.name;
    }
}

// The look-up at each level against the pixel-by-pixel form, into a separate
// image and in place: every level against random tables (a wrong row or half
// shows), on lengths around the vector steps.
class ImageConvAtLevel : public testkit::AtSimdLevel {};

TEST_P(ImageConvAtLevel, EqualsThePixelByPixelLookUp) {
    std::mt19937 rng(11);
    for (int round = 0; round < 4; ++round) {
        unsigned char table[256];
        for (unsigned char& t : table) t = static_cast<unsigned char>(rng());
        if (round == 0)
            for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(255 - i);
        for (int width : {1, 63, 64, 65, 127, 128, 129, 300}) {
            for (int height : {1, 3}) {
                std::vector<unsigned char> src(static_cast<std::size_t>(width) * height);
                for (std::size_t i = 0; i < src.size(); ++i)
                    src[i] = static_cast<unsigned char>(round == 1 ? (i % 2) * 255 : i < 256 ? i : rng());
                std::vector<unsigned char> want(src.size()), dst(src.size(), 0xA5), inPlace = src;
                for (std::size_t i = 0; i < src.size(); ++i) want[i] = table[src[i]];
                ImageConv(src.data(), height, width, table, dst.data());
                ImageConv(inPlace.data(), height, width, table, inPlace.data());
                ASSERT_EQ(want, dst) << width << " x " << height << " round " << round;
                ASSERT_EQ(want, inPlace) << width << " x " << height << " round " << round;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ImageConvAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2,
                                              rowcode::SimdLevel::kAvx512}),
                         testkit::SimdLevelName);

}  // namespace
