// The pipeline's frame: sizes, the margin, the threshold base it hands the
// conversion, and the two variants.
#include "bin_params.h"
#include "device_param.h"
#include "fake_helper.h"
#include "pipeline.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace binarization;
using bintest::FakeHelper;
using bintest::gHelperCalls;

// GetDeviceParam is handed the address of mode, so mode must be set after the call, or the default
// would replace the 3.
struct Blocks {
    int mode = 0;
    int params[kParamCount] = {};
    int table[kKernelCount] = {};
    int result[kResultCount] = {};
    Blocks() {
        GetDeviceParam(&mode, params, table);
        mode = 3;  // what the entry derives from the defaults
    }
};

std::vector<unsigned char> TextLikePage(int width, int height) {
    std::vector<unsigned char> page(static_cast<std::size_t>(width) * height, 250);
    for (int y = height / 4; y < height / 2; ++y)
        for (int x = width / 4; x < width / 2; ++x) page[y * width + x] = 20;
    return page;
}

// The window the conversion uses tells the threshold base:
// 5 x clamp(26 - base, 5, 100).
int SecondDiffFor(int base) { return 5 * std::clamp(26 - base, 5, 100); }

// The base is checked through the window the fake helper records: base 4 gives 5 x 22 = 110, base
// -4 gives 5 x 30 = 150. Bases of 21 and more would all end at the floor of 25 and could not be
// told apart.
TEST(PipelineThreshold, BaseFromTheSensitivity) {
    FakeHelper fake;
    // The rows fit (Sens - 1) / 2 for TBinary2 and Sens / 2 for TBinaryOrientation, both
    // truncated, with the negative value doubled. Sens 4 separates the variants: base 1 gives 125,
    // base 2 gives 120. Sens 3 does not, as both arrive at 1.
    struct Case {
        int sens;
        int page;         // TBinary2
        int orientation;  // TBinaryOrientation
    } cases[] = {{1, 0, 0}, {3, 1, 1}, {-2, -4, -4}, {0, 0, 0}, {4, 1, 2}, {10, 4, 5}};
    for (const Case& c : cases) {
        Blocks page, turned;
        page.params[kParamSens] = turned.params[kParamSens] = c.sens;
        std::vector<unsigned char> in = TextLikePage(40, 40);
        std::vector<unsigned char> out(40 * 5, 0);
        ASSERT_EQ(TBinary2(in.data(), out.data(), 40, 40, 0, page.params, page.mode, page.result, page.table), 0);
        // gHelperCalls is shared and the second call overwrites it, so the values of TBinary2 have
        // to be checked before TBinaryOrientation runs.
        EXPECT_EQ(gHelperCalls.secondDiffThreshold, SecondDiffFor(c.page)) << "Sens " << c.sens;
        EXPECT_EQ(gHelperCalls.kernelSwitch, c.sens > 0);
        in = TextLikePage(40, 40);
        // One byte a pixel here, against the 5 packed bytes a row of TBinary2.
        out.assign(40 * 40, 0);
        ASSERT_EQ(TBinaryOrientation(in.data(), out.data(), 40, 40, 0, turned.params, turned.mode, turned.result,
                                     turned.table),
                  0);
        EXPECT_EQ(gHelperCalls.secondDiffThreshold, SecondDiffFor(c.orientation)) << "Sens " << c.sens;
        EXPECT_FALSE(gHelperCalls.kernelSwitch);
    }
}

TEST(PipelineFrame, PagesBelowNineFailWithAClearedOutput) {
    FakeHelper fake;
    Blocks b;
    std::vector<unsigned char> in(8 * 100, 128);
    // 100 rows of 8 pixels take one packed byte each for TBinary2 and 800 whole bytes for the
    // other variant. The 0xAA fill shows that a refused page still has its output cleared.
    std::vector<unsigned char> out(100, 0xAA);
    EXPECT_EQ(TBinary2(in.data(), out.data(), 100, 8, 0, b.params, b.mode, b.result, b.table), -1);
    EXPECT_EQ(out, std::vector<unsigned char>(100, 0));
    std::vector<unsigned char> bytes(8 * 100, 0xAA);
    EXPECT_EQ(TBinaryOrientation(in.data(), bytes.data(), 100, 8, 0, b.params, b.mode, b.result, b.table), -1);
    EXPECT_EQ(bytes, std::vector<unsigned char>(800, 0));
    // The refusal has to come before the edge step.
    EXPECT_EQ(gHelperCalls.edgeCalls, 0);
}

