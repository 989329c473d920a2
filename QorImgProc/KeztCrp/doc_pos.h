// The side search of the classic cropper: edge points, line fitting and
// virtual sides on the analysis image of one page side.
#pragma once

#include <stdint.h>

#include <list>

#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

constexpr int kNoDocument = 0x8104;

// Sides that had a sampled row (column) without a backing end, last search.
extern "C" __attribute__((visibility("default"))) int gbDoubtL, gbDoubtR, gbDoubtT, gbDoubtB;

// Four side lines (fitted ones first, strongest first, then the virtual ones)
// in the analysis image's line frame, the skew in radians (clockwise
// positive) and in *pnSL how many were fitted to edges: 0, or 0x8104 when no
// document was found. *pnSL is written whenever the fitting ran. `ave` and
// `grad` hold `len` entries (three times for colour); len is the diagonal.
int GetDocPos(const _HX5IMG* img, int mode, uint32_t* ave, int* grad, int len, _STRTLINE* lines, double* pdSkew,
              int* pnSL, std::list<tagPOINT>* pPts, _PRFMDATA* pPrfm);
// The quality check's twin (its own line fitting).
int GetDocPosAZQK(const _HX5IMG* img, int mode, uint32_t* ave, int* grad, int len, _STRTLINE* lines,
                  double* pdSkew, int* pnSL, std::list<tagPOINT>* pPts, _PRFMDATA* pPrfm);

}  // namespace keztcrp
