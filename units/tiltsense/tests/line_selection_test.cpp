// Verification, underlines, selection and cutting of lines on small painted
// fixtures, and the chosen lines of reduced test-kit pages against the
// drawn lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "line_extraction.h"
#include "line_fixtures.h"
#include "line_selection.h"
#include "line_verification.h"
#include "testkit/page_generator.h"
#include "text_lines.h"

namespace tiltsense {
namespace {

using testing_support::ReducedPage;

// A white binary page with rows for the tests that read row pointers.
struct Page {
    // rows keeps the address of every row inside pixels, so the matrix may be written in place but
    // must not be given a new buffer. A row table like this is what the functions under test take
    // as their page.
    Page(int width, int height, unsigned char paper = 255) : w(width), h(height), pixels(height, width, CV_8UC1, cv::Scalar(paper)) {
        for (int y = 0; y < h; ++y) rows.push_back(pixels.ptr(y));
    }
    // Ink is 0 and the default paper is 255. setTo writes through a view of pixels, so the
    // addresses in rows stay good. The rectangle has to lie inside the page, since OpenCV raises
    // an error for a view that reaches over the edge.
    void Ink(const cv::Rect& r) { pixels(r).setTo(0); }
    int w, h;
    cv::Mat pixels;
    std::vector<unsigned char*> rows;
};

// The box is inclusive, which is where the + 1 in width and height comes from: 10, 10, 89, 39
// gives 80 by 30. The aspect is the longer side over the shorter, so it is at least 1 and the same
// for a line and its turned twin. The core equals the box, so tests that look for rules measure
// from the box itself.
TEXTLINE LineOver(int64_t l, int64_t t, int64_t r, int64_t b) {
    TEXTLINE line;
    init_textline(&line);
    line.rect = line.core = tagRECT{l, t, r, b};
    line.valid = 1;
    line.width = int(r - l + 1);
    line.height = int(b - t + 1);
    line.aspect = float(std::max(line.width, line.height)) / float(std::min(line.width, line.height));
    return line;
}

// ---------------------------------------------------------- verification

struct VerifyCase {
    // Printed when an expectation fails, since the cases share one loop.
    const char* name;
    std::vector<cv::Rect> ink;
    int verdict;
};

// Each case paints its ink on a fresh page and verifies the same line box, so only the ink decides
// the verdict.
TEST(TextlineVerification, VerdictsAsTable) {
    // Box: columns 10..89, rows 10..39 (bottom - top = 29).
    std::vector<cv::Rect> bars2 = {cv::Rect(10, 12, 80, 3), cv::Rect(10, 20, 80, 3)};
    // The bars start on rows 11, 16, 21, 26 and 31 and are two rows high, so three blank rows part
    // them and the last one ends on row 32, still inside the box.
    std::vector<cv::Rect> bars5;
    for (int i = 0; i < 5; ++i) bars5.emplace_back(10, 11 + 5 * i, 80, 2);
    // One wide piece crossed by six bars, three narrow single-run pieces.
    std::vector<cv::Rect> scribble;
    // Six one-row bars on rows 11, 14, 17, 20, 23 and 26 share columns 10..29, so seen along the
    // columns they form one piece, and a column through it meets ink six times.
    for (int i = 0; i < 6; ++i) scribble.emplace_back(10, 11 + 3 * i, 20, 1);
    // These cover columns 35..44, 50..59 and 65..74 on rows 20..24. The five-column gaps keep them
    // apart from each other and from the wide piece, and a column through them meets ink once.
    for (int i = 0; i < 3; ++i) scribble.emplace_back(35 + 15 * i, 20, 10, 5);
    const std::vector<VerifyCase> cases = {
        {"two stacked bars", bars2, kVerdictAccepted},
        {"five stacked bars", bars5, kVerdictStacked},
        {"no ink", {}, kVerdictNoInk},
        {"wide scribble", scribble, kVerdictScribble},
        {"solid bar 30 rows", {cv::Rect(10, 10, 80, 30)}, kVerdictSolid},
    };
    for (const VerifyCase& c : cases) {
        Page page(100, 50);
        for (const cv::Rect& r : c.ink) page.Ink(r);
        TEXTLINE line = LineOver(10, 10, 89, 39);
        TEXTLINE out;
        init_textline(&out);
        // Starts at a value no count can have, so the check for 0 below also shows that the call
        // wrote it.
        int n = -1;
        ASSERT_EQ(textline_verification(page.rows.data(), 100, 50, &line, 1, &out, n, 0), 0);
        // The verdict is written back into the input line, while an accepted line also appears in
        // out and is counted in n. Both are checked because a rejected line leaves its reason only
        // in the input.
        EXPECT_EQ(line.verdict, c.verdict) << c.name;
        EXPECT_EQ(n, c.verdict == kVerdictAccepted ? 1 : 0) << c.name;
    }
}

TEST(TextlineVerification, AThinSolidBarIsNotSolidAndAcceptedLinesAreNumbered) {
    Page page(200, 100);
    page.Ink(cv::Rect(10, 10, 80, 8));   // bottom - top = 7: no solid test
    page.Ink(cv::Rect(10, 50, 80, 12));  // verdict 5
    page.Ink(cv::Rect(110, 10, 60, 8));
    TEXTLINE lines[4] = {LineOver(10, 10, 89, 17), LineOver(10, 50, 89, 61), LineOver(110, 10, 169, 17),
                         LineOver(0, 80, 20, 90)};
    // An invalid line is passed over: it must reach neither the output nor the count, although its
    // verdict field reads as accepted.
    lines[3].valid = 0;
    TEXTLINE out[4];
    for (TEXTLINE& o : out) init_textline(&o);
    int n = 0;
    ASSERT_EQ(textline_verification(page.rows.data(), 200, 100, lines, 4, out, n, 0), 0);
    EXPECT_EQ(lines[1].verdict, kVerdictSolid);
    EXPECT_EQ(lines[3].verdict, kVerdictAccepted);  // not examined
    // Four lines go in and two come out, because the solid bar and the invalid line drop out. A
    // caller therefore has to go by the output and its count, not by the verdict field alone.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(out[0].index, 0);
    // The index is the position among the accepted lines: the third input line becomes number 1,
    // since the solid bar before it was dropped.
    EXPECT_EQ(out[1].index, 1);
    EXPECT_EQ(out[1].rect.left, 110);
    EXPECT_EQ(out[1].width, 60);
    EXPECT_EQ(out[1].height, 8);
    // 60 columns over 8 rows.
    EXPECT_FLOAT_EQ(out[1].aspect, 7.5f);

    // The vertical twin reads columns: the same page turned.
    cv::Mat turned;
    // Turning clockwise sends pixel (x, y) of the 200 by 100 page to (99 - y, x), so the result is
    // 100 wide and 200 high.
    cv::rotate(page.pixels, turned, cv::ROTATE_90_CLOCKWISE);
    std::vector<unsigned char*> rows;
    for (int y = 0; y < turned.rows; ++y) rows.push_back(turned.ptr(y));
    // The solid bar's rows 50..61 become columns 38..49, and its columns 10..89 become rows
    // 10..89. Left and right swap roles under the turn, hence 61 in the left edge and 50 in the
    // right one.
    TEXTLINE v = LineOver(100 - 1 - 61, 10, 100 - 1 - 50, 89);
    TEXTLINE vo;
    ASSERT_EQ(textline_verification(rows.data(), turned.cols, turned.rows, &v, 1, &vo, n, 1), 0);
    EXPECT_EQ(v.verdict, kVerdictSolid);
}

// Horizontal lines are verified row by row, vertical ones column by column:
// a page and its transpose give each line the same verdict. Random blobs
// and bars, boxes on and over the page's edges, one-pixel boxes.
TEST(TextlineVerification, APageAndItsTransposeGiveTheSameVerdicts) {
    // A fixed seed, so a failing trial number can be run again and meets the same page.
    std::mt19937 random(5);
    // One slot per verdict from -1 to 6, stored at verdict + 1.
    std::vector<int> seen(8, 0);
    for (int trial = 0; trial < 40; ++trial) {
        Page page(70 + int(random() % 60), 40 + int(random() % 50));
        for (int k = int(random() % 40); k > 0; --k) {
            const int x = int(random() % page.w), y = int(random() % page.h);
            // Odd trials draw pieces up to 40 columns wide, even ones up to 4. Every third trial
            // allows heights up to 20 rows, the others up to 3. Together they give pages of
            // specks, long bars and tall blobs.
            const int rw = 1 + int(random() % (trial % 2 ? 40 : 4)), rh = 1 + int(random() % (trial % 3 ? 3 : 20));
            // Cut off at the right and bottom edges, because a view reaching outside the matrix is
            // an error. One piece in four is painted 128, which is neither ink 0 nor paper 255, so
            // both directions must also agree on how they treat a value in between.
            page.pixels(cv::Rect(x, y, std::min(rw, page.w - x), std::min(rh, page.h - y)))
                .setTo(random() % 4 ? 0 : 128);
        }
        // Bars one row apart stacked over a band, and a solid block.
        if (trial % 4 == 0)
            for (int y = 2; y + 1 < page.h / 2; y += 2) page.Ink(cv::Rect(3, y, page.w / 2, 1));
        // The block fills the middle ninth of the page, so that some boxes can fall on solid ink.
        if (trial % 4 == 1) page.Ink(cv::Rect(page.w / 3, page.h / 3, page.w / 3, page.h / 3));
        std::vector<TEXTLINE> lines, turnedLines;
        for (int k = 0; k < 12; ++k) {
            // The corner ranges from 5 pixels before the page to 4 past its last column or row, so
            // boxes can start or lie wholly outside. Both directions have to clip them alike.
            const int64_t l = int64_t(random() % (page.w + 10)) - 5, t = int64_t(random() % (page.h + 10)) - 5;
            // The first line of every trial is a single pixel. The others reach up to 59 columns
            // and 29 rows beyond their corner.
            const int64_t r = k == 0 ? l : l + int64_t(random() % 60), b = k == 0 ? t : t + int64_t(random() % 30);
            lines.push_back(LineOver(l, t, r, b));
            // A transpose swaps x and y, so left and top change places, as do right and bottom.
            turnedLines.push_back(LineOver(t, l, b, r));
        }
        // The transpose is evaluated into a matrix with its own buffer, which must live as long as
        // the row table built from it.
        cv::Mat turned = page.pixels.t();
        std::vector<unsigned char*> rows;
        for (int y = 0; y < turned.rows; ++y) rows.push_back(turned.ptr(y));
        std::vector<TEXTLINE> out(lines.size()), turnedOut(lines.size());
        for (TEXTLINE& o : out) init_textline(&o);
        for (TEXTLINE& o : turnedOut) init_textline(&o);
        int n = -1, turnedN = -1;
        // The last argument picks the direction: 0 reads the lines as horizontal, and 1, in the
        // next call, as vertical. The lines keep their order in both arrays, so line k can be
        // compared with line k.
        ASSERT_EQ(textline_verification(page.rows.data(), page.w, page.h, lines.data(), int(lines.size()), out.data(), n, 0), 0);
        ASSERT_EQ(textline_verification(rows.data(), turned.cols, turned.rows, turnedLines.data(),
                                        int(turnedLines.size()), turnedOut.data(), turnedN, 1),
                  0);
        EXPECT_EQ(n, turnedN) << trial;
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].verdict, turnedLines[k].verdict) << trial << " line " << k;
            // The test on the range keeps the index within the eight slots: verdict -1 goes to
            // slot 0 and verdict 6 to slot 7.
            if (lines[k].verdict >= -1 && lines[k].verdict < 7) ++seen[size_t(lines[k].verdict + 1)];
        }
    }
    // The pages reach most verdicts, so each counting path is compared.
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](int c) { return c > 0; }), 4)
        << seen[0] << " " << seen[2] << " " << seen[3] << " " << seen[4] << " " << seen[5] << " " << seen[6];
}

