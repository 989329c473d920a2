// Colour cluster analysis: the dominant colours of a 24-bit page as boxes in
// RGB space.
//
// A sparse sample of the pixels (one in Stp x Stp, Stp = resolution * 8 / 300,
// at least 1; the grid anchored at the last row) is histogrammed by blue;
// each blue cluster is split by a histogram of its points' green values, each
// of those by red. Every cluster of the last level becomes a colour cluster;
// the one with the most samples is the main cluster (on a document, the
// paper).
//
// Two flavours: the standard one (smoothing mode) and the separation one,
// which uses a lower peak slice for blue (0.52 instead of 0.75), a range
// margin of 0 instead of 1, RepairBrokenClustersIqvr2 (pass 1) instead of
// RepairBrokenClusters, MergeClusters on the sub colours only, and
// BorderClusters at every level.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "histogram_clustering.h"
#include "records/cluster_records.h"
#include "records/i3ip_image_info.h"
#include "records/hx5_records.h"

namespace backsoften {

// Results of the analysis and the smoothing.
enum : int {
    kAnalysisDone = 0,
    kNoColourCluster = 3,
};

// The points of one clustering level, binned by their value in the level's channel.
using PointBins = std::array<std::vector<tagPOINT>, kLevels>;
using ColourClusters = std::vector<_CLUSTERINFORGB>;

// Luminance 0.299 r + 0.587 g + 0.114 b, summed as (g + r) + b in double and
// truncated: grey 8 gives 7.
int32_t Luminance(int32_t r, int32_t g, int32_t b);

// The sampling step at a resolution: 8 at 300 dpi, at least 1.
int SamplingStep(int resolution);

// 0 with at least one colour cluster in `clusters` (empty on entry) and the
// main cluster's index in *mainCluster, else 3. Throws std::bad_alloc when the
// point or cluster lists cannot grow.
int ColorAnalysis(const I3ipImageInfo* image, int level, bool bIqvr, ColourClusters& clusters, int* mainCluster);

// One descent step: the points of source bins min..max re-binned by their
// value in `channel` into `destination`, clustered into `destinationClusters`
// (emptied first). 0 with clusters, else 3.
int AnalyzeSubColor(uint32_t bytesPerLine, const uint8_t* pixels, int channel, const PointBins& source,
                    _CLUSTERINFO range, int level, PointBins& destination, ClusterList& destinationClusters);
int AnalyzeSubColorIqvr(uint32_t bytesPerLine, const uint8_t* pixels, int channel, const PointBins& source,
                        _CLUSTERINFO range, int level, PointBins& destination, ClusterList& destinationClusters);

// histogram[v] = points in bin v.
void GetDensity(const PointBins& bins, int32_t* histogram);

// The colour cluster of the points in bins min..max; false when there is none.
bool GetClusterInfoRGB(const I3ipImageInfo* image, const PointBins& bins, _CLUSTERINFO range,
                       _CLUSTERINFORGB* cluster);

}  // namespace backsoften
