// Line and rectangle geometry of the classic cropper (see side_lines.h for the
// frames). Pure functions apart from SetGrayZone, which reads gdblGrayZone.
#pragma once

#include <list>

#include "side_lines.h"

namespace keztcrp {

constexpr double kPi = 3.141592654;
constexpr double kHalfPi = 1.570796327;
constexpr double kQuarterPi = 0.7853981635;

// Half away from zero: 2.5 -> 3, -2.5 -> -3. Values beyond the int64 range are
// clamped instead of overflowing.
int64_t RoundHalfAway(double v);
// The same into an int, clamped to its range.
int RoundHalfAwayInt(double v);

// Crossing of two lines, line frame. Parallel lines give a far point clamped to
// the 32-bit range; callers never rely on it.
void GetXPt(_STRTLINE a, _STRTLINE b, tagPOINT* out);
void GetXPt(_STRTLINE a, _STRTLINE b, _ACCPT* out);

// The line through two points, taken as they come.
void GetSLfm2Pts(tagPOINT p1, tagPOINT p2, _STRTLINE* out);

}  // namespace keztcrp
