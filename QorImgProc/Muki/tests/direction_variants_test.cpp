// The engine variants and the earlier up/down judgement beside the ones the
// recognizer runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Muki/chdir_engine.h"
#include "Muki/ninsiki_dic.h"
#include "Muki/updown_earlier.h"
#include "muki_test_support.h"

namespace {

using mukitest::BitPage;
using mukitest::Ktj;

// The line count follows the page height: a 148 mm page gets (148 - 30) / 8 = 14 lines, cut down
// from 14.75. The depth is 1, so the drawn page can go straight into a BitPage.
testkit::PageSpec SansPage(double w, double h, int orientation) {
    testkit::PageSpec s = mukitest::PaperSpec(w, h, 300, 1);
    s.text_font = testkit::TextFont::Sans;
    s.text_lines = static_cast<int>((h - 30) / 8);
    s.orientation = orientation;
    return s;
}

using ChdirEngine = int (*)(muki::tagKTJPAGE*, muki::KTJBITMAP*, muki::tagKTJPAGE*, muki::KTJBITMAP*);

// Hands the engine the whole page as one tile, so tile and page are the same bitmap and both
// regions start out equal. The corners are inclusive, hence width - 1 and height - 1; left and top
// stay 0 from the value initialization.
int Examine(ChdirEngine engine, BitPage& page, int dpi) {
    muki::KTJBITMAP tile = Ktj(page, dpi);
    muki::tagKTJPAGE region{};
    region.right = page.width - 1;
    region.bottom = page.height - 1;
    muki::tagKTJPAGE pageRegion = region;
    return engine(&region, &tile, &pageRegion, &tile);
}

// A pattern against itself scores the full 10000 and an empty one scores 0. The last check ties
// this variant, which gets no lengths, to the one that is handed the stored lengths: both must
// give the same score for the same pair.
TEST(EarlierJudgement, PatternSimilarityFromThePatternsAlone) {
    uint8_t zero[25] = {};
    const muki::NINSIKI_DIC& two = muki::ninsiki_dic[2];
    const muki::NINSIKI_DIC& six = muki::ninsiki_dic[6];
    EXPECT_EQ(muki::clu_dis_ruijido(two.pattern, two.pattern), 10000);
    EXPECT_EQ(muki::clu_dis_ruijido(zero, two.pattern), 0);
    EXPECT_EQ(muki::clu_dis_ruijido(two.pattern, six.pattern),
              muki::clu_dis_ruijido_rec(two.pattern, two.length, six.pattern, six.length));
}

// Lines of eight solid letters of mixed heights on one baseline.
BitPage MixedLetterLines(int lines, int height, std::vector<muki::JugRect>* rects) {
    // Offsets for a height of 40, scaled to the height asked for: at height 10 they become 2, 0
    // and 1. The two letters with offset 0 reach the top row, so the ink of a line is exactly
    // height rows high.
    const int tops[8] = {10, 0, 10, 10, 0, 10, 4, 10};
    // Each line owns a band with 5 white rows above the ink and 25 below it, so neighbouring lines
    // never touch.
    const int pitch = height + 30;
    BitPage page(400, lines * pitch);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < 8; ++i) {
            const int top = l * pitch + 5 + tops[i] * height / 40;
            // The corners are inclusive: each letter is 14 pixels wide with 6 white columns before
            // the next, and the last one ends at column 163 of 400.
            page.fill(10 + i * 20, top, 10 + i * 20 + 13, l * pitch + 5 + height - 1);
        }
        rects->push_back(muki::JugRect{0, l * pitch, 399, l * pitch + pitch - 1, {}});
    }
    return page;
}

