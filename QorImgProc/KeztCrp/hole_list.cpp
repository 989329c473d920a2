/*
 * Rescales holes in place by 1 / dScale and shifts their points by dx and dy; slopes stay, and
 * each centre line is anchored again on its moved centre.
 */
#include "hole_list.h"

#include <math.h>

namespace keztcrp {

void AdjustPHLid(HoleList* holes, double dScale, int dx, int dy) {
  const double f = 1.0 / dScale;
  auto move = [&](tagPOINT& p) {
    // With dScale 0.5 and dx 10, an x of 101 becomes 202 - 10 = 192.
    p.x = static_cast<int64_t>(trunc(f * static_cast<double>(p.x) - dx));
    p.y = static_cast<int64_t>(trunc(f * static_cast<double>(p.y) - dy));
  };
  for (_PHLID& h : *holes) {
    for (tagPOINT& c : h.ptCorner) move(c);
    move(h.ptCenter);
    _STRTLINE& l = h.slCenter;
    const double x = static_cast<double>(h.ptCenter.x), y = static_cast<double>(h.ptCenter.y);
    if (l.bVertical) {
      l.dX = x;
    } else if (l.dSlope == 0) {
      l.dIntercept = y;
    } else {
      l.dIntercept = y - x * l.dSlope;
    }
    h.dWidth *= f;
    h.dHeight *= f;
  }
}

}  // namespace keztcrp
