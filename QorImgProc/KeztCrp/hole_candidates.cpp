#include "hole_candidates.h"

#include <stdlib.h>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "crop_state.h"
#include "edge_points.h"
#include "rowcode/row_code.h"

namespace keztcrp {
namespace {

constexpr int kPeak = 8192;
constexpr int kFlat = 1280;
// A hole on an inverted-sense page shows the backing bright: its interior
// must reach this level, as in the colour interior test.
constexpr uint32_t kInvertedInterior = 49152;

// A hole starts where the tone leaves the paper towards the backing: falling
// in normal sense, rising in inverted sense; it ends the other way round.
// Taking the falling edge as the start in both senses is a fault: the colour
// interior test asks an inverted-sense hole to be bright (at least 49152),
// which no stretch entered by a fall can be, so no hole of an inverted-sense
// page would ever be found and the fill's inverted-sense branch would never
// run. Both searches therefore turn the edges round under gbInv, and the
// gray search asks the same bright interior there.
bool EntersHole(int rising) { return gbInv ? rising != 0 : rising == 0; }
bool LeavesHole(int rising) { return !EntersHole(rising); }
int Length(const _PHCLUE2& clue, int start, int end) { return static_cast<int>((end - start) * clue.dStep); }
bool LengthOk(const _PHCLUE2& clue, int start, int end) {
  const int l = Length(clue, start, end);
  return l >= clue.nMinPHSize && l <= clue.nMaxPHSize;
}

// Smoothed profile of [start, end) (five samples) and its gradient.
void Smooth(const _PHCLUE2& clue, int start, int end) {
  const int ch = ClueChannels(clue);
  for (int idx = std::max(start, 0); idx < end && idx < clue.nLen; ++idx)
    for (int c = 0; c < ch; ++c) {
      uint32_t sum = 0;
      for (int m = -2; m <= 2; ++m) sum += ClueAve(clue, idx + m, c);
      clue.puSmooth[int64_t{idx} * ch + c] = sum / 5;
    }
  // Its one reader, OneFlatRun, reads the gradient only inside (start, end - 1).
  GetGradBetween(clue.puSmooth, clue.nLen, clue.bColor, start + 1, end - 2, clue.pnSmoothGrad);
}

bool Flat(const _PHCLUE2& clue, int idx) {
  for (int c = 0; c < ClueChannels(clue); ++c)
    if (abs(clue.pnSmoothGrad[int64_t{c} * clue.nLen + ClueIndex(clue, idx)]) > kFlat) return false;
  return true;
}

// Exactly one stretch of flat samples inside (start, end): its bounds.
bool OneFlatRun(const _PHCLUE2& clue, int start, int end, int* runStart, int* runEnd) {
  if (start + 2 >= end - 1) return false;
  bool flat = Flat(clue, start + 1);
  int entries = 0, exits = 0;
  for (int idx = start + 2; idx <= end - 2; ++idx) {
    const bool now = Flat(clue, idx);
    if (now && !flat && ++entries == 1) *runStart = idx;
    if (!now && flat && ++exits == 1) *runEnd = idx;
    flat = now;
  }
  return entries == 1 && exits == 1 && *runStart < *runEnd;
}

// The first plane (in `order`) with a strong peak at k, or -1.
int PeakPlane(const _PHCLUE2& clue, int k, const int* order, int planes, int* rising) {
  for (int n = 0; n < planes; ++n)
    if (IsHolePeak(clue.pnGrad + int64_t{order[n]} * clue.nLen, clue.nLen, k, rising)) return order[n];
  return -1;
}

bool StrongHoleStart(const _PHCLUE2& clue, int plane, int i) {
  int rising = 0;
  return IsHolePeak(clue.pnGrad + int64_t{plane} * clue.nLen, clue.nLen, i, &rising) && EntersHole(rising);
}

void GraySearch(const _PHCLUE2& clue, std::list<_PHCNDDT>* out, int dwPHMode, bool bADF) {
  const bool second = (dwPHMode & 0xF00) == 0x200;
  const uint32_t hi = second ? 11008 : 16384, lo = second ? 5376 : 2560;
  const uint32_t level = (dwPHMode & 0xF) == 1 ? hi : bADF ? lo : 6400;
  const int order[1] = {0};
  for (int i = clue.nFrom + 1; i < clue.nTo;) {
    if (!StrongHoleStart(clue, 0, i)) {
      ++i;
      continue;
    }
    int k = i + 1, rising = 0;
    while (k < clue.nTo && PeakPlane(clue, k, order, 1, &rising) < 0) ++k;
    if (k >= clue.nTo) return;
    if (LeavesHole(rising) && LengthOk(clue, i, k)) {
      Smooth(clue, i, k);
      int runStart = 0, runEnd = 0;
      bool dark = OneFlatRun(clue, i, k, &runStart, &runEnd);
      for (int idx = runStart; dark && idx < runEnd; ++idx) {
        const uint32_t v = ClueAve(clue, idx);
        dark = gbInv ? v >= kInvertedInterior : v <= level;
      }
      if (dark) out->push_back(_PHCNDDT{i, k, {}});
    }
    i = k;
  }
}

// The first position from `i` on, below `end` (at most the planes' length),
// where a plane's gradient is strong (|g| > kPeak); `end` when none.
int SkipWeak(const int32_t* g0, const int32_t* g1, const int32_t* g2, int i, int end) {
  for (; i < end; ++i)
    if (abs(g0[i]) > kPeak || abs(g1[i]) > kPeak || abs(g2[i]) > kPeak) break;
  return i;
}

#if defined(__SSE2__)
// Whether any of four gradients is strong; SSE2 has no absolute value, so
// it is x ^ s - s with s the sign, as abs gives it.
inline __m128i Strong4(const int32_t* g, __m128i peak) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g));
  const __m128i sign = _mm_srai_epi32(x, 31);
  return _mm_cmpgt_epi32(_mm_sub_epi32(_mm_xor_si128(x, sign), sign), peak);
}
#endif

