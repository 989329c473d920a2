// Punch-hole candidates along one side: stretches of a side profile between a
// falling and a rising edge (or shadow edges on a white backing) that look
// like the backing seen through a hole.
#pragma once

#include <stdint.h>

#include <list>

#include "records/kezt_records.h"
#include "side_lines.h"

namespace keztcrp {

// The search clue of one side (copied by value; the buffers are shared).
struct _PHCLUE2 {
  int32_t bColor = 0;       // three interleaved channels
  uint32_t* puAve = nullptr;  // the side profile, indexed by row or column
  int32_t* pnGrad = nullptr;  // its gradient (colour: three planes of nLen)
  int32_t nLen = 0;         // entries per channel of both buffers
  int32_t nFrom = 0;        // the search starts at nFrom + 1
  int32_t nTo = 0;          // and stays below nTo
  int32_t nMinPHSize = 0;   // hole length limits along the side, pixels
  int32_t nMaxPHSize = 0;
  double dStep = 1.0;       // length along the side of one profile step
  uint32_t* puSmooth = nullptr;   // work buffers of the buffers' size
  int32_t* pnSmoothGrad = nullptr;
  _STRTLINE slSide{};       // the line the profile was taken on
};

// What the page looks like beyond a hole edge.
enum ShadowDetectPattern : int32_t { SDP_BRIGHT = 0, SDP_DARK = 1, SDP_COLOR = 2 };

struct _PHCNDDT_USEDPATTERN {
  int32_t eStart = SDP_BRIGHT;
  int32_t eEnd = SDP_BRIGHT;
};

struct _PHCNDDT {
  int32_t nStart = 0;
  int32_t nEnd = 0;
  _PHCNDDT_USEDPATTERN ptnUsed;
};

struct _WHITE_PH_DETECTION_PARAM {
  int32_t bADF = 0;
  uint8_t byOption = 0;
  int32_t nSide = 0;  // 0 left, 1 bottom, 2 right, 3 top
};

// Appends the candidates of one side profile to *out.
void FindPHCnddts(const _PHCLUE2& clue, std::list<_PHCNDDT>* out, int dwPHMode, bool bADF, uint8_t bWhiteBG,
                  uint8_t byOption);
int GetBGLevel(int dwPHMode, bool bADF);
bool IsStable(const _PHCLUE2& clue, int start, int end, uint32_t level);
bool IsStartPunchHoleCandidate(const _PHCLUE2& clue, int i, int pattern, int nToneThr, int nColorThr);
bool IsEndPunchHoleCandidate(const _PHCLUE2& clue, int i, int pattern, int nToneThr, int nColorThr);
bool IsPuchHoleCandidate(const _PHCLUE2& clue, int start, int end, _WHITE_PH_DETECTION_PARAM w);
// The pattern of the profile window [a, b].
int WindowPattern(const _PHCLUE2& clue, int a, int b);

// Pixel tests of the filler (no caller in the system).
uint8_t GetMaxToneValueByteH(const uint8_t* row, int x, int bColor);
uint8_t GetMinToneValueByteH(const uint8_t* row, int x, int bColor);
uint8_t GetMaxToneValueByteV(const uint8_t* col, int nW, int y, int bColor);
uint8_t GetMinToneValueByteV(const uint8_t* col, int nW, int y, int bColor);
bool IsShadowStartPointForCoverPHHorz(const uint8_t* row, int x, int bColor);
bool IsShadowEndPointForCoverPHHorz(const uint8_t* row, int x, int bColor);
bool IsShadowStartPointForCoverPHVert(const uint8_t* col, int nW, int y, int bColor);
bool IsShadowEndPointForCoverPHVert(const uint8_t* col, int nW, int y, int bColor);

// Profile and gradient reads of a clue, clamped to its buffers.
inline int ClueChannels(const _PHCLUE2& clue) { return clue.bColor ? 3 : 1; }
inline int ClueIndex(const _PHCLUE2& clue, int idx) {
  return idx < 0 ? 0 : idx >= clue.nLen ? (clue.nLen > 0 ? clue.nLen - 1 : 0) : idx;
}
inline uint32_t ClueAve(const _PHCLUE2& clue, int idx, int c = 0) {
  return clue.puAve[int64_t{ClueIndex(clue, idx)} * ClueChannels(clue) + c];
}
inline int ClueGrad(const _PHCLUE2& clue, int plane, int idx) {
  return clue.pnGrad[int64_t{plane} * clue.nLen + ClueIndex(clue, idx)];
}

// The first position from i on, below end, where one of the three gradient
// planes is above 8192 in magnitude; end when none (the colour search passes
// over the weak ones at once).
int FirstStrong(const int32_t* g0, const int32_t* g1, const int32_t* g2, int i, int end);
// Strong peak of a hole search: an extremum above 8192 in magnitude.
bool IsHolePeak(const int32_t* plane, int len, int k, int* rising);

}  // namespace keztcrp
