// A hole candidate measured into a hole: its extent across the side and along
// it, the size and aspect tests of the hole kind, and the box around it.
#pragma once

#include <stdint.h>

#include "hole_candidates.h"
#include "hole_list.h"

namespace keztcrp {

// pt: the candidate's middle on the side line, image frame.
bool GetPHLid(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out, int dwPHMode, int nSide,
              uint8_t bWhiteBG, uint8_t byOption);
bool GetPHLid_C1(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out, int dwPHMode);
bool GetPHLid_C3(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out, int dwPHMode);
bool GetPHLid_White(const _HX5IMG* img, tagPOINT pt, _PHCLUE2 clue, _PHCNDDT cand, _PHLID* out,
                    _WHITE_PH_DETECTION_PARAM w);

void GetAveOnCrossingSL(const _PHCLUE2& clue, _STRTLINE& lnOut, const tagPOINT& pt, int& bAlongX, int& nFrom,
                        int nHalf, int& nTo, const _HX5IMG* img, uint32_t* ave, double& dAngle);
void GetAveOnParallelSL(_STRTLINE& lnOut, const _PHCLUE2& clue, int& bAlongX, const tagPOINT& ptC, int& nFrom,
                        int nHalf, int& nTo, const _HX5IMG* img, uint32_t* ave, double& dAngle);
void CalcShadowRangeHorzFromCenter(int& nLo, const tagPOINT& pt, int nFrom, const int& bColor, uint32_t* ave,
                                   const _PHCLUE2& clue, int& bOK, int& nHi, int nTo, int nSide,
                                   _PHCNDDT_USEDPATTERN ptn);
void CalcShadowRangeVertFromCenter(int& nLo, const tagPOINT& pt, int nFrom, const int& bColor, uint32_t* ave,
                                   const _PHCLUE2& clue, int& bOK, int& nHi, int nTo, _PHCNDDT_USEDPATTERN ptn);
bool CheckTheRange(int nLo, int nHi, const _PHCLUE2& clue, _PHCNDDT_USEDPATTERN ptn);
void JudgeSizeOfPHLid(int kind, const _PHLID* lid, bool& bBad);
void JudgeAspectRatioOfPH(const _PHLID* lid, int kind, bool& bBad);
void Get4LinesAroundPH(_STRTLINE* lines4, const int& bAlongX, const _STRTLINE& par, const tagPOINT& pA,
                       const tagPOINT& pB, const tagPOINT& pC, const tagPOINT& pD);
int GetPHSize(const _PHLID& lid);
bool IsOppSideWhite(const _HX5IMG* img, const _PHLID& lid);

// trunc(v + 0.5): the hole code's conversion to whole pixels.
inline int64_t HoleRound(double v) { return static_cast<int64_t>(v + 0.5); }

}  // namespace keztcrp
