/*
 * Lines live in a frame whose Y points up, Y = -row, stored as slope and intercept or, when
 * vertical, as dX; points and edges stay in rows. Vertices, slanted point-to-line distances and
 * the side order all rest on Intersect, which works in the line frame, so going to or from a row
 * flips a sign. SortLines puts four lines into the kLeft, kBottom, kRight, kTop order that
 * IsLongPage reads, and ScaleEdges expects its lists in the same order.
 */
#include "line_geometry.h"

#include <math.h>

#include <iterator>
#include <utility>

#include "numeric/pi.h"
#include "numeric/round_half_away.h"

namespace deskew {

using dravo::RoundHalfAwaySaturating;
using dravo::TruncSaturating;

namespace {

using dravo::kPi;

template <typename Point, typename Int>
void LineThrough(const Point& p1, const Point& p2, _LINE* out) {
  *out = _LINE{};
  if (p1.x == p2.x) {
    out->bVertical = true;
    out->dX = static_cast<double>(p1.x);
    return;
  }
  // The numerator runs p2 - p1 and the denominator p1 - p2, which builds in Y = -row: (0, 0) to
  // (10, 5) gives 5 / -10 = -0.5, so at x = 10 the line is at Y = -5, row 5.
  const Int dy = static_cast<Int>(p2.y) - static_cast<Int>(p1.y);
  const Int dx = static_cast<Int>(p1.x) - static_cast<Int>(p2.x);
  out->dSlope = static_cast<double>(dy) / static_cast<double>(dx);
  out->dIntercept = -static_cast<double>(p1.y) - static_cast<double>(p1.x) * out->dSlope;
}

// The intersection before rounding, as (x, Y).
void Intersect(const _LINE& l1, const _LINE& l2, double* x, double* Y) {
  // A vertical line has no usable slope, so it is handled before any division. Parallel lines that
  // are not vertical divide by zero and give an infinity or NaN.
  if (l1.bVertical) {
    *x = l1.dX;
    *Y = l2.dSlope * l1.dX + l2.dIntercept;
  } else if (IsEqual(l1.dSlope, 0)) {
    if (l2.bVertical) {
      *x = l2.dX;
    } else {
      *x = (l1.dIntercept - l2.dIntercept) / l2.dSlope;
    }
    *Y = l1.dIntercept;
  } else if (l2.bVertical) {
    *x = l2.dX;
    *Y = l1.dSlope * l2.dX + l1.dIntercept;
  } else {
    *x = (l2.dIntercept - l1.dIntercept) / (l1.dSlope - l2.dSlope);
    *Y = l2.dSlope * *x + l2.dIntercept;
  }
}

// Vertical and flat lines are measured directly; for others a perpendicular through p is
// intersected with the line and the foot is rounded. For slope 1, intercept 0 and the point (3,
// 0), the foot (1.5, 1.5) becomes (2, 2), and the result is sqrt(1 + 4) = 2.24 instead of 2.12.
template <typename Point, typename Int>
double DistanceFromLine(const Point& p, const _LINE& l) {
  if (l.bVertical) return fabs(static_cast<double>(p.x) - l.dX);
  if (IsEqual(l.dSlope, 0)) return fabs(-static_cast<double>(p.y) - l.dIntercept);
  _LINE perpendicular{};
  perpendicular.dSlope = -1.0 / l.dSlope;
  perpendicular.dIntercept = -static_cast<double>(p.y) - static_cast<double>(p.x) * perpendicular.dSlope;
  double fx, fY;
  Intersect(l, perpendicular, &fx, &fY);
  const double dx = static_cast<double>(static_cast<Int>(p.x) - RoundHalfAwaySaturating<Int>(fx));
  const double dy = static_cast<double>(static_cast<Int>(p.y) + RoundHalfAwaySaturating<Int>(fY));
  return sqrt(dx * dx + dy * dy);
}

template <typename Point>
double DistanceBetween(const Point& p, const Point& q) {
  const double dx = static_cast<double>(p.x - q.x);
  const double dy = static_cast<double>(p.y - q.y);
  return sqrt(dx * dx + dy * dy);
}

bool IsSteep(const _LINE& l) { return l.bVertical || fabs(l.dSlope) > 1.0; }

_EDGE Midpoint(const _EDGE& p, const _EDGE& q, int32_t flag) {
  // The shift rounds toward minus infinity.
  return _EDGE{static_cast<int32_t>((static_cast<int64_t>(p.x) + q.x) >> 1),
               static_cast<int32_t>((static_cast<int64_t>(p.y) + q.y) >> 1), flag};
}

template <typename Int>
Int ScaleCoordinate(Int v, double s) {
  // Adding 0.5 before truncating rounds a quotient of zero or more to the nearest whole: 5 / 2 +
  // 0.5 = 3.
  return TruncSaturating<Int>(static_cast<double>(v) / s + 0.5);
}

}  // namespace

void GetLineFromTwoPoints(tagPOINT p1, tagPOINT p2, _LINE* out) { LineThrough<tagPOINT, int64_t>(p1, p2, out); }

void GetLineFromTwoPoints(_EDGE p1, _EDGE p2, _LINE* out) { LineThrough<_EDGE, int32_t>(p1, p2, out); }

void GetVertex(_LINE l1, _LINE l2, tagPOINT* out) {
  double x, Y;
  Intersect(l1, l2, &x, &Y);
  out->x = RoundHalfAwaySaturating<int64_t>(x);
  out->y = RoundHalfAwaySaturating<int64_t>(Y);
}

void GetVertex(_LINE l1, _LINE l2, _EDGE* out) {
  double x, Y;
  Intersect(l1, l2, &x, &Y);
  out->x = RoundHalfAwaySaturating<int32_t>(x);
  out->y = RoundHalfAwaySaturating<int32_t>(Y);
}

double GetDistance_New(tagPOINT p, const _LINE& l) { return DistanceFromLine<tagPOINT, int64_t>(p, l); }
double GetDistance_New(_EDGE p, const _LINE& l) { return DistanceFromLine<_EDGE, int32_t>(p, l); }
double GetDistance_New(tagPOINT p, tagPOINT q) { return DistanceBetween(p, q); }
double GetDistance_New(_EDGE p, _EDGE q) {
  return DistanceBetween(_EDGE{p.x, p.y, 0}, _EDGE{q.x, q.y, 0});
}

bool IsEqual(double a, double b) { return fabs(a - b) < 1e-10; }
bool IsSamePoint(tagPOINT p, tagPOINT q) { return p.x == q.x && p.y == q.y; }
bool IsSamePoint(_EDGE p, _EDGE q) { return p.x == q.x && p.y == q.y; }

// The ranges are half-open: 450 counts, 1350 does not. The angle is not wrapped, so a negative one
// is never orthogonal.
bool IsOrthogonal_New(double t) { return (t >= 450 && t < 1350) || (t >= 2250 && t < 3150); }

bool IsOrthogonal_New(double a, double b) { return fabs(a - b) > kPi / 4; }

bool IsBigSkew(const _LINE& l) {
  if (l.bVertical || fabs(l.dSlope) < 1e-10) return false;
  const double t = fabs(atan(l.dSlope));
  const double oneDegree = kPi / 180;
  return !(t < oneDegree || fabs(t - kPi / 2) < oneDegree);
}

bool IsLongPage(const _LINE* lines, int dpi, bool b17) {
  const int limit = static_cast<int>((b17 ? 17 : 14) * dpi * 1.03);
  const tagPOINT origin{0, 0};
  double d[kSides];
  // The gap between two sides is taken as the difference of their distances from the origin, which
  // fits near-parallel sides with the origin not between them. At 300 dpi the limit is about 4326
  // pixels, or 5253 with b17.
  for (int i = 0; i < kSides; ++i) d[i] = GetDistance_New(origin, lines[i]);
  return fabs(d[kLeft] - d[kRight]) > limit || fabs(d[kBottom] - d[kTop]) > limit;
}

bool IsTooDeep(_LINE l, tagPOINT p, double d) { return GetDistance_New(p, l) > d * 40.0; }

// The result lies from -pi/4 up to, but not including, pi/4. Slope 0.1 gives about -0.1; slope 10
// is nearer the vertical axis and gives pi/2 - 1.471 = 0.1. A vertical line made by LineThrough
// has slope 0 and so needs no turn.
double GetDeskewAngle(const _LINE& l) {
  const double t = atan(l.dSlope);
  if (t > kPi / 4) return kPi / 2 - t;
  if (t <= -kPi / 4) return -kPi / 2 - t;
  return -t;
}

void SortLines(_LINE* lines) {
  const _LINE zero{};
  int v[2] = {-1, -1};
  int h[2] = {-1, -1};
  for (int i = 0; i < kSides; ++i) {
    // The first two steep lines become left and right. A third steep one is treated as flat in the
    // next loop, and a slot that finds no line gets the zero line.
    if (!IsSteep(lines[i])) continue;
    if (v[0] < 0) {
      v[0] = i;
    } else if (v[1] < 0) {
      v[1] = i;
    }
  }
  for (int i = 0; i < kSides; ++i) {
    if (i == v[0] || i == v[1]) continue;
    if (h[0] < 0) {
      h[0] = i;
    } else if (h[1] < 0) {
      h[1] = i;
    }
  }
  _LINE v1 = v[0] >= 0 ? lines[v[0]] : zero, v2 = v[1] >= 0 ? lines[v[1]] : zero;
  _LINE top = h[0] >= 0 ? lines[h[0]] : zero, bottom = h[1] >= 0 ? lines[h[1]] : zero;
  // Y points up, so the larger intercept is the upper side.
  if (top.dIntercept < bottom.dIntercept) std::swap(top, bottom);
  tagPOINT c1, c2;
  // Left and right are told apart by where they cross Y = 0, the zero line.
  GetVertex(v1, zero, &c1);
  GetVertex(v2, zero, &c2);
  const bool v2IsLeft = c2.x < c1.x;
  lines[kLeft] = v2IsLeft ? v2 : v1;
  lines[kRight] = v2IsLeft ? v1 : v2;
  lines[kBottom] = bottom;
  lines[kTop] = top;
}

// Sorts by x, starting over after each swap; the strict comparison leaves ties alone, so the loop
// ends. The first two points are then taken as the left corners and ordered downwards, the last
// two as the right corners and ordered upwards.
void SortPoints(tagPOINT* pts) {
  for (int i = 0; i + 1 < 4;) {
    if (pts[i].x > pts[i + 1].x) {
      std::swap(pts[i], pts[i + 1]);
      i = 0;
    } else {
      ++i;
    }
  }
  if (pts[0].y > pts[1].y) std::swap(pts[0], pts[1]);
  if (pts[2].y < pts[3].y) std::swap(pts[2], pts[3]);
}

void ShiftLines(_LINE* lines, int n, double dx, double dY) {
  for (int i = 0; i < n; ++i) {
    _LINE& l = lines[i];
    if (l.bVertical) {
      l.dX -= dx;
    } else if (IsEqual(l.dSlope, 0)) {
      l.dIntercept -= dY;
    } else {
      // Putting x = x' + dx and Y = Y' + dY into the line equation gives this: slope 0.5,
      // intercept 10, dx 4 and dY 3 make 10 - 3 + 2 = 9.
      l.dIntercept = l.dIntercept - dY + l.dSlope * dx;
    }
  }
}

// Scaling both axes alike leaves slopes unchanged, so only the position is divided.
void ScaleLines(_LINE* lines, int n, double s) {
  for (int i = 0; i < n; ++i) {
    if (lines[i].bVertical) {
      lines[i].dX *= 1.0 / s;
    } else {
      lines[i].dIntercept *= 1.0 / s;
    }
  }
}

namespace {
template <typename Int, typename List>
void ShiftPoints(List* lists, int n, double dx, double dy) {
  // The offset is rounded once, so every point moves by the same whole step and neighbours stay
  // neighbours. To move lines along with points, ShiftLines needs dY = -dy.
  const Int ox = TruncSaturating<Int>(dx + 0.5), oy = TruncSaturating<Int>(dy + 0.5);
  for (int i = 0; i < n; ++i)
    for (auto& p : lists[i]) {
      p.x -= ox;
      p.y -= oy;
    }
}
}  // namespace

void ShiftEdges(EdgeList* lists, int n, double dx, double dy) { ShiftPoints<int32_t>(lists, n, dx, dy); }
void ShiftEdges(PointList* lists, int n, double dx, double dy) { ShiftPoints<int64_t>(lists, n, dx, dy); }

void ScaleEdges(EdgeList* lists, int, double s) {
  for (int i = 0; i < kSides; ++i)
    for (_EDGE& e : lists[i]) {
      e.x = ScaleCoordinate(e.x, s);
      e.y = ScaleCoordinate(e.y, s);
    }
  if (s > 1.0) {
    for (int i = 0; i < kSides; ++i) {
      EdgeList& list = lists[i];
      if (list.empty()) continue;
      // Only runs of equal points collapse, and the first of each run stays; a point that comes
      // back later in the list is kept.
      for (auto kept = list.begin(), it = std::next(kept); it != list.end();) {
        if (IsSamePoint(*it, *kept)) {
          it = list.erase(it);
        } else {
          kept = it++;
        }
      }
    }
    return;
  }
  for (int i = 0; i < kSides; ++i) {
    EdgeList& list = lists[i];
    if (list.empty()) continue;
    // The midpoint goes in before q and the walk moves on to q, so new points are not split again.
    // At s = 0.5 neighbours land two apart, and one midpoint closes that gap.
    for (auto p = list.begin(), q = std::next(p); q != list.end(); p = q, ++q) list.insert(q, Midpoint(*p, *q, q->nFlag));
  }
  // Corner midpoints; a corner that needs an end of an empty list gets none.
  EdgeList &left = lists[kLeft], &bottom = lists[kBottom], &right = lists[kRight], &top = lists[kTop];
  const bool have[kSides] = {!left.empty(), !bottom.empty(), !right.empty(), !top.empty()};
  const _EDGE leftFront = have[kLeft] ? left.front() : _EDGE{};
  const _EDGE topBack = have[kTop] ? top.back() : _EDGE{};
  // The ends paired here fix the direction of the lists: left and right run downwards, bottom and
  // top from left to right. Each corner point joins one list only and takes its flag from that
  // list's end.
  if (have[kLeft] && have[kBottom]) left.push_back(Midpoint(left.back(), bottom.front(), left.back().nFlag));
  if (have[kBottom] && have[kRight]) bottom.push_back(Midpoint(bottom.back(), right.back(), bottom.back().nFlag));
  if (have[kRight] && have[kTop]) right.push_front(Midpoint(right.front(), topBack, right.front().nFlag));
  if (have[kTop] && have[kLeft]) top.push_front(Midpoint(top.front(), leftFront, top.front().nFlag));
}

// Goes over all kSides lists; the count is not read.
void ScaleEdges(PointList* lists, int, double s) {
  for (int i = 0; i < kSides; ++i)
    for (tagPOINT& p : lists[i]) {
      p.x = ScaleCoordinate(p.x, s);
      p.y = ScaleCoordinate(p.y, s);
    }
}

}  // namespace deskew
