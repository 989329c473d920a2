/*
 * Intersection over union comes from lengths and span alone, so each rate tests for a common point
 * first: only then is the span the union.
 */
#include "overlap.h"

#include <algorithm>

namespace tiltsense {

int is_overlap(int a0, int a1, int b0, int b1) { return (b1 >= a0 && a1 >= b0) ? 1 : 0; }

float overlap_rate(int a0, int a1, int b0, int b1) {
    if (!is_overlap(a0, a1, b0, b1)) return 0.0f;
    // Both ends count: [0, 3] and [2, 5] give 8 over span 6, so 1/3.
    const int lengths = (a1 - a0) + (b1 - b0) + 2;
    const int span = std::max(a1, b1) - std::min(a0, b0) + 1;
    return static_cast<float>(lengths) / static_cast<float>(span) - 1.0f;
}

float overlap_rate1(int a0, int a1, int b0, int b1, int& lengthA, int& lengthB, int& intersection) {
    if (!is_overlap(a0, a1, b0, b1)) return 0.0f;
    lengthA = a1 - a0 + 1;
    lengthB = b1 - b0 + 1;
    const int span = std::max(a1, b1) - std::min(a0, b0) + 1;
    intersection = lengthA + lengthB - span;
    return static_cast<float>(lengthA + lengthB) / static_cast<float>(span) - 1.0f;
}

}  // namespace tiltsense
