// Clustering of one channel's 256-bin histogram: smoothing, peak marks, one
// cluster per strong enough peak, widening and narrowing by the unit's level,
// and the rules that join or border neighbouring clusters.
//
// Cluster lists are in extraction order, that is by rising rpr; the joining
// rules remove entries and never insert.
#pragma once

#include <cstdint>
#include <vector>

#include "records/cluster_records.h"

namespace backsoften {

constexpr int kLevels = 256;
using Histogram = int32_t[kLevels];
using ClusterList = std::vector<_CLUSTERINFO>;

// Two passes; bins 0-31 kernel 1-1-4-1-1 over 8 then 1-2-1 over 4, bins
// 32-63 means of 5 then 3, bins 64-255 means of 7 then 5 ("+ 0.5" rounded);
// indices past either end read the end bin.
void SmoothHistogram(const int32_t* source, int32_t* smoothed);

// Marks every bin of a plateau that tops a peak: nothing higher on the
// first different value to either side, and something lower on at least one.
// The caller zeroes the marks.
void MarkPeaks(const int32_t* histogram, int count, uint8_t* marks);

// Keeps one mark per run of marks a..b, at (a + b + 1) / 2.
void MergePeaks(uint8_t* marks, int count);

// The ends of a peak's cluster: walking away from the peak until the
// histogram rises again or stays flat four steps in a row; margin 1 keeps
// that valley bin out of the range (the ends 0 and 255 are never cut).
int GetClusterMinLevel(const int32_t* histogram, int peak, int margin);
int GetClusterMaxLevel(const int32_t* histogram, int peak, int margin);

// level >= 0 widens by level, a negative level narrows by 5 * |level|; the
// range keeps rpr strictly inside it where 0..255 allows.
void ModifyClusterInfo(_CLUSTERINFO* cluster, int level);

// Appends one cluster per marked bin of at least peakSlice, visiting the bins
// upwards and going on after each cluster's (unwidened) max. Each accepted
// peak is written to the diagnostics log as of `channel` (2 is the main one;
// negative: not written).
void ExtractClusters(const int32_t* smoothed, const uint8_t* marks, int peakSlice, int margin, int level,
                     ClusterList& clusters, int channel = -1);

// Standard joining: the next cluster joins when its rpr is less than 6 above
// the current max and the current min is 32 or more.
void RepairBrokenClusters(const int32_t* histogram, ClusterList& clusters);
// The next cluster joins when the current rpr is 64 or more and the ranges touch.
void MergeClusters(ClusterList& clusters);
// Separation joining: a cluster close to its predecessor joins the nearer of
// its neighbours, keeping the rpr of the higher histogram count. 1 when
// anything was joined.
int RepairBrokenClustersIqvr2(int pass, int level, const int32_t* histogram, ClusterList& clusters);
// Moves the border of overlapping neighbours into the lowest bin between them.
void BorderClusters(const int32_t* histogram, ClusterList& clusters);

// A five-bin peak at entry[0] (entry[-2] .. entry[2] must exist).
bool IsPeak(const int32_t* entry);
// Joins close followers, at most one into a cluster whose min is below 20,
// at most three into any other.
void RepairBrokenClustersIqvr(int level, const int32_t* histogram, ClusterList& clusters);

}  // namespace backsoften
