/*
 * Checks turning a bitmap by 90, 180 and 270 degrees, both through the CABitmap methods and
 * through the plain functions on ABITMAP records. Drawn examples fix the direction of each turn.
 * The parameterised tests then run at five pixel depths, driven by one table of turns and a
 * formula that says where each source pixel must land. They also cover clipped rectangles, row
 * padding and turning a bitmap into itself.
 */
#include "bitmap/abitmap.h"
#include "bitmap_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace abmp {
namespace {

using test::draw;
using test::Rows;
using test::text;

// Ten columns put the last two in a second byte, so the turns must cope with rows that do not end
// on a byte boundary. No turn maps the picture onto itself.
const Rows kTenByThree = {
    "##....#..#",
    "#.#......#",
    "...#.....#",
};

TEST(Rotate, QuarterTurnOfTheTenByThreeExample)
{
    CABitmap src;
    draw(src, kTenByThree);
    CABitmap dst;
    ASSERT_EQ(dst.rotate90(src), 0);
    EXPECT_EQ(text(dst), (Rows{".##", "..#", ".#.", "#..", "...", "...", "..#", "...", "...", "###"}));
    EXPECT_TRUE(dst.owns());
}

TEST(Rotate, ThreeQuarterTurnOfTheTenByThreeExample)
{
    CABitmap src;
    draw(src, kTenByThree);
    CABitmap dst;
    ASSERT_EQ(dst.rotate270(src), 0);
    EXPECT_EQ(text(dst), (Rows{"###", "...", "...", "#..", "...", "...", "..#", ".#.", "#..", "##."}));
}

TEST(Rotate, HalfTurnOfTheTenByThreeExample)
{
    CABitmap src;
    draw(src, kTenByThree);
    CABitmap dst;
    ASSERT_EQ(dst.rotate180(src), 0);
    EXPECT_EQ(text(dst), (Rows{"#.....#...", "#......#.#", "#..#....##"}));
}

TEST(Rotate, EightBitRectangleQuarterTurn)
{
    CABitmap src;
    ASSERT_EQ(src.alloc(5, 3, 8, 0), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            src.pset(x, y, static_cast<unsigned long>(16 * y + x));
    CABitmap dst;
    ASSERT_EQ(dst.rotate90(src, ARECT2{1, 0, 3, 2}), 0);
    ASSERT_EQ(dst.width(), 3);
    ASSERT_EQ(dst.height(), 3);
    // Clockwise: the first row is source column 1 read from the bottom up, (1,2), (1,1), (1,0), or
    // 33, 17, 1.
    const unsigned long expected[3][3] = {{33, 17, 1}, {34, 18, 2}, {35, 19, 3}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            unsigned long v = 0;
            dst.pget(x, y, v);
            EXPECT_EQ(v, expected[y][x]) << x << "," << y;
        }
}

TEST(Rotate, ThirtyTwoBitSourceIsRefused)
{
    uint8_t pixels[16] = {0};
    CABitmap src;
    src.set(2, 2, 32, 8, pixels);
    CABitmap dst;
    // Gives the destination pixels beforehand, so the null check below shows that a refused turn
    // empties it.
    ASSERT_EQ(dst.alloc(4, 4, 8, 0), 0);
    EXPECT_LT(dst.rotate90(src), 0);
    EXPECT_EQ(dst.pixels(), nullptr);
    EXPECT_LT(dst.rotate180(src), 0);
    EXPECT_LT(dst.rotate270(src), 0);
    ABITMAP in{};
    src.getABITMAP(in);
    ABITMAP out{};
    // A marker that the failing plain function must leave in place.
    out.width = 55;
    EXPECT_EQ(abmp_rotate90(&out, &in), nullptr);
    EXPECT_EQ(out.width, 55);
}

TEST(Rotate, RectangleOutsideTheBitmapGivesAnEmptyDestination)
{
    CABitmap src;
    draw(src, {"##", "##"});
    CABitmap dst;
    EXPECT_LT(dst.rotate90(src, ARECT2{-5, -5, -3, -3}), 0);
    EXPECT_EQ(dst.pixels(), nullptr);
}

// Reference: destination pixel of source (x, y) by the turn's formula.
struct Turn {
    const char* name;
    int (CABitmap::*op)(CABitmap const&, ARECT2 const&);
    uint8_t* (*plain)(ABITMAP*, ABITMAP const*);
    bool swaps;
};

// The rectangle must be the clipped one, since destination coordinates start at its corner. In the
// ten by three example, source (3,2) goes to (0,3) for 90 degrees, (6,0) for 180 and (2,6) for
// 270.
void place(Turn const& t, ARECT2 const& r, int x, int y, int& dx, int& dy)
{
    // The method is overloaded, so the cast names the overload to compare with.
    if (t.op == static_cast<int (CABitmap::*)(CABitmap const&, ARECT2 const&)>(&CABitmap::rotate90)) {
        dx = r.y2 - y;
        dy = x - r.x1;
    } else if (t.op == static_cast<int (CABitmap::*)(CABitmap const&, ARECT2 const&)>(&CABitmap::rotate180)) {
        dx = r.x2 - x;
        dy = r.y2 - y;
    } else {
        dx = y - r.y1;
        dy = r.x2 - x;
    }
}

const Turn kTurns[] = {
    {"90", &CABitmap::rotate90, &abmp_rotate90, true},
    {"180", &CABitmap::rotate180, &abmp_rotate180, false},
    {"270", &CABitmap::rotate270, &abmp_rotate270, true},
};

// Writes the whole buffer, row padding included, so pixels and padding are equally random.
void fillRandom(CABitmap& bmp, std::mt19937& rng)
{
    for (int64_t i = 0; i < bmp.size(); ++i)
        bmp.pixels()[i] = static_cast<uint8_t>(rng());
}

class RotateDepth : public ::testing::TestWithParam<int> {};

TEST_P(RotateDepth, EveryPixelLandsWhereTheTurnSendsIt)
{
    const int bpp = GetParam();
    std::mt19937 rng(1234 + bpp);
    for (int round = 0; round < 30; ++round) {
        const int w = 1 + static_cast<int>(rng() % 37);
        const int h = 1 + static_cast<int>(rng() % 23);
        CABitmap src;
        ASSERT_EQ(src.alloc(w, h, bpp, 0), 0);
        fillRandom(src, rng);  // padding too: it must not leak into the result
        // The first corner may be negative and the second past the edge, so the turn has to clip.
        // The pair may also come out reversed.
        ARECT2 r{static_cast<int>(rng() % w) - 2, static_cast<int>(rng() % h) - 1,
                 static_cast<int>(rng() % (w + 4)), static_cast<int>(rng() % (h + 3))};
        ARECT2 c;
        src.clip(c, r);
        // An empty rectangle makes a turn fail, while the checks below demand success, so such
        // rounds are skipped.
        if (c.x2 < c.x1 || c.y2 < c.y1)
            continue;
        const int W = c.x2 - c.x1 + 1;
        const int H = c.y2 - c.y1 + 1;
        for (Turn const& t : kTurns) {
            SCOPED_TRACE(t.name);
            CABitmap dst;
            ASSERT_EQ((dst.*t.op)(src, r), 0);
            ASSERT_EQ(dst.width(), t.swaps ? H : W);
            ASSERT_EQ(dst.height(), t.swaps ? W : H);
            ASSERT_EQ(dst.bitsPerPixel(), bpp);
            for (int y = c.y1; y <= c.y2; ++y)
                for (int x = c.x1; x <= c.x2; ++x) {
                    unsigned long want = 0, got = 0;
                    src.pget(x, y, want);
                    int dx = 0, dy = 0;
                    place(t, c, x, y, dx, dy);
                    ASSERT_EQ(dst.pget(dx, dy, got), 0);
                    // At 1 bit pget yields the pixel's mask within its byte, which changes with
                    // the column, so here only zero and nonzero are compared.
                    ASSERT_EQ(got != 0, want != 0) << x << "," << y;
                    if (bpp != 1) {
                        ASSERT_EQ(got, want) << x << "," << y;
                    } else if (want != 0) {
                        ASSERT_EQ(got, dst.m_on_mask[dx % 8]);  // the bit itself
                    }
                }
            if (bpp == 1 && dst.width() % 8 != 0) {
                // The unused low bits of the last byte: a width of 10 gives 0x3F.
                const uint8_t pad = static_cast<uint8_t>(0xFF >> (dst.width() % 8));
                for (int y = 0; y < dst.height(); ++y)
                    ASSERT_EQ(dst.row(y)[dst.bytesPerLine() - 1] & pad, 0) << "padding of row " << y;
            }
        }
    }
}

TEST_P(RotateDepth, PlainFormsTurnTheWholeBitmap)
{
    const int bpp = GetParam();
    std::mt19937 rng(99 + bpp);
    CABitmap src;
    ASSERT_EQ(src.alloc(13, 6, bpp, 0), 0);
    fillRandom(src, rng);
    ABITMAP in{};
    src.getABITMAP(in);
    for (Turn const& t : kTurns) {
        SCOPED_TRACE(t.name);
        ABITMAP out{};
        uint8_t* block = t.plain(&out, &in);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(out.pixels, block);
        CABitmap viaRecord;
        viaRecord.set(out);
        CABitmap viaClass;
        ASSERT_EQ((viaClass.*t.op)(src, src.whole()), 0);
        ASSERT_EQ(out.bpl, viaClass.bytesPerLine());
        ASSERT_EQ(out.size, viaClass.size());
        // The comparison covers the padding as well, so both forms must fill it alike.
        EXPECT_EQ(0, std::memcmp(block, viaClass.pixels(), static_cast<size_t>(out.size)));
        viaRecord.Free();
        // The caller owns the returned block and frees it here, so viaRecord must not have
        // released it.
        std::free(block);
    }
}

TEST_P(RotateDepth, FourQuarterTurnsGiveTheSourceBack)
{
    const int bpp = GetParam();
    std::mt19937 rng(7 + bpp);
    CABitmap src;
    ASSERT_EQ(src.alloc(11, 5, bpp, 0), 0);
    fillRandom(src, rng);
    CABitmap work(src);
    // Source and destination are the same object, so the old pixels must stay readable until the
    // turned ones are complete. The size goes from 11 x 5 to 5 x 11 and back, twice.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(work.rotate90(work), 0);  // turning a bitmap into itself is allowed
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) {
            unsigned long a = 0, b = 0;
            src.pget(x, y, a);
            work.pget(x, y, b);
            // Compared by pixel because the source's random padding does not survive. The columns
            // match again, so even 1-bit mask values are equal.
            ASSERT_EQ(a, b);
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, RotateDepth, ::testing::Values(1, 4, 8, 16, 24));

}  // namespace
}  // namespace abmp
