// Double-to-integer conversions that never overflow: out-of-range values
// saturate to the target type and NaN becomes 0. Intersections of nearly
// parallel lines land far away but stay defined. The engine's names for the
// shared conversions of common/numeric.
#pragma once

#include "numeric/round_half_away.h"

namespace deskew {

template <typename Int>
Int SaturatingTrunc(double v) {
  return dravo::TruncSaturating<Int>(v);
}

// Half away from zero: 2.5 -> 3, -2.5 -> -3.
template <typename Int>
Int SaturatingRound(double v) {
  return dravo::RoundHalfAwaySaturating<Int>(v);
}

}  // namespace deskew