// SkipWeak four positions a step in SSE2 lanes.
int SkipWeakPlain(const int32_t* g0, const int32_t* g1, const int32_t* g2, int i, int end) {
#if defined(__SSE2__)
  const __m128i peak = _mm_set1_epi32(kPeak);
  for (; i + 4 <= end; i += 4) {
    const __m128i any =
        _mm_or_si128(Strong4(g0 + i, peak), _mm_or_si128(Strong4(g1 + i, peak), Strong4(g2 + i, peak)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
#endif
  return SkipWeak(g0, g1, g2, i, end);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), always_inline)) inline __m256i Strong8(const int32_t* g, __m256i peak) {
  return _mm256_cmpgt_epi32(_mm256_abs_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(g))), peak);
}

// The same, 8 positions a step.
__attribute__((target("avx2"))) int SkipWeakAvx2(const int32_t* g0, const int32_t* g1, const int32_t* g2, int i,
                                                 int end) {
  const __m256i peak = _mm256_set1_epi32(kPeak);
  for (; i + 8 <= end; i += 8) {
    const __m256i any =
        _mm256_or_si256(Strong8(g0 + i, peak), _mm256_or_si256(Strong8(g1 + i, peak), Strong8(g2 + i, peak)));
    if (!_mm256_testz_si256(any, any)) break;
  }
  return SkipWeak(g0, g1, g2, i, end);
}
#endif