// ------------------------------------------------------------ underlines

struct LabelPage {
    // The bounds have eight entries because labels count from 1: slot 0 is the background and
    // labels 1 to 7 are usable, which is the count that Image reports.
    LabelPage(int width, int height) : w(width), h(height), labels(size_t(width) * height, 0), bounds(8) {}
    // Writes the labels only and leaves the bounds at zero. There is no clipping, so the rectangle
    // must lie inside the page, and where two rectangles overlap the later label stays.
    void Paint(const cv::Rect& r, int label) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) labels[size_t(y) * w + x] = label;
    }
    // Bounds are inclusive and are not derived from the painted pixels, so a test that needs them
    // sets them here to match its own Paint calls.
    void Bound(int label, int l, int t, int r, int b) { bounds[label] = rect{l, t, r, b}; }
    // The result points into this object's vectors, so the page must outlive it. Areas and status
    // are null, which makes the map fit only for code that reads labels and bounds.
    CC_IMG Image() { return CC_IMG{nullptr, bounds.data(), labels.data(), nullptr, 7, w, h}; }
    int w, h;
    std::vector<int> labels;
    std::vector<rect> bounds;
};

// Text strokes on core rows 100..105 (every third column of 20..79).
LabelPage TextOverRule(int ruleTop, int ruleRows) {
    // The strokes fall on columns 20, 23, up to 77, so a core row has 20 labelled columns of 60.
    // The rule covers columns 15..84 and so passes the core by five columns on either side. With
    // ruleRows 0 no rule is painted.
    LabelPage p(200, 200);
    for (int x = 20; x < 80; x += 3) p.Paint(cv::Rect(x, 100, 1, 6), 1);
    if (ruleRows > 0) p.Paint(cv::Rect(15, ruleTop, 70, ruleRows), 2);
    return p;
}

// The rule search as first written, a label look-up per position and count.
namespace reference {

// Works in two coordinates so that one search serves both directions: a runs along the line from
// k0 to k1, and c is the row, or for vertical lines the column, being tested. len is the number of
// positions along the line.
struct RuleSearch {
    const CC_IMG& cc;
    bool vertical;
    int len;
    int rate;
    int64_t k0, k1;

