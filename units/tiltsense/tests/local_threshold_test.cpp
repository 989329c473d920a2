// The gray-to-binary helpers against direct window loops in 64 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "local_threshold.h"
#include "testkit/simd_levels.h"

namespace tiltsense {
namespace {

using Image = std::vector<unsigned char>;

// Sauvola's rule with the window sums taken directly: columns left+1..right,
// rows top+1..bottom, as the integral-image form reads them.
Image SauvolaReference(int w, int h, const Image& src, int radius, double k, int R) {
    Image dst(src.size(), 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int p = src[y * w + x];
            if (p >= 200) continue;
            int left = std::max(x - radius - 1, 0), top = std::max(y - radius - 1, 0);
            int right = std::min(x + radius, w - 1), bottom = std::min(y + radius, h - 1);
            int64_t sum = 0, squares = 0, area = int64_t(right - left) * (bottom - top);
            if (area <= 0) continue;  // an empty window never makes ink
            for (int yy = top + 1; yy <= bottom; ++yy)
                for (int xx = left + 1; xx <= right; ++xx) {
                    sum += src[yy * w + xx];
                    squares += int64_t(src[yy * w + xx]) * src[yy * w + xx];
                }
            int64_t m = sum / area, var = squares / area - m * m;
            double t = p - (1 - k) * m;
            if (t < 0 || t * t < (k * k / (double(R) * R)) * double(m) * m * var) dst[y * w + x] = 0;
        }
    return dst;
}

Image RandomPage(int w, int h, unsigned seed, int low, int high) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(low, high);
    Image img(size_t(w) * h);
    for (auto& v : img) v = static_cast<unsigned char>(level(rng));
    return img;
}

TEST(AdaptiveSauvola, EqualsDirectWindowsIncludingTheBorderQuirk) {
    const int w = 37, h = 23;
    Image src = RandomPage(w, h, 7, 0, 255);
    Image dst(src.size());
    ASSERT_EQ(0, AdaptiveSauvola_parallel(w, h, src.data(), dst.data(), 4, 0.1, 64));
    EXPECT_EQ(SauvolaReference(w, h, src, 4, 0.1, 64), dst);
}

TEST(AdaptiveSauvola, OwnColumnIsOutsideTheWindowAtTheLeftBorder) {
    // Column 0 is dark, the rest light: at x = 0 the window holds columns
    // 1..radius only, so the dark pixel is darker than its window mean.
    const int w = 8, h = 5;
    Image src(w * h, 190);
    for (int y = 0; y < h; ++y) src[y * w] = 100;
    Image dst(src.size());
    ASSERT_EQ(0, AdaptiveSauvola_parallel(w, h, src.data(), dst.data(), 2, 0.1, 64));
    EXPECT_EQ(SauvolaReference(w, h, src, 2, 0.1, 64), dst);
    EXPECT_EQ(0, dst[2 * w]);
}

TEST(AdaptiveSauvola, ConstantGrayAndLightPixelsAreNeverInk) {
    for (int level : {0, 60, 199, 200, 255}) {
        Image src(30 * 20, static_cast<unsigned char>(level)), dst(src.size());
        ASSERT_EQ(0, AdaptiveSauvola_parallel(30, 20, src.data(), dst.data(), 15, 0.1, 64));
        EXPECT_EQ(Image(src.size(), 255), dst) << "level " << level;
    }
    // Light pixels among dark ones stay paper.
    Image src = RandomPage(40, 40, 3, 0, 120);
    for (size_t i = 0; i < src.size(); i += 3) src[i] = 200;
    Image dst(src.size());
    ASSERT_EQ(0, AdaptiveSauvola_parallel(40, 40, src.data(), dst.data(), 5, 0.1, 64));
    for (size_t i = 0; i < src.size(); i += 3) EXPECT_EQ(255, dst[i]);
}

TEST(AdaptiveSauvola, LightPagesWithScatteredInkEqualDirectWindows) {
    // Runs of paper the threshold skips sixteen pixels at a time, broken at
    // every offset by pixels just under and at the paper level.
    for (int w : {16, 37, 64, 101}) {
        const int h = 29;
        Image src = RandomPage(w, h, 20 + w, 200, 255);
        std::mt19937 rng(w);
        for (int i = 0; i < w * h / 12; ++i) src[rng() % src.size()] = static_cast<unsigned char>(rng() % 201);
        Image dst(src.size());
        ASSERT_EQ(0, AdaptiveSauvola_parallel(w, h, src.data(), dst.data(), 6, 0.1, 64));
        EXPECT_EQ(SauvolaReference(w, h, src, 6, 0.1, 64), dst) << w;
        EXPECT_GT(std::count(dst.begin(), dst.end(), 0), 0) << w;
    }
}

TEST(AdaptiveSauvola, LargeWindowSumsStayExactThroughWrapAround) {
    // Radius 128: a window holds 257 x 257 pixels whose squares sum to just
    // under 2^32, while the integral images wrap many times over.
    const int w = 700, h = 300;
    Image src = RandomPage(w, h, 11, 235, 255);
    std::mt19937 rng(5);
    for (int i = 0; i < 400; ++i) src[rng() % src.size()] = static_cast<unsigned char>(rng() % 200);
    Image dst(src.size());
    ASSERT_EQ(0, AdaptiveSauvola_parallel(w, h, src.data(), dst.data(), 128, 0.1, 64));
    Image ref = SauvolaReference(w, h, src, 128, 0.1, 64);
    EXPECT_EQ(ref, dst);
    EXPECT_GT(std::count(dst.begin(), dst.end(), 0), 100);
}

// Each level against direct windows: widths around the eight-pixel steps
// and windows wider than the page, rows whose window is a single row, dark
// pages where most pixels take the test, and the largest window whose
// squares still fit the AVX2 copy's signed lanes beside the first that does
// not.
class AdaptiveSauvolaAtLevel : public testkit::AtSimdLevel {};

TEST_P(AdaptiveSauvolaAtLevel, EqualsDirectWindows) {
    struct Case {
        int w, h, radius, low, high, darkPixels;
    } cases[] = {
        {100, 40, 15, 0, 255, 0},   {101, 37, 15, 0, 199, 0}, {39, 33, 15, 0, 255, 0},  {32, 30, 15, 0, 255, 0},
        {47, 1, 3, 0, 255, 0},      {8, 9, 2, 0, 255, 0},     {1, 5, 0, 0, 255, 0},     {77, 25, 0, 0, 255, 0},
        {260, 200, 90, 240, 255, 300}, {262, 200, 91, 240, 255, 300},
    };
    for (const Case& c : cases) {
        Image src = RandomPage(c.w, c.h, unsigned(c.w * 31 + c.h), c.low, c.high);
        std::mt19937 rng(c.w);
        for (int i = 0; i < c.darkPixels; ++i) src[rng() % src.size()] = static_cast<unsigned char>(rng() % 200);
        Image dst(src.size());
        ASSERT_EQ(0, AdaptiveSauvola_parallel(c.w, c.h, src.data(), dst.data(), c.radius, 0.1, 64));
        EXPECT_EQ(SauvolaReference(c.w, c.h, src, c.radius, 0.1, 64), dst)
            << rowcode::SimdLevelName(GetParam()) << " " << c.w << " x " << c.h << " radius " << c.radius;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, AdaptiveSauvolaAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST(GlobalOtsu, SingleLevelGivesThresholdZero) {
    for (int level : {0, 90}) {
        Image src(50, static_cast<unsigned char>(level)), dst(50, 7);
        GlobalOtsu(10, 5, src.data(), dst.data());
        EXPECT_EQ(Image(50, level == 0 ? 0 : 255), dst);
    }
}

TEST(GlobalOtsu, SplitsTwoPopulations) {
    Image src = RandomPage(64, 64, 9, 20, 60);
    for (size_t i = 0; i < src.size(); i += 2) src[i] = static_cast<unsigned char>(180 + i % 40);
    Image dst(src.size());
    GlobalOtsu(64, 64, src.data(), dst.data());
    for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(src[i] <= 60 ? 0 : 255, dst[i]) << i;
}

TEST(MeanFilterImage, MeansNonZeroPixelsAndLeavesEmptyNeighbourhoods) {
    const int w = 60, h = 30;
    Image src(w * h, 0), dst(w * h, 77);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 5; ++x) src[y * w + x] = static_cast<unsigned char>(100 + 10 * x);
    ASSERT_EQ(0, MeanFilterImage(w, h, src.data(), dst.data()));
    EXPECT_EQ(120, dst[15 * w + 0]);  // mean of 100..140
    EXPECT_EQ(120, dst[15 * w + 10]);
    EXPECT_EQ(77, dst[15 * w + 15]);  // 21 x 21 of zeros: untouched
    EXPECT_EQ(77, dst[0 * w + 59]);
}

// AdaptiveSurface with the background passes and window means taken directly.
Image SurfaceReference(int w, int h, const Image& src, AdaptiveSurfaceParam prm) {
    auto meanFilter = [&](const Image& a, Image& b) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int64_t sum = 0, count = 0;
                for (int yy = std::max(y - 10, 0); yy <= std::min(y + 10, h - 1); ++yy)
                    for (int xx = std::max(x - 10, 0); xx <= std::min(x + 10, w - 1); ++xx)
                        if (a[yy * w + xx]) sum += a[yy * w + xx], ++count;
                if (count) b[y * w + x] = static_cast<unsigned char>(sum / count);
            }
    };
    Image a = src, b(src.size(), 255), dst(src.size());
    meanFilter(a, b);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < src.size(); ++i) a[i] = float(src[i]) < 0.9f * float(b[i]) ? 0 : src[i];
        meanFilter(a, b);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t sum = 0, n = 0;
            for (int yy = std::max(y - prm.radius, 0); yy <= std::min(y + prm.radius, h - 1); ++yy)
                for (int xx = std::max(x - prm.radius, 0); xx <= std::min(x + prm.radius, w - 1); ++xx)
                    sum += int(b[yy * w + xx]) - int(src[yy * w + xx]), ++n;
            float d = float(sum) / float(n);
            if (d < prm.minContrast) d = float(2 * prm.minContrast) - d;
            dst[y * w + x] = float(src[y * w + x]) < float(b[y * w + x]) - d * prm.factor ? 0 : 255;
        }
    return dst;
}

