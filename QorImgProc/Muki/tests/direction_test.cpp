// Text direction: line direction, page set-up, up/down judgement, the
// character dictionary and the whole recognizer on test-kit pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Muki/chdir_engine.h"
#include "Muki/hx5cmuki.h"
#include "Muki/line_direction.h"
#include "Muki/ninsiki_dic.h"
#include "Muki/page_setup.h"
#include "Muki/updown.h"
#include "muki_test_support.h"
#include "testkit/run_program.h"
#include "testkit/temp_folder.h"

namespace {

using mukitest::BitPage;
using mukitest::Ktj;
using mukitest::HxPage;

// Runs the engine with the whole page as both region and page, on the same bitmap. right and
// bottom are inclusive, hence the - 1; the region is copied so that the two arguments are separate
// objects.
int RunChdirE2(BitPage& page, int dpi) {
    muki::KTJBITMAP tile = Ktj(page, dpi);
    muki::tagKTJPAGE region{};
    region.right = page.width - 1;
    region.bottom = page.height - 1;
    muki::tagKTJPAGE pageRegion = region;
    return muki::katuji_chdir_e2(&region, &tile, &pageRegion, &tile);
}

// Sizes are in millimetres. The number of text lines follows from the height: 297 gives 33 and 148
// gives 14. Tests with mixed content replace it afterwards.
testkit::PageSpec SansPage(double w, double h, int dpi, int depth, int orientation) {
    testkit::PageSpec s = mukitest::PaperSpec(w, h, dpi, depth);
    s.text_font = testkit::TextFont::Sans;
    s.text_lines = static_cast<int>((h - 30) / 8);
    s.orientation = orientation;
    return s;
}

// Dictionary -----------------------------------------------------------------

std::string FullWidth(char c) {
    // Maps ASCII to the full-width forms and encodes the result as three UTF-8 bytes: '0' (0x30)
    // becomes U+FF10, written EF BC 90, and 'a' becomes U+FF41, written EF BD 81.
    const unsigned code = 0xFF00u + static_cast<unsigned>(c) - 0x20u;
    return std::string{static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (code & 0x3F))};
}