TEST(EarlierJudgement, VotesAsFrom240DpiOn) {
    std::vector<muki::JugRect> rects;
    BitPage page = MixedLetterLines(5, 40, &rects);
    EXPECT_EQ(muki::tstchdir_e(page.bits.data(), page.bpl, 5, rects.data()), 1);
    // Turned by 180 degrees, the same rectangles still fit: with a pitch of 70 and 350 rows, row y
    // goes to 349 - y, so band 0 (rows 0 to 69) lands exactly on band 4 (rows 280 to 349).
    BitPage turned(page.width, page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.get(x, y)) turned.set(page.width - 1 - x, page.height - 1 - y);
    EXPECT_EQ(muki::tstchdir_e(turned.bits.data(), turned.bpl, 5, rects.data()), 2);

    // A line 10 rows high counts at 200 dpi in the current judgement, never in the earlier one.
    std::vector<muki::JugRect> low;
    BitPage small = MixedLetterLines(1, 10, &low);
    muki::JugState s;
    // An assertion, not an expectation, because the calls below work on the state that this call
    // sets up; jug_direct_end closes it again.
    ASSERT_EQ(muki::jug_direct_start(&s), 0);
    muki::jug_direct_bunseki2(small.bits.data(), small.bpl, 200, low[0], &s);
    EXPECT_EQ(s.height, 10);
    muki::jug_direct_end(&s);
    muki::JugState e;
    ASSERT_EQ(muki::jug_direct_start(&e), 0);
    EXPECT_EQ(muki::jug_direct_bunseki(small.bits.data(), small.bpl, low[0], &e), muki::kLineRejected);
    EXPECT_EQ(e.rejected, 1);
    muki::jug_direct_end(&e);
}

TEST(EngineVariants, LineGatheringWithoutTablesLeavesTheCellsOut) {
    testkit::PageSpec spec = SansPage(150, 200, 0);
    // Mixed content puts a table beside the text, which is what separates the two gatherers: one
    // counts a line for each cell, the other only the six text lines.
    spec.content = testkit::Content::Mixed;
    spec.text_lines = 6;
    BitPage page = mukitest::BitPageOf(testkit::GeneratePage(spec));
    muki::KTJBITMAP bmp = Ktj(page, 300);
    const abmp::ARECT all{0, 0, page.width, page.height};
    muki::tagKTJBLOCK with{}, without{};
    ASSERT_EQ(muki::get_mojilines(&bmp, &all, 1, &with), 0);
    ASSERT_EQ(muki::get_mojilines_g(&bmp, &all, 1, &without), 0);
    EXPECT_EQ(with.count, 6 + 32) << "text lines and one line per table cell";
    EXPECT_EQ(without.count, 6);
    // The array is allocated with 8 entries to spare beyond the lines found, so room is 14 where
    // count is 6.
    EXPECT_EQ(without.room, 6 + 8);
    // The gatherers hand the array of lines over to the caller, who releases it with free.
    free(with.children);
    free(without.children);
    // The same pixels labelled 140 dpi: only the stated resolution differs, and that alone brings
    // the refusal -2.
    muki::KTJBITMAP low = Ktj(page, 140);
    EXPECT_EQ(muki::get_mojilines_g(&low, &all, 1, &without), -2);
}

TEST(EngineVariants, AnswerFamilies) {
    BitPage upright = mukitest::BitPageOf(testkit::GeneratePage(SansPage(105, 148, 0)));
    BitPage turned = mukitest::BitPageOf(testkit::GeneratePage(SansPage(105, 148, 90)));
    BitPage half = mukitest::BitPageOf(testkit::GeneratePage(SansPage(105, 148, 180)));
    // With the line direction asked, as the recognizer's engine answers.
    EXPECT_EQ(Examine(muki::katuji_chdir_e3, upright, 300), 1);
    EXPECT_EQ(Examine(muki::katuji_chdir_e3, turned, 300), 2);
    EXPECT_EQ(Examine(muki::katuji_chdir_e3, half, 300), 3);
    // Without it every tile is horizontal: never 2, 4 or 9.
    EXPECT_EQ(Examine(muki::katuji_chdir_e, upright, 300), 1);
    EXPECT_EQ(Examine(muki::katuji_chdir_e, half, 300), 3);
    const int sideways = Examine(muki::katuji_chdir_e, turned, 300);
    // Sideways text has no right answer for an engine that takes every tile as horizontal, so the
    // test fixes only the set of possible answers and prints the one received if it falls outside.
    EXPECT_TRUE(sideways == 0 || sideways == 1 || sideways == 3) << sideways;
    EXPECT_EQ(Examine(muki::katuji_chdir_e, upright, 140), -2);
    BitPage blank(1240, 1754);
    EXPECT_EQ(Examine(muki::katuji_chdir_e, blank, 300), 0) << "no lines: undetermined";
    // The two families report a blank page differently: 0 without the line direction, 9 with it. A
    // caller that swaps engines has to handle both values.
    EXPECT_EQ(Examine(muki::katuji_chdir_e3, blank, 300), 9);
}

}  // namespace
