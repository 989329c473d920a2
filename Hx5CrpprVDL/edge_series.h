// Edge-point scanners of the N7744 and Nurvio device series, whose pages can
// carry streaks in the background: an edge is a gradient step of the 5 x 5
// mean profile that differs from the top reference row, corrected first by
// the gradient the streak leaves in the border profiles at the same place.
// The scans honour the image's region and start on a multiple of the step.
#pragma once

#include "edge_points.h"
#include "edge_profiles.h"
#include "records/kezt_records.h"

namespace vdl {

// Border profiles, one plane per channel: top = row 2 and bottom =
// row height - 3 (width samples a plane), left = column 2 and right =
// column width - 3 (height samples a plane).
struct BorderProfiles {
  const unsigned char* top;
  const unsigned char* bottom;
  const unsigned char* left;
  const unsigned char* right;
};

// The rows (or columns) a sweep visits, as the scanners step through the
// image's region: first, exclusive end and step.
struct SweepSpan {
  int first;
  int end;
  int step;
};
SweepSpan SweepRows(const _HX5IMG& img, int coarse);
SweepSpan SweepColumns(const _HX5IMG& img, int coarse);

void N7744_MakeStdData(const _HX5IMG* img, unsigned char* top, unsigned char* bottom, unsigned char* left,
                       unsigned char* right);

// Column profiles at column max(x1, 2) and at x2 (width - 3 when x2 is not
// below width - 2).
void Nurvio_MakeStdData(const _HX5IMG* img, int x1, int x2, unsigned char* out1, unsigned char* out2);

// lo above row y1, hi from y2, a straight ramp between.
int Nurvio_AdjustTopThreshold(int y, int lo, int hi, int y1, int y2);

// Per-channel planes of one column scan: the column's profile, the two
// streak references, and the reference row's sample at that column.
struct ColumnPlanes {
  const unsigned char* column[3];
  const unsigned char* streakA[3];
  const unsigned char* streakB[3];
  unsigned char reference[3];
};

// 1 when a channel shows an edge at row y: the horizontal-streak-corrected
// gradient above the threshold and the sample at least 7 from the reference.
int N7744_IsEdgeV(const _HX5IMG* img, const ColumnPlanes& planes, int channels, int y, int threshold);

// Top and bottom rows of column x inside the region (0 = none).
void N7744_GetEdgeVSub(const _HX5IMG* img, const unsigned char* top, const unsigned char* streakA,
                       const unsigned char* streakB, unsigned char* work, int x, int* topY, int* bottomY, int ramp,
                       int longRamp);

// Top (side 3) and bottom (side 1) points of the sampled columns; a column
// whose bottom is missing or within 2 mm of its top gets mark 1. 0 or -2.
int N7744_GetEdgeV(const _HX5IMG* img, const BorderProfiles& border, int workSize, int coarse, PointList* list,
                   int ramp);
int Nurvio_GetEdgeV(const _HX5IMG* img, const BorderProfiles& border, const unsigned char* out1,
                    const unsigned char* out2, int workSize, int coarse, int xMin, int xMax, PointList* list,
                    int ramp, int longRamp);

// The vertical-streak correction of a row gradient within 5 mm of the left
// or right border (50 % of the top and bottom rows' gradient, capped at 8).
int N7744_RmvEdgeHImg(const _HX5IMG* img, int* gradient, int topGradient, int bottomGradient, int x);

// 1 a side edge, 2 not (a streak, recorded, or a column too near the border).
int N7744_IsPointEdge(_HX5IMG* img, const BorderProfiles& border, unsigned char* work, int x, PositionList* streaks,
                      int k, int dir);

// Left and right columns of row y inside the region (0 = none).
void N7744_GetEdgeHSub(_HX5IMG* img, const BorderProfiles& border, unsigned char* rowWork, unsigned char* colWork,
                       int y, int k, PositionList* leftStreaks, PositionList* rightStreaks, int* xLeft, int* xRight,
                       int strong);

// Left (side 0) and right (side 2) points of the sampled rows. 0 or -2.
int N7744_GetEdgeH(_HX5IMG* img, const BorderProfiles& border, int rowWorkSize, int colWorkSize, int coarse,
                   PointList* list, int strong);

// Removes border clusters and doubtful points of the top/bottom list outside
// the median left and right edges of the left/right list. Always 0.
int N7744_RmvEdgeV(const _HX5IMG* img, PointList* topBottom, const PointList* leftRight);

}  // namespace vdl
