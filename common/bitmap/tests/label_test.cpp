/*
 * Checks the labelling of 8-connected black components by comparing bounding boxes with hand-drawn
 * shapes and with two slower reference algorithms. boxesOf turns a result into a vector, so one
 * comparison covers the number, order and extent of the labels. floodFill is the reference for
 * rectangles that fit one pass; bandedReference cuts larger ones into bands and calls floodFill on
 * each band. Several tests also compare the bitmap's bytes before and after, since labelling must
 * leave the source unchanged. Plain LBL_DATA results are released by a free call that matches the
 * labelling call.
 */
#include "bitmap/label.h"
#include "bitmap_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace abmp {
namespace {

using test::black;
using test::draw;
using test::Rows;

// Corners are inclusive, so a single pixel has x1 == x2 and y1 == y2.
struct Box {
    int x1, y1, x2, y2;
    bool operator==(Box const& o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};

std::ostream& operator<<(std::ostream& os, Box const& b)
{
    return os << "{" << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2 << "}";
}

std::vector<Box> boxesOf(LBL_DATA const& d)
{
    std::vector<Box> out;
    // Entry 0 is a blank placeholder and labels start at 1, so the array has count + 1 entries and
    // label i lands at index i - 1 of the result.
    for (int64_t i = 1; i <= d.count; ++i) {
        KRECT const& k = d.labels[i];
        EXPECT_EQ(k.label, i);
        out.push_back(Box{k.x1, k.y1, k.x2, k.y2});
    }
    return out;
}

int64_t largestOf(std::vector<Box> const& boxes)
{
    int64_t best = 0;
    // The size of a box is its packed 1-bit byte count: the width x2 - x1 + 1 rounded up to bytes,
    // times the height. A box {0, 0, 41, 1} is 42 wide, so (41 + 8) / 8 = 6 bytes times 2 rows
    // gives 12.
    for (Box const& b : boxes)
        best = std::max<int64_t>(best, static_cast<int64_t>((b.x2 - b.x1 + 8) / 8) * (b.y2 - b.y1 + 1));
    return best;
}

void expectEntryZeroIsBlank(LBL_DATA const& d)
{
    KRECT zero{};
    EXPECT_EQ(std::memcmp(&d.labels[0], &zero, sizeof zero), 0);
}

// Reference: 8-connected flood fill of rows ya..yb and columns x1..x2, the
// components ordered by their first pixel in reading order.
std::vector<Box> floodFill(CABitmap const& bmp, int x1, int ya, int x2, int yb)
{
    const int w = x2 - x1 + 1;
    const int h = yb - ya + 1;
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    std::vector<Box> out;
    std::vector<std::pair<int, int>> stack;
    for (int y = ya; y <= yb; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (!black(bmp, x, y) || seen[(y - ya) * w + (x - x1)])
                continue;
            Box b{x, y, x, y};
            // Pixels are marked when pushed, not when popped, so no pixel enters the stack twice.
            seen[(y - ya) * w + (x - x1)] = 1;
            stack.push_back({x, y});
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                b = Box{std::min(b.x1, cx), std::min(b.y1, cy), std::max(b.x2, cx), std::max(b.y2, cy)};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        // Pixels outside the range don't connect anything, so a component joined
                        // only through them comes out as several boxes.
                        if (nx < x1 || nx > x2 || ny < ya || ny > yb)
                            continue;
                        char& s = seen[(ny - ya) * w + (nx - x1)];
                        if (!s && black(bmp, nx, ny)) {
                            s = 1;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            out.push_back(b);
        }
    return out;
}

// Reference of the bands: a band ends before the row at which more than T
// provisional labels exist; the next band starts again at its last row. A
// run opens a provisional label when no black pixel of the row above (inside
// the band) touches it.
std::vector<Box> bandedReference(CABitmap const& bmp, ARECT2 const& r)
{
    // pairs is the largest number of runs a row can hold, with black and white pixels alternating:
    // 201 for width 401.
    const long pairs = (r.x2 - r.x1 + 2) / 2;
    const long m = std::min<long>(pairs * ((r.y2 - r.y1 + 2) / 2 + 1), 64000);
    // The count is tested before a row is scanned, so one row's worst case is held back. For 401
    // by 700 pixels, 201 * 351 = 70551 is capped to m = 64000, and the threshold is 64000 - 201 =
    // 63799.
    const long threshold = m - pairs;
    std::vector<Box> all;
    int start = r.y1;
    while (true) {
        long count = 0;
        int y = start;
        for (; y <= r.y2; ++y) {
            if (y > start && count > threshold)
                break;
            for (int x = r.x1; x <= r.x2; ++x) {
                // Goes on only at the first pixel of a run; the inner loop then finds its end e.
                if (!black(bmp, x, y) || (x > r.x1 && black(bmp, x - 1, y)))
                    continue;
                int e = x;
                while (e + 1 <= r.x2 && black(bmp, e + 1, y))
                    ++e;
                bool touched = false;
                // The range reaches one pixel past both ends of the run, because diagonal contact
                // counts. In the first row of a band the loop is skipped, so each run there opens
                // a label even if the previous band has black above it.
                for (int q = std::max(r.x1, x - 1); y > start && q <= std::min(r.x2, e + 1); ++q)
                    touched = touched || black(bmp, q, y - 1);
                if (!touched)
                    ++count;
            }
        }
        const int last = y <= r.y2 ? y - 1 : r.y2;
        // Filling the band alone means that a component crossing a band border gives one box per
        // band.
        std::vector<Box> band = floodFill(bmp, r.x1, start, r.x2, last);
        all.insert(all.end(), band.begin(), band.end());
        if (y > r.y2)
            return all;
        // The last row is scanned again as the first row of the next band, so components lying in
        // that row are reported twice.
        start = last;
    }
}

struct Shape {
    const char* name;
    Rows rows;
    std::vector<Box> expected;
};

void PrintTo(Shape const& c, std::ostream* os) { *os << c.name; }

class LabelShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(LabelShapes, GivesTheComponentsInReadingOrder)
{
    CABitmap bmp;
    draw(bmp, GetParam().rows);
    CLbl_data data;
    ASSERT_EQ(lbl_main2(bmp, data), 0);
    // Vector equality also checks the order, which follows the first pixel of each component in
    // reading order.
    EXPECT_EQ(boxesOf(data), GetParam().expected);
    EXPECT_EQ(data.count, static_cast<int64_t>(GetParam().expected.size()));
    EXPECT_EQ(data.largest, largestOf(GetParam().expected));
    EXPECT_EQ(data.x1, 0);
    EXPECT_EQ(data.y1, 0);
    EXPECT_EQ(data.x2, bmp.width() - 1);
    EXPECT_EQ(data.y2, bmp.height() - 1);
    EXPECT_EQ(data.reserved, 0);
    expectEntryZeroIsBlank(data);
}

// In UWithInnerShape the boxes overlap although the shapes never touch: the outer one starts at
// (0, 0), and the inner one starts at (4, 0) and widens left to x = 2 in row 2. The U and the
// three arms begin as separate runs that a later row joins, so their provisional labels must merge
// into one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelShapes,
    ::testing::Values(
        Shape{"FallingDiagonal", {"#...", ".#..", "..#.", "...#"}, {{0, 0, 3, 3}}},
        Shape{"RisingDiagonal", {"...#", "..#.", ".#..", "#..."}, {{0, 0, 3, 3}}},
        Shape{"SquaresAndBar", {"##..##", "##..##", "......", "..##.."},
              {{0, 0, 1, 1}, {4, 0, 5, 1}, {2, 3, 3, 3}}},
        Shape{"U", {"#....#", "#....#", "#....#", "######"}, {{0, 0, 5, 3}}},
        Shape{"UWithInnerShape", {"#...#.#", "#...#.#", "#.###.#", "#.....#", "#######"},
              {{0, 0, 6, 4}, {2, 0, 4, 2}}},
        Shape{"RunOfForty", {"........................................##", "##########################################"},
              {{0, 0, 41, 1}}},
        Shape{"NestedMergesOfThreeArms", {"#.#.#", "#.#.#", "#####"}, {{0, 0, 4, 2}}},
        Shape{"TouchingOnlyAtCorners", {"#.#", ".#.", "#.#"}, {{0, 0, 2, 2}}},
        Shape{"GapOfOneIsTwoLabels", {"#.#", "#.#"}, {{0, 0, 0, 1}, {2, 0, 2, 1}}},
        Shape{"AllWhite", {"....", "...."}, {}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Label, SingleRunOfFortyIsOneProvisionalLabel)
{
    CABitmap bmp;
    draw(bmp, {std::string(40, '#')});
    const int height = 1;
    // groove needs two bytes per row, one for each edge column, hence 2 for a height of 1.
    std::vector<unsigned char> groove(2), bytes(2 * (bmp.bytesPerLine() + 1));
    std::vector<unsigned short> flags(height + 2, 0), rows(2 * (bmp.bytesPerLine() + 1) * 8);
    // Labels start at 1, so a limit of 99 goes with arrays of 100 entries.
    std::vector<unsigned short> table(100);
    std::vector<x1y1x2y2> boxes(100);
    flags[1] = 1;
    int start = 0;
    long provisional = -1, labels = -1;
    EXPECT_EQ(lbefs_xy(bmp, 0, 0, 39, 0, &start, &provisional, &labels, bytes.data(), rows.data(),
                       flags.data(), table.data(), boxes.data(), 99, groove.data()),
              0);
    // The run spans five bytes and must still open one label, not one per byte.
    EXPECT_EQ(provisional, 1);
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(boxes[1].x1, 0);
    EXPECT_EQ(boxes[1].x2, 39);
}

TEST(Label, AllWhiteRectangleStillHasTheZeroEntry)
{
    CABitmap bmp;
    draw(bmp, {"........", "........"});
    LBL_DATA data;
    // Filled with junk to prove that the call sets the record itself and doesn't depend on earlier
    // contents.
    std::memset(&data, 0x5A, sizeof data);
    ASSERT_EQ(lbl_main2(bmp, data), 0);
    EXPECT_EQ(data.count, 0);
    EXPECT_EQ(data.largest, 0);
    ASSERT_NE(data.labels, nullptr);
    expectEntryZeroIsBlank(data);
    // The label array exists even with no components, so the result has to be freed. Freeing also
    // clears the other fields: x2 was 7 before.
    EXPECT_EQ(lbl_free(&data), 0);
    EXPECT_EQ(data.labels, nullptr);
    EXPECT_EQ(data.x2, 0);
}

TEST(Label, PixelsBesideTheRectangleAreIgnoredAndRestored)
{
    Rows rows(8, "########");
    rows[3] = "##...###";
    CABitmap bmp;
    draw(bmp, rows);
    CABitmap before(bmp);
    CLbl_data data;
    // Columns 0..1 and 5..7 join the upper and lower halves in the full bitmap. Inside columns
    // 2..4 the white part of row 3 separates them, so two boxes are expected.
    ASSERT_EQ(lbl_main2(bmp, data, ARECT2{2, 0, 4, 7}), 0);
    EXPECT_EQ(boxesOf(data), (std::vector<Box>{{2, 0, 4, 2}, {2, 4, 4, 7}}));
    for (Box const& b : boxesOf(data)) {
        EXPECT_GE(b.x1, 2);
        EXPECT_LE(b.x2, 4);
    }
    EXPECT_EQ(std::memcmp(bmp.pixels(), before.pixels(), static_cast<size_t>(bmp.size())), 0);
    EXPECT_EQ(data.x1, 2);
    EXPECT_EQ(data.x2, 4);
}

TEST(Label, ImgMono2LabelSetsOnlyLabelsAndCount)
{
    CABitmap bmp;
    draw(bmp, {"#..#", "....", ".##."});
    LBL_DATA data{};
    // Distinct values show that these five fields pass through the call unchanged; the free call
    // below does clear them.
    data.x1 = 11;
    data.y1 = 12;
    data.x2 = 13;
    data.y2 = 14;
    data.largest = 15;
    ASSERT_EQ(img_mono2label(bmp.pixels(), bmp.bytesPerLine(), bmp.width(), bmp.height(), 0, 0, 3, 2,
                             &data),
              0);
    EXPECT_EQ(data.x1, 11);
    EXPECT_EQ(data.y1, 12);
    EXPECT_EQ(data.x2, 13);
    EXPECT_EQ(data.y2, 14);
    EXPECT_EQ(data.largest, 15);
    EXPECT_EQ(data.count, 3);
    EXPECT_EQ(boxesOf(data), (std::vector<Box>{{0, 0, 0, 0}, {3, 0, 3, 0}, {1, 2, 2, 2}}));
    EXPECT_EQ(img_mono2label_free(&data), 0);
    EXPECT_EQ(data.labels, nullptr);
    EXPECT_EQ(data.x1, 0);
}

TEST(Label, PlainFormsTakeARectangleBySize)
{
    CABitmap bmp;
    draw(bmp, {"#..#", "....", ".##.", "#..."});
    ABITMAP rec{};
    bmp.getABITMAP(rec);
    // Given as x, y, width and height: it covers columns 1..3 and rows 1..3, so y2 is 1 + 3 - 1 =
    // 3 and the black pixel at (0, 3) is left out.
    const ARECT rect{1, 1, 3, 3};
    LBL_DATA data;
    ASSERT_EQ(lbl_main2(&rec, &rect, &data), 0);
    EXPECT_EQ(boxesOf(data), (std::vector<Box>{{1, 2, 2, 2}}));
    EXPECT_EQ(data.x1, 1);
    EXPECT_EQ(data.y2, 3);
    // The record is reused below, and its label array has to be released first.
    lbl_free2(&data);
    ASSERT_EQ(lbl_main2(&rec, nullptr, &data), 0);
    EXPECT_EQ(data.count, 3);  // the bottom-left pixel touches the bar at a corner
    lbl_free2(&data);

    const LBL_IMAGE_K image{bmp.width(), bmp.height(), bmp.bytesPerLine(), bmp.pixels()};
    LBL_DATA k{};
    ASSERT_EQ(lbl_main2_k(&image, &rect, &k), 0);
    EXPECT_EQ(boxesOf(k), (std::vector<Box>{{1, 2, 2, 2}}));
    EXPECT_EQ(lbl_free2_k(&k), 0);
    EXPECT_EQ(k.labels, nullptr);
}

TEST(Label, TooLargeBitmapIsRefusedWithAnEmptyRecord)
{
    uint8_t row[4097] = {0x80};
    CABitmap bmp;
    bmp.set(32769, 1, 1, 4097, row);
    LBL_DATA data;
    std::memset(&data, 0x11, sizeof data);
    EXPECT_EQ(lbl_main2(bmp, data), -1);
    LBL_DATA zero{};
    EXPECT_EQ(std::memcmp(&data, &zero, sizeof zero), 0);
    CLbl_data inside;
    // The same bitmap is accepted when the rectangle is small, so the limit applies to the
    // labelled area and not to the bitmap's width.
    EXPECT_EQ(lbl_main2(bmp, inside, ARECT2{0, 0, 100, 0}), 0);
    EXPECT_EQ(inside.count, 1);
}

TEST(Label, CountActLabelNumbersComponentsByTheirFirstLabel)
{
    // An entry of 0 starts a component and another value names an earlier label to follow. 6 leads
    // to 3 and on to 1, so it gets number 1; 5 is the third start and gets 3, which 7 takes over.
    unsigned short t[] = {0, 0, 0, 1, 2, 0, 3, 5};
    EXPECT_EQ(count_actLabel(t, 7), 3);
    const unsigned short want[] = {0, 1, 2, 1, 2, 3, 1, 3};
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(t[i], want[i]) << i;
}

TEST(Label, KousinWidensEachLabelByItsProvisionalBoxes)
{
    const unsigned short t[] = {0, 1, 2, 1};
    // Provisional labels 1 and 3 both map to label 1, so {5, 1, 7, 1} and {2, 3, 4, 6} unite to
    // {2, 1, 7, 6}.
    const x1y1x2y2 boxes[] = {{0, 0, 0, 0}, {5, 1, 7, 1}, {9, 9, 9, 9}, {2, 3, 4, 6}};
    KRECT out[5] = {};
    // Passing out + 2 puts label 1 in out[3] under number 3, so numbering continues after two
    // earlier labels.
    ASSERT_EQ(lbl_kousin_structRECT(t, boxes, 3, out + 2, 2, 3), 0);
    EXPECT_EQ(out[3].label, 3);
    EXPECT_EQ((Box{out[3].x1, out[3].y1, out[3].x2, out[3].y2}), (Box{2, 1, 7, 6}));
    EXPECT_EQ(out[4].label, 4);
    EXPECT_EQ((Box{out[4].x1, out[4].y1, out[4].x2, out[4].y2}), (Box{9, 9, 9, 9}));
}

TEST(Label, RandomPagesMatchAFloodFill)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 150; ++round) {
        const int w = 1 + static_cast<int>(rng() % 60);
        const int h = 1 + static_cast<int>(rng() % 40);
        CABitmap bmp;
        // Density runs from 0.1 to 0.7 in six steps, and every other round adds a spare byte per
        // row. Padding bits are random as well, so reading past the width would change the result.
        test::randomBits(bmp, w, h, 0.1 + (round % 6) * 0.12, rng, (w + 7) / 8 + round % 2);
        CABitmap before(bmp);
        // Corners may lie outside the page or in reverse order. The braces fix the evaluation
        // order from left to right, so the random draws come in a defined sequence.
        ARECT2 r{static_cast<int>(rng() % w) - 1, static_cast<int>(rng() % h) - 1,
                 static_cast<int>(rng() % (w + 3)), static_cast<int>(rng() % (h + 3))};
        ARECT2 c;
        bmp.clip(c, r);
        if (c.x2 < c.x1 || c.y2 < c.y1)
            continue;
        CLbl_data data;
        ASSERT_EQ(lbl_main2(bmp, data, r), 0);
        // At most 60 by 40 pixels fit one pass, so the plain flood fill is the right reference
        // here.
        const std::vector<Box> want = floodFill(bmp, c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(boxesOf(data), want) << "round " << round;
        ASSERT_EQ(data.largest, largestOf(want));
        ASSERT_EQ(std::memcmp(bmp.pixels(), before.pixels(), static_cast<size_t>(bmp.size())), 0);
    }
}

// A page of isolated dots with a bar down its right edge: more provisional
// labels than one pass holds, so it is labelled in bands.
TEST(Label, PageWithMoreLabelsThanOnePassHolds)
{
    const int w = 401, h = 700;
    CABitmap bmp;
    ASSERT_EQ(bmp.alloc(w, h, 1, 0), 0);
    for (int y = 0; y < h; ++y) {
        bmp.pset(400, y, 1UL);
        if (y % 2 == 0)
            for (int x = 0; x <= 396; x += 2)
                bmp.pset(x, y, 1UL);
    }
    CABitmap before(bmp);
    CLbl_data data;
    ASSERT_EQ(lbl_main2(bmp, data), 0);
    const std::vector<Box> got = boxesOf(data);
    const std::vector<Box> want = bandedReference(bmp, bmp.whole());
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    // The page has 350 rows of 199 dots. After row 640 the count is 321 * 199 + 1 = 63880, above
    // 63799, so the second band starts again at row 640 and its dots are counted twice.
    EXPECT_GT(data.count, 350 * 199);

    // The bar yields one label per band; the bands cover every row and
    // overlap by exactly one row.
    std::vector<Box> bars;
    for (Box const& b : got)
        if (b.x1 == 400)
            bars.push_back(b);
    ASSERT_GE(bars.size(), 2u);
    EXPECT_EQ(bars.front().y1, 0);
    EXPECT_EQ(bars.back().y2, h - 1);
    for (size_t i = 1; i < bars.size(); ++i)
        EXPECT_EQ(bars[i].y1, bars[i - 1].y2);
    // The first label is the top-left dot, then the row goes on to the bar.
    EXPECT_EQ(got[0], (Box{0, 0, 0, 0}));
    // Row 0 holds 199 dots at indexes 0..198, so the bar follows at 199 and the first dot of row 2
    // at 200.
    EXPECT_EQ(got[199], (Box{400, 0, 400, bars.front().y2}));
    EXPECT_EQ(got[200], (Box{0, 2, 0, 2}));
    EXPECT_EQ(std::memcmp(bmp.pixels(), before.pixels(), static_cast<size_t>(bmp.size())), 0);
}

}  // namespace
}  // namespace abmp
