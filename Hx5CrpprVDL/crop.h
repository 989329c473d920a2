// Cutting the document out of the page: its geometry, the crop of an
// adjusted position (page rows) and the crop of a detected one (Y-up).
// Upright rectangles are copied row by row, turned ones resampled.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// The output geometry of the adjusted position: width along the top side,
// height along the left side, the input's depth and resolutions, region of
// the input. The pixel pointer is not touched. Always 0.
int GetCropPrm2(const _HX5IMG* in, _HX5IMG* out, const _HX5DOCPOS* pos);

// Crops an adjusted position (page rows) into the output. The mode word
// carries the adjust mode and the flags 0x10 (geometry only) and 0x20 (the
// output's buffer, bytes per line, height and width are the caller's), both
// cleared in the record. Mode 3 without 0x20 crops in place: the output
// shares the input's buffer. A buffer allocated here is calloc'ed and
// belongs to the caller (free). 0; -1 depth other than 8 or 24; -2 out of
// memory or a null caller's buffer; -4 smaller than 10 mm. On -2 and -4 the
// output's pixel pointer is null (the caller's with 0x20).
int CropImg2(const _HX5IMG* in, _HX5DOCPOS* crp, _HX5IMG* out);

// Adjusts a detected position (Y-up) by its whole mode word and crops it.
// 0; -1 depth other than 8 or 24; -2; -4 smaller than 20 mm.
int CropImg(const _HX5IMG* in, _HX5CRPINFO* crp, _HX5IMG* out);

}  // namespace vdl
