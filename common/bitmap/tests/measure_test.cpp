/*
 * Checks the measuring methods of CABitmap: colour-change counts along a row or column,
 * black-pixel projections, totals and bounding boxes. Small drawn bitmaps, with '#' for black and
 * '.' for white, pin down edge cases by hand-counted results. A randomised test then compares
 * proj, CountBit and gaisetu with a pixel loop that takes its limits from clip, so its
 * expectations hold only as long as clip is right.
 */
#include "bitmap/abitmap.h"
#include "bitmap_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace abmp {
namespace {

using test::black;
using test::draw;

struct CrossCase {
    int x1;
    int x2;
    int expected;
};

// googletest finds this overload by argument-dependent lookup and prints a failing case as, say,
// 2..9 instead of raw bytes.
void PrintTo(CrossCase const& c, std::ostream* os) { *os << c.x1 << ".." << c.x2; }

class CrossX : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossX, CountsWhiteToBlackTransitions)
{
    CABitmap bmp;
    draw(bmp, {"##..###.#.", ".........."});
    const CrossCase c = GetParam();
    EXPECT_EQ(bmp.cross_x(c.x1, c.x2, 0), c.expected);
}

// The pixel before the range counts as white, so a black first pixel is a transition: 0..9 meets
// runs at 0, 4 and 8, and 5..6 starts inside a run yet gives 1. The reversed range 7..3 gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, CrossX,
                         ::testing::Values(CrossCase{0, 9, 3}, CrossCase{2, 9, 2},
                                           CrossCase{7, 3, 0}, CrossCase{5, 6, 1}));

TEST(CrossY, CountsDownAColumn)
{
    CABitmap bmp;
    draw(bmp, {"#.", "#.", "..", "#.", "..", "#."});
    // The arguments are first row, last row and column. Starting at row 1, inside the first run,
    // still counts that run.
    EXPECT_EQ(bmp.cross_y(0, 5, 0), 3);
    EXPECT_EQ(bmp.cross_y(1, 5, 0), 3);
    EXPECT_EQ(bmp.cross_y(2, 4, 0), 1);
    EXPECT_EQ(bmp.cross_y(0, 5, 1), 0);
    EXPECT_EQ(bmp.cross_y(4, 2, 0), 0);
}

TEST(Gaisetu, EmptyRectangleGivesBackTheClippedInput)
{
    CABitmap bmp;
    draw(bmp, {"..........", "....#.....", ".........."});
    ARECT2 out{};
    // The rectangle is cut to 5..9 by 0..2; the one black pixel, at x = 4, lies just left of it.
    EXPECT_EQ(bmp.gaisetu(out, ARECT2{5, -4, 30, 30}), 0);
    EXPECT_EQ(out.x1, 5);
    EXPECT_EQ(out.y1, 0);
    EXPECT_EQ(out.x2, 9);
    EXPECT_EQ(out.y2, 2);
}

TEST(Gaisetu, RectangleRightOfTheBitmapExaminesOnlyTheTopLeftPixel)
{
    CABitmap bmp;
    draw(bmp, {"#....#....", ".........."});
    ARECT2 out{};
    EXPECT_EQ(bmp.gaisetu(out, ARECT2{12, 0, 20, 3}), 1);
    EXPECT_EQ(out.x1, 0);
    EXPECT_EQ(out.x2, 0);
    EXPECT_EQ(out.y2, 0);
    CABitmap other;
    draw(other, {".....#....", ".........."});
    EXPECT_EQ(other.gaisetu(out, ARECT2{12, 0, 20, 3}), 0);
}

TEST(Gaisetu, BoxOfScatteredPixelsAcrossBytes)
{
    CABitmap bmp;
    draw(bmp, {"....................", "...........#........", "..#.................",
               "..............#.....", "...................."});
    ARECT2 out{};
    // Left comes from (2,2), top from (11,1), right and bottom from (14,3), so a scan that stops
    // at the first black pixel or row fails.
    ASSERT_EQ(bmp.gaisetu(out), 1);
    EXPECT_EQ(out.x1, 2);
    EXPECT_EQ(out.y1, 1);
    EXPECT_EQ(out.x2, 14);
    EXPECT_EQ(out.y2, 3);
    // Pixels beside the rectangle in the same bytes do not count.
    ASSERT_EQ(bmp.gaisetu(out, ARECT2{3, 0, 13, 4}), 1);
    EXPECT_EQ(out.x1, 11);
    EXPECT_EQ(out.y1, 1);
    EXPECT_EQ(out.x2, 11);
    EXPECT_EQ(out.y2, 1);
}

