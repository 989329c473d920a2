#include "virtual_sides.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "crop_state.h"
#include "edge_points.h"
#include "geometry.h"
#include "rowcode/row_code.h"
#include "side_fitting.h"
#include "working_images.h"

namespace keztcrp {
namespace {

constexpr double kEighthPi = 0.39269908175;
constexpr double kThreeEighthsPi = 1.17809724525;
constexpr int kProbeMargin = 16;

// One channel's solid test; `peakWindow` is how far past an entering edge a
// further peak is looked for (8 for gray, 10 for a colour channel).
bool SolidChannel(const uint32_t* ave, const int* grad, int stride, int channel, int from, int to, bool inverted,
                  int peakWindow) {
  const uint32_t thr = inverted ? guBGLvlInv : guBGLvl;
  auto documentLike = [&](uint64_t mean) { return inverted ? mean < thr : mean > thr; };
  auto mean = [&](int a, int b) {  // positions a .. b inclusive
    uint64_t sum = 0;
    for (int p = a; p <= b; ++p) sum += ave[p * stride + channel];
    return sum / static_cast<uint64_t>(b - a + 1);
  };
  const int entering = inverted ? 0 : 1;
  if (from >= to) return true;
  for (int i = from; i < to;) {
    int rising = 0;
    if (!IsStrongPeak(grad, i, &rising)) {
      ++i;
      continue;
    }
    if (rising != entering) {
      const int a = std::max(i - 10, from) + 1, b = i - 2;
      if (a <= b && documentLike(mean(a, b))) return false;
      i += 2;
      continue;
    }
    const int e = std::min(i + 8, to);
    if (e <= i + 2) break;
    int next = -1;
    for (int j = i + 2; j < std::min(i + peakWindow, to); ++j) {
      int r;
      if (IsStrongPeak(grad, j, &r)) {
        next = j;
        break;
      }
    }
    if (next >= 0) {
      i = next + 2;
      continue;
    }
    if (documentLike(mean(i + 2, e - 1))) return false;
    i += 2;
  }
  const int n = std::min(to - from, 32);
  return !documentLike(mean(from, from + n - 1));
}

void ClearAround(int* grad, int channels, int len, int from, int to) {
  for (int c = 0; c < channels; ++c) {
    int* plane = grad + int64_t{c} * len;
    if (from > 0) plane[from - 1] = plane[from] = 0;
    if (to >= 0 && to < len - 1) plane[to] = plane[to + 1] = 0;
  }
}

// Parallel candidates of a side at d millimetres: both sides of it.
void ParallelCandidates(const _STRTLINE& s, int mm, _STRTLINE out[2]) {
  const double D = static_cast<int>(mm * gd1mm + 0.5);
  out[0] = out[1] = s;
  if (s.bVertical) {
    out[0].dX = s.dX - D;
    out[1].dX = s.dX + D;
  } else if (s.dSlope == 0) {
    out[0].dIntercept = s.dIntercept + D;
    out[1].dIntercept = s.dIntercept - D;
  } else {
    const double shift = D / sin(kHalfPi - fabs(SideAngle(s)));
    out[0].dIntercept = s.dIntercept + shift;
    out[1].dIntercept = s.dIntercept - shift;
  }
}

constexpr int kDistancesMm[] = {50, 40, 30, 20, 10};

// The first parallel candidate of `side` that runs through the document over
// the whole image: true with *found set.
bool FindParallel(const _HX5IMG* img, const _STRTLINE& side, uint32_t* ave, int* grad, int len, _STRTLINE* found) {
  const bool byColumns = !side.bVertical && fabs(SideAngle(side)) <= kQuarterPi;
  const int to = byColumns ? img->nWidth - 1 : img->nHeight - 1;
  for (int mm : kDistancesMm) {
    _STRTLINE candidates[2];
    ParallelCandidates(side, mm, candidates);
    for (const _STRTLINE& c : candidates)
      if (RunsThroughDocument(img, c, 0, to, ave, grad, len)) {
        *found = c;
        return true;
      }
  }
  return false;
}

// A probe range between the crossings of `line` with two sides, 16 pixels
// wider at each end: columns, or rows when `byRows`.
void CrossingRange(const _STRTLINE& line, const _STRTLINE& a, const _STRTLINE& b, bool byRows, int* from,
                   int* to) {
  tagPOINT pa, pb;
  GetXPt(line, a, &pa);
  GetXPt(line, b, &pb);
  const int64_t va = byRows ? -pa.y : pa.x, vb = byRows ? -pb.y : pb.x;
  *from = static_cast<int>(std::clamp<int64_t>(std::min(va, vb) - kProbeMargin, INT32_MIN / 2, INT32_MAX / 2));
  *to = static_cast<int>(std::clamp<int64_t>(std::max(va, vb) + kProbeMargin, INT32_MIN / 2, INT32_MAX / 2));
}

// Two opposite sides: one perpendicular line through the document between
// them, by bisection over the family of perpendicular lines.
bool Bisect(const _HX5IMG* img, _STRTLINE* lines, uint32_t* ave, int* grad, int len) {
  const double w = img->nWidth - 1, h = img->nHeight - 1;
  _STRTLINE family{};
  double first, second;
  bool byRows;
  if (!lines[0].bVertical && lines[0].dSlope == 0) {
    family.bVertical = 1;
    first = 0, second = w, byRows = true;
  } else if (lines[0].bVertical) {
    first = 0, second = -h, byRows = false;
  } else {
    family.dSlope = -1.0 / lines[0].dSlope;
    const double k = family.dSlope;
    if (k > 0) {
      first = 0, second = -h - k * w;
    } else {
      first = -h, second = -k * w;
    }
    byRows = fabs(k) > 1.0;
  }
  auto at = [&](double c) {
    _STRTLINE l = family;
    if (l.bVertical)
      l.dX = c;
    else
      l.dIntercept = c;
    return l;
  };
  for (int pass = 0; pass < 2; ++pass) {
    double a = first, b = second;
    while (fabs(a - b) >= 1.0) {
      const double c = (a + b) * 0.5;
      const _STRTLINE probe = at(c);
      int from, to;
      CrossingRange(probe, lines[0], lines[1], byRows, &from, &to);
      if (RunsThroughDocument(img, probe, from, to, ave, grad, len)) {
        lines[2] = lines[3] = probe;
        return true;
      }
      (pass == 0 ? a : b) = c;
    }
  }
  return false;
}

}  // namespace

double SideAngle(const _STRTLINE& l) {
  if (l.bVertical) return kHalfPi;
  if (l.dSlope == 0) return 0;
  return atan(l.dSlope);
}

namespace {

// (s << 8) / 9 for every box sum s (at most 9 * 255) as a product and a
// shift, which vector units have and a division they lack.
constexpr uint32_t kNinthFactor = 932068;
constexpr int kNinthShift = 15;
constexpr bool NinthIsExact() {
  for (uint32_t s = 0; s <= 9 * 255; ++s)
    if (((s * kNinthFactor) >> kNinthShift) != (s << 8) / 9u) return false;
  return true;
}
static_assert(NinthIsExact(), "the product form must give the division's integers");

// Boxes from the column (row) sums of consecutive positions, kChannels
// interleaved: out[j] is the box of sums[j], sums[j + kChannels] and
// sums[j + 2 * kChannels].
template <int kChannels>
__attribute__((always_inline)) inline void BoxesFromSumsLoop(const uint32_t* __restrict sums, int count,
                                                             uint32_t* __restrict out) {
  for (int j = 0; j < count; ++j)
    out[j] = ((sums[j] + sums[j + kChannels] + sums[j + 2 * kChannels]) * kNinthFactor) >> kNinthShift;
}

// SSE2 has no 32-bit product, but a box fits 16 bits: 256 s / 9 is
// 28 s + 4 s / 9, the ninth a high-half product, eight boxes a step.
constexpr bool SixteenBitNinthIsExact() {
  for (uint32_t s = 0; s <= 9 * 255; ++s)
    if (28 * s + ((4 * s * 7282) >> 16) != (s << 8) / 9u) return false;
  return true;
}
static_assert(SixteenBitNinthIsExact(), "the 16-bit form must give the division's integers");

template <int kChannels>
void BoxesFromSumsPlain(const uint32_t* sums, int count, uint32_t* out) {
  int j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; j + 8 <= count; j += 8) {
    auto box = [&](int k) {
      auto at = [&](int o) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j + k + o)); };
      return _mm_add_epi32(at(0), _mm_add_epi32(at(kChannels), at(2 * kChannels)));
    };
    const __m128i s = _mm_packs_epi32(box(0), box(4));
    const __m128i ninth = _mm_mulhi_epu16(_mm_slli_epi16(s, 2), _mm_set1_epi16(7282));
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, _mm_set1_epi16(28)), ninth);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi16(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 4), _mm_unpackhi_epi16(v, zero));
  }
