// The Hough step of the document position: edge points vote for the lines
// through them, the 384 strongest cells are grouped into at most eight line
// groups, and up to four document sides are picked.
//
// A line's normal form is (rho, theta): x * cos(theta) - y * sin(theta) =
// rho, theta in tenths of a degree, rho in pixels.
#pragma once

#include <stdint.h>

#include "deskew_types.h"

namespace deskew {

constexpr int kHoughAngles = 900;  // 0.2-degree steps over half a turn
constexpr int kHoughPeaks = 384;
constexpr int kMinPeakVotes = 10;

struct _HOUGH_XFORM_DATA {
  int32_t nCount;             // capacity: 384
  int32_t* pnVotes;           // descending
  int32_t* pnTheta;           // tenths of a degree
  int32_t* pnRho;             // pixels
  uint8_t* pbyAccumulator;    // 2 * D rows of 900 cells, only until the peaks are taken
};

// Every point votes once per angle step; cells saturate at 255. `offset` is
// D: row rho + D holds distance rho, for rho from -D to D - 1.
void Vote(const PointList& list, int offset, uint8_t* accumulator);

// The strongest cells of the 2 * diagonal rows into the descending lists of
// `peaks` (nCount entries, zero-filled), cell by cell in row order.
void TakePeaks(const uint8_t* accumulator, int diagonal, _HOUGH_XFORM_DATA* peaks);

// The four lists' votes (Vote, with `diagonal` as offset) and their peaks
// (TakePeaks) into `peaks` (nCount entries, zero-filled), through a kept
// accumulator of which only the cells votes can reach are cleared and read:
// 0, or 34 when no accumulator can be had.
int TakeVotedPeaks(const PointList* lists, int diagonal, _HOUGH_XFORM_DATA* peaks);

// Groups the peaks and picks up to four sides: slot 0 the strongest group,
// then one parallel side and two orthogonal ones. Returns the sides picked.
int Make8Groups(const _HOUGH_XFORM_DATA* peaks, double pixelsPerMm, double* distances, double* angles);

// A line through the image's origin along one of its axes.
bool IsAlmostAxis(int rho, int theta);
bool IsSameClass(int rho1, int rho2, int tolerance, int angleDiff, int angleTolerance);

// Mean deviation of the angles (tenths) from their nearest axis, in degrees.
double GetAveragedDeskewAngle(const double* angles, int count);

void Get4LinesFromRhoTheta(const double* distances, const double* angles, int count, _LINE* lines);

// Moves the side whose angle agrees best with the others to the front: 0,
// or 34 when its work matrix cannot be allocated (order unchanged).
int ExamineLineOrder(_LINE* lines, int count, const double* angles);

// The whole step on the four point lists: lines, count of sides (0 to 4)
// and the provisional angle in degrees. 0, 54 (no side) or 34 (memory).
int HoughXform(const PointList* lists, int diagonal, int pixelsPerMm, _LINE* lines, int* count,
               double* angleDegrees);

}  // namespace deskew
