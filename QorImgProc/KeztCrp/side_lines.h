// Side lines, points and rectangles of the classic cropper.
//
// Side lines live in the line frame: x = pixel column, y = minus the pixel row
// (y grows upwards; the image covers y from -(height - 1) to 0). An array of
// four side lines is ordered left, bottom, right, top once it has been through
// SortSLs or MakeRect.
#pragma once

#include <stdint.h>

#include "records/hx5_records.h"

namespace keztcrp {

// _STRTLINE (hx5_records.h): y = dSlope * x + dIntercept, or x = dX when
// bVertical is set (slope and intercept then 0).

// A point in double precision, line frame.
struct _ACCPT {
  double x = 0;
  double y = 0;
};

// Image frame; both bounds inside.
struct tagRECT {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

// Indices of the four sides.
enum SideIndex { kLeft = 0, kBottom = 1, kRight = 2, kTop = 3 };

}  // namespace keztcrp
