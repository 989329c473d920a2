/*
 * Checks that cutting a page into overlapping strips to fit a memory budget never changes the
 * result. The plan is tested first on its own, as plain arithmetic over page height and strip
 * height. Edge detection is then run once with an unlimited budget and again with budgets made for
 * chosen strip heights, and the outputs must be equal. Binarization takes those edge planes and is
 * compared with a direct per-pixel reference instead. Seeds are fixed, so a failing trial number
 * can be run again.
 */
#include "binarize.h"
#include "helper_test_support.h"
#include "strips.h"

namespace {

using namespace helpertest;
using helper::PlanStrips;
using helper::StripHeight;

// A strip row costs two bytes per pixel: 1048576 / (2 * 2480) gives 211 rows. Neighbouring strips
// share 8 rows, so each starts 203 after the last; the eighteenth starts at 17 * 203 = 3451 and
// takes the remaining 57.
TEST(StripPlan, AFullPageUnderOneMebibyte) {
    const int s = StripHeight(1 << 20, 2480);
    EXPECT_EQ(s, 211);
    auto strips = PlanStrips(3508, s);
    ASSERT_EQ(strips.size(), 18u);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(strips[i].firstRow, 203 * i);
        EXPECT_EQ(strips[i].rows, 211);
    }
    EXPECT_EQ(strips[17].firstRow, 3451);
    EXPECT_EQ(strips[17].rows, 57);
}

TEST(StripPlan, Shapes) {
    // A budget too small for 9 rows, even a negative one, still gives 9. A row size of zero gives
    // height 0.
    EXPECT_EQ(StripHeight(0, 100), 9);
    EXPECT_EQ(StripHeight(-5, 100), 9);
    EXPECT_EQ(StripHeight(1 << 20, 0), 0);
    EXPECT_EQ(PlanStrips(211, 211).size(), 1u);
    // S + (S - 8) rows: the second strip ends exactly at the last row.
    auto two = PlanStrips(414, 211);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].firstRow, 203);
    EXPECT_EQ(two[1].rows, 211);
    // The last strip always has 9 ... S rows.
    for (int s = 9; s < 40; ++s) {
        // With 8 shared rows, a single row left over already makes a strip of 9. For s = 9 and h =
        // 10 the strips start at rows 0 and 1, and the second ends at row 9. Starting at s + 1
        // makes at least two strips.
        for (int h = s + 1; h < 200; ++h) {
            auto strips = PlanStrips(h, s);
            EXPECT_EQ(strips.back().firstRow + strips.back().rows, h);
            EXPECT_GE(strips.back().rows, 9);
            EXPECT_LE(strips.back().rows, s);
        }
    }
}

// A budget that gives strips of exactly `rows` rows for the row size.
int BudgetFor(std::mt19937& rng, int rows, int rowBytes) {
    // The random part is less than the cost of one more row, so the division still yields `rows`.
    // For 9 rows of 10 bytes the budget lies in 180 ... 199, and dividing by 20 gives 9. Below 9
    // rows the minimum strip height takes over.
    return rows * 2 * rowBytes + std::uniform_int_distribution<int>(0, 2 * rowBytes - 1)(rng);
}

class Strips : public BoundStandIn {};

TEST_F(Strips, EdgeDetectionEqualsASinglePass) {
    std::mt19937 rng(20261214);
    int multiStripRuns = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int width = std::uniform_int_distribution<int>(9, 64)(rng);
        const int height = std::uniform_int_distribution<int>(9, 180)(rng);
        Page page = RandomPage(rng, width, height);
        EdgeParams p;
        p.kernelSwitch = rng() % 2 == 0;
        p.gradientThreshold = std::uniform_int_distribution<int>(0, 400)(rng);
        p.secondDiffThreshold = std::uniform_int_distribution<int>(0, 400)(rng);
        p.centreWeight = std::uniform_int_distribution<int>(0, 8)(rng);
        EdgeResult single = RunEdges(page, p);
        ASSERT_EQ(single.result, 1);
        // From the smallest strip to one strip for the whole page.
        for (int rows : {9, 10, 17, std::uniform_int_distribution<int>(9, height + 5)(rng), height}) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " " << width << "x" << height << " strip "
                                              << rows);
            // Without the reset the count would include the single pass and the earlier strip
            // heights.
            resetCounts_();
            EdgeResult strips = RunEdges(page, p, BudgetFor(rng, rows, width));
            ASSERT_EQ(strips.result, 1);
            // Each strip is converted once, so the count shows that the budget really split the
            // page as planned. Equal outputs alone would also come from a run that ignored the
            // budget.
            EXPECT_EQ(ConvertCalls(), static_cast<int>(PlanStrips(height, rows).size()));
            multiStripRuns += ConvertCalls() > 1;
            EXPECT_EQ(strips.edge.pixels, single.edge.pixels);
            EXPECT_EQ(strips.thr.pixels, single.thr.pixels);
            EXPECT_EQ(strips.minHistogram, single.minHistogram);
            EXPECT_EQ(strips.centreHistogram, single.centreHistogram);
        }
        // A zero budget falls back to strips of 9 rows, which advance one row at a time.
        EXPECT_EQ(RunEdges(page, p, 0).edge.pixels, single.edge.pixels);
    }
    // Guards against a hollow pass: of the 300 runs, more than 100 must have used several strips.
    EXPECT_GT(multiStripRuns, 100);
}

