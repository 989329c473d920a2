/*
 * Finds punch holes along the four sides of a page and, on request, has them filled in. HidePHs
 * orders the sides left, bottom, right, top and walks a search line outwards towards each one. A
 * line is sampled into a profile, stretches of it become candidates, and ScrnPHCnddts turns these
 * into measured holes, which TestCrrPHGrp must find again further out. These steps share one set
 * of buffers, so a line's candidates must be used up before the next line is sampled.
 */
#include "hole_detection.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "crop_alloc.h"
#include "crop_state.h"
#include "edge_points.h"
#include "entry_support.h"
#include "geometry.h"
#include "hole_outline.h"
#include "hole_patterns.h"
#include "virtual_sides.h"

namespace keztcrp {
namespace {

constexpr int kSameHole = 25;  // centres closer than this are one hole
constexpr int kMaxShiftSteps = 1 << 16;

bool IsVerticalSide(int side) { return side == kLeft || side == kRight; }

// The side line moved `d` pixels inwards (a sloped line by d / cos of its angle).
_STRTLINE MovedInwards(const _STRTLINE& side, int index, double d, double cosAngle) {
  _STRTLINE l = side;
  if (l.bVertical) {
    l.dX += index == kLeft ? d : -d;
    return l;
  }
  // Changing the intercept moves the line vertically, so a perpendicular distance needs the
  // division: slope 0.75 has cosine 0.8, and 8 pixels become 10.
  const double shift = l.dSlope == 0 ? d : d / cosAngle;
  // A steep rising line moves right when its intercept drops, a falling one when it grows, so the
  // signs for left and right depend on the slope.
  const bool rising = trunc(l.dSlope) > 0;
  switch (index) {
    case kBottom: l.dIntercept += shift; break;
    case kTop: l.dIntercept -= shift; break;
    case kLeft: l.dIntercept += rising ? -shift : shift; break;
    default: l.dIntercept += rising ? shift : -shift;
  }
  return l;
}

// The profile range of a search line: rows between the top and bottom sides
// (left, right) or columns between the left and right sides.
void LineRange(const _STRTLINE& line, const _STRTLINE* sides, int index, int* from, int* to) {
  tagPOINT a, b;
  const bool vertical = IsVerticalSide(index);
  GetXPt(line, sides[vertical ? kTop : kLeft], &a);
  GetXPt(line, sides[vertical ? kBottom : kRight], &b);
  *from = BoundedCoordinate(vertical ? -a.y : a.x);
  *to = BoundedCoordinate(vertical ? -b.y : b.x);
}

// Samples `line` over [from, to] into the clue's profile and gradient.
void SampleLine(const _HX5IMG* img, const _STRTLINE& line, int from, int to, _PHCLUE2* clue) {
  // The search starts at nFrom + 1, so a lower bound of -1 still lets entry 0 be tested.
  from = std::clamp(from, -1, clue->nLen - 1);
  to = std::clamp(to, -1, clue->nLen - 1);
  GetAveOnSL(img, line, 3, &from, &to, clue->puAve);
  GetGrad(clue->puAve, clue->nLen, clue->bColor, clue->pnGrad);
  clue->nFrom = from;
  clue->nTo = to;
  clue->slSide = line;
}

double StepAlong(const _STRTLINE& side) {
  if (side.bVertical || side.dSlope == 0) return 1.0;
  const double theta = atan(fabs(side.dSlope));
  return fabs(side.dSlope) < 1.0 ? 1.0 / cos(theta) : 1.0 / sin(theta);
}

int BoxArea(const _PHLID& h) {
  int64_t minX = h.ptCorner[0].x, maxX = minX, minY = h.ptCorner[0].y, maxY = minY;
  for (const tagPOINT& c : h.ptCorner) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  return static_cast<int32_t>(maxX - minX) * static_cast<int32_t>(maxY - minY);
}

}  // namespace

// Removes holes whose size, in whole millimetres, is off the side's mean by
// more than trunc(gd1mm).
void DropSizeOutliers(HoleList* out, int bPattern, double _PHLID::*size) {
  if (out->empty() || (bPattern && out->size() < 2)) return;
  int64_t sum = 0;
  for (const _PHLID& h : *out) sum += HoleRound(h.*size);
  // The mean is cut to a whole number and taken once, before any removal. Sizes 70, 72 and 95 give
  // 79; with gd1mm 11.81 the limit is 11, so only 95 goes.
  const int64_t mean = sum / static_cast<int64_t>(out->size());
  const int64_t limit = static_cast<int64_t>(gd1mm);
  out->remove_if([&](const _PHLID& h) { return llabs(HoleRound(h.*size) - mean) > limit; });
}

// Keeps one entry for a hole seen on several lines. The first entry near the new centre gives way
// only to a larger bounding box, and on a tie the earlier one stays.
void MergeNearHoles(HoleList* into, const HoleList& group) {
  for (const _PHLID& h : group) {
    auto match = std::find_if(into->begin(), into->end(),
                              [&](const _PHLID& e) { return GetDistance(e.ptCenter, h.ptCenter) < kSameHole; });
    if (match == into->end()) {
      into->push_back(h);
    } else if (BoxArea(*match) < BoxArea(h)) {
      *match = h;
    }
  }
}

// The candidates must come from the line and profile now in clue. The middle of each stretch is
// put back on the line as the point GetPHLid measures from.
void ScrnPHCnddts(const _HX5IMG* img, _PHCLUE2 clue, int bTopBottom, int bPattern, std::list<_PHCNDDT>* cands,
                  HoleList* out, int dwPHMode, int nSide, uint8_t bWhiteBG, uint8_t byOption) {
  out->clear();
  const _STRTLINE& l = clue.slSide;
  for (const _PHCNDDT& c : *cands) {
    const int mid = (c.nStart + c.nEnd) >> 1;
    tagPOINT pt;
    if (!bTopBottom) {
      pt.y = mid;
      pt.x = l.bVertical ? HoleRound(l.dX) : HoleRound((-mid - l.dIntercept) / l.dSlope);
    } else {
      pt.x = mid;
      // Line-frame y points up, so the image row is its negative: slope 0.01, intercept -50 and
      // column 200 give y = -48, row 48.
      pt.y = l.dSlope == 0.0 ? -HoleRound(l.dIntercept) : -HoleRound(mid * l.dSlope + l.dIntercept);
    }
    _PHLID lid;
    if (GetPHLid(img, pt, clue, c, &lid, dwPHMode, nSide, bWhiteBG, byOption)) out->push_back(lid);
  }
  DropSizeOutliers(out, bPattern, &_PHLID::dWidth);
  DropSizeOutliers(out, bPattern, &_PHLID::dHeight);
}

// Follows a group outwards pixel by pixel, starting at *pnShift - 1, until a line leaves the image
// or yields no hole. If the first line already fails, *pnShift and *io stay unchanged. Otherwise
// *pnShift becomes the shift where the walk stopped, even if the pattern test empties the result:
// from 40, with holes at 39 and 38 but none at 37, it becomes 37.
bool TestCrrPHGrp(const _HX5IMG* img, const _STRTLINE* lines4, int nSide, _PHCLUE2 clue, int bPattern,
                  int* pnShift, HoleList* io, int dwPHMode, bool bADF, uint8_t bWhiteBG, uint8_t byOption) {
  const _STRTLINE base = lines4[nSide];
  const double angle = base.bVertical || base.dSlope == 0.0 ? 0.0 : fabs(atan(base.dSlope));
  std::vector<HoleList> groups;  // besides io
  int n = *pnShift - 1;
  const bool vertical = IsVerticalSide(nSide);
  for (int step = 0; step < kMaxShiftSteps; ++step, --n) {
    _STRTLINE shifted = base;
    const double d = n / sin(1.570796327 - angle);
    if (shifted.bVertical) {
      shifted.dX += nSide == kLeft ? n : -n;
    } else {  // slope 0: d is n
      const bool rising = trunc(shifted.dSlope) > 0;
      switch (nSide) {
        case kLeft: shifted.dIntercept += rising ? -d : d; break;
        case kRight: shifted.dIntercept += rising ? d : -d; break;
        case kBottom: shifted.dIntercept += d; break;
        default: shifted.dIntercept -= d;
      }
    }
    tagPOINT p1, p2;
    GetXPt(shifted, lines4[vertical ? kTop : kLeft], &p1);
    GetXPt(shifted, lines4[vertical ? kBottom : kRight], &p2);
    // Only the side's own outer border matters, as the walk moves that way; n may drop below zero,
    // past the page side.
    const bool outside = nSide == kLeft    ? p1.x < 0 || p2.x < 0
                         : nSide == kRight ? p1.x >= img->nWidth || p2.x >= img->nWidth
                         : nSide == kTop   ? p1.y > 0 || p2.y > 0
                                           : p1.y <= -img->nHeight || p2.y <= -img->nHeight;
    if (outside) break;
    SampleLine(img, shifted, BoundedCoordinate(vertical ? -p1.y : p1.x), BoundedCoordinate(vertical ? -p2.y : p2.x),
               &clue);
    std::list<_PHCNDDT> cands;
    FindPHCnddts(clue, &cands, dwPHMode, bADF, bWhiteBG, byOption);
    if (cands.empty()) break;
    HoleList group;
    ScrnPHCnddts(img, clue, vertical ? 0 : 1, bPattern, &cands, &group, dwPHMode, nSide, bWhiteBG, byOption);
    if (group.empty()) break;
    groups.push_back(std::move(group));
  }
  if (groups.empty()) return false;
  HoleList merged;
  MergeNearHoles(&merged, *io);
  for (const HoleList& g : groups) MergeNearHoles(&merged, g);
  if (bPattern) ExamPHPttn(&merged, 0, nSide & 1, gd1mm, dwPHMode);
  *pnShift = n;
  *io = merged;
  return !merged.empty();
}

int HidePHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen, int fill,
            int pattern, HoleList* holes, uint32_t fillType, int holeType, bool bADF, uint8_t bWhiteBG,
            uint8_t byOption) {
  _STRTLINE sides[4];
  {
    // MakeRect overwrites its input, so a copy serves to find the order; the search itself uses
    // the fitted lines.
    _STRTLINE rect[4] = {lines[0], lines[1], lines[2], lines[3]};
    MakeRect(rect);
    int order[4];
    MakeConvList(lines, rect, order);
    for (int i = 0; i < 4; ++i) sides[i] = lines[order[i]];
  }
  _PHCLUE2 clue;
  clue.bColor = img->nBitsPerPixel == 24;
  const size_t entries = static_cast<size_t>(nLen) * (clue.bColor ? 3 : 1);
  // At least one entry is requested, so null means lack of memory even when nLen is 0.
  std::unique_ptr<uint32_t, FreeDeleter> smooth(static_cast<uint32_t*>(CropCalloc(entries ? entries : 1, sizeof(uint32_t))));
  std::unique_ptr<int32_t, FreeDeleter> smoothGrad(static_cast<int32_t*>(CropCalloc(entries ? entries : 1, sizeof(int32_t))));
  if (!smooth || !smoothGrad) return KEZT_C_ERR_OUTOFMEMORY;
  clue.puAve = puAve;
  clue.pnGrad = pnGrad;
  clue.nLen = nLen;
  clue.puSmooth = smooth.get();
  clue.pnSmoothGrad = smoothGrad.get();
  const double xres = img->nXResolution;
  const int kind = holeType & 0xF;
  const double longest = kind == 2 ? 14.5 : kind == 0 ? 13.5 : 10.5;
  // At 300 dpi the limits are 30 and, for the 10.5 mm length, 124 pixels.
  clue.nMinPHSize = static_cast<int>(xres * 2.5 / 25.4 + 0.5);
  clue.nMaxPHSize = static_cast<int>(xres * longest / 25.4 + 0.5);
  int s = static_cast<int>(gd1mm * 0.5 + 0.5);
  if (s == 0) s = 1;

  HoleList found[4];
  for (int i = 0; i < 4; ++i) {
    const _STRTLINE& side = sides[i];
    clue.dStep = StepAlong(side);
    const double cosAngle = cos(atan(fabs(side.dSlope)));
    // With gd1mm 11.81, s is 6 and the walk starts 236 pixels inside a left or right side, 240
    // inside the others.
    int d = IsVerticalSide(i) ? static_cast<int>(gd1mm * 20.0 + 0.5) : 40 * s;
    for (; d > 0; d -= s) {
      const _STRTLINE line = MovedInwards(side, i, d, cosAngle);
      int from, to;
      LineRange(line, sides, i, &from, &to);
      SampleLine(img, line, from, to, &clue);
      std::list<_PHCNDDT> cands;
      FindPHCnddts(clue, &cands, holeType, bADF, bWhiteBG, byOption);
      if (cands.empty()) continue;
      HoleList group;
      ScrnPHCnddts(img, clue, IsVerticalSide(i) ? 0 : 1, pattern, &cands, &group, holeType, i, bWhiteBG, byOption);
      if (group.size() < (pattern ? 2u : 1u)) continue;
      // d goes in by address, so after a followed group the walk resumes s pixels beyond its
      // stopping shift. The call also overwrites the shared buffers, which the next turn samples
      // anew.
      if (TestCrrPHGrp(img, sides, i, clue, pattern, &d, &group, holeType, bADF, bWhiteBG, byOption) &&
          !group.empty())
        found[i].insert(found[i].end(), group.begin(), group.end());
    }
  }
  holes->clear();
  for (const HoleList& side : found)
    for (const _PHLID& h : side) {
      // Sides near a corner can report the same hole, and so can separate groups of one side; here
      // the first found stays, whatever its size.
      const bool known = std::any_of(holes->begin(), holes->end(), [&](const _PHLID& e) {
        return GetDistance(e.ptCenter, h.ptCenter) < kSameHole;
      });
      if (!known) holes->push_back(h);
    }
  if (fill && !holes->empty()) {
    int status = 0;
    CoverPHs(const_cast<_HX5IMG*>(img), holes, fillType, holeType, &status, bWhiteBG, byOption);
  }
  return KEZT_C_ERR_NOERROR;
}

// Pattern 1 asks for at least two holes on a line and runs the pattern test on the merged group.
int DetectPHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen, HoleList* holes,
              int holeType, bool bADF, uint8_t bWhiteBG, uint8_t byOption) {
  return HidePHs(img, lines, puAve, pnGrad, nLen, 0, 1, holes, 0, holeType, bADF, bWhiteBG, byOption);
}

// Pattern 0 accepts a single hole. Hole type 0 with bADF true allows lengths up to 13.5 mm and, in
// normal sense, an interior tone of at most 2560.
int DetectFreePHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen,
                  HoleList* holes) {
  return HidePHs(img, lines, puAve, pnGrad, nLen, 0, 0, holes, 0, 0, true, 0, 0);
}

int DetectFreePHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen,
                  HoleList* holes, int holeType, bool bADF) {
  return HidePHs(img, lines, puAve, pnGrad, nLen, 0, 0, holes, 0, holeType, bADF, 0, 0);
}

}  // namespace keztcrp
