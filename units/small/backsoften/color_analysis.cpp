/*
 * Finds the dominant colours of a page by splitting a sparse sample of its pixels by blue, then
 * green, then red. ColorAnalysis bins the sample by blue; for each cluster found there a descent
 * re-bins that cluster's points by the next channel and clusters them again, and GetClusterInfoRGB
 * measures the final point sets as boxes. The bins hold pixel positions, not colours, so each
 * level reads the page again and the image must stay unchanged meanwhile. The green and red bins
 * are refilled for each parent cluster, so their points must be used before the next parent's
 * descent.
 */
#include "color_analysis.h"

#include <algorithm>
#include <cstring>

#include "diagnostic_hooks.h"
#include "pixel_tests.h"

namespace backsoften {
namespace {

// Factors of the peak slice: clusters need a smoothed count of at least
// (points >> 8) * factor + 0.5.
constexpr double kPeakSliceFactor = 0.75;
constexpr double kSeparationMainPeakSliceFactor = 0.52;

int PeakSlice(int64_t points, double factor) { return static_cast<int>((points >> 8) * factor + 0.5); }

// The main clustering level is that of blue.
constexpr int kMainChannel = 2;

// Smooths and marks the histogram of `bins` (the values of `channel`) and
// extracts its clusters.
void ClusterLevel(const PointBins& bins, int64_t points, double factor, int margin, int level, int channel,
                  int32_t* smoothed, ClusterList& clusters) {
    // Only the raw counts are local; the smoothed ones go to the caller, whose repair and border
    // steps work on the same curve the clusters came from.
    int32_t density[kLevels];
    GetDensity(bins, density);
    SmoothHistogram(density, smoothed);
    uint8_t marks[kLevels] = {};
    MarkPeaks(smoothed, kLevels, marks);
    MergePeaks(marks, kLevels);
    ExtractClusters(smoothed, marks, PeakSlice(points, factor), margin, level, clusters, channel);
}

// The ranges of a separation analysis after one of its steps.
enum class Step { Modify, Repair, Border };

void DiagnoseStep(Step step, int channel, const ClusterList& clusters) {
    for (size_t k = 0; k < clusters.size(); ++k) {
        const _CLUSTERINFO& c = clusters[k];
        const int number = static_cast<int>(k + 1);
        switch (step) {
            case Step::Modify:
                Diagnose(kDetailLevel, "ColorSmoothing [color=%d No%d] Modify : (min=%d rpr=%d max=%d)", channel,
                         number, c.min, c.rpr, c.max);
                break;
            case Step::Repair:
                Diagnose(kDetailLevel, "ColorSmoothing [color=%d No%d] Repair : (min=%d rpr=%d max=%d)", channel,
                         number, c.min, c.rpr, c.max);
                break;
            case Step::Border:
                Diagnose(kDetailLevel, "ColorSmoothing [color=%d No%d] Border : (min=%d rpr=%d max=%d)", channel,
                         number, c.min, c.rpr, c.max);
                break;
        }
    }
}

// The summary of one sub-analysis: 1 is that of green, 2 that of red.
void DiagnoseSubClusters(int depth, bool found, const ClusterList& clusters) {
    if (!found) {
        Diagnose(kSummaryLevel, depth == 1 ? "ColorSmoothing No Sub Color#1 Cluster"
                                           : "ColorSmoothing No Sub Color#2 Cluster");
        return;
    }
    const int count = static_cast<int>(clusters.size());
    if (depth == 1)
        Diagnose(kSummaryLevel, "ColorSmoothing Number of Sub Color#1 Clusters: %d", count);
    else
        Diagnose(kSummaryLevel, "ColorSmoothing Number of Sub Color#2 Clusters: %d", count);
    for (const _CLUSTERINFO& c : clusters) {
        if (depth == 1)
            Diagnose(kSummaryLevel, "ColorSmoothing Sub Color#1 Cluster: (min=%d rpr=%d max=%d)", c.min, c.rpr, c.max);
        else
            Diagnose(kSummaryLevel, "ColorSmoothing Sub Color#2 Cluster: (min=%d rpr=%d max=%d)", c.min, c.rpr, c.max);
    }
}

// Moves the points of source bins range.min..range.max into `destination`,
// binned by their value in `channel`; returns how many.
int64_t Rebin(uint32_t bytesPerLine, const uint8_t* pixels, int channel, const PointBins& source,
              _CLUSTERINFO range, PointBins& destination) {
    // Clearing keeps the bins' capacity for the next parent cluster. The source is only read, so
    // its points are still there for the sibling clusters.
    for (auto& bin : destination) bin.clear();
    int64_t count = 0;
    // A range that reaches past the histogram is cut to the valid bins; an inverted one yields no
    // points.
    for (int v = std::max(range.min, 0); v <= std::min(range.max, kLevels - 1); ++v)
        for (const tagPOINT& p : source[v]) {
            const uint8_t value = pixels[size_t(p.y) * bytesPerLine + 3 * size_t(p.x) + channel];
            destination[value].push_back(p);
            ++count;
        }
    return count;
}

// The distance from grey: 0 for equal channels, 50 for (200, 180, 150).
int32_t Spread(int32_t a, int32_t b, int32_t c) { return std::max({a, b, c}) - std::min({a, b, c}); }

}  // namespace

int32_t Luminance(int32_t r, int32_t g, int32_t b) {
    const double green = 0.587 * g;
    const double red = 0.299 * r;
    const double blue = 0.114 * b;
    // The sum is truncated, so regrouping it can move a result by one level, and Yrpr later picks
    // an entry of the separation curve.
    const double greenRed = green + red;
    return static_cast<int32_t>(greenRed + blue);
}

// 200 dpi gives 5.33 and so 5. The floor of 1 also keeps the sampling loops moving when the
// resolution is 0.
int SamplingStep(int resolution) { return std::max(static_cast<int>(resolution * 8.0 / 300.0), 1); }

void GetDensity(const PointBins& bins, int32_t* histogram) {
    for (int v = 0; v < kLevels; ++v) histogram[v] = static_cast<int32_t>(bins[v].size());
}

namespace {

// The descent step of both flavours: they differ in the range margin and in
// the joining rules.
int Descend(bool separation, uint32_t bytesPerLine, const uint8_t* pixels, int channel, const PointBins& source,
            _CLUSTERINFO range, int level, PointBins& destination, ClusterList& clusters) {
    // Emptied before anything else, so that a failed descent leaves no clusters of the previous
    // parent behind.
    clusters.clear();
    const int64_t count = Rebin(bytesPerLine, pixels, channel, source, range, destination);
    if (separation) {
        Diagnose(kDetailLevel, "ColorSmoothing [sub%d] : (samples=%d)", channel, static_cast<int>(count));
        Diagnose(kDetailLevel, "ColorSmoothing Sampling [sub%d] : (samples=%d peakslice=%d)", channel,
                 static_cast<int>(count), PeakSlice(count, kPeakSliceFactor));
    }
    int32_t smoothed[kLevels];
    ClusterLevel(destination, count, kPeakSliceFactor, separation ? 0 : 1, level, channel, smoothed, clusters);
    if (clusters.empty()) return kNoColourCluster;
    if (separation) {
        DiagnoseStep(Step::Modify, channel, clusters);
        // Repair, merge and border run in this order on one list, each working on the ranges the
        // step before it left.
        RepairBrokenClustersIqvr2(1, level, smoothed, clusters);
        DiagnoseStep(Step::Repair, channel, clusters);
    } else {
        RepairBrokenClusters(smoothed, clusters);
    }
    if (level > 0) MergeClusters(clusters);
    if (separation) {
        BorderClusters(smoothed, clusters);
        DiagnoseStep(Step::Border, channel, clusters);
    }
    return kAnalysisDone;
}

}  // namespace

// Both wrappers share one signature so that ColorAnalysis can pick the flavour once, through a
// function pointer.
int AnalyzeSubColor(uint32_t bytesPerLine, const uint8_t* pixels, int channel, const PointBins& source,
                    _CLUSTERINFO range, int level, PointBins& destination, ClusterList& clusters) {
    return Descend(false, bytesPerLine, pixels, channel, source, range, level, destination, clusters);
}

int AnalyzeSubColorIqvr(uint32_t bytesPerLine, const uint8_t* pixels, int channel, const PointBins& source,
                        _CLUSTERINFO range, int level, PointBins& destination, ClusterList& clusters) {
    return Descend(true, bytesPerLine, pixels, channel, source, range, level, destination, clusters);
}

bool GetClusterInfoRGB(const I3ipImageInfo* image, const PointBins& bins, _CLUSTERINFO range,
                       _CLUSTERINFORGB* cluster) {
    int32_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    int64_t sum[3] = {0, 0, 0};
    int64_t count = 0;
    for (int v = std::max(range.min, 0); v <= std::min(range.max, kLevels - 1); ++v)
        for (const tagPOINT& p : bins[v]) {
            // All three channels are measured from the points themselves, so the box fits the
            // sample tightly instead of taking over the histogram ranges.
            const uint8_t* px = image->data + size_t(p.y) * image->bytesPerLine + 3 * size_t(p.x);
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min<int32_t>(low[c], px[c]);
                high[c] = std::max<int32_t>(high[c], px[c]);
                sum[c] += px[c];
            }
            ++count;
        }
    // Leaves before the division by count, with *cluster untouched.
    if (count == 0) return false;
    _CLUSTERINFO* ranges[3] = {&cluster->r, &cluster->g, &cluster->b};
    // The representative is the mean rounded to nearest: 200.5 becomes 201.
    for (int c = 0; c < 3; ++c)
        *ranges[c] = _CLUSTERINFO{low[c], high[c], static_cast<int32_t>(double(sum[c]) / double(count) + 0.5)};
    cluster->elements = static_cast<int32_t>(count);
    cluster->Yrpr = Luminance(cluster->r.rpr, cluster->g.rpr, cluster->b.rpr);
    cluster->Srpr = Spread(cluster->r.rpr, cluster->g.rpr, cluster->b.rpr);
    // The lows are taken channel by channel and need not belong to one pixel: (10, 200, 50) and
    // (200, 20, 50) give (10, 20, 50).
    cluster->Ymin = Luminance(low[0], low[1], low[2]);
    cluster->Smin = Spread(low[0], low[1], low[2]);
    // -1 means undecided; the separation pass replaces it by 0 or 1, and the smoothing pass does
    // not read it.
    cluster->FLG = -1;
    return true;
}