    // Positions off the page count as unlabelled. A core that reaches past the edge therefore
    // keeps its full len and needs the labels it does have to meet the same thresholds.
    bool Labelled(int64_t a, int64_t c) const {
        const int64_t x = vertical ? c : a, y = vertical ? a : c;
        if (x < 0 || y < 0 || x >= cc.width || y >= cc.height) return false;
        return cc.labels[y * cc.width + x] != 0;
    }
    int Count(int64_t c) const {
        int n = 0;
        for (int64_t a = k0; a <= k1; ++a) n += Labelled(a, c) ? 1 : 0;
        return n;
    }
    // Counts a position when c or the line on either side of it is labelled. A rule that steps by
    // one row along its length is thus still seen as a whole, where a single row holds only part
    // of it.
    int CountWithNeighbours(int64_t c) const {
        int n = 0;
        for (int64_t a = k0; a <= k1; ++a) n += (Labelled(a, c - 1) || Labelled(a, c) || Labelled(a, c + 1)) ? 1 : 0;
        return n;
    }
    // Looks at c from `from` in the direction of step and returns the first one that is a thin
    // rule, or -1. Both callers start next to the core and step away from it, so the nearest rule
    // wins.
    int64_t Walk(int64_t w0, int64_t w1, int64_t from, int step) const {
        // The window is empty when the core starts at the page's edge or lies beyond it.
        if (w1 < w0) return -1;
        const size_t size = static_cast<size_t>(w1 - w0 + 1);
        std::vector<int> c1(size), c3(size, 0);
        for (int64_t c = w0; c <= w1; ++c) {
            c1[c - w0] = Count(c);
            // The first and last line of the window have a neighbour outside it, so their c3 stays
            // 0 and they can qualify only by their own count.
            if (c > w0 && c < w1) c3[c - w0] = CountWithNeighbours(c);
        }
        for (int64_t c = from; c >= w0 && c <= w1; c += step) {
            const int i = static_cast<int>(c - w0);
            // For len 60 a row needs 54 labelled positions of its own, or 57 together with its
            // neighbours and at least 30 of its own. The last condition keeps out a blank row that
            // merely lies next to a rule.
            const bool qualifies = c1[i] >= 0.9 * len || (c3[i] >= 0.95 * len && c1[i] >= len / 2);
            if (!qualifies) continue;
            // The band around the hit takes in adjacent lines while at least a third of their
            // positions are labelled, so its thickness includes ragged edges as well as full rows.
            int lo = i, hi = i;
            while (lo - 1 >= 0 && c1[lo - 1] >= len / 3) --lo;
            while (hi + 1 < static_cast<int>(size) && c1[hi + 1] >= len / 3) ++hi;
            // Thickness is compared in pixels of the full page. At rate 4 the limit is 9, so two
            // reduced rows (8) pass and three (12) do not; at rate 1 six rows pass. A band that is
            // too thick does not end the search, which goes on with the next c.
            if ((hi - lo + 1) * rate <= rate + 5) return c;
        }
        return -1;
    }
};

// Handles both directions by choosing the coordinates and the result fields up front. The flags
// are only ever set for a rule that is found, so the line must come in with them cleared, as
// LineOver leaves it.
void DetectUnderline(const CC_IMG& cc, TEXTLINE& line, int rate, bool vertical) {
    // 1000 stands for no rule on that side, and it stays in the two fields of the other direction.
    line.dist_above = line.dist_below = line.dist_left = line.dist_right = 1000;
    const tagRECT& k = line.core;
    const int64_t c0 = vertical ? k.left : k.top, c1 = vertical ? k.right : k.bottom;
    const int t = static_cast<int>(c1 - c0 + 1);
    RuleSearch search{cc, vertical, 0, rate, vertical ? k.top : k.left, vertical ? k.bottom : k.right};
    search.len = static_cast<int>(search.k1 - search.k0 + 1);
    const int64_t acrossSize = vertical ? cc.width : cc.height;
    // The search before the core covers as many lines as the core is thick, ending just outside it
    // and cut off at the page's edge.
    const int64_t before0 = std::max<int64_t>(0, c0 - t), before1 = c0 - 1;
    // The search after the core starts on the core's own last line, so a rule that was taken into
    // the core is found too, at distance 0.
    const int64_t after0 = c1, after1 = std::min<int64_t>(c1 + t - 1, acrossSize - 1);
    const int64_t before = search.Walk(before0, before1, before1, -1);
    const int64_t after = search.Walk(after0, after1, after0, 1);
    unsigned char& ruleBefore = vertical ? line.rule_left : line.rule_above;
    unsigned char& ruleAfter = vertical ? line.rule_right : line.rule_below;
    int& distBefore = vertical ? line.dist_left : line.dist_above;
    int& distAfter = vertical ? line.dist_right : line.dist_below;
    if (before >= 0) {
        line.underlined = 1;
        ruleBefore = 1;
        // With the core's top on row 100, t = 6 and a rule on row 98, before0 is 94 and the
        // distance is 6 - 4 = 2.
        distBefore = static_cast<int>(t - (before - before0));
    }
    if (after >= 0) {
        line.underlined = 1;
        ruleAfter = 1;
        distAfter = static_cast<int>(after - c1);
    }
    // With a rule on both sides the farther one loses its flag, as it more likely belongs to the
    // neighbouring line. Equal distances keep both flags. The distances themselves and the
    // underlined flag are left as they are.
    if (before >= 0 && after >= 0) {
        if (distBefore > distAfter) ruleBefore = 0;
        if (distAfter > distBefore) ruleAfter = 0;
    }
}

}  // namespace reference

// Rules of every length and gap near lines, cores reaching past the page's
// edges, both directions and rates: the same flags and distances as the
// search as first written.
TEST(Underline, EqualsTheFirstWrittenSearchOnRandomRules) {
    std::mt19937 rng(17);
    int rules = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int w = 30 + rng() % 60, h = 30 + rng() % 60;
        LabelPage p(w, h);
        for (int k = 0; k < 12; ++k) {
            const bool across = rng() % 2;
            const int x = rng() % w, y = rng() % h;
            const int len = 1 + rng() % (across ? w : h), thick = 1 + rng() % 3;
            // Each rule is cut off at the page's edge, as Paint does not clip. Later rules may
            // cross earlier ones, which gives bands of uneven thickness.
            p.Paint(cv::Rect(x, y, across ? std::min(len, w - x) : std::min(thick, w - x),
                             across ? std::min(thick, h - y) : std::min(len, h - y)),
                    1 + k % 7);
        }
        const bool vertical = trial % 2;
        const int rate = 1 + rng() % 5;
        // The core can start up to 5 pixels before the page and can run past its right or bottom
        // edge, which exercises the off-page positions and the clipped or empty windows.
        const int64_t l = int64_t(rng() % (w + 10)) - 5, t = int64_t(rng() % (h + 10)) - 5;
        const int64_t r = l + rng() % w, b = t + rng() % (h / 2);
        // Both searches start from equal copies, so a field that one of them fails to write shows
        // up as a difference.
        TEXTLINE got = LineOver(l, t, r, b), want = got;
        const CC_IMG image = p.Image();
        ASSERT_EQ(vertical ? detect_vertical_underline(image, got, rate) : detect_horizontal_underline(image, got, rate),
                  0);
        reference::DetectUnderline(image, want, rate, vertical);
        SCOPED_TRACE(trial);
        EXPECT_EQ(want.underlined, got.underlined);
        EXPECT_EQ(want.rule_above, got.rule_above);
        EXPECT_EQ(want.rule_below, got.rule_below);
        EXPECT_EQ(want.rule_left, got.rule_left);
        EXPECT_EQ(want.rule_right, got.rule_right);
        EXPECT_EQ(want.dist_above, got.dist_above);
        EXPECT_EQ(want.dist_below, got.dist_below);
        EXPECT_EQ(want.dist_left, got.dist_left);
        EXPECT_EQ(want.dist_right, got.dist_right);
        rules += want.underlined;
    }
    // Two searches that never find anything would agree as well; more than 200 of the 2000 trials
    // must contain a rule.
    EXPECT_GT(rules, 200);
}

