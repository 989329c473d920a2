// The text detector on hand-made models: loading, validation, the feature
// maps and the window scan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "detector_model_writer.h"
#include "testkit/simd_levels.h"
#include "testkit/temp_folder.h"
#include "text_detector.h"
#include "text_detector_reference.h"
#include "unit_log.h"

namespace tiltsense {
namespace {

using namespace testing_support;
using Strip = std::vector<unsigned char>;

using TempDir = testkit::TempFolder;

// Detectors come from TDInit and must go back through TDRelease, not plain delete. unique_ptr does
// not call this for null, so a refused model needs no special care.
struct DetectorDeleter {
    void operator()(STRONGCLASSIFIER* d) const { TDRelease(d); }
};
using Detector = std::unique_ptr<STRONGCLASSIFIER, DetectorDeleter>;

// Overwrites model.dat in the folder, so a test can load several models one after another from one
// folder. TDInit is given the folder, not the file.
Detector Load(const TempDir& dir, int winWidth, int winHeight, const std::vector<StageSpec>& stages) {
    WriteWords(dir.path() + "/model.dat", ModelWords(winWidth, winHeight, stages));
    return Detector(TDInit(dir.path().c_str()));
}

// One stage over the whole 4 x 2 window's horizontal-gradient bin: leaf 2
// (+1) when the feature reaches `threshold`, leaf 1 (-1) below it.
StageSpec EdgeStage(float threshold, float accept = 1.0f, float reject = 0.0f) {
    StageSpec s;
    s.features = {FeatureSpec{0, 0, 4, 2, 0}};
    // The single node is also the root. Its links are negative, so they name leaves: -1 is leaf 1
    // and -2 is leaf 2.
    s.nodes = {NodeSpec{0, threshold, -1, -2}};
    // Entry 0 is a filler: a link of 0 would mean node 0, so no link can lead to leaf 0.
    s.leaves = {0.0f, -1.0f, 1.0f};
    s.accept = accept;
    s.reject = reject;
    return s;
}

// 12 x 4: columns 0..5 at 50, 6..11 at 150.
Strip EdgeStrip() {
    Strip s(12 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) s[y * 12 + x] = x < 6 ? 50 : 150;
    return s;
}

TEST(TDInit, ReadsEveryFieldInFileOrder) {
    TempDir dir;
    StageSpec s = EdgeStage(2.0f, 0.5f, 0.25f);
    // Set apart from the node's threshold of 2.0 so that a loader that mixed up the two would fail
    // here.
    s.threshold = -0.5f;
    Detector d = Load(dir, 4, 2, {s});
    ASSERT_TRUE(d);
    EXPECT_EQ(4, d->winWidth);
    EXPECT_EQ(2, d->winHeight);
    EXPECT_EQ(77, d->reserved);
    ASSERT_EQ(1, d->count);
    const WEAKCLASSIFIER& w = d->weak[0];
    EXPECT_EQ(11, w.reserved);
    ASSERT_EQ(1, w.featureCount);
    const RECTFEATURE& f = w.features[0];
    // Slots 0 and 6 are not coordinates in the file, yet the loader must keep their words.
    // GenPosition later fills the same slots with an offset and the area in its result.
    EXPECT_EQ(900, f.rect.slot[0]);
    EXPECT_EQ(0, f.rect.slot[2]);
    EXPECT_EQ(4, f.rect.slot[4]);
    EXPECT_EQ(2, f.rect.slot[5]);
    EXPECT_EQ(906, f.rect.slot[6]);
    EXPECT_EQ(2, f.m);
    EXPECT_EQ(103, f.reserved0);
    EXPECT_EQ(0, f.bin);
    EXPECT_EQ(105, f.reserved1[0]);
    EXPECT_EQ(106, f.reserved1[1]);
    // Entry 2 is expected to hold 102, which does not follow the 105 and 106 of its neighbours;
    // these checks are not one rising run.
    EXPECT_EQ(102, f.reserved1[2]);
    EXPECT_EQ(1000, f.reservedArray0[0]);
    EXPECT_EQ(1003, f.reservedArray1[1]);
    ASSERT_EQ(1, w.nodeCount);
    EXPECT_FLOAT_EQ(2.0f, w.nodes[0].threshold);
    // Links are kept in their negative file form; the scan turns -2 into leaf 2 when it walks the
    // tree.
    EXPECT_EQ(-2, w.nodes[0].nextOther);
    ASSERT_EQ(3, w.leafCount);
    EXPECT_FLOAT_EQ(1.0f, w.leaves[2]);
    EXPECT_FLOAT_EQ(-0.5f, w.stageThreshold);
    EXPECT_EQ(201, w.reservedWords[0]);
    EXPECT_EQ(205, w.reservedWords[4]);
    EXPECT_FLOAT_EQ(0.5f, w.acceptScore);
    EXPECT_EQ(206, w.reservedAfterAccept);
    EXPECT_FLOAT_EQ(0.25f, w.rejectScore);
    EXPECT_EQ(207, w.reservedAfterReject);
}

TEST(TextDetection, ScoresEqualHandComputation) {
    TempDir dir;
    Strip strip = EdgeStrip();
    // Windows start at 0, 2, 4, 6 and last = 12 - 4 - 1 = 7. Those at 2 and
    // 4 hold the edge: variance 7500 - 75^2 = 1875, and the feature is
    // 2 x 400 (the edge columns' gradients in window row 2; the copied last
    // row adds nothing) / 8 / sqrt(1875) = 2.3094.
    const float sd = std::sqrt(1875.0f);
    // The two thresholds lie on either side of the feature value 2.3094, so the same strip is once
    // accepted and once rejected.
    for (float threshold : {2.0f, 2.4f}) {
        Detector d = Load(dir, 4, 2, {EdgeStage(threshold)});
        ASSERT_TRUE(d);
        int count = -1;
        float contrast = -1;
        // The caller owns the returned array and frees it with delete[]; the count and contrast
        // come back through the reference arguments.
        std::unique_ptr<DETECTWINDOW[]> r(TextDetection(d.get(), strip.data(), 12, 4, count, contrast));
        ASSERT_EQ(5, count);
        // The mean is over the two windows that hold the edge, each with the same deviation. Had
        // the three flat ones been counted, it would be two fifths of this.
        EXPECT_FLOAT_EQ(sd, contrast);
        const int starts[] = {0, 2, 4, 6, 7};
        const float edgeScore = threshold < 2.3094f ? 1.0f : 0.0f;
        // The flat windows and a rejected one both score 0 here, as the default reject score is 0.
        // The window at 4 covers columns 5 to 8, one at 50 and three at 150, and so has the same
        // variance as the window at 2.
        const float scores[] = {0.0f, edgeScore, edgeScore, 0.0f, 0.0f};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(starts[i], r[i].x0);
            EXPECT_EQ(starts[i] + 4, r[i].x1);
            EXPECT_EQ(1, r[i].y0);
            // The rows are the window's corner rows 1 and 1 + 2 = 3, because the scan sets its
            // windows one row below the top.
            EXPECT_EQ(3, r[i].y1);
            EXPECT_EQ(scores[i], r[i].score) << i;
        }
    }
}

TEST(TextDetection, ConstantStripIsFlat) {
    TempDir dir;
    // With a threshold of -100 any window that reached the stage would take leaf 2 and score 1. A
    // score of 0 therefore shows that the flat check came first.
    Detector d = Load(dir, 4, 2, {EdgeStage(-100.0f)});
    Strip strip(30 * 4, 128);
    int count = 0;
    float contrast = -1;
    std::unique_ptr<DETECTWINDOW[]> r(TextDetection(d.get(), strip.data(), 30, 4, count, contrast));
    // Without this the loop below could pass on an empty result. A width of 30 gives last = 25,
    // hence windows at 0 to 24 in steps of 2 and one at 25.
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) EXPECT_EQ(0.0f, r[i].score);
    // No window was evaluated, so the average must stay 0 and not become 0 / 0; the -1 set
    // beforehand shows that the function wrote it.
    EXPECT_EQ(0.0f, contrast);
}

