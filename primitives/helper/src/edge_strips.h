// The edge detector over an 8-bit page, in strips under a memory budget.
#pragma once

#include "cvbridge/ipp_types.h"
#include "edge_detector.h"

namespace helper {

// i3Helper_GetEdgeThreshold8u8u: 1 / 0. The size record is not changed.
// Edges, thresholds and histograms equal those of a single pass whatever the
// budget.
int GetEdgeThreshold8u8u(const Ipp8u* src, int srcStep, Ipp8u* edge, int edgeStep, Ipp8u* thr, int thrStep,
                         const IppiSize* size, const EdgeSettings& settings, int memoryBudget);

}  // namespace helper