int ColorAnalysis(const I3ipImageInfo* image, int level, bool bIqvr, ColourClusters& result, int* mainCluster) {
    const int step = SamplingStep(image->resolution);
    // The three levels' bins: blue, then green within a blue cluster, then red.
    std::vector<PointBins> bins(3);
    PointBins& blue = bins[0];
    PointBins& green = bins[1];
    PointBins& red = bins[2];

    int64_t samples = 0;
    // y is signed and 64 bits wide, so stepping past row 0 turns it negative and ends the loop. At
    // 3508 rows and step 8 it runs from 3507 down to 3.
    for (int64_t y = int64_t(image->height) - 1; y >= 0; y -= step)
        for (int64_t x = 0; x < int64_t(image->width); x += step) {
            const uint8_t value = image->data[size_t(y) * image->bytesPerLine + 3 * size_t(x) + 2];
            blue[value].push_back(tagPOINT{x, y});
            ++samples;
        }

    ClusterList blueClusters, greenClusters, redClusters;
    const double factor = bIqvr ? kSeparationMainPeakSliceFactor : kPeakSliceFactor;
    if (bIqvr)
        Diagnose(kDetailLevel, "ColorSmoothing Sampling [main] : (Stp=%d samples=%d peakslice=%d)", step,
                 static_cast<int>(samples), PeakSlice(samples, factor));
    int32_t smoothed[kLevels];
    ClusterLevel(blue, samples, factor, bIqvr ? 0 : 1, level, kMainChannel, smoothed, blueClusters);
    if (blueClusters.empty()) return kNoColourCluster;
    if (bIqvr) {
        DiagnoseStep(Step::Modify, kMainChannel, blueClusters);
        RepairBrokenClustersIqvr2(1, level, smoothed, blueClusters);
        DiagnoseStep(Step::Repair, kMainChannel, blueClusters);
        BorderClusters(smoothed, blueClusters);
        DiagnoseStep(Step::Border, kMainChannel, blueClusters);
    } else {
        RepairBrokenClusters(smoothed, blueClusters);
        if (level > 0) MergeClusters(blueClusters);
    }
    Diagnose(kSummaryLevel, "ColorSmoothing Number of Main Color Clusters: %d", static_cast<int>(blueClusters.size()));
    for (const _CLUSTERINFO& b : blueClusters)
        Diagnose(kSummaryLevel, "ColorSmoothing Main Color Cluster: (min=%d rpr=%d max=%d)", b.min, b.rpr, b.max);

    const auto descend = bIqvr ? &AnalyzeSubColorIqvr : &AnalyzeSubColor;
    for (const _CLUSTERINFO& b : blueClusters) {
        // Refills green from blue, which stays intact; red is refilled from green likewise, so the
        // nested loops can go back to the next sibling at either level.
        const bool greenFound =
            descend(image->bytesPerLine, image->data, 1, blue, b, level, green, greenClusters) == kAnalysisDone;
        DiagnoseSubClusters(1, greenFound, greenClusters);
        // A blue cluster without green clusters is dropped alone; the other branches still
        // contribute.
        if (!greenFound) continue;
        for (const _CLUSTERINFO& g : greenClusters) {
            const bool redFound =
                descend(image->bytesPerLine, image->data, 0, green, g, level, red, redClusters) == kAnalysisDone;
            DiagnoseSubClusters(2, redFound, redClusters);
            if (!redFound) continue;
            for (const _CLUSTERINFO& r : redClusters) {
                _CLUSTERINFORGB cluster{};
                if (GetClusterInfoRGB(image, red, r, &cluster)) result.push_back(cluster);
            }
        }
    }
    // Has to come before the search below, which reads result[0]; *mainCluster is not written in
    // this case.
    if (result.empty()) return kNoColourCluster;

    // The strict comparison lets the first of equally large clusters win.
    int main = 0;
    for (size_t i = 1; i < result.size(); ++i)
        if (result[i].elements > result[main].elements) main = static_cast<int>(i);
    *mainCluster = main;

    if (level < 0) {
        // Read before any range changes. A main cluster that is not dark keeps its box; a dark one
        // is modified like the rest. Only the r, g and b ranges are passed on, so Yrpr, Ymin and
        // elements still describe the sample.
        const bool keepMain = !IsDarkCluster(result[main]);
        for (size_t i = 0; i < result.size(); ++i) {
            if (keepMain && static_cast<int>(i) == main) continue;
            ModifyClusterInfo(&result[i].r, level);
            ModifyClusterInfo(&result[i].g, level);
            ModifyClusterInfo(&result[i].b, level);
        }
    }
    return kAnalysisDone;
}

}  // namespace backsoften