#endif
  BoxesFromSumsLoop<kChannels>(sums + j, count - j, out + j);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int kChannels>
__attribute__((target("avx2"))) void BoxesFromSumsAvx2(const uint32_t* sums, int count, uint32_t* out) {
  BoxesFromSumsLoop<kChannels>(sums, count, out);
}
#endif

void BoxesFromSums(const uint32_t* sums, int channels, int count, uint32_t* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2))
    return channels == 3 ? BoxesFromSumsAvx2<3>(sums, count, out) : BoxesFromSumsAvx2<1>(sums, count, out);
#endif
  return channels == 3 ? BoxesFromSumsPlain<3>(sums, count, out) : BoxesFromSumsPlain<1>(sums, count, out);
}

// The 3 x 3 boxes along a line, as BoxAverage gives them: a flat line steps
// one column at a time, a steep one one row, so two of a box's three column
// (row) sums are the last box's whenever the other coordinate stays; only the
// new one is read. The sums are the same integers, so the averages are too.
constexpr int64_t kPrefetchRows = 12;

// kPlain: the tone table is the identity (the usual case), so its look-ups
// are left out.
template <int kChannels, bool kPlain>
class LineBoxes {
 public:
  LineBoxes(const _HX5IMG* img, bool flat) : m_img(img), m_flat(flat) {
    // Words, so that a look-up adds straight from memory.
    if (!kPlain)
      for (int v = 0; v < 256; ++v) m_tone[v] = gbyLUT4InvXf[v];
  }

