/*
 * Corrects side lines in two ways. The tab search moves a side outwards by repeated halving
 * between the side and the image edge, sampling the image along a parallel line at each step; its
 * callers work on a copy and adopt a side only when it has moved more than 2 mm. The offset
 * functions shift sides or document corners by distances the caller gives in tenths of a
 * millimetre. The tab search relies on gd1mm, the doubt flags and the caller's two sample buffers.
 */
#include "tabs_offsets.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "crop_state.h"
#include "doc_pos.h"
#include "edge_points.h"
#include "geometry.h"
#include "virtual_sides.h"

namespace keztcrp {
namespace {

constexpr int kProbeMargin = 16;
constexpr int kMaxProbes = 64;  // the interval halves each probe: far more than any image needs

// The one number that changes when a line is shifted parallel to itself.
double Position(const _STRTLINE& l) { return l.bVertical ? l.dX : l.dIntercept; }

_STRTLINE MovedTo(_STRTLINE l, double position) {
  (l.bVertical ? l.dX : l.dIntercept) = position;
  return l;
}

// Where a line parallel to side s of sl touches the image edge beyond it.
double OuterPosition(const _HX5IMG* img, const _STRTLINE& S, int side) {
  // A sloped line first touches the image at a corner, and the sign of the slope tells which one.
  // For the top side with w = 1000 and slope -0.1 the intercept is 100: the line meets row 0 only
  // at the top-right corner.
  const double w = img->nWidth - 1, h = img->nHeight - 1, m = S.dSlope;
  switch (side) {
    case kLeft: return S.bVertical ? 0.0 : (m > 0 ? 0.0 : -h);
    case kRight: return S.bVertical ? w : (m > 0 ? -h - w * m : w * -m);
    case kTop: return m < 0 ? w * -m : 0.0;
    default: return m >= 0 ? -h - w * m : -h;
  }
}

void MoveSide(const _HX5IMG* img, _STRTLINE* sl, int side, uint32_t* puAve, int* pnGrad, int nLen) {
  const bool color = img->nBitsPerPixel == 24;
  // Colour needs three entries per position, so both buffers must hold 3 * nLen entries for a
  // 24-bit image.
  const size_t entries = static_cast<size_t>(nLen) * (color ? 3 : 1);
  auto clear = [&] {
    memset(puAve, 0, entries * sizeof(uint32_t));
    memset(pnGrad, 0, entries * sizeof(int));
  };
  // A copy of the starting side, so every probe stays parallel to it; sl[side] changes only at the
  // end.
  const _STRTLINE S = sl[side];
  const bool leftOrRight = side == kLeft || side == kRight;
  double inner = Position(S), outer = OuterPosition(img, S, side);
  double previousMid = S.dIntercept;
  bool found = false;
  _STRTLINE candidate{};
  clear();
  // With inner at 100 and outer at 0 the first probe is at 50. If that line is solid, outer
  // becomes 50 and the next probe is at 75; otherwise inner becomes 50 and the next is at 25. The
  // halving takes it that nothing of the sheet lies beyond a solid line.
  for (int probe = 0; probe < kMaxProbes && fabs(outer - inner) >= 1.0; ++probe) {
    const double mid = (outer + inner) * 0.5;
    if (leftOrRight && !S.bVertical) {
      // Near-vertical sides can have huge intercepts, where the midpoint stops changing although
      // the ends are still 1 or more apart.
      if (mid == previousMid) break;
      previousMid = mid;
    }
    const _STRTLINE M = MovedTo(S, mid);
    tagPOINT pa, pb;
    GetXPt(M, sl[leftOrRight ? kTop : kLeft], &pa);
    GetXPt(M, sl[leftOrRight ? kBottom : kRight], &pb);
    // The probe runs between its crossings with the two neighbouring sides; for left and right
    // sides y is turned back into a pixel row.
    const int64_t a = leftOrRight ? -pa.y : pa.x, b = leftOrRight ? -pb.y : pb.x;
    // The margin widens the span at both ends whichever way it runs: 40 to 500 becomes 24 to 516.
    int start = BoundedCoordinate(a < b ? a - kProbeMargin : a + kProbeMargin);
    int end = BoundedCoordinate(a < b ? b + kProbeMargin : b - kProbeMargin);
    start = std::clamp(start, -1, nLen - 1);
    end = std::clamp(end, -1, nLen - 1);
    GetAveOnSL(img, M, 3, &start, &end, puAve);
    bool solid = true;
    // With start at -1 there is nothing to judge; the line counts as solid and the search turns
    // back inwards.
    if (start != -1) {
      GetGrad(puAve, nLen, color, pnGrad);
      solid = IsSolid(puAve, pnGrad, color, nLen, start, end);
    }
    if (solid) {
      outer = mid;
    } else {
      inner = mid;
      candidate = M;
      found = true;
    }
    // Leaves the buffers zeroed for the next probe and for the caller.
    clear();
  }
  // When each probe was solid the side keeps its place.
  if (found) sl[side] = candidate;
}

// The signed distance of CheckTabs: negated for a falling line above the origin.
double SignedDistance(const _STRTLINE& l) {
  const double d = GetDistance(tagPOINT{0, 0}, l);
  return !l.bVertical && l.dSlope < 0 && l.dIntercept > 0 ? -d : d;
}

// W[i] = pSLs[conv[i]]: the input lines in left, bottom, right, top order.
void OrderedInput(const _STRTLINE* in, _STRTLINE W[4], int conv[4]) {
  // MakeRect works on a copy that serves only to find the order; W receives the lines as they came
  // in.
  _STRTLINE rect[4] = {in[0], in[1], in[2], in[3]};
  MakeRect(rect);
  MakeConvList(in, rect, conv);
  for (int i = 0; i < 4; ++i) W[i] = in[conv[i]];
}

int Adopt(const _CHKTABPRM* prm, const _STRTLINE W[4], const int conv[4]) {
  int result = 0;
  for (int i = 0; i < 4; ++i) {
    const _STRTLINE& own = prm->pSLs[conv[i]];
    // At 200 dpi gd1mm is about 7.87, so a side must move by more than 15.7 px. Writing through
    // conv puts the result back in the caller's index order.
    if (fabs(SignedDistance(W[i]) - SignedDistance(own)) > 2.0 * gd1mm) {
      prm->pSLsOut[conv[i]] = W[i];
      result = 1;
    } else {
      prm->pSLsOut[conv[i]] = own;
    }
  }
  return result;
}

using Mover = void (*)(const _HX5IMG*, _STRTLINE*, uint32_t*, int*, int);

// The pixel length of an offset of v tenths of a millimetre.
double OffsetPixels(double res, int16_t v) { return res * v / 254.0; }
// The cosine of the line's angle: 1 for slope 0, about 0.707 for slope 1.
double Cosine(double m) { return sin(1.570796327 - fabs(atan(m))); }

// Moves side `index` (left, bottom, right, top) inwards by `pix` pixels at
// right angles; `rising` tells which way a sloped left or right side goes.
void MoveInwards(_STRTLINE* l, int index, double pix, bool rising) {
  if (l->bVertical) {
    l->dX += index == kLeft ? pix : -pix;
  } else if (l->dSlope == 0) {
    l->dIntercept += index == kBottom ? pix : -pix;
  } else {
    // A shift of pix at right angles changes the intercept by more than pix: 10 px at slope 1
    // gives 14.1.
    const double q = pix / Cosine(l->dSlope);
    switch (index) {
      // Lowering the intercept of a rising line moves it to the right, which is inwards for the
      // left side; for a falling line it is the reverse. A negative pix moves the side outwards.
      case kLeft: l->dIntercept += rising ? -q : q; break;
      case kBottom: l->dIntercept += q; break;
      case kRight: l->dIntercept += rising ? q : -q; break;
      default: l->dIntercept -= q;
    }
  }
}

KEZT_CRP_S_OFFSET_VALUE ReadOffsets(const KEZT_CRP_S_OFFSET_VALUE* ofs) {
  KEZT_CRP_S_OFFSET_VALUE v;
  // Copied bytewise, because ofs need not be aligned for its type.
  memcpy(&v, ofs, sizeof v);
  return v;
}

}  // namespace

void SetChkTabPrm(uint32_t* puAve, int* pnGrad, int nLen, _STRTLINE* pSLs, _STRTLINE* pSLsOut, _CHKTABPRM* prm) {
  prm->puAve = puAve;
  prm->pnGrad = pnGrad;
  prm->nLen = nLen;
  prm->pSLs = pSLs;
  prm->pSLsOut = pSLsOut;
}

void MoveSL4TabL(const _HX5IMG* img, _STRTLINE* sl, uint32_t* a, int* g, int n) { MoveSide(img, sl, kLeft, a, g, n); }
void MoveSL4TabR(const _HX5IMG* img, _STRTLINE* sl, uint32_t* a, int* g, int n) { MoveSide(img, sl, kRight, a, g, n); }
void MoveSL4TabT(const _HX5IMG* img, _STRTLINE* sl, uint32_t* a, int* g, int n) { MoveSide(img, sl, kTop, a, g, n); }
void MoveSL4TabB(const _HX5IMG* img, _STRTLINE* sl, uint32_t* a, int* g, int n) { MoveSide(img, sl, kBottom, a, g, n); }

void MoveSLs4Tab2(const _HX5IMG* img, _STRTLINE* sl, uint32_t* puAve, int* pnGrad, int nLen) {
  // Each mover spans its probes between the neighbouring sides, so top and bottom already use the
  // moved left and right.
  MoveSL4TabL(img, sl, puAve, pnGrad, nLen);
  MoveSL4TabR(img, sl, puAve, pnGrad, nLen);
  MoveSL4TabT(img, sl, puAve, pnGrad, nLen);
  MoveSL4TabB(img, sl, puAve, pnGrad, nLen);
}

int CheckTabs(const _HX5IMG* img, _CHKTABPRM* prm) {
  _STRTLINE W[4];
  int conv[4];
  OrderedInput(prm->pSLs, W, conv);
  MoveSLs4Tab2(img, W, prm->puAve, prm->pnGrad, prm->nLen);
  // The second pass starts from the sides the first one moved, so its probes can cover a longer
  // span.
  if (gbDoubtL || gbDoubtB || gbDoubtR || gbDoubtT) MoveSLs4Tab2(img, W, prm->puAve, prm->pnGrad, prm->nLen);
  return Adopt(prm, W, conv);
}

int MoveAUXLines(const _HX5IMG* img, _CHKTABPRM* prm, int nFitted, int bAllSides) {
  _STRTLINE W[4];
  int conv[4];
  OrderedInput(prm->pSLs, W, conv);
  // Both arrays must follow the left, bottom, right, top order of W.
  const Mover movers[4] = {MoveSL4TabL, MoveSL4TabB, MoveSL4TabR, MoveSL4TabT};
  const int doubt[4] = {gbDoubtL, gbDoubtB, gbDoubtR, gbDoubtT};
  for (int i = 0; i < 4; ++i) {
    // conv[i] is the side's index in the caller's array, where the guessed sides come after the
    // nFitted fitted ones.
    if (conv[i] >= nFitted) {
      const double savedZone = gdblGrayZone;
      // A doubtful side is searched with a gray zone of zero; the global is restored before the
      // next side.
      if (doubt[i]) gdblGrayZone = 0.0;
      movers[i](img, W, prm->puAve, prm->pnGrad, prm->nLen);
      gdblGrayZone = savedZone;
    } else if (bAllSides) {
      movers[i](img, W, prm->puAve, prm->pnGrad, prm->nLen);
    }
  }
  return Adopt(prm, W, conv);
}

int GetBestRect(const _HX5IMG* img, _STRTLINE* sl, _CHKTABPRM* prm) {
  // Each slot starts with the opposite side, so the left mover sets out from the right side and
  // crosses the sheet to the left. The side it finds therefore has the slope of the opposite one.
  // sl must be in left, bottom, right, top order.
  _STRTLINE W[4] = {sl[kRight], sl[kTop], sl[kLeft], sl[kBottom]};
  MoveSLs4Tab2(img, W, prm->puAve, prm->pnGrad, prm->nLen);
  int result = 0;
  for (int i = 0; i < 4; ++i) {
    if (fabs(SignedDistance(W[i]) - SignedDistance(sl[i])) > 2.0 * gd1mm) {
      sl[i] = W[i];
      result = 1;
    }
  }
  return result;
}

void MoveSLs4FHK(_STRTLINE*, double) {}

void MoveSLs4FHK(_STRTLINE* sl, double dRes, KEZT_CRP_S_OFFSET_VALUE ofs) {
  // An inch is 254 tenths of a millimetre, so an offset of 50 at 200 dpi is 39.4 px.
  const double pix[4] = {OffsetPixels(dRes, ofs.offsetLeft), OffsetPixels(dRes, ofs.offsetBottom),
                         OffsetPixels(dRes, ofs.offsetRight), OffsetPixels(dRes, ofs.offsetTop)};
  for (int i = 0; i < 4; ++i) MoveInwards(&sl[i], i, pix[i], trunc(sl[i].dSlope) > 0);
}

void MoveDocPos(_HX5DOCPOS* pos, int nRes, const KEZT_CRP_S_OFFSET_VALUE* ofs) {
  const KEZT_CRP_S_OFFSET_VALUE o = ReadOffsets(ofs);
  tagPOINT c[4];
  // SortXPts starts at the bottom left when y grows upwards. With y negated it starts at the top
  // left and gives top-left, bottom-left, bottom-right, top-right, the order the sides below are
  // built from; y is then turned back.
  for (int i = 0; i < 4; ++i) c[i] = tagPOINT{pos->pt[i].x, -pos->pt[i].y};
  SortXPts(c);
  for (tagPOINT& p : c) p.y = -p.y;
  _STRTLINE side[4];  // left, bottom, right, top
  GetSLfm2Pts(c[0], c[1], &side[kLeft]);
  GetSLfm2Pts(c[1], c[2], &side[kBottom]);
  GetSLfm2Pts(c[2], c[3], &side[kRight]);
  GetSLfm2Pts(c[3], c[0], &side[kTop]);
  const double pix[4] = {OffsetPixels(nRes, o.offsetLeft), OffsetPixels(nRes, o.offsetBottom),
                         OffsetPixels(nRes, o.offsetRight), OffsetPixels(nRes, o.offsetTop)};
  for (int i = 0; i < 4; ++i) MoveInwards(&side[i], i, pix[i], side[i].dSlope > 0);
  // Each corner is the crossing of two moved sides, so an offset on one side shifts both of its
  // corners.
  GetXPt(side[kTop], side[kLeft], &pos->pt[0]);
  GetXPt(side[kLeft], side[kBottom], &pos->pt[1]);
  GetXPt(side[kBottom], side[kRight], &pos->pt[2]);
  GetXPt(side[kRight], side[kTop], &pos->pt[3]);
}

void MoveDocPos(_HX5DOCPOS* pos, double dRes, const KEZT_CRP_S_OFFSET_VALUE* ofs) {
  const KEZT_CRP_S_OFFSET_VALUE o = ReadOffsets(ofs);
  // Left and bottom are negated because outwards is towards smaller x and y there; a positive
  // offset enlarges the document.
  const double oL = -OffsetPixels(dRes, o.offsetLeft), oB = -OffsetPixels(dRes, o.offsetBottom);
  const double oR = OffsetPixels(dRes, o.offsetRight), oT = OffsetPixels(dRes, o.offsetTop);
  const double t = pos->dSkew * kPiNineDigits / 180.0, s = sin(t), c = cos(t);
  SortXPts(pos->pt);  // line frame: bottom-left, top-left, top-right, bottom-right
  const double moves[4][2] = {{oL, oB}, {oL, oT}, {oR, oT}, {oR, oB}};
  for (int i = 0; i < 4; ++i) {
    const double u = moves[i][0], v = moves[i][1];
    // Turns the offset from the document's axes to the image's: at skew 0 it is added as it is,
    // while at 90 degrees a move of (-10, 0) becomes (0, 10).
    pos->pt[i].x += RoundHalfAwaySaturating<int64_t>(u * c + v * s);
    pos->pt[i].y += RoundHalfAwaySaturating<int64_t>(-u * s + v * c);
  }
}

}  // namespace keztcrp
