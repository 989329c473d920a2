// Position of documents that do not fit the four-straight-sides model: the
// smallest rectangle around every edge point, in a frame turned by the skew
// of the strongest side, and the operations it needs.
#pragma once

#include <stdint.h>

#include "edge_search.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace hx5crppr {

// 2 mm in pixels at the points' resolution, set by the position cores.
extern int gnDistTh;

// Appends a copy of every source point, in order.
void CopyEdges(const PointList* source, PointList* destination);
// Drops the points lying on neither of their own sides (left/right for H,
// lower/upper for V), counting those of them that lie on one of the others.
void RmvBadEdge_NV(PointList* h, PointList* v, const _STRTLINE* lines, int* countH, int* countV);
// The page is longer than any supported document, or more than a third of
// the points of either list lie on no side.
bool IsOddDoc(const _HX5IMG* analysis, const PointList* hCopy, const PointList* h, const PointList* vCopy,
              const PointList* v, int countH, int countV, int64_t series, double sensorY);
// Writes the position: the bounding rectangle of both lists, turned upright
// by the strongest line's skew when n > 0. Both lists are changed.
void GetDocPosForOddDoc(const _HX5IMG* page, const _HX5IMG* analysis, PointList* first, PointList* second,
                        _STRTLINE* lines, int n, double skew, _HX5DOCPOS* position, const _HX5GDPINFO* request);
// The four axis-parallel sides around both lists (left, lower, right, upper),
// scaled; series 7 and 8 ignore points near the side columns for x.
void SetCircumscribedRect(const PointList* a, const PointList* b, _STRTLINE* lines, double scale, int width,
                          int64_t series, int64_t side);
// Turns every point (x, row) of both lists by `angle` degrees in the line
// frame.
void RotateEdges(PointList* a, PointList* b, double angle);
// Turns a line-frame point.
void RotatePoint(tagPOINT* p, double angle);
// The skew a side line stands for, in degrees; steep and flat sides of one
// document agree.
void GetDskwAngle_NV(_STRTLINE line, double* skew);

}  // namespace hx5crppr