  void At(int col, int row, uint32_t* out) {
    const bool next = m_flat ? row == m_row && col == m_col + 1 : col == m_col && row == m_row + 1;
    if (next) {
      for (int c = 0; c < kChannels; ++c) {
        m_sum[0][c] = m_sum[1][c];
        m_sum[1][c] = m_sum[2][c];
      }
      Across(col, row, 1, m_sum[2]);
    } else {
      for (int k = 0; k < 3; ++k) Across(col, row, k - 1, m_sum[k]);
    }
    m_col = col, m_row = row;
    for (int c = 0; c < kChannels; ++c) out[c] = ((m_sum[0][c] + m_sum[1][c] + m_sum[2][c]) << 8) / 9u;
  }

  // At for n positions one step apart along the line from (col, row), out
  // advancing one box a position: after the first, each is At's next box,
  // whose new sum is read here in a loop of its own.
  void Run(int col, int row, int n, uint32_t* out) {
    At(col, row, out);
    if (n <= 1) return;
    const int64_t stride = m_img->nBytesPerLine;
    // The values the box after (col, row) adds: one step beyond it.
    const uint8_t* p = m_flat ? m_img->pData + int64_t{row - 1} * stride + int64_t{col + 2} * kChannels
                              : m_img->pData + int64_t{row + 2} * stride + int64_t{col - 1} * kChannels;
    // Each way its own copy, so that a steep line's sums read at offsets the
    // compiler knows.
    if (m_flat) {
      Slide(p, kChannels, stride, false, n, out);
      m_col = col + n - 1;
    } else {
      Slide(p, stride, kChannels, true, n, out);
      m_row = row + n - 1;
    }
  }

 private:
  static constexpr int kBlock = 64;

  uint32_t Tone(uint8_t v) const { return kPlain ? v : m_tone[v]; }

