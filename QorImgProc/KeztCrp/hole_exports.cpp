// The punch-hole tests and measures, and the grey-zone helpers, exported
// under their plain names (nothing in the system binds them). Their records
// and references are the library's own C++ ones.
#include "geometry.h"
#include "hole_candidates.h"
#include "hole_outline.h"
#include "hole_patterns.h"

// An extern "C" name carries no parameter types, so each exported name can stand for one signature
// only; default visibility keeps the symbol exported even in a build that hides symbols by
// default.
#define KEZTCRP_HOLE_EXPORT extern "C" __attribute__((visibility("default")))

using keztcrp::_PHCLUE2;
using keztcrp::_PHCNDDT_USEDPATTERN;
using keztcrp::_PHLID;
using keztcrp::_WHITE_PH_DETECTION_PARAM;
using keztcrp::HoleList;
using keztcrp::tagRECT;

// The keztcrp:: prefix is needed in these wrappers: a bare GetBGLevel here would find the wrapper
// itself and call it without end.
KEZTCRP_HOLE_EXPORT int GetBGLevel(int dwPHMode, bool bADF) { return keztcrp::GetBGLevel(dwPHMode, bADF); }
// With a library type among the arguments, a bare name would find this function and the library's
// one alike and be ambiguous, so the prefix is needed here too.
KEZTCRP_HOLE_EXPORT bool IsStable(const _PHCLUE2& clue, int start, int end, uint32_t level) {
  return keztcrp::IsStable(clue, start, end, level);
}
KEZTCRP_HOLE_EXPORT bool IsStartPunchHoleCandidate(const _PHCLUE2& clue, int i, int pattern, int nToneThr,
                                                   int nColorThr) {
  return keztcrp::IsStartPunchHoleCandidate(clue, i, pattern, nToneThr, nColorThr);
}
KEZTCRP_HOLE_EXPORT bool IsEndPunchHoleCandidate(const _PHCLUE2& clue, int i, int pattern, int nToneThr,
                                                 int nColorThr) {
  return keztcrp::IsEndPunchHoleCandidate(clue, i, pattern, nToneThr, nColorThr);
}
KEZTCRP_HOLE_EXPORT bool IsPuchHoleCandidate(const _PHCLUE2& clue, int start, int end,
                                             _WHITE_PH_DETECTION_PARAM w) {
  return keztcrp::IsPuchHoleCandidate(clue, start, end, w);
}
KEZTCRP_HOLE_EXPORT uint8_t GetMaxToneValueByteH(const uint8_t* row, int x, int bColor) {
  return keztcrp::GetMaxToneValueByteH(row, x, bColor);
}
KEZTCRP_HOLE_EXPORT uint8_t GetMinToneValueByteH(const uint8_t* row, int x, int bColor) {
  return keztcrp::GetMinToneValueByteH(row, x, bColor);
}
KEZTCRP_HOLE_EXPORT uint8_t GetMaxToneValueByteV(const uint8_t* col, int nW, int y, int bColor) {
  return keztcrp::GetMaxToneValueByteV(col, nW, y, bColor);
}
KEZTCRP_HOLE_EXPORT uint8_t GetMinToneValueByteV(const uint8_t* col, int nW, int y, int bColor) {
  return keztcrp::GetMinToneValueByteV(col, nW, y, bColor);
}
KEZTCRP_HOLE_EXPORT bool IsShadowStartPointForCoverPHHorz(const uint8_t* row, int x, int bColor) {
  return keztcrp::IsShadowStartPointForCoverPHHorz(row, x, bColor);
}
KEZTCRP_HOLE_EXPORT bool IsShadowEndPointForCoverPHHorz(const uint8_t* row, int x, int bColor) {
  return keztcrp::IsShadowEndPointForCoverPHHorz(row, x, bColor);
}
KEZTCRP_HOLE_EXPORT bool IsShadowStartPointForCoverPHVert(const uint8_t* col, int nW, int y, int bColor) {
  return keztcrp::IsShadowStartPointForCoverPHVert(col, nW, y, bColor);
}
KEZTCRP_HOLE_EXPORT bool IsShadowEndPointForCoverPHVert(const uint8_t* col, int nW, int y, int bColor) {
  return keztcrp::IsShadowEndPointForCoverPHVert(col, nW, y, bColor);
}

