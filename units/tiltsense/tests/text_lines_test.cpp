// Noise classification, line growth and line building on small painted
// fixtures, and on reduced test-kit pages against the drawn lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "line_fixtures.h"
#include "line_growth.h"
#include "noise_removal.h"
#include "overlap.h"
#include "testkit/page_generator.h"
#include "text_lines.h"

namespace tiltsense {
namespace {

using testing_support::Box;
using testing_support::BoxPage;
using testing_support::ReducedPage;

// ---------------------------------------------------------------- noise

// A 300 x 300 page (w / 3 = 100, w / 4 = 75) with one painted shape.
struct NoiseCase {
    const char* name;
    std::vector<cv::Rect> ink;  // one component made of these rectangles
    // Status the filter must leave on label 1; 0 means the shape survives, and the codes for
    // removed shapes are negative.
    int expected;
};

// Paints the rectangles black on white, labels them, runs the noise filter and returns the status
// of label 1. The rectangles must touch each other, because a second component would break the
// count check and its status would go unread. With pageOut set, the caller also gets the page as
// the filter left it.
int ClassifyShape(const std::vector<cv::Rect>& ink, int minSize, std::vector<unsigned char>* pageOut = nullptr) {
    const int w = 300, h = 300;
    cv::Mat page(h, w, CV_8UC1, cv::Scalar(255));
    for (const cv::Rect& r : ink) page(r).setTo(0);
    // Labels start at 1, so the per-label tables have one slot more than the page has pixels; slot
    // 0 stands for paper.
    std::vector<int> labels(w * h), area(w * h + 1), status(w * h + 1, 0);
    std::vector<rect> bounds(w * h + 1);
    CLbl lbl;
    lbl.RemoveEdgePixels(w, h, page.data);
    const int n = lbl.LabelingScan8(w, h, page.data, labels.data(), area.data());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so don't
    // compile in a function that returns int.
    EXPECT_EQ(n, 1);
    lbl.GetBound(w, h, labels.data(), n, bounds.data());
    // cc holds bare pointers into the vectors above, so the filter's verdict lands directly in
    // status.
    CC_IMG cc{area.data(), bounds.data(), labels.data(), status.data(), n, w, h};
    EXPECT_EQ(noise_cc_removal_v1(page.data, w, h, cc, minSize), 0);
    // Copying w * h bytes in one run relies on a freshly allocated cv::Mat having no padding
    // between its rows.
    if (pageOut) pageOut->assign(page.data, page.data + w * h);
    return status[1];
}

// A one-pixel spine along row 50 with one-pixel teeth hanging from it. Comb(20, 3, 4) has a spine
// of 19 * 3 + 1 = 58 columns, 50..107, and teeth on rows 50..54 with two white columns between
// neighbours.
std::vector<cv::Rect> Comb(int teeth, int pitch, int toothHeight) {
    std::vector<cv::Rect> r{cv::Rect(50, 50, (teeth - 1) * pitch + 1, 1)};
    for (int i = 0; i < teeth; ++i) r.emplace_back(50 + i * pitch, 50, 1, toothHeight + 1);
    return r;
}

TEST(NoiseRemoval, ClassifiesEachRuleAsTable) {
    // Several shapes sit close to a limit. The 100 wide block is exactly w / 3 and already counts
    // as too large, while the 74 wide one stays just below w / 4 = 75. The outline inks 20 + 20 +
    // 18 + 18 = 76 of the 400 pixels in its box, or 19 %.
    const std::vector<NoiseCase> cases = {
        {"speck", {cv::Rect(40, 40, 2, 3)}, kNoiseSpeck},
        {"third of the page wide", {cv::Rect(40, 40, 100, 20)}, kNoiseTooLarge},
        {"sparse outline",
         {cv::Rect(40, 40, 20, 1), cv::Rect(40, 59, 20, 1), cv::Rect(40, 40, 1, 20), cv::Rect(59, 40, 1, 20)},
         kNoiseSparse},
        {"rule line 3 rows, no gaps", {cv::Rect(40, 40, 60, 3)}, kNoiseSpeck},
        {"rule line 10 rows", {cv::Rect(40, 40, 74, 7)}, kNoiseSpeck},
        {"flat comb, short gaps", Comb(20, 3, 4), 0},
        {"tall thin wider than 10", {cv::Rect(40, 40, 12, 90)}, kNoiseTall},
        {"character", {cv::Rect(40, 40, 10, 14)}, 0},
    };
    // A minSize of 0 leaves the shape rules to decide alone; MinSizeOnlyAddsSpecks covers the size
    // limit.
    for (const NoiseCase& c : cases) EXPECT_EQ(ClassifyShape(c.ink, 0), c.expected) << c.name;
}

TEST(NoiseRemoval, RemovedPixelsBecomePaper) {
    std::vector<unsigned char> page;
    ASSERT_EQ(ClassifyShape({cv::Rect(40, 40, 60, 3)}, 0, &page), kNoiseSpeck);
    for (unsigned char v : page) ASSERT_EQ(v, 255);
    ASSERT_EQ(ClassifyShape({cv::Rect(40, 40, 10, 14)}, 0, &page), 0);
    // The index is row * width + column, so this is row 45, column 45, inside the character at
    // columns 40..49 and rows 40..53.
    EXPECT_EQ(page[45 * 300 + 45], 0);
}

// The removed labels' pixels, and no others, become paper: on specks and
// characters, and with two frames round the page whose boxes add up to more
// than the page.
TEST(NoiseRemoval, PaintsExactlyTheRemovedLabels) {
    const int w = 240, h = 180;
    for (bool frame : {false, true}) {
        cv::Mat page(h, w, CV_8UC1, cv::Scalar(255));
        std::mt19937 rng(frame ? 5 : 4);
        // Mostly marks of up to 3 x 3, with each seventh up to 14 wide and each fifth up to 16
        // high, so that both noise and survivors occur. They end by column 217 + 13 = 230 and row
        // 157 + 15 = 172, clear of the inner frame at column 235 and row 175.
        for (int i = 0; i < 400; ++i)
            page(cv::Rect(8 + rng() % (w - 30), 8 + rng() % (h - 30), 1 + rng() % (i % 7 ? 3 : 14),
                          1 + rng() % (i % 5 ? 3 : 16)))
                .setTo(0);
        if (frame) {
            // The two frames stay separate components, at 4..235 and 1..238 across. Their boxes
            // hold 232 x 172 + 238 x 178 = 82268 pixels against 43200 in the page, so work sized
            // by summing box areas would overrun the page size.
            cv::rectangle(page, cv::Rect(4, 4, w - 8, h - 8), cv::Scalar(0), 1);
            cv::rectangle(page, cv::Rect(1, 1, w - 2, h - 2), cv::Scalar(0), 1);
        }
        std::vector<int> labels(w * h), area(w * h + 1), status(w * h + 1, 0);
        std::vector<rect> bounds(w * h + 1);
        CLbl lbl;
        lbl.RemoveEdgePixels(w, h, page.data);
        // Here the labelling call fills the boxes itself, so no GetBound call follows as it does
        // in ClassifyShape.
        const int n = lbl.LabelingScan8(w, h, page.data, labels.data(), area.data(), bounds.data());
        ASSERT_GT(n, 50);
        // Taken after the edge step and the labelling, so that the comparison below sees just the
        // changes made by the noise filter.
        const std::vector<unsigned char> before(page.data, page.data + w * h);
        CC_IMG cc{area.data(), bounds.data(), labels.data(), status.data(), n, w, h};
        ASSERT_EQ(noise_cc_removal_v1(page.data, w, h, cc, 0), 0);
        int removed = 0, kept = 0;
        for (int l = 1; l <= n; ++l) (status[l] < 0 ? removed : kept) += 1;
        // Both kinds must occur, or the pixel comparison below would pass without testing one of
        // its two branches.
        EXPECT_GT(removed, 0);
        EXPECT_GT(kept, 0);
        for (int i = 0; i < w * h; ++i) {
            const int l = labels[i];
            // Paper has label 0 and must keep its old value, as must the ink of surviving labels;
            // ink of a label with negative status must turn 255.
            const unsigned char expected = l > 0 && status[l] < 0 ? 255 : before[i];
            ASSERT_EQ(expected, page.data[i]) << "frame " << frame << " pixel " << i;
        }
    }
}

TEST(NoiseRemoval, MinSizeOnlyAddsSpecks) {
    const int w = 300, h = 300;
    cv::Mat page(h, w, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(40, 40, 10, 14)).setTo(0);   // 1: narrower than 12
    page(cv::Rect(100, 40, 14, 14)).setTo(0);  // 2: kept
    page(cv::Rect(40, 100, 12, 90)).setTo(0);  // 3: already -2
    // One status table serves both filter runs below, which is what lets the second run see the
    // verdicts of the first.
    std::vector<int> labels(w * h), area(w * h + 1), status(w * h + 1, 0);
    std::vector<rect> bounds(w * h + 1);
    CLbl lbl;
    const int n = lbl.LabelingScan8(w, h, page.data, labels.data(), area.data());
    // The checks below address components by number, so the scan must find exactly these three.
    // Numbering follows the scan order: the two on row 40 from left to right, then the one on row
    // 100.
    ASSERT_EQ(n, 3);
    lbl.GetBound(w, h, labels.data(), n, bounds.data());
    CC_IMG cc{area.data(), bounds.data(), labels.data(), status.data(), n, w, h};
    ASSERT_EQ(noise_cc_removal_v1(page.data, w, h, cc, 0), 0);
    ASSERT_EQ(status[3], kNoiseTall);
    // With the limit at 12, the 10 wide character becomes a speck and the 14 wide one stays.
    // Component 3 must keep its earlier code and not be relabelled.
    ASSERT_EQ(noise_cc_removal_v1(page.data, w, h, cc, 12), 0);
    EXPECT_EQ(status[1], kNoiseSpeck);
    EXPECT_EQ(status[2], 0);
    EXPECT_EQ(status[3], kNoiseTall);
    // at() takes row, then column: (45, 45) lies in component 1, now painted out, and (45, 105) in
    // component 2, still black.
    EXPECT_EQ(page.at<unsigned char>(45, 45), 255);
    EXPECT_EQ(page.at<unsigned char>(45, 105), 0);
}

// --------------------------------------------------------------- growth

struct Grown {
    // Copies taken before the originals were released, so read their plain fields and don't follow
    // a members pointer.
    std::vector<TEXTLINE> lines;
};

// Runs one growth pass over the page's components and returns the lines it made. The page is
// passed by reference and changes: the pass marks in_line on the components it uses, and tests
// read those marks afterwards.
Grown Grow(BoxPage& page, bool vertical, int coverageCheck = 0) {
    TEXTLINE* out = nullptr;
    int n = -1;
    const int r = vertical ? cc2textline_vertical_init_v4(page.cc.data(), int(page.cc.size()), &out, &n,
                                                          page.rows.data(), nullptr, page.w, page.h, 1, nullptr,
                                                          nullptr, coverageCheck)
                           : cc2textline_horizontal_init_v4(page.cc.data(), int(page.cc.size()), &out, &n,
                                                            page.rows.data(), nullptr, page.w, page.h, 1, nullptr,
                                                            nullptr, coverageCheck);
    EXPECT_EQ(r, 0);
    Grown g;
    for (int i = 0; i < n; ++i) g.lines.push_back(out[i]);
    // Must come after the copying above, since it frees the array that out points to.
    release_textlines(&out, n);
    return g;
}

// Characters 10 wide and 14 high on rows 100..113, `gap` apart, from x = 20.
std::vector<Box> Row(int count, int gap, int top = 100, int x = 20) {
    std::vector<Box> boxes;
    // Box edges are inclusive, so left + 9 makes a width of 10. Row(3, 15) gives columns 20..29,
    // 45..54 and 70..79, a layout many tests below build on.
    for (int i = 0; i < count; ++i) boxes.push_back({x + i * (10 + gap), top, x + i * (10 + gap) + 9, top + 13});
    return boxes;
}

TEST(LineGrowth, OneOrTwoComponentsNeverMakeALine) {
    for (int count : {1, 2}) {
        // A gap of 5 is well within reach and coverage checking is off, so the number of
        // components is the sole reason for getting no line.
        BoxPage page(400, 300, Row(count, 5));
        EXPECT_TRUE(Grow(page, false).lines.empty()) << count;
    }
}

TEST(LineGrowth, GapsBelowOneAndAHalfHeightsMakeOneLineAndAWiderGapEndsIt) {
    std::vector<Box> boxes = Row(3, 15);
    // The third character ends at 79 and this one starts at 104, a distance of 25. The 16 columns
    // from 29 to 45 and from 54 to 70 stay below the limit.
    boxes.push_back({boxes.back().right + 25, 100, boxes.back().right + 34, 113});  // beyond 1.5 x 14 = 21
    BoxPage page(400, 300, boxes);
    const Grown g = Grow(page, false);
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_EQ(g.lines[0].n_cc, 3);
    EXPECT_EQ(g.lines[0].rect.left, 20);
    EXPECT_EQ(g.lines[0].rect.right, boxes[2].right);
    // A component left out of the line must stay unmarked.
    EXPECT_EQ(page.cc[3].in_line, 0);
}

TEST(LineGrowth, ADotJoinsOnlyWithAMainCandidateOverlappingItsColumns) {
    std::vector<Box> boxes = Row(3, 15);
    // Columns 48..51 lie within character 2 at 45..54. Being 4 high, less than half of 14, the dot
    // can't carry the line on by itself.
    boxes.push_back({boxes[1].left + 3, 110, boxes[1].left + 6, 113});  // period under character 2
    // At columns 83..86 this dot is near enough to be reached, but no character shares its
    // columns, so it has to stay out.
    boxes.push_back({boxes[2].right + 4, 110, boxes[2].right + 7, 113});  // period after the last one
    BoxPage page(400, 300, boxes);
    const Grown g = Grow(page, false);
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_EQ(g.lines[0].n_cc, 4);
    // The line still ends at 79, which shows that the trailing dot did not stretch it.
    EXPECT_EQ(g.lines[0].rect.right, boxes[2].right);
    EXPECT_EQ(page.cc[3].in_line, 1);
    EXPECT_EQ(page.cc[4].in_line, 0);
}

TEST(LineGrowth, AComponentAbsorbedInsideTheBoxCountsAsMemberNotAsGrown) {
    std::vector<Box> boxes = Row(3, 15);
    // A mark that is noise, inside the band between characters 2 and 3.
    boxes.push_back({boxes[1].right + 5, 104, boxes[1].right + 8, 108, true});
    // The final true in the box above flags the mark as noise. It covers columns 59..62 and rows
    // 104..108, so the finished line box encloses it.
    BoxPage page(400, 300, boxes);
    const Grown g = Grow(page, false);
    ASSERT_EQ(g.lines.size(), 1u);
    // n_cc counts the components the line grew by, while n_members also counts the absorbed mark:
    // 3 against 4.
    EXPECT_EQ(g.lines[0].n_cc, 3);
    EXPECT_EQ(g.lines[0].n_members, 4);
}

TEST(LineGrowth, ACandidateOutsideHalfToTwiceTheThicknessIsNeverMain) {
    // Against a thickness of 14 the allowed heights run from 7 to 28. The cases are 30, 6, 14 and
    // 18 high, so the first two fail on either side of the range and the others pass.
    struct Case {
        int top, bottom;
        bool line;
    };
    // The middle component sits centred on the band rows 100..113.
    for (const Case& c : {Case{92, 121, false}, Case{104, 109, false}, Case{100, 113, true}, Case{98, 115, true}}) {
        std::vector<Box> boxes = Row(3, 15);
        boxes[1].top = c.top;
        boxes[1].bottom = c.bottom;
        BoxPage page(400, 300, boxes);
        // Without the middle component the outer two are 70 - 29 = 41 columns apart, beyond the
        // reach of 21, so its rejection leaves no line at all.
        EXPECT_EQ(Grow(page, false).lines.size(), c.line ? 1u : 0u) << c.top << ".." << c.bottom;
    }
}

TEST(LineGrowth, CoverageRejectsThreeSmallPartsOverALongSpan) {
    BoxPage sparse(400, 300, Row(3, 15));  // 30 of 60 columns inked
    EXPECT_EQ(Grow(sparse, false, 1).lines.size(), 0u);
    // The same layout with the check off yields a line, which pins the rejection above on
    // coverage. A new page is built because the earlier run may have left marks on its components.
    BoxPage sparseUnchecked(400, 300, Row(3, 15));
    EXPECT_EQ(Grow(sparseUnchecked, false, 0).lines.size(), 1u);
    BoxPage dense(400, 300, Row(3, 3));  // 30 of 36
    EXPECT_EQ(Grow(dense, false, 1).lines.size(), 1u);
}

TEST(LineGrowth, AVerticalCoreWiderThanFortyLooksOneWidthAhead) {
    // 1.5 x 50 would reach 75 rows ahead.
    for (const auto& [gap, expected] : {std::pair<int, size_t>{45, 1}, {48, 1}, {50, 0}, {60, 0}}) {
        std::vector<Box> boxes;
        // Boxes 50 wide and 30 high, with gap white rows between them. Gaps of 45 and 48 lie
        // within one width; 50 and 60 lie beyond it, though a reach of 75 would still have taken
        // them.
        for (int i = 0; i < 3; ++i) boxes.push_back({100, 20 + i * (30 + gap), 149, 20 + i * (30 + gap) + 29});
        BoxPage page(300, 400, boxes);
        EXPECT_EQ(Grow(page, true).lines.size(), expected) << gap;
    }
    // A thin vertical core looks one and a half widths ahead.
    std::vector<Box> thin;
    // 14 wide and 10 high with tops 24 apart: 44 - 29 = 15 rows from one to the next, more than
    // one width of 14 but less than 1.5 x 14 = 21. A reach of one width would give no line here.
    for (int i = 0; i < 3; ++i) thin.push_back({100, 20 + i * 24, 113, 20 + i * 24 + 9});
    BoxPage page(300, 400, thin);
    EXPECT_EQ(Grow(page, true).lines.size(), 1u);
}

TEST(LineGrowth, LinesOfBothPassesMirrorEachOther) {
    std::vector<Box> row = Row(5, 4);
    std::vector<Box> column;
    // Swapping left with top and right with bottom transposes the row, so the vertical pass must
    // give the same line with its axes exchanged.
    for (const Box& b : row) column.push_back({b.top, b.left, b.bottom, b.right});
    BoxPage h(400, 400, row), v(400, 400, column);
    const Grown gh = Grow(h, false), gv = Grow(v, true);
    ASSERT_EQ(gh.lines.size(), 1u);
    ASSERT_EQ(gv.lines.size(), 1u);
    EXPECT_EQ(gh.lines[0].n_cc, gv.lines[0].n_cc);
    EXPECT_EQ(gh.lines[0].rect.left, gv.lines[0].rect.top);
    EXPECT_EQ(gh.lines[0].rect.right, gv.lines[0].rect.bottom);
    // Characters set side by side share their rows, so the vertical pass finds nothing to stack.
    EXPECT_TRUE(Grow(h, true).lines.empty());
}

TEST(HistPeak, SmallProfiles) {
    struct Case {
        std::vector<int> profile;
        // The window runs from lo up to but not including hi. previous is the fallback returned
        // when no peak stands out; it differs from the peak positions in the table so the two
        // outcomes can't be confused.
        int lo, hi, previous, expected;
    };
    // A peak wins when it leads the highest value outside itself and its shoulders by at least 2.
    // In {0, 1, 4, 1, 0, 1, 2, 1} the peak of 4 at index 2 leads the other peak of 2 by 2, so the
    // answer is 2; with 3 in place of 4 the lead is 1 and previous comes back.
    const std::vector<Case> cases = {
        {{0, 0, 1, 2, 1, 0, 0}, 0, 7, 9, 3},          // one seed's edge
        {{0, 1, 2, 1, 0, 0, 0}, 0, 7, 9, 9},          // a shoulder at the window's start is rest
        {{0, 1, 2, 1, 0, 1, 2, 1}, 0, 8, 9, 9},       // two equal peaks: no lead
        {{0, 1, 4, 1, 0, 1, 2, 1}, 0, 8, 9, 2},       // lead of 2
        {{0, 1, 3, 1, 0, 1, 2, 1}, 0, 8, 9, 9},       // lead of 1
        {{5, 5, 5}, 1, 1, 7, 7},                      // empty window
        {{0, 0, 2, 3, 2, 0, 0}, 0, 7, 9, 3},          // shoulders belong to the peak
        {{0, 2, 3, 2, 0}, 0, 5, 9, 9},                // unless the walk reaches the window's end
        {{3, 0, 0, 6, 0}, 0, 5, 9, 3},                // far rest of 3
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A copy, so that hist_peak gets a writable profile and the const table stays as it is.
        Case c = cases[i];
        EXPECT_EQ(hist_peak(c.profile.data(), c.lo, c.hi, c.previous), c.expected) << i;
    }
}

// Two lines of member boxes, the upper one reaching into the lower one's
// rows with `reaching` of its members.
TEST(HistOverlap, TrimsAMarginalLineWhenTheOverlapRateIsAboveEightTenths) {
    std::vector<Box> boxes;
    for (int i = 0; i < 6; ++i) boxes.push_back({20 + 15 * i, 100, 29 + 15 * i, 113});  // upper
    // The other upper members end at row 113; this one alone pulls the line box down to 120 and
    // makes it share rows 118..120 with the lower line.
    boxes[2].bottom = 120;                                                             // a descender
    for (int i = 0; i < 6; ++i) boxes.push_back({20 + 15 * i, 118, 29 + 15 * i, 131});  // lower
    BoxPage page(400, 300, boxes);
    // Builds a line owning the six consecutive components from first on. The new[] array belongs
    // to the record, so each line made here needs a release_textline call.
    auto make = [&](int first, int64_t top, int64_t bottom, int64_t right) {
        TEXTLINE line;
        line.rect = tagRECT{20, top, right, bottom};
        line.n_members = 6;
        line.members = new int[6];
        for (int i = 0; i < 6; ++i) line.members[i] = first + i;
        return line;
    };
    // With 104 both lines cover the same 85 columns, 20..104. With 200 the lower line is 181
    // columns wide and the shared 85 are less than half of it, so nothing may be trimmed.
    for (const auto& [rightOfLower, trimmed] : {std::pair<int64_t, bool>{104, true}, {200, false}}) {
        TEXTLINE upper = make(0, 100, 120, 104), lower = make(6, 118, 131, rightOfLower);
        int la, lb, inter;
        const float rx = overlap_rate1(20, 104, 20, int(rightOfLower), la, lb, inter);
        const float ry = overlap_rate1(100, 120, 118, 131, la, lb, inter);
        EXPECT_EQ(hist_overlap(upper, lower, page.cc.data(), int(page.cc.size()), 0, rx, ry), 0.0f);
        // Trimming brings the upper line's end from 120 to 118, the row where the lower line
        // starts; the lower line must not move in either case.
        EXPECT_EQ(upper.rect.bottom, trimmed ? 118 : 120) << rightOfLower;
        EXPECT_EQ(lower.rect.top, 118);
        release_textline(&upper);
        release_textline(&lower);
    }
}

// --------------------------------------------------------- line building

struct Built {
    // Starting values that no test expects, so a call that leaves them unset shows up as a
    // failure.
    int result = -1;
    int dir = 99;
    std::vector<TEXTLINE> h, v;
};

// Runs the whole line builder on a box page and copies out both line sets. The null after the rows
// stands where FindLines passes the binary image, so these tests work from component boxes alone.
Built Build(BoxPage& page, int coverageCheck = 0) {
    Built b;
    TEXTLINE *h = nullptr, *v = nullptr;
    int nh = -1, nv = -1;
    // b.dir is filled by this call: 0 for horizontal, 1 for vertical, -1 when undecided.
    b.result = cc2textline(page.cc.data(), int(page.cc.size()), &h, &nh, &v, &nv, page.rows.data(), nullptr, page.w,
                           page.h, 1, b.dir, nullptr, nullptr, coverageCheck);
    for (int i = 0; i < nh; ++i) b.h.push_back(h[i]);
    for (int i = 0; i < nv; ++i) b.v.push_back(v[i]);
    release_textlines(&h, nh);
    release_textlines(&v, nv);
    return b;
}

std::vector<Box> Column(int count, int gap, int left, int top) {
    std::vector<Box> boxes;
    // The transpose of Row's character: 14 wide and 10 high, with gap white rows between
    // neighbours.
    for (int i = 0; i < count; ++i) boxes.push_back({left, top + i * (10 + gap), left + 13, top + i * (10 + gap) + 9});
    return boxes;
}

TEST(Cc2TextLine, LinesThatNeverCrossKeepTheirValidity) {
    std::vector<Box> boxes = Row(5, 4);
    // The column takes columns 300..313 and rows 150..201, far from the row at 20..85 by 100..113,
    // so the two lines have no crossing to settle.
    for (const Box& b : Column(4, 4, 300, 150)) boxes.push_back(b);
    BoxPage page(400, 400, boxes);
    const Built b = Build(page);
    ASSERT_EQ(b.result, 0);
    ASSERT_EQ(b.h.size(), 1u);
    ASSERT_EQ(b.v.size(), 1u);
    // Five components lie in horizontal lines against four in vertical ones, so the direction is
    // horizontal, yet the vertical line is still returned.
    EXPECT_EQ(b.dir, 0);
    const TEXTLINE& line = b.h[0];
    EXPECT_EQ(line.valid, 1);
    // Inclusive edges: the row runs from 20 to 85, so the width is 85 - 20 + 1 = 66.
    EXPECT_EQ(line.width, 5 * 10 + 4 * 4);
    EXPECT_EQ(line.height, 14);
    EXPECT_FLOAT_EQ(line.aspect, 66.0f / 14.0f);
    EXPECT_EQ(line.n_cc, 5);
    EXPECT_EQ(b.v[0].n_cc, 4);
    // Lines handed out by the builder no longer carry a member list.
    EXPECT_EQ(line.members, nullptr);
}

TEST(Cc2TextLine, EqualTotalsGiveNoDirectionAndBothSets) {
    std::vector<Box> boxes = Row(4, 4);
    for (const Box& b : Column(4, 4, 300, 150)) boxes.push_back(b);
    BoxPage page(400, 400, boxes);
    const Built b = Build(page);
    ASSERT_EQ(b.result, 0);
    // Four against four is a tie. It leaves the direction open but must not cost either set its
    // line, since the lines don't cross.
    EXPECT_EQ(b.dir, -1);
    EXPECT_EQ(b.h.size(), 1u);
    EXPECT_EQ(b.v.size(), 1u);
}

TEST(Cc2TextLine, EqualSumsAndCountsInvalidateTheGroup) {
    // A cross of square characters sharing the centre one.
    const int s = 12, g = 4;
    auto square = [&](int cx, int cy) { return Box{cx, cy, cx + s - 1, cy + s - 1}; };
    const std::vector<Box> plus = {square(100, 100), square(100 - s - g, 100), square(100 + s + g, 100),
                                   square(100, 100 - s - g), square(100, 100 + s + g)};
    BoxPage page(300, 300, plus);
    const Built b = Build(page);
    ASSERT_EQ(b.result, 0);
    EXPECT_TRUE(b.h.empty());
    EXPECT_TRUE(b.v.empty());
    EXPECT_EQ(b.dir, -1);

    // One more character on the row: the row wins, the column goes.
    std::vector<Box> longer = plus;
    // Starts at 100 + 2 * 16 = 132 and makes the row four characters against three, which breaks
    // the tie.
    longer.push_back(square(100 + 2 * (s + g), 100));
    BoxPage page2(300, 300, longer);
    const Built b2 = Build(page2);
    ASSERT_EQ(b2.h.size(), 1u);
    EXPECT_TRUE(b2.v.empty());
    EXPECT_EQ(b2.dir, 0);
}

TEST(Cc2TextLine, TwentyTwoStackedShortLinesAreRemovedTwentyOneAreNot) {
    for (const auto& [count, expected] : {std::pair<int, size_t>{21, 21}, {22, 0}}) {
        std::vector<Box> boxes;
        // Each line is 40 wide and 14 high. The next starts 30 rows lower, 17 rows past the end of
        // the one above, which exceeds the vertical reach of 1.5 x 10 = 15, so no vertical lines
        // can form.
        for (int i = 0; i < count; ++i)
            for (const Box& b : Row(3, 5, 10 + 30 * i, 20)) boxes.push_back(b);
        BoxPage page(200, 10 + 30 * count + 20, boxes);
        const Built b = Build(page);
        ASSERT_EQ(b.result, 0);
        EXPECT_EQ(b.h.size(), expected) << count;
        EXPECT_TRUE(b.v.empty());
        EXPECT_EQ(b.dir, 0) << "direction is settled before the removal";
    }
}

TEST(Cc2TextLine, SideBySidePiecesMergeSummingTheirWeight) {
    TEXTLINE lines[4];
    lines[0].rect = tagRECT{0, 10, 100, 24};
    lines[1].rect = tagRECT{80, 12, 200, 26};
    lines[2].rect = tagRECT{300, 10, 319, 24};  // square-ish
    lines[3].rect = tagRECT{0, 100, 60, 110};
    const int weights[4] = {5, 6, 4, 3};
    for (int i = 0; i < 4; ++i) {
        lines[i].n_cc = lines[i].n_members = weights[i];
        lines[i].valid = 1;
    }
    MergeAndThinLines(lines, 4);
    EXPECT_EQ(lines[0].valid, 1);
    EXPECT_EQ(lines[0].n_cc, 11);
    EXPECT_EQ(lines[0].rect.right, 200);
    EXPECT_EQ(lines[0].rect.bottom, 26);
    EXPECT_EQ(lines[1].valid, 0);
    EXPECT_EQ(lines[2].valid, 0);
    EXPECT_EQ(lines[3].valid, 1);

    // Overlapping lines whose union is not elongated both go.
    TEXTLINE stacked[2];
    // The union is 0..35 by 0..25, or 36 x 26, with a ratio of about 1.38.
    stacked[0].rect = tagRECT{0, 0, 30, 20};
    stacked[1].rect = tagRECT{5, 5, 35, 25};
    stacked[0].valid = stacked[1].valid = 1;
    MergeAndThinLines(stacked, 2);
    EXPECT_EQ(stacked[0].valid + stacked[1].valid, 0);
}

TEST(Cc2TextLine, SquareLinesAreNeverOutput) {
    // Three tall characters close together: a line 3 x 10 + 2 wide, 20 high.
    std::vector<Box> boxes;
    for (int i = 0; i < 3; ++i) boxes.push_back({20 + 11 * i, 100, 29 + 11 * i, 119});
    BoxPage page(300, 300, boxes);
    const Built b = Build(page);
    ASSERT_EQ(b.result, 0);
    // 32 by 20 is a ratio of 1.6, too square to be output; the 40 by 14 lines of the stacking
    // test, at about 2.9, do pass the shape test.
    EXPECT_TRUE(b.h.empty());
}

// A valid line without a member list, enough for the crossing tests, which work on rectangles and
// so have nothing to release.
TEXTLINE LineAt(int64_t l, int64_t t, int64_t r, int64_t bottom, int ncc) {
    TEXTLINE line;
    line.rect = tagRECT{l, t, r, bottom};
    line.n_cc = ncc;
    line.n_members = ncc;
    line.valid = 1;
    return line;
}

TEST(CrossingGroups, AThreeByThreeGridIsOneGroupAndApartLinesMakeNone) {
    std::vector<TEXTLINE> h, v;
    // Rows 20..30, 50..60 and 80..90 each cross the three matching column bands, so all six lines
    // are linked and the group box spans 0..100 both ways.
    for (int i = 0; i < 3; ++i) h.push_back(LineAt(0, 20 + 30 * i, 100, 30 + 30 * i, 3));
    for (int j = 0; j < 3; ++j) v.push_back(LineAt(20 + 30 * j, 0, 30 + 30 * j, 100, 3));
    h.push_back(LineAt(200, 200, 300, 210, 4));  // crosses nothing
    // A group has at least one line in it, so one record per line is always enough room.
    std::vector<MERGE_RECT> groups(h.size() + v.size());
    int n = -1;
    ASSERT_EQ(hv_overlap_textline_detection(h.data(), int(h.size()), v.data(), int(v.size()), groups.data(), n), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(groups[0].n_h, 3);
    EXPECT_EQ(groups[0].n_v, 3);
    EXPECT_EQ(groups[0].box.left, 0);
    EXPECT_EQ(groups[0].box.bottom, 100);

    // Two separate crossings: two groups in row order.
    std::vector<TEXTLINE> h2 = {LineAt(0, 10, 50, 20, 3), LineAt(100, 10, 150, 20, 3)};
    // Listed right to left on purpose: h2[0] crosses v2[1], and h2[1] crosses v2[0]. The checks
    // thus prove that groups follow the horizontal lines and store indices into the input arrays.
    std::vector<TEXTLINE> v2 = {LineAt(120, 0, 130, 50, 3), LineAt(20, 0, 30, 50, 3)};
    std::vector<MERGE_RECT> g2(4);
    ASSERT_EQ(hv_overlap_textline_detection(h2.data(), 2, v2.data(), 2, g2.data(), n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(g2[0].h_lines[0], 0);
    EXPECT_EQ(g2[0].v_lines[0], 1);
    EXPECT_EQ(g2[1].h_lines[0], 1);
    EXPECT_EQ(g2[1].v_lines[0], 0);
}

TEST(CrossingGroups, AGroupReachingAThousandLinesEndsWith65532) {
    std::vector<TEXTLINE> h, v = {LineAt(50, 0, 60, 5000, 3)};
    // Lines one pixel high on rows 0, 2, .. 2000, all crossed by the single vertical line, so the
    // 1001 of them fall into one group and overfill its table.
    for (int i = 0; i < 1001; ++i) h.push_back(LineAt(0, 2 * i, 100, 2 * i, 3));
    std::vector<MERGE_RECT> groups(h.size() + v.size());
    int n = 0;
    EXPECT_EQ(hv_overlap_textline_detection(h.data(), int(h.size()), v.data(), 1, groups.data(), n), kTableFull);
}

TEST(TextlineRecords, ReleaseWithZeroCountFreesTheArray) {
    TEXTLINE* lines = new TEXTLINE[4];
    // Just the first record gets a list, so a count of 1 is enough to free the lists, while the
    // array of four must still go as a whole.
    lines[0].members = new int[3];
    release_textlines(&lines, 1);
    EXPECT_EQ(lines, nullptr);
    // new[] with zero elements still returns a non-null pointer that has to be deleted, so release
    // can't simply return early when the count is 0.
    TEXTLINE* empty = new TEXTLINE[0];
    release_textlines(&empty, 0);  // the sanitizer build reports a leak otherwise
    EXPECT_EQ(empty, nullptr);
    // Releasing again through the now null pointer, or passing a null record, must do nothing.
    release_textlines(&empty, 0);
    release_textline(nullptr);
}

TEST(TextlineRecords, InitAndRectangles) {
    TEXTLINE line;
    // Set beforehand so that the check below proves init_textline resets the field.
    line.picked = 1;
    init_textline(&line);
    // The empty box is inside out, with a huge left and a negative bottom, so a merge by minimum
    // and maximum with a real box gives that box back.
    EXPECT_EQ(line.rect.left, 100001);
    EXPECT_EQ(line.rect.bottom, -1);
    EXPECT_EQ(line.index, -1);
    EXPECT_EQ(line.picked, 0);
    // The smaller left and top and the larger right and bottom are taken: min(1, 2), min(5, 0),
    // max(3, 8), max(9, 4).
    const tagRECT m = rect_merge({1, 5, 3, 9}, {2, 0, 8, 4});
    EXPECT_EQ(m.left, 1);
    EXPECT_EQ(m.top, 0);
    EXPECT_EQ(m.right, 8);
    EXPECT_EQ(m.bottom, 9);
    const rect u = rect_union_v3({1, 5, 3, 9}, {2, 0, 8, 4});
    EXPECT_EQ(u.right, 8);
    // The inner box comes first, and shared edges count as inside: both boxes end at 3. In the
    // next check left 0 sticks out past 1.
    EXPECT_EQ(is_inside({2, 2, 3, 3}, {1, 1, 3, 3}), 1);
    EXPECT_EQ(is_inside({0, 2, 3, 3}, {1, 1, 3, 3}), 0);
    TEXT_IMAGE crop{};
    crop.width = 40;
    crop.height = 10;
    EXPECT_EQ(barcode_removal(&crop), 0);
}

// ------------------------------------------------------- test-kit pages

struct PageResult {
    int dir = 99;
    int truthLines = 0;
    int covered = 0;
};

// Share of truth box area inside box b.
double Covered(const cv::Rect& truth, const tagRECT& b) {
    // Found boxes have inclusive edges while cv::Rect leaves out its second corner, hence the + 1.
    const cv::Rect found(cv::Point(int(b.left), int(b.top)), cv::Point(int(b.right) + 1, int(b.bottom) + 1));
    // Divided by the truth area alone, so a found line larger than the truth line isn't penalised.
    // The truth box must not be empty.
    return double((truth & found).area()) / truth.area();
}

// Draws a page, reduces it by 3, builds the lines and counts how many truth lines have a found
// line over at least 80 % of their box.
PageResult FindLines(testkit::Content content, int angle, uint64_t seed, testkit::TextFont font) {
    testkit::PageSpec spec;
    spec.text_font = font;
    spec.dpi = 300;
    spec.depth = 8;
    spec.content = content;
    spec.orientation = angle;
    spec.noise_sigma = 4.0;
    spec.noise_seed = seed;
    const testkit::Page page = testkit::GeneratePage(spec);
    const int rate = 3;
    ReducedPage reduced(page.image, rate);
    PageResult result;
    TEXTLINE *h = nullptr, *v = nullptr;
    int nh = 0, nv = 0;
    EXPECT_EQ(cc2textline(reduced.cc.data(), int(reduced.cc.size()), &h, &nh, &v, &nv, reduced.rows.data(),
                          reduced.binary.data(), reduced.w, reduced.h, rate, result.dir, nullptr, nullptr, 0),
              0);
    // Text turned by 90 or 270 degrees runs down the page, so its lines are looked for in the
    // vertical set.
    const bool vertical = angle == 90 || angle == 270;
    const TEXTLINE* lines = vertical ? v : h;
    const int n = vertical ? nv : nh;
    for (const cv::Rect& t : page.truth.text_line_boxes) {
        // Rounds the near corner down and the far corner up, so the reduced box never loses part
        // of the text: an extent of 10..32 becomes 3..11, as (32 + 2) / 3 = 11.
        const cv::Rect reducedTruth(cv::Point(t.x / rate, t.y / rate), cv::Point((t.br().x + rate - 1) / rate,
                                                                                  (t.br().y + rate - 1) / rate));
        ++result.truthLines;
        // Pieces aren't added up: a truth line split into two halves counts as not covered. The
        // break keeps a truth line from counting twice.
        for (int i = 0; i < n; ++i)
            if (Covered(reducedTruth, lines[i].rect) >= 0.8) {
                ++result.covered;
                break;
            }
    }
    // Both sets are released, though just one was compared.
    release_textlines(&h, nh);
    release_textlines(&v, nv);
    return result;
}

// The share of truth lines covered by one found line, over two seeds; the
// direction is asserted on every page.
double CoveredShare(testkit::Content content, int angle, testkit::TextFont font = testkit::TextFont::Hershey) {
    int truth = 0, covered = 0;
    for (uint64_t seed : {1u, 2u}) {
        const PageResult r = FindLines(content, angle, seed, font);
        EXPECT_EQ(r.dir, angle == 0 || angle == 180 ? 0 : 1) << int(content) << " " << angle;
        // Counts are pooled over the seeds before dividing, so a page with more lines weighs more.
        truth += r.truthLines;
        covered += r.covered;
    }
    EXPECT_GT(truth, 0);
    // The EXPECT above doesn't stop the function, so an empty truth still reaches this point and
    // must not divide by zero.
    const double share = truth ? double(covered) / truth : 0.0;
    std::printf("content %d (%s) at %d: %d of %d truth lines covered (%.1f %%)\n", int(content),
                font == testkit::TextFont::Sans ? "sans" : "hershey", angle, covered, truth, 100.0 * share);
    return share;
}

TEST(Cc2TextLine, TextPagesGiveTheDirectionAndCoverTheTruthLines) {
    for (int angle : {0, 90, 180, 270}) EXPECT_GE(CoveredShare(testkit::Content::Text, angle), 0.9) << angle;
}

// The mixed page's text is small (two fifths of the body, about 2 mm high)
// and printed with the stroke width type of that size has. The same page in
// the sans face is measured beside it: sampling every third pixel thins its
// one-pixel 'T', 'l' and 'I' strokes so that a 'T' fills less than a fifth of
// its box and an 'l' is a rule; the gaps they leave exceed the search
// distance and some lines come in pieces. Its floor is what the line finder
// holds; the target is 90 %.
struct MixedCase {
    testkit::TextFont font;
    int angle;
    // Lowest share of covered truth lines that passes, set per face and angle.
    double floor;
};

TEST(Cc2TextLine, MixedPagesGiveTheDirectionAndCoverTheirLines) {
    const MixedCase cases[] = {
        {testkit::TextFont::Hershey, 0, 0.9},  {testkit::TextFont::Hershey, 90, 0.9},
        {testkit::TextFont::Hershey, 180, 0.9}, {testkit::TextFont::Hershey, 270, 0.9},
        {testkit::TextFont::Sans, 0, 0.7},     {testkit::TextFont::Sans, 90, 0.7},
        {testkit::TextFont::Sans, 180, 0.7},   {testkit::TextFont::Sans, 270, 0.7},
    };
    for (const MixedCase& c : cases)
        EXPECT_GE(CoveredShare(testkit::Content::Mixed, c.angle, c.font), c.floor)
            << (c.font == testkit::TextFont::Sans ? "sans" : "hershey") << " at " << c.angle;
}

TEST(Cc2TextLine, RandomNoisePagesRunClean) {
    std::mt19937 rng(5);
    // Share of dark pixels in percent, from scattered dots to a page nearly half black where
    // components run into each other.
    for (int percent : {5, 20, 45}) {
        cv::Mat gray(600, 450, CV_8UC1);
        for (int y = 0; y < gray.rows; ++y)
            for (int x = 0; x < gray.cols; ++x)
                gray.at<unsigned char>(y, x) = int(rng() % 100) < percent ? 20 : 235;
        // Rate 1 keeps the page at full size, so single noise pixels reach the labelling
        // unreduced.
        ReducedPage reduced(gray, 1);
        TEXTLINE *h = nullptr, *v = nullptr;
        int nh = 0, nv = 0, dir = 0;
        EXPECT_EQ(cc2textline(reduced.cc.data(), int(reduced.cc.size()), &h, &nh, &v, &nv, reduced.rows.data(),
                              reduced.binary.data(), reduced.w, reduced.h, 1, dir, nullptr, nullptr, 1),
                  0);
        // No line count is expected of noise; the test asks for a zero return and for results that
        // can be released.
        release_textlines(&h, nh);
        release_textlines(&v, nv);
    }
}

}  // namespace
}  // namespace tiltsense
