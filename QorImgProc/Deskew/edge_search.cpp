#include "edge_search.h"

#include <stdlib.h>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rowcode/row_code.h"

namespace deskew {
namespace {

constexpr int kStreakReach = 7;     // positions searched for the streak's other side
constexpr int kStreakContext = 15;  // positions of backing on either side of it
constexpr int kStreakLevelDiff = 767;
constexpr int kMinRetryLevels = 1;

const uint8_t* PixelPointer(const I3ipImageInfo* img, int x, int y) {
  return img->data + static_cast<int64_t>(y) * img->bytesPerLine + x;
}

// Fills avg[h .. n - h - 1] by `fill(h, n - h - 1)` and repeats the end
// values outward.
template <typename Fill>
void Profile(int n, int window, unsigned* avg, Fill fill) {
  const int h = window >> 1;
  if (n - h - 1 < h) {
    for (int k = 0; k < n; ++k) avg[k] = 0;
    return;
  }
  fill(h, n - h - 1);
  for (int k = 0; k < h; ++k) avg[k] = avg[h];
  for (int k = n - h; k < n; ++k) avg[k] = avg[n - h - 1];
}

unsigned Sum16(const unsigned* avg, int from) {
  unsigned sum = 0;
  for (int k = from; k < from + 16; ++k) sum += avg[k];
  return sum;
}

bool SameLevel(unsigned a, unsigned b) {
  const int diff = static_cast<int>(a >> 4) - static_cast<int>(b >> 4);
  return diff >= -kStreakLevelDiff && diff <= kStreakLevelDiff;
}

bool Bright(const unsigned* avg, int i) { return avg[i - 1] > kBrightAverage && avg[i + 1] > kBrightAverage; }

}  // namespace

unsigned GetAverage(const uint8_t* p, int stride, int) {
  unsigned sum = 0;
  for (const uint8_t* r : {p - stride, p, p + stride}) sum += r[-1] + r[0] + r[1];
  return sum * 256 / 9;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The boxes of consecutive positions along a row, many at a time: a box sum
// s (at most 9 * 255) fits 16-bit lanes, and so does (s << 8) / 9 as
// 28 s plus the high half of 4 s * 7282.
constexpr bool NinthInSixteenBits() {
  for (uint32_t s = 0; s <= 9 * 255; ++s)
    if (28 * s + ((4 * s * 7282) >> 16) != (s << 8) / 9u) return false;
  return true;
}
static_assert(NinthInSixteenBits(), "the 16-bit form must give the division's integers");

// 8 pixels from p, each in a 16-bit lane.
inline __m128i WidenEight(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// The boxes of `count` positions from p on (p at the first's pixel, `across`
// a row), 8 a step; returns the positions done. Reads only the pixels the
// boxes cover.
int RowBoxesSse2(const uint8_t* p, int64_t across, int count, unsigned* out) {
  const __m128i zero = _mm_setzero_si128();
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    __m128i s = zero;
    for (const uint8_t* r : {p + k - across, p + k, p + k + across})
      s = _mm_add_epi16(s, _mm_add_epi16(_mm_add_epi16(WidenEight(r - 1), WidenEight(r)), WidenEight(r + 1)));
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, _mm_set1_epi16(28)),
                                    _mm_mulhi_epu16(_mm_slli_epi16(s, 2), _mm_set1_epi16(7282)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi16(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), _mm_unpackhi_epi16(v, zero));
  }
  return k;
}

// 16 pixels from p, each in a 16-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i WidenSixteen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The same, 16 a step.
__attribute__((target("avx2"))) int RowBoxesAvx2(const uint8_t* p, int64_t across, int count, unsigned* out) {
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    __m256i s = _mm256_setzero_si256();
    for (const uint8_t* r : {p + k - across, p + k, p + k + across})
      s = _mm256_add_epi16(s, _mm256_add_epi16(_mm256_add_epi16(WidenSixteen(r - 1), WidenSixteen(r)),
                                               WidenSixteen(r + 1)));
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(s, _mm256_set1_epi16(28)),
                                       _mm256_mulhi_epu16(_mm256_slli_epi16(s, 2), _mm256_set1_epi16(7282)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 8),
                        _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)));
  }
  return k;
}
#endif

