// The edge detector: a 5 x 5 Laplacian-of-Gaussian edge strength, zero
// crossings tested in four directions, and a local threshold for every edge
// pixel from its value and the minimum of its eight neighbours.
#pragma once

#include "cvbridge/ipp_types.h"

#include <cstddef>

namespace helper {

struct EdgeSettings {
    bool kernelSwitch;
    int secondDiffThreshold;
    int gradientThreshold;
    int centreWeight;
    Ipp32s* minHistogram;     // 64 bins, value / 4
    Ipp32s* centreHistogram;  // 64 bins, value / 4
};

constexpr int kHistogramBins = 64;
constexpr int kKernelSide = 5;

// The 5 x 5 edge-strength kernel, row-major.
const Ipp32s* EdgeKernel(bool kernelSwitch);

enum EdgeDirection { kNoEdge = -1, kHorizontal = 0, kVertical = 1, kRisingDiagonal = 2, kFallingDiagonal = 3 };

// The first direction that makes the pixel an edge pixel. `s` points at the
// pixel, `stride` is the sample row pitch in elements; strength[0..2] point
// at the edge strength of the rows above, at and below the pixel, at its
// column.
EdgeDirection FindEdgeDirection(const Ipp16s* s, std::ptrdiff_t stride, const Ipp16s* const strength[3],
                                int gradientThreshold, int secondDiffThreshold);

// One pass over a 16-bit source (srcStep in bytes). 1 / 0. The size record
// serves as scratch, as the export documents. byteSamples: the caller knows
// every sample is 0..255 (widened bytes), so the source need not be scanned.
int GetEdgeThreshold16s8u(const Ipp16s* src, int srcStep, Ipp8u* edge, int edgeStep, Ipp8u* thr, int thrStep,
                          IppiSize* size, const EdgeSettings& settings,
                          bool byteSamples = false);

}  // namespace helper
