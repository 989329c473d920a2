/*
 * Judges whether edge points fit a four-sided sheet and, for those that do not, fits a rectangle
 * around them. The caller copies both lists first, then filters the originals against the four
 * lines, because the verdict compares what was kept with the size of the copies. The rectangle is
 * found by turning the points upright, taking their extremes, intersecting the four resulting
 * sides and turning the corners back. Near reads the shared gnDistTh, so that must be set before
 * the filtering.
 */
#include "odd_document.h"

#include <math.h>

#include <algorithm>
#include <climits>

#include "line_helpers.h"
#include "numeric/pi.h"
#include "numeric/round_half_away.h"

namespace hx5crppr {

int gnDistTh = 0;

namespace {

using dravo::kPiNineDigits;

// The distance is truncated before the comparison, so a threshold of 7 still accepts 7.9 pixels.
bool Near(const tagPOINT& p, const _STRTLINE& l) { return static_cast<int>(GetDistance_1(p, l)) <= gnDistTh; }

// Removes the points far from both own sides; returns how many of them lay
// near one of the other two.
int RemoveOffSide(PointList* points, const _STRTLINE& own1, const _STRTLINE& own2, const _STRTLINE& other1,
                  const _STRTLINE& other2) {
  int onOther = 0;
  for (auto it = points->begin(); it != points->end();) {
    if (!Near(*it, own1) && !Near(*it, own2)) {
      if (Near(*it, other1) || Near(*it, other2)) ++onOther;
      it = points->erase(it);
    } else {
      ++it;
    }
  }
  return onOther;
}

// Share of the points that were dropped and lay on no side; NaN for an empty
// copy, which never exceeds a third.
bool MostlyOffSide(const PointList* copy, const PointList* kept, int onOther) {
  // With 100 points copied, 55 kept and 10 on other sides, the share is 0.65 and the remaining
  // 0.35 exceeds a third; with 60 kept, 0.30 does not.
  const double share = static_cast<double>(onOther + static_cast<double>(kept->size())) /
                       static_cast<double>(static_cast<uint64_t>(copy->size()));
  return 1.0 - share > 1.0 / 3.0;
}

tagPOINT Turn(double x, double Y, double c, double s) {
  return tagPOINT{dravo::RoundHalfAway<int64_t>(x * c - Y * s), dravo::RoundHalfAway<int64_t>(Y * c + x * s)};
}

}  // namespace

void CopyEdges(const PointList* source, PointList* destination) {
  destination->insert(destination->end(), source->begin(), source->end());
}

void RmvBadEdge_NV(PointList* h, PointList* v, const _STRTLINE* lines, int* countH, int* countV) {
  // Sorting works on a local copy, so the caller's lines keep their order, strongest first, which
  // GetDocPosForOddDoc relies on.
  _STRTLINE sorted[4] = {lines[0], lines[1], lines[2], lines[3]};
  SortStraightLine(sorted);
  const _STRTLINE &left = sorted[kSideLeft], &lower = sorted[kSideBottom], &right = sorted[kSideRight],
                  &upper = sorted[kSideTop];
  *countH = RemoveOffSide(h, left, right, lower, upper);
  *countV = RemoveOffSide(v, lower, upper, left, right);
}

bool IsOddDoc(const _HX5IMG* analysis, const PointList* hCopy, const PointList* h, const PointList* vCopy,
              const PointList* v, int countH, int countV, int64_t series, double sensorY) {
  const double longest = (series == 12 || series == 5) ? 431.8 : 355.6;
  // With the sensor at 10 mm and the shorter limit, the bound is (20 + 355.6) * 1.03 = 386.9 mm,
  // which a 200 dpi page passes at 3047 rows.
  const double pageMm = analysis->nHeight * 25.4 / analysis->nYResolution;
  if ((2 * sensorY + longest) * 1.03 < pageMm) return true;
  if (MostlyOffSide(hCopy, h, countH)) return true;
  return MostlyOffSide(vCopy, v, countV);
}

void SetCircumscribedRect(const PointList* a, const PointList* b, _STRTLINE* lines, double scale, int width,
                          int64_t series, int64_t side) {
  bool window = true;
  int lo = 0, hi = width;
  // A page narrower than 15 columns keeps its full width as the limit, so hi does not turn
  // negative.
  const int inner = width - 15 < 0 ? width : width - 15;
  if (series == 7) {
    lo = 15;
    hi = inner;
  } else if (series == 8 && side == 0) {
    lo = 15;
  } else if (series == 8) {
    hi = inner;
  } else {
    window = false;
  }
  int xmin = INT_MAX, ymin = INT_MAX, xmax = -1, ymax = -1;
  for (const PointList* list : {a, b}) {
    for (const tagPOINT& p : *list) {
      const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
      // Both bounds are exclusive and concern x alone; a point in the margin still stretches the
      // rectangle vertically.
      if (!window || (lo < x && x < hi)) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
      }
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
  }
  // Rows become negative ordinates, so the largest row gives the lower side: rows 40 to 900 at
  // scale 2 put the upper side at -80 and the lower at -1800.
  lines[kSideLeft] = _STRTLINE{0.0, 0.0, 1, xmin * scale};
  lines[kSideBottom] = _STRTLINE{0.0, -ymax * scale, 0, 0.0};
  lines[kSideRight] = _STRTLINE{0.0, 0.0, 1, xmax * scale};
  lines[kSideTop] = _STRTLINE{0.0, -ymin * scale, 0, 0.0};
}

void RotateEdges(PointList* a, PointList* b, double angle) {
  const double r = angle * kPiNineDigits / 180.0, c = cos(r), s = sin(r);
  for (PointList* list : {a, b}) {
    for (tagPOINT& p : *list) {
      // The row is negated on the way into the line frame and again on the way back; without that
      // the points would turn the opposite way from RotatePoint.
      const tagPOINT t = Turn(static_cast<double>(p.x), -static_cast<double>(p.y), c, s);
      p = tagPOINT{t.x, -t.y};
    }
  }
}

void RotatePoint(tagPOINT* p, double angle) {
  const double r = angle * kPiNineDigits / 180.0;
  *p = Turn(static_cast<double>(p->x), static_cast<double>(p->y), cos(r), sin(r));
}

// A flat side of slope 0.1 gives -5.71 degrees, and so does the perpendicular steep side of slope
// -10, whose -84.29 degrees are measured from the vertical.
void GetDskwAngle_NV(_STRTLINE line, double* skew) {
  const double t = atan(line.dSlope);
  double d;
  if (t > 0.7853981635)
    d = 1.570796327 - t;
  else if (t <= -0.7853981635)
    d = -1.570796327 - t;
  else
    d = -t;
  *skew = d * 180 / kPiNineDigits;
}

void GetDocPosForOddDoc(const _HX5IMG* page, const _HX5IMG* analysis, PointList* first, PointList* second,
                        _STRTLINE* lines, int n, double, _HX5DOCPOS* position, const _HX5GDPINFO* request) {
  // Without an analysis image the points are taken to be in page pixels already; otherwise a 300
  // dpi page analysed at 100 dpi gives a scale of 3.
  const double scale = analysis ? static_cast<double>(page->nXResolution) / analysis->nXResolution : 1.0;
  const int width = analysis ? analysis->nWidth : page->nWidth;
  double theta = 0.0;
  if (n > 0) {
    // The skew must be read here, because SetCircumscribedRect overwrites all four lines,
    // including this one.
    GetDskwAngle_NV(lines[0], &theta);
    RotateEdges(first, second, theta);
  }
  SetCircumscribedRect(first, second, lines, scale, width, request->nScannerModel, request->nScanSide);
  // The corners run lower-left, lower-right, upper-right, upper-left. Turning them back after
  // scaling is valid because both operations are about the origin.
  GetXPoint(lines[0], lines[1], &position->pt[0]);
  GetXPoint(lines[1], lines[2], &position->pt[1]);
  GetXPoint(lines[2], lines[3], &position->pt[2]);
  GetXPoint(lines[3], lines[0], &position->pt[3]);
  if (n > 0)
    for (tagPOINT& corner : position->pt) RotatePoint(&corner, -theta);
  position->dSkew = theta;
}

}  // namespace hx5crppr
