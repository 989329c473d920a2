// The state one main detection carries from its first edge scan to the
// position record, shared by its two halves: the edge points and the final
// fit (detect_main.cpp), the completion, checks and corrections of the side
// lines (side_completion.cpp).
#pragma once

#include "detect_main.h"

namespace vdl {

struct Detection {
  _HX5IMG* page = nullptr;
  _HX5IMG* mini = nullptr;
  const _HX5GDPINFO* request = nullptr;
  _HX5DOCPOS* position = nullptr;
  int thick = 0;
  int face = 0;
  int longRamp = 0;
  EdgeSource* edges = nullptr;

  PointList lr;      // left and right points
  PointList tb;      // top and bottom points
  PointList lrCopy;  // refined copies for the side-line corrections
  PointList tbCopy;
  _STRTLINE lines[4] = {};
  int n = 0;  // valid lines
  double skew = 0.0;
  tagPOINT corners[4] = {};
  double sx = 1.0;  // page pixels per analysis pixel
  double sy = 1.0;
  bool coarseAccepted = false;
};

// Steps up to the final fit at page scale, points scaled to the page. 0 or
// the detection's code.
int FitFinalLines(Detection& d);

// Completion of missing sides, the top line at the sensor, corner checks,
// extensions and corrections of the sides, the inward adjustment and the
// position record. 0 or the detection's code.
int CompleteSides(Detection& d);

// A line is near-horizontal when its flag is clear and |slope| <= 1.0.
bool NearHorizontal(const _STRTLINE& l);

// The row (image rows) of a line at column x.
double RowAt(const _STRTLINE& l, double x);

}  // namespace vdl