TEST(TextDetection, WindowCounts) {
    TempDir dir;
    Detector d = Load(dir, 4, 2, {EdgeStage(0.0f)});
    struct Case {
        int width, height, count;
        // Whether an array comes back at all, which is separate from the count: a strip can give
        // no windows and still a non-null array.
        bool result;
    } cases[] = {
        {11, 4, 4, true},   // last 6 = 3 x half: 0, 2, 4, 6
        {12, 4, 5, true},   // last 7: 0, 2, 4, 6, 7
        {5, 4, 1, true},    // last 0: one window
        {4, 4, 0, true},    // last -1: nothing scanned, the array still made
        {2, 4, 0, true},    // last -3: -3 / 2 + 2 = 1 record
        {1, 4, 0, false},   // last -4: no room for any record
        {12, 3, 0, false},  // lower than the window plus two rows
    };
    for (const Case& c : cases) {
        // The grey level plays no part: windows are counted even when they are flat, so a constant
        // strip is enough.
        Strip strip(c.width * c.height, 90);
        int count = -1;
        float contrast = -1;
        std::unique_ptr<DETECTWINDOW[]> r(TextDetection(d.get(), strip.data(), c.width, c.height, count, contrast));
        EXPECT_EQ(c.count, count) << c.width << "x" << c.height;
        EXPECT_EQ(c.result, r != nullptr) << c.width << "x" << c.height;
    }
}