TEST(PipelineFrame, MarginOfThreeWorksOnA106By56PageFromExactly5000Bytes) {
    FakeHelper fake;
    Blocks b;
    // Exactly width x height bytes: nothing may be read or written beyond.
    unsigned char* in = static_cast<unsigned char*>(std::malloc(100 * 50));
    for (int i = 0; i < 5000; ++i) in[i] = static_cast<unsigned char>(i % 251);
    std::vector<unsigned char> out(13 * 50, 0);
    EXPECT_EQ(TBinary2(in, out.data(), 50, 100, 3, b.params, b.mode, b.result, b.table), 0);
    std::free(in);
    // 100 + 2 x 3 and 50 + 2 x 3: the helper works on the padded page, while the output keeps the
    // size of the page passed in.
    EXPECT_EQ(gHelperCalls.edgeSize.width, 106);
    EXPECT_EQ(gHelperCalls.edgeSize.height, 56);
    EXPECT_EQ(gHelperCalls.binarizeSize.height, 56);
    // The stand-in binarizes every pixel white: 100 bits set in each 13-byte row.
    for (int y = 0; y < 50; ++y) {
        for (int i = 0; i < 12; ++i) ASSERT_EQ(out[y * 13 + i], 0xFF);
        // 100 pixels take 12 full bytes and 4 bits. Pixels fill a byte from its high end, so the
        // last byte is 0xF0 with its unused low bits clear.
        ASSERT_EQ(out[y * 13 + 12], 0xF0);
    }
}

TEST(PipelineFrame, MarginRepeatsTheNearestPagePixel) {
    const std::vector<unsigned char> page = {1, 2, 3,  //
                                             4, 5, 6};
    WorkBuffer<unsigned char> padded = LayOutMargin(page.data(), 2, 3, 2);
    ASSERT_TRUE(padded);
    // Each corner pixel fills a 3 x 3 square, itself and two repeats outward on each axis; 2 x 3
    // grows to 6 x 7, the 42 bytes compared below.
    const std::vector<unsigned char> expected = {
        1, 1, 1, 2, 3, 3, 3,  //
        1, 1, 1, 2, 3, 3, 3,  //
        1, 1, 1, 2, 3, 3, 3,  //
        4, 4, 4, 5, 6, 6, 6,  //
        4, 4, 4, 5, 6, 6, 6,  //
        4, 4, 4, 5, 6, 6, 6,  //
    };
    EXPECT_EQ(std::vector<unsigned char>(padded.get(), padded.get() + 42), expected);
}

class PipelineWithPrimitives : public bintest::WithPrimitives {};

TEST_F(PipelineWithPrimitives, NineByNineRunsTheWholePipeline) {
    Blocks b;
    std::vector<unsigned char> in(81, 240);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x) in[y * 9 + x] = 10;
    // Nine pixels need two bytes a row, 18 in all. In the second byte only the top bit belongs to
    // a pixel; an untouched 0xAA would leave 0x2A under the mask and fail.
    std::vector<unsigned char> out(18, 0xAA);
    EXPECT_EQ(TBinary2(in.data(), out.data(), 9, 9, 0, b.params, b.mode, b.result, b.table), 0);
    // Bits beyond the ninth pixel of each row stay clear.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(out[y * 2 + 1] & 0x7F, 0);
}

// The orientation unit hands in the histogram of its crop: the bytes and the
// result block are those of the count, on crops at the edges; with a median
// pre-filter the count reads other pixels, so even a wrong histogram is
// ignored.
TEST_F(PipelineWithPrimitives, OrientationWithTheCropsHistogramGivesTheCountsResult) {
    struct Case {
        const char* name;
        int height, width;
        int paper, ink;
        int preFilter;  // median level in the mode word
    };
    const Case cases[] = {
        {"smallest", 9, 9, 240, 10, 0},        {"all ink", 40, 300, 0, 0, 0},
        {"all paper", 40, 300, 255, 255, 0},   {"text line", 40, 300, 235, 20, 0},
        {"tall line", 300, 41, 200, 60, 0},    {"median first", 40, 300, 235, 20, 1},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> crop = bintest::TextLineCrop(c.height, c.width, c.paper, c.ink);
        std::vector<uint32_t> hist(256, 0);
        // Every pixel is booked under value 0: the total is right but the distribution is not, so
        // a run that relied on it would work from a wholly black crop.
        if (c.preFilter != 0) hist[0] = static_cast<uint32_t>(crop.size());
        else
            for (unsigned char v : crop) ++hist[v];
        Blocks counted, handed;
        counted.mode = handed.mode = 7 | (c.preFilter << kModePreFilterShift);
        // Separate input copies keep the runs independent and let the last check confirm that both
        // leave the same pixels behind. With equal 0xAA fills, a byte that neither run writes
        // compares equal too.
        std::vector<unsigned char> countedIn = crop, handedIn = crop;
        std::vector<unsigned char> countedOut(crop.size(), 0xAA), handedOut(crop.size(), 0xAA);
        // The return code only has to match in both runs; it is not required to be 0.
        const int want = TBinaryOrientation(countedIn.data(), countedOut.data(), c.height, c.width, 0, counted.params,
                                            counted.mode, counted.result, counted.table);
        EXPECT_EQ(TBinaryOrientation(handedIn.data(), handedOut.data(), c.height, c.width, 0, handed.params,
                                     handed.mode, handed.result, handed.table, hist.data()),
                  want)
            << c.name;
        EXPECT_EQ(std::vector<int>(counted.result, counted.result + kResultCount),
                  std::vector<int>(handed.result, handed.result + kResultCount))
            << c.name;
        EXPECT_EQ(countedOut, handedOut) << c.name;
        EXPECT_EQ(countedIn, handedIn) << c.name;
    }
}

}  // namespace
