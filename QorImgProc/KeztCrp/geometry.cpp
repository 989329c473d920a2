/*
 * Computes with straight lines and the four-sided figures they bound: crossings, distances, shifts
 * of the origin, and the turning of a skewed quadrilateral into a true rectangle. A line is either
 * vertical at dX or y = dSlope * x + dIntercept with y growing upwards, so image rows enter
 * negated. GetXPt underlies most of the rest. MakeRect crosses the given sides, builds
 * right-angled ones from the outer corners and lets SortSLs put them in the order left, lower,
 * right, higher; as that loses the caller's order, MakeConvList finds which source line belongs to
 * which new side. Nothing is kept between calls.
 */
#include "geometry.h"

#include <math.h>
#include <stdlib.h>

#include <limits>

#include "crop_state.h"

namespace keztcrp {
namespace {

// A crossing of (nearly) parallel lines is put far out, but stays a number.
constexpr double kFarCoordinate = 2147483647.0;

double ClampFar(double v) {
  // This test has to come first: NaN fails both comparisons below and would be returned unchanged.
  if (!(v == v)) return kFarCoordinate;  // NaN from 0/0
  if (v > kFarCoordinate) return kFarCoordinate;
  if (v < -kFarCoordinate) return -kFarCoordinate;
  return v;
}

// The result lies above -90 and up to 90, so two lines leaning slightly to either side of the
// vertical get angles near 90 and -90 although they are almost parallel. MakeRect allows for this.
double AngleDeg(const _STRTLINE& l) { return l.bVertical ? 90.0 : atan(l.dSlope) * 180.0 / kPiNineDigits; }

// These are directions in the lines' frame: kHigher means a larger y.
enum class Direction { kHigher, kLower, kLeft, kRight };

int64_t Coordinate(tagPOINT p, Direction d) { return d == Direction::kLeft || d == Direction::kRight ? p.x : p.y; }

// Strictly further in the direction.
bool Further(int64_t a, int64_t b, Direction d) {
  return d == Direction::kHigher || d == Direction::kRight ? a > b : a < b;
}

// A new side shaped like `shape` (its slope) through whichever of two corners
// sticks out further in direction d: the first when strictly further, else the
// second; then the other one instead when it lies beyond the new side's
// crossing with the line that carries it (firstLine carries the first corner,
// secondLine the second, each besides the line they share).
_STRTLINE ThroughOuterCorner(const _STRTLINE& shape, tagPOINT first, const _STRTLINE& firstLine,
                             tagPOINT second, const _STRTLINE& secondLine, Direction d) {
  const bool takeFirst = Further(Coordinate(first, d), Coordinate(second, d), d);
  const tagPOINT candidate = takeFirst ? first : second;
  const tagPOINT other = takeFirst ? second : first;
  const _STRTLINE& otherLine = takeFirst ? secondLine : firstLine;
  auto through = [&](tagPOINT c) {
    _STRTLINE l = shape;
    if (!l.bVertical) l.dIntercept = static_cast<double>(c.y) - static_cast<double>(c.x) * l.dSlope;
    return l;
  };
  const _STRTLINE line = through(candidate);
  tagPOINT crossing;
  GetXPt(line, otherLine, &crossing);
  // Both corners must end up on or inside the new side. Example for kHigher with slope 0.1,
  // corners (0, 10) and (100, 15), and the first one's line at x = 0: the second corner is higher,
  // giving y = 0.1x + 5, which crosses x = 0 at 5. The first corner at 10 lies beyond that, so the
  // side becomes y = 0.1x + 10 and passes over the second at 20.
  return Further(Coordinate(other, d), Coordinate(crossing, d), d) ? through(other) : line;
}

double ConvAngle(const _STRTLINE& l) {
  if (l.bVertical) return kHalfPi;
  if (l.dSlope == 0) return 0;
  return atan(l.dSlope);
}

// Distance from the origin without a sign; MakeConvList adds one where lines on opposite sides of
// the origin could be confused.
double ConvDistance(const _STRTLINE& l) {
  if (l.bVertical) return fabs(l.dX);
  if (l.dSlope == 0) return fabs(l.dIntercept);
  return GetDistance(tagPOINT{0, 0}, l);
}

}  // namespace

void ScaleLines(_STRTLINE* sl, double f) {
  // Scaling both axes alike leaves a slope unchanged, so just the offset in use is multiplied: y =
  // 2x + 100 at f = 0.5 becomes y = 2x + 50.
  for (int i = 0; i < 4; ++i) (sl[i].bVertical ? sl[i].dX : sl[i].dIntercept) *= f;
}

// bVertical tells which fields count: dX when it is set, otherwise dSlope and dIntercept. The
// unused ones stay zero.
_STRTLINE VerticalLine(double x) {
  _STRTLINE l{};
  l.bVertical = 1;
  l.dX = x;
  return l;
}

_STRTLINE SlopedLine(double slope, double intercept) {
  _STRTLINE l{};
  l.dSlope = slope;
  l.dIntercept = intercept;
  return l;
}

_STRTLINE LineThrough(tagPOINT c, double slope) {
  _STRTLINE l{};
  l.dSlope = slope;
  l.dIntercept = static_cast<double>(c.y) - static_cast<double>(c.x) * slope;
  return l;
}

void GetXPt(_STRTLINE a, _STRTLINE b, _ACCPT* out) {
  double x, y;
  if (a.bVertical) {
    x = a.dX;
    y = b.dSlope * x + b.dIntercept;
  } else if (a.dSlope == 0) {
    x = b.bVertical ? b.dX : (a.dIntercept - b.dIntercept) / b.dSlope;
    y = a.dIntercept;
  } else if (b.bVertical) {
    x = b.dX;
    y = a.dSlope * x + a.dIntercept;
  } else {
    // Equal slopes divide by zero here, and ClampFar makes the result finite: y = 2x + 1 and y =
    // 2x + 5 give 4 / 0, an infinity that becomes 2147483647.
    x = (b.dIntercept - a.dIntercept) / (a.dSlope - b.dSlope);
    y = b.dSlope * x + b.dIntercept;
  }
  out->x = ClampFar(x);
  out->y = ClampFar(y);
}

void GetXPt(_STRTLINE a, _STRTLINE b, tagPOINT* out) {
  _ACCPT p;
  GetXPt(a, b, &p);
  out->x = RoundHalfAwaySaturating<int64_t>(p.x);
  out->y = RoundHalfAwaySaturating<int64_t>(p.y);
}

// The line stays in the frame of the points, with no change of sign. Two identical points give a
// vertical line.
void GetSLfm2Pts(tagPOINT p1, tagPOINT p2, _STRTLINE* out) {
  *out = _STRTLINE{};
  if (p1.x == p2.x) {
    out->bVertical = 1;
    out->dX = static_cast<double>(p1.x);
    return;
  }
  out->dSlope = static_cast<double>(p1.y - p2.y) / static_cast<double>(p1.x - p2.x);
  out->dIntercept = static_cast<double>(p1.y) - out->dSlope * static_cast<double>(p1.x);
}

void SortXPts(tagPOINT pts[4]) {
  for (int i = 1; i < 4; ++i)
    for (int j = i; j > 0 && pts[j].x < pts[j - 1].x; --j) std::swap(pts[j], pts[j - 1]);
  // The left pair ends with the smaller y first and the right pair with the larger y first, so the
  // points run round the figure: (0, 0), (0, 20), (10, 20), (10, 0).
  if (pts[1].y < pts[0].y) std::swap(pts[0], pts[1]);
  if (pts[2].y < pts[3].y) std::swap(pts[2], pts[3]);
}

// Expects two steep and two flat lines. The steep pair is ordered by where it crosses y = 0, which
// for parallel lines is their order at any height; the flat pair is ordered by intercept.
void SortSLs(_STRTLINE sl[4]) {
  _STRTLINE v[2] = {}, h[2] = {};
  int nv = 0, nh = 0;
  for (int i = 0; i < 4; ++i) {
    if (IsSteep(sl[i]) && nv < 2) {
      v[nv++] = sl[i];
    } else if (nh < 2) {
      h[nh++] = sl[i];
    }
  }
  if (h[0].dIntercept < h[1].dIntercept) std::swap(h[0], h[1]);
  const _STRTLINE rowZero{};
  _ACCPT x1, x2;
  GetXPt(rowZero, v[0], &x1);
  GetXPt(rowZero, v[1], &x2);
  const bool swapped = x2.x < x1.x;
  sl[0] = swapped ? v[1] : v[0];
  sl[1] = h[1];
  sl[2] = swapped ? v[0] : v[1];
  sl[3] = h[0];
}

// P, the first line, is kept as it stands and sets the angle of the rectangle. The line closest to
// it in angle, R, supplies the opposite side, and the crossings with the other two, Q and S, show
// how far each side must reach.
void MakeRect(_STRTLINE sl[4]) {
  const _STRTLINE P = sl[0];
  const double pAngle = AngleDeg(P);
  // Close to an axis the sign of the angle is noise: 89 and -89 degrees differ by 178 signed but
  // by 0 as absolute values. Between the bands the sign must stay, or 45 and -45 would pass for
  // parallel.
  const bool absolute = P.bVertical || fabs(pAngle) > 75.0 || fabs(pAngle) < 15.0;
  auto compared = [&](const _STRTLINE& l) { return absolute ? fabs(AngleDeg(l)) : AngleDeg(l); };
  int r = 1;
  double best = 180.0;
  for (int i = 1; i < 4; ++i) {
    const double d = fabs(compared(sl[i]) - compared(P));
    if (d < best) best = d, r = i;
  }
  const _STRTLINE R = sl[r];
  const int q = r == 1 ? 2 : 1;
  // The indices 1, 2 and 3 add up to 6, so this is the one left over: r = 2 and q = 1 give s = 3.
  const int s = 6 - r - q;
  const _STRTLINE Q = sl[q], S = sl[s];
  tagPOINT PQ, PS, RQ, RS;
  GetXPt(P, Q, &PQ);
  GetXPt(P, S, &PS);
  GetXPt(R, Q, &RQ);
  GetXPt(R, S, &RS);

  _STRTLINE O[4] = {P, {}, {}, {}};
  if (P.bVertical) {
    // The outer of R's two corners is taken so that the side does not cut the other off: with P at
    // x = 0 and R's corners at 98 and 102, the side goes to 102.
    O[2] = VerticalLine(static_cast<double>(RQ.x < PQ.x ? std::min(RQ.x, RS.x) : std::max(RQ.x, RS.x)));
    if (PQ.y < PS.y) {
      O[1] = SlopedLine(0, static_cast<double>(std::max(PS.y, RS.y)));
      O[3] = SlopedLine(0, static_cast<double>(std::min(PQ.y, RQ.y)));
    } else {
      O[1] = SlopedLine(0, static_cast<double>(std::max(PQ.y, RQ.y)));
      O[3] = SlopedLine(0, static_cast<double>(std::min(PS.y, RS.y)));
    }
  } else if (P.dSlope == 0) {
    O[2] = SlopedLine(0, static_cast<double>(PQ.y < RQ.y ? std::max(RQ.y, RS.y) : std::min(RQ.y, RS.y)));
    if (PQ.x < PS.x) {
      O[1] = VerticalLine(static_cast<double>(std::min(PQ.x, RQ.x)));
      O[3] = VerticalLine(static_cast<double>(std::max(PS.x, RS.x)));
    } else {
      O[1] = VerticalLine(static_cast<double>(std::min(PS.x, RS.x)));
      O[3] = VerticalLine(static_cast<double>(std::max(PQ.x, RQ.x)));
    }
  } else {
    // Just the slope matters here; ThroughOuterCorner replaces the intercept. The slope of P is
    // not zero in this branch.
    const _STRTLINE perpendicular = SlopedLine(-1.0 / P.dSlope, 0);
    if (IsSteep(P)) {
      const Direction out = RQ.x < PQ.x ? Direction::kLeft : Direction::kRight;
      O[2] = ThroughOuterCorner(P, RQ, Q, RS, S, out);
      if (PQ.y < PS.y) {
        O[1] = ThroughOuterCorner(perpendicular, PS, P, RS, R, Direction::kHigher);
        O[3] = ThroughOuterCorner(perpendicular, PQ, P, RQ, R, Direction::kLower);
      } else {
        O[1] = ThroughOuterCorner(perpendicular, PQ, P, RQ, R, Direction::kHigher);
        O[3] = ThroughOuterCorner(perpendicular, PS, P, RS, R, Direction::kLower);
      }
    } else {
      const Direction out = PQ.y < RQ.y ? Direction::kHigher : Direction::kLower;
      O[2] = ThroughOuterCorner(P, RQ, Q, RS, S, out);
      if (PQ.x < PS.x) {
        O[1] = ThroughOuterCorner(perpendicular, PQ, P, RQ, R, Direction::kLeft);
        O[3] = ThroughOuterCorner(perpendicular, PS, P, RS, R, Direction::kRight);
      } else {
        O[1] = ThroughOuterCorner(perpendicular, PS, P, RS, R, Direction::kLeft);
        O[3] = ThroughOuterCorner(perpendicular, PQ, P, RQ, R, Direction::kRight);
      }
    }
  }
  // P may leave slot 0 here, so a caller cannot rely on the sides keeping their input positions.
  SortSLs(O);
  for (int i = 0; i < 4; ++i) sl[i] = O[i];
}

// conv[i] receives the index of the source line that belongs to rectangle side i. Lines are first
// split into two parallel pairs by angle, then told apart within a pair by their distance from the
// origin.
void MakeConvList(const _STRTLINE src[4], const _STRTLINE rect[4], int conv[4]) {
  double srcAngle[4], rectAngle[4], srcDist[4], rectDist[4];
  for (int i = 0; i < 4; ++i) {
    srcAngle[i] = ConvAngle(src[i]);
    rectAngle[i] = ConvAngle(rect[i]);
    srcDist[i] = ConvDistance(src[i]);
    rectDist[i] = ConvDistance(rect[i]);
  }
  const double a0 = fabs(rectAngle[0]);
  // In radians, beyond 78.75 or below 11.25 degrees; absolute angles are used there for the same
  // reason as in MakeRect.
  if (a0 > 1.374446786125 || a0 < 0.196349540875) {
    for (int i = 0; i < 4; ++i) {
      srcAngle[i] = fabs(srcAngle[i]);
      rectAngle[i] = fabs(rectAngle[i]);
    }
  }
  int t = 1;
  double best = 99999.0;
  for (int j = 1; j < 4; ++j) {
    const double d = fabs(rectAngle[j] - rectAngle[0]);
    if (d < best) best = d, t = j;
  }
  int L[2] = {-1, -1}, N[2] = {-1, -1}, M[2] = {-1, -1};
  int nl = 0, nn = 0, nm = 0;
  for (int i = 0; i < 4; ++i)
    if (nl < 2 && fabs(srcAngle[i] - rectAngle[0]) < kQuarterPi) L[nl++] = i;
  for (int i = 0; i < 4; ++i)
    if (i != L[0] && i != L[1] && nn < 2) N[nn++] = i;
  for (int i = 1; i < 4; ++i)
    if (i != t && nm < 2) M[nm++] = i;
  // Fewer than two parallel source lines: no defined match; keep the order.
  if (nl < 2 || nn < 2 || nm < 2) {
    for (int i = 0; i < 4; ++i) conv[i] = i;
    return;
  }
  // Near the diagonal, parallel lines on either side of the origin can be equally far from it: y =
  // x + 10 and y = x - 10 are both about 7.07 away. The sign of the intercept separates them.
  if (0.589048622625 < a0 && a0 < 0.981747704375) {
    for (int i = 0; i < 4; ++i) {
      if (!src[i].bVertical && src[i].dSlope != 0 && src[i].dIntercept < 0) srcDist[i] = -srcDist[i];
      if (!rect[i].bVertical && rect[i].dSlope != 0 && rect[i].dIntercept < 0) rectDist[i] = -rectDist[i];
    }
  }
  // One side of each pair is compared and its partner takes the remaining line, so no source line
  // is used twice.
  const bool firstL = fabs(rectDist[0] - srcDist[L[0]]) < fabs(rectDist[0] - srcDist[L[1]]);
  conv[0] = firstL ? L[0] : L[1];
  conv[t] = firstL ? L[1] : L[0];
  const bool firstN = fabs(rectDist[M[0]] - srcDist[N[0]]) < fabs(rectDist[M[0]] - srcDist[N[1]]);
  conv[M[0]] = firstN ? N[0] : N[1];
  conv[M[1]] = firstN ? N[1] : N[0];
}

// Matches by exact equality. The first of several equal points wins, and 4, one past the last
// index, marks a corner without a match, so test for it before indexing.
void MakeConvList(const tagPOINT a[4], const tagPOINT b[4], int conv[4]) {
  for (int i = 0; i < 4; ++i) {
    conv[i] = 4;
    for (int j = 0; j < 4; ++j) {
      if (b[j].x == a[i].x && b[j].y == a[i].y) {
        conv[i] = j;
        break;
      }
    }
  }
}

// The first two points lie on sl[0], the last two on its partner of like steepness. This is not an
// order round the figure; SortXPts makes one.
void GetAllXPts4(const _STRTLINE sl[4], tagPOINT pts[4]) {
  const bool steep = IsSteep(sl[0]);
  int partner = -1;
  for (int i = 1; i < 4 && partner < 0; ++i)
    if (IsSteep(sl[i]) == steep) partner = i;
  // Without a partner, pts is left untouched.
  if (partner < 0) return;
  int rest[2], n = 0;
  for (int i = 1; i < 4; ++i)
    if (i != partner) rest[n++] = i;
  GetXPt(sl[0], sl[rest[0]], &pts[0]);
  GetXPt(sl[0], sl[rest[1]], &pts[1]);
  GetXPt(sl[partner], sl[rest[0]], &pts[2]);
  GetXPt(sl[partner], sl[rest[1]], &pts[3]);
}

// The point comes in image rows and the line in the upward frame, hence the negated y.
double GetDistance(tagPOINT p, _STRTLINE l) {
  const double x = static_cast<double>(p.x), y = -static_cast<double>(p.y);
  if (l.bVertical) return fabs(x - l.dX);
  if (l.dSlope == 0) return fabs(y - l.dIntercept);
  const double s = -1.0 / l.dSlope;
  tagPOINT f;
  // The foot of the perpendicular is rounded to whole pixels, so distances to sloped lines are
  // less exact than those to vertical or level ones.
  GetXPt(l, LineThrough(tagPOINT{p.x, -p.y}, s), &f);
  const int64_t dx = p.x - f.x, dy = -p.y - f.y;
  return sqrt(static_cast<double>(dx * dx + dy * dy));
}

int GetDistance(tagPOINT a, tagPOINT b) {
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  return static_cast<int>(sqrt(static_cast<double>(dx * dx) + static_cast<double>(dy * dy)) + 0.5);
}

void CrrctSLs(_STRTLINE sl[4], int nX, int nY) {
  for (int i = 0; i < 4; ++i) {
    _STRTLINE& l = sl[i];
    if (l.bVertical) {
      l.dX -= nX;
    } else if (l.dSlope == 0) {
      l.dIntercept -= nY;
    } else {
      l.dIntercept = trunc(l.dIntercept - 0.5) - nY + nX * l.dSlope;
    }
  }
}

void CrrctSLs(_STRTLINE sl[4], double dX, double dY) {
  for (int i = 0; i < 4; ++i) {
    _STRTLINE& l = sl[i];
    if (l.bVertical) {
      l.dX -= dX;
    } else {
      l.dIntercept -= dY;
      // Moving the origin sideways changes the intercept by slope times shift. With dX = 3 and dY
      // = 1, y = 2x + 5 becomes y = 2x + 10: its point (0, 5) is now (-3, 4).
      if (l.dSlope != 0) l.dIntercept += dX * l.dSlope;
    }
  }
}

void SetGrayZone(int width, int height, tagRECT rc[4]) {
  const int g = static_cast<int>(gdblGrayZone + 0.5);
  // The strips run along the left, bottom, right and top edges in image rows, with both ends
  // inclusive. They overlap in the corners, which is harmless as IsPtInGrayZone stops at the first
  // hit.
  rc[0] = tagRECT{0, 0, g, height - 1};
  rc[1] = tagRECT{0, height - g, width - 1, height - 1};
  rc[2] = tagRECT{width - g, 0, width - 1, height - 1};
  rc[3] = tagRECT{0, 0, width - 1, g};
}

int IsPtInGrayZone(tagPOINT p, const tagRECT rc[4]) {
  for (int i = 0; i < 4; ++i)
    if (rc[i].left <= p.x && p.x <= rc[i].right && rc[i].top <= p.y && p.y <= rc[i].bottom) return 1;
  return 0;
}

int PtInSkewRect(const _STRTLINE sl[4], tagPOINT p) {
  if (sl[0].bVertical || sl[0].dSlope == 0) {
    tagPOINT tl, br;
    GetXPt(sl[3], sl[0], &tl);
    GetXPt(sl[1], sl[2], &br);
    // Both corners and p are in the upward frame; negating y makes the test run from top to
    // bottom, borders included.
    return tl.x <= p.x && p.x <= br.x && -tl.y <= -p.y && -p.y <= -br.y;
  }
  const double v = static_cast<double>(p.y) - sl[0].dSlope * static_cast<double>(p.x);
  const double w = static_cast<double>(p.y) - sl[3].dSlope * static_cast<double>(p.x);
  return sl[2].dIntercept <= v && v <= sl[0].dIntercept && sl[1].dIntercept <= w && w <= sl[3].dIntercept;
}

// One close coordinate is enough. The tolerance loses its fraction and the comparison is strict:
// 2.9 becomes 2 and accepts a difference of 1 but not 2, and below 1 even equal points fail.
int ArePtsNghbr(tagPOINT a, tagPOINT b, double tolerance) {
  const int64_t n = static_cast<int32_t>(tolerance);
  if (llabs(a.x - b.x) < n) return 1;
  return llabs(a.y - b.y) < n;
}

void SortPtList(std::list<tagPOINT>& pts, int bByX, int bAscending) {
  auto key = [bByX](const tagPOINT& p) { return bByX ? p.x : p.y; };
  // The list sort is stable, so points with equal keys keep their order in both directions.
  pts.sort([&](const tagPOINT& a, const tagPOINT& b) { return bAscending ? key(a) < key(b) : key(a) > key(b); });
}

}  // namespace keztcrp
