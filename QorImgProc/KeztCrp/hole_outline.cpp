/*
 * Measures one punch-hole candidate and decides whether its shape can be a hole. GetPHLid selects
 * the grey, colour or white-background way, and all three run through Measure: a profile is
 * sampled across the side and two edges are found on it, then a second profile parallel to the
 * side through the middle of the first. The two extents are judged for size and ratio and framed
 * by four lines whose crossings become the corners. Both samplings overwrite the buffers behind
 * clue.puAve and clue.pnGrad, so each profile must be used before the next is taken.
 */
#include "hole_outline.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "crop_state.h"
#include "edge_points.h"
#include "geometry.h"
#include "virtual_sides.h"

namespace keztcrp {
namespace {

constexpr int kNeutralSpread = 6144;
constexpr int kSlope = 5120;


// The gradient planes lie one after another, nLen entries each; a peak in one plane is enough,
// rising or falling.
bool StrongPeakAnyPlane(const _PHCLUE2& clue, int k) {
  for (int c = 0; c < ClueChannels(clue); ++c) {
    int rising;
    if (IsHolePeak(clue.pnGrad + int64_t{c} * clue.nLen, clue.nLen, k, &rising)) return true;
  }
  return false;
}

// One extent measurement along a sampling line around c0.
struct Extent {
  double mm = 0;
  tagPOINT centre{}, first{}, second{};  // first/second: pC, pD along x; pA, pB along y
};

bool EdgesByPeaks(const _PHCLUE2& clue, int c0, int nFrom, int nTo, int* lo, int* hi) {
  *lo = c0;
  while (*lo > nFrom && !StrongPeakAnyPlane(clue, *lo)) --*lo;
  *hi = c0;
  while (*hi < nTo && !StrongPeakAnyPlane(clue, *hi)) ++*hi;
  // A walk that ran to its limit counts as having found no edge, even if the limit itself is a
  // peak; equal ends mean the candidate sits on a peak.
  return *lo != nFrom && *hi != nTo && *hi != *lo;
}

Extent MeasureExtent(const _STRTLINE& ln, int bAlongX, double dAngle, int lo, int hi, double xres) {
  Extent e;
  if (bAlongX) {
    e.mm = ln.dSlope == 0 ? (hi - lo) * 25.4 / xres : (hi - lo) / cos(dAngle) * 25.4 / xres;
    auto y = [&](int x) { return HoleRound(x * ln.dSlope + ln.dIntercept); };
    const int c = (lo + hi) >> 1;
    e.centre = {c, y(c)};
    // The edge points move 4 px outwards, so that the box stands clear of the measured edges.
    e.first = {lo - 4, y(lo)};
    e.second = {hi + 4, y(hi)};
  } else {
    // Along rows the sine does the same job: 40 rows on a line at 60 degrees are about 46.2 px
    // long.
    e.mm = ln.bVertical ? (hi - lo) * 25.4 / xres : (hi - lo) / sin(dAngle) * 25.4 / xres;
    auto x = [&](int64_t yy) {
      return ln.bVertical ? HoleRound(ln.dX) : HoleRound((static_cast<double>(yy) - ln.dIntercept) / ln.dSlope);
    };
    // lo and hi are rows, while the points are in the line frame, hence the minus signs.
    const int64_t yc = -((lo + hi) >> 1);
    e.centre = {x(yc), yc};
    e.first = {x(-lo + 4), -lo + 4};
    e.second = {x(-hi - 4), -hi - 4};
  }
  return e;
}

enum class Measure { kGray, kColor, kWhite };

// The function hides the enum of the same name, but Measure:: still finds the enum because lookup
// before :: ignores functions. When it returns false, out may already hold one or both sizes.
bool Measure(Measure how, const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out, int kind,
             int nSide) {
  // Reach of both sampling lines to either side of their point, ten times gd1mm.
  const int nHalf = static_cast<int>(gd1mm * 10.0 + 0.5);
  *out = _PHLID{};
  tagPOINT pA{}, pB{}, pC{}, pD{};
  const double xres = img->nXResolution;
  auto edges = [&](int bAlongX, int nFrom, int nTo, int* lo, int* hi) {
    const int c0 = static_cast<int>(bAlongX ? pt.x : pt.y);
    if (how != Measure::kWhite) return EdgesByPeaks(clue, c0, nFrom, nTo, lo, hi);
    int ok = 0;
    if (bAlongX) {
      CalcShadowRangeHorzFromCenter(*lo, pt, nFrom, clue.bColor, clue.puAve, clue, ok, *hi, nTo, nSide, cand.ptnUsed);
    } else {
      CalcShadowRangeVertFromCenter(*lo, pt, nFrom, clue.bColor, clue.puAve, clue, ok, *hi, nTo, cand.ptnUsed);
    }
    return ok && CheckTheRange(*lo, *hi, clue, cand.ptnUsed);
  };
  // The gradient where the edge walks read it: the sampled stretch and the
  // candidate, two positions beyond (the peak test's reach); a line that
  // sampled nothing leaves them the whole profile. Between one sampling and
  // the next nothing else reads the gradient.
  auto gradient = [&](int bAlongX, int nFrom, int nTo) {
    if (nFrom == -1) return GetGrad(clue.puAve, clue.nLen, clue.bColor, clue.pnGrad);
    const int64_t c0 = static_cast<int>(bAlongX ? pt.x : pt.y);
    // Clamped in 64 bits before narrowing, to at most one position outside the profile at either
    // end.
    auto bounded = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1, clue.nLen)); };
    GetGradBetween(clue.puAve, clue.nLen, clue.bColor, bounded(std::min<int64_t>(nFrom, c0) - 2),
                   bounded(std::max<int64_t>(nTo, c0) + 2), clue.pnGrad);
  };
  auto place = [&](int bAlongX, const Extent& e) {
    (bAlongX ? pC : pA) = e.first;
    (bAlongX ? pD : pB) = e.second;
  };

  _STRTLINE lnX{};
  int alongX = 0, nFrom = 0, nTo = 0, lo = 0, hi = 0;
  double angle = 0;
  GetAveOnCrossingSL(clue, lnX, pt, alongX, nFrom, nHalf, nTo, img, clue.puAve, angle);
  gradient(alongX, nFrom, nTo);
  if (!edges(alongX, nFrom, nTo, &lo, &hi)) return false;
  const Extent across = MeasureExtent(lnX, alongX, angle, lo, hi, xres);
  out->dHeight = across.mm;
  place(alongX, across);

  _STRTLINE lnP{};
  // Goes through the middle found across the side, not through pt: a chord beside the middle of a
  // round hole would measure too short.
  GetAveOnParallelSL(lnP, clue, alongX, across.centre, nFrom, nHalf, nTo, img, clue.puAve, angle);
  gradient(alongX, nFrom, nTo);
  if (!edges(alongX, nFrom, nTo, &lo, &hi)) return false;
  const Extent along = MeasureExtent(lnP, alongX, angle, lo, hi, xres);
  out->dWidth = along.mm;
  place(alongX, along);

  bool bad = false;
  JudgeSizeOfPHLid(kind, out, bad);
  JudgeAspectRatioOfPH(out, kind, bad);
  if (bad) return false;
  // Colour gets this limit in every mode: 6.4 mm across by 4.0 mm along the side is 1.6 and
  // rejected, though the general limit of 2.2 would let it pass.
  if (how == Measure::kColor && out->dHeight / out->dWidth > 1.5) return false;
  out->ptCenter = along.centre;
  out->slCenter = lnP;
  _STRTLINE lines[4];
  Get4LinesAroundPH(lines, alongX, lnP, pA, pB, pC, pD);
  GetAllXPts4(lines, out->ptCorner);
  return true;
}

