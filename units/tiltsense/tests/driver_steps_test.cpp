// The page-direction driver's steps on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "driver_steps.h"
#include "testkit/simd_levels.h"

namespace tiltsense {
namespace {

// 6 above 300 dpi; else one more per 750 pixels of the short side, at most 3,
// which also decides for a page without a resolution.
TEST(DriverSteps, DecimateRateAsTable) {
    struct Case {
        int dpi, w, h, rate;
    };
    for (const Case& c : {Case{300, 2480, 3508, 3}, Case{300, 1748, 2480, 3}, Case{300, 1400, 2000, 2},
                          Case{400, 2480, 3508, 6}, Case{400, 3307, 4677, 6}, Case{600, 4960, 7016, 6},
                          Case{1200, 9920, 14032, 6}, Case{301, 10, 10, 6}, Case{300, 10, 10, 1},
                          Case{350, 2894, 4093, 6}, Case{200, 1654, 2339, 3}, Case{200, 1165, 1654, 2},
                          Case{250, 2067, 2923, 3}, Case{150, 1240, 1754, 2}, Case{150, 700, 900, 1},
                          Case{150, 800, 900, 2}, Case{150, 900, 700, 1}, Case{150, 750, 900, 1},
                          Case{150, 751, 900, 2}, Case{200, 1500, 2000, 2}, Case{200, 1501, 2000, 3},
                          Case{100, 827, 1169, 2}, Case{40, 800, 900, 2}, Case{0, 2480, 3508, 3},
                          Case{-1, 800, 900, 2}, Case{300, 0, 3508, 0}, Case{300, 2480, 0, 0},
                          Case{600, 0, 10, 0}})
        EXPECT_EQ(get_decimate_rate_size(c.dpi, c.w, c.h), c.rate) << c.dpi << " " << c.w << "x" << c.h;
}

TEST(DriverSteps, DecimationSamplesEveryStepAndCopiesThePage) {
    std::vector<unsigned char> src(8 * 6);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char> copy(7 * 6), dst(3 * 2);
    // Width 7 within a stride of 8.
    ASSERT_EQ(img_decimate_integer_fast_padding(src.data(), copy.data(), 7, 6, 8, dst.data(), 3, 2, 0), 0);
    EXPECT_EQ(copy[7], src[8]);
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst[1], src[2]);
    EXPECT_EQ(dst[3], src[2 * 8]);
}

// Each level against direct sampling: reductions by three (sixteen samples
// a step at avx2) on widths around that step and rows wider than the page,
// and another reduction.
class DecimationAtLevel : public testkit::AtSimdLevel {};

TEST_P(DecimationAtLevel, SamplesEveryStep) {
    for (int step : {3, 2}) {
        for (int dw : {1, 3, 4, 15, 16, 17, 33, 50}) {
            // A few columns past the last sample, fewer than one per sample.
            const int w = dw * step + (dw - 1) / 2, h = 2 * step + 1, stride = w + 5, dh = h / step;
            std::vector<unsigned char> src(static_cast<size_t>(stride) * h);
            for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 31 + i / 7);
            std::vector<unsigned char> dst(static_cast<size_t>(dw) * dh + 1, 0xA5);
            ASSERT_EQ(img_decimate_integer_fast_padding(src.data(), nullptr, w, h, stride, dst.data(), dw, dh, 0), 0);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x)
                    ASSERT_EQ(dst[static_cast<size_t>(y) * dw + x],
                              src[static_cast<size_t>(y) * step * stride + static_cast<size_t>(x) * step])
                        << rowcode::SimdLevelName(GetParam()) << " step " << step << " width " << dw << " at " << x
                        << "," << y;
            EXPECT_EQ(dst.back(), 0xA5) << "step " << step << " width " << dw;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DecimationAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST(DriverSteps, DensityOfVerticalStripes) {
    // 70 x 70: blocks of 10 x 10; ink on every even column of the page.
    std::vector<unsigned char> page(70 * 70, 255);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; x += 2) page[y * 70 + x] = 0;
    double d = 0;
    texture_background_detection_density(page.data(), nullptr, 70, 70, d);
    // Columns bx*10+1 .. bx*10+9 hold ink at the 4 even ones with paper on the left: 4 x 10 rows per block.
    EXPECT_DOUBLE_EQ(d, 40.0 / 100.0);
    std::vector<unsigned char> blank(70 * 70, 255);
    texture_background_detection_density(blank.data(), nullptr, 70, 70, d);
    EXPECT_DOUBLE_EQ(d, 0.0);
}

TEST(DriverSteps, DensityEqualsDirectEdgeCounts) {
    // Sizes whose blocks are no multiple of the vector width.
    for (int size : {70, 93, 150}) {
        std::mt19937 rng(size);
        std::vector<unsigned char> page(size_t(size) * size);
        for (auto& v : page) v = rng() % 5 == 0 ? 0 : 255;
        const int bw = size / 7, bh = size / 7;
        double sum = 0;
        for (int by = 1; by <= 5; ++by)
            for (int bx = 1; bx <= 5; ++bx) {
                long across = 0, down = 0;
                for (int y = by * bh; y < (by + 1) * bh; ++y)
                    for (int x = bx * bw + 1; x < (bx + 1) * bw; ++x)
                        if (page[y * size + x] == 0 && page[y * size + x - 1] != 0) ++across;
                for (int y = by * bh + 1; y < (by + 1) * bh; ++y)
                    for (int x = bx * bw; x < (bx + 1) * bw; ++x)
                        if (page[y * size + x] == 0 && page[(y - 1) * size + x] != 0) ++down;
                const double area = double(bw) * bh;
                sum += std::max(across / area, down / area);
            }
        double d = -1;
        texture_background_detection_density(page.data(), nullptr, size, size, d);
        EXPECT_EQ(sum / 25.0, d) << size;
    }
}

TEST(DriverSteps, VarianceAndSmoothing) {
    std::vector<unsigned char> gray = {10, 20, 30, 40}, none(4, 0), all(4, 1);
    EXPECT_EQ(cal_variance(gray.data(), none.data(), 2, 2), INT_MAX);
    EXPECT_EQ(cal_variance(gray.data(), all.data(), 2, 2), 125);
    std::vector<unsigned char> src(5 * 2, 90), dst(5 * 2, 7);
    smoothing(dst.data(), src.data(), 5, 2);
    for (unsigned char v : dst) EXPECT_EQ(v, 7);
    std::vector<unsigned char> s3 = {0, 0, 0, 9, 18, 27, 0, 0, 0}, d3(9, 5);
    smoothing(d3.data(), s3.data(), 3, 3);
    EXPECT_EQ(d3[4], 6);
    EXPECT_EQ(d3[0], 5);
}

TEST(DriverSteps, ModeLanguageMergesPairsAndTakesTheLowestOnTies) {
    int h[25] = {};
    EXPECT_EQ(calc_mode_language(h, 1), -1);
    h[1] = 3;
    h[3] = 2;
    h[9] = 2;
    h[7] = 3;
    EXPECT_EQ(calc_mode_language(h, 0), 1);  // 1 and 7 tie: the lower index
    EXPECT_EQ(calc_mode_language(h, 1), 2);  // 2 + 3 + 9 = 4 beats 0 + 1 = 3 and 7 = 3
    EXPECT_EQ(h[0], 3);
    EXPECT_EQ(h[1], 0);
    EXPECT_EQ(h[9], 0);
    EXPECT_EQ(h[7], 3);
}

TEST(DriverSteps, SaveTLImgDrawsDottedOutlinesScaledByTheRate) {
    // A horizontal line (0,0)-(5,3) at rate 2 becomes the box (0,0)-(10,6):
    // every fourth pixel along each edge, and all four corners.
    const int w = 14, h = 9;
    std::vector<unsigned char> page(size_t(w) * h, 255);
    TEXTLINE line{};
    line.rect = tagRECT{0, 0, 5, 3};
    SaveTLImg(page.data(), w, h, &line, 1, nullptr, 0, nullptr, 0, 2);
    const char* expected[] = {
        "#...#...#.#...",
        "..............",
        "..............",
        "..............",
        "#.........#...",
        "..............",
        "#...#...#.#...",
        "..............",
        "..............",
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(page[size_t(y) * w + x], expected[y][x] == '#' ? 0 : 255) << x << "," << y;

    // Vertical lines and line images are drawn too; a box reaching past the
    // page is clipped.
    std::fill(page.begin(), page.end(), 255);
    TEXTLINE vertical{};
    vertical.rect = tagRECT{12, 0, 20, 20};
    TEXT_IMAGE image{};
    image.rect = tagRECT{1, 1, 1, 1};
    SaveTLImg(page.data(), w, h, nullptr, 0, &vertical, 1, &image, 1, 1);
    EXPECT_EQ(page[12], 0);
    EXPECT_EQ(page[size_t(4) * w + 12], 0);
    EXPECT_EQ(page[size_t(1) * w + 1], 0);
    EXPECT_EQ(std::count(page.begin(), page.end(), 0), 3 + 1);
}

}  // namespace
}  // namespace tiltsense
