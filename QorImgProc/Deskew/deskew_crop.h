// The deskew crop: the document's upright rectangle cut out of the page by a
// fixed-point bilinear rotation, and the image operations of the same family.
#pragma once

#include <stdint.h>

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// The output image (its pixels belong to the caller once set) and the offsets
// of the crop origin: 0, 34 (no buffer) or 54 (the rotation refused, buffer
// released). Crop mode 2 returns 0 at once. The output's pixel buffer comes
// from the request's allocation function when it has one (a malloc block
// the caller keeps between pages), else from malloc.
int CropDocument(const I3ipImageInfo* in, const _LINE* sides, double angle, const _I3IP_CROP_INFO* request,
                 I3ipImageInfo* out, double* xOffset, double* yOffset);

// Destination pixel (u, r) samples the source at (x0 + u cos a + r sin a,
// y0 - u sin a + r cos a) in 1/1024 pixel steps, a in degrees; samples whose
// integer part is the source's last column or row, or outside, are 0. The
// weights f and 255 - f darken flat areas slightly (255 gives 253). 1 when
// written, 0 for a missing or empty image.
int hx5Rotate12_Gray_New(const I3ipImageInfo* src, I3ipImageInfo* dst, double angle, double x0, double y0);
int hx5Rotate12_Color_New(const I3ipImageInfo* src, I3ipImageInfo* dst, double angle, double x0, double y0);

// The axis-parallel box around the four sides, copied without rotation: 0 or 34.
int CropOuterFrame(const I3ipImageInfo* in, const _LINE* sides, I3ipImageInfo* out, double* x, double* y);
// A copy into a buffer from the request's allocation function.
int CropOnly(const I3ipImageInfo* in, const _I3IP_CROP_INFO* request, I3ipImageInfo* out);

// Mean colour of a frame of lines a few millimetres inside the border.
void GetEdgeColor(const I3ipImageInfo* img, uint8_t* color);
// Paints bands of about 0.7 mm along the border.
void FillEdgeForDeskew(I3ipImageInfo* img, const uint8_t* color);
// Paints the whole image.
void SetGroundColor(I3ipImageInfo* img, const uint8_t* color);

}  // namespace deskew