// The shadow range walks of the white-background measurement.
void ShadowRange(int& nLo, int64_t c0, int nFrom, const _PHCLUE2& clue, int& bOK, int& nHi, int nTo,
                 _PHCNDDT_USEDPATTERN ptn, int toneThr) {
  // Each walk tests its limit before the pattern, so ending on the limit counts as no edge found,
  // and so do two walks that stop at the same position.
  nLo = static_cast<int>(c0);
  while (nFrom < nLo && !IsStartPunchHoleCandidate(clue, nLo, ptn.eStart, toneThr, 5120)) --nLo;
  nHi = static_cast<int>(c0);
  while (nHi < nTo && !IsEndPunchHoleCandidate(clue, nHi, ptn.eEnd, toneThr, 5120)) ++nHi;
  bOK = !(nLo == nFrom || nHi == nTo || nHi == nLo);
}

}  // namespace

bool GetPHLid(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out, int dwPHMode, int nSide,
              uint8_t bWhiteBG, uint8_t byOption) {
  if (bWhiteBG == 1) return GetPHLid_White(img, pt, clue, cand, out, _WHITE_PH_DETECTION_PARAM{0, byOption, nSide});
  return clue.bColor ? GetPHLid_C3(img, pt, clue, cand, out, dwPHMode) : GetPHLid_C1(img, pt, clue, cand, out, dwPHMode);
}

