// Page segmentation: blocks, lines, tables and reading order of 1-bit pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Muki/muki_alloc.h"
#include "Muki/segmenter.h"
#include "muki_test_support.h"
#include "testkit/bit_packing.h"

namespace {

using muki::SEG_DATA;
using muki::tagSEGRECT;

using mukitest::BitPage;

BitPage FromTestkit(testkit::PageSpec const& spec) { return mukitest::BitPageOf(testkit::GeneratePage(spec)); }

// Boxes of the black row bands of a page: the drawn text lines.
std::vector<abmp::ARECT2> DrawnLines(BitPage const& page) {
    // A band is a run of rows with black in them. A row without any keeps x2 at -1 and closes the
    // band; the next black row opens a new box. Text side by side shares a box, so the result
    // equals the text lines only on a page of one column.
    std::vector<abmp::ARECT2> lines;
    bool open = false;
    for (int y = 0; y <= page.height; ++y) {
        int x1 = page.width, x2 = -1;
        if (y < page.height)
            for (int x = 0; x < page.width; ++x)
                if (page.get(x, y)) {
                    x1 = std::min(x1, x);
                    x2 = std::max(x2, x);
                }
        if (x2 >= 0) {
            if (!open) lines.push_back(abmp::ARECT2{x1, y, x2, y});
            abmp::ARECT2& l = lines.back();
            l.x1 = std::min(l.x1, x1);
            l.x2 = std::max(l.x2, x2);
            l.y2 = y;
            open = true;
        } else {
            open = false;
        }
    }
    return lines;
}

// Each run releases the result of the one before, so a test may call it repeatedly but must first
// copy what it still needs from data. data starts zeroed because the first run already passes it
// to seg_free; TearDown releases the last result.
class Segmenter : public ::testing::Test {
protected:
    void SetUp() override { katuji_set_para(nullptr); }
    int run(BitPage& page, int dir = 1, int mode = 1, abmp::LBL_DATA* lbl = nullptr, abmp::ARECT* rect = nullptr) {
        seg_free(&data);
        abmp::ABITMAP rec = page.record();
        return seg_main(&rec, 300, rect, lbl, dir, mode, &data);
    }
    void TearDown() override { seg_free(&data); }
    SEG_DATA data{};
};

// Sans text: its lines are close enough to stay in one block.
testkit::PageSpec TextSpec(double w, double h, int lines) {
    testkit::PageSpec s = mukitest::PaperSpec(w, h, 300, 1);
    s.text_lines = lines;
    s.text_font = testkit::TextFont::Sans;
    return s;
}

TEST_F(Segmenter, EveryDrawnTextLineIsOneFoundLine) {
    BitPage page = FromTestkit(TextSpec(150, 120, 10));
    const std::vector<abmp::ARECT2> drawn = DrawnLines(page);
    ASSERT_EQ(drawn.size(), 10u);
    ASSERT_EQ(run(page), 0);
    std::vector<muki::SEG_GYOU> found;
    for (int b = 0; b < data.blockCount; ++b)
        for (int i = 0; i < data.blocks[b].count; ++i) found.push_back(data.blocks[b].lines[i]);
    ASSERT_EQ(found.size(), drawn.size());
    // The lines were gathered block by block; sorting by top gives them the order of DrawnLines,
    // which scans downwards, so equal indices can be compared.
    std::sort(found.begin(), found.end(), [](auto const& a, auto const& b) { return a.top < b.top; });
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(found[i].left, drawn[i].x1, 3);
        EXPECT_NEAR(found[i].top, drawn[i].y1, 3);
        EXPECT_NEAR(found[i].right, drawn[i].x2, 3);
        EXPECT_NEAR(found[i].bottom, drawn[i].y2, 3);
    }
    EXPECT_EQ(data.tableCount, 0);
}

TEST_F(Segmenter, TwoColumnsAreTwoBlocksLeftFirst) {
    BitPage column = FromTestkit(TextSpec(80, 150, 14));
    BitPage page(2 * column.width + 300, column.height);
    page.paste(column, 0, 0);
    page.paste(column, column.width + 300, 0);
    ASSERT_EQ(run(page), 0);
    ASSERT_EQ(data.blockCount, 2);
    // The blocks are told apart by junban, their place in the reading order, so the test does not
    // depend on their order in the array.
    const muki::SEG_BLOCK& a = data.blocks[0].junban == 0 ? data.blocks[0] : data.blocks[1];
    const muki::SEG_BLOCK& b = data.blocks[0].junban == 0 ? data.blocks[1] : data.blocks[0];
    EXPECT_EQ(a.junban, 0);
    EXPECT_EQ(b.junban, 1);
    EXPECT_LT(a.right, column.width);
    EXPECT_GT(b.left, column.width + 250);
    EXPECT_EQ(a.count, 14);
    EXPECT_EQ(b.count, 14);
}