TEST(AdaptiveSurface, EqualsDirectWindowsAndRaisesLowContrast) {
    const int w = 48, h = 36;
    Image src = RandomPage(w, h, 21, 225, 245);
    for (int x = 6; x < 40; ++x)
        for (int y = 15; y < 19; ++y) src[y * w + x] = static_cast<unsigned char>(60 + x);
    for (int x = 10; x < 30; ++x) src[28 * w + x] = 205;  // faint mark
    Image dst(src.size());
    for (int minContrast : {0, 20}) {
        AdaptiveSurfaceParam prm{5, 1.0f, minContrast};
        ASSERT_EQ(0, AdaptiveSurface(w, h, src.data(), dst.data(), prm));
        EXPECT_EQ(SurfaceReference(w, h, src, prm), dst) << minContrast;
    }
    // Only the raised contrast keeps the paper texture and the faint mark
    // from turning to ink: a mean darkness of 5 counts as 35.
    AdaptiveSurfaceParam flat{5, 1.0f, 0}, raised{5, 1.0f, 20};
    Image withFlat(src.size()), withRaised(src.size());
    AdaptiveSurface(w, h, src.data(), withFlat.data(), flat);
    AdaptiveSurface(w, h, src.data(), withRaised.data(), raised);
    EXPECT_EQ(0, withFlat[28 * w + 20]);
    EXPECT_EQ(255, withRaised[28 * w + 20]);
    EXPECT_EQ(0, withRaised[16 * w + 20]);
}

TEST(AdaptiveSurface, AllZeroNeighbourhoodCountsAsWhitePaper) {
    // No non-zero pixel anywhere: the background stays 255 and the mean
    // darkness is 255, so the black field reads as paper, whatever the
    // buffers held before.
    for (unsigned char before : {0, 9, 255}) {
        Image src(25 * 25, 0), dst(src.size(), before);
        ASSERT_EQ(0, AdaptiveSurface(25, 25, src.data(), dst.data(), AdaptiveSurfaceParam{5, 1.0f, 20}));
        EXPECT_EQ(Image(src.size(), 255), dst);
    }
}

}  // namespace
}  // namespace tiltsense
