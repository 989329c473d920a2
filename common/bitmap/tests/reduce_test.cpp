/*
 * Checks shrinking by 2, 4 or 8 through n_small and abmp_n_small, the lookup tables that squeeze a
 * byte's bit groups, and the affine resampling of abmp_linear_trans. Drawn bitmaps fix the edge
 * cases by hand, while the random reduction test compares each destination pixel with a slow
 * reference computed from its source block. Resampling cases pass a coefficient array and compare
 * the whole destination picture.
 */
#include "bitmap/abitmap.h"
#include "bitmap/transform.h"
#include "bitmap/bit_tables.h"
#include "bitmap_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace abmp {
namespace {

using test::black;
using test::draw;
using test::Rows;
using test::text;

TEST(Reduce, ThreeByThreeByTwoInEitherMode)
{
    CABitmap src;
    draw(src, {"#.#", "...", "..#"});
    CABitmap any;
    ASSERT_EQ(any.n_small(src, 2, 1), 0);
    EXPECT_EQ(text(any), (Rows{"##", ".#"}));
    CABitmap all;
    // The lower right block holds one real pixel, black, but its missing column counts as white,
    // so the AND mode gives white.
    ASSERT_EQ(all.n_small(src, 2, 2), 0);
    EXPECT_EQ(text(all), (Rows{"..", ".."}));
}

TEST(Reduce, UnsupportedFactorFailsAndLeavesTheBitmapEmpty)
{
    CABitmap src;
    draw(src, {"#.#", "...", "..#"});
    CABitmap dst;
    draw(dst, {"#"});
    // The destination's earlier pixel is dropped on failure, not kept.
    EXPECT_EQ(dst.n_small(src, 3, 1), -1);
    EXPECT_EQ(dst.pixels(), nullptr);
    ABITMAP in{};
    src.getABITMAP(in);
    ABITMAP out{};
    // 31 is a marker: on failure the plain function returns null and must not have touched the
    // caller's record.
    out.width = 31;
    EXPECT_EQ(abmp_n_small(&out, &in, 3, 1), nullptr);
    EXPECT_EQ(out.width, 31);
}

TEST(Reduce, UnknownModeGivesAWhiteBitmap)
{
    CABitmap src;
    draw(src, {"####", "####"});
    CABitmap dst;
    // An unknown mode is not an error: the call succeeds and the size is still reduced, here from
    // 4 x 2 to 2 x 1.
    ASSERT_EQ(dst.n_small(src, 2, 7), 0);
    EXPECT_EQ(text(dst), (Rows{".."}));
}

TEST(Reduce, AllBlackBlockSurvivesTheAndMode)
{
    CABitmap src;
    draw(src, {"##..##", "##..#.", "......"});
    CABitmap dst;
    ASSERT_EQ(dst.n_small(src, 2, 2), 0);
    // The last row stands alone: its pairs decide by themselves.
    EXPECT_EQ(text(dst), (Rows{"#..", "..."}));
}

// Reference: dest (X, Y) from the block n*X..n*X+n-1 by the rows that exist;
// columns past the width are white.
bool reference(CABitmap const& src, int n, int mode, int X, int Y)
{
    if (mode == 3)
        return black(src, n * X, n * Y);
    // By 8 there is no AND mode, so mode 2 falls back to the OR result.
    const bool all = mode == 2 && n != 8;
    bool anyBlack = false;
    bool allBlack = true;
    // Rows past the height are skipped, but columns past the width take part as white. With n = 2
    // and w = 3, block X = 1 covers columns 2 and 3, and column 3 makes the AND result white.
    for (int y = n * Y; y < n * Y + n && y < src.height(); ++y)
        for (int x = n * X; x < n * X + n; ++x) {
            const bool b = x < src.width() && black(src, x, y);
            anyBlack = anyBlack || b;
            allBlack = allBlack && b;
        }
    return all ? allBlack : anyBlack;
}

struct ReduceCase {
    int n;
    int mode;
};

void PrintTo(ReduceCase const& c, std::ostream* os) { *os << "n " << c.n << " mode " << c.mode; }

class ReduceRandom : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(ReduceRandom, EveryPixelMatchesItsBlock)
{
    const ReduceCase c = GetParam();
    // Each factor and mode pair gets its own repeatable sequence.
    std::mt19937 rng(c.n * 10 + c.mode);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(rng() % 70);
        const int h = 1 + static_cast<int>(rng() % 30);
        // Up to two spare bytes a row, so the code cannot derive the source stride from the width.
        const int extra = static_cast<int>(rng() % 3);
        CABitmap src;
        // Dense pages exercise the AND mode; random padding must read as white.
        test::randomBits(src, w, h, round % 2 ? 0.85 : 0.3, rng, (w + 7) / 8 + extra);
        CABitmap dst;
        ASSERT_EQ(dst.n_small(src, c.n, c.mode), 0);
        ASSERT_EQ(dst.width(), (w + c.n - 1) / c.n);
        ASSERT_EQ(dst.height(), (h + c.n - 1) / c.n);
        ASSERT_EQ(dst.bytesPerLine(), (dst.width() + 7) / 8);
        for (int Y = 0; Y < dst.height(); ++Y) {
            for (int X = 0; X < dst.width(); ++X)
                ASSERT_EQ(black(dst, X, Y), reference(src, c.n, c.mode, X, Y))
                    << "w " << w << " h " << h << " at " << X << "," << Y;
            if (dst.width() % 8 != 0) {
                // Unused low bits of the last byte must be zero: a width of 13 leaves three, mask
                // 0x07.
                ASSERT_EQ(dst.row(Y)[dst.bytesPerLine() - 1] & (0xFF >> (dst.width() % 8)), 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, ReduceRandom,
                         ::testing::Values(ReduceCase{2, 1}, ReduceCase{2, 2}, ReduceCase{2, 3},
                                           ReduceCase{4, 1}, ReduceCase{4, 2}, ReduceCase{4, 3},
                                           ReduceCase{8, 1}, ReduceCase{8, 2}, ReduceCase{8, 3}));

TEST(Reduce, ByEightTheAndModeIsTheOrMode)
{
    std::mt19937 rng(5);
    CABitmap src;
    // At such a low density a true AND over 64 pixels would come out almost entirely white, so
    // equal pictures show that the OR is used.
    test::randomBits(src, 61, 19, 0.05, rng);
    CABitmap a, b;
    ASSERT_EQ(a.n_small(src, 8, 1), 0);
    ASSERT_EQ(b.n_small(src, 8, 2), 0);
    EXPECT_EQ(text(a), text(b));
}

TEST(Reduce, PlainFormReturnsTheCallersBuffer)
{
    CABitmap src;
    draw(src, {"#...#...", "........"});
    ABITMAP in{};
    src.getABITMAP(in);
    ABITMAP out{};
    uint8_t* block = abmp_n_small(&out, &in, 4, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(out.pixels, block);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 1);
    EXPECT_EQ(out.bpp, 1);
    // Both 4-pixel blocks hold a black pixel, giving the top two bits. The two existing rows form
    // the single destination row.
    EXPECT_EQ(block[0], 0xC0);
    std::free(block);
}

TEST(ReduceTables, PairsAndQuadruplesFromTheHighBit)
{
    // Each bit pair of the index becomes one result bit, order kept: 0x41 is 01 00 00 01, so OR
    // gives 1001 and AND gives 0000. The quadruple tables do the same with the two halves of the
    // byte.
    EXPECT_EQ(or_table2[0x80], 0x8);
    EXPECT_EQ(or_table2[0x41], 0x9);
    EXPECT_EQ(and_table2[0xC3], 0x9);
    EXPECT_EQ(and_table2[0x41], 0x0);
    EXPECT_EQ(or_table4[0x10], 0x2);
    EXPECT_EQ(or_table4[0x01], 0x1);
    EXPECT_EQ(and_table4[0xF7], 0x2);
    EXPECT_EQ(and_table4[0xFF], 0x3);
}

struct ShiftCase {
    double e;
    Rows expected;
};

void PrintTo(ShiftCase const& c, std::ostream* os) { *os << "e " << c.e; }

class LinearTrans : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(LinearTrans, TakesTheNearestSourcePixel)
{
    CABitmap src;
    draw(src, {"#..#.##", ".#....#"});
    CABitmap dst;
    ASSERT_EQ(dst.alloc(src), 0);
    dst.donot();  // the resampling must clear what was there
    // The source column is X - e + 0.5 rounded down, the source row Y.
    const double coef[6] = {1, 0, 0, 1, GetParam().e, 0};
    abmp_linear_trans(dst, src, coef);
    EXPECT_EQ(text(dst), GetParam().expected);
}

// A shift of 0.4 gives X + 0.1 and stays on column X, while 0.6 gives X - 0.1 and takes column X -
// 1. Column 0 then falls outside the source and turns white, as the last column does for -1.0.
INSTANTIATE_TEST_SUITE_P(Shifts, LinearTrans,
                         ::testing::Values(ShiftCase{0.4, {"#..#.##", ".#....#"}},
                                           ShiftCase{0.6, {".#..#.#", "..#...."}},
                                           ShiftCase{-1.0, {"..#.##.", "#....#."}}));

TEST(LinearTrans, HalfScaleAndTransposeFollowTheCoefficients)
{
    CABitmap src;
    draw(src, {"#.#.", "....", "..#.", "...."});
    CABitmap dst;
    ASSERT_EQ(dst.alloc(2, 2, 1, 0), 0);
    // Destination (X, Y) reads source (2X, 2Y), so (1, 1) takes the black pixel at (2, 2).
    const double half[6] = {2, 0, 0, 2, 0, 0};
    abmp_linear_trans(dst, src, half);
    EXPECT_EQ(text(dst), (Rows{"##", ".#"}));

    CABitmap t;
    draw(t, {"##..", "....", "#...", "...."});
    CABitmap out;
    ASSERT_EQ(out.alloc(4, 4, 1, 0), 0);
    // Destination (X, Y) reads source (Y, X): the black pixel at (0, 2) moves to (2, 0).
    const double transpose[6] = {0, 1, 1, 0, 0, 0};
    abmp_linear_trans(out, t, transpose);
    EXPECT_EQ(text(out), (Rows{"#.#.", "#...", "....", "...."}));
}

}  // namespace
}  // namespace abmp
