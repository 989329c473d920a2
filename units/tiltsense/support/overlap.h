// Overlap of closed integer intervals [a0, a1] and [b0, b1].
#pragma once

namespace tiltsense {

int is_overlap(int a0, int a1, int b0, int b1);
// Intersection length over union length; 0.0 when apart.
float overlap_rate(int a0, int a1, int b0, int b1);
// As overlap_rate, also giving both lengths and the intersection (left
// unwritten when the intervals are apart).
float overlap_rate1(int a0, int a1, int b0, int b1, int& lengthA, int& lengthB, int& intersection);

}  // namespace tiltsense
