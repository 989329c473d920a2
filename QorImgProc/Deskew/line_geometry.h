// Line and edge geometry of the deskew-and-crop engine: lines through two
// points, intersections, distances, angle tests, side and corner order, and
// moving lines and edge lists between the analysis image and the page.
#pragma once

#include "deskew_types.h"

namespace deskew {

void GetLineFromTwoPoints(tagPOINT p1, tagPOINT p2, _LINE* out);
void GetLineFromTwoPoints(_EDGE p1, _EDGE p2, _LINE* out);

// Intersection as (x, Y) in the line frame, rounded half away from zero and
// saturated; callers negate Y to get a row. The edge form leaves nFlag.
void GetVertex(_LINE l1, _LINE l2, tagPOINT* out);
void GetVertex(_LINE l1, _LINE l2, _EDGE* out);

// Distance of a point from a line. For a slanted line it is the distance to
// the rounded foot point, so a point on the line can be up to ~0.7 away.
double GetDistance_New(tagPOINT p, const _LINE& l);
double GetDistance_New(_EDGE p, const _LINE& l);
double GetDistance_New(tagPOINT p, tagPOINT q);
double GetDistance_New(_EDGE p, _EDGE q);

bool IsEqual(double a, double b);
bool IsSamePoint(tagPOINT p, tagPOINT q);
bool IsSamePoint(_EDGE p, _EDGE q);
// One of the eight neighbours; a point is not its own neighbour. Inline: the
// edge lists' walks ask it of every pair they pass.
inline bool IsNeighbor(_EDGE p, _EDGE q) {
  const int64_t dx = static_cast<int64_t>(p.x) - q.x, dy = static_cast<int64_t>(p.y) - q.y;
  return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && (dx != 0 || dy != 0);
}

// t in tenths of a degree: about a quarter or three quarters of a turn.
bool IsOrthogonal_New(double t);
// Two angles in radians more than pi/4 apart.
bool IsOrthogonal_New(double a, double b);
// Leans at least one degree from both axes.
bool IsBigSkew(const _LINE& l);
// Either pair of opposite sides farther apart than 14 inches (17 with
// b17) plus 3 per cent.
bool IsLongPage(const _LINE* lines, int dpi, bool b17);
// The corner lies more than 40 mm from the line; d is pixels per mm.
bool IsTooDeep(_LINE l, tagPOINT p, double d);

// The turn in radians that brings the line onto its nearest axis.
double GetDeskewAngle(const _LINE& l);

// Four lines into the order left, bottom, right, top.
void SortLines(_LINE* lines);
// Four points into the order upper-left, lower-left, lower-right, upper-right.
void SortPoints(tagPOINT* pts);

// Re-expresses the first n lines in a frame whose origin is the old
// line-frame point (dx, dY).
void ShiftLines(_LINE* lines, int n, double dx, double dY);
// Divides the positions of the first n lines by s.
void ScaleLines(_LINE* lines, int n, double s);
// Subtracts the rounded offsets from every point of the first n lists;
// dy is in rows.
void ShiftEdges(EdgeList* lists, int n, double dx, double dy);
void ShiftEdges(PointList* lists, int n, double dx, double dy);
// Divides every point of the four lists by s; after an enlargement (s > 1)
// repeated points go, after a reduction points are filled in between and
// at the corners. n is not consulted.
void ScaleEdges(EdgeList* lists, int n, double s);
// Divides the points of the first n lists by s, nothing more.
void ScaleEdges(PointList* lists, int n, double s);

}  // namespace deskew
