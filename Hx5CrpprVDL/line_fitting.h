// Side lines from edge points by a Hough transform, and the pruning of left
// and right points that the top and bottom edges do not reach.
#pragma once

#include <vector>

#include "edge_points.h"
#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace vdl {

// Fits up to four side lines through both lists at once (Y-up frame, the
// strongest first) and the page's skew in degrees, positive for a page
// turned clockwise on the image. Fine mode steps 0.2 degree and checks the
// top line's strength (gbTopSLOK); coarse mode steps 1 degree. Lines and the
// skew are scaled by `scale` to another pixel scale. Reads gnRhDiff and
// g_bRecieptSize. The number of lines written (1 to 4), 0 when nothing is
// strong enough (nothing written), -2 out of memory. Points outside
// 0 <= x, y < maxDim are not counted.
int GetStraightLine(int maxDim, const PointList* vertical, const PointList* horizontal, double scale, int fine,
                    _STRTLINE* lines, double* skew);

namespace hough {

// One accumulator cell: votes, theta in tenths of a degree, rho in pixels.
struct Peak {
  int votes;
  int theta;
  int rho;
};

// The 384 strongest cells of the transform, strongest first, rho made
// non-negative (theta then in (-1800, 1800)). Empty when memory runs out.
std::vector<Peak> StrongestCells(int maxDim, const PointList* vertical, const PointList* horizontal, int fine);

}  // namespace hough

// Keeps a left point only where horizontal points lie within the two 5 mm
// windows to its right (and a right point with the two to its left); the
// horizontal list is left sorted by x descending. 0, or -4 when a list is
// empty or too few left or right points survive.
int RmvBadEdge2(const _HX5IMG* img, PointList* vertical, PointList* horizontal);

}  // namespace vdl