// Every pixel inside the four-pixel border against the mean threshold of the
// edge pixels among its 24 neighbours, the fixed threshold when there is
// none; in the border against the fixed threshold.
Page ReferenceBinarization(const Page& src, const Page& edge, const Page& thr, int fixed) {
    Page out(src.width, src.height);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            // A page of 8 or fewer columns or rows is border throughout. Inside the border the 5 x
            // 5 window stays on the page.
            bool border = x < 4 || y < 4 || x >= src.width - 4 || y >= src.height - 4;
            int count = 0, sum = 0;
            if (!border) {
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        if (dx == 0 && dy == 0) continue;
                        count += edge.at(x + dx, y + dy);
                        // Thresholds are added without looking at the edge mark, so the mean is
                        // right only if thr is 0 wherever edge is 0.
                        sum += thr.at(x + dx, y + dy);
                    }
                }
            }
            if (count <= 1) count = 1;
            if (sum <= 0) sum = fixed;
            // Multiplying avoids rounding the mean. Thresholds 100 and 101 give count 2 and sum
            // 201: pixel 100 yields 200 and becomes 0, pixel 101 yields 202 and becomes 1. Without
            // edges this is src >= fixed.
            out.at(x, y) = src.at(x, y) * count >= sum ? 1 : 0;
        }
    }
    return out;
}

// The edge and threshold planes go in without a step of their own, so they must have the same size
// as src.
int Combined(const Page& src, const EdgeResult& edges, int fixed, int budget, Page* out) {
    IppiSize size{src.width, src.height};
    return helper::BinarizeTo8uCombined(src.data(), src.width, edges.edge.data(), edges.thr.data(),
                                        static_cast<Ipp8u>(fixed), &size, budget, out->data(), out->width);
}

TEST_F(Strips, BinarizationEqualsTheReferenceWhateverTheBudget) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 60; ++trial) {
        const int width = std::uniform_int_distribution<int>(4, 64)(rng);
        const int height = std::uniform_int_distribution<int>(4, 180)(rng);
        Page page = RandomPage(rng, width, height);
        EdgeParams p;
        p.gradientThreshold = std::uniform_int_distribution<int>(0, 300)(rng);
        p.secondDiffThreshold = std::uniform_int_distribution<int>(0, 300)(rng);
        p.centreWeight = std::uniform_int_distribution<int>(0, 8)(rng);
        EdgeResult edges = RunEdges(page, p);
        const int fixed = std::uniform_int_distribution<int>(0, 255)(rng);
        Page expected = ReferenceBinarization(page, edges.edge, edges.thr, fixed);
        // The upper bound of height + 5 keeps the random range valid for the smallest page, where
        // 4 + 5 = 9. Strip heights above the page height cover the single-strip case.
        for (int rows : {9, 12, std::uniform_int_distribution<int>(9, height + 5)(rng), height + 1}) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " " << width << "x" << height << " strip "
                                              << rows);
            // 0xAA is neither 0 nor 1, so a pixel the call fails to write cannot match the
            // reference.
            Page out(width, height, 0xAA);
            ASSERT_EQ(Combined(page, edges, fixed, BudgetFor(rng, rows, width), &out), 1);
            EXPECT_EQ(out.pixels, expected.pixels);
        }
    }
}

TEST_F(Strips, HeightOfWholeStripsWritesItsLastRows) {
    // 414 = S + (S - 8) rows with S = 211.
    std::mt19937 rng(3);
    Page page = RandomPage(rng, 16, 414);
    EdgeParams p;
    p.gradientThreshold = 50;
    EdgeResult edges = RunEdges(page, p);
    Page out(16, 414, 0xAA);
    // The budget buys exactly 211 rows of 16 pixels, so the strips cover rows 0 ... 210 and 203
    // ... 413 with nothing left over.
    ASSERT_EQ(Combined(page, edges, 128, 211 * 2 * 16, &out), 1);
    EXPECT_EQ(out.pixels, ReferenceBinarization(page, edges.edge, edges.thr, 128).pixels);
    // Rows 410 ... 413 are the bottom border, which no later strip could fill in; a value of 0xAA
    // here would mean they were skipped.
    for (int y = 410; y < 414; ++y) {
        for (int x = 0; x < 16; ++x) EXPECT_LE(out.at(x, y), 1) << x << "," << y;
    }
}

}  // namespace