// The boxes of whole steps of positions from p on along a row; returns the
// positions done, the rest left to the caller.
int RowBoxes(const uint8_t* p, int64_t across, int count, unsigned* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) return RowBoxesAvx2(p, across, count, out);
  return RowBoxesSse2(p, across, count, out);
#else
  (void)p, (void)across, (void)count, (void)out;
  return 0;
#endif
}

// GetAverage at positions k = h, h + 1, ... of a row or column in turn: the
// 3 x 3 sum as three sums across the line, of which a step along it keeps
// two, so each position reads three pixels instead of nine. The same sum.
class SlidingBox {
 public:
  // `along` steps one position, `across` one pixel across the line.
  SlidingBox(const uint8_t* first, int64_t along, int64_t across) : m_first(first), m_along(along), m_across(across) {}

  // At(k) for k in [from, to] (1 <= from, to + 1 inside) into avg[k], the
  // sums kept in registers; the box's own slide is left as it was.
  void Fill(int from, int to, unsigned* __restrict avg) const {
    if (m_along == 1 && from <= to) from += RowBoxes(m_first + from, m_across, to - from + 1, avg + from);
    if (from > to) return;
    const uint8_t* p = m_first + static_cast<int64_t>(from) * m_along;
    unsigned before = AcrossAt(p - m_along), here = AcrossAt(p);
    for (int k = from; k <= to; ++k) {
      p += m_along;
      const unsigned after = AcrossAt(p);
      avg[k] = (before + here + after) * 256 / 9;
      before = here;
      here = after;
    }
  }

  unsigned At(int k) {
    if (k != m_next) {
      m_sum[0] = Across(k - 1);
      m_sum[1] = Across(k);
    } else {
      m_sum[0] = m_sum[1];
      m_sum[1] = m_sum[2];
    }
    m_sum[2] = Across(k + 1);
    m_next = k + 1;
    return (m_sum[0] + m_sum[1] + m_sum[2]) * 256 / 9;
  }

 private:
  unsigned Across(int k) const { return AcrossAt(m_first + k * m_along); }
  unsigned AcrossAt(const uint8_t* p) const { return p[-m_across] + p[0] + p[m_across]; }

  const uint8_t* m_first;
  int64_t m_along, m_across;
  int m_next = -1;
  unsigned m_sum[3] = {};
};

}  // namespace

void GetAverageRow(const I3ipImageInfo* img, int row, int window, unsigned* avg) {
  const SlidingBox box(PixelPointer(img, 0, row), 1, img->bytesPerLine);
  Profile(static_cast<int>(img->width), window, avg, [&](int from, int to) { box.Fill(from, to, avg); });
}

void GetAverageColumn(const I3ipImageInfo* img, int column, int window, unsigned* avg) {
  SlidingBox box(PixelPointer(img, column, 0), img->bytesPerLine, 1);
  Profile(static_cast<int>(img->height), window, avg, [&](int from, int to) {
    for (int y = from; y <= to; ++y) avg[y] = box.At(y);
  });
}

void GetLocalAverageRow(const I3ipImageInfo* img, int row, int window, int from, int to, unsigned* avg) {
  for (int x = from; x <= to; ++x)
    avg[x] = GetAverage(PixelPointer(img, x, row), static_cast<int>(img->bytesPerLine), window);
}

void GetLocalAverageColumn(const I3ipImageInfo* img, int column, int window, int from, int to, unsigned* avg) {
  for (int y = from; y <= to; ++y)
    avg[y] = GetAverage(PixelPointer(img, column, y), static_cast<int>(img->bytesPerLine), window);
}

void GetGradient(const unsigned* avg, int n, int* g) {
  if (n <= 0) return;
  g[0] = 0;
  g[n - 1] = 0;
  for (int k = 1; k <= n - 2; ++k) g[k] = static_cast<int>(avg[k + 1] - avg[k - 1]);
}