bool GetPHLid_C1(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out, int dwPHMode) {
  return Measure(Measure::kGray, img, pt, clue, cand, out, dwPHMode & 0xF, 0);
}

bool GetPHLid_C3(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out, int dwPHMode) {
  return Measure(Measure::kColor, img, pt, clue, cand, out, dwPHMode & 0xF, 0);
}

// The kind is fixed at 2, so the limits are 2.5 to 14.0 mm and a ratio of 2.2 whatever the mode.
bool GetPHLid_White(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out,
                    _WHITE_PH_DETECTION_PARAM w) {
  return Measure(Measure::kWhite, img, pt, clue, cand, out, 2, w.nSide);
}

void GetAveOnCrossingSL(const _PHCLUE2& clue, _STRTLINE& lnOut, const tagPOINT& pt, int& bAlongX, int& nFrom,
                        int nHalf, int& nTo, const _HX5IMG* img, uint32_t* ave, double& dAngle) {
  const _STRTLINE& side = clue.slSide;
  lnOut = _STRTLINE{};
  if (side.bVertical) {
    lnOut.dIntercept = static_cast<double>(-pt.y);
    bAlongX = 1;
    nFrom = static_cast<int>(pt.x - nHalf), nTo = static_cast<int>(pt.x + nHalf);
  } else if (side.dSlope == 0.0) {
    lnOut.bVertical = 1;
    lnOut.dX = static_cast<double>(pt.x);
    bAlongX = 0;
    nFrom = static_cast<int>(pt.y - nHalf), nTo = static_cast<int>(pt.y + nHalf);
  } else {
    const double m = -1.0 / side.dSlope;
    lnOut.dSlope = m;
    lnOut.dIntercept = static_cast<double>(-pt.y) - m * static_cast<double>(pt.x);
    bAlongX = fabs(m) < 1.0;
    dAngle = fabs(atan(m));
    // nHalf is a length along the line; the cosine or sine turns it into steps on the walked axis:
    // 100 at 30 degrees gives 87 columns.
    const int h = static_cast<int>((bAlongX ? cos(dAngle) : sin(dAngle)) * nHalf + 0.5);
    const int64_t c = bAlongX ? pt.x : pt.y;
    nFrom = static_cast<int>(c - h), nTo = static_cast<int>(c + h);
  }
  // nFrom and nTo go in by address, since the sampling may change them; Measure reads them
  // afterwards.
  GetAveOnSL(img, lnOut, 3, &nFrom, &nTo, ave);
}

void GetAveOnParallelSL(_STRTLINE& lnOut, const _PHCLUE2& clue, int& bAlongX, const tagPOINT& ptC, int& nFrom,
                        int nHalf, int& nTo, const _HX5IMG* img, uint32_t* ave, double& dAngle) {
  lnOut = clue.slSide;
  const int64_t row = -ptC.y;
  if (lnOut.bVertical) {
    lnOut.dX = static_cast<double>(ptC.x);
    bAlongX = 0;
    nFrom = static_cast<int>(row - nHalf), nTo = static_cast<int>(row + nHalf);
  } else if (lnOut.dSlope == 0.0) {
    lnOut.dIntercept = static_cast<double>(ptC.y);
    bAlongX = 1;
    nFrom = static_cast<int>(ptC.x - nHalf), nTo = static_cast<int>(ptC.x + nHalf);
  } else {
    lnOut.dIntercept = trunc(static_cast<double>(ptC.y) - static_cast<double>(ptC.x) * lnOut.dSlope + 0.5);
    bAlongX = fabs(lnOut.dSlope) < 1.0;
    dAngle = fabs(atan(lnOut.dSlope));
    const int h = static_cast<int>((bAlongX ? cos(dAngle) : sin(dAngle)) * nHalf + 0.5);
    const int64_t c = bAlongX ? ptC.x : row;
    nFrom = static_cast<int>(c - h), nTo = static_cast<int>(c + h);
  }
  GetAveOnSL(img, lnOut, 3, &nFrom, &nTo, ave);
}

