// Peaks of a one-dimensional profile with a left and a right limit each.
#pragma once

namespace binarization {

// Finds the peaks of p[0 .. n-1] and a limit on either side of each, kept
// within 10 ... n - 11. Bit 31 of a limit marks one that lies on a valley or
// where the profile has fallen below 2 % of the peak. A peak judged too
// weak, too shallow or swallowed by a neighbour keeps its place with both
// limits on it. The arrays hold one entry per position of p at most.
// 0; -1 with nothing written for n <= 20 or when memory runs out.
int CreateStagnationPosition(const int* p, int n, int* peaks, int* left, int* right, int* count, int* maxPos,
                             double ratio, int minValue);

}  // namespace binarization
