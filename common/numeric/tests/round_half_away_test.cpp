/*
 * Runs one table of doubles through the plain and the saturating rounding, the latter at 64 and 32
 * bits, so the same input shows where the widths agree and where only the narrow one clamps.
 */
#include "numeric/round_half_away.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

struct Case {
  double in;
  int64_t plain;      // RoundHalfAway<int64_t>; unused where it would overflow
  int64_t saturated;  // RoundHalfAwaySaturating<int64_t>
  int narrow;         // RoundHalfAwaySaturating<int>
  // False for 1e300, -1e300 and NaN: casting them straight to int64_t is undefined behaviour, so
  // the loop skips the plain form there.
  bool fits;
};

TEST(RoundHalfAway, HalvesGoAwayFromZeroAndOnlyTheSaturatingFormsClamp) {
  const Case cases[] = {
      {2.5, 3, 3, 3, true},
      {-2.5, -3, -3, -3, true},
      {2.49, 2, 2, 2, true},
      {-0.4, 0, 0, 0, true},
      {3e9, 3000000000, 3000000000, std::numeric_limits<int>::max(), true},
      {-3e9, -3000000000, -3000000000, std::numeric_limits<int>::min(), true},
      {1e300, 0, kMax64, std::numeric_limits<int>::max(), false},
      {-1e300, 0, kMin64, std::numeric_limits<int>::min(), false},
      {std::nan(""), 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    if (c.fits) {
      EXPECT_EQ(dravo::RoundHalfAway<int64_t>(c.in), c.plain);
    }
    EXPECT_EQ(dravo::RoundHalfAwaySaturating<int64_t>(c.in), c.saturated);
    EXPECT_EQ(dravo::RoundHalfAwaySaturating<int>(c.in), c.narrow);
  }
  // Truncation drops the fraction toward zero; rounding would give -3.
  EXPECT_EQ(dravo::TruncSaturating<int>(-2.9), -2);
}

}  // namespace
