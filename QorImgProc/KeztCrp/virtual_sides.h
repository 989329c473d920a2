// Virtual sides: lines parallel or perpendicular to the found sides, placed
// where the image along them is not solid backing (they run through the
// document), and the line sampling and solid test they rest on.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

// Box averages along a line between *pFrom and *pTo (columns for a flat line,
// rows for a steep one); on return the first stretch inside the allowed area,
// or -1 and -1.
void GetAveOnSL(const _HX5IMG* img, _STRTLINE line, int size, int* pFrom, int* pTo, uint32_t* ave);
// True when the profile between from and to shows only backing. Clears the
// gradient next to both ends first.
bool IsSolid(const uint32_t* ave, int* grad, int bColor, int len, int from, int to);
bool IsSolid_C1(const uint32_t* ave, int* grad, int channel, int len, int from, int to);
bool IsSolid_C1_Inv(const uint32_t* ave, int* grad, int channel, int len, int from, int to);
// Two side angles (radians) more than 45 degrees apart.
bool IsOrthogonal(double a, double b);
// A side's angle: pi/2 vertical, 0 horizontal, else atan(slope).
double SideAngle(const _STRTLINE& l);

// From lines[0] alone: a parallel side through the document into lines[1]:
// 1, or 0 when none is found.
int SetVrtlSL4FB(const _HX5IMG* img, _STRTLINE* lines, int n, uint32_t* ave, int* grad, int len);
// Completes n (2 or 3) found sides to four: 1, or 0.
int SetVrtlSLs(const _HX5IMG* img, _STRTLINE* lines, int n, uint32_t* ave, int* grad, int len);

// Samples the line over [from, to] and tells whether it crosses the document.
bool RunsThroughDocument(const _HX5IMG* img, const _STRTLINE& line, int from, int to, uint32_t* ave, int* grad,
                         int len);

}  // namespace keztcrp
