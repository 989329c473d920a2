// The deskew crop's fixed-point bilinear rotation. Destination pixel (u, r)
// samples the source at X = x0 + u dc - r ds, Y = y0 + u ds + r dc (all in
// 1/1024 pixel, dc = cos a * 1024 and ds = sin(-a) * 1024 truncated); a sample
// whose integer part is the source's last column or row, or outside, is 0.
// Each channel blends as ((p11 fx >> 8) + (p10 (255 - fx) >> 8)) fy >> 8 +
// ((p01 fx >> 8) + (p00 (255 - fx) >> 8)) (255 - fy) >> 8.
//
// Each row is cut once into the run of samples inside the source and the
// zeros around it, so no pixel tests its bounds. Under 11.5 degrees 3-byte
// rows go 16 pixels at a time through every stretch of samples that read
// consecutive source pixels: each output byte blends bytes of two source rows
// read with plain loads (SSE2 lanes at the plain level, AVX2 lanes from the
// avx2 level up; a block whose samples cross to the next row pair picks rows
// byte by byte, vectorised by the compiler at the plain level). Steeper colour rows run 8 pixels at a time
// from an AVX2 copy with gathers. Every path computes the same integers, so
// gives the plain loop's bytes.
#pragma once

#include <stdint.h>

#include "records/i3ip_image_info.h"

namespace deskew {

struct RotationWalk {
  int64_t dc, ds;      // per destination column, 1/1024 pixel
  int64_t rowX, rowY;  // the sample of the destination's first pixel
};

// The walk of a rotation by `angle` degrees from (x0, y0) in source pixels.
RotationWalk MakeRotationWalk(double angle, double x0, double y0);

// The columns [*first, *end) of a destination row of `width` pixels whose
// samples X = x + u dx, Y = y + u dy lie inside the source (integer parts
// below `lastX` and `lastY`, and not negative); *first == *end when none.
void InsideRun(int64_t x, int64_t y, int64_t dx, int64_t dy, uint64_t lastX, uint64_t lastY, int64_t width,
               int64_t* first, int64_t* end);

// Writes every destination row of `dst` (1 or 3 bytes per pixel as `channels`).
void RotateBilinear(const I3ipImageInfo* src, I3ipImageInfo* dst, const RotationWalk& walk, int channels);

}  // namespace deskew
