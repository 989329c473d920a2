// From a detected position (skew and four corners in the Y-up frame) to the
// rectangle that the crop cuts, in page rows, in one of four adjust modes.
#pragma once

#include <stdint.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

enum : int {
  HX5CRPPR_MOD_NORMAL = 0,     // inside the corners, deskewed
  HX5CRPPR_MOD_EXPAND = 1,     // around the corners, deskewed
  HX5CRPPR_MOD_NO_DESKEW = 2,  // upright bounding box, skew set to 0
  HX5CRPPR_MOD_OVERWRITE = 3,  // through the midpoints of opposite corners
};

struct CornerRect {
  int64_t left, top, right, bottom;
};

// The rectangle inside four sorted corners (upper-left, lower-left,
// lower-right, upper-right), or around them.
CornerRect InnerOrOuter(const tagPOINT* corners, bool inner);

// Turns four points about the origin by the angle in degrees (rows downward:
// a positive angle turns counter-clockwise on the page), each coordinate
// rounded half away from zero. Always 0.
int GetRotatePnt(tagPOINT* pts, double angle);

// Clamps four points into the image. Always 0.
int ModOuterImgPnt(const _HX5IMG* img, tagPOINT* pts);

// Negates y (Y-up frame to page rows) and adjusts the corners by the mode;
// with `check` a rectangle shorter than 20 mm along its top or left side
// gives -4 (the corners stay adjusted). Modes 0 and 1 with a skew leave the
// rectangle turned back into the page frame only with `check`.
int GetAdjustPos(const _HX5IMG* img, _HX5DOCPOS* pos, int mode, int check);
// The same on the skew and corners of any record that carries them.
int AdjustCorners(const _HX5IMG* img, double* skew, tagPOINT* corners, int mode, int check);

}  // namespace vdl