TEST(Dictionary, RowsClassesAndLengths) {
    // Row order of the dictionary: digits in rows 0 to 9, lower case from row 10, upper case from
    // row 36.
    const char order[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // These 22 characters must have kind 0 and the remaining ones kind 1. Of 62 rows that leaves
    // 40, the total checked after the loop.
    const std::string symmetric = "01689fijlorstxzHINOSXZ";
    int classOne = 0;
    for (int i = 0; i < muki::kDictionaryRows; ++i) {
        muki::NINSIKI_DIC const& row = muki::ninsiki_dic[i];
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(row.label, FullWidth(order[i]));
        EXPECT_EQ(row.kind, symmetric.find(order[i]) == std::string::npos ? 1 : 0);
        // length must equal the sum of the squared pattern values; a pattern changed without its
        // length would upset the similarity scores computed from both.
        int length = 0;
        for (int k = 0; k < 25; ++k) {
            EXPECT_LE(row.pattern[k], 21);
            length += row.pattern[k] * row.pattern[k];
        }
        EXPECT_EQ(row.length, length);
        for (uint8_t z : row.zero) EXPECT_EQ(z, 0);
        classOne += row.kind;
    }
    EXPECT_EQ(classOne, 40);
    // Three rows pinned by value, so that a change to the whole table cannot pass on its inner
    // consistency alone. Row 36 + 11 is L, the twelfth capital.
    struct Given {
        int row, kind, length;
        uint8_t pattern[25];
    } const given[] = {
        {2, 1, 2637, {9, 12, 10, 14, 9, 12, 4, 0, 8, 17, 1, 3, 10, 13, 4, 6, 12, 5, 0, 1, 17, 15, 13, 13, 13}},
        {6, 0, 2952, {5, 13, 9, 14, 8, 16, 6, 4, 5, 3, 20, 11, 6, 12, 13, 17, 4, 0, 4, 19, 6, 13, 10, 13, 7}},
        {36 + 11, 1, 1674, {14, 6, 1, 0, 0, 13, 5, 0, 0, 0, 13, 5, 0, 0, 0, 13, 5, 0, 0, 2, 15, 14, 11, 12, 13}},
    };
    for (Given const& g : given) {
        EXPECT_EQ(muki::ninsiki_dic[g.row].kind, g.kind);
        EXPECT_EQ(muki::ninsiki_dic[g.row].length, g.length);
        EXPECT_EQ(std::memcmp(muki::ninsiki_dic[g.row].pattern, g.pattern, 25), 0) << g.row;
    }
}

std::string ReadFile(std::string const& path) {
    // Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be
    // opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Dictionary, GeneratorReproducesTheCommittedFile) {
    // The generator needs both fonts, so a machine without them skips the test instead of failing
    // it.
    for (const char* font : {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf"})
        if (access((std::string(NIMBUS_FONT_DIR) + "/" + font).c_str(), R_OK) != 0)
            GTEST_SKIP() << "Nimbus Sans (fonts-urw-base35) is not installed";
    testkit::TempFolder dir("muki-dic");
    const std::string out = dir / "ninsiki_dic.cpp";
    // Starts at -1 so that a status left unset cannot pass for success. The check comes before the
    // output file is compared.
    int status = -1;
    const std::string scores = testkit::RunProgram({GEN_NINSIKI_DIC, out, NIMBUS_FONT_DIR}, {}, &status);
    ASSERT_EQ(status, 0);
    // The generated text must match exactly, so a hand edit of the committed dictionary, or a
    // generator change without regenerating it, fails here.
    EXPECT_EQ(ReadFile(out), ReadFile(COMMITTED_NINSIKI_DIC));
    // How the generated rows of 2, 6 and L score against the given ones.
    EXPECT_EQ(scores, "2 9796\n6 9841\nL 9723\n");
}

// Line direction ---------------------------------------------------------------

TEST(LineDirection, CharacterSelectionAt300Dpi) {
    // 300 dpi: reduced by 2, r = 150, t = 150 x 60 / 400 = 22.
    EXPECT_EQ(150 * 60 / 400, 22);
    // With t = 22 a box 10 high may be 66 wide, which is 3 x 22, but not 67. Squares meet their
    // limit sooner: 28 x 28 is kept and 29 x 29 is not.
    struct Case {
        int w, h;
        bool kept;
    } const cases[] = {{30, 20, true}, {30, 30, false}, {10, 70, false}, {28, 28, true}, {29, 29, false}, {66, 10, true}, {67, 10, false}};
    for (Case const& c : cases) {
        // Labels count from 1, so entry 0 stays unused and the array holds one more than the count
        // passed to sentaku. A dropped box is marked by setting its label to 0.
        abmp::KRECT labels[2] = {};
        labels[1] = abmp::KRECT{100, 100, static_cast<uint16_t>(100 + c.w - 1), static_cast<uint16_t>(100 + c.h - 1), 1, {}};
        muki::sentaku(labels, 1, 22);
        EXPECT_EQ(labels[1].label != 0, c.kept) << c.w << "x" << c.h;
    }
    // A box inside a selected one is deselected; the outer one stays.
    abmp::KRECT nested[3] = {};
    nested[1] = abmp::KRECT{10, 10, 30, 30, 1, {}};
    nested[2] = abmp::KRECT{12, 12, 20, 20, 2, {}};
    muki::sentaku(nested, 2, 22);
    EXPECT_NE(nested[1].label, 0);
    EXPECT_EQ(nested[2].label, 0);
}

TEST(LineDirection, Votes) {
    // A majority decides even when the third argument, the amount of material, is 0.
    EXPECT_EQ(muki::LineDirectionFromVotes(5, 4, 0, false), muki::kLinesHorizontal);
    EXPECT_EQ(muki::LineDirectionFromVotes(4, 5, 0, false), muki::kLinesVertical);
    // A tie with 50 or more is final, while 49 returns 0 to ask for another attempt.
    EXPECT_EQ(muki::LineDirectionFromVotes(4, 4, 50, false), muki::kLinesUndetermined);
    EXPECT_EQ(muki::LineDirectionFromVotes(4, 4, 49, false), 0) << "little material: retried wider";
    // With the last argument set, even a tie without material is final, so the retries come to an
    // end.
    EXPECT_EQ(muki::LineDirectionFromVotes(0, 0, 0, true), muki::kLinesUndetermined);
}

TEST(LineDirection, EmptyWindowsAreUndetermined) {
    // A new page is blank, so there is nothing to vote on and the answer must be undetermined, not
    // a default direction.
    BitPage page(1240, 1754);
    abmp::ABITMAP rec = page.record();
    const abmp::ARECT all{0, 0, page.width, page.height};
    EXPECT_EQ(muki::mojiretu_no_muki(&rec, &all, 300), muki::kLinesUndetermined);
}

TEST(LineDirection, TextLinesOfBothOrientations) {
    // Turning the page by 90 degrees makes its text lines run vertically, so the same content has
    // to give the other answer.
    for (int orientation : {0, 90}) {
        SCOPED_TRACE(orientation);
        BitPage page = mukitest::BitPageOf(testkit::GeneratePage(SansPage(105, 148, 300, 1, orientation)));
        abmp::ABITMAP rec = page.record();
        // This rectangle takes a width and height, unlike the inclusive right and bottom corners
        // of tagKTJPAGE.
        const abmp::ARECT all{0, 0, page.width, page.height};
        EXPECT_EQ(muki::mojiretu_no_muki(&rec, &all, 300),
                  orientation == 0 ? muki::kLinesHorizontal : muki::kLinesVertical);
    }
}

TEST(LineDirection, WindowVote) {
    // Entries stand for the columns and rows of a 100 x 100 window. With none of them blank there
    // is no gap between lines, and the answer is 0.
    std::vector<uint16_t> columns(100, 1), rows(100, 1);
    const abmp::ARECT window{0, 0, 100, 100};
    EXPECT_EQ(muki::yoko_or_tate(columns.data(), rows.data(), window, 5), 0);
    rows[15] = 0;  // a blank row: horizontal lines
    EXPECT_EQ(muki::yoko_or_tate(columns.data(), rows.data(), window, 5), muki::kLinesHorizontal);
    // Row 15 is still blank, so two blank columns now stand against one blank row and win.
    columns[3] = columns[95] = 0;
    EXPECT_EQ(muki::yoko_or_tate(columns.data(), rows.data(), window, 5), muki::kLinesVertical);
}

// Page set-up -------------------------------------------------------------------

TEST(PageSetup, MergingOfBoxes) {
    // Ranges must share a column to merge: 20 and 20 do, while 20 and 21 merely touch. In the
    // third case the last box, 18..42, bridges two that are apart, so the result must not depend
    // on the input order. The fourth is unsorted and stays at three.
    struct Case {
        std::vector<std::pair<int, int>> ranges;
        int merged;
    } const cases[] = {
        {{{10, 20}, {20, 30}}, 1},
        {{{10, 20}, {21, 30}}, 2},
        {{{10, 20}, {40, 50}, {18, 42}}, 1},
        {{{40, 50}, {10, 20}, {60, 70}}, 3},
    };
    for (auto const& c : cases) {
        std::vector<muki::tagKTJMOJI> boxes;
        for (auto const& r : c.ranges)
            boxes.push_back(muki::tagKTJMOJI{0, static_cast<uint16_t>(r.first), 5, static_cast<uint16_t>(r.second), 25});
        EXPECT_EQ(muki::reduce_ktjm_h(boxes.data(), static_cast<int>(boxes.size())), c.merged);
    }
}

TEST(PageSetup, DustOnlyLineKeepsItsRectangle) {
    // DUSTSQ is a global, so the value set here stays in force for later tests in the same
    // process. The three boxes below cover 4, 5 and 5 pixels, none of them more than this limit.
    muki::DUSTSQ = 5;
    const muki::KtjLabelBox labels[] = {{0, 10, 10, 11, 11}, {0, 30, 12, 34, 12}, {0, 50, 10, 50, 14}};
    muki::tagKTJLINE line{};
    line.x1 = 5;
    line.y1 = 5;
    line.x2 = 100;
    line.y2 = 20;
    ASSERT_EQ(muki::linechar(&line, 1, labels, 3, 0, 0, 300), 0);
    // With the dust gone no character is left, and the line then gets one box with its own corners
    // instead of an empty list.
    ASSERT_EQ(line.count, 1);
    EXPECT_EQ(line.boxes[0].x1, 5);
    EXPECT_EQ(line.boxes[0].x2, 100);
    EXPECT_EQ(line.boxes[0].y2, 20);
    // The boxes belong to the caller, who releases them with free.
    free(line.boxes);
}

TEST(PageSetup, GatheringCharactersOfALine) {
    // The line covers rows 100 to 139 and columns 100 to 499, corners included.
    muki::tagKTJLINE line{};
    line.x1 = 100;
    line.y1 = 100;
    line.x2 = 499;  // a flat line 400 wide
    line.y2 = 139;
    const muki::KtjLabelBox labels[] = {
        {0, 120, 105, 419, 108},  // a rule 300 long: 300 >= 72 % of 400
        {0, 150, 105, 170, 135},  // a character
        {0, 200, 120, 220, 157},  // half inside: not taken
        {0, 250, 110, 270, 145},  // 30 of 36 rows inside (83 %): taken
    };
    // The third box has 20 of its 38 rows inside the line, about 53 %, and is left out. The second
    // and fourth remain, in input order.
    ASSERT_EQ(muki::gather_chinb(&line, labels, 4), 0);
    ASSERT_EQ(line.count, 2);
    EXPECT_EQ(line.boxes[0].x1, 150);
    EXPECT_EQ(line.boxes[1].x1, 250);
    free(line.boxes);
}

TEST(PageSetup, RegionWithoutText) {
    BitPage page(800, 600);
    muki::KTJBITMAP bmp = Ktj(page, 300);
    const abmp::ARECT all{0, 0, page.width, page.height};
    muki::tagKTJBLOCK lines{};
    ASSERT_EQ(muki::get_mojilines(&bmp, &all, 1, &lines), 0);
    // No lines is a success: the count is 0, but room for 8 is already allocated and has to be
    // freed. x1 keeps its starting value of 65535, which the first line found would lower.
    EXPECT_EQ(lines.count, 0);
    EXPECT_EQ(lines.room, 8);
    EXPECT_EQ(lines.x1, 65535);
    ASSERT_NE(lines.children, nullptr);
    free(lines.children);
    // Too low a resolution is refused with -2, which keeps it apart from a page that merely has no
    // text.
    muki::KTJBITMAP low = Ktj(page, 140);
    EXPECT_EQ(muki::get_mojilines(&low, &all, 1, &lines), -2);
}

TEST(PageSetup, TextAndTableLinesOfAPage) {
    testkit::PageSpec spec = SansPage(150, 200, 300, 1, 0);
    spec.content = testkit::Content::Mixed;
    spec.text_lines = 6;
    BitPage page = mukitest::BitPageOf(testkit::GeneratePage(spec));
    muki::KTJBITMAP bmp = Ktj(page, 300);
    muki::tagKTJPAGE p{};
    p.tableAnalysis = 1;
    p.right = page.width - 1;
    p.bottom = page.height - 1;
    ASSERT_EQ(muki::ktj_pginit(&p, &bmp, nullptr), 0);
    // The three totals are gathered over the blocks, so the test does not depend on how the text
    // is divided among them.
    int textLines = 0, tableCells = 0, cellLines = 0;
    for (int b = 0; b < p.count; ++b) {
        muki::tagKTJBLOCK const& block = p.blocks[b];
        EXPECT_EQ(block.status, 1);
        // Blocks must come in strictly rising order of id, so duplicates fail as well.
        if (b > 0) {
            EXPECT_LT(p.blocks[b - 1].id, block.id);
        }
        // The children of a text block are its lines. A table block instead has one child holding
        // the grid, and the cells hang below that; its count is the number of cells.
        if (block.type == muki::kTextBlock) {
            textLines += block.count;
            for (int i = 0; i < block.count; ++i) EXPECT_GE(block.children[i].count, 1);
        } else if (block.children->children != nullptr) {
            tableCells += block.count;
            EXPECT_EQ(block.children->rows, 8);
            EXPECT_EQ(block.children->columns, 4);
            for (int c = 0; c < block.count; ++c) cellLines += block.children->children[c].count;
        }
    }
    EXPECT_EQ(textLines, 6);
    // 8 rows of 4 columns give 32 cells, and with one text line in each the cell lines also come
    // to 32.
    EXPECT_EQ(tableCells, 32);
    EXPECT_EQ(cellLines, 32);
    muki::ktj_pgfree(&p);
    // Freeing the page must also clear the pointer, so that the released blocks are not used
    // again.
    EXPECT_EQ(p.blocks, nullptr);
}

TEST(PageSetup, QuarterTurnOfARectangle) {
    // The rectangle is left, top, right, bottom on a page 200 wide and 100 high. A clockwise turn
    // sends the old bottom to the new left, so the result is 59, 10, 79, 30 and left stays smaller
    // than right.
    uint16_t r[4] = {10, 20, 30, 40};
    muki::pv_rect_rot90(r, 200, 100);
    EXPECT_EQ(r[0], 100 - 40 - 1);
    EXPECT_EQ(r[1], 10);
    EXPECT_EQ(r[2], 100 - 20 - 1);
    EXPECT_EQ(r[3], 30);
}

// Up/down judgement ---------------------------------------------------------------

TEST(UpDown, LineVotesToAnswer) {
    // Answer 1 means up, 2 down and 0 undecided. The lead needed grows with the number of votes: 3
    // to 0 decides, but 20 to 17 has the same lead and does not, while 20 to 15 does.
    struct Case {
        int up, down, answer;
    } const cases[] = {{2, 0, 0}, {5, 1, 1}, {20, 17, 0}, {20, 15, 1}, {1, 5, 2}, {0, 0, 0}, {3, 0, 1}};
    for (Case const& c : cases) EXPECT_EQ(muki::UpDownFromVotes(c.up, c.down), c.answer) << c.up << "/" << c.down;
}

// A line of n solid letters, each w wide and h high, 6 pixels apart.
muki::JugRect LetterLine(BitPage& page, int n, int w, int h, std::vector<int> const& tops = {}) {
    // The bottom edge is the same for every letter; tops only lowers the upper edge, and its
    // values repeat when there are more letters than entries. The rectangle returned covers the
    // whole page, not just the letters.
    for (int i = 0; i < n; ++i) {
        const int top = tops.empty() ? 10 : 10 + tops[i % tops.size()];
        page.fill(10 + i * (w + 6), top, 10 + i * (w + 6) + w - 1, 10 + h - 1);
    }
    return muki::JugRect{0, 0, page.width - 1, page.height - 1, {}};
}

TEST(UpDown, LineHeightLimits) {
    // The smallest height used depends on the resolution: 7 rows at 200 dpi and 13 at 300 dpi,
    // with one row less refused in both cases.
    struct Case {
        int dpi, height;
        bool used;
    } const cases[] = {{200, 6, false}, {200, 7, true}, {300, 12, false}, {300, 13, true}};
    for (Case const& c : cases) {
        BitPage page(400, 40);
        const muki::JugRect line = LetterLine(page, 10, 12, c.height);
        muki::JugState s;
        ASSERT_EQ(muki::jug_direct_start(&s), 0);
        muki::jug_direct_bunseki2(page.bits.data(), page.bpl, c.dpi, line, &s);
        // A refused line leaves width at 0, which shows that it added nothing to the state.
        EXPECT_EQ(s.width != 0, c.used) << c.dpi << " dpi, " << c.height << " rows";
        muki::jug_direct_end(&s);
    }
}

TEST(UpDown, OutlinesOfMixedHeights) {
    // Letters on one baseline, tops varying: upright; turned: upside down.
    const std::vector<int> tops = {10, 0, 10, 10, 0, 10, 4, 10};
    // The letters end together on row 49 and start on row 10, 14 or 20, so the lower edge is even
    // and the upper one ragged.
    BitPage page(400, 60);
    const muki::JugRect line = LetterLine(page, 8, 14, 40, tops);
    BitPage turned(400, 60);
    // A half turn maps (x, y) to (399 - x, 59 - y), which puts the even edge on top at row 10. The
    // same line rectangle serves both pages because it covers the full area.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            if (page.get(x, y)) turned.set(399 - x, 59 - y);
    for (int which = 0; which < 2; ++which) {
        BitPage& p = which == 0 ? page : turned;
        muki::JugState s;
        ASSERT_EQ(muki::jug_direct_start(&s), 0);
        EXPECT_EQ(muki::jug_direct_bunseki2(p.bits.data(), p.bpl, 300, line, &s),
                  which == 0 ? muki::kLineUpright : muki::kLineUpsideDown);
        muki::jug_direct_end(&s);
    }
    // Four letters are too few.
    BitPage few(400, 60);
    const muki::JugRect four = LetterLine(few, 4, 30, 40, tops);
    muki::JugState s;
    ASSERT_EQ(muki::jug_direct_start(&s), 0);
    EXPECT_EQ(muki::jug_direct_bunseki2(few.bits.data(), few.bpl, 300, four, &s), muki::kLineRejected);
    // The four letters were found and counted, so the line is refused for their number and not
    // because it looked empty.
    EXPECT_EQ(s.segments, 4);
    muki::jug_direct_end(&s);
}

TEST(UpDown, EmptyPatternScoresNothing) {
    // A pattern of zeros has length 0, so the score must be 0 and must not come from a division by
    // that length. A pattern compared with itself gives the full score of 10000.
    uint8_t zero[25] = {};
    EXPECT_EQ(muki::clu_dis_ruijido_rec(zero, 0, muki::ninsiki_dic[0].pattern, muki::ninsiki_dic[0].length), 0);
    EXPECT_EQ(muki::clu_dis_ruijido_rec(muki::ninsiki_dic[5].pattern, muki::ninsiki_dic[5].length,
                                        muki::ninsiki_dic[5].pattern, muki::ninsiki_dic[5].length),
              10000);
}

// Engine and recognizer ------------------------------------------------------------

TEST(Engine, RefusalsAndUndetermined) {
    BitPage blank(1240, 1754);
    // The same blank page gives two different results: a refusal at 140 dpi, and at 300 dpi an
    // analysis that finds no line direction.
    EXPECT_EQ(RunChdirE2(blank, 140), muki::kChdirFailure);
    EXPECT_EQ(RunChdirE2(blank, 300), muki::kChdirNoLineDirection);
}

TEST(Engine, LineDirectionDecidesTheFamilyOfAnswers) {
    // Answers for pages turned by 0, 90, 180 and 270 degrees. Horizontal lines lead to 1 or 3,
    // vertical ones to 2 or 4.
    const int want[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(90 * i);
        BitPage page = mukitest::BitPageOf(testkit::GeneratePage(SansPage(105, 148, 300, 1, 90 * i)));
        EXPECT_EQ(RunChdirE2(page, 300), want[i]);
    }
}

int Recognise(HxPage& page) {
    int32_t lang = 10;
    uint16_t req = 1;
    // Starts at -1 so that a call which writes no direction cannot pass for one of the answers 0
    // to 4.
    int32_t direction = -1;
    // A helper that returns a value cannot use ASSERT, so a failed call is recorded and the
    // direction is still returned.
    EXPECT_EQ(HX5CMUKI_recog(&page.img, &direction, &lang, 1, &req), 0);
    return direction;
}

TEST(Recognizer, A4PagesInFourOrientations) {
    const int want[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(90 * i);
        // Eight-bit pages go through the public entry here, whereas the engine test above passes
        // one-bit pages directly.
        HxPage page = mukitest::FromTestkit(testkit::GeneratePage(SansPage(210, 297, 300, 8, 90 * i)));
        EXPECT_EQ(Recognise(page), want[i]);
    }
}

TEST(Recognizer, ColourPageWithARuledTable) {
    // The page is turned by 180 degrees, so the expected answer is 3 even with the rules of a
    // table among the text.
    testkit::PageSpec spec = SansPage(210, 297, 300, 24, 180);
    spec.content = testkit::Content::Mixed;
    spec.text_lines = 9;
    HxPage page = mukitest::FromTestkit(testkit::GeneratePage(spec));
    EXPECT_EQ(Recognise(page), 3);
}

TEST(Recognizer, BlankAndLowResolutionPages) {
    HxPage blank = mukitest::FromTestkit(testkit::GeneratePage(SansPage(210, 297, 300, 8, 0)));
    // A uniform 250, a little below pure white, overwrites the generated text while the page keeps
    // its size and format.
    std::fill(blank.bytes.begin(), blank.bytes.end(), 250);
    EXPECT_EQ(Recognise(blank), 0);
    HxPage low = mukitest::FromTestkit(testkit::GeneratePage(SansPage(210, 297, 140, 8, 0)));
    // The engine reports a failure at 140 dpi, but the recognizer still returns success, with
    // direction 0 as for a blank page.
    EXPECT_EQ(Recognise(low), 0);
}

}  // namespace
