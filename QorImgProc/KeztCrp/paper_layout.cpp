/*
 * Turns four side lines into a layout record. Corners come from pairs of neighbouring sides and
 * are turned by the skew only to be ordered and measured; the record names the unturned ones.
 */
#include "paper_layout.h"

#include <math.h>
#include <string.h>

#include "geometry.h"

namespace keztcrp {

void GetKeztPaperLayout(const _STRTLINE sl[4], double skewRad, KEZT_CRP_S_PAPER_LAYOUT* layout) {
  tagPOINT corners[4];
  GetXPt(sl[kTop], sl[kLeft], &corners[0]);
  GetXPt(sl[kLeft], sl[kBottom], &corners[1]);
  GetXPt(sl[kBottom], sl[kRight], &corners[2]);
  GetXPt(sl[kRight], sl[kTop], &corners[3]);
  const double s = sin(skewRad), c = cos(skewRad);
  tagPOINT turned[4];
  for (int i = 0; i < 4; ++i) {
    const double x = static_cast<double>(corners[i].x), y = static_cast<double>(corners[i].y);
    // The minus turns the line frame's upward y into a row: at zero skew (10, -20) becomes (10,
    // 20).
    turned[i] =
        tagPOINT{RoundHalfAwaySaturating<int64_t>(x * c - y * s), -RoundHalfAwaySaturating<int64_t>(x * s + y * c)};
  }
  tagPOINT sorted[4] = {turned[0], turned[1], turned[2], turned[3]};
  SortXPts(sorted);
  int conv[4];
  MakeConvList(sorted, turned, conv);
  KEZT_CRP_S_PAPER_LAYOUT result{};
  KEZT_S_POINT* names[4] = {&result.cornerPts.ptLT, &result.cornerPts.ptLB, &result.cornerPts.ptRB,
                            &result.cornerPts.ptRT};
  for (int k = 0; k < 4; ++k) {
    // An index of 4 or more names no corner, so corner k in the original order is used.
    const tagPOINT& corner = corners[conv[k] < 4 ? conv[k] : k];
    *names[k] = KEZT_S_POINT{corner.x, -corner.y};
  }
  // Opposite corners are subtracted: (0, 0) and (99, 49) give 99 by 49.
  result.sizeRectangle.x = static_cast<int32_t>(sorted[2].x - sorted[0].x);
  result.sizeRectangle.y = static_cast<int32_t>(sorted[2].y - sorted[0].y);
  result.dSkew = skewRad * 180.0 / kPiNineDigits;
  memcpy(static_cast<void*>(layout), &result, sizeof result);
}

}  // namespace keztcrp
