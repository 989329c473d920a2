/*
 * Checks the steps that turn a 256-bin histogram into colour clusters, each on inputs small enough
 * to work out by hand. The steps build on one another: counts are smoothed, peaks are marked, runs
 * of marks are merged to one bin, and the range around each mark is extracted as a cluster of min,
 * max and representative. Further rules then widen, join or separate neighbouring clusters in
 * place. Most tests loop over a table of inputs and expected results, and a histogram starts out
 * all zero, so a case names only the bins that matter.
 */
#include "histogram_clustering.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

// Found by argument lookup, so beside the record's own (global) namespace.
bool operator==(const _CLUSTERINFO& a, const _CLUSTERINFO& b) {
    return a.min == b.min && a.max == b.max && a.rpr == b.rpr;
}
std::ostream& operator<<(std::ostream& os, const _CLUSTERINFO& c) {
    // Prints the fields in the order of the tables' initialisers, min, max, rpr, so a failure
    // message can be held directly against a case.
    return os << "{" << c.min << ", " << c.max << ", " << c.rpr << "}";
}

namespace {

using namespace backsoften;

struct Hist {
    int32_t bins[kLevels] = {};
};

Hist Single(int bin, int32_t count) {
    Hist h;
    h.bins[bin] = count;
    return h;
}

// The non-zero bins.
std::map<int, int32_t> NonZero(const int32_t* h) {
    // Bins left out of an expected map must be zero, so a stray count outside the listed bins
    // fails the comparison too.
    std::map<int, int32_t> out;
    for (int i = 0; i < kLevels; ++i)
        if (h[i]) out[i] = h[i];
    return out;
}

std::vector<int> Marked(const uint8_t* marks) {
    std::vector<int> out;
    for (int i = 0; i < kLevels; ++i)
        if (marks[i]) out.push_back(i);
    return out;
}

// The divisions are done in integers, so small counts shrink or vanish: 7 in bin 5 leaves a single
// 1. The large count agrees with a mean over seven bins followed by one over five, both rounded:
// 5625 / 7 gives 804, and 804 / 5 gives 161 at the foot, rising to 804 on a flat top of three
// bins.
TEST(SmoothHistogram, SmallCountsAndAKnownPeak) {
    struct Case {
        int bin;
        int32_t count;
        std::map<int, int32_t> smoothed;
    } cases[] = {
        {5, 8, {{4, 1}, {5, 2}, {6, 1}}},
        {5, 7, {{5, 1}}},
        {100, 1, {}},
        {160, 5625,
         {{155, 161}, {156, 322}, {157, 482}, {158, 643}, {159, 804}, {160, 804}, {161, 804},
          {162, 643}, {163, 482}, {164, 322}, {165, 161}}},
    };
    for (const Case& c : cases) {
        Hist in = Single(c.bin, c.count), out;
        SmoothHistogram(in.bins, out.bins);
        EXPECT_EQ(NonZero(out.bins), c.smoothed) << c.count << " in bin " << c.bin;
    }
}

TEST(SmoothHistogram, WindowsReadTheEndBinsPastEitherEnd) {
    Hist in, out;
    // 80 divides by 8 and 700 by 7, so the first pass is exact at both ends. The windows differ:
    // bin 0 is weighted four times with a shift by 3, while at the top each 100 is 700 / 7.
    in.bins[0] = 80;
    in.bins[255] = 700;
    SmoothHistogram(in.bins, out.bins);
    // T[0] = (80 + 80 + 320 + 0 + 0) >> 3 = 60, T[1] = 20, T[2] = 10; R[0] = (60 + 120 + 20) >> 2.
    EXPECT_EQ(out.bins[0], 50);
    // T[252..255] = 100, 200, 300, 400; R[255] = (200 + 300 + 400 + 400 + 400) / 5.
    EXPECT_EQ(out.bins[255], 340);
}

TEST(PeakMarks, PlateauMarkedMergedAndClustered) {
    Hist in = Single(160, 5625), smoothed;
    SmoothHistogram(in.bins, smoothed.bins);
    uint8_t marks[kLevels] = {};
    MarkPeaks(smoothed.bins, kLevels, marks);
    // The three top bins share the value 804, so all of them are marked, and merging leaves the
    // middle one.
    EXPECT_EQ(Marked(marks), (std::vector<int>{159, 160, 161}));
    MergePeaks(marks, kLevels);
    EXPECT_EQ(Marked(marks), std::vector<int>{160});
    // The smoothed counts are non-zero from 155 to 165, yet the limits lie further out, and a
    // margin of 1 pulls each in by one bin compared with 0.
    EXPECT_EQ(GetClusterMinLevel(smoothed.bins, 160, 1), 152);
    EXPECT_EQ(GetClusterMaxLevel(smoothed.bins, 160, 1), 168);
    EXPECT_EQ(GetClusterMinLevel(smoothed.bins, 160, 0), 151);
    EXPECT_EQ(GetClusterMaxLevel(smoothed.bins, 160, 0), 169);
    for (int margin : {1, 0}) {
        ClusterList clusters;
        ExtractClusters(smoothed.bins, marks, 16, margin, 0, clusters);
        ASSERT_EQ(clusters.size(), 1u);
        EXPECT_EQ(clusters[0], (_CLUSTERINFO{152 - (1 - margin), 168 + (1 - margin), 160}));
    }
    // The slice of 805 is one more than the peak's 804, so the marked peak yields no cluster.
    ClusterList none;
    ExtractClusters(smoothed.bins, marks, 805, 1, 0, none);
    EXPECT_TRUE(none.empty()) << "below the peak slice";
}

TEST(PeakMarks, EqualHistogramsAndTheEnds) {
    for (int32_t value : {0, 9}) {
        Hist h;
        std::fill(h.bins, h.bins + kLevels, value);
        uint8_t marks[kLevels] = {};
        MarkPeaks(h.bins, kLevels, marks);
        EXPECT_TRUE(Marked(marks).empty()) << value;
        ClusterList clusters;
        // Even with a slice of 0 nothing is extracted, because clusters grow from marks and a
        // level histogram has none.
        ExtractClusters(h.bins, marks, 0, 1, 0, clusters);
        EXPECT_TRUE(clusters.empty());
    }
    Hist h;
    h.bins[0] = h.bins[1] = 5;  // a plateau at the low end, lower on its right
    h.bins[255] = 3;             // a single top bin at the high end
    h.bins[100] = 4, h.bins[101] = 6;  // 101 is lower on the right, higher on the left of 100
    uint8_t marks[kLevels] = {};
    MarkPeaks(h.bins, kLevels, marks);
    EXPECT_EQ(Marked(marks), (std::vector<int>{0, 1, 101, 255}));
}

// A run of even length keeps the upper of its two middle bins: 10..13 gives (10 + 13 + 1) / 2 =
// 12, and 0..1 gives 1.
TEST(PeakMarks, MergePeaksKeepsTheMiddleOfEachRun) {
    struct Case {
        std::vector<int> marked, merged;
    } cases[] = {{{10, 11, 12, 13}, {12}}, {{10, 11, 12}, {11}}, {{7}, {7}}, {{0, 1, 5, 254, 255}, {1, 5, 255}}};
    for (const Case& c : cases) {
        uint8_t marks[kLevels] = {};
        for (int i : c.marked) marks[i] = 1;
        MergePeaks(marks, kLevels);
        EXPECT_EQ(Marked(marks), c.merged);
    }
}

TEST(ClusterLevels, WalkEndsAtTheHistogramEnds) {
    Hist h;
    for (int i = 0; i < 4; ++i) h.bins[i] = 10 * (i + 1);  // rising to bin 3
    EXPECT_EQ(GetClusterMinLevel(h.bins, 3, 1), 0) << "reaching 0 takes no margin";
    EXPECT_EQ(GetClusterMinLevel(h.bins, 1, 1), 0);
    Hist top;
    top.bins[250] = 50, top.bins[251] = 40, top.bins[252] = 30;
    // The empty bins 253 to 255 do not stop the walk, so it runs on to the last bin, where no
    // margin is taken either.
    EXPECT_EQ(GetClusterMaxLevel(top.bins, 250, 1), 255);
    EXPECT_EQ(GetClusterMaxLevel(top.bins, 255, 1), 255);
    Hist valley;  // falls to bin 105, rises after it
    valley.bins[100] = 50, valley.bins[101] = 40, valley.bins[102] = 30, valley.bins[103] = 20;
    valley.bins[104] = 10, valley.bins[105] = 5, valley.bins[106] = 8;
    // Counts fall to 5 in bin 105 and rise to 8 in 106, so the walk stops at 105. A margin of 1
    // steps back to 104.
    EXPECT_EQ(GetClusterMaxLevel(valley.bins, 100, 1), 104);
    EXPECT_EQ(GetClusterMaxLevel(valley.bins, 100, 0), 105);
}

// A positive level moves both limits out by that many bins, held within 0..255. A negative level
// is not a bin count: -1 cuts a distance of 10 from the representative to 5, and -4 cuts it to 1,
// without passing the representative.
TEST(ModifyClusterInfo, WidensNarrowsAndKeepsTheRepresentativeInside) {
    struct Case {
        _CLUSTERINFO in;
        int level;
        _CLUSTERINFO out;
    } cases[] = {
        {{100, 120, 110}, 3, {97, 123, 110}},
        {{100, 120, 110}, -4, {109, 111, 110}},
        {{0, 10, 0}, -1, {0, 5, 0}},
        {{250, 255, 255}, 2, {248, 255, 255}},
    };
    for (const Case& c : cases) {
        _CLUSTERINFO cluster = c.in;
        ModifyClusterInfo(&cluster, c.level);
        EXPECT_EQ(cluster, c.out) << c.in << " level " << c.level;
    }
}

// The first two cases have the same gap, 70 to 72, so the gap alone does not decide; the second
// also has a lower start and representative. A joined cluster keeps the first representative and
// can go on to take the next neighbour. The two merge cases differ only in that representative:
// 64, 26 below 90, joins, while 63 does not.
TEST(JoiningRules, RepairAndMerge) {
    struct Case {
        void (*rule)(ClusterList&);
        ClusterList in, out;
    } cases[] = {
        {[](ClusterList& l) { RepairBrokenClusters(nullptr, l); }, {{40, 70, 60}, {72, 90, 75}}, {{40, 90, 60}}},
        {[](ClusterList& l) { RepairBrokenClusters(nullptr, l); },
         {{20, 70, 50}, {72, 90, 75}},
         {{20, 70, 50}, {72, 90, 75}}},
        {[](ClusterList& l) { RepairBrokenClusters(nullptr, l); },
         {{40, 70, 60}, {72, 90, 75}, {92, 99, 95}},
         {{40, 99, 60}}},
        {[](ClusterList& l) { MergeClusters(l); }, {{40, 80, 64}, {78, 99, 90}}, {{40, 99, 64}}},
        {[](ClusterList& l) { MergeClusters(l); }, {{40, 80, 63}, {78, 99, 90}}, {{40, 80, 63}, {78, 99, 90}}},
    };
    for (const Case& c : cases) {
        ClusterList list = c.in;
        c.rule(list);
        EXPECT_EQ(list, c.out);
    }
}

// The distances fit a measure from a cluster's representative to the neighbour's nearer limit. In
// the first case 45 is 5 above 40 but 15 below 60, so it joins the left; in the third 47 is 7
// above 40 but 5 below 52, so it joins the right. The count at each representative then decides
// which one survives.
TEST(JoiningRules, SeparationJoinsTheNearerNeighbourKeepingTheHigherPeak) {
    struct Case {
        ClusterList in;
        std::map<int, int32_t> counts;
        ClusterList out;
    } cases[] = {
        {{{20, 40, 30}, {42, 50, 45}, {60, 80, 70}}, {{30, 10}, {45, 20}}, {{20, 50, 45}, {60, 80, 70}}},
        {{{20, 40, 30}, {42, 50, 45}, {60, 80, 70}}, {{30, 10}, {45, 5}}, {{20, 50, 30}, {60, 80, 70}}},
        {{{20, 40, 30}, {42, 55, 47}, {52, 70, 60}}, {{47, 10}, {60, 30}}, {{20, 40, 30}, {42, 70, 60}}},
        {{{20, 40, 30}, {42, 55, 47}, {52, 70, 60}}, {{47, 10}, {60, 3}}, {{20, 40, 30}, {42, 70, 47}}},
        {{{20, 40, 30}, {49, 55, 49}}, {}, {{20, 40, 30}, {49, 55, 49}}},  // 9 above the gap of 8
    };
    for (const Case& c : cases) {
        Hist h;
        for (auto [bin, count] : c.counts) h.bins[bin] = count;
        ClusterList list = c.in;
        // The return value tells whether the list was changed, which here shows as a different
        // length.
        EXPECT_EQ(RepairBrokenClustersIqvr2(1, 0, h.bins, list), c.in.size() != c.out.size() ? 1 : 0);
        EXPECT_EQ(list, c.out);
    }
    // A positive level narrows the gap; pass 2 keeps a cluster whose predecessor starts below 20.
    ClusterList gap = {{20, 40, 30}, {42, 50, 47}};
    Hist h;
    // The representative 47 is 7 above the max of 40, within the gap of 8 at level 0 but beyond 8
    // - 2 = 6.
    EXPECT_EQ(RepairBrokenClustersIqvr2(1, 2, h.bins, gap), 0) << "7 above a gap of 6";
    ClusterList low = {{10, 40, 30}, {42, 50, 45}};
    EXPECT_EQ(RepairBrokenClustersIqvr2(2, 0, h.bins, low), 0);
    // Runs after pass 2 because joining changes the list; the same two clusters do join in pass 1.
    EXPECT_EQ(RepairBrokenClustersIqvr2(1, 0, h.bins, low), 1);
}

TEST(JoiningRules, BorderMovesIntoTheValley) {
    struct Case {
        std::vector<int> lowest;  // bins 70..80 are 50 except these (10)
        int aMax, bMin;
    } cases[] = {{{75}, 75, 76}, {{72, 78}, 78, 79}};
    // The ranges overlap in 70..80. A ends on the lowest bin and B starts on the next; of two
    // equally low bins the later one counts, so 72 and 78 give 78.
    for (const Case& c : cases) {
        Hist h;
        for (int i = 70; i <= 80; ++i) h.bins[i] = 50;
        for (int i : c.lowest) h.bins[i] = 10;
        ClusterList list = {{50, 80, 60}, {70, 100, 90}};
        BorderClusters(h.bins, list);
        EXPECT_EQ(list[0].max, c.aMax);
        EXPECT_EQ(list[1].min, c.bMin);
    }
    // The valley at B's max: A ends one before it.
    Hist h;
    for (int i = 0; i < kLevels; ++i) h.bins[i] = 50;
    h.bins[90] = 1;
    ClusterList list = {{50, 95, 60}, {70, 90, 90}};
    BorderClusters(h.bins, list);
    // Starting B after the valley would put its min at 91, above its max of 90, so here the valley
    // bin goes to B instead.
    EXPECT_EQ(list[0].max, 89);
    EXPECT_EQ(list[1].min, 90);
    ClusterList apart = {{10, 20, 15}, {21, 30, 25}};
    BorderClusters(h.bins, apart);
    // 20 and 21 touch without overlapping, so there is no shared range to divide.
    EXPECT_EQ(apart, (ClusterList{{10, 20, 15}, {21, 30, 25}}));
}

TEST(UnusedRules, IsPeakAndLimitedRepair) {
    const int32_t peak[] = {1, 3, 5, 5, 2};
    // The pointer is to the middle of five bins, leaving two on either side. An equal right
    // neighbour still makes a peak, but in the second array the 5 two bins to the left rules it
    // out.
    EXPECT_TRUE(IsPeak(peak + 2));
    const int32_t flatLeft[] = {5, 3, 5, 4, 2};
    EXPECT_FALSE(IsPeak(flatLeft + 2));

    Hist h;
    ClusterList lowStart = {{10, 30, 20}, {32, 40, 35}, {42, 50, 45}};
    RepairBrokenClustersIqvr(0, h.bins, lowStart);
    EXPECT_EQ(lowStart, (ClusterList{{10, 40, 20}, {42, 50, 45}})) << "a cluster below 20 takes one";
    ClusterList chain = {{30, 40, 35}, {42, 50, 45}, {52, 60, 55}, {62, 70, 65}, {72, 80, 75}};
    h.bins[65] = 9;
    RepairBrokenClustersIqvr(0, h.bins, chain);
    // The three joins reach 70, and the representative moves to 65, the only one with a count. The
    // fifth cluster lies just as near but is left alone.
    EXPECT_EQ(chain, (ClusterList{{30, 70, 65}, {72, 80, 75}})) << "any other takes three";
}

}  // namespace