// At rate 4 a band may measure at most 4 + 5 = 9 pixels of the full page. Two rows make 8 and
// pass, three make 12 and fail. The blank row 106 separates the strokes from the rule, so the
// strokes do not add to the band.
TEST(Underline, RateFourRuleTwoRowsBelowIsAcceptedThreeRowsIsNot) {
    {
        LabelPage p = TextOverRule(107, 2);  // one blank row under the core's bottom (105)
        TEXTLINE line = LineOver(20, 100, 79, 105);
        ASSERT_EQ(detect_horizontal_underline(p.Image(), line, 4), 0);
        EXPECT_EQ(line.underlined, 1);
        EXPECT_EQ(line.rule_below, 1);
        // Counted from the core's last row: 107 - 105.
        EXPECT_EQ(line.dist_below, 2);
        EXPECT_EQ(line.rule_above, 0);
        EXPECT_EQ(line.dist_above, 1000);
    }
    {
        LabelPage p = TextOverRule(107, 3);
        TEXTLINE line = LineOver(20, 100, 79, 105);
        ASSERT_EQ(detect_horizontal_underline(p.Image(), line, 4), 0);
        EXPECT_EQ(line.underlined, 0);
        EXPECT_EQ(line.dist_below, 1000);
    }
}

// The rule below is 107 - 105 = 2 rows away in both cases. A rule on row 98 is 100 - 98 = 2 rows
// above, a tie, so both flags stay. On row 97 it is 3 rows away and loses its flag, but its
// distance is still reported.
TEST(Underline, EqualDistancesKeepBothFlagsAndTheNearerOneWins) {
    for (const auto& [above, expectAbove] : {std::pair<int, int>{98, 1}, {97, 0}}) {
        LabelPage p = TextOverRule(107, 1);
        p.Paint(cv::Rect(15, above, 70, 1), 3);
        TEXTLINE line = LineOver(20, 100, 79, 105);
        detect_horizontal_underline(p.Image(), line, 4);
        EXPECT_EQ(line.rule_below, 1) << above;
        EXPECT_EQ(line.rule_above, expectAbove) << above;
        EXPECT_EQ(line.dist_above, 100 - above) << above;
    }
}

// The horizontal case with x and y exchanged: the core ends at column 105 and the rule starts at
// 107, hence distance 2.
TEST(Underline, VerticalTwinFindsARuleRightOfTheCore) {
    LabelPage p(200, 200);
    for (int y = 20; y < 80; y += 3) p.Paint(cv::Rect(100, y, 6, 1), 1);
    p.Paint(cv::Rect(107, 15, 2, 70), 2);
    TEXTLINE line = LineOver(100, 20, 105, 79);
    ASSERT_EQ(detect_vertical_underline(p.Image(), line, 4), 0);
    EXPECT_EQ(line.rule_right, 1);
    EXPECT_EQ(line.dist_right, 2);
}

TEST(Underline, ARuledFrameIsASideRule) {
    LabelPage p(200, 200);
    // A frame (label 2) from x 10 to 120, top edge 6 rows above the line.
    p.Paint(cv::Rect(10, 94, 111, 1), 2);
    p.Paint(cv::Rect(10, 94, 1, 40), 2);
    p.Paint(cv::Rect(120, 94, 1, 40), 2);
    p.Paint(cv::Rect(10, 133, 111, 1), 2);
    // Paint does not fill the bounds, so the frame's inclusive box is entered by hand. It encloses
    // the text's box on all four sides.
    p.Bound(2, 10, 94, 120, 133);
    for (int x = 20; x < 80; x += 3) p.Paint(cv::Rect(x, 100, 1, 10), 1);
    p.Bound(1, 20, 100, 79, 109);
    const TEXTLINE line = LineOver(20, 100, 79, 109);
    EXPECT_TRUE(is_underlined_textline(p.Image(), line));
    // The same kind of strokes without a frame or rule, to show that the text alone does not count
    // as underlined.
    LabelPage bare = TextOverRule(0, 0);
    EXPECT_FALSE(is_underlined_textline(bare.Image(), line));
}

// --------------------------------------------------------- profile tests

TEST(MultiLine, StrictValleyAtFivePercentAndPlainZeroValley) {
    // Between the two solid bars, on rows 5..14 and 20..29, rows 15 to 19 hold 0, 30, 3, 30 and 0
    // ink pixels.
    Page page(60, 60);
    page.Ink(cv::Rect(0, 5, 60, 10));
    page.Ink(cv::Rect(0, 20, 60, 10));
    page.Ink(cv::Rect(0, 17, 3, 1));  // valley row 17: 3 of 60 = 5 %
    page.Ink(cv::Rect(0, 16, 30, 1));
    page.Ink(cv::Rect(0, 18, 30, 1));
    bool multi = false;
    ASSERT_EQ(is_multi_line_v1_strict(page.rows.data(), 60, 60, tagRECT{0, 5, 59, 29}, &multi), 0);
    EXPECT_TRUE(multi);

    Page two(60, 60);
    two.Ink(cv::Rect(0, 5, 60, 10));
    two.Ink(cv::Rect(0, 20, 60, 10));
    // The box starts two rows above the first bar and ends two rows below the second, so the
    // profile begins and ends on blank rows.
    ASSERT_EQ(is_multi_line_v1(two.rows.data(), 60, 60, tagRECT{0, 3, 59, 31}, &multi), 0);
    EXPECT_TRUE(multi);
    Page weak(60, 60);
    weak.Ink(cv::Rect(0, 5, 60, 10));
    weak.Ink(cv::Rect(0, 20, 15, 10));  // a quarter of the peak: no second peak
    is_multi_line_v1(weak.rows.data(), 60, 60, tagRECT{0, 3, 59, 31}, &multi);
    EXPECT_FALSE(multi);
    Page blank(60, 60);
    // A box without ink is reported through the return value, so callers must look at it before
    // they read the flag.
    EXPECT_EQ(is_multi_line_v1(blank.rows.data(), 60, 60, tagRECT{0, 3, 59, 31}, &multi), kTableFull);
    EXPECT_EQ(is_multi_line_v2(two.rows.data(), 60, 60, tagRECT{0, 3, 59, 31}), 1);
    // Rows 3..16 hold only the first bar, rows 5..14, so the same page now counts as a single
    // line.
    EXPECT_EQ(is_multi_line_v2(two.rows.data(), 60, 60, tagRECT{0, 3, 59, 16}), 0);
    // Column 60 is one past the page's last column. The answer 1 thus means either several lines
    // or a box that does not fit, and only 0 confirms a single line.
    EXPECT_EQ(is_multi_line_v2(two.rows.data(), 60, 60, tagRECT{0, 3, 60, 16}), 1) << "box outside the page";
}

TEST(LikelyhoodSize, CountsTheColumnsOfTheTextBand) {
    // A 30 x 10 crop (w > h): runs along rows; rows 3..6 cross four marks.
    std::vector<unsigned char> crop(30 * 10, 255);
    // Rows 3..6 each cross the four marks, so they have four ink runs and form the text band.
    for (int y = 3; y <= 6; ++y)
        for (int x : {2, 10, 20, 26}) crop[y * 30 + x] = 0;
    crop[1 * 30 + 5] = 0;  // one run on row 1, below half of 4
    float size = 0;
    ASSERT_EQ(likelyhood_size(crop.data(), 30, 10, 3, &size), 0);
    // Four band rows times the 3 passed in give 12. The turned crop below has the same four band
    // lines and is called with 2, which gives 8.
    EXPECT_FLOAT_EQ(size, 12.0f);
    // Turned: 10 x 30, columns.
    std::vector<unsigned char> turned(10 * 30, 255);
    // Swaps rows and columns. The crop is now higher than wide, so the runs have to be counted
    // along the columns.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x) turned[y * 10 + x] = crop[x * 30 + y];
    ASSERT_EQ(likelyhood_size(turned.data(), 10, 30, 2, &size), 0);
    EXPECT_FLOAT_EQ(size, 8.0f);
}

