// Plane geometry of the built-in Hx5 cropper. Lines are _STRTLINE in the Hx5
// line frame (Y = minus the row); points are tagPOINT whose y is a row or a
// line-frame ordinate as each operation says.
#pragma once

#include "hx5geom/hx5_helpers.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace hx5crppr {

// Shared with the alternate cropper (common/hx5geom).
using hx5::SortXPoints;

// The corner triangle cut off by the image border: the apex (a document
// corner) and the border points towards its previous and next corner, rows.
struct _TRIAPEX {
  tagPOINT apex;
  tagPOINT first;
  tagPOINT second;
};

enum { kSideLeft = 0, kSideBottom = 1, kSideRight = 2, kSideTop = 3 };

// A line is steep when vertical or |slope| > 1.
bool IsSteep(const _STRTLINE& l);

// Intersection in the line frame, truncated toward zero and saturated.
void GetXPoint(_STRTLINE l1, _STRTLINE l2, tagPOINT* p);
// Distance of a point (y a row) from a line; squares in 64 bits.
double GetDistance_1(tagPOINT p, _STRTLINE l);
// The line through two line-frame points.
void GetSLfm2Points(tagPOINT p1, tagPOINT p2, _STRTLINE* l);
// Two steep and two other lines into left, bottom, right, top. Without
// exactly two steep lines a missing pick is a cleared line.
void SortStraightLine(_STRTLINE* lines);
// The four corners (line frame): on sorted sides lower-left, upper-left,
// lower-right, upper-right.
void GetAllXPoints4(const _STRTLINE* lines, tagPOINT* pts);
// Moves the four sides d pixels outwards; sorted sides and their corners.
void ExpandDocArea(_STRTLINE* lines, tagPOINT* pts, int d);
// The triangle of corner `which` (corners in corner order, rows) against the
// image border.
void GetTriApex(const _HX5IMG* image, const tagPOINT* corners, int which, _TRIAPEX* tri);
// Exactly one other side parallel to the first (n = 4), or fewer than three.
bool IsGoodRelation(const double* angles, int n);
// Snaps every angle (tenths) to the first one, a right angle or half a turn.
void GetRectTheta(double* angles, int n);

}  // namespace hx5crppr
