// The per-pixel tests with which the smoothing decides whether a pixel
// belongs to a colour cluster. Constant time, no allocation.
#pragma once

#include <cstdint>

#include "records/cluster_records.h"

namespace backsoften {

// Red, green and blue max all below 96.
bool IsDarkCluster(const _CLUSTERINFORGB& cluster);

// The pixel keeps the channel order of the cluster's representative colour:
// channels sorted by rpr (largest first, ties in red, green, blue order); of
// the first and second, and of the second and third, a pair whose rpr differ
// by 9 or more needs the pixel's earlier channel to be at least its later one.
bool IsSimilarColor(const uint8_t* pixel, const _CLUSTERINFORGB& cluster);

// The pixel's channels each within the cluster's ranges.
bool InBox(const uint8_t* pixel, const _CLUSTERINFORGB& cluster);

// Every neighbour of (x, y) inside the image lies in the cluster's box; the
// rows above and below are bytesPerLine away. The pixel itself is not tested.
bool CheckNeighborColor(const uint8_t* pixel, int x, int y, int width, int height, int bytesPerLine,
                        const _CLUSTERINFORGB& cluster);

// First non-zero byte of the 5 x 5 window centred on `position`, else 0. The
// caller keeps a border of two bytes around its mask.
uint8_t CheckFlags5x5(const uint8_t* position, int stride);

}  // namespace backsoften