TEST_F(Segmenter, TextAboveARuledTableComesFirst) {
    BitPage text = FromTestkit(TextSpec(150, 60, 4));
    testkit::PageSpec tableSpec = mukitest::PaperSpec(150, 120, 300, 1);
    tableSpec.content = testkit::Content::Table;
    BitPage table = FromTestkit(tableSpec);
    BitPage page(text.width, text.height + table.height);
    page.paste(text, 0, 0);
    page.paste(table, 0, text.height);
    ASSERT_EQ(run(page), 0);
    ASSERT_EQ(data.tableCount, 1);
    ASSERT_GE(data.blockCount, 1);
    EXPECT_EQ(data.blocks[0].junban, 0);
    // Blocks and tables share one numbering: the blocks take 0 to blockCount - 1 and the table
    // comes after them.
    EXPECT_EQ(data.tables[0].junban, data.blockCount);
    EXPECT_GT(data.tables[0].top, text.height - 5);
    for (int b = 0; b < data.blockCount; ++b) EXPECT_LT(data.blocks[b].bottom, text.height);
}

TEST_F(Segmenter, SpecksOnlyGiveNothing) {
    BitPage page(1200, 900);
    for (int y = 10; y < 890; y += 37)
        for (int x = 10; x < 1190; x += 41) page.fill(x, y, x + (x % 3), y + (y % 3));  // at most 3 x 3 = dpi / 100
    ASSERT_EQ(run(page), 0);
    EXPECT_EQ(data.blockCount, 0);
    EXPECT_EQ(data.tableCount, 0);
    EXPECT_EQ(data.blocks, nullptr);
    EXPECT_EQ(data.tables, nullptr);
    BitPage empty(600, 400);
    ASSERT_EQ(run(empty), 0);
    EXPECT_EQ(data.blockCount, 0);
}

TEST_F(Segmenter, CharacterSizeWithoutEntriesInTheWindow) {
    muki::CABunsyoKiridasi s;
    s.m_dpi = 300;
    s.adjust_para();
    std::vector<uint16_t> hist(1000);
    // The window is 31..162 at 300 dpi.
    tagSEGRECT e[3] = {};
    // 30 and 163 lie just outside the window, so no entry counts and the result is the default
    // size, 39.
    const int heights[3] = {10, 30, 163};
    for (int i = 0; i < 3; ++i) {
        e[i].alive = 1;
        e[i].right = 20;
        e[i].bottom = heights[i] - 1;
    }
    EXPECT_EQ(s.ave_mojisize(e, 3, hist.data()), 39);
    // Heights 40, 41, 42 and a 44: bin 8 (40..44) wins, the mean 41.75 rounds up.
    tagSEGRECT f[4] = {};
    const int h2[4] = {40, 41, 42, 44};
    for (int i = 0; i < 4; ++i) {
        f[i].alive = 1;
        f[i].bottom = h2[i] - 1;
    }
    EXPECT_EQ(s.ave_mojisize(f, 4, hist.data()), 42);
}

TEST_F(Segmenter, SmallTouchingPiecesMerge) {
    muki::CABunsyoKiridasi s;
    s.m_dpi = 300;
    s.adjust_para();  // small bound: 135 x 150 / 100 = 202
    // merged is the number of boxes left, counts their count fields in order. A small piece alone
    // ends at 2 and each further piece adds one, so a pair has 3 and the chain of three has 4; a
    // box over the bound keeps 1.
    struct Case {
        const char* name;
        std::vector<abmp::ARECT2> boxes;
        int merged;
        std::vector<int> counts;
    } const cases[] = {
        {"touching", {{10, 10, 20, 20}, {20, 15, 30, 25}}, 1, {3}},
        {"apart", {{10, 10, 20, 20}, {21, 15, 30, 25}}, 2, {2, 2}},
        {"chain", {{10, 10, 20, 20}, {40, 10, 50, 20}, {20, 12, 40, 14}}, 1, {4}},
        {"big stays", {{0, 0, 300, 300}, {10, 10, 20, 20}}, 2, {1, 2}},
    };
    // Edges are inclusive: boxes that share column 20 touch, while 20 and 21 stay apart. In the
    // chain the third box links two that do not meet, so groups must join even when the link comes
    // last. The big box is 301 pixels wide, over the bound of 202.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.boxes.size());
        std::vector<tagSEGRECT> entries(n), work(n);
        for (int i = 0; i < n; ++i) {
            entries[i] = tagSEGRECT{};
            entries[i].left = c.boxes[i].x1;
            entries[i].top = c.boxes[i].y1;
            entries[i].right = c.boxes[i].x2;
            entries[i].bottom = c.boxes[i].y2;
            entries[i].alive = 1;
        }
        std::vector<int32_t> index(400, n), map(n + 1);
        ASSERT_EQ(s.step_1(entries.data(), n, index.data(), 400, map.data(), work.data()), c.merged);
        for (int i = 0; i < c.merged; ++i) EXPECT_EQ(work[i].count, c.counts[i]) << i;
    }
}

