/*
 * Checks the fringe filler and the two binarizing calls against results worked out by hand or by a
 * plain formula. The fringe tests draw the covered cells as text or probe single samples.
 * BinarizeTo8u is compared with the rule src * count >= sum at the plain and AVX2 levels, on data
 * crowded around the turning point. The BinarizeTo8uCombined tests run on the BoundStandIn
 * fixture, apart from one that releases the binding first and expects a refusal.
 */
#include "binarize.h"
#include "fringe.h"
#include "helper_test_support.h"

#include "testkit/simd_levels.h"

#include <algorithm>
#include <random>

namespace {

using namespace helpertest;

// Which cells of a width x height buffer the fringe covers.
std::vector<std::string> FringeMap(int width, int height) {
    const int step = width + 3;  // the filler must keep to the width
    std::vector<Ipp8u> bytes(static_cast<size_t>(step) * height, 0);
    EXPECT_TRUE(helper::FillFringe(bytes.data(), step, width, height));
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        // The three columns past the width are drawn too, so a write beyond the row shows up as a
        // '#'.
        for (int x = 0; x < step; ++x) row += bytes[static_cast<size_t>(y) * step + x] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Four columns at each side are covered in the inner rows, so width 10 leaves columns 4 and 5 open
// and width 12 leaves 4 to 7. With 9 rows only row 4 is inner.
TEST(FillFringe, FrameOfFourPixels) {
    EXPECT_EQ(FringeMap(10, 9), (std::vector<std::string>{
                                    "##########...", "##########...", "##########...", "##########...",
                                    "####..####...", "##########...", "##########...", "##########...",
                                    "##########..."}));
    // Below 9 rows every row is whole.
    EXPECT_EQ(FringeMap(10, 5), std::vector<std::string>(5, "##########..."));
    // Narrow buffers keep their columns inside the row.
    EXPECT_EQ(FringeMap(3, 10)[5], "###...");
    EXPECT_EQ(FringeMap(12, 12)[6], "####....####...");
}

TEST(FillFringe, SixteenBitWritesTheValue) {
    std::vector<Ipp16s> buffer(10 * 12, 0);
    // The step is in bytes: 20 for ten 16-bit samples. In row 6, column 3 ends the left margin, 4
    // is open and 6 begins the right margin.
    ASSERT_TRUE(helper::FillFringe(buffer.data(), 20, 10, 12, -3));
    EXPECT_EQ(buffer[0], -3);
    EXPECT_EQ(buffer[6 * 10 + 3], -3);
    EXPECT_EQ(buffer[6 * 10 + 4], 0);
    EXPECT_EQ(buffer[6 * 10 + 6], -3);
    EXPECT_EQ(buffer[11 * 10 + 5], -3);
}

// Three rows or no columns are refused, and the 8-bit buffer must come back unchanged.
TEST(FillFringe, RefusesWhatItCannotFrame) {
    std::vector<Ipp8u> bytes(64, 0);
    EXPECT_FALSE(helper::FillFringe(bytes.data(), 8, 8, 3));
    EXPECT_FALSE(helper::FillFringe(bytes.data(), 8, 0, 8));
    EXPECT_EQ(bytes, std::vector<Ipp8u>(64, 0));
    std::vector<Ipp16s> wide(64, 0);
    EXPECT_FALSE(helper::FillFringe(wide.data(), 16, 8, 3, 1));
}

TEST(BinarizeTo8u, ComparesWithoutDividing) {
    // The products are 30, 30, 0 and 0 against sums 30, 31, 0 and -1, so only the second fails. A
    // count of 0 needs no special case, as nothing is divided.
    const Ipp8u src[4] = {10, 10, 0, 255};
    const Ipp16s sum[4] = {30, 31, 0, -1};
    const Ipp8u count[4] = {3, 3, 5, 0};
    Ipp8u dst[4] = {9, 9, 9, 9};
    IppiSize size{4, 1};
    helper::BinarizeTo8u(src, 4, sum, 8, count, 4, dst, 4, &size);
    EXPECT_EQ(std::vector<Ipp8u>(dst, dst + 4), (std::vector<Ipp8u>{1, 0, 1, 1}));
}

// The comparison at each level against its rule, on widths around the
// vector steps, with sums over the whole 16-bit range (negative ones too)
// and counts over the whole byte range, extremes included.
class BinarizeTo8uLevels : public testkit::AtSimdLevel {};

TEST_P(BinarizeTo8uLevels, FollowsTheRuleOverTheWholeRange) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), wide(-32768, 32767);
    for (int width : {1, 7, 8, 15, 16, 17, 31, 32, 33, 70}) {
        const int height = 3;
        const size_t n = static_cast<size_t>(width) * height;
        std::vector<Ipp8u> src(n), count(n), dst(n, 9);
        std::vector<Ipp16s> sum(n);
        for (size_t i = 0; i < n; ++i) {
            // 255 * 255 is 65025, above the largest 16-bit sum, so a product cut to 16 signed bits
            // would compare wrongly.
            src[i] = static_cast<Ipp8u>(i % 5 == 0 ? 255 : byte(rng));
            count[i] = static_cast<Ipp8u>(i % 7 == 0 ? 255 : byte(rng));
            // Mostly near the products, where the comparison turns.
            const int near = src[i] * count[i] + byte(rng) % 5 - 2;
            // Every third sum is drawn from the whole range; the others lie within 2 of the
            // product, clamped to what 16 bits hold.
            sum[i] = static_cast<Ipp16s>(i % 3 == 0 ? wide(rng) : std::clamp(near, -32768, 32767));
        }
        sum[0] = -32768;
        sum[n - 1] = 32767;
        IppiSize size{width, height};
        helper::BinarizeTo8u(src.data(), width, sum.data(), 2 * width, count.data(), width, dst.data(), width, &size);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(dst[i], src[i] * count[i] >= sum[i] ? 1 : 0) << "width " << width << ", index " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BinarizeTo8uLevels,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

class Combined : public BoundStandIn {};

TEST_F(Combined, NoEdgesGivesTheFixedThreshold) {
    std::mt19937 rng(5);
    Page src = RandomPage(rng, 30, 40);
    Page edge(30, 40), thr(30, 40), out(30, 40, 0xAA);
    IppiSize size{30, 40};
    // Both budgets must give the same image, so the budget may not show in the result; the 0xAA
    // fill exposes a pixel left unwritten.
    for (int budget : {0, 1 << 20}) {
        ASSERT_EQ(helper::BinarizeTo8uCombined(src.data(), 30, edge.data(), thr.data(), 100, &size, budget,
                                               out.data(), 30),
                  1);
        for (size_t i = 0; i < src.pixels.size(); ++i) ASSERT_EQ(out.pixels[i], src.pixels[i] >= 100 ? 1 : 0) << i;
    }
}

TEST_F(Combined, OneEdgeGivesItsOwnThreshold) {
    Page src(20, 20, 90), edge(20, 20), thr(20, 20), out(20, 20);
    // The one edge contributes sum 80 and count 1 to pixels up to two away, so there 90 passes and
    // 79 fails. Pixels out of its reach fall back to 200.
    edge.at(10, 10) = 1;
    thr.at(10, 10) = 80;
    src.at(11, 10) = 79;
    IppiSize size{20, 20};
    ASSERT_EQ(helper::BinarizeTo8uCombined(src.data(), 20, edge.data(), thr.data(), 200, &size, 1 << 20,
                                           out.data(), 20),
              1);
    EXPECT_EQ(out.at(9, 9), 1);    // 90 >= 80
    EXPECT_EQ(out.at(11, 10), 0);  // 79 < 80
    EXPECT_EQ(out.at(10, 10), 0);  // its own window holds no edge: 90 < 200
    EXPECT_EQ(out.at(13, 10), 0);  // out of reach: 90 < 200
}

TEST_F(Combined, RefusesUnusableShapes) {
    Page src(16, 16), edge(16, 16), thr(16, 16), out(16, 16, 0xAA);
    // In turn: too few rows, no columns, a zero step, no rows, and a width above the step.
    const struct {
        IppiSize size;
        int step;
    } cases[] = {{{16, 3}, 16}, {{0, 16}, 16}, {{16, 16}, 0}, {{16, 0}, 16}, {{17, 16}, 16}};
    for (const auto& c : cases) {
        IppiSize size = c.size;
        EXPECT_EQ(helper::BinarizeTo8uCombined(src.data(), c.step, edge.data(), thr.data(), 1, &size, 1 << 20,
                                               out.data(), 16),
                  0)
            << c.size.width << "x" << c.size.height << " step " << c.step;
    }
    IppiSize size{16, 16};
    EXPECT_EQ(helper::BinarizeTo8uCombined(src.data(), 16, edge.data(), nullptr, 1, &size, 1 << 20, out.data(), 16),
              0);
}

TEST_F(Combined, FailingPrimitiveFails) {
    Page src(16, 16), edge(16, 16), thr(16, 16), out(16, 16);
    IppiSize size{16, 16};
    SetFault(kThresholdFails);
    EXPECT_EQ(
        helper::BinarizeTo8uCombined(src.data(), 16, edge.data(), thr.data(), 1, &size, 0, out.data(), 16), 0);
}

TEST(CombinedUnbound, RefusesToRun) {
    // An earlier test in the same process may have left the primitives bound.
    helper::FreeI3ipShare();
    Page src(16, 16), out(16, 16);
    IppiSize size{16, 16};
    EXPECT_EQ(helper::BinarizeTo8uCombined(src.data(), 16, src.data(), src.data(), 1, &size, 0, out.data(), 16), 0);
}

}  // namespace