// The order is descending, and the difference is cut to a whole number before it decides: 3.9 -
// 3.2 becomes 0, a tie, while 5.0 - 3.9 becomes 1.
TEST(Comparators, TruncatedDifferencesAndStableOrder) {
    TEXT_PARA paras[3] = {};
    paras[0].size = 3.2f;
    paras[1].size = 3.9f;  // less than 1 apart from 3.2: equal, keeps order
    paras[2].size = 5.0f;
    // The count serves as a tag for the original position, so that the order after sorting can be
    // read off.
    paras[0].count = 0;
    paras[1].count = 1;
    paras[2].count = 2;
    stable_sort_by(paras, 3, sort_para_by_size);
    EXPECT_EQ(paras[0].count, 2);
    EXPECT_EQ(paras[1].count, 0);
    EXPECT_EQ(paras[2].count, 1);
    // The last number is the size sorted by and the middle one the original position. The two
    // entries of size 5 tie and must keep their order behind the 9.
    TL_INDEX c[3] = {{0, 0, 5}, {1, 1, 9}, {0, 2, 5}};
    stable_sort_by(c, 3, sort_tlindex_size);
    EXPECT_EQ(c[0].index, 1);
    EXPECT_EQ(c[1].index, 0);
    EXPECT_EQ(c[2].index, 2);
    TEXTLINE a = LineOver(0, 10, 5, 12), b = LineOver(3, 4, 9, 6);
    // A positive result puts a after b: b starts higher on the page (row 4 against 10), and in the
    // right-to-left order b lies farther right.
    EXPECT_GT(sort_textline_topdown(&a, &b), 0);
    EXPECT_GT(sort_textline_rightleft(&a, &b), 0);
}

// -------------------------------------------------------------- blocks

std::vector<TEXTLINE> Stack(const std::vector<int>& heights, int gap = 6) {
    std::vector<TEXTLINE> lines;
    int y = 10;
    for (int hgt : heights) {
        lines.push_back(LineOver(10, y, 200, y + hgt - 1));
        y += hgt + gap;
    }
    return lines;
}