void GetLocalGradient(const unsigned* avg, int from, int to, int* g) {
  for (int k = from; k <= to; ++k) g[k] = static_cast<int>(avg[k + 1] - avg[k - 1]);
}

bool IsPeak(const int* g, int i, bool bForward, bool* pbMax) {
  *pbMax = false;
  const int c = g[i];
  const int right = g[i + 1] == c ? g[i + 2] : g[i + 1];
  const bool noLeft = i == 0 || (i == 1 && g[0] == c);
  if (noLeft) {
    if (bForward || right == c) return false;
    *pbMax = right < c;
    return true;
  }
  const int left = g[i - 1] == c ? g[i - 2] : g[i - 1];
  if (left < c && right < c) {
    *pbMax = true;
    return true;
  }
  return left > c && right > c;
}

bool IsStreak(const unsigned* avg, const int* g, int, int from, int to, bool bForward, int i, bool bMax,
              int* pLen) {
  *pLen = 0;
  const int half = abs(g[i]) >> 1;
  bool max;
  if (bForward) {
    if (i - kStreakContext <= from) return false;
    for (int k = i + 1; k <= i + kStreakReach; ++k) {
      if (k >= to) return false;
      if (abs(g[k]) <= half || !IsPeak(g, k, true, &max) || max == bMax) continue;
      if (k + kStreakContext >= to) return false;
      if (SameLevel(Sum16(avg, i - kStreakContext), Sum16(avg, k))) {
        *pLen = k - i;
        return true;
      }
    }
    return false;
  }
  if (i + kStreakContext >= to) return false;
  for (int k = i - 1; k >= i - kStreakReach; --k) {
    if (k <= from) return false;
    if (abs(g[k]) <= half || !IsPeak(g, k, false, &max) || max == bMax) continue;
    if (k - kStreakContext <= from) return false;
    if (SameLevel(Sum16(avg, i), Sum16(avg, k - kStreakContext))) {
      *pLen = i - k;
      return true;
    }
  }
  return false;
}

int EdgeThreshold(const EXT_CROP_INFO& ext) {
  // A page whose first rows are noiseless gets a retry threshold of 0, which
  // would take the rounding of the averages and a JPEG's ringing beside the
  // sheet for its edge.
  const int threshold =
      ext.nRetry != 0 && ext.nThreshold <= 15 ? std::max(ext.nThreshold, kMinRetryLevels) * 256 : kDefaultEdgeThreshold;
  // The gradient across two pixels of an interpolated four-times enlargement
  // shows half of a step: without this the faint edge of paper on a light
  // backing goes unseen below 75 dots per inch, and print is cut instead.
  return ext.bInterpolated ? threshold / 2 : threshold;
}

namespace {

// ready(i) makes the profile and gradient at least this far and one more
// on either side of i.
constexpr int kReadyReach = 24;

// The positions from i on towards `last` (a step `dir`, 1 or -1) that the
// scans pass with their cheap tests: not bright (both neighbours' means
// above kBrightAverage) and not steep (a gradient beyond the threshold),
// four a step in SSE2 lanes. Returns the first position not known to be
// one: a bright or steep one, or where fewer than four are left.
int PassQuiet(const unsigned* avg, const int* g, int i, int last, int dir, int threshold) {
#if defined(__x86_64__) && defined(__GNUC__)
  // Means hold 16 bits and gradients 17, so signed compares serve.
  const __m128i bright = _mm_set1_epi32(static_cast<int>(kBrightAverage));
  const __m128i above = _mm_set1_epi32(threshold), below = _mm_set1_epi32(-threshold);
  // Lanes k of positions p .. p + 3 that are bright or steep.
  auto loud = [&](int p) {
    auto at = [](const void* q) { return _mm_loadu_si128(static_cast<const __m128i*>(q)); };
    const __m128i grad = at(g + p);
    const __m128i lit = _mm_and_si128(_mm_cmpgt_epi32(at(avg + p - 1), bright), _mm_cmpgt_epi32(at(avg + p + 1), bright));
    const __m128i steep = _mm_or_si128(_mm_cmpgt_epi32(grad, above), _mm_cmpgt_epi32(below, grad));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(lit, steep)));
  };
  if (dir > 0) {
    for (; i + 3 <= last; i += 4)
      if (const int mask = loud(i)) return i + __builtin_ctz(mask);
  } else {
    for (; i - 3 >= last; i -= 4)
      if (const int mask = loud(i - 3)) return i - 3 + (31 - __builtin_clz(mask));
  }
