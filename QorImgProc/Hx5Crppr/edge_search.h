// Edge search of the built-in Hx5 cropper: points on the four sides of a
// document lying on the scanner background, found on rows and columns
// sampled every few millimetres (coarse pass) and then moved onto the
// brightness step across the fitted side lines (fine pass).
#pragma once

#include <stdint.h>

#include <list>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace hx5crppr {

using PointList = std::list<tagPOINT>;
using PositionList = std::list<int>;

// The per-request switches of the document-position core, process-wide as
// the core keeps them (its calls are serialised).
extern signed char gcEdgeBckLevel;  // -32, or -16 for some model series
extern int gn1500um;                // 1.5 mm in pixels, set by GetEdgeV2
extern int gbTatesujiJudge;         // the vertical-streak check of GetEdgeH

// The outermost one or two samples of a profile that depart from `level` by
// more than 6 and are steep (neighbours more than 4 apart).
void GetEdge(const uint8_t* profile, uint8_t level, const uint8_t* devProfile, uint8_t devLevel, int n,
             PositionList* positions);
// The same on one row against a reference row, candidates checked for
// vertical streaks when gbTatesujiJudge is set: 0 or -2.
int GetEdge(const _HX5IMG* image, const uint8_t* profile, const uint8_t* refMean, const uint8_t* refDev, int n,
            int channel, PositionList* positions, PositionList* rejectedForward, PositionList* rejectedBackward,
            int k);
// Column c is a true side when the columns 4 and 8 pixels further in show a
// top or bottom edge: 1 accept, 2 reject, -2 memory.
int is_point_edge(const _HX5IMG* image, const uint8_t* refDev, const uint8_t* refMean, int column, int channel,
                  PositionList* rejected, int k, int direction);
// The second series' column test: a bright sample counts only on a rising step.
void GetEdgeNV(const uint8_t* profile, uint8_t level, const uint8_t* devProfile, uint8_t devLevel, int n,
               PositionList* positions);

// Coarse passes: left and right points from rows, top and bottom points
// from columns: 0 or -2.
int GetEdgeH(const _HX5IMG* image, const uint8_t* refDev, const uint8_t* refMean, int coarse, PointList* points,
             bool secondSeries);
int GetEdgeV(const _HX5IMG* image, const uint8_t* refDev, const uint8_t* refMean, int coarse, PointList* points,
             bool secondSeries);

// Drops points whose cell of `cellMm` holds fewer than two (binned by column
// in the first list, by row in the second).
void RemoveNoiseEdge(const _HX5IMG* image, PointList* byColumn, PointList* byRow, double cellMm);
void RemoveNoiseEdgeH(PointList* points, int cell, int cells);
void RemoveNoiseEdgeV(PointList* points, int cell, int cells);

// Peak pickers on gradient profiles (three planes with colour).
bool GetEdgeFwd(const int* g, int n, int colour, int keepWeak, int* position, bool signedPeaks, bool restricted);
bool GetEdgeBck(const int* g, int n, int colour, int keepWeak, int* position, bool signedPeaks, bool restricted);

// Fine passes: every point onto the step across the nearer side line.
int GetEdgeH2(const _HX5IMG* image, PointList* points, _STRTLINE left, _STRTLINE right, bool signedPeaks,
              bool restricted);
int GetEdgeV2(const _HX5IMG* image, PointList* points, _STRTLINE top, _STRTLINE bottom, bool signedPeaks,
              int brightClass, bool restricted);

// A run of very bright samples (class 1 to 4; other classes never).
bool TooBright(const uint8_t* profile, int n, int colour, int brightClass);
// The mean of a 3 x 3 block of one channel from (x, y) right and down (up).
unsigned AveColor(const _HX5IMG* image, int x, int y, int channel, int upward);
// The column lies between the top side's two corners (sorted sides).
bool IsTopSnsEnb(const _STRTLINE* lines, unsigned column);

}  // namespace hx5crppr
