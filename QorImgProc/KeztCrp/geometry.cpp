#include "geometry.h"

#include <math.h>

#include <limits>

namespace keztcrp {
namespace {

// A crossing of (nearly) parallel lines is put far out, but stays a number.
constexpr double kFarCoordinate = 2147483647.0;

double ClampFar(double v) {
  if (!(v == v)) return kFarCoordinate;  // NaN from 0/0
  if (v > kFarCoordinate) return kFarCoordinate;
  if (v < -kFarCoordinate) return -kFarCoordinate;
  return v;
}

}  // namespace

int64_t RoundHalfAway(double v) {
  constexpr double kMax = 9.2e18;
  if (!(v == v)) return 0;
  if (v >= kMax) return static_cast<int64_t>(kMax);
  if (v <= -kMax) return -static_cast<int64_t>(kMax);
  return v >= 0 ? static_cast<int64_t>(v + 0.5) : static_cast<int64_t>(v - 0.5);
}

int RoundHalfAwayInt(double v) {
  const int64_t r = RoundHalfAway(v);
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

void GetXPt(_STRTLINE a, _STRTLINE b, _ACCPT* out) {
  double x, y;
  if (a.bVertical) {
    x = a.dX;
    y = b.dSlope * x + b.dIntercept;
  } else if (a.dSlope == 0) {
    if (b.bVertical) {
      x = b.dX;
    } else {
      x = (a.dIntercept - b.dIntercept) / b.dSlope;
    }
    y = a.dIntercept;
  } else if (b.bVertical) {
    x = b.dX;
    y = a.dSlope * x + a.dIntercept;
  } else {
    x = (b.dIntercept - a.dIntercept) / (a.dSlope - b.dSlope);
    y = b.dSlope * x + b.dIntercept;
  }
  out->x = ClampFar(x);
  out->y = ClampFar(y);
}

void GetXPt(_STRTLINE a, _STRTLINE b, tagPOINT* out) {
  _ACCPT p;
  GetXPt(a, b, &p);
  out->x = RoundHalfAway(p.x);
  out->y = RoundHalfAway(p.y);
}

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

}  // namespace keztcrp
