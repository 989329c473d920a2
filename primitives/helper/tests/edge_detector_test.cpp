/*
 * Tests the edge detector on drawn pages, random pages and single windows. Page tests go through
 * RunEdges or call the pass directly, then look at the edge map, the threshold map and the two
 * 64-bin histograms. Known steps pin down the strict comparisons and the blend; random pages
 * compare the strength rows with the primitive, the AVX2 loop with the plain one, and marked
 * pixels with a scalar version of the rule. Classify feeds FindEdgeDirection small windows for the
 * direction table. The 16-bit pass overwrites its size record, so runs build a fresh one.
 */
#include "helper_test_support.h"

#include "testkit/simd_levels.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <random>

namespace {

using namespace helpertest;
using helper::EdgeDirection;

// A flat page with a vertical step between columns `column - 1` and `column`.
Page VerticalStep(int width, int height, int column, uint8_t dark, uint8_t bright) {
    Page page(width, height, dark);
    for (int y = 0; y < height; ++y) {
        for (int x = column; x < width; ++x) page.at(x, y) = bright;
    }
    return page;
}

class EdgeDetector : public BoundStandIn {};

// An expected outcome for one pair of thresholds; exceeding either one is enough to mark the
// pixel.
struct StepCase {
    int gradientThreshold;
    int secondDiffThreshold;
    bool marked;
};

// At the first bright column of a 0 to 200 step g1 is 800 and g2 600.
TEST_F(EdgeDetector, VerticalStepMarksTheFirstBrightColumn) {
    // Both comparisons are strict: 800 passes 799 but not 800, and 600 passes 599 but not 600. The
    // value 2000 puts a test out of reach, so each can be tried alone.
    const StepCase cases[] = {{799, 2000, true}, {800, 2000, false}, {800, 599, true},
                              {800, 600, false}, {2000, 2000, false}, {0, 0, true}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gradient " << c.gradientThreshold << " second "
                                          << c.secondDiffThreshold);
        Page page = VerticalStep(24, 20, 11, 0, 200);
        EdgeParams p;
        p.gradientThreshold = c.gradientThreshold;
        p.secondDiffThreshold = c.secondDiffThreshold;
        p.centreWeight = 3;
        EdgeResult r = RunEdges(page, p);
        ASSERT_EQ(r.result, 1);
        if (!c.marked) {
            // A page without edges must leave both histograms at zero as well as the map.
            EXPECT_EQ(CountEdges(r), 0);
            EXPECT_EQ(r.minHistogram, std::vector<int32_t>(64, 0));
            EXPECT_EQ(r.centreHistogram, std::vector<int32_t>(64, 0));
            continue;
        }
        const int rows = 20 - 8;  // rows 4 ... height - 5
        EXPECT_EQ(CountEdges(r), rows);
        // The blend is (200 * 3 + 0 * 5) >> 3 = 75, as the smallest neighbour is on the dark side.
        for (int y = 4; y <= 15; ++y) {
            EXPECT_EQ(r.edge.at(11, y), 1) << y;
            EXPECT_EQ(r.thr.at(11, y), 25 * 3) << y;
        }
        // Each bin is four levels wide: the minimum 0 goes to bin 0 and the edge value 200 to bin
        // 50.
        EXPECT_EQ(r.minHistogram[0], rows);
        EXPECT_EQ(r.centreHistogram[50], rows);
    }
}

TEST_F(EdgeDetector, CentreWeightBlendsValueAndNeighbourMinimum) {
    // A 50 to 200 step: the edge pixel is 200, the minimum of its neighbours 50.
    const struct {
        // In eighths: 8 takes the pixel alone, 0 the minimum alone, and 3 gives (600 + 250) >> 3 =
        // 106.
        int weight;
        int threshold;
    } cases[] = {{8, 200}, {0, 50}, {3, (200 * 3 + 50 * 5) >> 3}, {4, 125}};
    for (const auto& c : cases) {
        EdgeParams p;
        p.gradientThreshold = 100;
        p.centreWeight = c.weight;
        EdgeResult r = RunEdges(VerticalStep(24, 12, 11, 50, 200), p);
        ASSERT_EQ(r.result, 1);
        // Twelve rows leave 4 to 7 as the inner ones, so each count is 4.
        EXPECT_EQ(CountEdges(r), 4) << c.weight;
        EXPECT_EQ(r.thr.at(11, 5), c.threshold) << c.weight;
        EXPECT_EQ(r.minHistogram[50 / 4], 4);
        EXPECT_EQ(r.centreHistogram[200 / 4], 4);
    }
}

