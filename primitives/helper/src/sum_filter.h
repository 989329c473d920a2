// Neighbour sums: for every pixel at least two pixels inside the block, the
// sum of the 24 others of its 5 x 5 window, as separable running sums.
#pragma once

#include "cvbridge/ipp_types.h"

namespace helper {

// 8-bit sums (wrapping modulo 256, exact for 0/1 images); afterwards every
// pixel of the whole block that is 0 or 1 becomes value. 1 / 0.
int SumFilter8u(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, const IppiSize* size, Ipp8u value);

// 16-bit sums; every computed sum of 0 or less becomes value. Blocks of
// fewer than 5 rows are left alone. 1 / 0.
int SumFilter8u16s(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, const IppiSize* size, Ipp16s value);

}  // namespace helper
