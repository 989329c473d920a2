// The analyses the library offers beside the pipeline: the stain-patch
// noise analysis and the two Laplacian sign filters.
#include "bin_params.h"
#include "device_param.h"
#include "laplacian_filters.h"
#include "pipeline.h"
#include "stain_noise_analysis.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace binarization;

class StainAnalysis : public bintest::WithPrimitives {};

// 10 x 10 specks on a grid inside one grid window: the analysis finds that
// window and reports it in page coordinates.
TEST_F(StainAnalysis, FindsTheWindowWhereTheSpecksGather) {
    const int h = 600, w = 600;
    std::vector<unsigned char> page(h * w, 230);
    for (int sy = 110; sy + 10 <= 250; sy += 20)
        for (int sx = 310; sx + 10 <= 450; sx += 20)
            for (int y = sy; y < sy + 10; ++y)
                for (int x = sx; x < sx + 10; ++x) page[y * w + x] = 30;
    const std::vector<unsigned char> before = page;
    int mode = 0, params[kParamCount] = {}, table[kKernelCount] = {};
    GetDeviceParam(&mode, params, table);
    int record[16] = {};
    ASSERT_EQ(intelligenceStainNoiseAnalyzeFunction(page.data(), h, w, 0, params, record, kBuiltInKernel), 0);
    EXPECT_EQ(record[5], 305);
    EXPECT_EQ(record[6], 105);
    EXPECT_EQ(record[7], 150);
    EXPECT_EQ(record[8], 150);
    EXPECT_GE(record[11], 0);
    EXPECT_LE(record[11], 63);
    EXPECT_EQ(page, before);
}

TEST(LaplacianFilters, SignOfTheResponseAroundABrightDot) {
    const int h = 9, w = 9;
    std::vector<unsigned char> src(h * w, 0), dst(h * w, 9);
    src[4 * w + 4] = 100;
    ASSERT_EQ(filter_imLaplacian(src.data(), dst.data(), h, w), 0);
    EXPECT_EQ(dst[4 * w + 4], 255);  // centre weight -128
    EXPECT_EQ(dst[2 * w + 2], 1);    // corner weight 46
    EXPECT_EQ(dst[0], 0);            // frame
    EXPECT_EQ(dst[4 * w + 1], 0);
    EXPECT_EQ(dst[3 * w + 6], 1);    // weight 32 seen from (6, 3)
}

TEST(LaplacianFilters, TwoBitCodesPackedMostSignificantFirst) {
    // Width 10: codes for columns 2 ... 9, four a word; the mask closes a
    // word after columns 5 and 9.
    const int h = 7, w = 10, n = 4;
    std::vector<unsigned char> src(h * w, 0), mask(w, 0);
    mask[5] = mask[9] = 15;
    src[3 * w + 3] = 100;
    int kernel[25] = {};
    kernel[12] = -1;  // centre: negative for a bright pixel
    kernel[13] = 1;   // right neighbour: positive left of a bright pixel
    std::vector<uint32_t> out(static_cast<std::size_t>(h) * 2, 0xFFFFFFFFu);
    ASSERT_EQ(FilterGaussLaplacianbitspc(src.data(), kernel, out.data(), h, w, n, mask.data()), 0);
    // Row 3: column 2 positive (1), column 3 negative (2), 4 and 5 zero.
    EXPECT_EQ(out[3 * 2 + 0], (1u << 6) | (2u << 4));
    EXPECT_EQ(out[3 * 2 + 1], 0u);
    for (int row : {0, 1, 5, 6}) EXPECT_EQ(out[row * 2] | out[row * 2 + 1], 0u) << row;
    EXPECT_EQ(FilterGaussLaplacianbitspc(src.data(), kernel, out.data(), h, w, 0, mask.data()), -1);
}

}  // namespace
