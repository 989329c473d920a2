// Straight-line fitting of the built-in Hx5 cropper: a Hough transform over
// the side points, the strongest cells clustered into line candidates, and
// at most four sides picked (the strongest, one parallel, two perpendicular).
#pragma once

#include "edge_search.h"
#include "records/hx5_records.h"

namespace hx5crppr {

// Set by the document-position core per request.
extern int gnRhDiff;   // distance tolerance in pixels (a quarter inch)
extern int gn1inch;    // one inch in pixels
extern int gbTopSLOK;  // set to 1 when the top side is trusted (fine fits)

// Lines (the first n written) and the skew in degrees from the points of
// both lists: n (1 to 4), 0 when no cell has enough votes (nothing written),
// -2 for memory. size is the larger image dimension; every distance is
// multiplied by scale; fine selects 0.2-degree steps and the top-side check;
// relaxed lowers the minimum votes from 7 to 6.
int GetStraightLine(int size, const PointList* pointsA, const PointList* pointsB, double scale, int fine,
                    _STRTLINE* lines, double* skew, bool relaxed);

}  // namespace hx5crppr
