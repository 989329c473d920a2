// The fixed-point rotation shared by the classic cropper and the built-in Hx5
// cropper. Output pixel (i, j) samples the source at (x0, y0) + the turned
// offset (i, j), blending its four neighbours with 8-bit weights that sum to
// 255, so a white area comes out 251 to 253. Positions on or beyond the
// source's last column or row, or outside it, give 0.
#pragma once

#include "records/kezt_records.h"

namespace keztcrp {

// 8-bit source and destination (allocated), angle in degrees: 1 done, 0 when
// a pointer is null or a width or height is not positive.
int hx5Rotate12_Gray(const _HX5IMG* src, _HX5IMG* dst, double angle, double x0, double y0);
// The same for 24-bit images, each byte blended on its own.
int hx5Rotate12_Color(const _HX5IMG* src, _HX5IMG* dst, double angle, double x0, double y0);

}  // namespace keztcrp