TEST(TextDetection, RejectAtFirstStageAcceptFromLastStage) {
    TempDir dir;
    Strip strip = EdgeStrip();
    struct Case {
        float first, second, expected;
    } cases[] = {
        {2.4f, 0.0f, 0.25f},  // fails stage 0: its reject score
        {2.0f, 2.4f, 0.75f},  // passes 0, fails 1 (cumulative 1 - 1 < 0.5)
        {2.0f, 2.0f, 0.9f},   // passes both: the last stage's accept score
    };
    for (const Case& c : cases) {
        // The four scores all differ, so the result tells which stage ended the scan. Stage 0's
        // accept score of 0.5 must not appear, since acceptance takes the last stage's.
        StageSpec s0 = EdgeStage(c.first, 0.5f, 0.25f), s1 = EdgeStage(c.second, 0.9f, 0.75f);
        // The total after stage 1 is 1 + 1 = 2 or 1 - 1 = 0, and 0.5 lies between them. A scan
        // that dropped the first stage's +1 would still reject and accept alike, so the two cases
        // test the order, not the carry-over alone.
        s1.threshold = 0.5f;
        Detector d = Load(dir, 4, 2, {s0, s1});
        ASSERT_TRUE(d);
        int count = 0;
        float contrast;
        std::unique_ptr<DETECTWINDOW[]> r(TextDetection(d.get(), strip.data(), 12, 4, count, contrast));
        ASSERT_EQ(5, count);
        // Window 1 starts at column 2 and holds the edge, so it is the one that gets as far as the
        // stages.
        EXPECT_EQ(c.expected, r[1].score);
        EXPECT_EQ(0.0f, r[0].score);  // flat
    }
}