TEST(TextBlocks, ThreeSimilarLinesMakeABlockTwoDoNot) {
    struct Case {
        std::vector<int> heights;
        int blocks;
    };
    // The first two lines stay alike and only the third changes: 24 rows against 20 still joins
    // the block, 26 does not. As two lines are not enough, the misfit leaves no block at all.
    for (const Case& c : {Case{{20, 20}, 0}, Case{{20, 20, 20}, 1}, Case{{20, 20, 24}, 1}, Case{{20, 20, 26}, 0}}) {
        std::vector<TEXTLINE> lines = Stack(c.heights);
        std::vector<TEXT_PARA> paras(kMaxBlocks);
        int n = -1;
        ASSERT_EQ(search_horizontal_textblocks(lines.data(), int(lines.size()), 1, paras.data(), &n), 0);
        EXPECT_EQ(n, c.blocks) << c.heights.back();
        if (c.blocks) {
            EXPECT_EQ(paras[0].count, 3);
            // The search marks the members in the caller's own array, besides filling the block
            // record.
            EXPECT_EQ(lines[2].in_block, 1);
            EXPECT_EQ(paras[0].rect.top, 10);
            EXPECT_EQ(paras[0].rect.bottom, lines[2].rect.bottom);
        } else {
            EXPECT_EQ(lines[0].in_block, 0);
        }
    }
    // The vertical twin: the same lines turned, in right-to-left order.
    std::vector<TEXTLINE> h = Stack({20, 20, 20}), v;
    // Row y becomes column 500 - y, so the topmost line turns into the rightmost one, at columns
    // 471..490, and the order of the array becomes right to left. The third line lands on columns
    // 419..438.
    for (const TEXTLINE& l : h) v.push_back(LineOver(500 - l.rect.bottom, l.rect.left, 500 - l.rect.top, l.rect.right));
    std::vector<TEXT_PARA> paras(kMaxBlocks);
    int n = 0;
    ASSERT_EQ(search_vertical_textblocks(v.data(), 3, 1, paras.data(), &n), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(paras[0].rect.right, v[0].rect.right);
    EXPECT_EQ(paras[0].rect.left, v[2].rect.left);
}

// ------------------------------------------------------------ selection

// A reduced page (gray and binary) with solid ink bars as lines.
struct SelectionPage {
    // binary takes its size from gray, which works because gray is declared, and so initialized,
    // before it. The page starts as paper in both layers: 230 in the gray one, 255 in the binary
    // one.
    SelectionPage(int width, int height) : w(width), h(height), gray(size_t(width) * height, 230), binary(gray.size(), 255) {}
    // A bar of ink (binary 0, gray `inkGray`) with `margin` paper around it in its line box.
    TEXTLINE Bar(int x, int y, int bw, int bh, int margin = 0, unsigned char inkGray = 30) {
        for (int yy = y; yy < y + bh; ++yy)
            for (int xx = x; xx < x + bw; ++xx) {
                // The binary layer gets ink whatever inkGray is. A bar can therefore be brighter
                // than the paper in the gray layer and still be ink in the binary one, which is
                // how the inverted line is made.
                binary[size_t(yy) * w + xx] = 0;
                gray[size_t(yy) * w + xx] = inkGray;
            }
        // The margin widens only the line's box, not the ink. With margin 0 the box contains no
        // paper at all. The box must stay on the page.
        return LineOver(x - margin, y - margin, x + bw - 1 + margin, y + bh - 1 + margin);
    }
    struct Picks {
        int result = -1;
        std::vector<TEXTLINE*> h, v;
    };
    // Without components this runs version two, with them version three, which also gets the label
    // map. Otherwise both receive the same arguments, so a difference in the picks comes from the
    // version and its map.
    Picks Select(std::vector<TEXTLINE>& hl, std::vector<TEXTLINE>& vl, int rate, int verticalFirst = 0,
                 const CC_IMG* components = nullptr) {
        TEXTLINE* hp[kMaxPicks] = {};
        TEXTLINE* vp[kMaxPicks] = {};
        int nh = -1, nv = -1;
        Picks p;
        p.result = components
                       ? textline_selection_v3(nullptr, 0, 0, gray.data(), binary.data(), w, h, *components, rate,
                                               hl.data(), int(hl.size()), vl.data(), int(vl.size()), verticalFirst, hp,
                                               &nh, vp, &nv)
                       : textline_selection_v2(nullptr, 0, 0, gray.data(), binary.data(), w, h, rate, hl.data(),
                                               int(hl.size()), vl.data(), int(vl.size()), verticalFirst, hp, &nh, vp,
                                               &nv);
        // The arrays have room for kMaxPicks entries; only the first nh and nv of them are picks.
        p.h.assign(hp, hp + nh);
        p.v.assign(vp, vp + nv);
        return p;
    }
    int w, h;
    std::vector<unsigned char> gray, binary;
};

TEST(TextlineSelection, ThinLinesSkipTheContrastStageAndComeFromBlocks) {
    SelectionPage page(400, 200);
    std::vector<TEXTLINE> h, v;
    for (int i = 0; i < 3; ++i) h.push_back(page.Bar(20, 20 + 10 * i, 100, 5));  // (5 + 1) x 3 = 18 < 20
    const auto p = page.Select(h, v, 3);
    ASSERT_EQ(p.result, 0);
    ASSERT_EQ(p.h.size(), 3u);
    for (const TEXTLINE* line : p.h) {
        // The lines are too thin for the contrast stage, but three equal ones form a block, and
        // that is the way they are picked.
        EXPECT_EQ(line->picked_by_contrast, 0);
        EXPECT_EQ(line->in_block, 1);
    }
}

// Contrast is the paper's gray less the ink's: 230 - 90 = 140 and 230 - 30 = 200. The last bar is
// therefore picked first, although it is lowest on the page. Zero and negative contrast end the
// stage.
TEST(TextlineSelection, ContrastOrdersThickLinesAndStopsAtZero) {
    SelectionPage page(600, 300);
    std::vector<TEXTLINE> h, v;
    h.push_back(page.Bar(20, 20, 200, 20, 2, 90));    // contrast 140
    h.push_back(page.Bar(20, 80, 200, 20, 0));        // no paper: 0
    h.push_back(page.Bar(20, 140, 200, 20, 2, 250));  // inverted: negative
    h.push_back(page.Bar(20, 200, 200, 20, 2, 30));   // contrast 200
    const auto p = page.Select(h, v, 1);
    ASSERT_EQ(p.result, 0);
    // Only the first two picks are fixed here. Whether a later stage adds the other lines is left
    // open.
    ASSERT_GE(p.h.size(), 2u);
    // The box starts two rows above its ink because of the margin: 200 - 2 here, 20 - 2 for the
    // next pick.
    EXPECT_EQ(p.h[0]->rect.top, 198);
    EXPECT_EQ(p.h[1]->rect.top, 18);
    EXPECT_EQ(p.h[0]->picked_by_contrast, 1);
    EXPECT_EQ(p.h[1]->picked_by_contrast, 1);
    // The inverted bar is found by the top of its box, 140 - 2, so the check does not depend on
    // the order of h after the call.
    for (const TEXTLINE& line : h)
        if (line.rect.top == 138) {
            EXPECT_EQ(line.picked_by_contrast, 0);
        }
}

TEST(TextlineSelection, SixPicksStopTheSecondDirectionAndTwentyFiveIsTheLimit) {
    // Horizontal lines go first here, as verticalFirst is 0. Six horizontal picks leave the
    // vertical lines unvisited, while five let the selection go on to them.
    for (const auto& [thick, expectVertical] : {std::pair<int, bool>{6, false}, {5, true}}) {
        SelectionPage page(800, 800);
        std::vector<TEXTLINE> h, v;
        for (int i = 0; i < thick; ++i) h.push_back(page.Bar(20, 20 + 40 * i, 200, 20, 2));
        for (int i = 0; i < 3; ++i) v.push_back(page.Bar(600 + 30 * i, 400, 8, 100, 1));  // thin: remaining
        const auto p = page.Select(h, v, 1);
        ASSERT_EQ(p.result, 0);
        EXPECT_EQ(int(p.h.size()), thick);
        EXPECT_EQ(!p.v.empty(), expectVertical) << thick;
    }
    SelectionPage page(800, 1400);
    std::vector<TEXTLINE> h, v;
    // The 30 bars are 45 rows apart, so the last ends on row 1344 and fits the page. They are all
    // alike, which leaves the limit as the only reason to stop at 25.
    for (int i = 0; i < 30; ++i) h.push_back(page.Bar(20, 20 + 45 * i, 200, 20, 2));
    const auto p = page.Select(h, v, 1);
    EXPECT_EQ(p.h.size(), 25u);
}

TEST(TextlineSelection, VersionThreeNeverPicksAnUnderlinedLine) {
    SelectionPage page(600, 300);
    std::vector<TEXTLINE> h, v;
    h.push_back(page.Bar(20, 20, 200, 20, 2));
    h.push_back(page.Bar(20, 100, 200, 20, 2));
    std::vector<int> labels(size_t(page.w) * page.h, 0);
    for (int y = 0; y < page.h; ++y)
        for (int x = 0; x < page.w; ++x) labels[size_t(y) * page.w + x] = page.binary[size_t(y) * page.w + x] == 0;
    // The second bar's box ends on row 121, so the rule on row 125 lies four rows below it, and
    // its columns 10..239 cover the whole box. It is drawn in the label map only, not in the
    // binary or gray layer.
    for (int x = 10; x < 240; ++x) labels[size_t(125) * page.w + x] = 2;  // a rule under the second bar
    std::vector<rect> bounds(3);
    CC_IMG components{nullptr, bounds.data(), labels.data(), nullptr, 2, page.w, page.h};
    // The selection marks the lines it is given, so version two gets a copy taken before the first
    // call.
    std::vector<TEXTLINE> h2 = h;
    const auto p3 = page.Select(h, v, 1, 0, &components);
    ASSERT_EQ(p3.h.size(), 1u);
    EXPECT_EQ(p3.h[0]->rect.top, 18);
    // The counterpart: on the same page version two keeps both lines, so it is the rule that cost
    // the second one its place.
    const auto p2 = page.Select(h2, v, 1);
    EXPECT_EQ(p2.h.size(), 2u);
}

// ----------------------------------------------------------- extraction

struct Layers {
    // The page is rate times as large as the three reduced layers in both directions, so a reduced
    // pixel stands for a block of r by r page pixels.
    Layers(int dwidth, int dheight, int rate)
        : r(rate), dw(dwidth), dh(dheight), page(dwidth * rate, dheight * rate), cleaned(dwidth, dheight),
          raw(dwidth, dheight), gray(dwidth, dheight, 230) {}
    // Ink at full resolution and in the reduced layers.
    void Ink(const cv::Rect& reduced) {
        // All layers get the same ink to keep them consistent. At rate 4 the reduced rectangle 40,
        // 50, 3, 10 covers the page from (160, 200) with 12 by 40 pixels.
        page.Ink(cv::Rect(reduced.x * r, reduced.y * r, reduced.width * r, reduced.height * r));
        cleaned.Ink(reduced);
        raw.Ink(reduced);
        gray.pixels(reduced).setTo(30);
    }
    int First(const TEXTLINE& line, TEXT_IMAGE& out, int listSize = 5) {
        // Clears the result without freeing it, so images from an earlier call must be released
        // with Free first.
        out = TEXT_IMAGE{};
        return original_text_line_extraction_iPrax_nline_v1(nullptr, page.rows.data(), nullptr, nullptr, page.w,
                                                             page.h, cleaned.rows.data(), raw.rows.data(),
                                                             gray.rows.data(), dw, dh, r, line, &out, listSize, nullptr,
                                                             nullptr, 0);
    }
    int Second(const TEXTLINE& line, TEXT_IMAGE& out) {
        out = TEXT_IMAGE{};
        return original_text_line_extraction(nullptr, page.rows.data(), nullptr, page.w, page.h, cleaned.rows.data(),
                                             raw.rows.data(), gray.rows.data(), dw, dh, r, line, &out, nullptr, nullptr,
                                             0);
    }
    int r, dw, dh;
    Page page, cleaned, raw, gray;
};

// The caller owns both images of a crop. Setting the pointers to null makes a second call
// harmless, as free accepts null.
void Free(TEXT_IMAGE& t) {
    std::free(t.binary);
    std::free(t.gray);
    t.binary = t.gray = nullptr;
}

TEST(LineExtraction, ThickLinesAndUndecimatedPagesAreCutFromTheReducedLayers) {
    for (const auto& [rate, thickness] : {std::pair<int, int>{3, 20}, {1, 8}}) {
        Layers layers(300, 100, rate);
        layers.Ink(cv::Rect(20, 20, 150, thickness));
        const TEXTLINE line = LineOver(20, 20, 169, 20 + thickness - 1);
        TEXT_IMAGE out;
        // The result 1 goes with a crop from the reduced layers, and its scale is then the page's
        // rate. A 20-row line at rate 3 and any line at rate 1 take this way.
        EXPECT_EQ(layers.First(line, out), 1) << rate;
        EXPECT_EQ(out.scale, rate);
        // For 20 rows the limit is 200 and the full 150 columns stay; for 8 rows the crop is cut
        // to 80.
        EXPECT_EQ(out.width, std::min(150, 10 * thickness));  // at most ten thicknesses long
        EXPECT_EQ(out.height, thickness);
        EXPECT_EQ(out.vertical, 0);
        EXPECT_EQ(out.rect.left, 20);
        Free(out);
    }
    Layers square(100, 100, 1);
    TEXT_IMAGE out;
    // A 20 by 20 line has no longer side, and the tie is settled as vertical.
    EXPECT_EQ(square.First(LineOver(10, 10, 29, 29), out), 1);
    EXPECT_EQ(out.vertical, 1);
    Free(out);
}

TEST(LineExtraction, AThinLongLineIsGrownToAtMostTenThicknesses) {
    const tagRECT g = grown_line_rect(tagRECT{40, 50, 289, 59}, 1000, 1000, 10);
    // The line is 250 columns long and 10 thick, so its length is cut to 100 from the left edge,
    // and a margin of 3 is added on each side.
    EXPECT_EQ(g.right, 40 + 3 + 100);
    EXPECT_EQ(g.left, 37);
    EXPECT_EQ(g.top, 47);
    EXPECT_EQ(g.bottom, 62);
    Layers layers(400, 120, 4);
    for (int x = 40; x < 290; x += 4) layers.Ink(cv::Rect(x, 50, 3, 10));
    TEXT_IMAGE out;
    // The result 2 goes with a crop from the full page, so the scale is 1 even though the layers
    // are reduced by 4.
    EXPECT_EQ(layers.First(LineOver(40, 50, 289, 59), out), 2);
    EXPECT_EQ(out.scale, 1);
    // The grown box spans 143 - 37 = 106 reduced columns. Four page pixels each and one more block
    // for the inclusive end allow 428.
    EXPECT_LE(out.width, (g.right - g.left) * 4 + 4);
    EXPECT_NE(out.binary, nullptr);
    Free(out);
}

TEST(LineExtraction, ATrimmedCropOnlyTwiceAsWideAsHighIsRejectedButKeepsItsImages) {
    Layers layers(200, 100, 4);
    layers.Ink(cv::Rect(40, 40, 16, 8));  // line and ink twice as wide as high
    TEXT_IMAGE out;
    EXPECT_EQ(layers.First(LineOver(40, 40, 55, 47), out), 2);
    // Weight 0 marks the rejection while the return value is the same as for a good crop. Both
    // images are still there, so a rejected crop has to be freed as well.
    EXPECT_EQ(out.weight, 0.0f);
    EXPECT_NE(out.binary, nullptr);
    EXPECT_NE(out.gray, nullptr);
    EXPECT_LT(out.width, 2.5 * out.height);
    Free(out);
}

TEST(LineExtraction, OverSegmentation) {
    std::vector<unsigned char> crop(100 * 10, 255);
    for (int i = 0; i < 10; ++i) crop[5 * 100 + 2 * i] = 0;  // ten marks, 2 apart, thickness 10
    EXPECT_EQ(is_over_segmented(crop.data(), 100, 10), -1);
    std::vector<unsigned char> four(100 * 10, 255);
    // Same spacing but only four marks, and below ten marks spaced 10 apart: neither close marks
    // nor many marks are enough alone.
    for (int i = 0; i < 4; ++i) four[5 * 100 + 2 * i] = 0;
    EXPECT_EQ(is_over_segmented(four.data(), 100, 10), 0);
    std::vector<unsigned char> spread(100 * 10, 255);
    for (int i = 0; i < 10; ++i) spread[5 * 100 + 10 * i] = 0;
    EXPECT_EQ(is_over_segmented(spread.data(), 100, 10), 0);
}

TEST(LineExtraction, BadLayerAndSimilarity) {
    Page cleaned(20, 20), raw(20, 20);
    raw.Ink(cv::Rect(0, 0, 10, 2));      // 20 ink pixels
    cleaned.Ink(cv::Rect(0, 0, 10, 1));  // exactly half
    // 10 of 20 ink pixels are left, and exactly half still passes. Clearing one more leaves 9 and
    // makes the layer bad.
    EXPECT_EQ(is_bad_layer(cleaned.rows.data(), raw.rows.data(), 0, 19, 0, 19), 0);
    cleaned.pixels(cv::Rect(0, 0, 1, 1)).setTo(255);  // less than half
    EXPECT_EQ(is_bad_layer(cleaned.rows.data(), raw.rows.data(), 0, 19, 0, 19), 1);
    // The second range runs from 5 to 4 and is empty, so there is no ink to compare and the layer
    // is not called bad.
    EXPECT_EQ(is_bad_layer(cleaned.rows.data(), raw.rows.data(), 0, 19, 5, 4), 0);

    Page empty(20, 20);
    std::vector<unsigned char> patch(10 * 10, 255);
    float similarity = -1;
    binary_simliarity_samesize(empty.rows.data(), empty.rows.data(), 20, 20, tagRECT{0, 0, 9, 9}, patch.data(), 10,
                               10, &similarity, nullptr, nullptr);
    // With no ink on either side the similarity is 0, not 1: two blank pieces do not count as
    // agreeing.
    EXPECT_EQ(similarity, 0.0f);
    Page same(20, 20);
    same.Ink(cv::Rect(2, 2, 5, 3));
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 7; ++x) patch[y * 10 + x] = 0;
    binary_simliarity_samesize(same.rows.data(), same.rows.data(), 20, 20, tagRECT{0, 0, 9, 9}, patch.data(), 10, 10,
                               &similarity, nullptr, nullptr);
    EXPECT_EQ(similarity, 1.0f);
    // The same ink at twice the resolution in the patch.
    std::vector<unsigned char> fine(20 * 20, 255);
    // Ink on rows 2..4 and columns 2..6 becomes rows 4..9 and columns 4..13 when each pixel is
    // doubled.
    for (int y = 4; y < 10; ++y)
        for (int x = 4; x < 14; ++x) fine[y * 20 + x] = 0;
    EXPECT_EQ(binary_simliarity(same.rows.data(), same.rows.data(), 20, 20, tagRECT{0, 0, 9, 9}, 2, fine.data(), 20,
                                20, 1, &similarity, nullptr, nullptr),
              0);
    EXPECT_EQ(similarity, 1.0f);
    // Only the scale differs from the call before. The failure also resets the similarity, which
    // still held 1 from that call, so an old value cannot pass for a new one.
    EXPECT_EQ(binary_simliarity(same.rows.data(), same.rows.data(), 20, 20, tagRECT{0, 0, 9, 9}, 2, fine.data(), 20,
                                20, 2, &similarity, nullptr, nullptr),
              kTableFull);
    EXPECT_EQ(similarity, 0.0f);
}