TEST_F(Segmenter, MostlyBlackComponentIsDroppedWithItsContents) {
    BitPage page(1400, 900);
    // The square of 601 x 601 pixels gets a hole of 341 x 341, so about 68 % of its box is black.
    // The text in the hole touches none of that black, and is dropped only because it lies inside
    // the box.
    page.fill(100, 100, 700, 700);
    for (int y = 230; y <= 570; ++y)
        for (int x = 230; x <= 570; ++x) page.bits[y * page.bpl + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    page.textLine(260, 300, 8);
    page.textLine(800, 800, 10);  // outside: kept
    ASSERT_EQ(run(page), 0);
    ASSERT_EQ(data.blockCount, 1);
    EXPECT_GE(data.blocks[0].lines[0].left, 790);
    EXPECT_EQ(data.blocks[0].count, 1);
}

TEST_F(Segmenter, RuledBoxesKeepOrDropTheirText) {
    for (bool crossed : {false, true}) {
        SCOPED_TRACE(crossed);
        BitPage page(1400, 900);
        page.frame(100, 100, 1100, 700, 4);
        // The two bars divide the frame into four cells and make it a table; the text in the cells
        // then appears in no block. Without them there is no table, and both lines are delivered.
        if (crossed) {
            page.fill(598, 100, 601, 700);
            page.fill(100, 398, 1100, 401);
        }
        page.textLine(150, 150, 10);
        page.textLine(150, 500, 10);
        ASSERT_EQ(run(page), 0);
        if (!crossed) {
            EXPECT_EQ(data.tableCount, 0);
            int lines = 0;
            for (int b = 0; b < data.blockCount; ++b) lines += data.blocks[b].count;
            EXPECT_EQ(lines, 2);
        } else {
            ASSERT_EQ(data.tableCount, 1);
            EXPECT_EQ(data.tables[0].left, 100);
            EXPECT_EQ(data.tables[0].bottom, 700);
            EXPECT_EQ(data.blockCount, 0);
        }
    }
}

TEST_F(Segmenter, LargeUnruledComponents) {
    for (bool atRightEdge : {false, true}) {
        SCOPED_TRACE(atRightEdge);
        // A page 1100 wide ends at column 1099, the last column of the diagonal. Reaching that
        // edge is what differs between the two rounds, and it decides whether the text inside the
        // diagonal's box survives.
        const int w = atRightEdge ? 1100 : 1400;
        BitPage page(w, 900);
        // A thick diagonal from (100, 100) to (1099, 699): no rules, little black.
        for (int x = 100; x < 1100; ++x) {
            const int y = 100 + (x - 100) * 600 / 1000;
            page.fill(x, y, x, y + 8);
        }
        page.textLine(500, 150, 8);  // inside its box, touching nothing
        ASSERT_EQ(run(page), 0);
        EXPECT_EQ(data.blockCount, atRightEdge ? 1 : 0);
    }
}

TEST_F(Segmenter, NarrowBlocksAreNeverCut) {
    for (int right : {440, 470}) {
        SCOPED_TRACE(right);
        // The two glyph columns span 440 or 470 pixels in all, with a white gap of 200 or 230
        // between them. The check below expects a cut only at the larger span, with 450 as the
        // dividing width.
        BitPage page(1000, 500);
        for (int y = 0; y < 10; ++y) {
            page.glyph(0, 40 * y, 100, 32);
            page.glyph(right - 140, 40 * y, 140, 32);
        }
        ASSERT_EQ(run(page), 0);
        EXPECT_EQ(data.blockCount, right - 0 < 450 ? 1 : 2);
    }
}

TEST_F(Segmenter, LeafAcceptance) {
    // A leaf must exceed 15 pixels both ways: 16 x 16 passes, 16 x 15 and 15 x 100 do not. In
    // direction 1 its height may be at most 7 times its width, limit included: 280 / 40 = 7 passes
    // and 400 / 40 = 10 does not, while direction -1 takes the same 40 x 400. A refused leaf gets
    // the value -1.
    struct Case {
        int w, h, dir, accepted;
    } const cases[] = {{40, 400, 1, 0}, {40, 280, 1, 1}, {40, 400, -1, 1}, {15, 100, -1, 0}, {16, 16, 1, 1}, {16, 15, 1, 0}};
    for (auto const& c : cases) {
        muki::tagKTJTREE leaf{0, 0, c.w - 1, c.h - 1, 3001, nullptr, nullptr};
        EXPECT_EQ(muki::tree_kazoeru(&leaf, c.dir, 7.0, 15, 15), c.accepted) << c.w << "x" << c.h;
        EXPECT_EQ(leaf.value, c.accepted ? 3001 : -1);
    }
}

TEST_F(Segmenter, CrowdedBandStaysOneLine) {
    for (int crossing : {5, 4}) {
        SCOPED_TRACE(crossing);
        muki::CABunsyoKiridasi s;
        s.m_dpi = 300;
        s.adjust_para();
        // Each entry has 200 values of its own: the column profile starts at 0 and takes 20, the
        // row profile follows at 20 and takes 100. All are 1, so no row of an entry is thinner
        // than another.
        std::vector<uint16_t> profiles(crossing * 200, 1);
        std::vector<tagSEGRECT> entries(crossing), work(muki::kMaxLinesPerBlock);
        for (int i = 0; i < crossing; ++i) {
            entries[i] = tagSEGRECT{};
            entries[i].left = i * 30;
            entries[i].right = i * 30 + 19;
            entries[i].top = 0;
            entries[i].bottom = 99;
            entries[i].alive = 1;
            entries[i].id = 1;
            entries[i].projX = profiles.data() + i * 200;
            entries[i].projY = profiles.data() + i * 200 + 20;
        }
        tagSEGRECT block{};
        block.id = 1;
        block.right = 300;
        block.bottom = 99;
        std::vector<uint16_t> hist(600);
        BitPage page(400, 200);
        abmp::CABitmap bmp;
        bmp.set(page.record());
        const int n = s.gyou_sagasu_by_hist(&block, entries.data(), crossing, work.data(), 120, hist.data(), 600, 30,
                                            200, bmp, -1);
        if (crossing == 5) {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(work[0].top, 0);
            EXPECT_EQ(work[0].bottom, 99);
        } else {
            EXPECT_EQ(n, 0) << "every entry is cut away at the band's thinnest row";
        }
    }
}

TEST_F(Segmenter, BlockStopsAt120Lines) {
    // The lines are 20 rows high at a pitch of 40. The first 120 from the top are kept, the last
    // of them at 10 + 40 x 119 = 4770; the ten below are left out, and no second block takes them.
    BitPage page(1500, 130 * 40 + 20);
    for (int i = 0; i < 130; ++i) page.textLine(10, 10 + 40 * i, 40, 24, 20, 12);
    ASSERT_EQ(run(page), 0);
    ASSERT_EQ(data.blockCount, 1);
    EXPECT_EQ(data.blocks[0].count, 120);
    EXPECT_EQ(data.blocks[0].lines[119].top, 10 + 40 * 119);
}

TEST_F(Segmenter, CallersLabelsGetKeepMarks) {
    BitPage page(800, 400);
    page.textLine(100, 100, 6);
    page.set(400, 300);         // a speck
    page.textLine(100, 250, 2);  // outside the rectangle below
    abmp::CABitmap bmp;
    bmp.set(page.record());
    abmp::CLbl_data labels;
    ASSERT_EQ(abmp::lbl_main2(bmp, labels), 0);
    // Labels count from 1, hence the bounds of the loop. 7 is neither of the two marks, so a
    // component that the segmenter passed over would show in the check below.
    for (int64_t i = 1; i <= labels.count; ++i) labels.labels[i].words[1] = 7;
    abmp::ARECT rect{0, 0, 800, 200};
    ASSERT_EQ(run(page, 1, 1, &labels, &rect), 0);
    for (int64_t i = 1; i <= labels.count; ++i) {
        abmp::KRECT const& k = labels.labels[i];
        // Mark 0 means kept and 1 left out. The glyphs at rows 100..131 get 0; those at 250..281
        // lie below the rectangle and get 1.
        const bool keep = k.y2 < 200 && k.x2 - k.x1 > 3;
        EXPECT_EQ(k.words[1], keep ? 0 : 1) << i;
    }
    ASSERT_EQ(data.blockCount, 1);
    EXPECT_EQ(data.blocks[0].count, 1);
}

TEST_F(Segmenter, QuarterTurnedPageGivesTheSameBlocksTurnedBack) {
    BitPage column = FromTestkit(TextSpec(70, 100, 8));
    BitPage page(2 * column.width + 300, column.height);
    page.paste(column, 0, 0);
    page.paste(column, column.width + 300, 0);
    ASSERT_EQ(run(page, 1), 0);
    std::vector<muki::SEG_BLOCK> blocks(data.blocks, data.blocks + data.blockCount);
    std::vector<std::vector<muki::SEG_GYOU>> lines;
    // The next seg_free releases the lines that the copied blocks point to, so they are copied
    // here as well, and the blocks' own pointers must not be followed afterwards.
    for (auto const& b : blocks) lines.emplace_back(b.lines, b.lines + b.count);
    ASSERT_EQ(blocks.size(), 2u);

    abmp::ABITMAP in = page.record();
    abmp::ABITMAP turned{};
    uint8_t* pixels = abmp::abmp_rotate90(&turned, &in);
    ASSERT_NE(pixels, nullptr);
    seg_free(&data);
    ASSERT_EQ(seg_main(&turned, 300, nullptr, nullptr, -1, 1, &data), 0);
    // A page row y becomes column h - 1 - y and a column x becomes row x, so bottom turns into
    // left and top into right: with h = 1000, rows 50..90 would become columns 909..949.
    const int h = page.height;  // the turned page's width
    ASSERT_EQ(data.blockCount, 2);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        muki::SEG_BLOCK const& t = data.blocks[b];
        muki::SEG_BLOCK const& o = blocks[b];
        EXPECT_EQ(t.junban, o.junban);
        EXPECT_EQ(t.left, h - 1 - o.bottom);
        EXPECT_EQ(t.top, o.left);
        EXPECT_EQ(t.right, h - 1 - o.top);
        EXPECT_EQ(t.bottom, o.right);
        ASSERT_EQ(t.count, o.count);
        for (int i = 0; i < t.count; ++i) {
            EXPECT_EQ(t.lines[i].left, h - 1 - lines[b][i].bottom) << i;
            EXPECT_EQ(t.lines[i].right, h - 1 - lines[b][i].top) << i;
            EXPECT_EQ(t.lines[i].top, lines[b][i].left) << i;
            EXPECT_EQ(t.lines[i].bottom, lines[b][i].right) << i;
        }
    }
    // The turned record uses the buffer that abmp_rotate90 returned, so it may be freed only after
    // seg_main is done with it.
    free(pixels);
}