#else
  (void)avg, (void)g, (void)last, (void)dir, (void)threshold;
#endif
  return i;
}

// GetEdge's two scans; `ready(i)` is called before position i is looked at.
template <typename Ready>
void ScanForEdges(const unsigned* avg, const int* g, int n, int from, int to, int minGap, bool bStreak, int* pFirst,
                  int* pSecond, const EXT_CROP_INFO& ext, Ready ready) {
  if (to < from) return;
  const int threshold = EdgeThreshold(ext);
  bool max;
  int len;
  for (int i = from; i <= to; ++i) {
    ready(i);
    const int loud = PassQuiet(avg, g, i, std::min(to, i + kReadyReach), 1, threshold);
    if (loud != i) {
      i = loud - 1;  // and one more by the loop
      continue;
    }
    if (Bright(avg, i)) break;
    // The cheap test first: most positions are flat.
    if (abs(g[i]) <= threshold || !IsPeak(g, i, true, &max) || !max) continue;
    if (bStreak && IsStreak(avg, g, n, from, to, true, i, true, &len)) {
      i += len;  // and one more by the loop
      continue;
    }
    *pFirst = i;
    break;
  }
  for (int i = to; i >= from; --i) {
    ready(i);
    const int loud = PassQuiet(avg, g, i, std::max(from, i - kReadyReach), -1, threshold);
    if (loud != i) {
      i = loud + 1;
      continue;
    }
    if (Bright(avg, i)) break;
    if (abs(g[i]) <= threshold || !IsPeak(g, i, false, &max) || max) continue;
    if (bStreak && IsStreak(avg, g, n, from, to, false, i, false, &len)) {
      i -= len;
      continue;
    }
    if (!(*pFirst != -1 && i - *pFirst < minGap)) *pSecond = i;
    break;
  }
}

}  // namespace

void GetEdge(const unsigned* avg, const int* g, int n, int from, int to, int minGap, bool bStreak, int* pFirst,
             int* pSecond, EXT_CROP_INFO ext) {
  ScanForEdges(avg, g, n, from, to, minGap, bStreak, pFirst, pSecond, ext, [](int) {});
}

namespace {

// The profile (window 3) and gradient of one line of n positions, made only
// as far as the scans from either end read them: they stop at the sheet's
// edges, so most of a line's middle is never needed. Values made are those
// GetAverageRow or GetAverageColumn and GetGradient write; [0, m_front) and
// [m_back, n) of both are made.
class LazyLine {
 public:
  // Position i reads the profile and gradient within this reach (a streak's
  // far side and its sums of 16 reach 22 positions).
  static constexpr int kReach = 25;
  static constexpr int kChunk = 64;

  LazyLine(SlidingBox box, int n, unsigned* avg, int* g) : m_box(box), m_n(n), m_avg(avg), m_g(g), m_back(n) {
    if (n < 3) {  // no 3 x 3 mean fits: all zero, as Profile leaves it
      for (int k = 0; k < n; ++k) m_avg[k] = 0, m_g[k] = 0;
      m_front = n;
    }
  }

  // Positions well inside the made parts (the scans' usual case) pass with
  // one test.
  void Ready(int i) {
    if (i + kReach < m_front || i - kReach >= m_back) return;
    Make(i);
  }

 private:
  __attribute__((noinline)) void Make(int i) {
    const int lo = std::max(0, i - kReach), hi = std::min(m_n - 1, i + kReach);
    if (m_front >= m_back || (hi < m_front) || lo >= m_back) return;
    if (lo <= m_front) {
      MakeFront(std::min(m_n, hi + 1 + kChunk));
    } else {
      MakeBack(std::max(m_front, lo - kChunk));
    }
  }

