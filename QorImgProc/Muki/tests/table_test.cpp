// Ruled-table analysis: rules, grid, crossings and cells.
#include <gtest/gtest.h>

#include <vector>

#include "Muki/muki_alloc.h"
#include "Muki/table_analyzer.h"
#include "muki_test_support.h"

namespace {

using mukitest::BitPage;
using muki::ATABLE;
using muki::ATBL_CELL;
using muki::ATBL_ROW;
using muki::TABLE_C;

// Each test gets fresh default parameters from SetUp. The result in table belongs to the fixture,
// so TearDown releases it even when an ASSERT leaves the test early.
class Table : public ::testing::Test {
protected:
    void SetUp() override { table_set_para(&para); }
    void TearDown() override { table_free(&table); }
    // Releases the previous result first, so one test can analyse several pages in a row without
    // losing the earlier arrays. The rectangle comes by value because table_main takes its
    // address.
    int run(BitPage& page, int dpi, abmp::ARECT rect) {
        table_free(&table);
        abmp::ABITMAP rec = page.record();
        return table_main(&rec, &rect, dpi, &table, &para);
    }
    int run(BitPage& page, int dpi) { return run(page, dpi, abmp::ARECT{0, 0, page.width, page.height}); }
    // Flattens the rows into copies in row order, so the list stays usable after table is freed or
    // analysed again.
    std::vector<ATBL_CELL> cells() const {
        std::vector<ATBL_CELL> out;
        for (int r = 0; r < table.rowCount; ++r)
            for (int i = 0; i < table.rows[r].count; ++i) out.push_back(table.rows[r].cells[i]);
        return out;
    }
    TABLE_C para{};
    ATABLE table{};
};

// Rules 3 pixels thick at the given positions.
void Grid(BitPage& page, std::vector<int> const& xs, std::vector<int> const& ys) {
    // The far ends get + 2 as well, so the last corner is filled: with xs from 50 to 700 the
    // horizontal rules cover 50 to 702.
    for (int y : ys) page.fill(xs.front(), y, xs.back() + 2, y + 2);
    for (int x : xs) page.fill(x, ys.front(), x + 2, ys.back() + 2);
}

// The 3 x 3 grid most cases start from.
const std::vector<int> kXs = {50, 250, 400, 700};
// With 3 pixel rules, row band 1 is the white from y = 163 to y = 299. The erasing tests below
// rely on these limits.
const std::vector<int> kYs = {40, 160, 300, 420};

BitPage ThreeByThree() {
    BitPage page(800, 500);
    Grid(page, kXs, kYs);
    return page;
}

// Both corners are inclusive.
void Erase(BitPage& page, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) page.clear(x, y);
}

// Five horizontal and four vertical rules make 4 x 3 = 12 cells. Running at two resolutions shows
// that the pixel positions of the cells don't move with the scaled thresholds.
TEST_F(Table, FullGridGivesEveryCellWithItsInterior) {
    for (int dpi : {300, 400}) {
        SCOPED_TRACE(dpi);
        const std::vector<int> xs = {50, 250, 400, 700};
        const std::vector<int> ys = {40, 160, 300, 420, 600};
        BitPage page(800, 700);
        Grid(page, xs, ys);
        page.textLine(60, 60, 4);  // text inside a cell changes nothing
        ASSERT_EQ(run(page, dpi), 0);
        EXPECT_EQ(table.rowCount, 4);
        EXPECT_EQ(table.columnCount, 3);
        const std::vector<ATBL_CELL> all = cells();
        ASSERT_EQ(all.size(), 12u);
        for (ATBL_CELL const& c : all) {
            EXPECT_EQ(c.columnSpan, 1);
            EXPECT_EQ(c.rowSpan, 1);
            // Cell edges are inclusive and leave out the rules. The rule at 50 covers 50 to 52, so
            // column 0 starts at 53 and ends at 249, just before the rule at 250.
            EXPECT_EQ(c.left, xs[c.column] + 3);
            EXPECT_EQ(c.top, ys[c.row] + 3);
            EXPECT_EQ(c.right, xs[c.column + 1] - 1);
            EXPECT_EQ(c.bottom, ys[c.row + 1] - 1);
        }
        EXPECT_EQ(table.horizontalCount, 5);
        EXPECT_EQ(table.verticalCount, 4);
    }
}

