// DeskewAndCropping: finds the document on one page side, cuts it out
// upright when asked, and finds and fills its torn edges.
#pragma once

#include <stdint.h>

#include "QorKeztCtl/kezt_exports.h"
#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Where the document lies, in input coordinates: the sides (side order) and
// the turn in radians that makes it upright.
struct DocumentGeometry {
  _LINE lines[kSides];
  _LINE second[kSides];  // the second line set, when used
  bool secondUsed = false;
  double angle = 0;
  int count = 0;         // sides the position step found
  bool fill = false;     // torn edges to be filled
  EdgeList edges[kSides];
};

// Steps 1 to 9 of the entry: analysis, position, tabs, rectangle and the way
// back to input coordinates. 0, or the entry's result.
int LocateDocument(const I3ipImageInfo* in, _I3IP_CROP_INFO* request, int32_t* tornEdgeResult,
                   DocumentGeometry* geometry);

// 0, 34 (memory), 52 (below 50 dots per inch, a malformed request or image,
// or no sine table) or 54 (no usable sides, or a rotation refused). The
// output's pixels belong to the caller as soon as its pointer is set, also
// with 54. Writes no process-wide variable.
int DeskewAndCropping(I3ipImageInfo* in, _I3IP_CROP_INFO* request, I3ipImageInfo* out, int32_t* tornEdgeResult);

// The four lines (on the analysis image) are plausible document sides: each
// image corner lies within 40 mm of its paired side.
bool CheckDetectedLines(const I3ipImageInfo* img, const _LINE* lines, int count);

}  // namespace deskew

KEZT_EXPORT int32_t DeskewAndCropping(I3ipImageInfo* in, _I3IP_CROP_INFO* request, I3ipImageInfo* out,
                                     int32_t* tornEdgeResult);