  // Run's loop: the boxes of positions 1 .. n - 1, p at the values the first
  // adds, a block at a time: the block's new sums first, then its boxes from
  // them in a loop of their own that vector units run.
  __attribute__((always_inline)) void Slide(const uint8_t* p, int64_t step, int64_t across, bool prefetch, int n,
                                            uint32_t* out) {
    const int64_t stride = m_img->nBytesPerLine;
    uint32_t sums[(kBlock + 2) * kChannels];
    for (int k = 1; k < n;) {
      const int m = std::min(kBlock, n - k);
      for (int c = 0; c < kChannels; ++c) sums[c] = m_sum[1][c], sums[kChannels + c] = m_sum[2][c];
      uint32_t* s = sums + 2 * kChannels;
      for (int j = 0; j < m; ++j, p += step, s += kChannels) {
        if (prefetch) __builtin_prefetch(p + kPrefetchRows * stride);
        for (int c = 0; c < kChannels; ++c) s[c] = Tone(p[c]) + Tone(p[across + c]) + Tone(p[2 * across + c]);
      }
      BoxesFromSums(sums, kChannels, m * kChannels, out + int64_t{k} * kChannels);
      for (int c = 0; c < kChannels; ++c)
        for (int b = 0; b < 3; ++b) m_sum[b][c] = sums[(m - 1 + b) * kChannels + c];
      k += m;
    }
  }

  // The sum across the line of the three values `offset` steps along it.
  void Across(int col, int row, int offset, uint32_t* sum) const {
    const int64_t stride = m_img->nBytesPerLine;
    if (m_flat) {
      const uint8_t* p = m_img->pData + int64_t{row - 1} * stride + int64_t{col + offset} * kChannels;
      for (int c = 0; c < kChannels; ++c) sum[c] = Tone(p[c]) + Tone(p[stride + c]) + Tone(p[2 * stride + c]);
    } else {
      const uint8_t* p = m_img->pData + int64_t{row + offset} * stride + int64_t{col - 1} * kChannels;
      // Rows are a page width apart, too far for the hardware to see the
      // stride: ask for the rows ahead (a hint only, never a fault).
      __builtin_prefetch(p + kPrefetchRows * stride);
      for (int c = 0; c < kChannels; ++c) sum[c] = Tone(p[c]) + Tone(p[kChannels + c]) + Tone(p[2 * kChannels + c]);
    }
  }

  const _HX5IMG* m_img;
  bool m_flat;
  int m_col = -2, m_row = -2;  // no box yet: -2 is never a sampled position
  uint32_t m_sum[3][kChannels] = {};
  uint32_t m_tone[kPlain ? 1 : 256];
};

// The other coordinate of position p on a line, as the walk rounds it: the
// column of a steep line's row p, minus the row of a flat line's column p.
// Each step of its arithmetic (int to double, subtracting or adding a
// constant, dividing or multiplying by one, adding 0.5, trunc) keeps or
// reverses order, so the value is monotone in p: where two positions give
// the same value, every position between them does. The walk so finds where
// a run of one value ends from a few positions: it looks kRunAhead further
// on, then twice as far each time the value holds, and halves the gap to the
// first position that differs. After a short run (a line near 45 degrees)
// it looks ahead again only kRunAhead positions later.
class OtherCoordinate {
 public:
  OtherCoordinate(const _STRTLINE& line, bool flat) : m_line(line), m_flat(flat) {}

  // The value at p; its run is looked for up to `last`.
  double At(int p, int last) {
    if (p >= m_runFrom && p <= m_runTo) return m_value;
    m_value = Exact(p);
    m_runFrom = p;
    m_runTo = p;
    if (p > m_quietTo && p < last) {
      m_runTo = RunEnd(p, last);
      if (m_runTo - p < kShortRun) m_quietTo = p + kRunAhead;
    }
    return m_value;
  }

  // The last position known to share the value At(p) just gave.
  int RunEnd() const { return m_runTo; }

 private:
  static constexpr int kRunAhead = 16;
  static constexpr int kShortRun = 4;

  // The last position up to `last` with p's value, p < last.
  int RunEnd(int p, int last) const {
    int same = p;
    int64_t differs = -1, step = kRunAhead;
    while (same < last) {
      const int q = static_cast<int>(std::min<int64_t>(same + step, last));
      if (Exact(q) != m_value) {
        differs = q;
        break;
      }
      same = q;
      step *= 2;
    }
    if (differs < 0) return same;
    while (differs - same > 1) {
      const int mid = static_cast<int>(same + (differs - same) / 2);
      if (Exact(mid) == m_value)
        same = mid;
      else
        differs = mid;
    }
    return same;
  }