// Checks a page drawn by the shared generator instead of Grid: 8 rows of 4 columns give 32 cells.
TEST_F(Table, TestKitTable) {
    testkit::PageSpec spec = mukitest::PaperSpec(120, 100, 300, 1);
    spec.content = testkit::Content::Table;
    BitPage page = mukitest::BitPageOf(testkit::GeneratePage(spec));
    ASSERT_EQ(run(page, 300), 0);
    EXPECT_EQ(table.rowCount, 8);
    EXPECT_EQ(table.columnCount, 4);
    EXPECT_EQ(cells().size(), 32u);
}

TEST_F(Table, MergedCellSpansTwoColumns) {
    BitPage page = ThreeByThree();
    // Row band 1 has no rule between columns 1 and 2.
    Erase(page, 400, 163, 402, 299);
    ASSERT_EQ(run(page, 300), 0);
    EXPECT_EQ(table.columnCount, 3);
    const std::vector<ATBL_CELL> all = cells();
    // Nine grid positions less the one swallowed by the merge. The merged cell is listed once, at
    // its left column, and reaches 699, the last pixel before the rule at 700.
    ASSERT_EQ(all.size(), 8u);
    int merged = 0;
    for (ATBL_CELL const& c : all)
        if (c.row == 1 && c.column == 1) {
            EXPECT_EQ(c.columnSpan, 2);
            EXPECT_EQ(c.right, 699);
            // Counting the hits makes the test fail if the loop never meets cell (1, 1), as its
            // checks would then be skipped silently.
            ++merged;
        } else {
            EXPECT_EQ(c.columnSpan, 1);
        }
    EXPECT_EQ(merged, 1);
}

// The horizontal rules start 200 pixels left of the first vertical one. Three columns can come out
// only if a border is supplied at x = 50; the drawn verticals alone bound two.
TEST_F(Table, MissingLeftBorderIsAdded) {
    const std::vector<int> xs = {250, 400, 700};
    const std::vector<int> ys = {40, 160, 300};
    BitPage page(800, 400);
    for (int y : ys) page.fill(50, y, 702, y + 2);  // rules all start at x = 50
    for (int x : xs) page.fill(x, 40, x + 2, 302);
    ASSERT_EQ(run(page, 300), 0);
    EXPECT_EQ(table.columnCount, 3);
    EXPECT_EQ(cells().size(), 6u);
    for (ATBL_CELL const& c : cells())
        if (c.column == 0) {
            EXPECT_EQ(c.right, 249);
        }

    // The added line itself.
    muki::CATableAnalyzer a;
    TABLE_C p{};
    a.table_adjust_para(para, 300, p);
    // The two rules start at 50 and 52. The added border must cover both starts, and run from the
    // top of the first rule, 40, to the bottom of the second, 302.
    muki::AKEISEN h[2] = {{50, 40, 702, 42, 0, 0, 1, 0}, {52, 300, 702, 302, 0, 1, 1, 0}};
    // The array must come from malloc: kasou_keisen receives its address and adds a third line to
    // a block with room for two, so the pointer may change. The test frees whatever v holds
    // afterwards.
    muki::AKEISEN* v = static_cast<muki::AKEISEN*>(malloc(2 * sizeof(muki::AKEISEN)));
    v[0] = muki::AKEISEN{250, 40, 252, 302, 0, 0, 1, 0};
    v[1] = muki::AKEISEN{700, 40, 702, 302, 0, 1, 1, 0};
    int nv = 2;
    EXPECT_EQ(a.kasou_keisen(h, 2, 2, &v, &nv, 2, p), 1);
    ASSERT_EQ(nv, 3);
    EXPECT_EQ(v[2].kind, muki::kLineAdded);
    EXPECT_EQ(v[2].left, 50);
    EXPECT_EQ(v[2].right, 52);
    EXPECT_EQ(v[2].top, 40);
    EXPECT_EQ(v[2].bottom, 302);
    free(v);
}

