/*
 * Handles side lines and corners as plane geometry: it intersects lines, sorts four sides, moves
 * them outward and finds where the sides at a corner cross the image border. Lines use a y axis
 * that grows upward while image rows grow downward, so functions that take image points negate the
 * rows first. ExpandDocArea depends on the side order from SortStraightLine and rebuilds the
 * corners with GetAllXPoints4. The last two functions work on angles in tenths of a degree.
 */
#include "line_helpers.h"

#include <math.h>

#include <utility>

#include "numeric/round_half_away.h"

namespace hx5crppr {
namespace {

using dravo::TruncSaturating;

tagPOINT Point(double x, double Y) { return tagPOINT{TruncSaturating<int64_t>(x), TruncSaturating<int64_t>(Y)}; }

// All zeros describes the level line y = 0, which is the image's top row.
const _STRTLINE kCleared{};

}  // namespace

// A slope of exactly 1 or -1 still counts as flat.
bool IsSteep(const _STRTLINE& l) { return l.bVertical != 0 || fabs(l.dSlope) > 1.0; }

// The lines must cross, as parallel ones are not detected. Vertical lines are handled apart
// because their position is in dX and not in the slope and intercept.
void GetXPoint(_STRTLINE l1, _STRTLINE l2, tagPOINT* p) {
  if (l1.bVertical) {
    *p = Point(l1.dX, l2.dSlope * l1.dX + l2.dIntercept);
  } else if (l1.dSlope != 0) {
    if (l2.bVertical) {
      *p = Point(l2.dX, l1.dIntercept + l1.dSlope * l2.dX);
    } else {
      // For y = 2x + 1 and y = -x + 4 this gives x = 3 / 3 = 1, and the second line then gives y =
      // 3.
      const double x = (l2.dIntercept - l1.dIntercept) / (l1.dSlope - l2.dSlope);
      *p = Point(x, x * l2.dSlope + l2.dIntercept);
    }
  } else if (l2.bVertical) {
    *p = Point(l2.dX, l1.dIntercept);
  } else {
    *p = Point((l1.dIntercept - l2.dIntercept) / l2.dSlope, l1.dIntercept);
  }
}

double GetDistance_1(tagPOINT p, _STRTLINE l) {
  const double x = static_cast<double>(p.x), Y = -static_cast<double>(p.y);
  if (l.bVertical) return fabs(x - l.dX);
  if (l.dSlope == 0) return fabs(Y - l.dIntercept);
  // Drops a perpendicular onto the line and measures to its foot. The foot is held in whole
  // pixels, so the distance to a slanted line is approximate.
  _STRTLINE perpendicular{};
  perpendicular.dSlope = -1.0 / l.dSlope;
  perpendicular.dIntercept = Y - perpendicular.dSlope * x;
  tagPOINT q;
  GetXPoint(l, perpendicular, &q);
  const int64_t dx = TruncSaturating<int32_t>(x - static_cast<double>(q.x));
  const int64_t dy = TruncSaturating<int32_t>(Y - static_cast<double>(q.y));
  return sqrt(static_cast<double>(dx * dx) + static_cast<double>(dy * dy));
}

// The rows are used as given, so the caller must negate them first if the line is to meet others
// in the upward system. Two equal points give a vertical line.
void GetSLfm2Points(tagPOINT p1, tagPOINT p2, _STRTLINE* l) {
  *l = _STRTLINE{};
  if (p1.x == p2.x) {
    l->bVertical = 1;
    l->dX = static_cast<double>(p1.x);
    return;
  }
  l->dSlope = static_cast<double>(p1.y - p2.y) / static_cast<double>(p1.x - p2.x);
  l->dIntercept = static_cast<double>(p1.y) - l->dSlope * static_cast<double>(p1.x);
}

void SortStraightLine(_STRTLINE* lines) {
  int steep[2] = {-1, -1}, other[2] = {-1, -1};
  // Only the first two steep lines are taken; a third would be treated as one of the flat pair.
  for (int i = 0, n = 0; i < 4 && n < 2; ++i)
    if (IsSteep(lines[i])) steep[n++] = i;
  for (int i = 0, n = 0; i < 4 && n < 2; ++i)
    if (i != steep[0] && i != steep[1]) other[n++] = i;
  auto line = [&](int index) { return index >= 0 ? lines[index] : kCleared; };
  const _STRTLINE s1 = line(steep[0]), s2 = line(steep[1]), t1 = line(other[0]), t2 = line(other[1]);
  const bool t1Lower = t1.dIntercept < t2.dIntercept;
  tagPOINT c1, c2;
  // Steep lines are ordered by where they cross the top row, flat ones by their height at column
  // 0, where the smaller intercept is the lower side.
  GetXPoint(s1, kCleared, &c1);
  GetXPoint(s2, kCleared, &c2);
  const bool s1Left = c1.x <= c2.x;
  lines[kSideLeft] = s1Left ? s1 : s2;
  lines[kSideRight] = s1Left ? s2 : s1;
  lines[kSideBottom] = t1Lower ? t1 : t2;
  lines[kSideTop] = t1Lower ? t2 : t1;
}

void GetAllXPoints4(const _STRTLINE* lines, tagPOINT* pts) {
  const bool steep0 = IsSteep(lines[0]);
  int partner = -1;
  for (int i = 1; i < 4 && partner < 0; ++i)
    if (IsSteep(lines[i]) == steep0) partner = i;
  if (partner < 0) return;
  int rest[2], n = 0;
  for (int i = 1; i < 4; ++i)
    if (i != partner) rest[n++] = i;
  GetXPoint(lines[0], lines[rest[0]], &pts[0]);
  GetXPoint(lines[0], lines[rest[1]], &pts[1]);
  GetXPoint(lines[partner], lines[rest[0]], &pts[2]);
  GetXPoint(lines[partner], lines[rest[1]], &pts[3]);
}

void ExpandDocArea(_STRTLINE* lines, tagPOINT* pts, int d) {
  _STRTLINE moved[4] = {lines[0], lines[1], lines[2], lines[3]};
  SortStraightLine(moved);
  for (int side = 0; side < 4; ++side) {
    _STRTLINE& l = moved[side];
    const bool outwardIsUp = side == kSideRight || side == kSideTop;  // vertical or flat: + d
    if (l.bVertical) {
      l.dX += outwardIsUp ? d : -d;
    } else if (l.dSlope == 0) {
      l.dIntercept += outwardIsUp ? d : -d;
    } else {
      // The intercept has to move farther than the line itself: at slope 1 and d = 10 it shifts by
      // 14.14.
      const double t = d / cos(atan(l.dSlope));
      switch (side) {
        case kSideLeft: l.dIntercept += l.dSlope > 0 ? t : -t; break;
        // Moving a rising line to the left raises its intercept and moving a falling one lowers
        // it; the right side is the mirror case.
        case kSideBottom: l.dIntercept -= t; break;
        case kSideRight: l.dIntercept += l.dSlope > 0 ? -t : t; break;
        default: l.dIntercept += t; break;
      }
    }
  }
  GetAllXPoints4(moved, pts);
  // The caller's lines come back in sorted side order, not in the order passed in.
  for (int i = 0; i < 4; ++i) lines[i] = moved[i];
}

void GetTriApex(const _HX5IMG* image, const tagPOINT* corners, int which, _TRIAPEX* tri) {
  tagPOINT c[4];
  for (int i = 0; i < 4; ++i) c[i] = tagPOINT{corners[i].x, -corners[i].y};
  // Corner order: upper-left, lower-left, lower-right, upper-right.
  static const int kNeighbours[4][2] = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
  const int apex = which >= 0 && which <= 2 ? which : 3;
  const tagPOINT a = c[apex];
  const int64_t lastColumn = image->nWidth - 1, lastRow = image->nHeight - 1;
  _STRTLINE border{};
  const bool leftSide = apex == 0 || apex == 1;
  // A corner beyond the side column is cut at that column, even if it also lies above or below the
  // image. An upper-left corner at (-10, -5) therefore uses column 0; otherwise the top or bottom
  // row is the border.
  const bool outside = leftSide ? a.x < 0 : a.x >= image->nWidth;
  if (outside) {
    border.bVertical = 1;
    border.dX = leftSide ? 0.0 : static_cast<double>(lastColumn);
  } else {
    const bool topSide = apex == 0 || apex == 3;
    border.dIntercept = topSide ? 0.0 : -static_cast<double>(lastRow);
  }
  _STRTLINE toFirst, toSecond;
  GetSLfm2Points(a, c[kNeighbours[apex][0]], &toFirst);
  GetSLfm2Points(a, c[kNeighbours[apex][1]], &toSecond);
  tri->apex = a;
  GetXPoint(border, toFirst, &tri->first);
  GetXPoint(border, toSecond, &tri->second);
  // Turns the results back into image rows, undoing the negation at the start.
  for (tagPOINT* p : {&tri->apex, &tri->first, &tri->second}) p->y = -p->y;
}

bool IsGoodRelation(const double* angles, int n) {
  if (n < 2) return true;
  const double a = angles[0], turned = a >= 0 ? a - 1800 : a + 1800;
  int count = 1;
  // The comparison is exact, so the angles need to be snapped first, as GetRectTheta does. The
  // angles 10, 910, 10, 910 give a count of 2 and pass; three equal ones out of four do not.
  for (int i = 1; i < n; ++i)
    if (angles[i] == a || angles[i] == turned) ++count;
  return n == 4 ? count == 2 : count < 3;
}

// Snaps each angle to the first one or to a quarter or half turn from it. With 12 first, 905
// becomes 912 and 1795 becomes 1812. Differences from 100 to 1700 all count as a quarter turn.
void GetRectTheta(double* angles, int n) {
  if (n <= 1) return;
  const double a = angles[0];
  for (int i = 1; i < n; ++i) {
    const double d = fabs(angles[i] - a);
    if (d < 100) {
      angles[i] = a;
    } else if (d > 1700) {
      angles[i] = a < angles[i] ? a + 1800 : a - 1800;
    } else {
      angles[i] = a < angles[i] ? a + 900 : a - 900;
    }
  }
}

}  // namespace hx5crppr