  // The walk's own formula, position by position.
  double Exact(int p) const {
    if (m_flat) return -trunc((m_line.dSlope == 0 ? m_line.dIntercept : m_line.dSlope * p + m_line.dIntercept) + 0.5);
    return trunc((m_line.bVertical ? m_line.dX : (-p - m_line.dIntercept) / m_line.dSlope) + 0.5);
  }

  const _STRTLINE& m_line;
  bool m_flat;
  int m_runFrom = 1, m_runTo = 0;  // no run yet
  int m_quietTo = INT32_MIN;        // no look-ahead up to here
  double m_value = 0;
};

// Walks the positions lo .. hi of a line while they stay inside the limits,
// in runs that share the other coordinate: run(col, row, p, n) stands for
// the positions p .. p + n - 1 from (col, row) on. *pFrom, *pTo get the run
// sampled.
template <typename Run>
void WalkLine(const _STRTLINE& line, bool flat, int lo, int hi, int colMin, int colMax, int rowMin, int rowMax,
              int* pFrom, int* pTo, Run run) {
  *pFrom = *pTo = -1;
  OtherCoordinate other(line, flat);
  for (int p = lo; p <= hi;) {
    const double across = other.At(p, std::min(hi, flat ? colMax : rowMax)), along = p;
    const double col = flat ? along : across, row = flat ? across : along;
    const bool inside = col >= colMin && col <= colMax && row >= rowMin && row <= rowMax;
    if (!inside) {
      if (*pFrom == -1) {
        ++p;
        continue;
      }
      *pTo = p - 1;
      return;
    }
    if (*pFrom == -1) *pFrom = p;
    // The positions after p up to the end of the run stay inside: the other
    // coordinate is p's, and this one grows up to its limit at most.
    const int last = std::min({other.RunEnd(), hi, flat ? colMax : rowMax});
    run(static_cast<int>(col), static_cast<int>(row), p, last - p + 1);
    p = last + 1;
  }
  if (*pFrom != -1) *pTo = hi;
}

template <int kChannels, bool kPlain>
void WalkBoxes(const _HX5IMG* img, const _STRTLINE& line, bool flat, int lo, int hi, int colMin, int colMax,
               int rowMin, int rowMax, int* pFrom, int* pTo, uint32_t* ave) {
  LineBoxes<kChannels, kPlain> boxes(img, flat);
  WalkLine(line, flat, lo, hi, colMin, colMax, rowMin, rowMax, pFrom, pTo,
           [&](int col, int row, int p, int n) { boxes.Run(col, row, n, ave + int64_t{p} * kChannels); });
}

}  // namespace

void GetAveOnSL(const _HX5IMG* img, _STRTLINE line, int size, int* pFrom, int* pTo, uint32_t* ave) {
  const int z = static_cast<int>(gdblGrayZone + 0.5), h = size >> 1;
  int colMin, colMax, rowMin, rowMax;
  if (gbFBFrameSearch && gbExecTabProc) {
    colMin = std::max(gnFrameL, h), colMax = std::min(gnFrameR, img->nWidth - 1 - h);
    rowMin = std::max(gnFrameT, h), rowMax = std::min(gnFrameB, img->nHeight - 1 - h);
  } else {
    const int m = std::max(h, z);
    colMin = m, colMax = img->nWidth - 1 - m;
    rowMin = m, rowMax = img->nHeight - 1 - m;
  }
  const bool flat = !line.bVertical && fabs(line.dSlope) <= 1.0;
  const int lo = std::min(*pFrom, *pTo), hi = std::max(*pFrom, *pTo);
  const int ch = BytesPerPixel(img);
  if (size != 3 || (ch != 3 && ch != 1)) {
    WalkLine(line, flat, lo, hi, colMin, colMax, rowMin, rowMax, pFrom, pTo, [&](int col, int row, int p, int n) {
      for (int k = 0; k < n; ++k)
        BoxAverage(img, flat ? col + k : col, flat ? row : row + k, h, size, ave + int64_t{p + k} * ch);
    });
    return;
  }
  bool plain = true;
  for (int i = 0; i < 256 && plain; ++i) plain = gbyLUT4InvXf[i] == i;
  if (ch == 3) {
    (plain ? WalkBoxes<3, true> : WalkBoxes<3, false>)(img, line, flat, lo, hi, colMin, colMax, rowMin, rowMax,
                                                        pFrom, pTo, ave);
  } else {
    (plain ? WalkBoxes<1, true> : WalkBoxes<1, false>)(img, line, flat, lo, hi, colMin, colMax, rowMin, rowMax,
                                                        pFrom, pTo, ave);
  }
}

