/*
 * Finds the four sides of one page in its analysis image. Search collects edge points along
 * sampled rows and columns, hands them to the line fitting that the public function chose, and has
 * virtual lines complete the set when fewer than four come back. Both edge passes reuse the
 * caller's ave and grad as scratch space and leave results in global frame and doubt variables, so
 * each search replaces those of the one before it and two must not run at once.
 */
#include "doc_pos.h"

#include <math.h>

#include "crop_state.h"
#include "edge_points.h"
#include "side_fitting.h"
#include "virtual_sides.h"

namespace keztcrp {

int gbDoubtL = 0, gbDoubtR = 0, gbDoubtT = 0, gbDoubtB = 0;

namespace {

constexpr double kOneDegree = 0.017453292522222223;

using Fitting = int (*)(int, const std::list<tagPOINT>*, const std::list<tagPOINT>*, _STRTLINE*, double*);

int Search(Fitting fit, const _HX5IMG* img, uint32_t* ave, int* grad, int len, _STRTLINE* lines, double* pdSkew,
           int* pnSL, std::list<tagPOINT>* pPts, _PRFMDATA* pPrfm) {
  if (pPrfm) BeginStep(&pPrfm->dwGetEdges);
  // The edge passes append to these lists, so frame points of the previously searched page side
  // would otherwise mix with the new ones.
  for (auto* frame : {&gvecFrameL, &gvecFrameB, &gvecFrameR, &gvecFrameT}) frame->clear();
  std::list<tagPOINT> rowPts, colPts;
  int noLeft = 0, noRight = 0, noTop = 0, noBottom = 0;
  GetEdgeH(img, ave, grad, &rowPts, &noLeft, &noRight);
  GetEdgeV(img, ave, grad, &colPts, &noTop, &noBottom);
  if (pPrfm) EndStep(&pPrfm->dwGetEdges);
  if (gbFBFrameSearch) {
    const int margin = static_cast<int>(gd1mm) >> 1;
    gnFrameL = GetFrameL(gvecFrameL, margin);
    gnFrameB = GetFrameB(gvecFrameB, margin);
    gnFrameR = GetFrameR(gvecFrameR, margin);
    gnFrameT = GetFrameT(gvecFrameT, margin);
  }
  gbDoubtL = noLeft, gbDoubtR = noRight, gbDoubtT = noTop, gbDoubtB = noBottom;
  if (rowPts.empty() && colPts.empty()) return kNoDocument;
  if (pPts) {
    pPts->insert(pPts->end(), rowPts.begin(), rowPts.end());
    pPts->insert(pPts->end(), colPts.begin(), colPts.end());
  }
  if (pPrfm) BeginStep(&pPrfm->dwGetSLs);
  int n = fit(len, &rowPts, &colPts, lines, pdSkew);
  if (pPrfm) EndStep(&pPrfm->dwGetSLs);
  *pnSL = n;
  if (n == 0) return kNoDocument;
  // A lone line is accepted only within one degree of an axis: a slope of 0.05 is about 2.9
  // degrees and ends the search. *pnSL stays 1 while n moves on to 2, so callers can tell fitted
  // lines from added ones.
  if (n == 1) {
    if (!lines[0].bVertical && lines[0].dSlope != 0) {
      const double a = atan(lines[0].dSlope);
      if (!(fabs(a) < kOneDegree || fabs(fabs(a) - 1.570796327) < kOneDegree)) return kNoDocument;
    }
    if (!SetVrtlSL4FB(img, lines, n, ave, grad, len)) return kNoDocument;
    n = 2;
  }
  if (n < 4) {
    if (pPrfm) BeginStep(&pPrfm->dwSetVrtlSLs);
    const int done = SetVrtlSLs(img, lines, n, ave, grad, len);
    if (pPrfm) EndStep(&pPrfm->dwSetVrtlSLs);
    if (!done) return kNoDocument;
  }
  GetDskwAngle(lines[0], pdSkew);
  return 0;
}

}  // namespace

int GetDocPos(const _HX5IMG* img, int, uint32_t* ave, int* grad, int len, _STRTLINE* lines, double* pdSkew,
              int* pnSL, std::list<tagPOINT>* pPts, _PRFMDATA* pPrfm) {
  return Search(GetSLs, img, ave, grad, len, lines, pdSkew, pnSL, pPts, pPrfm);
}

int GetDocPosAZQK(const _HX5IMG* img, int, uint32_t* ave, int* grad, int len, _STRTLINE* lines, double* pdSkew,
                  int* pnSL, std::list<tagPOINT>* pPts, _PRFMDATA* pPrfm) {
  return Search(GetSLsAZQK, img, ave, grad, len, lines, pdSkew, pnSL, pPts, pPrfm);
}

}  // namespace keztcrp
