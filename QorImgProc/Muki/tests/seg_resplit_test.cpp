// The segmenter's optional re-split pass and per-block character size.
#include <gtest/gtest.h>

#include <vector>

#include "Muki/segmenter.h"
#include "muki_test_support.h"

namespace {

using muki::tagSEGRECT;

// An entry over rows top..bottom and columns 0..19, one black pixel per row.
tagSEGRECT RowEntry(int top, int bottom, std::vector<uint16_t>& profile) {
    // The entry keeps a bare pointer into profile, so the vector must outlive it and hold a value
    // for each of the entry's rows: 0..29 needs 30.
    tagSEGRECT e{};
    e.left = 0;
    e.right = 19;
    e.top = top;
    e.bottom = bottom;
    e.alive = 1;
    e.id = 1;
    e.projY = profile.data();
    return e;
}

tagSEGRECT Line(int top, int bottom) {
    tagSEGRECT l{};
    l.left = 0;
    l.right = 19;
    l.top = top;
    l.bottom = bottom;
    l.size = bottom - top + 1;
    return l;
}

// The starting parameters are static, and the last test here writes to them directly; the nullptr
// call before and after each test keeps such a change from the next one. m_dpi must be set before
// adjust_para, which works out the sizes for that resolution.
class Resplit : public ::testing::Test {
protected:
    void SetUp() override {
        katuji_set_para(nullptr);
        seg.m_dpi = 300;
        seg.adjust_para();
    }
    void TearDown() override { katuji_set_para(nullptr); }
    muki::CABunsyoKiridasi seg;
};

TEST_F(Resplit, CharacterSizeOfOneBlock) {
    std::vector<uint16_t> hist(1000);
    // Block 1: heights 40, 41, 42, 44 (bin 40..44, mean 41.75 rounded up);
    // block 2: three of 60; a dropped entry of block 1 does not count.
    const int heights[8] = {40, 41, 42, 44, 60, 60, 60, 150};
    const int ids[8] = {1, 1, 1, 1, 2, 2, 2, 1};
    std::vector<tagSEGRECT> e(8);
    for (int i = 0; i < 8; ++i) {
        e[i].alive = i == 7 ? 0 : 1;
        e[i].id = ids[i];
        e[i].right = 20;
        e[i].bottom = heights[i] - 1;
    }
    // One histogram serves all three calls, so block 2 can get 60 only if the counts of block 1
    // are gone by then.
    EXPECT_EQ(seg.ave_mojisize_id(e.data(), 8, hist.data(), 1), 42);
    EXPECT_EQ(seg.ave_mojisize_id(e.data(), 8, hist.data(), 2), 60);
    EXPECT_EQ(seg.ave_mojisize_id(e.data(), 8, hist.data(), 3), seg.m_para[2]) << "no entry: the default size";
}

TEST_F(Resplit, HelpersGatherCountAndDrop) {
    std::vector<uint16_t> ones(100, 1);
    const tagSEGRECT entries[3] = {RowEntry(0, 29, ones), RowEntry(50, 59, ones), RowEntry(200, 229, ones)};
    std::vector<tagSEGRECT> members(3);
    EXPECT_EQ(muki::segrect_tg(entries, 3, Line(0, 79), members.data()), 2);
    EXPECT_EQ(members[1].top, 50);
    std::vector<uint16_t> hist(300, 7);
    EXPECT_EQ(muki::gyou_hist(members.data(), 2, hist.data(), 300), 2);
    EXPECT_EQ(hist[0], 1);
    EXPECT_EQ(hist[30], 0) << "cleared first";
    EXPECT_EQ(hist[55], 1);
    tagSEGRECT lines[3] = {Line(0, 29), Line(50, 59), Line(70, 99)};
    // Heights 30, 10 and 30 against a bound of 15: the middle line goes, and the last one moves
    // into its place in the same array.
    EXPECT_EQ(muki::hikui_gyou_wo_remove(lines, 3, 15), 2);
    EXPECT_EQ(lines[1].top, 70) << "order kept";
}

TEST_F(Resplit, TallLinesAreCutAtEmptyRowsAndLowOnesDropped) {
    std::vector<uint16_t> ones(100, 1);
    const tagSEGRECT entries[2] = {RowEntry(0, 29, ones), RowEntry(50, 59, ones)};
    const tagSEGRECT found[2] = {Line(0, 79), Line(100, 120)};
    std::vector<tagSEGRECT> out(muki::kMaxLinesPerBlock);
    std::vector<uint16_t> hist(300);
    const int cs = 30;

    // Off: the lines as found.
    EXPECT_EQ(seg.try_sai_bunkatu(entries, 2, found, 2, out.data(), 120, hist.data(), 300, cs), 2);
    EXPECT_EQ(out[0].bottom, 79);

    // Lines higher than 2 x cs are cut: 0..29 and 50..59; the other stays.
    seg.m_para[8] = 200;
    // 200 % of 30 is 60: the line of 80 rows is over it, the one of 21 rows is not. The cut falls
    // in rows 30..49, which no entry covers.
    ASSERT_EQ(seg.try_sai_bunkatu(entries, 2, found, 2, out.data(), 120, hist.data(), 300, cs), 3);
    EXPECT_EQ(out[0].top, 0);
    EXPECT_EQ(out[0].bottom, 29);
    EXPECT_EQ(out[0].size, 30);
    EXPECT_EQ(out[1].top, 50);
    EXPECT_EQ(out[1].bottom, 59);
    EXPECT_EQ(out[2].top, 100);

    // And lines lower than half the size (15 rows) are dropped.
    seg.m_para[7] = 50;
    // The piece 50..59 has 10 rows and goes, although the line it came from had 80, so the low
    // lines are sought after the cut and not before.
    ASSERT_EQ(seg.try_sai_bunkatu(entries, 2, found, 2, out.data(), 120, hist.data(), 300, cs), 2);
    EXPECT_EQ(out[0].bottom, 29);
    EXPECT_EQ(out[1].top, 100);
}

TEST_F(Resplit, SegmentationDeliversTheSameWithThePassOn) {
    testkit::PageSpec spec = mukitest::PaperSpec(105, 60, 300, 1);
    spec.text_lines = 4;
    spec.text_font = testkit::TextFont::Sans;
    mukitest::BitPage page = mukitest::BitPageOf(testkit::GeneratePage(spec));
    auto lines = [&page]() {
        muki::SEG_DATA data{};
        abmp::ABITMAP rec = page.record();
        EXPECT_EQ(seg_main(&rec, 300, nullptr, nullptr, 1, 1, &data), 0);
        std::vector<int> rows;
        for (int b = 0; b < data.blockCount; ++b)
            for (int i = 0; i < data.blocks[b].count; ++i) {
                rows.push_back(data.blocks[b].lines[i].top);
                rows.push_back(data.blocks[b].lines[i].bottom);
            }
        seg_free(&data);
        return rows;
    };
    const std::vector<int> plain = lines();
    ASSERT_EQ(plain.size(), 8u);
    // seg_main takes no segmenter from the test, so m_para is out of reach and the pass is
    // switched on through the static values. TearDown puts them back.
    muki::CABunsyoKiridasi::m_katuji_c_org[7] = 90;
    muki::CABunsyoKiridasi::m_katuji_c_org[8] = 50;
    EXPECT_EQ(lines(), plain);
}

}  // namespace