void ColorSearch(const _PHCLUE2& clue, std::list<_PHCNDDT>* out, int dwPHMode, bool bADF) {
  const uint32_t level = static_cast<uint32_t>(GetBGLevel(dwPHMode, bADF));
  static const int kOrders[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};
  const int32_t* g0 = clue.pnGrad;
  const int32_t* g1 = g0 + clue.nLen;
  const int32_t* g2 = g1 + clue.nLen;
  // No plane peaks where all three gradients are weak: those positions are
  // passed over without the peak test, a run at once (up to the search's
  // end; past the planes every position takes the test).
  const int end = std::min(clue.nTo, clue.nLen);
#if defined(__x86_64__) && defined(__GNUC__)
  const bool lanes = rowcode::Uses(rowcode::SimdLevel::kAvx2);
#endif
  for (int i = clue.nFrom + 1; i < clue.nTo;) {
#if defined(__x86_64__) && defined(__GNUC__)
    i = lanes ? SkipWeakAvx2(g0, g1, g2, i, end) : SkipWeakPlain(g0, g1, g2, i, end);
#else
    i = SkipWeakPlain(g0, g1, g2, i, end);
#endif
    if (i >= clue.nTo) break;
    int plane = -1;
    for (int c = 0; c < 3 && plane < 0; ++c)
      if (StrongHoleStart(clue, c, i)) plane = c;
    if (plane < 0) {
      ++i;
      continue;
    }
    int k = i + 1, rising = 0;
    while (k < clue.nTo && PeakPlane(clue, k, kOrders[plane], k == i + 1 ? 1 : 3, &rising) < 0) ++k;
    if (k >= clue.nTo) return;
    if (LeavesHole(rising) && LengthOk(clue, i, k) && IsStable(clue, i, k, level)) out->push_back(_PHCNDDT{i, k, {}});
    i = k;
  }
}

void WhiteSearch(const _PHCLUE2& clue, std::list<_PHCNDDT>* out, bool bADF, uint8_t byOption) {
  const _WHITE_PH_DETECTION_PARAM w{bADF, byOption, 0};
  const int m = static_cast<int>(gd1mm);
  for (int i = clue.nFrom + 1; i < clue.nTo;) {
    const int before = WindowPattern(clue, std::max(0, i - 3 * m), i);
    if (!IsStartPunchHoleCandidate(clue, i, before, 4096, 5120)) {
      ++i;
      continue;
    }
    int e = i + 1, after = SDP_BRIGHT;
    for (; e < clue.nTo; ++e) {
      after = WindowPattern(clue, e, std::min(e + 3 * m, clue.nTo - 1));
      if (IsEndPunchHoleCandidate(clue, e, after, 4096, 5120)) break;
    }
    if (e >= clue.nTo) return;
    if (IsPuchHoleCandidate(clue, i, e, w)) out->push_back(_PHCNDDT{i, e, {before, after}});
    i = e;
  }
}

// The tone an edge test reads at sample j for a pattern.
bool Tone(const _PHCLUE2& clue, int j, int pattern, int64_t* v) {
  if (!clue.bColor) {
    if (pattern != SDP_BRIGHT && pattern != SDP_DARK) return false;
    *v = ClueAve(clue, j);
    return true;
  }
  const uint32_t r = ClueAve(clue, j, 0), g = ClueAve(clue, j, 1), b = ClueAve(clue, j, 2);
  const uint32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  switch (pattern) {
    case SDP_BRIGHT: *v = mx; return true;
    case SDP_DARK: *v = mn; return true;
    case SDP_COLOR: *v = int64_t{mx} - mn; return true;
    default: return false;
  }
}

// d(i-1), d(i), d(i+1) with d(j) = v(j+1) - v(j-1).
bool Differences(const _PHCLUE2& clue, int i, int pattern, int64_t d[3]) {
  int64_t v[5];
  for (int n = 0; n < 5; ++n)
    if (!Tone(clue, i - 2 + n, pattern, &v[n])) return false;
  d[0] = v[2] - v[0];
  d[1] = v[3] - v[1];
  d[2] = v[4] - v[2];
  return true;
}

