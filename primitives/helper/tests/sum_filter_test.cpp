/*
 * Checks the two filters that replace a pixel by the sum of its 24 neighbours in a 5 x 5 window.
 * The 8-bit form wraps its sums and then replaces small values over the whole area, margin
 * included; the 16-bit form keeps full sums and leaves the margin alone. Random pages are compared
 * with a direct summation, and small fixed cases pin down the margin and the failure results. The
 * last suite compares the vector code with the plain code, buffer for buffer.
 */
#include "helper_test_support.h"
#include "sum_filter.h"

#include "testkit/simd_levels.h"

namespace {

using namespace helpertest;

class SumFilter : public BoundStandIn {};

// The caller must keep (x, y) two pixels inside the page, as Computed tells, because nothing is
// checked here. The largest sum, 24 * 255 = 6120, fits 16 bits.
int NeighbourSum(const Page& src, int x, int y) {
    int sum = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (dx != 0 || dy != 0) sum += src.at(x + dx, y + dy);
        }
    }
    return sum;
}

// Below 5 columns or rows no pixel qualifies: at width 4, x would have to be at least 2 and at
// most 1.
bool Computed(const Page& src, int x, int y) {
    return x >= 2 && y >= 2 && x <= src.width - 3 && y <= src.height - 3;
}

TEST_F(SumFilter, EightBitEqualsTheDirectSum) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        int width = std::uniform_int_distribution<int>(1, 40)(rng);
        int height = std::uniform_int_distribution<int>(1, 40)(rng);
        Page src = RandomPage(rng, width, height);
        // Half the pages hold only 0 and 1, so their sums stop at 24 and never wrap; the others
        // exercise the wrap.
        if (trial % 2 == 0) {
            for (auto& v : src.pixels) v &= 1;
        }
        // The destination starts with random content, so the test can tell that the margin keeps
        // its old values.
        Page before = RandomPage(rng, width, height);
        Page dst = before;
        IppiSize size{width, height};
        const Ipp8u value = static_cast<Ipp8u>(rng() % 256);
        ASSERT_EQ(helper::SumFilter8u(src.data(), width, dst.data(), width, &size, value), 1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int expected = Computed(src, x, y) ? NeighbourSum(src, x, y) % 256 : before.at(x, y);
                // The replacement follows the wrap and covers the margin as well. A sum of 300 is
                // stored as 44, but 257 wraps to 1 and becomes `value`, as does an old margin
                // pixel of 0 or 1.
                if (expected <= 1) expected = value;
                ASSERT_EQ(dst.at(x, y), expected) << trial << ": " << x << "," << y;
            }
        }
    }
}

TEST_F(SumFilter, SixteenBitEqualsTheDirectSum) {
    std::mt19937 rng(12);
    for (int trial = 0; trial < 40; ++trial) {
        int width = std::uniform_int_distribution<int>(1, 40)(rng);
        int height = std::uniform_int_distribution<int>(1, 40)(rng);
        Page src = RandomPage(rng, width, height);
        // Blank pages make every computed sum 0, which the replacement by 99 needs.
        if (trial % 3 == 0) std::fill(src.pixels.begin(), src.pixels.end(), 0);
        std::vector<Ipp16s> dst(static_cast<size_t>(width) * height, -7);
        IppiSize size{width, height};
        ASSERT_EQ(helper::SumFilter8u16s(src.data(), width, dst.data(), 2 * width, &size, 99), 1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int expected = -7;
                if (Computed(src, x, y)) {
                    expected = NeighbourSum(src, x, y);
                    // Only a sum of 0 is replaced here, so 1 stays 1, unlike in the 8-bit form.
                    // The margin keeps its -7 although that is below 1.
                    if (expected < 1) expected = 99;
                }
                ASSERT_EQ(dst[static_cast<size_t>(y) * width + x], expected) << trial << ": " << x << "," << y;
            }
        }
    }
}