TEST_F(Table, OvershootingRuleAddsNoCell) {
    const std::vector<int> xs = {50, 250, 400};
    const std::vector<int> ys = {40, 160, 300};
    BitPage page(800, 400);
    Grid(page, xs, ys);
    // The tail from 403 to 650 has no vertical rule to close it, so the 2 x 2 frame must keep its
    // four cells and two columns.
    page.fill(400, 160, 650, 162);  // the middle rule runs on past the frame
    ASSERT_EQ(run(page, 300), 0);
    EXPECT_EQ(cells().size(), 4u);
    EXPECT_EQ(table.columnCount, 2);
}

TEST_F(Table, LCornerGetsBothArms) {
    BitPage page = ThreeByThree();
    // Rule 1 breaks right of column 1, and column 1's rule below rule 1:
    // crossing (1, 1) keeps only its upper and its left arm.
    Erase(page, 253, 160, 399, 162);
    // With both arms gone, cells (0, 1), (1, 1) and (1, 0) would form one L-shaped area, which no
    // row and column span can describe. Nine cells of span 1 show that the missing arms were put
    // back.
    Erase(page, 250, 163, 252, 299);
    ASSERT_EQ(run(page, 300), 0);
    EXPECT_EQ(cells().size(), 9u);
    for (ATBL_CELL const& c : cells()) {
        EXPECT_EQ(c.columnSpan, 1);
        EXPECT_EQ(c.rowSpan, 1);
    }
}

TEST_F(Table, ColumnBandWithoutCellStartsDisappears) {
    // A stub rule hanging from the top rule makes a grid column no cell starts in.
    BitPage page = ThreeByThree();
    // The stub ends at y = 120, short of the rule at 160, so it divides no cell. If its column
    // stayed, the cells of the last column would have a span of 2.
    page.fill(550, 40, 552, 120);
    ASSERT_EQ(run(page, 300), 0);
    EXPECT_EQ(table.columnCount, 3);
    const std::vector<ATBL_CELL> all = cells();
    ASSERT_EQ(all.size(), 9u);
    for (ATBL_CELL const& c : all) {
        EXPECT_EQ(c.columnSpan, 1);
        EXPECT_LE(c.column, 2);
        if (c.column == 2) {
            EXPECT_EQ(c.right, 699);
        }
    }
}

// Calls the compaction directly on a hand-built table. The cells over columns 0 and 1 shrink from
// span 2 to 1, and the cell in column 2 moves to column 1 with its row span of 2 untouched.
TEST_F(Table, CompactionShiftsLaterColumns) {
    // Bands: 2 rows x 3 columns, no cell starts in column 1.
    ATBL_CELL* all = static_cast<ATBL_CELL*>(malloc(4 * sizeof(ATBL_CELL)));
    all[0] = ATBL_CELL{2, 1, 0, 0, 0, 0, 0, 0};
    all[1] = ATBL_CELL{1, 2, 0, 2, 0, 0, 0, 0};
    all[2] = ATBL_CELL{2, 1, 1, 0, 0, 0, 0, 0};
    // Both arrays come from malloc because TearDown passes them to table_free. The second row
    // points into the same cell block, two entries on.
    ATBL_ROW* rows = static_cast<ATBL_ROW*>(malloc(2 * sizeof(muki::ATBL_ROW)));
    rows[0] = muki::ATBL_ROW{2, all};
    rows[1] = muki::ATBL_ROW{1, all + 2};
    table = ATABLE{rows, 2, 3, nullptr, 0, nullptr, 0};
    ASSERT_EQ(muki::CATableAnalyzer().kouzou_tumeru(&table), 0);
    EXPECT_EQ(table.columnCount, 2);
    EXPECT_EQ(table.rowCount, 2);
    EXPECT_EQ(all[0].columnSpan, 1);
    EXPECT_EQ(all[1].column, 1);
    EXPECT_EQ(all[1].rowSpan, 2);
    EXPECT_EQ(all[2].columnSpan, 1);
}

