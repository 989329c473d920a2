// The skew search by trial rotation, point-to-line distances, and the moves
// of a side line onto its edge points. Lines are in the Y-up frame, points
// in image rows.
#pragma once

#include "edge_points.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// Four lines (left, bottom, right, top) through the outermost points at the
// trial angle of least total distance. Mode 1 tries 20 angles in 0.2-degree
// steps from *angle - 2.0; other modes 45 angles in 2-degree steps from
// -45.0. *angle counts counter-clockwise turns positive (the other way from
// GetStraightLine). 0, or -4 when a list is empty (nothing written).
int GetSkewAngle(const _HX5IMG* img, const PointList* vertical, const PointList* horizontal, int mode,
                 _STRTLINE* lines, double* angle);

// The leftmost, lowest, rightmost and highest points of the list as turned
// by the angle (ext: the points, rot: their turned coordinates). Always 0.
int GetEdgePnt(const PointList* list, tagPOINT* ext, tagPOINT* rot, double sinA, double cosA);

// Unsigned distance of an image point from a line.
double GetDistance(tagPOINT p, _STRTLINE line);

// Signed distance: negative on the document's side of the line of `side`.
int GetDistance2(tagPOINT p, _STRTLINE line, int side);

// Moves the line parallel to itself through the image point.
void MoveLineOnPnt(tagPOINT p, _STRTLINE* line);

// Pushes the side's line out onto the outermost point when at least five
// points of each list lie more than 5 mm outside and five more than an inch.
// Every point's mark gets its signed distance. 1 moved, 0 not.
int ModOutLine1(const _HX5IMG* img, PointList* vertical, PointList* horizontal, _STRTLINE* line, int side);

// Moves the line onto the 2 mm band of distances that holds most points.
// Every point's mark gets its distance. 0, or -2 out of memory.
int ModSkewLine1(const _HX5IMG* img, PointList* list, _STRTLINE* line);

}  // namespace vdl