bool SteepestFall(const int64_t d[3], int64_t limit) { return d[1] <= limit && d[2] > d[1] && d[0] >= d[1]; }
bool SteepestRise(const int64_t d[3], int64_t limit, bool strict) {
  return (strict ? d[1] > limit : d[1] >= limit) && d[2] < d[1] && d[0] <= d[1];
}

bool DarkNeutral(const uint8_t* p, int channels) {
  const uint8_t mx = *std::max_element(p, p + channels), mn = *std::min_element(p, p + channels);
  return mx - mn < 25 && mx < 181;
}

// Smallest (falling) or largest (rising) per-channel difference b - a.
int Difference(const uint8_t* a, const uint8_t* b, int channels, bool smallest) {
  int best = b[0] - a[0];
  for (int c = 1; c < channels; ++c) best = smallest ? std::min(best, b[c] - a[c]) : std::max(best, b[c] - a[c]);
  return best;
}

}  // namespace

int FirstStrong(const int32_t* g0, const int32_t* g1, const int32_t* g2, int i, int end) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) return SkipWeakAvx2(g0, g1, g2, i, end);
#endif
  return SkipWeakPlain(g0, g1, g2, i, end);
}

bool IsHolePeak(const int32_t* plane, int len, int k, int* rising) {
  *rising = 0;
  if (k < 0 || k >= len) return false;
  const int c = plane[k];
  if (abs(c) <= kPeak) return false;
  int left;
  if (k >= 1 && plane[k - 1] != c) {
    left = plane[k - 1];
  } else if (k >= 2 && plane[k - 1] == c) {
    left = plane[k - 2];
  } else {
    return false;
  }
  int right;
  if (k + 1 < len && plane[k + 1] != c) {
    right = plane[k + 1];
  } else if (k + 2 < len) {
    right = plane[k + 2];
  } else {
    return false;
  }
  if (left < c && right < c) {
    *rising = 1;
    return true;
  }
  return left > c && right > c;
}

void FindPHCnddts(const _PHCLUE2& clue, std::list<_PHCNDDT>* out, int dwPHMode, bool bADF, uint8_t bWhiteBG,
                  uint8_t byOption) {
  if (clue.nLen <= 0) return;
  if (bWhiteBG == 1) {
    WhiteSearch(clue, out, bADF, byOption);
  } else if (clue.bColor) {
    ColorSearch(clue, out, dwPHMode, bADF);
  } else {
    GraySearch(clue, out, dwPHMode, bADF);
  }
}

int GetBGLevel(int dwPHMode, bool bADF) {
  const bool second = (dwPHMode & 0xF00) == 0x200;
  const bool kindOne = (dwPHMode & 0xF) == 1;
  if (second) return kindOne ? 11008 : 5376;
  if (kindOne) return 16384;
  return bADF ? 2560 : 6400;
}

bool IsStable(const _PHCLUE2& clue, int start, int end, uint32_t level) {
  Smooth(clue, start, end);
  int runStart = 0, runEnd = 0;
  if (!OneFlatRun(clue, start, end, &runStart, &runEnd)) return false;
  for (int idx = runStart; idx < runEnd; ++idx)
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = ClueAve(clue, idx, c);
      if (gbInv ? v < kInvertedInterior : v > level) return false;
    }
  return true;
}

int WindowPattern(const _PHCLUE2& clue, int a, int b) {
  // A gray profile is one channel: its mean stands for all three.
  const int ch = ClueChannels(clue);
  uint64_t sum[3] = {};
  const int from = ClueIndex(clue, a), to = ClueIndex(clue, b);
  const uint64_t n = static_cast<uint64_t>(std::max(to - from + 1, 1));
  for (int j = from; j <= to; ++j)
    for (int c = 0; c < 3; ++c) sum[c] += ClueAve(clue, j, c < ch ? c : 0);
  const uint64_t m0 = sum[0] / n, m1 = sum[1] / n, m2 = sum[2] / n;
  const uint64_t mx = std::max({m0, m1, m2}), mn = std::min({m0, m1, m2});
  if (mx >= 50177) return SDP_BRIGHT;
  if (mn < 20480) return SDP_DARK;
  if (mx - mn <= 10240) return SDP_BRIGHT;
  return SDP_COLOR;
}