// pt.y is an image row here. lnOut, bAlongX, nFrom and nTo are set on each call, but dAngle only
// for a sloped side; for a vertical or level one its old value stays.
KEZTCRP_HOLE_EXPORT void GetAveOnCrossingSL(const _PHCLUE2& clue, _STRTLINE& lnOut, const tagPOINT& pt, int& bAlongX,
                                            int& nFrom, int nHalf, int& nTo, const _HX5IMG* img, uint32_t* ave,
                                            double& dAngle) {
  keztcrp::GetAveOnCrossingSL(clue, lnOut, pt, bAlongX, nFrom, nHalf, nTo, img, ave, dAngle);
}
// ptC is in the line frame, y being minus the row, unlike pt in GetAveOnCrossingSL. dAngle is
// again left alone unless the side is sloped.
KEZTCRP_HOLE_EXPORT void GetAveOnParallelSL(_STRTLINE& lnOut, const _PHCLUE2& clue, int& bAlongX, const tagPOINT& ptC,
                                            int& nFrom, int nHalf, int& nTo, const _HX5IMG* img, uint32_t* ave,
                                            double& dAngle) {
  keztcrp::GetAveOnParallelSL(lnOut, clue, bAlongX, ptC, nFrom, nHalf, nTo, img, ave, dAngle);
}
// The walk reads the profile in clue; bColor and ave are accepted but have no effect. nSide 2
// lowers the tone threshold from 4096 to 3072.
KEZTCRP_HOLE_EXPORT void CalcShadowRangeHorzFromCenter(int& nLo, const tagPOINT& pt, int nFrom, const int& bColor,
                                                       uint32_t* ave, const _PHCLUE2& clue, int& bOK, int& nHi,
                                                       int nTo, int nSide, _PHCNDDT_USEDPATTERN ptn) {
  keztcrp::CalcShadowRangeHorzFromCenter(nLo, pt, nFrom, bColor, ave, clue, bOK, nHi, nTo, nSide, ptn);
}
// pt.y has to be a row, since it is the profile index the walk starts from. No side is taken
// because the threshold is 4096 throughout.
KEZTCRP_HOLE_EXPORT void CalcShadowRangeVertFromCenter(int& nLo, const tagPOINT& pt, int nFrom, const int& bColor,
                                                       uint32_t* ave, const _PHCLUE2& clue, int& bOK, int& nHi,
                                                       int nTo, _PHCNDDT_USEDPATTERN ptn) {
  keztcrp::CalcShadowRangeVertFromCenter(nLo, pt, nFrom, bColor, ave, clue, bOK, nHi, nTo, ptn);
}
// Gives false for an empty or reversed range and for a start pattern other than dark, bright or
// colour.
KEZTCRP_HOLE_EXPORT bool CheckTheRange(int nLo, int nHi, const _PHCLUE2& clue, _PHCNDDT_USEDPATTERN ptn) {
  return keztcrp::CheckTheRange(nLo, nHi, clue, ptn);
}
// bBad is set to true or left alone, so the caller has to clear it first; a null lid leaves it as
// it was.
KEZTCRP_HOLE_EXPORT void JudgeSizeOfPHLid(int kind, const _PHLID* lid, bool& bBad) {
  if (lid) keztcrp::JudgeSizeOfPHLid(kind, lid, bBad);
}
// Takes lid before kind, the reverse of JudgeSizeOfPHLid. One bBad can gather both verdicts, as
// neither test resets it.
KEZTCRP_HOLE_EXPORT void JudgeAspectRatioOfPH(const _PHLID* lid, int kind, bool& bBad) {
  if (lid) keztcrp::JudgeAspectRatioOfPH(lid, kind, bBad);
}
// lines4 must have room for four lines; all four are overwritten.
KEZTCRP_HOLE_EXPORT void Get4LinesAroundPH(_STRTLINE* lines4, const int& bAlongX, const _STRTLINE& par,
                                           const tagPOINT& pA, const tagPOINT& pB, const tagPOINT& pC,
                                           const tagPOINT& pD) {
  if (lines4) keztcrp::Get4LinesAroundPH(lines4, bAlongX, par, pA, pB, pC, pD);
}
// Gives the larger side in whole millimetres: 5.4 by 6.5 rounds to 5 and 7, so the result is 7.
KEZTCRP_HOLE_EXPORT int GetPHSize(const _PHLID& lid) { return keztcrp::GetPHSize(lid); }

// The four-argument form: the mutual confirmation of two hole lists.
KEZTCRP_HOLE_EXPORT void GetBestPHs(const _HX5IMG* front, HoleList* frontHoles, const _HX5IMG* back,
                                    HoleList* backHoles) {
  if (!front || !frontHoles || !back || !backHoles) return;
  // An exception must not unwind into a C caller, so it ends here, and the caller gets no sign of
  // it.
  try {
    keztcrp::GetBestPHs(front, frontHoles, back, backHoles);
  } catch (...) {
  }
}

KEZTCRP_HOLE_EXPORT void SetGrayZone(int width, int height, tagRECT rc[4]) {
  if (rc) keztcrp::SetGrayZone(width, height, rc);
}
// A null rc counts as lying in no zone and gives 0.
KEZTCRP_HOLE_EXPORT int IsPtInGrayZone(tagPOINT p, const tagRECT rc[4]) {
  return rc ? keztcrp::IsPtInGrayZone(p, rc) : 0;
}
