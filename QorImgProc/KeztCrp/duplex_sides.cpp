/*
 * Lets the two sides of a sheet check each other's page lines. GetBestSLs mirrors each side's
 * lines into the other's image, measures the shift between the sides when both have four lines,
 * mirrors again with that shift, and then fills an empty side or replaces single lines. The
 * measured gaps stay in global variables as the starting value for the next sheet, so
 * LoadDuplexGapsOnce must have run before and sheets must be handled one at a time.
 */
#include "duplex_sides.h"

#include <math.h>

#include <utility>

#include "geometry.h"

namespace keztcrp {

int gnShdwAGapX = 0, gnShdwAGapY = 0, gnShdwBGapX = 0, gnShdwBGapY = 0;
int gnDupCrpGapSliceX = 0, gnDupCrpGapSliceY = 0, gnDupCrpBigRhGap = 0, gnDupCrpBigThGap = 0;
int gbLoadGaps = 0;

namespace {

void Mirror(int width, int height, int gapX, int gapY, const _STRTLINE* src, _STRTLINE* dst) {
  for (int i = 0; i < 4; ++i) {
    const _STRTLINE& l = src[i];
    // A vertical line has no usable slope and is mirrored by position alone: in a width of 1000
    // with gap 5, dX 100 becomes 895. Entries keep their index, so a mirrored left line, now on
    // the right, is still entry 0 until the caller exchanges 0 and 2.
    if (l.bVertical) {
      dst[i] = l;
      dst[i].dX = width - l.dX - gapX;
      continue;
    }
    tagPOINT p1, p2;
    // Steep lines are cut with the image's top and bottom (y runs upwards, so the bottom is
    // -height), flat ones with its left and right edges. That keeps the two points well apart and
    // the rebuilt line accurate.
    if (fabs(l.dSlope) >= 1.0) {
      GetXPt(l, SlopedLine(0, 0), &p1);
      GetXPt(l, SlopedLine(0, -height), &p2);
    } else {
      GetXPt(l, VerticalLine(0), &p1);
      GetXPt(l, VerticalLine(width), &p2);
    }
    for (tagPOINT* p : {&p1, &p2}) {
      p->x = width - p->x - gapX;
      p->y = p->y + gapY;
    }
    GetSLfm2Pts(p1, p2, &dst[i]);
  }
}

// Corners TL, BL, BR, TR of four lines in any order.
void Corners(const _STRTLINE* lines, tagPOINT out[4]) {
  _STRTLINE rect[4] = {lines[0], lines[1], lines[2], lines[3]};
  MakeRect(rect);
  int c[4];
  MakeConvList(lines, rect, c);
  GetXPt(lines[c[3]], lines[c[0]], &out[0]);
  GetXPt(lines[c[0]], lines[c[1]], &out[1]);
  GetXPt(lines[c[1]], lines[c[2]], &out[2]);
  GetXPt(lines[c[2]], lines[c[3]], &out[3]);
}

// Left and right exchanged.
void Exchanged(const _STRTLINE* m, _STRTLINE* out) {
  out[0] = m[2];
  out[1] = m[1];
  out[2] = m[0];
  out[3] = m[3];
}

// For example, 12 pixels at 300 dpi are 10.16 tenths of a millimetre and give 10.
int ToTenths(int pixels, int res) { return static_cast<int>(RoundHalfAwaySaturating<int64_t>(pixels * 254.0 / res)); }

}  // namespace

void GetShadowSLs(int width, int height, const _STRTLINE* src, int, _STRTLINE* dst) {
  Mirror(width, height, 0, 0, src, dst);
}

void GetShadowSLs(int width, int height, int gapX, int gapY, const _STRTLINE* src, int, _STRTLINE* dst) {
  Mirror(width, height, gapX, gapY, src, dst);
}

int GetLghtShdwGaps(const _STRTLINE* own, const _STRTLINE* mirrored, int sliceX, int sliceY, int* gapX,
                    int* gapY) {
  tagPOINT P[4], Q[4];
  Corners(own, P);
  Corners(mirrored, Q);
  int32_t sumX = 0, sumY = 0;
  for (int k = 0; k < 4; ++k) {
    const int64_t dx = Q[k].x - P[k].x, dy = Q[k].y - P[k].y;
    // One corner out of tolerance rejects the whole measurement and leaves the caller's gaps as
    // they were.
    if (llabs(dx) >= sliceX || llabs(dy) >= sliceY) return 0;
    sumX += static_cast<int32_t>(dx);
    sumY += static_cast<int32_t>(dy);
  }
  *gapX = sumX >> 2;
  *gapY = sumY >> 2;
  return 1;
}

void GetRhTh(_STRTLINE line, double* rho, double* theta) {
  if (line.bVertical) {
    *rho = line.dX;
    *theta = 0.0;
  } else if (line.dSlope == 0) {
    *rho = fabs(line.dIntercept);
    *theta = line.dIntercept >= 0 ? 90.0 : -90.0;
  } else {
    *rho = GetDistance(tagPOINT{0, 0}, line);
    *theta = atan(-1.0 / line.dSlope) * 180.0 / kPiNineDigits;
    // Turns the angle to the side where the normal really points: slope -1 with intercept -10
    // gives 45, corrected to -135 degrees.
    if (line.dSlope < 0 && line.dIntercept < 0) *theta -= 180.0;
  }
}

int GetAdoptFlag4ShdwSLs(const _STRTLINE* own, const _STRTLINE* mirrored, int flags[4], double bigRho) {
  const double bigTheta = gnDupCrpBigThGap / 10.0;
  for (int i = 0; i < 4; ++i) {
    double rhoO, thO, rhoM, thM;
    GetRhTh(own[i], &rhoO, &thO);
    GetRhTh(mirrored[i], &rhoM, &thM);
    // A clear difference in angle decides for the whole set and overrides flags already given: all
    // four mirrored lines are adopted if they enclose every own corner, otherwise none.
    if (fabs(thO - thM) > bigTheta) {
      tagPOINT corners[4];
      GetXPt(own[3], own[0], &corners[0]);
      GetXPt(own[0], own[1], &corners[1]);
      GetXPt(own[1], own[2], &corners[2]);
      GetXPt(own[2], own[3], &corners[3]);
      for (const tagPOINT& c : corners) {
        if (!PtInSkewRect(mirrored, c)) {
          for (int k = 0; k < 4; ++k) flags[k] = 0;
          return 0;
        }
      }
      for (int k = 0; k < 4; ++k) flags[k] = 1;
      return 1;
    }
    if (fabs(rhoO - rhoM) > bigRho) {
      // The outer line wins, so the page can only grow: a left line at 120 yields to a mirrored
      // one at 90, a right line only to one farther out.
      flags[i] = i == kLeft || i == kTop ? rhoM < rhoO : rhoO < rhoM;
    } else {
      flags[i] = 0;
    }
  }
  return 1;
}

void LoadDupGaps(const char*, int* aX, int* aY, int* bX, int* bY) { *aX = *aY = *bX = *bY = 0; }

// Lengths are in tenths of a millimetre and the angle in tenths of a degree, so these stand for 3
// mm and 1 degree.
void LoadDupGapSliceParam(const char*, int* sliceX, int* sliceY, int* bigRho, int* bigTheta) {
  *sliceX = 30;
  *sliceY = 30;
  *bigRho = 30;
  *bigTheta = 10;
}

void LoadDuplexGapsOnce() {
  // Loading again would overwrite the gaps that GetBestSLs measured on earlier sheets.
  if (gbLoadGaps) return;
  LoadDupGaps(nullptr, &gnShdwAGapX, &gnShdwAGapY, &gnShdwBGapX, &gnShdwBGapY);
  LoadDupGapSliceParam(nullptr, &gnDupCrpGapSliceX, &gnDupCrpGapSliceY, &gnDupCrpBigRhGap, &gnDupCrpBigThGap);
  gbLoadGaps = 1;
}

void GetCurrGaps(int resA, int* aX, int* aY, int resB, int* bX, int* bY) {
  *aX = static_cast<int>(gnShdwAGapX / 10.0 * resA / 25.4);
  *aY = static_cast<int>(gnShdwAGapY / 10.0 * resA / 25.4);
  *bX = static_cast<int>(gnShdwBGapX / 10.0 * resB / 25.4);
  *bY = static_cast<int>(gnShdwBGapY / 10.0 * resB / 25.4);
}

bool GetBestSLs(const _HX5IMG* imgA, _HOUGHRSLT* resA, const _HX5IMG* imgB, _HOUGHRSLT* resB) {
  _STRTLINE mA[4], mB[4];
  GetShadowSLs(imgA->nWidth, imgA->nHeight, resA->pSL, resA->nSL, mA);
  GetShadowSLs(imgB->nWidth, imgB->nHeight, resB->pSL, resB->nSL, mB);
  int aX, aY, bX, bY;
  GetCurrGaps(imgA->nXResolution, &aX, &aY, imgB->nXResolution, &bX, &bY);
  // Without two complete sets the gaps carried over from earlier sheets are used unchanged.
  if (resA->nSL == 4 && resB->nSL == 4) {
    const int sliceX = static_cast<int>(gnDupCrpGapSliceX * imgA->nXResolution / 254.0 + 0.5);
    const int sliceY = static_cast<int>(gnDupCrpGapSliceY * imgA->nYResolution / 254.0 + 0.5);
    if (GetLghtShdwGaps(resA->pSL, mB, sliceX, sliceY, &aX, &aY))
      GetLghtShdwGaps(resB->pSL, mA, sliceX, sliceY, &bX, &bY);
  }
  gnShdwAGapX = ToTenths(aX, imgA->nXResolution);
  gnShdwAGapY = ToTenths(aY, imgA->nYResolution);
  gnShdwBGapX = ToTenths(bX, imgB->nXResolution);
  gnShdwBGapY = ToTenths(bY, imgB->nYResolution);
  GetShadowSLs(imgA->nWidth, imgA->nHeight, aX, aY, resA->pSL, resA->nSL, mA);
  GetShadowSLs(imgB->nWidth, imgB->nHeight, bX, bY, resB->pSL, resB->nSL, mB);
  if (resA->nSL == 0) {
    if (resB->nSL == 4) {
      Exchanged(mB, resA->pSL);
      resA->nSL = 4;
    }
    return true;
  }
  if (resB->nSL == 0) {
    if (resA->nSL == 4) {
      Exchanged(mA, resB->pSL);
      resB->nSL = 4;
    }
    return true;
  }
  const double bigRho = (imgA->nXResolution * gnDupCrpBigRhGap) / 254.0;
  // After the exchange, index i means the same side in both sets, as the comparison line by line
  // requires.
  std::swap(mB[0], mB[2]);
  int fA[4] = {};
  const int rA = GetAdoptFlag4ShdwSLs(resA->pSL, mB, fA, bigRho);
  for (int i = 0; i < 4; ++i)
    if (fA[i]) resA->pSL[i] = mB[i];
  // mA was mirrored before the front was corrected, so the back is compared with the front's own
  // lines and not with lines it supplied itself.
  std::swap(mA[0], mA[2]);
  int fB[4] = {};
  const int rB = GetAdoptFlag4ShdwSLs(resB->pSL, mA, fB, bigRho);
  for (int i = 0; i < 4; ++i)
    if (fB[i]) resB->pSL[i] = mA[i];
  return rA == 1 && rB == 1;
}

}  // namespace keztcrp