bool IsSolid(const uint32_t* ave, int* grad, int bColor, int len, int from, int to) {
  ClearAround(grad, bColor ? 3 : 1, len, from, to);
  if (!bColor) return SolidChannel(ave, grad, 1, 0, from, to, gbInv != 0, 8);
  for (int c = 0; c < 3; ++c) {
    const bool solid =
        gbInv ? IsSolid_C1_Inv(ave, grad, c, len, from, to) : IsSolid_C1(ave, grad, c, len, from, to);
    if (!solid) return false;
  }
  return true;
}

bool IsSolid_C1(const uint32_t* ave, int* grad, int channel, int len, int from, int to) {
  return SolidChannel(ave, grad + int64_t{channel} * len, 3, channel, from, to, false, 10);
}

bool IsSolid_C1_Inv(const uint32_t* ave, int* grad, int channel, int len, int from, int to) {
  return SolidChannel(ave, grad + int64_t{channel} * len, 3, channel, from, to, true, 10);
}

bool IsOrthogonal(double a, double b) {
  const double abs_a = fabs(a);
  if (abs_a > kEighthPi && abs_a < kThreeEighthsPi) return fabs(a - b) > kQuarterPi;
  return fabs(abs_a - fabs(b)) > kQuarterPi;
}

bool RunsThroughDocument(const _HX5IMG* img, const _STRTLINE& line, int from, int to, uint32_t* ave, int* grad,
                         int len) {
  const int ch = BytesPerPixel(img);
  memset(ave, 0, sizeof(uint32_t) * static_cast<size_t>(len) * ch);
  memset(grad, 0, sizeof(int) * static_cast<size_t>(len) * ch);
  // Only positions inside the buffer can be sampled.
  from = std::clamp(from, -1, len - 1);
  to = std::clamp(to, -1, len - 1);
  GetAveOnSL(img, line, 3, &from, &to, ave);
  GetGrad(ave, len, ch == 3, grad);
  if (from == -1 && to == -1) return false;
  return !IsSolid(ave, grad, ch == 3, len, from, to);
}

int SetVrtlSL4FB(const _HX5IMG* img, _STRTLINE* lines, int, uint32_t* ave, int* grad, int len) {
  return FindParallel(img, lines[0], ave, grad, len, &lines[1]) ? 1 : 0;
}

int SetVrtlSLs(const _HX5IMG* img, _STRTLINE* lines, int n, uint32_t* ave, int* grad, int len) {
  double angle[4] = {};
  for (int i = 0; i < n; ++i) angle[i] = SideAngle(lines[i]);
  if (fabs(angle[0]) > 1.374446786125 || fabs(angle[0]) < 0.196349540875)
    for (int i = 0; i < n; ++i) angle[i] = fabs(angle[i]);
  if (n == 2) {
    if (IsOrthogonal(angle[0], angle[1])) {
      for (int j = 0; j < 2; ++j)
        if (!FindParallel(img, lines[j], ave, grad, len, &lines[j + 2])) return 0;
      return 1;
    }
    return Bisect(img, lines, ave, grad, len) ? 1 : 0;
  }
  if (n != 3) return 0;
  const bool first = fabs(angle[1] - angle[0]) >= kQuarterPi;
  const bool second = fabs(angle[2] - angle[0]) >= kQuarterPi;
  const int odd = first && second ? 0 : first ? 1 : 2;
  const _STRTLINE& side = lines[odd];
  const _STRTLINE& a = lines[odd == 0 ? 1 : 0];
  const _STRTLINE& b = lines[odd == 2 ? 1 : 2];
  const bool byRows = side.bVertical || fabs(SideAngle(side)) > kQuarterPi;
  for (int mm : kDistancesMm) {
    _STRTLINE candidates[2];
    ParallelCandidates(side, mm, candidates);
    for (const _STRTLINE& c : candidates) {
      int from, to;
      CrossingRange(c, a, b, byRows, &from, &to);
      if (RunsThroughDocument(img, c, from, to, ave, grad, len)) {
        lines[3] = c;
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace keztcrp
