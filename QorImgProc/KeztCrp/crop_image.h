// Cutting a document out of a page: the bounding box of its four sides
// (ClipOuterFrame), and the rotation by its skew into the caller's output
// buffer (CropImg).
#pragma once

#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

// Allocates the bounding box of the four sides' corners as a copy of that part
// of the page (outside parts 0, or 0xFF under gbInv): 0, or -1 when memory runs
// out or the box does not fit an i32 image size. *x and *y receive the
// unrounded line-frame coordinates of the corners the box starts at.
int ClipOuterFrame(const _HX5IMG* src, const _STRTLINE sl[4], _HX5IMG* box, double* x, double* y);
// The same with whole-pixel corners: *x = left column, *y = -top row.
int ClipOuterFrame(const _HX5IMG* src, const _STRTLINE sl[4], _HX5IMG* box, int* x, int* y);

// Turns the working image (8 or 24 bits) by `skew` (radians, clockwise
// positive) and cuts the document into the output the parameters' callback
// allocates; a 1-bit input (`wasBitonal`) gets a 1-bit output. 0; 0x8101
// when the rotation refuses; -1; -2 for an output record that fails its check;
// or the callback's non-zero result.
int CropImg(const _HX5IMG* work, const _STRTLINE sl[4], double skew, int wasBitonal,
            const KEZT_CRP_S_CRPALL* param, KEZT_S_IMAGEINFO_EX* out, void* user);

constexpr int kRotationRefused = 0x8101;

}  // namespace keztcrp