void CalcShadowRangeHorzFromCenter(int& nLo, const tagPOINT& pt, int nFrom, const int&, uint32_t*,
                                   const _PHCLUE2& clue, int& bOK, int& nHi, int nTo, int nSide,
                                   _PHCNDDT_USEDPATTERN ptn) {
  ShadowRange(nLo, pt.x, nFrom, clue, bOK, nHi, nTo, ptn, nSide == 2 ? 3072 : 4096);
}

void CalcShadowRangeVertFromCenter(int& nLo, const tagPOINT& pt, int nFrom, const int&, uint32_t*,
                                   const _PHCLUE2& clue, int& bOK, int& nHi, int nTo, _PHCNDDT_USEDPATTERN ptn) {
  ShadowRange(nLo, pt.y, nFrom, clue, bOK, nHi, nTo, ptn, 4096);
}

bool CheckTheRange(int nLo, int nHi, const _PHCLUE2& clue, _PHCNDDT_USEDPATTERN ptn) {
  const int p = ptn.eStart;  // the end walk reads the start pattern too
  if (nLo >= nHi) return false;
  if (p != SDP_DARK && p != SDP_BRIGHT && p != SDP_COLOR) return false;
  auto spread = [&](int idx) {
    if (!clue.bColor) return 0u;
    const uint32_t r = ClueAve(clue, idx, 0), g = ClueAve(clue, idx, 1), b = ClueAve(clue, idx, 2);
    return std::max({r, g, b}) - std::min({r, g, b});
  };
  auto gmax = [&](int idx) {
    int g = ClueGrad(clue, 0, idx);
    for (int c = 1; c < ClueChannels(clue); ++c) g = std::max(g, ClueGrad(clue, c, idx));
    return g;
  };
  auto gmin = [&](int idx) {
    int g = ClueGrad(clue, 0, idx);
    for (int c = 1; c < ClueChannels(clue); ++c) g = std::min(g, ClueGrad(clue, c, idx));
    return g;
  };
  auto neutral = [&](int idx) { return spread(idx) <= kNeutralSpread; };
  int s = -1;
  for (int idx = nLo; idx < nHi; ++idx) {
    if (!neutral(idx)) continue;
    // s becomes the first neutral position past the opening edge, where the slope has died down; e
    // below is the same from the other end with the opposite sign.
    if (p == SDP_DARK ? gmax(idx) < kSlope : gmin(idx) > -kSlope) {
      s = idx;
      break;
    }
  }
  if (s < 0) return false;
  int e = -1;
  for (int idx = nHi; idx > nLo; --idx) {
    if (!neutral(idx)) continue;
    if (p == SDP_DARK ? gmin(idx) > -kSlope : gmax(idx) < kSlope) {
      e = idx;
      break;
    }
  }
  if (e < 0) return false;
  // The two edges meet, so no interior is left to object to.
  if (s >= e) return true;
  int colored = 0, rises = 0, falls = 0, dark = 0;
  for (int idx = s; idx < e; ++idx) {
    colored += spread(idx) > kNeutralSpread;
    rises += gmax(idx) > kSlope;
    falls += gmin(idx) < -kSlope;
    uint32_t low = ClueAve(clue, idx, 0);
    for (int c = 1; c < ClueChannels(clue); ++c) low = std::min(low, ClueAve(clue, idx, c));
    dark += low < 16384;
  }
  // A few odd positions are tolerated: three coloured or dark ones and two steep ones each way
  // pass, one more of any kind rejects.
  return colored < 4 && falls < 3 && rises < 3 && dark < 4;
}

void JudgeSizeOfPHLid(int kind, const _PHLID* lid, bool& bBad) {
  const double h = lid->dHeight, w = lid->dWidth;
  switch (kind) {
    case 0:
      if (h < 3.2 || w < 3.2 || h > 12.5 || w > 12.5) bBad = true;
      break;
    case 2:
      if (h < 2.5 || w < 2.5 || h > 14.0 || w > 14.0) bBad = true;
      break;
    default:
      // One limit per direction: 15 mm across by 5 mm along passes here and is left to the ratio
      // test.
      if (h < 2.0 || w > 12.0) bBad = true;
  }
}

