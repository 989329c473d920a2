// Document position of the built-in Hx5 cropper: the four sides, corners and
// skew of a document lying on a white scanner background.
#pragma once

#include <stdint.h>

#include "hx5crppr_exports.h"
#include "hx5geom/hx5_helpers.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace hx5crppr {

// Per-model switches, set by GetDocPos at every call.
extern int gbTopShadow;  // 1 while the page is flipped for the detection
extern int gbOVSJudge;   // check the upper side against the sensor row


// The detection for one page: 0 with the position written (corners sorted
// upper-left, lower-left, lower-right, upper-right, line frame), -9 with the
// position written too, else a negative code and nothing written. The page
// is flipped and flipped back for some model series.
int GetDocPos(_HX5IMG* page, const _HX5GDPINFO* info, _HX5DOCPOS* position);
// The cores: most series, and the second series (3, 4, 7).
int _GetDocPos(const _HX5IMG* page, const _HX5GDPINFO* info, int topShadow, _HX5DOCPOS* position);
int _GetDocPos_NV(const _HX5IMG* page, const _HX5GDPINFO* info, int topShadow, _HX5DOCPOS* position);

// A steep side (vertical or |slope| > 1).
bool IsTatesen(const _STRTLINE& line);
// A flat side in the lower half of an image `height` rows high.
bool IsSitasen(const _STRTLINE& line, int height);
// The lines through a line-frame point perpendicular and parallel to a line
// (shared with the alternate cropper, common/hx5geom).
using hx5::GetOrthogonalLine;
using hx5::GetParallelLine;

// Upside-down flip in place; false (image unchanged) when the row buffer
// cannot be allocated.
bool n944_conv_img(_HX5IMG* image);
// A point, line or skew found on the flipped page, for the unflipped one.
void n944_conv_point(tagPOINT& point, const _HX5IMG* image);
void n944_conv_line(_STRTLINE& line, const _HX5IMG* image);
void n944_conv_skew(double* skew);

}  // namespace hx5crppr