// Windows holding both pixels have their centre in columns 4 ... 7 and rows 4 ... 8 and sum to 2.
// The two set pixels see only each other, so their sum of 1 is replaced by 9, like the sums of
// windows that hold one pixel or none.
TEST_F(SumFilter, TwoSetPixelsSideBySide) {
    Page src(12, 12);
    src.at(5, 6) = 1;
    src.at(6, 6) = 1;
    Page dst(12, 12, 0);
    IppiSize size{12, 12};
    ASSERT_EQ(helper::SumFilter8u(src.data(), 12, dst.data(), 12, &size, 9), 1);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // A set pixel does not count itself.
            bool holdsBoth = Computed(src, x, y) && std::abs(y - 6) <= 2 && x >= 4 && x <= 7 &&
                             src.at(x, y) == 0;
            EXPECT_EQ(dst.at(x, y), holdsBoth ? 2 : 9) << x << "," << y;
        }
    }
}

// With 4 rows there is no computable pixel, yet both calls succeed. The 16-bit buffer stays
// untouched, while in the 8-bit one only the 2 at (3, 1) is large enough to survive.
TEST_F(SumFilter, FewerThanFiveRows) {
    Page src(10, 4, 1);
    std::vector<Ipp16s> wide(40, 5);
    IppiSize size{10, 4};
    EXPECT_EQ(helper::SumFilter8u16s(src.data(), 10, wide.data(), 20, &size, 99), 1);
    EXPECT_EQ(wide, std::vector<Ipp16s>(40, 5));
    // The 8-bit variant still replaces the small values.
    Page dst(10, 4, 0);
    dst.at(3, 1) = 2;
    EXPECT_EQ(helper::SumFilter8u(src.data(), 10, dst.data(), 10, &size, 7), 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.at(x, y), x == 3 && y == 1 ? 2 : 7);
    }
}

TEST_F(SumFilter, FailingThresholdPrimitiveFails) {
    Page src(10, 10), dst(10, 10);
    IppiSize size{10, 10};
    SetFault(kThresholdFails);
    EXPECT_EQ(helper::SumFilter8u(src.data(), 10, dst.data(), 10, &size, 1), 0);
    // The fault is cleared so that the next failure can come only from the empty width.
    SetFault(0);
    IppiSize empty{0, 10};
    EXPECT_EQ(helper::SumFilter8u(src.data(), 10, dst.data(), 10, &empty, 1), 0);
}

// Both filters at each level with a copy against the plain code: random
// pages (and 0/1 ones, whose 8-bit sums stay below 256) of widths around the
// vector sizes, with row steps wider than the rows.
class SumFilterLevels : public testkit::AtSimdLevelOf<BoundStandIn> {};

TEST_P(SumFilterLevels, GivesThePlainSums) {
    std::mt19937 rng(31);
    // The widths sit on and beside multiples of 16, where a vector loop hands over to its
    // remainder; 5 is the smallest width with a computed column.
    for (int width : {5, 6, 15, 16, 17, 31, 32, 33, 64, 65, 130}) {
        for (int height : {5, 6, 13}) {
            for (bool binary : {false, true}) {
                // The page is generated at the full step, so the three bytes after each row hold
                // picture data and not zeros.
                const int step = width + 3;
                Page src = RandomPage(rng, step, height);
                if (binary) {
                    for (auto& v : src.pixels) v &= 1;
                }
                auto run = [&] {
                    // Each run starts from freshly filled buffers. Whole buffers are compared, so
                    // a write into the row padding that the plain code does not make shows up as a
                    // difference.
                    std::vector<Ipp8u> narrow(static_cast<size_t>(step) * height, 0xA5);
                    std::vector<Ipp16s> wide(static_cast<size_t>(step) * height, -7);
                    IppiSize size{width, height};
                    EXPECT_EQ(helper::SumFilter8u(src.data(), step, narrow.data(), step, &size, 3), 1);
                    EXPECT_EQ(helper::SumFilter8u16s(src.data(), step, wide.data(), 2 * step, &size, 99), 1);
                    return std::make_pair(narrow, wide);
                };
                const auto plain = testkit::AtPlainLevel(run);
                ASSERT_TRUE(run() == plain) << width << " x " << height << (binary ? ", 0/1" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SumFilterLevels, testkit::SimdLevels({rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

}  // namespace
