// The final comparison of every pixel against the mean threshold of the edge
// pixels around it, done as src * count >= sum to avoid a division.
#pragma once

#include "cvbridge/ipp_types.h"

namespace helper {

// i3Helper_BinarizeTo8u: dst = 1 where src * count >= sum, else 0.
void BinarizeTo8u(const Ipp8u* src, int srcStep, const Ipp16s* sum, int sumStep, const Ipp8u* count,
                  int countStep, Ipp8u* dst, int dstStep, const IppiSize* size);

// i3Helper_BinarizeTo8uCombined: neighbour sums of the threshold and edge
// images per strip (the fringe taking the fixed threshold and a count of 1),
// then the comparison; every output row is written once. 1 / 0.
int BinarizeTo8uCombined(const Ipp8u* src, int step, const Ipp8u* edge, const Ipp8u* thr, Ipp8u fixedThreshold,
                         const IppiSize* size, int memoryBudget, Ipp8u* dst, int dstStep);

}  // namespace helper