TEST_F(EdgeDetector, KernelSwitchChangesTheStrengthBesideAThinLine) {
    // One bright column: with the switch off the strength beside it is 0 and
    // the dark neighbours become edges; with it on they are positive and
    // skipped.
    Page page(24, 12, 0);
    for (int y = 0; y < 12; ++y) page.at(11, y) = 200;
    EdgeParams p;
    p.gradientThreshold = 399;
    p.kernelSwitch = false;
    EdgeResult off = RunEdges(page, p);
    ASSERT_EQ(off.result, 1);
    // Four inner rows with a dark neighbour on each side of the line make 8.
    EXPECT_EQ(CountEdges(off), 8);
    EXPECT_EQ(off.edge.at(10, 6), 1);
    EXPECT_EQ(off.edge.at(12, 6), 1);
    EXPECT_EQ(off.edge.at(11, 6), 0);
    p.kernelSwitch = true;
    EXPECT_EQ(CountEdges(RunEdges(page, p)), 0);
}

TEST_F(EdgeDetector, HorizontalStepIsFoundByTheVerticalTest) {
    Page page(20, 20, 0);
    for (int y = 9; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) page.at(x, y) = 200;
    }
    EdgeParams p;
    p.gradientThreshold = 799;
    EdgeResult r = RunEdges(page, p);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(CountEdges(r), 20 - 8);
    for (int x = 4; x <= 15; ++x) EXPECT_EQ(r.edge.at(x, 9), 1) << x;
}

TEST_F(EdgeDetector, OnlyTheInnerBlockIsEverMarked) {
    std::mt19937 rng(7);
    Page page = RandomPage(rng, 40, 30);
    EdgeParams p;
    // Thresholds of 0 let through the weakest differences, so the frame is tested with as many
    // marks as possible.
    p.gradientThreshold = 0;
    p.secondDiffThreshold = 0;
    EdgeResult r = RunEdges(page, p);
    ASSERT_EQ(r.result, 1);
    // Without this an empty map would pass the frame check below.
    EXPECT_GT(CountEdges(r), 0);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (y < 4 || y > 25 || x < 4 || x > 35) {
                EXPECT_EQ(r.edge.at(x, y), 0) << x << "," << y;
            }
        }
    }
}

TEST_F(EdgeDetector, SmallPages) {
    EdgeParams p;
    p.gradientThreshold = 0;
    p.secondDiffThreshold = 0;
    // With 8 rows the inner range 4 to height - 5 is empty, so the pass succeeds without marks.
    EdgeResult low = RunEdges(VerticalStep(24, 8, 11, 0, 200), p);
    EXPECT_EQ(low.result, 1);
    EXPECT_EQ(CountEdges(low), 0);
    EXPECT_EQ(low.minHistogram, std::vector<int32_t>(64, 0));
    // Four columns are too few and the call fails, unlike the eight columns below.
    EXPECT_EQ(RunEdges(VerticalStep(4, 20, 2, 0, 200), p).result, 0);
    // Narrow pages pass the strength step but mark nothing.
    EdgeResult narrow = RunEdges(VerticalStep(8, 20, 4, 0, 200), p);
    EXPECT_EQ(narrow.result, 1);
    EXPECT_EQ(CountEdges(narrow), 0);
    // A real one-byte buffer, so that the refusal comes from the zero width and not from a null
    // pointer.
    Page empty(1, 1);
    EdgeResult none;
    helper::EdgeSettings settings{false, 0, 0, 4, none.minHistogram.data(), none.centreHistogram.data()};
    IppiSize zeroWidth{0, 20};
    EXPECT_EQ(helper::GetEdgeThreshold8u8u(empty.data(), 1, empty.data(), 1, empty.data(), 1, &zeroWidth, settings,
                                           1 << 20),
              0);
}