// Every measurement against a plain pixel walk, on random pages and rectangles.
TEST(Measure, ProjectionsCountsAndBoxesMatchAPixelWalk)
{
    std::mt19937 rng(77);
    // Marks entries proj must leave alone; no real count comes near it, since a page has at most
    // 50 columns and 20 rows.
    constexpr unsigned short kUntouched = 0xBEEF;
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + static_cast<int>(rng() % 50);
        const int h = 1 + static_cast<int>(rng() % 20);
        CABitmap bmp;
        test::randomBits(bmp, w, h, (round % 4) * 0.1, rng);
        // Corners run from -2 to past the far edges and may come out reversed, so clipping and
        // empty rectangles are exercised too.
        const ARECT2 r{static_cast<int>(rng() % (w + 2)) - 2, static_cast<int>(rng() % (h + 2)) - 2,
                       static_cast<int>(rng() % (w + 4)), static_cast<int>(rng() % (h + 4))};
        ARECT2 c;
        bmp.clip(c, r);
        std::vector<unsigned short> px(w, kUntouched), py(h, kUntouched);
        bmp.proj(px.data(), py.data(), r);
        std::vector<int> wantX(w, -1), wantY(h, -1);
        int64_t total = 0;
        // Starts inside out, so that the first black pixel sets all four sides.
        ARECT2 box{w, h, -1, -1};
        if (c.x1 <= c.x2 && c.y1 <= c.y2) {
            for (int x = c.x1; x <= c.x2; ++x)
                wantX[x] = 0;
            for (int y = c.y1; y <= c.y2; ++y)
                wantY[y] = 0;
            for (int y = c.y1; y <= c.y2; ++y)
                for (int x = c.x1; x <= c.x2; ++x)
                    if (black(bmp, x, y)) {
                        ++wantX[x];
                        ++wantY[y];
                        ++total;
                        box = ARECT2{std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x),
                                     std::max(box.y2, y)};
                    }
        }
        // -1 means the column lies outside the clipped rectangle, where proj must not write even a
        // zero.
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(px[x], wantX[x] < 0 ? kUntouched : wantX[x]) << "column " << x;
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(py[y], wantY[y] < 0 ? kUntouched : wantY[y]) << "row " << y;
        ASSERT_EQ(bmp.CountBit(r), total);
        ARECT2 out{};
        const int found = bmp.gaisetu(out, r);
        ASSERT_EQ(found, total > 0 ? 1 : 0);
        // With no black pixel found, gaisetu hands back the clipped rectangle, even an empty one.
        const ARECT2 want = total > 0 ? box : c;
        ASSERT_EQ(out.x1, want.x1);
        ASSERT_EQ(out.y1, want.y1);
        ASSERT_EQ(out.x2, want.x2);
        ASSERT_EQ(out.y2, want.y2);
    }
}

TEST(Measure, WholeBitmapForms)
{
    CABitmap bmp;
    draw(bmp, {"#.#.#.#.#", ".........", "########."});
    std::vector<unsigned short> px(9), py(3);
    bmp.proj(px.data(), py.data());
    EXPECT_EQ(px, (std::vector<unsigned short>{2, 1, 2, 1, 2, 1, 2, 1, 1}));
    EXPECT_EQ(py, (std::vector<unsigned short>{5, 0, 8}));
    std::vector<unsigned short> qx(9), qy(3);
    bmp.proj_x(qx.data());
    bmp.proj_y(qy.data());
    EXPECT_EQ(qx, px);
    EXPECT_EQ(qy, py);
    EXPECT_EQ(bmp.CountBit(), 13);
}

}  // namespace
}  // namespace abmp
