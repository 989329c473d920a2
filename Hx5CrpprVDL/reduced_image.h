// Reduced analysis images (plain decimation) and the 180-degree turn of
// images, points, positions and per-document condition words.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// Keeps every stepX-th column and stepY-th row from 0, step = source
// resolution / target resolution. The caller fills mini's depth, colour
// order and target resolutions (0 means 100); the pixels are calloc'ed and
// the caller frees them. 0, -1 (target above the source), -2.
int GetMiniImg(const _HX5IMG* source, _HX5IMG* mini);

// 150 x 150 dpi to 100 x 100 dpi, keeping two of every three columns and rows
// (0, 1, 3, 4, ...). The caller fills mini's depth. 0, -1 (source not
// 150 x 150 dpi), -2.
int N7744_GetMiniImg(const _HX5IMG* source, _HX5IMG* mini);

// Turns an 8- or 24-bit image by 180 degrees in place; other depths stay.
void rotation180(_HX5IMG* image);

// Maps a point through the turn of an image of that size: mode 1 for the
// Y-up frame, any other mode for image rows.
void rotation180_pt(tagPOINT& point, const _HX5IMG* image, int mode);

// Maps the four corners and exchanges opposite ones, so the order stays
// upper-left, lower-left, lower-right, upper-right. The skew is kept.
void rotation180_pt4(_HX5DOCPOS* position, const _HX5IMG* image, int mode);

// Maps a found document's corners (Y-up frame) through the turn of the page
// they were found on. They lie on the document's edges, the left and top ones
// on its first pixel and the right and bottom ones just past its last, so
// they turn with the page's outline (x to width - x, rows to height - row),
// not as pixel indices: a document found turned then keeps its edges where
// one found unturned has them. Opposite corners are exchanged as in
// rotation180_pt4; the skew is kept.
void rotation180_edges4(_HX5DOCPOS* position, const _HX5IMG* image);

// A positive condition word gets bits 0/1 and 2/3 exchanged and every higher
// bit cleared; 0 and below stay.
void rotation180_CondFlag(int* condition);

}  // namespace vdl
