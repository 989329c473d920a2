/*
 * Turns four roughly rectangular lines into an exact rectangle, and pairs the sides of such a
 * rectangle with the lines they came from. The first line fixes the direction and is itself never
 * moved; its nearest parallel and the two cross lines are rebuilt through the corners where the
 * originals meet. An outer rectangle takes the farther corner of each rebuilt side, an inner one
 * the nearer. Since the result is reordered, the pairing works from angle first and distance to
 * the origin second, not from array positions.
 */
#include "document_rect.h"

#include <math.h>

#include "line_geometry.h"
#include "numeric/pi.h"

namespace deskew {
namespace {

using dravo::kPi;

double AngleDegrees(const _LINE& l) { return l.bVertical ? 90.0 : atan(l.dSlope) * 180 / kPi; }

// The side of the rectangle a new line forms, and which way is "out".
enum class Facing { kLeft, kRight, kUpper, kLower };

// The outer side of a rectangle lies at the smaller x (left), the larger x
// (right), the larger Y (upper) or the smaller Y (lower).
bool WantsLarger(Facing f, bool inner) {
  const bool outerIsLarger = f == Facing::kRight || f == Facing::kUpper;
  return inner ? !outerIsLarger : outerIsLarger;
}

bool ByX(Facing f) { return f == Facing::kLeft || f == Facing::kRight; }

// Corners carry y in the line frame, growing upward, unlike edge points, whose y is a row. That is
// why the upper side wants the larger value.
int64_t Coordinate(const tagPOINT& p, Facing f) { return ByX(f) ? p.x : p.y; }

// The axis-parallel position among two corners.
int64_t Pick(const tagPOINT& a, const tagPOINT& b, Facing f, bool inner) {
  // With corners at columns 800 and 806, an outer right side lands on 806 and an inner one on 800.
  const int64_t ca = Coordinate(a, f), cb = Coordinate(b, f);
  const bool larger = WantsLarger(f, inner);
  return larger ? (ca > cb ? ca : cb) : (ca < cb ? ca : cb);
}

_LINE Through(const tagPOINT& p, double slope, double dX) {
  return _LINE{false, dX, slope, static_cast<double>(p.y) - slope * static_cast<double>(p.x)};
}

// The line of `slope` through whichever candidate corner lies farthest in
// the wanted direction; each candidate sits on its carrying line.
_LINE ThroughFarthest(const tagPOINT& first, const _LINE& firstCarrier, const tagPOINT& second,
                      const _LINE& secondCarrier, double slope, double dX, Facing f, bool inner) {
  // Comparing the corners alone is not enough, because the new line slants between them. Take an
  // outer right side of slope 10 with corners (100, 0) and (98, -100), the second on the level
  // line Y = -100. The line through the first crosses that level at x = 90, short of 98, so the
  // second corner is used; its line passes Y = 0 at x = 108, beyond the first corner too.
  const int64_t c1 = Coordinate(first, f), c2 = Coordinate(second, f);
  tagPOINT meet;
  if (WantsLarger(f, inner)) {
    if (c2 < c1) {
      GetVertex(Through(first, slope, dX), secondCarrier, &meet);
      return Coordinate(meet, f) < c2 ? Through(second, slope, dX) : Through(first, slope, dX);
    }
    GetVertex(Through(second, slope, dX), firstCarrier, &meet);
    return Coordinate(meet, f) < c1 ? Through(first, slope, dX) : Through(second, slope, dX);
  }
  if (c2 <= c1) {
    GetVertex(Through(second, slope, dX), firstCarrier, &meet);
    return c1 < Coordinate(meet, f) ? Through(first, slope, dX) : Through(second, slope, dX);
  }
  GetVertex(Through(first, slope, dX), secondCarrier, &meet);
  return c2 < Coordinate(meet, f) ? Through(second, slope, dX) : Through(first, slope, dX);
}

double Distance(const _LINE& l) {
  if (l.bVertical) return fabs(l.dX);
  if (IsEqual(l.dSlope, 0)) return fabs(l.dIntercept);
  return GetDistance_New(tagPOINT{0, 0}, l);
}

double Radians(const _LINE& l) {
  if (l.bVertical) return 1.5707963267948966;
  if (IsEqual(l.dSlope, 0)) return 0;
  return atan(l.dSlope);
}

}  // namespace

void MakeRect(_LINE* lines, bool bInner) {
  const _LINE A = lines[0];
  const double tA = AngleDegrees(A);
  // Near an axis the signs are ignored: 89 and -89 degrees are almost parallel but differ by 178.
  // Farther away the signs must count, since 40 and -50 degrees are perpendicular yet only 10
  // apart in size.
  const bool absolute = A.bVertical || fabs(tA) < 15 || fabs(tA) > 75;
  int b = 1;
  double best = 180;
  for (int k = 1; k < 4; ++k) {
    const double tk = AngleDegrees(lines[k]);
    const double d = absolute ? fabs(fabs(tk) - fabs(tA)) : fabs(tk - tA);
    if (d < best) {
      best = d;
      b = k;
    }
  }
  int e = -1, f = -1;
  for (int k = 1; k < 4; ++k) {
    if (k == b) continue;
    (e < 0 ? e : f) = k;
  }
  const _LINE B = lines[b], E = lines[e], F = lines[f];
  tagPOINT AE, AF, BE, BF;
  GetVertex(A, E, &AE);
  GetVertex(A, F, &AF);
  GetVertex(B, E, &BE);
  GetVertex(B, F, &BF);

  // The sides are told apart by their crossings, not by their index: B against A along line E, and
  // E against F along line A.
  const bool bRight = BE.x >= AE.x, bAbove = AE.y < BE.y;
  const bool eLeft = AE.x < AF.x, eLower = AE.y < AF.y;
  const Facing bSide = bRight ? Facing::kRight : Facing::kLeft;
  const Facing bLevel = bAbove ? Facing::kUpper : Facing::kLower;
  const Facing eSide = eLeft ? Facing::kLeft : Facing::kRight, fSide = eLeft ? Facing::kRight : Facing::kLeft;
  const Facing eLevel = eLower ? Facing::kLower : Facing::kUpper, fLevel = eLower ? Facing::kUpper : Facing::kLower;

  // Zeroed lines are horizontal, so the axis-parallel cases below need to set only the intercept
  // of a level side.
  _LINE B2{}, E2{}, F2{};
  // Vertical and level lines are handled apart because the perpendicular slope -1 / a has no
  // usable value for them.
  if (A.bVertical) {
    B2 = _LINE{true, static_cast<double>(Pick(BE, BF, bSide, bInner)), 0, 0};
    E2.dIntercept = static_cast<double>(Pick(AE, BE, eLevel, bInner));
    F2.dIntercept = static_cast<double>(Pick(AF, BF, fLevel, bInner));
  } else if (IsEqual(A.dSlope, 0)) {
    B2.dIntercept = static_cast<double>(Pick(BE, BF, bLevel, bInner));
    E2 = _LINE{true, static_cast<double>(Pick(AE, BE, eSide, bInner)), 0, 0};
    F2 = _LINE{true, static_cast<double>(Pick(AF, BF, fSide, bInner)), 0, 0};
  } else {
    const double a = A.dSlope, p = -1.0 / a;
    // When A is steep, B differs from it in x and the cross lines differ in level; when A is flat
    // it is the other way round.
    const bool steep = fabs(a) > 1;
    B2 = ThroughFarthest(BE, E, BF, F, a, A.dX, steep ? bSide : bLevel, bInner);
    E2 = ThroughFarthest(AE, A, BE, B, p, A.dX, steep ? eLevel : eSide, bInner);
    F2 = ThroughFarthest(AF, A, BF, B, p, A.dX, steep ? fLevel : fSide, bInner);
  }
  // The new sides go into fixed slots whatever index they came from, so the input order is lost
  // even before the sort.
  lines[0] = A;
  lines[1] = E2;
  lines[2] = B2;
  lines[3] = F2;
  SortLines(lines);
}

// On return map[k] is the index of the line that belongs to rectangle side k.
void MakeConvertList(const _LINE* lines, const _LINE* rect, int* map) {
  double lineAngle[4], lineDist[4], rectAngle[4], rectDist[4];
  for (int k = 0; k < 4; ++k) {
    lineAngle[k] = Radians(lines[k]);
    lineDist[k] = Distance(lines[k]);
    rectAngle[k] = Radians(rect[k]);
    rectDist[k] = Distance(rect[k]);
  }
  const double t = fabs(rectAngle[0]);
  // Signs count only between 11.25 and 78.75 degrees; nearer an axis, almost parallel lines can
  // have angles of opposite sign.
  const bool leaning = t >= kPi / 16 && t <= 7 * kPi / 16;
  auto apart = [&](double a, double b) { return leaning ? fabs(a - b) : fabs(fabs(a) - fabs(b)); };

  int s = 1;
  double best = 9999.0;
  for (int k = 1; k < 4; ++k) {
    const double d = apart(rectAngle[0], rectAngle[k]);
    if (d < best) {
      best = d;
      s = k;
    }
  }
  int parallel[2] = {-1, -1}, found = 0;
  for (int j = 0; j < 4 && found < 2; ++j)
    if (apart(rectAngle[0], lineAngle[j]) < kPi / 4) parallel[found++] = j;
  // The step below relies on two distinct parallel lines: with fewer, more than two indexes would
  // be left over for q1, which holds two.
  if (found < 2) {
    // Not a rectangle made from these lines: keep the order.
    for (int k = 0; k < 4; ++k) map[k] = k;
    return;
  }
  int q1[2], q2[2], n1 = 0, n2 = 0;
  for (int j = 0; j < 4; ++j) {
    if (j != parallel[0] && j != parallel[1]) q1[n1++] = j;
    if (j != 0 && j != s) q2[n2++] = j;
  }
  if (t > 3 * kPi / 16 && t < 5 * kPi / 16) {
    // About 45 degrees: parallel lines on opposite sides of the origin get
    // distances of opposite sign.
    for (int k = 0; k < 4; ++k) {
      // Y = x + 100 and Y = x - 100 both lie about 70.7 from the origin; the sign makes them 70.7
      // and -70.7, so they can be told apart.
      if (!lines[k].bVertical && !IsEqual(lines[k].dSlope, 0) && lines[k].dIntercept < 0) lineDist[k] = -lineDist[k];
      if (!rect[k].bVertical && !IsEqual(rect[k].dSlope, 0) && rect[k].dIntercept < 0) rectDist[k] = -rectDist[k];
    }
  }
  // Only side 0 is measured and its opposite side takes the line left over, so no line is used
  // twice. An equal distance picks the second candidate.
  if (fabs(rectDist[0] - lineDist[parallel[0]]) < fabs(rectDist[0] - lineDist[parallel[1]])) {
    map[0] = parallel[0];
    map[s] = parallel[1];
  } else {
    map[0] = parallel[1];
    map[s] = parallel[0];
  }
  // The cross pair is settled the same way, by the distance of its first side alone.
  if (fabs(rectDist[q2[0]] - lineDist[q1[0]]) < fabs(rectDist[q2[0]] - lineDist[q1[1]])) {
    map[q2[0]] = q1[0];
    map[q2[1]] = q1[1];
  } else {
    map[q2[0]] = q1[1];
    map[q2[1]] = q1[0];
  }
}

}  // namespace deskew