TEST_F(Segmenter, LineGaps) {
    muki::CABunsyoKiridasi s;
    s.m_dpi = 300;
    s.adjust_para();  // unit 24, 70 % of it 16
    muki::SEG_GYOU lines[4] = {{0, 0, 500, 39, 40, 0, 0},
                               {0, 100, 500, 139, 40, 0, 0},   // 119 - 20 - (19 + 20) - 16 = 44: 1 unit
                               {0, 195, 500, 234, 40, 0, 0},   // 194 - 139 - 16 = 39: 1 unit
                               {0, 250, 500, 289, 40, 0, 0}};  // 249 - 234 - 16 = -1: stays 0
    s.m_blocks = static_cast<muki::SEG_BLOCK*>(calloc(1, sizeof(muki::SEG_BLOCK)));
    s.m_blocks[0].lines = static_cast<muki::SEG_GYOU*>(malloc(sizeof lines));
    std::memcpy(s.m_blocks[0].lines, lines, sizeof lines);
    s.m_blocks[0].count = 4;
    s.m_blockFilled = s.m_blockRoom = 1;
    s.seg_format();
    EXPECT_EQ(s.m_blocks[0].lines[0].gap, 1);
    EXPECT_EQ(s.m_blocks[0].lines[1].gap, 1);
    EXPECT_EQ(s.m_blocks[0].lines[2].gap, 0);
    EXPECT_EQ(s.m_blocks[0].lines[3].gap, 0);
}

