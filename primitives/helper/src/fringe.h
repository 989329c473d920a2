// The four-pixel frame around a strip buffer, which the neighbour sums do
// not reach.
#pragma once

#include "cvbridge/ipp_types.h"

namespace helper {

constexpr int kFringe = 4;

// Rows 0 ... 3 whole; for a height of 9 or more columns 0 ... 3 and
// width - 4 ... width - 1 of rows 4 ... height - 5 and rows height - 4 ...
// height - 1 whole; for a smaller height rows 4 ... height - 1 whole. The
// 8-bit filler writes 1, the 16-bit one the value. False (nothing written)
// for a height below 4 or a width below 1.
bool FillFringe(Ipp8u* buffer, int step, int width, int height);
bool FillFringe(Ipp16s* buffer, int step, int width, int height, Ipp16s value);

}  // namespace helper