void JudgeAspectRatioOfPH(const _PHLID* lid, int kind, bool& bBad) {
  if (kind == 1) {
    // One-sided: a hole may be much wider than high, but not higher than 1.5 times its width.
    if (lid->dHeight / lid->dWidth > 1.5) bBad = true;
    return;
  }
  const double larger = std::max(lid->dHeight, lid->dWidth);
  double smaller = std::min(lid->dHeight, lid->dWidth);
  // Avoids dividing by zero; a larger side of 5 mm then gives 50 and is rejected.
  if (smaller == 0.0) smaller = 0.1;
  if (larger / smaller > 2.2) bBad = true;
}

void Get4LinesAroundPH(_STRTLINE* lines4, const int& bAlongX, const _STRTLINE& par, const tagPOINT& pA,
                       const tagPOINT& pB, const tagPOINT& pC, const tagPOINT& pD) {
  for (int i = 0; i < 4; ++i) lines4[i] = _STRTLINE{};
  auto parallel = [&](const tagPOINT& p) {
    _STRTLINE l = par;
    if (l.bVertical)
      l.dX = static_cast<double>(p.x);
    else
      l.dIntercept = static_cast<double>(p.y) - static_cast<double>(p.x) * l.dSlope;
    return l;
  };
  auto perpendicular = [&](const tagPOINT& p) {
    // A vertical side has no slope to invert and a level one would divide by zero, so both are
    // handled before the general case.
    if (par.bVertical) return SlopedLine(0, static_cast<double>(p.y));
    if (par.dSlope == 0.0) return VerticalLine(static_cast<double>(p.x));
    return LineThrough(p, -1.0 / par.dSlope);
  };
  // Either way index 0 passes through pC, 1 through pB, 2 through pD and 3 through pA, so the
  // lines go round the box in one order; what changes is which pair is parallel to the side.
  if (!bAlongX) {
    lines4[0] = parallel(pC);
    lines4[2] = parallel(pD);
    lines4[1] = perpendicular(pB);
    lines4[3] = perpendicular(pA);
  } else {
    lines4[3] = parallel(pA);
    lines4[1] = parallel(pB);
    lines4[0] = perpendicular(pC);
    lines4[2] = perpendicular(pD);
  }
}

int GetPHSize(const _PHLID& lid) {
  return static_cast<int>(std::max(trunc(lid.dWidth + 0.5), trunc(lid.dHeight + 0.5)));
}

bool IsOppSideWhite(const _HX5IMG* img, const _PHLID& lid) {
  tagPOINT c[4];
  for (int i = 0; i < 4; ++i) c[i] = tagPOINT{lid.ptCorner[i].x, -lid.ptCorner[i].y};
  // Sorting is done in image rows, so y is flipped before it and flipped back after.
  SortXPts(c);
  for (tagPOINT& p : c) p.y = -p.y;
  _STRTLINE sides[4];
  // The sides run left, bottom, right, top, following the corner order TL, BL, BR, TR.
  GetSLfm2Pts(c[0], c[1], &sides[0]);
  GetSLfm2Pts(c[1], c[2], &sides[1]);
  GetSLfm2Pts(c[2], c[3], &sides[2]);
  GetSLfm2Pts(c[3], c[0], &sides[3]);
  const int64_t left = std::min(c[0].x, c[1].x), right = std::max(c[2].x, c[3].x);
  const int64_t top = std::min(-c[0].y, -c[3].y), bottom = std::max(-c[1].y, -c[2].y);
  const int ch = img->nBitsPerPixel == 24 ? 3 : 1;
  int64_t counted = 0, white = 0;
  // The walk is clipped to the image, so a box partly outside is judged by the part inside.
  for (int64_t row = std::max<int64_t>(top, 0); row <= bottom && row < img->nHeight; ++row) {
    const uint8_t* line = img->pData + row * img->nBytesPerLine;
    for (int64_t x = std::max<int64_t>(left, 0); x <= right && x < img->nWidth; ++x) {
      if (!PtInSkewRect(sides, tagPOINT{x, -row})) continue;
      ++counted;
      bool bright = false;
      // One byte past 128 makes a colour pixel bright; 128 itself is not bright in either sense.
      for (int k = 0; k < ch; ++k) bright = bright || (gbInv ? line[x * ch + k] < 128 : line[x * ch + k] > 128);
      white += bright;
    }
  }
  // 80 of 100 pixels suffice, 79 do not; a box wholly outside the image gives false.
  return counted > 0 && static_cast<double>(white) / counted >= 0.8;
}

}  // namespace keztcrp
