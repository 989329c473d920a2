/*
 * Checks the conversion between a 1-bit row and a list of colour-change positions, and the pair
 * mizo_horu and mizo_umeru, which blank the bits beside a rectangle and put them back. Drawn rows
 * show the exact list format; random rows then go through bit2run and run2bit and must come back
 * unchanged inside the range and white outside it.
 */
#include "bitmap/runlist.h"
#include "bitmap_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace abmp {
namespace {

using test::draw;
using test::Rows;
using test::text;

// Black at 2..4, 9, 11..17, 24, 25 and 30.
const char* const kRow = "..###....#.#######......##....#.";

struct RunCase {
    int x0;
    int x1;
    std::vector<short> expected;
};

void PrintTo(RunCase const& c, std::ostream* os) { *os << c.x0 << ".." << c.x1; }

class Bit2Run : public ::testing::TestWithParam<RunCase> {};

TEST_P(Bit2Run, ListsTheColourChanges)
{
    CABitmap bmp;
    draw(bmp, {kRow});
    const RunCase c = GetParam();
    // x1 - x0 + 5 is the longest list: for a single black pixel, 4..4, it is 4, 4, 5, -1, -1. The
    // filler 777 exposes entries that were never written.
    std::vector<short> runs(static_cast<size_t>(c.x1 - c.x0) + 5, 777);
    bit2run(bmp.row(0), c.x0, c.x1, runs.data());
    ASSERT_LE(c.expected.size(), runs.size());
    runs.resize(c.expected.size());
    EXPECT_EQ(runs, c.expected);
}

// Entries alternate between the start of a white run and the start of a black one, white first. A
// range starting on black therefore repeats x0, an empty white run, as in 3, 3, 5. The list closes
// with x1 + 1 and two -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Bit2Run,
    ::testing::Values(RunCase{0, 30, {0, 2, 5, 9, 10, 11, 18, 24, 26, 30, 31, -1, -1}},
                      RunCase{3, 30, {3, 3, 5, 9, 10, 11, 18, 24, 26, 30, 31, -1, -1}},
                      RunCase{4, 4, {4, 4, 5, -1, -1}},
                      RunCase{5, 8, {5, 9, -1, -1}},
                      RunCase{12, 15, {12, 12, 16, -1, -1}}));

TEST(Run2Bit, RebuildsTheRowFromItsList)
{
    CABitmap src;
    draw(src, {kRow});
    std::vector<short> runs(35);
    bit2run(src.row(0), 0, 30, runs.data());
    CABitmap dst;
    draw(dst, {"................................"});
    run2bit(dst.row(0), runs.data());
    EXPECT_EQ(text(dst), (Rows{"..###....#.#######......##....#."}));
}

TEST(Run2Bit, KeepsOtherBitsAndStopsAtTheEnd)
{
    CABitmap dst;
    draw(dst, {"#..............#"});
    // The closing 14 stands where a black run would start, but the -1 after it means nothing is
    // drawn there.
    const short runs[] = {3, 3, 5, 8, 9, 14, -1, -1};  // last run white, closed by x1 + 1
    run2bit(dst.row(0), runs);
    EXPECT_EQ(text(dst), (Rows{"#..##...#......#"}));
}

TEST(RunList, RoundTripOnRandomRows)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        const int w = 1 + static_cast<int>(rng() % 100);
        CABitmap src;
        // Densities run from 0 to 1, so wholly white and wholly black rows occur as well.
        test::randomBits(src, w, 1, (round % 5) * 0.25, rng);
        const int x0 = static_cast<int>(rng() % w);
        const int x1 = x0 + static_cast<int>(rng() % (w - x0));
        std::vector<short> runs(static_cast<size_t>(x1 - x0) + 5);
        bit2run(src.row(0), x0, x1, runs.data());
        CABitmap dst;
        ASSERT_EQ(dst.alloc(w, 1, 1, 0), 0);
        run2bit(dst.row(0), runs.data());
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(test::black(dst, x, 0), x >= x0 && x <= x1 && test::black(src, x, 0)) << x;
    }
}

TEST(Groove, MasksTheEdgeBytesAndRestoresThem)
{
    CABitmap bmp;
    draw(bmp, {"################"});
    unsigned char save[2];
    // Columns 2 to 5 stay and the rest of their byte is cleared; the next byte is not touched.
    mizo_horu(bmp, 2, 0, 5, 0, save);
    EXPECT_EQ(text(bmp), (Rows{"..####..########"}));
    mizo_umeru(bmp, 2, 0, 5, 0, save);
    EXPECT_EQ(text(bmp), (Rows{"################"}));
}

TEST(Groove, SeveralRowsAndBytesAreRestoredExactly)
{
    CABitmap bmp;
    draw(bmp, {"########################", "#.#.#.#.#.#.#.#.#.#.#.#.", "########################"});
    CABitmap before(bmp);
    // Two saved bytes, the left and right edge, for each of the two rows.
    std::vector<unsigned char> save(4);
    mizo_horu(bmp, 3, 1, 20, 2, save.data());
    EXPECT_EQ(text(bmp), (Rows{"########################", "....#.#.#.#.#.#.#.#.#...",
                               "...##################..."}));
    // Needs the same rectangle as the call that filled the save buffer.
    mizo_umeru(bmp, 3, 1, 20, 2, save.data());
    EXPECT_EQ(text(bmp), text(before));
}

}  // namespace
}  // namespace abmp
