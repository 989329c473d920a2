// The document's sides on the analysis image: edge points, the Hough step,
// virtual sides for missing ones and one second attempt at a threshold
// computed from the page's own noise.
#pragma once

#include <stdint.h>

#include "QorKeztCtl/kezt_exports.h"
#include "deskew_types.h"
#include "records/i3ip_image_info.h"

// 0 when the library loads. 1: one attempt only; another non-zero value: a
// second attempt that does not keep the first result (and a best-rectangle
// step in the entry).
KEZT_EXPORT int32_t gpastmode;

namespace deskew {

// Lines (order as the steps leave it), the skew angle in radians, the count
// of sides found and, when edgeLists is not null, the edge points of the
// last attempt with the mark -1. 0, 54 (no usable sides) or 34 (memory).
int GetDocumentPosition(const I3ipImageInfo* img, unsigned* profile, int* gradient, int diagonal, _LINE* lines,
                        double* angle, int* count, EXT_CROP_INFO ext, EdgeList* edgeLists);

// The second attempt's edge threshold from the 9 x 9 blocks of the first
// nine rows: 0, or 34.
int CalcThresholdForRetry(const I3ipImageInfo* img, int* threshold);

// Moves the steep sides of a second attempt's virtual result to the ends of
// the top and bottom edge points: 0 (count and *countOut 4) or 54.
int GetEnhancedVirtualLines(_LINE* lines, PointList* lists, int k, int& count, int* countOut);

void RemoveEdgesByDistanceFromLine(PointList& list, _LINE line, int k);
void RemoveEdgesByOtherEdges(PointList& list, const int& k);

}  // namespace deskew