TEST_F(EdgeDetector, SixteenBitPassUsesTheSizeRecordAsScratch) {
    Page page = VerticalStep(24, 16, 11, 0, 200);
    std::vector<Ipp16s> wide(page.pixels.begin(), page.pixels.end());
    Page edge(24, 16), thr(24, 16);
    std::vector<int32_t> minH(64), centreH(64);
    // The second-difference threshold comes before the gradient one here: 2000 shuts the first
    // test and 799 lets the gradient of 800 mark the edge. Weight 8 makes the threshold the
    // pixel's own 200.
    helper::EdgeSettings settings{false, 2000, 799, 8, minH.data(), centreH.data()};
    IppiSize size{24, 16};
    ASSERT_EQ(helper::GetEdgeThreshold16s8u(wide.data(), 48, edge.data(), 24, thr.data(), 24, &size, settings), 1);
    // The record no longer holds the page size after the call, so a caller must fill it again
    // before the next one.
    EXPECT_EQ(size.width, 20);
    EXPECT_EQ(size.height, 1);
    EXPECT_EQ(edge.at(11, 8), 1);
    EXPECT_EQ(thr.at(11, 8), 200);
    // An odd byte step cannot address 16-bit rows.
    IppiSize again{24, 16};
    EXPECT_EQ(helper::GetEdgeThreshold16s8u(wide.data(), 47, edge.data(), 24, thr.data(), 24, &again, settings), 0);
}

// The first strength rows come from the filter primitive, the later ones are
// summed by the library: a page moved down by four rows gives the same edges
// and thresholds four rows lower, so the two agree, saturation included. At
// each level: pages of 0..255 take 16-bit sums, wider samples 32-bit ones;
// widths around the vector steps.
class EdgeDetectorRowsAtLevel : public testkit::AtSimdLevelOf<BoundStandIn> {};