bool IsStartPunchHoleCandidate(const _PHCLUE2& clue, int i, int pattern, int nToneThr, int nColorThr) {
  int64_t d[3];
  if (!Differences(clue, i, pattern, d)) return false;
  switch (pattern) {
    case SDP_BRIGHT: return SteepestFall(d, -nToneThr);
    case SDP_DARK: return SteepestRise(d, nToneThr, true);
    default: return SteepestFall(d, -nColorThr);
  }
}

bool IsEndPunchHoleCandidate(const _PHCLUE2& clue, int i, int pattern, int nToneThr, int nColorThr) {
  int64_t d[3];
  if (!Differences(clue, i, pattern, d)) return false;
  switch (pattern) {
    case SDP_BRIGHT: return SteepestRise(d, nToneThr, false);
    case SDP_DARK: return SteepestFall(d, -nToneThr);
    default: return SteepestRise(d, nColorThr, true);
  }
}

bool IsPuchHoleCandidate(const _PHCLUE2& clue, int start, int end, _WHITE_PH_DETECTION_PARAM) {
  if (!LengthOk(clue, start, end)) return false;
  if (start + 3 >= end - 2) return true;
  for (int idx = start + 3; idx < end - 2; ++idx) {
    int g = ClueGrad(clue, 0, idx);
    if (clue.bColor) g = std::max({g, ClueGrad(clue, 1, idx), ClueGrad(clue, 2, idx)});
    if (g >= 11521) return false;
  }
  return true;
}

uint8_t GetMaxToneValueByteH(const uint8_t* row, int x, int bColor) {
  return bColor ? std::max({row[3 * x], row[3 * x + 1], row[3 * x + 2]}) : row[x];
}
uint8_t GetMinToneValueByteH(const uint8_t* row, int x, int bColor) {
  return bColor ? std::min({row[3 * x], row[3 * x + 1], row[3 * x + 2]}) : row[x];
}
uint8_t GetMaxToneValueByteV(const uint8_t* col, int nW, int y, int bColor) {
  return GetMaxToneValueByteH(col + (bColor ? 3 : 1) * int64_t{y} * nW, 0, bColor);
}
uint8_t GetMinToneValueByteV(const uint8_t* col, int nW, int y, int bColor) {
  return GetMinToneValueByteH(col + (bColor ? 3 : 1) * int64_t{y} * nW, 0, bColor);
}

bool IsShadowStartPointForCoverPHHorz(const uint8_t* row, int x, int bColor) {
  const int ch = bColor ? 3 : 1;
  const uint8_t* p = row + ch * x;
  return DarkNeutral(p, ch) && Difference(p - ch, p, ch, true) < -16;
}

bool IsShadowEndPointForCoverPHHorz(const uint8_t* row, int x, int bColor) {
  const int ch = bColor ? 3 : 1;
  const uint8_t* p = row + ch * x;
  return DarkNeutral(p, ch) && Difference(p, p + ch, ch, false) >= 17;
}

bool IsShadowStartPointForCoverPHVert(const uint8_t* col, int nW, int y, int bColor) {
  const int ch = bColor ? 3 : 1;
  const int64_t step = int64_t{ch} * nW;
  const uint8_t* p = col + step * y;
  return DarkNeutral(p, ch) && Difference(p - step, p, ch, true) < -16;
}

bool IsShadowEndPointForCoverPHVert(const uint8_t* col, int nW, int y, int bColor) {
  const int ch = bColor ? 3 : 1;
  const int64_t step = int64_t{ch} * nW;
  const uint8_t* p = col + step * y;
  return DarkNeutral(p, ch) && Difference(p, p + step, ch, false) >= 17;
}

}  // namespace keztcrp
