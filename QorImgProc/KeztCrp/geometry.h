// Line and rectangle geometry of the classic cropper (see side_lines.h for the
// frames). Pure functions apart from SetGrayZone, which reads gdblGrayZone.
#pragma once

#include <algorithm>
#include <list>

#include "numeric/pi.h"
#include "numeric/round_half_away.h"
#include "side_lines.h"

namespace keztcrp {

using dravo::kPiNineDigits;
constexpr double kHalfPi = 1.570796327;
constexpr double kQuarterPi = 0.7853981635;

// Coordinates are rounded half away from zero, saturating at the target
// type's limits (far crossings of nearly parallel lines stay defined).
using dravo::RoundHalfAwaySaturating;

// A far crossing's coordinate kept within +-2^28, so that a profile range built
// from it (plus margins) stays inside int.
inline int BoundedCoordinate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 28), 1 << 28)); }

// Multiplies the four sides' offsets (x of a vertical side, the intercept of
// the others) by f: sides found on a reduced image carried to the page.
void ScaleLines(_STRTLINE* sl, double f);

// Steep: vertical or |slope| > 1 (left and right sides); flat otherwise.
inline bool IsSteep(const _STRTLINE& l) { return l.bVertical || l.dSlope > 1.0 || l.dSlope < -1.0; }
inline bool IsHorizontal(const _STRTLINE& l) { return !l.bVertical && l.dSlope == 0; }

// Crossing of two lines, line frame. Parallel lines give a far point clamped to
// the 32-bit range; callers never rely on it.
void GetXPt(_STRTLINE a, _STRTLINE b, tagPOINT* out);
void GetXPt(_STRTLINE a, _STRTLINE b, _ACCPT* out);

// The line through two points, taken as they come.
void GetSLfm2Pts(tagPOINT p1, tagPOINT p2, _STRTLINE* out);

// Four image-frame points to top-left, bottom-left, bottom-right, top-right.
void SortXPts(tagPOINT pts[4]);
// Four lines to left, bottom, right, top.
void SortSLs(_STRTLINE sl[4]);
// Replaces four fitted sides by a rectangle that keeps sl[0] and encloses the
// four corners; ordered left, bottom, right, top.
void MakeRect(_STRTLINE sl[4]);
// conv[i] = the index in src of the side that became rect[i].
void MakeConvList(const _STRTLINE src[4], const _STRTLINE rect[4], int conv[4]);
// conv[i] = the first index in b equal to a[i], 4 when none is.
void MakeConvList(const tagPOINT a[4], const tagPOINT b[4], int conv[4]);
// The corners of sl[0] and its opposite side with the other two (line frame);
// untouched when sl[0] has no partner of its kind.
void GetAllXPts4(const _STRTLINE sl[4], tagPOINT pts[4]);
// Distance of an image-frame point from a line.
double GetDistance(tagPOINT p, _STRTLINE l);
// Distance of two points in whole pixels, rounded half up.
int GetDistance(tagPOINT a, tagPOINT b);
// Moves four sides into a frame whose origin is (nX, nY) of the line frame;
// a sloped side's intercept is cut to a whole number on the way.
void CrrctSLs(_STRTLINE sl[4], int nX, int nY);
// The same with real shifts (no cut).
void CrrctSLs(_STRTLINE sl[4], double dX, double dY);

// The four border strips of an image, gdblGrayZone wide.
void SetGrayZone(int width, int height, tagRECT rc[4]);
int IsPtInGrayZone(tagPOINT p, const tagRECT rc[4]);
// 1 when a line-frame point lies inside four sides (left, bottom, right, top).
int PtInSkewRect(const _STRTLINE sl[4], tagPOINT p);
int ArePtsNghbr(tagPOINT a, tagPOINT b, double tolerance);
// Stable sort by x (bByX) or y, ascending or descending.
void SortPtList(std::list<tagPOINT>& pts, int bByX, int bAscending);

// x = x, and y = slope * x + intercept.
_STRTLINE VerticalLine(double x);
_STRTLINE SlopedLine(double slope, double intercept);
// A line with slope m through c (line frame).
_STRTLINE LineThrough(tagPOINT c, double slope);

}  // namespace keztcrp