TEST_P(EdgeDetectorRowsAtLevel, SummedStrengthRowsAgreeWithThePrimitive) {
    std::mt19937 rng(11);
    for (int maxLevel : {255, 1200}) {
        for (bool kernelSwitch : {false, true}) {
            for (int w : {9, 20, 37, 69}) {
                SCOPED_TRACE(::testing::Message()
                             << "width " << w << " up to " << maxLevel << " kernel " << kernelSwitch);
                const int h = 30, shift = 4;
                std::uniform_int_distribution<int> level(0, maxLevel);
                std::vector<Ipp16s> moved(static_cast<size_t>(w) * (h + shift));
                for (Ipp16s& v : moved) v = static_cast<Ipp16s>(level(rng));
                // Drops the first four rows, so row y of page is row y + 4 of moved.
                const std::vector<Ipp16s> page(moved.begin() + shift * w, moved.end());
                auto run = [&](const std::vector<Ipp16s>& src, int rows, Page& edge, Page& thr,
                               std::vector<int32_t>& minH, std::vector<int32_t>& centreH) {
                    helper::EdgeSettings settings{kernelSwitch, 300, 200, 4, minH.data(), centreH.data()};
                    // Built inside the lambda because the pass overwrites it; the source step is
                    // in bytes, two per sample.
                    IppiSize size{w, rows};
                    return helper::GetEdgeThreshold16s8u(src.data(), 2 * w, edge.data(), w, thr.data(), w, &size,
                                                         settings);
                };
                Page edge(w, h), thr(w, h), movedEdge(w, h + shift), movedThr(w, h + shift);
                std::vector<int32_t> minH(64), centreH(64), movedMin(64), movedCentre(64);
                ASSERT_EQ(run(page, h, edge, thr, minH, centreH), 1);
                ASSERT_EQ(run(moved, h + shift, movedEdge, movedThr, movedMin, movedCentre), 1);
                int marked = 0;
                // Only the inner rows of the shorter page are compared. The moved page can also
                // mark its rows 4 to 7, which fall in the other page's frame, so the histograms
                // may differ and are not compared.
                for (int y = 4; y <= h - 5; ++y) {
                    for (int x = 0; x < w; ++x) {
                        ASSERT_EQ(edge.at(x, y), movedEdge.at(x, y + shift)) << x << "," << y;
                        ASSERT_EQ(thr.at(x, y), movedThr.at(x, y + shift)) << x << "," << y;
                        marked += edge.at(x, y);
                    }
                }
                // Width 9 has a single inner column, so it only has to mark something.
                EXPECT_GT(marked, w > 9 ? 20 : 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EdgeDetectorRowsAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST_F(EdgeDetector, FailingPrimitivesReleaseTheirBuffers) {
    EdgeParams p;
    p.gradientThreshold = 0;
    // The faults hit filtering, allocation and conversion in turn; the count of outstanding
    // buffers must be back at 0 whichever one failed.
    for (int fault : {kFilterFails, kMallocFails, kConvertFails}) {
        SetFault(fault);
        EXPECT_EQ(RunEdges(VerticalStep(24, 20, 11, 0, 200), p).result, 0) << fault;
        EXPECT_EQ(outstanding_(), 0) << fault;
    }
}

// The pass's row loop at each level with a copy against the plain one:
// random 16-bit pages (saturating strengths up to 1200) of widths around the
// eight-column steps, both kernels, thresholds that mark much and little.
class EdgeDetectorLevels : public testkit::AtSimdLevelOf<BoundStandIn> {};

TEST_P(EdgeDetectorLevels, GivesThePlainEdgesThresholdsAndHistograms) {
    struct Output {
        int result;
        std::vector<uint8_t> edge, thr;
        std::vector<int32_t> minH, centreH;
        bool operator==(const Output& o) const {
            return result == o.result && edge == o.edge && thr == o.thr && minH == o.minH && centreH == o.centreH;
        }
    };
    std::mt19937 rng(23);
    long marked = 0;
    // Width minus 8 columns are inner: widths 5 and 8 have none, 9 has one, 16 exactly eight and
    // 17 nine, which covers empty, partial and whole vector steps and a remainder.
    for (int width : {5, 8, 9, 12, 13, 16, 17, 37, 64, 101}) {
        for (int height : {9, 10, 31}) {
            for (int maxLevel : {255, 1200}) {
                std::vector<Ipp16s> page(static_cast<size_t>(width) * height);
                const Page blocks = RandomPage(rng, width, height);
                // Stretches 0..255 to 0..maxLevel, so 255 becomes 1200 at the higher setting. The
                // product is taken in int before the cast.
                for (size_t i = 0; i < page.size(); ++i)
                    page[i] = static_cast<Ipp16s>(blocks.pixels[i] * maxLevel / 255);
                for (bool kernelSwitch : {false, true}) {
                    for (int threshold : {0, 300}) {
                        auto run = [&] {
                            // Zeroed buffers for each run, so marks or counts of one run cannot
                            // leak into the next.
                            Output o{0, std::vector<uint8_t>(page.size()), std::vector<uint8_t>(page.size()),
                                     std::vector<int32_t>(64), std::vector<int32_t>(64)};
                            helper::EdgeSettings settings{kernelSwitch, threshold, threshold, 3, o.minH.data(),
                                                          o.centreH.data()};
                            IppiSize size{width, height};
                            o.result = helper::GetEdgeThreshold16s8u(page.data(), 2 * width, o.edge.data(), width,
                                                                     o.thr.data(), width, &size, settings);
                            return o;
                        };
                        // The plain run is the reference; the second runs at the level under test
                        // with the same inputs.
                        const Output plain = testkit::AtPlainLevel(run);
                        const Output here = run();
                        ASSERT_TRUE(here == plain) << width << " x " << height << ", up to " << maxLevel
                                                   << ", kernel " << kernelSwitch << ", threshold " << threshold;
                        for (uint8_t e : here.edge) marked += e;
                    }
                }
            }
        }
    }
    // Equal but empty outputs would prove nothing, so a fair number of marks is required.
    EXPECT_GT(marked, 1000);
}

// Plain is left out because it is the reference itself.
INSTANTIATE_TEST_SUITE_P(Levels, EdgeDetectorLevels, testkit::SimdLevels({rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// Every marked pixel's threshold and histogram bins against the rule: the
// value v and the minimum m of the eight neighbours give the byte of
// (v * w + m * (8 - w)) >> 3 in wide arithmetic and the bins of min(m, v)
// and v, clamped to 0 ... 255, over four. Samples over the whole 16-bit
// range and weights far outside 0 ... 8 too, at each level.
class EdgeMarksAtLevel : public testkit::AtSimdLevelOf<BoundStandIn> {};

TEST_P(EdgeMarksAtLevel, FollowTheRuleForAnySamplesAndWeight) {
    std::mt19937 rng(31);
    long marked = 0;
    for (bool wide : {false, true}) {
        // Weights outside 0 to 8 go beyond both values: weight 11 with v = 200 and m = 0 gives
        // 2200 >> 3 = 275, stored as its low byte 19.
        for (int weight : {-70000, -3, 0, 3, 8, 11, 40000}) {
            const int w = 45, h = 21;
            std::uniform_int_distribution<int> level(wide ? -32768 : 0, wide ? 32767 : 255);
            std::vector<Ipp16s> page(static_cast<size_t>(w) * h);
            for (Ipp16s& v : page) v = static_cast<Ipp16s>(level(rng));
            Page edge(w, h), thr(w, h);
            std::vector<int32_t> minH(64), centreH(64);
            helper::EdgeSettings settings{false, 0, 0, weight, minH.data(), centreH.data()};
            IppiSize size{w, h};
            ASSERT_EQ(helper::GetEdgeThreshold16s8u(page.data(), 2 * w, edge.data(), w, thr.data(), w, &size, settings),
                      1);
            std::vector<int32_t> wantMin(64), wantCentre(64);
            // Clamping first keeps the index within the 64 bins: a negative sample goes to 0 and
            // 32767 to 63.
            auto bin = [](int v) { return std::clamp(v, 0, 255) / 4; };
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (!edge.at(x, y)) {
                        ASSERT_EQ(thr.at(x, y), 0) << x << "," << y;
                        continue;
                    }
                    const int v = page[static_cast<size_t>(y) * w + x];
                    // The centre is left out of the minimum. The neighbours exist because marks
                    // stay four pixels inside the page.
                    int m = INT32_MAX;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (dx || dy) m = std::min<int>(m, page[static_cast<size_t>(y + dy) * w + x + dx]);
                    // Needs 64 bits: 32767 * -70000 is about -2.29 billion, below the range of a
                    // 32-bit int.
                    const int64_t blend = static_cast<int64_t>(v) * weight + static_cast<int64_t>(m) * (8 - weight);
                    ASSERT_EQ(thr.at(x, y), static_cast<uint8_t>(blend >> 3))
                        << x << "," << y << " weight " << weight << (wide ? " wide" : "");
                    // The first histogram takes the smaller of the two, so a pixel darker than its
                    // neighbours is binned by its own value.
                    ++wantMin[bin(std::min(m, v))];
                    ++wantCentre[bin(v)];
                    ++marked;
                }
            }
            EXPECT_EQ(minH, wantMin) << "weight " << weight << (wide ? " wide" : "");
            EXPECT_EQ(centreH, wantCentre) << "weight " << weight << (wide ? " wide" : "");
        }
    }
    EXPECT_GT(marked, 1000);
}

INSTANTIATE_TEST_SUITE_P(Levels, EdgeMarksAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST(EdgeDetectorUnbound, RefusesToRun) {
    // Releases any binding left by earlier tests, since this test has no fixture.
    helper::FreeI3ipShare();
    EdgeResult r = RunEdges(Page(24, 20), EdgeParams{});
    EXPECT_EQ(r.result, 0);
}

// The direction tests on a 5 x 5 window of samples and a 3 x 3 window of
// edge strengths, both centred on the pixel.
struct DirectionCase {
    const char* what;
    // Offsets run from -2 to 2, with dy growing downwards.
    std::function<int(int dx, int dy)> sample;
    // Indexed [dy + 1][dx + 1]; the middle entry belongs to the pixel itself.
    int strength[3][3];
    int gradientThreshold;
    int secondDiffThreshold;
    EdgeDirection expected;
};

EdgeDirection Classify(const DirectionCase& c) {
    Ipp16s window[5][5];
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) window[dy + 2][dx + 2] = static_cast<Ipp16s>(c.sample(dx, dy));
    }
    Ipp16s strength[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) strength[i][j] = static_cast<Ipp16s>(c.strength[i][j]);
    }
    // Each pointer is on the middle column of its row, so offsets -1 to 1 are valid.
    const Ipp16s* rows[3] = {&strength[0][1], &strength[1][1], &strength[2][1]};
    return helper::FindEdgeDirection(&window[2][2], 5, rows, c.gradientThreshold, c.secondDiffThreshold);
}

int Right(int dx, int) { return dx > 0 ? 200 : 0; }
int Below(int, int dy) { return dy > 0 ? 200 : 0; }
// Bright where dx > dy, so (1, 0) and (0, -1) are 200 while the diagonal through (1, 1) stays 0.
// UpperLeft does the same about the other diagonal.
int UpperRight(int dx, int dy) { return dx - dy > 0 ? 200 : 0; }
int UpperLeft(int dx, int dy) { return dx + dy < 0 ? 200 : 0; }
int Flat(int, int) { return 100; }
// A bright dot: no gradient, a second difference of |0 - 0 + 0 - 400|.
int CentreDot(int dx, int dy) { return dx == 0 && dy == 0 ? 200 : 0; }
// A step with a dark centre between two grey pixels: g2 is |600 + 200| = 800
// when the right side is the negative one and |-600 + 200| = 400 otherwise.
int StepWithDarkCentre(int dx, int dy) { return dx > 0 ? 200 : (dx == 0 && dy != 0 ? 100 : 0); }

// A direction qualifies when the strengths on its two sides have opposite signs, neither being 0;
// then the gradient or the second difference must exceed its threshold. Right has a gradient of
// 800, so 799 accepts and 800 refuses, while 9999 shuts a test. In the fall-through row both the
// horizontal and vertical strengths cross, but Below has no horizontal gradient, so the vertical
// one decides. In the flat row all four directions cross, yet differences of 0 do not exceed
// thresholds of 0.
const DirectionCase kDirectionCases[] = {
    {"horizontal by gradient", Right, {{0, 0, 0}, {5, -1, -5}, {0, 0, 0}}, 799, 9999, helper::kHorizontal},
    {"horizontal, signs the other way", Right, {{0, 0, 0}, {-5, -1, 5}, {0, 0, 0}}, 799, 9999, helper::kHorizontal},
    {"gradient must exceed the threshold", Right, {{0, 0, 0}, {5, -1, -5}, {0, 0, 0}}, 800, 9999, helper::kNoEdge},
    {"a zero disqualifies", Right, {{0, 0, 0}, {0, -1, -5}, {0, 0, 0}}, 0, 0, helper::kNoEdge},
    {"equal signs do not cross", Right, {{0, 0, 0}, {5, -1, 5}, {0, 0, 0}}, 0, 0, helper::kNoEdge},
    {"vertical by gradient", Below, {{0, 5, 0}, {0, -1, 0}, {0, -5, 0}}, 799, 9999, helper::kVertical},
    {"rising diagonal by gradient", UpperRight, {{0, 0, 5}, {0, -1, 0}, {-5, 0, 0}}, 799, 9999,
     helper::kRisingDiagonal},
    {"falling diagonal by gradient", UpperLeft, {{5, 0, 0}, {0, -1, 0}, {0, 0, -5}}, 799, 9999,
     helper::kFallingDiagonal},
    {"second difference alone decides", CentreDot, {{0, 0, 0}, {5, -1, -5}, {0, 0, 0}}, 9999, 399,
     helper::kHorizontal},
    {"second difference must exceed its threshold", CentreDot, {{0, 0, 0}, {5, -1, -5}, {0, 0, 0}}, 9999, 400,
     helper::kNoEdge},
    {"second difference takes the negative side first", StepWithDarkCentre, {{0, 0, 0}, {5, -1, -5}, {0, 0, 0}},
     9999, 799, helper::kHorizontal},
    {"second difference with the signs swapped", StepWithDarkCentre, {{0, 0, 0}, {-5, -1, 5}, {0, 0, 0}}, 9999,
     500, helper::kNoEdge},
    {"second difference with the signs swapped, lower threshold", StepWithDarkCentre,
     {{0, 0, 0}, {-5, -1, 5}, {0, 0, 0}}, 9999, 399, helper::kHorizontal},
    {"a failing candidate falls through to the next", Below, {{0, 5, 0}, {5, -1, -5}, {0, -5, 0}}, 799, 9999,
     helper::kVertical},
    {"flat samples never make an edge", Flat, {{5, 5, 5}, {5, -1, -5}, {-5, -5, -5}}, 0, 0, helper::kNoEdge},
};

TEST(EdgeDirections, Table) {
    // Goes on after a mismatch, and names each failing row by its text.
    for (const DirectionCase& c : kDirectionCases) EXPECT_EQ(Classify(c), c.expected) << c.what;
}

}  // namespace
