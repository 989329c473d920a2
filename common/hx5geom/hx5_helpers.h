// Helpers of the Hx5 document-position detectors, on _HX5IMG images, points
// and lines (records/hx5_records.h).
#pragma once

#include <stdint.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace hx5 {

// Bytes of one pixel: 3 at 24 bits per pixel, else 1 (8-bit gray; the 1-bit
// pages are converted to gray before any pixel is read).
inline int BytesPerPixel(const _HX5IMG& image) { return image.nBitsPerPixel == 24 ? 3 : 1; }
inline int BytesPerPixel(const _HX5IMG* image) { return BytesPerPixel(*image); }

// The inverse tone curve: a darkening curve from 0 to 255.
extern const uint8_t gbyInvG18[256];

// Replaces every byte of the first bytes-per-line bytes of each row by its
// gbyInvG18 entry, whatever the depth.
void DoInvGamma(_HX5IMG* image);

// Orders four points: a stable insertion sort by x, then points 0 and 1
// exchanged when point 1 has the smaller y, points 2 and 3 when point 2 has
// the smaller y. With y as image rows: upper-left, lower-left, lower-right,
// upper-right.
void SortXPoints(tagPOINT* points);

// The line through `point` perpendicular (orthogonal) or parallel to `line`,
// the point's coordinates taken as they are.
void GetOrthogonalLine(const tagPOINT& point, const _STRTLINE& line, _STRTLINE& out);
void GetParallelLine(const tagPOINT& point, const _STRTLINE& line, _STRTLINE& out);

// Centred differences of a profile of `len` (at least 3) samples, one plane,
// or three consecutive planes when `colour` is not 0: forward
// g[i] = p[i+1] - p[i-1], backward g[i] = p[i-1] - p[i+1], for i = 1 to
// len - 2; g[0] = g[len-1] = 0.
void GetGradFwd(const unsigned char* profile, int len, int colour, int* gradients);
void GetGradBck(const unsigned char* profile, int len, int colour, int* gradients);

}  // namespace hx5
