// Resampling of a turned document: bilinear interpolation in 1/1024-pixel
// fixed point with products from a 256 x 256 table of (a * b) >> 8. The
// weights 255 - f and f sum to 255, so no result exceeds 253 (white becomes
// 253); positions on or beyond the last input column or row give 255.
#pragma once

#include "records/kezt_records.h"

namespace vdl {

struct RotateSteps {
  int kc;  // trunc(cos(angle) * 1024)
  int ks;  // trunc(sin(-angle) * 1024)
};
RotateSteps Hx5RotateSteps(double angle);

// Output pixel (i, j) samples the input at (x0 + i cos r + j sin r,
// y0 - i sin r + j cos r), r the angle in degrees. 24-bit images take three
// bytes per pixel, 8-bit ones one, with the same mapping and table. The
// caller sets the output's width, height, bytes per line and pixels; rows
// are filled up to the bytes per line. Always 0.
int hx5Rotate12(const _HX5IMG* in, _HX5IMG* out, double angle, double x0, double y0);

}  // namespace vdl