TEST(LineExtraction, SecondPassCropScaleAsTable) {
    struct Case {
        int r, t, s0;
    };
    // The scale grows with the thickness of the line: at rate 6 it is 2 for thickness 10 and 5 for
    // 19. Thin lines and a page that is not reduced stay at 1, the full resolution.
    for (const Case& c : {Case{1, 10, 1}, Case{3, 10, 1}, Case{4, 5, 1}, Case{6, 10, 2}, Case{6, 19, 5},
                          Case{4, 19, 3}, Case{3, 6, 1}})
        EXPECT_EQ(second_pass_crop_scale(c.r, c.t), c.s0) << c.r << " " << c.t;
}

TEST(LineExtraction, SecondPassAgreesOnACleanLine) {
    Layers layers(400, 120, 4);
    for (int x = 40; x < 150; x += 5) layers.Ink(cv::Rect(x, 50, 3, 10));
    TEXT_IMAGE out;
    // This pass returns 0 for a usable line, whereas the first pass returns 1 or 2 for the way it
    // cut.
    EXPECT_EQ(layers.Second(LineOver(40, 50, 149, 59), out), 0);
    EXPECT_EQ(out.scale, 1);
    EXPECT_NE(out.binary, nullptr);
    EXPECT_GT(out.width, 2.5 * out.height);
    Free(out);
}