// Per-pixel contributions summed directly, in double.
std::vector<std::vector<double>> NaiveMaps(const Strip& img, int w, int h) {
    // Border pixels keep a contribution of 0. Summing then makes the last row and column equal to
    // their neighbours by itself, the same result the detector's maps have to show there.
    std::vector<std::vector<double>> contrib(4, std::vector<double>(w * h, 0.0)), maps = contrib;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            auto p = [&](int dx, int dy) { return int(img[(y + dy) * w + x + dx]); };
            int gx = (p(1, -1) + 2 * p(1, 0) + p(1, 1)) - (p(-1, -1) + 2 * p(-1, 0) + p(-1, 1));
            int gy = (p(-1, -1) + 2 * p(0, -1) + p(1, -1)) - (p(-1, 1) + 2 * p(0, 1) + p(1, 1));
            int a = std::abs(gx), b = std::abs(gy), diag = ((gx > 0) == (gy > 0)) ? 1 : 3;
            auto& c = contrib;
            size_t i = y * w + x;
            if (!gx && !gy) continue;
            // The same split as in the reference, but without running sums: each pixel stores just
            // its own share, so a mistake in carrying totals cannot be repeated here.
            if (!gx) c[2][i] += b;
            else if (!gy) c[0][i] += a;
            else if (a > b) c[0][i] += a - b, c[diag][i] += 1.414 * b;
            else if (b > a) c[2][i] += b - a, c[diag][i] += 1.414 * a;
            else c[diag][i] += 1.414 * a;
        }
    for (int bin = 0; bin < 4; ++bin)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                // Every entry is added up afresh from the corner, so the cost grows with the
                // square of the pixel count. That is acceptable for the small strip used here, not
                // for a page.
                for (int yy = 0; yy <= y; ++yy)
                    for (int xx = 0; xx <= x; ++xx) s += contrib[bin][yy * w + xx];
                maps[bin][y * w + x] = s;
            }
    return maps;
}

TEST(GenGradMap, EqualsNaivePrefixSumsAndIntegralsToo) {
    // Odd sides leave 21 x 7 inner pixels, which is no multiple of eight in either direction.
    const int w = 23, h = 9;
    Strip img(w * h);
    unsigned seed = 3;
    // Unsigned overflow wraps by definition, so the sequence is the same everywhere. The top byte
    // is used because the low bits of such a generator repeat after short periods.
    for (auto& v : img) v = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 24);
    std::vector<float> store(4 * w * h, 0.0f);
    float* maps[4] = {&store[0], &store[w * h], &store[2 * w * h], &store[3 * w * h]};
    GenGradMap(img.data(), w, h, maps, 4);
    auto naive = NaiveMaps(img, w, h);
    // The maps add up in float and the naive sums in double, so they may differ by rounding. The
    // tolerance is relative for large sums, and the added 1 keeps it above zero when the sum is 0.
    for (int bin = 0; bin < 4; ++bin)
        for (int i = 0; i < w * h; ++i)
            ASSERT_NEAR(naive[bin][i], maps[bin][i], 1e-3 * (1 + std::abs(naive[bin][i]))) << bin << " " << i;

    std::vector<int> sums(w * h);
    std::vector<long> squares(w * h);
    // These sums are whole numbers and are compared exactly. At most 207 x 255 = 52785 is reached,
    // so no wrap occurs here.
    GenIntMap(img.data(), w, h, sums.data(), squares.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long s = 0, q = 0;
            for (int yy = 0; yy <= y; ++yy)
                for (int xx = 0; xx <= x; ++xx) s += img[yy * w + xx], q += long(img[yy * w + xx]) * img[yy * w + xx];
            ASSERT_EQ(s, sums[y * w + x]);
            ASSERT_EQ(q, squares[y * w + x]);
        }
}

TEST(GenGradMap, EqualMagnitudesGoToADiagonalBin) {
    struct Case {
        // A sign of -1 makes the top right brightest: gx = gy = 80, equal signs, bin 1. With +1
        // the brightest corner is the bottom right, so gy = -80 and the pixel goes to bin 3.
        int sign;  // pixel = 100 + 10 (x + sign y)
        int bin;
    } cases[] = {{-1, 1}, {+1, 3}};
    for (const Case& c : cases) {
        // A 3 x 3 strip has one inner pixel, entry 4, so the map shows a single gradient with
        // nothing added to it.
        Strip img(9);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) img[y * 3 + x] = static_cast<unsigned char>(100 + 10 * (x + c.sign * y));
        std::vector<float> store(4 * 9, 0.0f);
        float* maps[4] = {&store[0], &store[9], &store[18], &store[27]};
        GenGradMap(img.data(), 3, 3, maps, 4);
        for (int bin = 0; bin < 4; ++bin) {
            // Neighbouring columns differ by 10, so gx = 4 x 20 = 80 in size and gy likewise. No
            // excess is left for the axis bins; the diagonal alone gets 1.414 x 80 = 113.12.
            float expected = bin == c.bin ? static_cast<float>(1.414 * 80) : 0.0f;
            EXPECT_EQ(expected, maps[bin][4]) << bin;
            EXPECT_EQ(expected, maps[bin][8]) << bin;  // copied into the last row and column
            EXPECT_EQ(0.0f, maps[bin][0]);
        }
    }
}