TEST_F(Segmenter, OtherModeGivesOneBlockOverTheClippedArea) {
    BitPage column = FromTestkit(TextSpec(80, 100, 6));
    BitPage page(2 * column.width + 300, column.height);
    page.paste(column, 0, 0);
    page.paste(column, column.width + 300, 0);
    // The rectangle reaches 50 pixels past the left edge and 100 past the right; the block has to
    // end at the page's last column and row all the same.
    abmp::ARECT rect{-50, 0, page.width + 100, page.height};
    ASSERT_EQ(run(page, 1, 0, nullptr, &rect), 0);
    ASSERT_EQ(data.blockCount, 1);
    EXPECT_EQ(data.blocks[0].left, 0);
    EXPECT_EQ(data.blocks[0].right, page.width - 1);
    EXPECT_EQ(data.blocks[0].bottom, page.height - 1);
    // Each column has 6 lines, so 6 and not 12 means that lines at the same height in both columns
    // were taken as one.
    EXPECT_EQ(data.blocks[0].count, 6);
    EXPECT_EQ(data.blocks[0].junban, 0);
}

TEST_F(Segmenter, RefusedCalls) {
    BitPage page(100, 100);
    EXPECT_EQ(run(page, 0), -1);
    BitPage huge(32767, 2);
    EXPECT_EQ(run(huge, 1), -1);
}

