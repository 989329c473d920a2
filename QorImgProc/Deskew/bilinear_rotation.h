// The deskew crop's fixed-point bilinear rotation. Destination pixel (u, r)
// samples the source at X = x0 + u dc - r ds, Y = y0 + u ds + r dc (all in
// 1/1024 pixel, dc = cos a * 1024 and ds = sin(-a) * 1024 truncated); a sample
// whose integer part is the source's last column or row, or outside, is 0.
// Each channel blends as ((p11 fx >> 8) + (p10 (255 - fx) >> 8)) fy >> 8 +
// ((p01 fx >> 8) + (p00 (255 - fx) >> 8)) (255 - fy) >> 8.
//
// Each row is cut once into the run of samples inside the source and the
// zeros around it, so no pixel tests its bounds; 3-byte rows run 8 pixels at
// a time from an AVX2 copy at the avx2 level (the same integers, so the same
// bytes as the plain loop), and 32 at a time from byte permutes at the avx512
// level where the samples read consecutive source pixels.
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