// Strips to hold the maps to the first-written loop with: noise, flat
// areas, ramps and a saturated edge, in sizes around the eight-row bands and
// the eight-column blocks of the AVX2 copy.
Strip PatternStrip(int kind, int w, int h, unsigned seed) {
    Strip img(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The generator advances for each pixel whatever the pattern; its value is used by the
            // noise and sparse ink patterns alone.
            seed = seed * 1103515245 + 12345;
            int v = 0;
            switch (kind) {
            case 0: v = static_cast<int>(seed >> 24); break;                         // noise
            case 1: v = 128; break;                                                  // flat
            // The remainder makes the ramp jump from high to low about every seven columns, so
            // gentle slopes and steep edges stand side by side.
            case 2: v = (x * 37 + y * 11) % 256; break;                              // ramps
            // Blocks three wide and two high alternate between 0 and 255, which gives the largest
            // gradients and corners where both directions meet.
            case 3: v = ((x / 3 + y / 2) % 2) ? 255 : 0; break;                      // hard edges
            // Three of sixteen values of the top four bits give ink. Those same bits lead the top
            // byte, so ink lies between 0 and 47 on a ground of 200.
            default: v = (seed >> 28) < 3 ? static_cast<int>(seed >> 24) : 200; break;  // sparse ink
            }
            img[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(v);
        }
    return img;
}

// Stricter than ==: 0.0 and -0.0 count as different, and a NaN equals itself if its bits match.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Adds nothing of its own; it gives these tests their own suite name, to which the instantiation
// below attaches the levels.
class TextDetectorAtLevel : public testkit::AtSimdLevel {};

TEST_P(TextDetectorAtLevel, GradMapsEqualTheFirstWrittenLoopBitForBit) {
    // Inner columns number two fewer than the width: 10 leaves exactly one block of eight, 9 falls
    // one short and 17 leaves seven over. Widths 1 and 2 have no inner pixel at all.
    const int widths[] = {1, 2, 3, 4, 8, 9, 10, 17, 23, 40, 131};
    // Likewise 10, 18 and 26 rows leave one, two and three full bands of eight, with 9, 11, 17 and
    // 19 one row to either side.
    const int heights[] = {1, 2, 3, 4, 9, 10, 11, 17, 18, 19, 26};
    for (int kind = 0; kind < 5; ++kind)
        for (int w : widths)
            for (int h : heights) {
                // The seed depends on the size but not on the pattern or level, so both levels see
                // the same strips.
                Strip img = PatternStrip(kind, w, h, 7u + w * 131u + h);
                const size_t n = static_cast<size_t>(w) * h;
                // Different starting contents: every entry must be written.
                std::vector<float> got(4 * n, -7.0f), want(4 * n, 0.0f);
                float* g[4] = {&got[0], &got[n], &got[2 * n], &got[3 * n]};
                float* r[4] = {&want[0], &want[n], &want[2 * n], &want[3 * n]};
                GenGradMap(img.data(), w, h, g, 4);
                // The qualified name matters: without it both calls would go to the detector's own
                // function and the test would compare it with itself.
                reference::GenGradMap(img.data(), w, h, r, 4);
                for (size_t i = 0; i < 4 * n; ++i)
                    ASSERT_TRUE(SameBits(want[i], got[i]))
                        << "pattern " << kind << " " << w << "x" << h << " bin " << i / n << " entry " << i % n << ": "
                        << want[i] << " vs " << got[i];
            }
}

// A fifth map has no orientation of its own and stays 0 beside the four;
// two maps cannot hold the split and come out 0 rather than written past.
TEST_P(TextDetectorAtLevel, GradMapsPastOrShortOfFourBinsAreZero) {
    const int w = 23, h = 19;
    Strip img = PatternStrip(2, w, h, 11u);
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<float> got(5 * n, -7.0f), want(4 * n, 0.0f);
    // The fifth map lies behind the other four in one store, all filled with -7, so an entry that
    // was never written shows up.
    float* g[5] = {&got[0], &got[n], &got[2 * n], &got[3 * n], &got[4 * n]};
    float* r[4] = {&want[0], &want[n], &want[2 * n], &want[3 * n]};
    GenGradMap(img.data(), w, h, g, 5);
    // The reference is run with four maps and no other number, since it writes bins 2 and 3
    // regardless of the count it is given.
    reference::GenGradMap(img.data(), w, h, r, 4);
    for (size_t i = 0; i < 4 * n; ++i) ASSERT_TRUE(SameBits(want[i], got[i])) << "bin " << i / n << " entry " << i % n;
    for (size_t i = 4 * n; i < 5 * n; ++i) ASSERT_EQ(got[i], 0.0f) << "entry " << i % n;

    std::vector<float> two(2 * n, -7.0f);
    float* t[2] = {&two[0], &two[n]};
    // The expected zeros must be written: entries left alone would still hold -7.
    GenGradMap(img.data(), w, h, t, 2);
    for (size_t i = 0; i < 2 * n; ++i) ASSERT_EQ(two[i], 0.0f) << "bin " << i / n << " entry " << i % n;
}

TEST_P(TextDetectorAtLevel, WindowScoresEqualTheFirstWrittenScanBitForBit) {
    TempDir dir;
    // Two-feature stages over every bin, with trees deep enough to take
    // both branches, so that windows stop at different stages.
    std::vector<StageSpec> stages;
    for (int s = 0; s < 12; ++s) {
        StageSpec st;
        // All rectangles stay inside the 8 x 4 window, or the loader would refuse the model: the
        // first always ends at column 5 and row 3, the second at column 6 and row 4 at the latest.
        st.features = {FeatureSpec{s % 3, s % 2, 5 - s % 3, 3 - s % 2, s % 4},
                       FeatureSpec{(s + 1) % 4, 0, 3, 4 - s % 3, (s + 1) % 4}};
        // Node 1 is the root and tests feature 0: at or above its threshold it ends at leaf 3
        // (+1), below it goes to node 0. That tests feature 1 and ends at leaf 1 (-1) or leaf 2
        // (+0.4).
        st.nodes = {NodeSpec{1, 0.05f * s, -1, -2}, NodeSpec{0, 0.3f + 0.1f * (s % 5), 0, -3}};
        st.leaves = {0.0f, -1.0f, 0.4f, 1.0f};
        // Stage 0 rejects at once on leaf 1, since -1 < -0.5. Later limits fall to -1.6, so
        // windows with a better start can survive a bad stage and stop further on.
        st.threshold = -0.5f - 0.1f * s;
        st.accept = 0.75f + s;
        // Each stage has its own reject score, so a wrong exit stage shows in the result. For
        // stage 0 the product is -0.0, whose bits differ from the +0.0 of a flat window.
        st.reject = -0.25f * s;
        stages.push_back(st);
    }
    Detector d = Load(dir, 8, 4, stages);
    ASSERT_TRUE(d);
    // Width 9 leaves room for one window of width 8, width 10 for two and 17 for three. Height 6
    // is the lowest that the scan accepts, 4 + 2.
    for (int kind = 0; kind < 5; ++kind)
        for (int w : {9, 10, 17, 40, 131})
            for (int h : {6, 7, 18}) {
                Strip img = PatternStrip(kind, w, h, 99u + w + 7u * h);
                int count = -1;
                float contrast = -1, wantContrast = -1;
                std::unique_ptr<DETECTWINDOW[]> got(TextDetection(d.get(), img.data(), w, h, count, contrast));
                std::vector<DETECTWINDOW> want = reference::TextDetection(d.get(), img.data(), w, h, wantContrast);
                // Must hold before the loop below, which indexes both results with the same count.
                ASSERT_EQ(static_cast<int>(want.size()), count) << kind << " " << w << "x" << h;
                // The contrast is a float sum over the evaluated windows, so it matches to the bit
                // only if the deviations are added in the same order.
                EXPECT_TRUE(SameBits(wantContrast, contrast)) << kind << " " << w << "x" << h;
                for (int i = 0; i < count; ++i) {
                    EXPECT_EQ(want[i].x0, got[i].x0);
                    EXPECT_EQ(want[i].x1, got[i].x1);
                    EXPECT_EQ(want[i].y0, got[i].y0);
                    EXPECT_EQ(want[i].y1, got[i].y1);
                    EXPECT_TRUE(SameBits(want[i].score, got[i].score))
                        << kind << " " << w << "x" << h << " window " << i << ": " << want[i].score << " vs "
                        << got[i].score;
                }
            }
}

// Runs each of the TEST_P cases above once per level that SimdLevels yields, with the level in the
// test's name. Without an instantiation those cases would not run at all.
INSTANTIATE_TEST_SUITE_P(TextDetector, TextDetectorAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST(GenPosition, CornerOffsetsForAStride) {
    // Stored form: slots 2 and 3 are the left and top edge (3, 2), slots 4 and 5 the width and
    // height (5, 4).
    SUBWINDOW stored = {{0, 0, 3, 2, 5, 4, 0}};
    SUBWINDOW p = GenPosition(stored, 100);
    // Top left is 2 x 100 + 3 = 203. Adding the width gives 208, adding four rows gives 603, and
    // both give 608.
    EXPECT_EQ(203, p.slot[0]);
    EXPECT_EQ(208, p.slot[1]);
    EXPECT_EQ(603, p.slot[2]);
    EXPECT_EQ(608, p.slot[3]);
    EXPECT_EQ(5, p.slot[4]);
    EXPECT_EQ(4, p.slot[5]);
    // Slot 6 becomes the area 5 x 4 = 20, by which the scan divides the rectangle's sum.
    EXPECT_EQ(20, p.slot[6]);
}

// A file that cannot be opened gives an empty string, so a missing log fails the search for its
// message and needs no check of its own.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CorruptModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before the logger is set up below.
        std::ofstream(dir_.path() + "/I3ipTiltSense3.ini") << "[COMMON]\nLogMode=1\n";
        // The folders have to be set first: the logger is given bare file names and finds its
        // settings and log through them.
        unitsupport::SetUnitFoldersForTesting(dir_.path().c_str(), dir_.path().c_str());
        unitsupport::I3LogInitFor("I3ipTiltSense3.ini", "I3ipTiltSense3.log");
    }
    void TearDown() override {
        // The same order as in SetUp: folders first, then the logger, so that later tests do not
        // go on with this test's folders.
        unitsupport::SetUnitFoldersForTesting(nullptr, nullptr);
        unitsupport::I3LogInitFor("I3ipTiltSense3.ini", "I3ipTiltSense3.log");
    }
    std::string Log() { return ReadFile(dir_.path() + "/I3ipTiltSense3.log"); }
    TempDir dir_;
};

