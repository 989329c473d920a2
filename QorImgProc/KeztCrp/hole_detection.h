// The punch-hole search along the four sides of a document on the analysis
// image: search lines from about 20 mm inside outwards, candidates measured,
// screened and checked against the punch patterns, and the sides merged.
#pragma once

#include <stdint.h>

#include <list>

#include "hole_candidates.h"
#include "hole_list.h"

namespace keztcrp {

// Pattern holes only (groups of two or more that a pattern accepts).
int DetectPHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen, HoleList* holes,
              int holeType, bool bADF, uint8_t bWhiteBG, uint8_t byOption);
// Single holes as well.
int DetectFreePHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen,
                  HoleList* holes);
int DetectFreePHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen,
                  HoleList* holes, int holeType, bool bADF);
// The driver: 0, or -1 when its work buffers cannot be had (the list is then
// left as it was).
int HidePHs(const _HX5IMG* img, const _STRTLINE* lines, uint32_t* puAve, int* pnGrad, int nLen, int fill,
            int pattern, HoleList* holes, uint32_t fillType, int holeType, bool bADF, uint8_t bWhiteBG,
            uint8_t byOption);

// Adds a group's holes to a list; a hole whose centre lies within 25 px of
// one already there replaces it when its box is larger.
void MergeNearHoles(HoleList* into, const HoleList& group);
// Drops holes whose size (whole millimetres) is off the list's mean by more
// than trunc(gd1mm); with bPattern only lists of two or more are screened.
void DropSizeOutliers(HoleList* holes, int bPattern, double _PHLID::*size);

void ScrnPHCnddts(const _HX5IMG* img, _PHCLUE2 clue, int bTopBottom, int bPattern, std::list<_PHCNDDT>* cands,
                  HoleList* out, int dwPHMode, int nSide, uint8_t bWhiteBG, uint8_t byOption);
bool TestCrrPHGrp(const _HX5IMG* img, const _STRTLINE* lines4, int nSide, _PHCLUE2 clue, int bPattern,
                  int* pnShift, HoleList* io, int dwPHMode, bool bADF, uint8_t bWhiteBG, uint8_t byOption);

}  // namespace keztcrp
