// Double-to-integer conversions that never overflow: out-of-range values
// saturate to the target type and NaN becomes 0. Intersections of nearly
// parallel lines land far away but stay defined.
#pragma once

#include <cmath>
#include <limits>

namespace deskew {

template <typename Int>
Int SaturatingTrunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  return static_cast<Int>(v);
}

// Half away from zero: 2.5 -> 3, -2.5 -> -3.
template <typename Int>
Int SaturatingRound(double v) {
  return SaturatingTrunc<Int>(v >= 0 ? v + 0.5 : v - 0.5);
}

}  // namespace deskew