TEST_F(Table, NoTable) {
    struct Case {
        const char* name;
        void (*draw)(BitPage&);
    } const cases[] = {
        {"no black", [](BitPage&) {}},
        {"text only", [](BitPage& p) { for (int y = 50; y < 600; y += 60) p.textLine(20, y, 20); }},
        {"two rules, no vertical", [](BitPage& p) {
             p.fill(50, 100, 700, 102);
             p.fill(50, 300, 700, 302);
         }},
        {"one grid row", [](BitPage& p) {
             // Two rules with a single white pixel row between them, and sides that run on to 300
             // with no rule to close them below.
             p.fill(50, 100, 700, 102);
             p.fill(50, 104, 700, 106);
             p.fill(50, 100, 52, 300);
             p.fill(698, 100, 700, 300);
         }},
        {"one grid column", [](BitPage& p) {
             p.fill(50, 100, 300, 102);
             p.fill(50, 400, 300, 402);
             p.fill(50, 100, 52, 402);
             p.fill(60, 100, 62, 402);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BitPage page(800, 700);
        c.draw(page);
        // A page without a table gives -2, which callers can tell from 0 for success and -1 for a
        // failed allocation.
        EXPECT_EQ(run(page, 400), -2);
    }
}

TEST_F(Table, SegmentsJoinIntoRuledLines) {
    muki::CATableAnalyzer a;
    TABLE_C p{};
    // At 400 dpi the default words hold unchanged, so word 2 is 8. A gap from 200 to 208 therefore
    // joins, while 200 to 209 is one too many.
    a.table_adjust_para(para, 400, p);
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<muki::ASENBUN>>> rows;
        int lines;
    } const cases[] = {
        {"one row apart", {{10, {{0, 200}}}, {11, {{150, 400}}}}, 1},
        {"two rows apart", {{10, {{0, 200}}}, {12, {{150, 400}}}}, 2},
        {"gap of word 2", {{10, {{0, 200}, {208, 400}}}}, 1},
        {"gap past word 2", {{10, {{0, 200}, {209, 400}}}}, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<muki::AYOKO_SENBUN> rows;
        std::vector<std::vector<muki::ASENBUN>> storage;
        // The copies own the segments while the row records built below point into them, so
        // storage must outlive the call.
        for (auto const& r : c.rows) storage.push_back(r.second);
        int total = 0;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            rows.push_back(muki::AYOKO_SENBUN{static_cast<uint16_t>(c.rows[i].first),
                                              static_cast<uint16_t>(storage[i].size()), storage[i].data()});
            total += static_cast<int>(storage[i].size());
        }
        muki::AKEISEN* lines = nullptr;
        int n = 0;
        ASSERT_EQ(a.yoko_senbun2keisen(rows.data(), static_cast<int>(rows.size()), total, p, &lines, &n), 0);
        EXPECT_EQ(n, c.lines);
        // A joined line must cover the union of its segments, here 0 to 400. The array is
        // allocated by the call and freed by the test.
        if (n == 1) {
            EXPECT_EQ(lines[0].left, 0);
            EXPECT_EQ(lines[0].right, 400);
            EXPECT_EQ(lines[0].kind, muki::kLineFound);
        }
        free(lines);
    }
}

TEST_F(Table, ParametersScaleWithResolution) {
    muki::CATableAnalyzer a;
    const int defaults[9] = {130, 72, 8, 8, 35, 35, 40, 40, 30};
    for (int dpi : {400, 300, 200, 600}) {
        TABLE_C p{};
        a.table_adjust_para(para, dpi, p);
        // The division truncates: 130 at 300 dpi becomes 39000 / 400 = 97, not 98.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(p.w[i], defaults[i] * dpi / 400) << dpi << " word " << i;
        for (int i = 9; i < muki::kTableParaWords; ++i) EXPECT_EQ(p.w[i], 0);
    }
}

TEST_F(Table, WhiskerIsCutBack) {
    // 3 x 3 crossings: the frame, plus a dead end linked into the middle.
    std::vector<muki::tagAKOUTEN> k(9);
    muki::CATableAnalyzer a;
    for (int i = 0; i < 9; ++i) {
        k[i] = muki::tagAKOUTEN{};
        k[i].row = static_cast<int16_t>(i / 3);
        k[i].column = static_cast<int16_t>(i % 3);
        k[i].present = 1;
    }
    a.soto_waku(k.data(), 3, 3);
    // A link is stored at both ends, so the test sets both. Crossing 4 then has a single arm,
    // which makes it a dead end.
    k[3].rightLink = &k[4];
    k[4].leftLink = &k[3];
    a.hige_kesu(k.data(), 3, 3);
    EXPECT_EQ(k[4].present, 0);
    EXPECT_EQ(k[4].leftLink, nullptr);
    // The neighbour's pointer must go too, or the frame would still lead to a crossing marked as
    // absent.
    EXPECT_EQ(k[3].rightLink, nullptr);
    EXPECT_NE(k[3].up, nullptr);  // the frame stays
    EXPECT_NE(k[3].down, nullptr);
}

TEST_F(Table, DenseFormAndConversionInPlace) {
    const std::vector<int>& xs = kXs;
    BitPage page = ThreeByThree();
    Erase(page, 400, 163, 402, 299);
    ASSERT_EQ(run(page, 300), 0);
    ATABLE dense{};
    // The dense form has one entry of span 1 for each grid position, so the merged cell at (1, 1)
    // is split up and position (1, 2) exists again, though empty. The rule lists are not carried
    // over.
    ASSERT_EQ(table_convert2(&dense, &table), 0);
    ASSERT_EQ(dense.rowCount, 3);
    ASSERT_EQ(dense.columnCount, 3);
    EXPECT_EQ(dense.horizontal, nullptr);
    for (int r = 0; r < 3; ++r) {
        ASSERT_EQ(dense.rows[r].count, 3);
        for (int c = 0; c < 3; ++c) {
            ATBL_CELL const& cell = dense.rows[r].cells[c];
            EXPECT_EQ(cell.columnSpan, 1);
            EXPECT_EQ(cell.rowSpan, 1);
            EXPECT_EQ(cell.row, r);
            EXPECT_EQ(cell.column, c);
            if (!(r == 1 && c == 2)) {
                EXPECT_EQ(cell.left, xs[c] + 3);
            }
        }
    }
    EXPECT_EQ(dense.rows[1].cells[2].left, 0);  // covered by the merged cell: empty
    // The dense copy owns its arrays and the fixture doesn't know it, so it is released here. The
    // source is still intact for the conversion in place.
    table_free(&dense);
    ASSERT_EQ(table_convert(&table), 0);
    EXPECT_EQ(table.rowCount, 3);
    EXPECT_EQ(table.horizontal, nullptr);
    EXPECT_EQ(table.verticalCount, 0);
}

TEST_F(Table, AllocationFailuresReturnMinusOneAndLeakNothing) {
    BitPage page = ThreeByThree();
    // The stub brings in the column that compaction removes, so that step also runs under the
    // failing allocations.
    page.fill(550, 40, 552, 120);
    // Zero makes no allocation fail. This first run counts the allocations, and the loop then
    // fails them one at a time.
    muki::FailAllocation(0);
    ASSERT_EQ(run(page, 300), 0);
    const long allocations = muki::AllocationsSinceReset();
    ASSERT_GE(allocations, 8);
    for (long n = 1; n <= allocations; ++n) {
        muki::FailAllocation(n);
        EXPECT_EQ(run(page, 300), -1) << n;
        muki::FailAllocation(0);
        table_free(&table);  // whatever the failed analysis left
    }
    ASSERT_EQ(run(page, 300), 0);
    for (long n = 1; n <= 2; ++n) {
        ATABLE dense{};
        muki::FailAllocation(n);
        EXPECT_EQ(table_convert2(&dense, &table), -1) << n;
        // Armed again because the conversion before it has used up the failure.
        muki::FailAllocation(n);
        EXPECT_EQ(table_convert(&table), -1) << n;
        muki::FailAllocation(0);
        // A failed conversion must leave the target empty and the source whole; the second round
        // converts the same table again.
        EXPECT_EQ(dense.rows, nullptr);
        EXPECT_EQ(table.rowCount, 3);  // unchanged after a failed conversion
    }
}

TEST_F(Table, FreeIsSafeOnClearedRecords) {
    ATABLE empty{};
    EXPECT_EQ(table_free(&empty), 0);
    EXPECT_EQ(table_free(&empty), 0);
    // Null inputs with zeros give 0 here, whereas table_main gives -2 for a page without black.
    EXPECT_EQ(table_main2(nullptr, 0, nullptr, 0, 0, &empty, &para), 0);
}

}  // namespace