TEST_F(CorruptModel, EveryDamageGivesNull) {
    // The damaged stage needs two features, two nodes and four leaves, so that there are links
    // between nodes and a second feature to spoil.
    StageSpec two = EdgeStage(1.0f);
    two.features.push_back(FeatureSpec{1, 0, 2, 2, 2});
    two.nodes = {NodeSpec{1, 0.5f, -1, -2}, NodeSpec{0, 1.0f, 0, -3}};
    two.leaves = {0.0f, -1.0f, 0.5f, 1.0f};
    const std::vector<uint32_t> good = ModelWords(4, 2, {two, EdgeStage(0.0f)});
    WriteWords(dir_.path() + "/model.dat", good);
    // The undamaged model has to load, or the refusals below would prove nothing about the damage.
    ASSERT_TRUE(Detector(TDInit(dir_.path().c_str())));

    // Word offsets in the first stage: 4 header words, then reserved, n,
    // feature 0 (13 words and 2 x m), feature 1, then the node count.
    const size_t stage = 4, feature0 = stage + 2, feature1 = feature0 + 13 + 4, nodes = feature1 + 13 + 4;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
    };
    // Changes one word in a fresh copy, so each case carries a single fault and the length stays
    // right. Negative values are stored as two's complement: -1 becomes 0xffffffff.
    auto with = [&](size_t at, int32_t value) {
        auto w = good;
        w[at] = static_cast<uint32_t>(value);
        return w;
    };
    auto truncated = good;
    truncated.pop_back();
    auto trailing = good;
    trailing.push_back(0);
    // Built from a one-stage model, where the leaves lie at a known distance from the end: ten
    // words follow them.
    auto leafless = ModelWords(4, 2, {EdgeStage(0.0f)});
    // The count sits just before the three leaves, so its place is worked out from the size before
    // anything is erased.
    leafless[leafless.size() - 10 - 3 - 1] = 1;  // leaf count 1: only the unreachable entry 0
    // Two leaves are removed to match the new count. Without this the file would also have
    // leftover words and could be refused for its length instead.
    leafless.erase(leafless.end() - 10 - 2, leafless.end() - 10);
    // With `good` laid out as above, feature 0 starts at word 6, feature 1 at 23 and the node
    // count at 40. Nodes take four words: feature, threshold, next-below, next-other. Feature 1 is
    // 2 wide, so moving it to column 3 ends it at 5, past the window's 4; link -4 asks for leaf 4
    // where the last is 3.
    const Case cases[] = {
        {"truncated", truncated},
        {"trailing bytes", trailing},
        {"N = -1", with(3, -1)},
        {"N = 0", with(3, 0)},
        {"N too large", with(3, 5000)},
        {"winWidth 1", with(0, 1)},
        {"winHeight 17", with(1, 17)},
        {"three features", with(stage + 1, 3)},
        {"no feature", with(stage + 1, 0)},
        {"huge m", with(feature0 + 7, 0x40000000)},
        {"negative m", with(feature0 + 7, -2)},
        {"bin 4", with(feature0 + 10, 4)},
        {"rectangle outside the window", with(feature1 + 2, 3)},
        {"empty rectangle", with(feature1 + 4, 0)},
        {"node cycle", with(nodes + 1 + 4 + 2, 1)},        // root's next-below is itself
        {"node forward", with(nodes + 1 + 2, 1)},          // node 0 points at node 1
        {"node feature index", with(nodes + 1 + 0, 2)},
        {"leaf beyond the leaves", with(nodes + 1 + 3, -4)},
        {"leaf count 1", leafless},
        {"huge node count", with(nodes, 0x7fffffff)},
    };
    for (const Case& c : cases) {
        WriteWords(dir_.path() + "/model.dat", c.words);
        // Wrapping the result in Detector releases a model that loads against expectation, so a
        // failing case does not leak.
        EXPECT_FALSE(Detector(TDInit(dir_.path().c_str()))) << c.name;
    }
    // The log is read once after all cases, so this shows that the message with the full path was
    // written, not that each case wrote it.
    EXPECT_NE(std::string::npos, Log().find("TiltSense3::TDInit invalid dictionary file(" + dir_.path() + "/model.dat)"));
}

TEST_F(CorruptModel, MissingFileAndOverlongPath) {
    // The folder itself does not exist, and the message differs from the one for a damaged file,
    // so the log tells the two apart.
    EXPECT_FALSE(Detector(TDInit((dir_.path() + "/nothing").c_str())));
    EXPECT_NE(std::string::npos,
              Log().find("TiltSense3::TDInit Can't find dictionary file(" + dir_.path() + "/nothing/model.dat)"));
    // The 300 characters exceed the usual limit of 255 for one file name, so no such folder can
    // exist there; the call must return null and not overrun a path buffer.
    std::string longDir(300, 'a');
    EXPECT_FALSE(Detector(TDInit(longDir.c_str())));
}

}  // namespace
}  // namespace tiltsense