TEST_F(Segmenter, AllocationFailuresReleaseEverything) {
    BitPage text = FromTestkit(TextSpec(150, 60, 4));
    testkit::PageSpec tableSpec = mukitest::PaperSpec(150, 80, 300, 1);
    tableSpec.content = testkit::Content::Table;
    BitPage table = FromTestkit(tableSpec);
    BitPage page(text.width, text.height + table.height);
    page.paste(text, 0, 0);
    page.paste(table, 0, text.height);
    muki::FailAllocation(0);
    // The undisturbed run gives the number of allocations. The loop then lets each of them fail in
    // turn, which covers them all only while the same page makes the same allocations.
    ASSERT_EQ(run(page), 0);
    const long allocations = muki::AllocationsSinceReset();
    int unreported = 0;
    for (long n = 1; n <= allocations; ++n) {
        muki::FailAllocation(n);
        const int rc = run(page);
        if (rc == 0) {
            ++unreported;  // only the reading order may fail unreported
        } else {
            EXPECT_EQ(rc, -1) << n;
            EXPECT_EQ(data.object, nullptr) << n;
        }
    }
    muki::FailAllocation(0);
    // Exactly two allocations may fail with the call still returning 0. Another one whose failure
    // goes unreported would break this count.
    EXPECT_EQ(unreported, 2);
}

TEST(SegOrder, InsertionSortIsStable) {
    struct Item {
        // order is the position in the input, and equal keys must keep it rising: key 3 comes out
        // as 0, 2, 5.
        int key, order;
    };
    std::vector<Item> items = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}};
    insertion_sort(items.data(), items.size(), sizeof(Item), [](void const* a, void const* b) {
        return static_cast<Item const*>(a)->key - static_cast<Item const*>(b)->key;
    });
    const int want[][2] = {{1, 1}, {1, 4}, {2, 3}, {3, 0}, {3, 2}, {3, 5}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i].key, want[i][0]);
        EXPECT_EQ(items[i].order, want[i][1]);
    }
}

// Two blocks or two tables compare as 0 wherever they lie, so a stable sort does not swap them on
// their own account. Position decides between a block and a table: blockLow at top 500 comes after
// tableHigh at 100.
TEST(SegOrder, ComparisonsMoveOnlyBlockTablePairs) {
    const muki::C_R blockLow{200, 500, 300, 600, muki::kOrderBlock, 0, 0};
    const muki::C_R blockHigh{0, 100, 100, 200, muki::kOrderBlock, 0, 1};
    const muki::C_R tableHigh{300, 100, 400, 200, muki::kOrderTable, 0, 0};
    const muki::C_R tableLow{0, 500, 50, 600, muki::kOrderTable, 0, 1};
    EXPECT_EQ(muki::comp_yoko(&blockLow, &blockHigh), 0);
    EXPECT_EQ(muki::comp_tate(&blockLow, &blockHigh), 0);
    EXPECT_EQ(muki::comp_yoko(&tableHigh, &tableLow), 0);
    EXPECT_GT(muki::comp_yoko(&blockLow, &tableHigh), 0);
    EXPECT_LT(muki::comp_yoko(&tableLow, &blockLow), 0);  // same top: the left one first
    EXPECT_GT(muki::comp_tate(&blockHigh, &tableHigh), 0);  // the right one first
}

}  // namespace