TEST(LineExtraction, BottomBoundaryMovesOffCharactersBelow) {
    Page page(100, 100);
    page.Ink(cv::Rect(20, 60, 10, 5));  // a character below the line
    tagRECT grown{10, 10, 40, 60};
    // The grown box ends on row 60, which is the first row of the character, so its lower edge has
    // to move up. The second box ends on row 50, where there is no ink, and stays as it is.
    botboundary_check_margin(page.rows.data(), 100, 100, grown, tagRECT{12, 13, 38, 57}, 3);
    EXPECT_EQ(grown.bottom, 57);  // no free band up to the line's bottom + 1: the line's own bottom
    tagRECT clear{10, 10, 40, 50};
    botboundary_check_margin(page.rows.data(), 100, 100, clear, tagRECT{12, 13, 38, 57}, 3);
    EXPECT_EQ(clear.bottom, 50);
    tagRECT noMargin{10, 10, 40, 60};
    rightboundary_check_margin(page.rows.data(), 100, 100, noMargin, tagRECT{12, 13, 38, 57}, 0);
    EXPECT_EQ(noMargin.right, 40);
}

// ------------------------------------------------------- test-kit pages

TEST(TextlineSelection, TestKitPagesPickLinesInsideTruthLines) {
    // Counts over all four pages: inside and single must equal picked at the end, while usable is
    // only printed.
    int picked = 0, inside = 0, usable = 0, single = 0;
    for (int angle : {0, 90}) {
        for (uint64_t seed : {1u, 2u}) {
            testkit::PageSpec spec;
            spec.dpi = 300;
            spec.depth = 8;
            spec.orientation = angle;
            spec.noise_sigma = 4.0;
            spec.noise_seed = seed;
            const testkit::Page page = testkit::GeneratePage(spec);
            const int rate = 3;
            std::vector<unsigned char> raw;
            // raw keeps the binary page from before the noise removal, and the extraction later
            // gets it beside the cleaned one.
            ReducedPage reduced(page.image, rate, &raw);
            TEXTLINE *h = nullptr, *v = nullptr;
            int nh = 0, nv = 0, dir = 0;
            // The two line arrays are allocated by the call and belong to the test, which releases
            // them further down. dir is passed on to the selection as its order of directions.
            ASSERT_EQ(cc2textline(reduced.cc.data(), int(reduced.cc.size()), &h, &nh, &v, &nv, reduced.rows.data(),
                                  reduced.binary.data(), reduced.w, reduced.h, rate, dir, nullptr, nullptr, 0),
                      0);
            std::vector<unsigned char*> binRows, rawRows, grayRows, pageRows;
            for (int y = 0; y < reduced.h; ++y) {
                binRows.push_back(reduced.binary.data() + size_t(y) * reduced.w);
                rawRows.push_back(raw.data() + size_t(y) * reduced.w);
                grayRows.push_back(reduced.gray.data() + size_t(y) * reduced.w);
            }
            // The generated page is const and would only hand out const row pointers; the copy
            // gives the writable ones the extraction takes.
            cv::Mat full = page.image.clone();
            for (int y = 0; y < full.rows; ++y) pageRows.push_back(full.ptr(y));
            // At least one element, so that data() is a real address even when no line was found.
            std::vector<TEXTLINE> vh(std::max(nh, 1)), vv(std::max(nv, 1));
            for (auto& l : vh) init_textline(&l);
            for (auto& l : vv) init_textline(&l);
            int nvh = 0, nvv = 0;
            ASSERT_EQ(textline_verification(binRows.data(), reduced.w, reduced.h, h, nh, vh.data(), nvh, 0), 0);
            ASSERT_EQ(textline_verification(binRows.data(), reduced.w, reduced.h, v, nv, vv.data(), nvv, 1), 0);
            // The accepted lines are in vh and vv by now, so the arrays can go. The picks below
            // point to lines, so vh and vv have to live until the loop over them is done.
            release_textlines(&h, nh);
            release_textlines(&v, nv);
            TEXTLINE* hp[kMaxPicks];
            TEXTLINE* vp[kMaxPicks];
            int nhp = 0, nvp = 0;
            ASSERT_EQ(textline_selection_v3(nullptr, 0, 0, reduced.gray.data(), reduced.binary.data(), reduced.w,
                                            reduced.h, reduced.image, rate, vh.data(), nvh, vv.data(), nvv, dir, hp,
                                            &nhp, vp, &nvp),
                      0);
            std::vector<TEXTLINE*> picks(hp, hp + nhp);
            picks.insert(picks.end(), vp, vp + nvp);
            for (TEXTLINE* line : picks) {
                ++picked;
                // Back to page pixels: the box is inclusive, so its size is right - left + 1
                // reduced pixels, each rate pixels wide.
                const cv::Rect found(int(line->rect.left) * rate, int(line->rect.top) * rate,
                                     int(line->rect.right - line->rect.left + 1) * rate,
                                     int(line->rect.bottom - line->rect.top + 1) * rate);
                for (const cv::Rect& t : page.truth.text_line_boxes) {
                    // Allows two reduced pixels, 6 page pixels at rate 3, on every side, as the
                    // reduction cannot place an edge more finely than its own step.
                    const cv::Rect slack(t.x - 2 * rate, t.y - 2 * rate, t.width + 4 * rate, t.height + 4 * rate);
                    // The intersection equals the found box only if that box lies wholly inside.
                    // Leaving the loop then counts a pick once even if two drawn lines contain it.
                    if ((found & slack) == found) {
                        ++inside;
                        break;
                    }
                }
                TEXT_IMAGE crop{};
                original_text_line_extraction_iPrax_nline_v1(nullptr, pageRows.data(), nullptr, nullptr, full.cols,
                                                             full.rows, binRows.data(), rawRows.data(), grayRows.data(),
                                                             reduced.w, reduced.h, rate, *line, &crop, int(picks.size()),
                                                             nullptr, nullptr, 0);
                if (crop.binary) {
                    std::vector<unsigned char*> cropRows;
                    for (int y = 0; y < crop.height; ++y) cropRows.push_back(crop.binary + size_t(y) * crop.width);
                    // Counts only the answer 0, a crop with a single line. A pick without a binary
                    // image is not counted either, so the final comparison fails for it too.
                    single += is_multi_line_v2(cropRows.data(), crop.width, crop.height,
                                               tagRECT{0, 0, crop.width - 1, crop.height - 1}) == 0;
                }
                usable += crop.weight == 1.0f;
                // Each pick gets its own crop, so its images are released before the next one.
                Free(crop);
            }
        }
    }
    // Stops the test when nothing was picked: the two comparisons at the end would hold for zero
    // picks, and the percentage would divide by zero.
    ASSERT_GT(picked, 0);
    std::printf("picked %d lines: %d inside a truth line, %d single on their crop, %d usable (%.1f %%)\n", picked,
                inside, single, usable, 100.0 * usable / picked);
    EXPECT_EQ(inside, picked);
    EXPECT_EQ(single, picked);
}

}  // namespace
}  // namespace tiltsense
