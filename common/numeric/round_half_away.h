// Rounding half away from zero (2.5 -> 3, -2.5 -> -3) into an integer type.
#pragma once

#include <cmath>
#include <limits>

namespace dravo {

// Plain: the caller guarantees the result fits in Int.
template <typename Int>
Int RoundHalfAway(double v) {
  return v >= 0 ? static_cast<Int>(v + 0.5) : static_cast<Int>(v - 0.5);
}

// Truncation that never overflows: out-of-range values go to Int's limits and
// NaN to 0 (far intersections of nearly parallel lines stay defined).
template <typename Int>
Int TruncSaturating(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  return static_cast<Int>(v);
}

// Half away from zero, saturating as TruncSaturating.
template <typename Int>
Int RoundHalfAwaySaturating(double v) {
  return TruncSaturating<Int>(v >= 0 ? v + 0.5 : v - 0.5);
}

}  // namespace dravo