  // Profile [from, to] in order, its ends repeating the nearest mean.
  void MakeAverages(int from, int to) {
    if (from > to) return;
    const int last = m_n - 2;
    m_box.Fill(std::max(from, 1), std::min(to, last), m_avg);
    if (from == 0) m_avg[0] = to >= 1 ? m_avg[1] : m_box.At(1);
    if (to == m_n - 1) m_avg[m_n - 1] = from <= last ? m_avg[last] : m_box.At(last);
  }
  // Gradient [from, to): 0 at the line's ends.
  void MakeGradients(int from, int to) {
    const int n = m_n;
    const unsigned* __restrict avg = m_avg;
    int* __restrict g = m_g;
    if (from >= to) return;
    if (from == 0) g[from++] = 0;
    if (to == n) g[--to] = 0;
    for (int k = from; k < to; ++k) g[k] = static_cast<int>(avg[k + 1] - avg[k - 1]);
  }
  // Profile [m_front, end] (or to n - 1) and gradient [m_front, end).
  void MakeFront(int end) {
    end = std::min(end, m_back);
    MakeAverages(m_front == 0 ? 0 : m_front + 1, std::min(end, m_n - 1));
    MakeGradients(m_front, end);
    m_front = end;
  }
  // Profile [start - 1, m_back) and gradient [start, m_back).
  void MakeBack(int start) {
    start = std::max(start, m_front);
    MakeAverages(std::max(0, start - 1), (m_back == m_n ? m_n : m_back - 1) - 1);
    MakeGradients(start, m_back);
    m_back = start;
  }

  SlidingBox m_box;
  int m_n;
  unsigned* m_avg;
  int* m_g;
  int m_front = 0, m_back;
};

// Profiles every 2 mm along `lines` positions (rows or columns) of `n`
// samples each, as far as the scans read them; `boxOf(line)` slides the 3 x 3
// means along a line, `point(line, position)` makes the list point.
template <typename BoxOf, typename PointAt>
void ScanEvery2Mm(const I3ipImageInfo* img, int lines, int n, bool streak, unsigned* avg, int* g,
                  PointList* pFirst, PointList* pSecond, EXT_CROP_INFO ext, BoxOf boxOf, PointAt point) {
  const int dpi = img->resolution;
  if (dpi <= 0) return;
  const int minGap = static_cast<int>(dpi * 10.0 / 25.4);
  for (int k = 1;; ++k) {
    const int line = static_cast<int>(static_cast<int64_t>(2 * k) * dpi / 25.4);
    if (line >= lines - 1) break;
    if (line == 0) continue;
    LazyLine lazy(boxOf(line), n, avg, g);
    int first = -1, second = -1;
    ScanForEdges(avg, g, n, 1, n - 2, minGap, streak, &first, &second, ext, [&lazy](int i) { lazy.Ready(i); });
    if (first != -1) pFirst->push_back(point(line, first));
    if (second != -1) pSecond->push_back(point(line, second));
  }
}

}  // namespace

void GetEdgeHorz(const I3ipImageInfo* img, unsigned* avg, int* g, PointList* pLeft, PointList* pRight,
                 EXT_CROP_INFO ext) {
  ScanEvery2Mm(
      img, static_cast<int>(img->height), static_cast<int>(img->width), true, avg, g, pLeft, pRight, ext,
      [&](int row) { return SlidingBox(PixelPointer(img, 0, row), 1, img->bytesPerLine); },
      [](int row, int x) { return tagPOINT{x, row}; });
}

void GetEdgeVert(const I3ipImageInfo* img, unsigned* avg, int* g, PointList* pTop, PointList* pBottom,
                 EXT_CROP_INFO ext) {
  ScanEvery2Mm(
      img, static_cast<int>(img->width), static_cast<int>(img->height), false, avg, g, pTop, pBottom, ext,
      [&](int column) { return SlidingBox(PixelPointer(img, column, 0), img->bytesPerLine, 1); },
      [](int column, int y) { return tagPOINT{column, y}; });
}

}  // namespace deskew
