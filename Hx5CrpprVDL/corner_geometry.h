// Intersections of side lines, their order (left, bottom, right, top) and the
// document's four corners, all in the Y-up line frame (Y = minus the row).
#pragma once

#include "records/hx5_records.h"

namespace vdl {

// A line is vertical-ish when its flag is set or |slope| > 1.0.
bool IsVerticalIsh(const _STRTLINE& line);

// 0 and the intersection (each coordinate truncated toward zero), or 1 for
// parallel lines (out not written).
int GetXPoint(_STRTLINE l1, _STRTLINE l2, tagPOINT* out);

// Reorders four lines to left, bottom, right, top: 0, or -4 with the array
// unchanged when fewer than two lines are vertical-ish.
int SortStraightLine(_STRTLINE* lines);

// The corners upper-left, lower-left, lower-right, upper-right (Y-up): 0, or
// -4 for a line without a partner of its direction, opposite diagonals,
// parallel lines or a twisted quadrilateral.
int GetAllXPoints4(const _STRTLINE* lines, tagPOINT* out);

}  // namespace vdl
