#include "edge_points.h"

#include <stdlib.h>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "crop_state.h"
#include "rowcode/row_code.h"
#include "working_images.h"

namespace keztcrp {

std::vector<tagPOINT> gvecFrameL, gvecFrameR, gvecFrameT, gvecFrameB;

namespace {

int GrayZone() { return static_cast<int>(gdblGrayZone + 0.5); }

// Whether a position shows document in a level-run search.
bool ShowsDocument(uint32_t level) { return gbInv ? level < 0xFF00u - guBGLvlHW : level > guBGLvlHW; }

// Rightwards (step 1) or leftwards (step -1) confirmation of a candidate: 0
// when confirmed, else the offset v of the failing position.
int Confirm(const uint32_t* ave, int channels, int channel, int x, int step, int limit) {
  const int w = gnVerticalNoiseW;
  const int last = std::max(w, 1);
  for (int v = 1; v <= last; ++v) {
    const int pos = x + step * v;
    if (step > 0 ? pos >= limit : pos <= limit) return 0;
    if (!ShowsDocument(ave[pos * channels + channel])) return v;
  }
  return 0;
}

}  // namespace

namespace {

// The 3 x 3 box every caller asks for, written out: the divisor is a
// constant, so no division instruction per channel.
template <int kChannels>
void BoxAverage3(const _HX5IMG* img, int x, int y, uint32_t* out) {
  const int64_t stride = img->nBytesPerLine;
  const uint8_t* r0 = img->pData + int64_t{y - 1} * stride + int64_t{x - 1} * kChannels;
  const uint8_t* r1 = r0 + stride;
  const uint8_t* r2 = r1 + stride;
  const uint8_t* lut = gbyLUT4InvXf;
  for (int c = 0; c < kChannels; ++c) {
    const uint32_t sum = lut[r0[c]] + lut[r0[c + kChannels]] + lut[r0[c + 2 * kChannels]] + lut[r1[c]] +
                         lut[r1[c + kChannels]] + lut[r1[c + 2 * kChannels]] + lut[r2[c]] +
                         lut[r2[c + kChannels]] + lut[r2[c + 2 * kChannels]];
    out[c] = (sum << 8) / 9u;
  }
}

}  // namespace

void BoxAverage(const _HX5IMG* img, int x, int y, int h, int size, uint32_t* out) {
  const int ch = BytesPerPixel(img);
  if (size == 3 && h == 1) {
    if (ch == 3) {
      BoxAverage3<3>(img, x, y, out);
    } else {
      BoxAverage3<1>(img, x, y, out);
    }
    return;
  }
  for (int c = 0; c < ch; ++c) {
    uint32_t sum = 0;
    for (int dy = -h; dy <= h; ++dy) {
      const uint8_t* row = img->pData + int64_t{y + dy} * img->nBytesPerLine;
      for (int dx = -h; dx <= h; ++dx) sum += gbyLUT4InvXf[row[(x + dx) * ch + c]];
    }
    out[c] = (sum << 8) / static_cast<uint32_t>(size * size);
  }
}

int InchPixels() { return static_cast<int>(gd1mm * 25.4 + 0.5); }
int TenMmPixels() { return static_cast<int>(gd1mm * 10.0); }

namespace {

// Box averages along a row (`rows`) or a column; the positions within half a
// box of either end repeat the nearest computed one.
void LineAverage(const _HX5IMG* img, int at, int size, uint32_t* ave, bool rows) {
  const int h = size / 2, ch = BytesPerPixel(img), n = rows ? img->nWidth : img->nHeight;
  if (n - 1 - h < h) {
    std::fill(ave, ave + int64_t{n} * ch, 0u);
    return;
  }
  for (int i = h; i <= n - 1 - h; ++i) BoxAverage(img, rows ? i : at, rows ? at : i, h, size, ave + i * ch);
  for (int i = 0; i < h; ++i) std::copy(ave + h * ch, ave + (h + 1) * ch, ave + i * ch);
  for (int i = n - h; i < n; ++i) std::copy(ave + (n - 1 - h) * ch, ave + (n - h) * ch, ave + i * ch);
}

}  // namespace

void GetRowAve(const _HX5IMG* img, int row, int size, uint32_t* ave) { LineAverage(img, row, size, ave, true); }

void GetClmAve(const _HX5IMG* img, int col, int size, uint32_t* ave) { LineAverage(img, col, size, ave, false); }

namespace {

// A colour profile's three planes at positions [from, to], one position at
// a time: the vector copies' tails and their reference.
void ColourGradLoop(const uint32_t* ave, int from, int to, int* p0, int* p1, int* p2) {
  for (int i = from; i <= to; ++i) {
    const uint32_t* a = ave + 3 * int64_t{i - 1};
    p0[i] = static_cast<int>(a[6]) - static_cast<int>(a[0]);
    p1[i] = static_cast<int>(a[7]) - static_cast<int>(a[1]);
    p2[i] = static_cast<int>(a[8]) - static_cast<int>(a[2]);
  }
}

// The differences are taken interleaved, as the profile lies (a position's
// difference is the one two positions on, three words further), and only
// then dealt to the planes. Four positions a step in SSE2 lanes.
void ColourGradPlain(const uint32_t* ave, int from, int to, int* p0, int* p1, int* p2) {
  int i = from;
#if defined(__SSE2__)
  for (; i + 3 <= to; i += 4) {
    const uint32_t* a = ave + 3 * int64_t{i - 1};
    auto diff = [a](int k) {
      const __m128i later = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 6 + k));
      return _mm_castsi128_ps(_mm_sub_epi32(later, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k))));
    };
    const __m128 d0 = diff(0), d1 = diff(4), d2 = diff(8);  // r0 g0 b0 r1, g1 b1 r2 g2, b2 r3 g3 b3
    const __m128 gb = _mm_shuffle_ps(d0, d1, _MM_SHUFFLE(1, 0, 2, 1));  // g0 b0 g1 b1
    const __m128 rg = _mm_shuffle_ps(d1, d2, _MM_SHUFFLE(2, 1, 3, 2));  // r2 g2 r3 g3
    auto store = [i](int* plane, __m128 v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + i), _mm_castps_si128(v));
    };
    store(p0, _mm_shuffle_ps(d0, rg, _MM_SHUFFLE(2, 0, 3, 0)));
    store(p1, _mm_shuffle_ps(gb, rg, _MM_SHUFFLE(3, 1, 2, 0)));
    store(p2, _mm_shuffle_ps(gb, d2, _MM_SHUFFLE(3, 0, 3, 1)));
  }
#endif
  ColourGradLoop(ave, i, to, p0, p1, p2);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The interleaved differences of eight words from a on.
__attribute__((target("avx2"), always_inline)) inline __m256i Differences8(const uint32_t* a) {
  return _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 6)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)));
}

// One plane's eight: in the lanes `from1` of d1 and `from2` of d2, the rest
// of d0, and `order` puts them in place.
template <int kFrom1, int kFrom2>
__attribute__((target("avx2"), always_inline)) inline void Plane8(__m256i d0, __m256i d1, __m256i d2, __m256i order,
                                                                  int* out) {
  const __m256i mixed = _mm256_blend_epi32(_mm256_blend_epi32(d0, d1, kFrom1), d2, kFrom2);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(mixed, order));
}

// Eight positions a step: each plane's eight differences lie in disjoint
// lanes of the three vectors (lanes 0, 3, 6 of the first, 1, 4, 7 of the
// second and 2, 5 of the third for the first plane, the others by turns),
// so two blends gather them and one permute puts them in order.
__attribute__((target("avx2"))) void ColourGradAvx2(const uint32_t* ave, int from, int to, int* p0, int* p1,
                                                    int* p2) {
  int i = from;
  const __m256i order0 = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
  const __m256i order1 = _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6);
  const __m256i order2 = _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7);
  for (; i + 7 <= to; i += 8) {
    const uint32_t* a = ave + 3 * int64_t{i - 1};
    const __m256i d0 = Differences8(a), d1 = Differences8(a + 8), d2 = Differences8(a + 16);
    Plane8<0x92, 0x24>(d0, d1, d2, order0, p0 + i);
    Plane8<0x24, 0x49>(d0, d1, d2, order1, p1 + i);
    Plane8<0x49, 0x92>(d0, d1, d2, order2, p2 + i);
  }
  ColourGradLoop(ave, i, to, p0, p1, p2);
}
#endif

}  // namespace

void GetGrad(const uint32_t* ave, int len, int bColor, int* grad) { GetGradBetween(ave, len, bColor, 1, len - 2, grad); }

void GetGradBetween(const uint32_t* ave, int len, int bColor, int from, int to, int* grad) {
  if (len <= 0) return;
  from = std::max(from, 1);
  to = std::min(to, len - 2);
  if (!bColor) {
    grad[0] = 0;
    for (int i = from; i <= to; ++i) grad[i] = static_cast<int>(ave[i + 1]) - static_cast<int>(ave[i - 1]);
    grad[len - 1] = 0;
    return;
  }
  int* p0 = grad;
  int* p1 = grad + len;
  int* p2 = grad + 2 * int64_t{len};
  p0[0] = p1[0] = p2[0] = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2))
    ColourGradAvx2(ave, from, to, p0, p1, p2);
  else
#endif
    ColourGradPlain(ave, from, to, p0, p1, p2);
  p0[len - 1] = p1[len - 1] = p2[len - 1] = 0;
}

bool IsPeak(const int* grad, int i, int* pbMax) {
  const int c = grad[i];
  *pbMax = 0;
  bool hasLeft = false;
  int left = 0;
  if (i >= 1 && grad[i - 1] != c) {
    hasLeft = true, left = grad[i - 1];
  } else if (i >= 2 && grad[i - 1] == c) {
    hasLeft = true, left = grad[i - 2];
  }
  if (!hasLeft) return false;
  const int right = grad[i + 1] != c ? grad[i + 1] : grad[i + 2];
  if (left < c && right < c) {
    *pbMax = 1;
    return true;
  }
  return left > c && right > c;
}

bool IsStrongPeak(const int* grad, int i, int* rising) {
  // The magnitude first: a weak position never reads past its neighbours.
  *rising = 0;
  return abs(grad[i]) > gnEdgeGrad && IsPeak(grad, i, rising);
}

bool IsBackground(const uint32_t* ave, int pos, int bColor) {
  const int ch = bColor ? 3 : 1;
  for (int c = 0; c < ch; ++c) {
    const uint32_t v = ave[pos * ch + c];
    if (gbInv ? v <= guBGLvlInv : v >= guBGLvl) return false;
  }
  return true;
}

int GetBothEnds(const uint32_t* ave, int len, int bColor, int* pStart, int* pEnd, int margin) {
  const int z = GrayZone();
  const int s = gbFBFrameSearch ? 2 : 0;
  *pStart = -1;
  if (s < len && IsBackground(ave, s, bColor)) {
    *pStart = s;
  } else {
    for (int i = s + 1; i < z && i < len; ++i)
      if (IsBackground(ave, i, bColor)) {
        *pStart = i;
        break;
      }
  }
  *pEnd = -1;
  if (IsBackground(ave, len - 1, bColor)) {
    *pEnd = len - 1;
  } else if (z >= 2) {
    for (int i = len - 2; i >= 0 && len - 1 - i < z; --i)
      if (IsBackground(ave, i, bColor)) {
        *pEnd = i;
        break;
      }
  }
  if (gbFBFrameSearch) {
    if (*pStart != -1) *pStart = std::min(*pStart + margin, z);
    if (*pEnd != len - 1) *pEnd = std::max(*pEnd - margin, len - 1 - z);
  }
  return z;
}

bool IsPhantomEdge(const uint32_t* ave, int len, int pos, int bColor) {
  if (ave == nullptr) return false;
  const int z = GrayZone();
  const int d = pos <= len / 2 ? pos : len - pos;
  if (d > z || d < 4) return false;
  for (int k = -3; k <= 3; ++k) {
    if (k == 0) continue;
    const int p = pos + k;
    if (p < 0 || p >= len || !IsBackground(ave, p, bColor)) return false;
  }
  return true;
}

void GetEdge(const int* grad, int len, int start, int end, std::list<int>* edges, const uint32_t* ave,
             int bColor) {
  const int inch = InchPixels();
  // Entering the document from the backing: rising in normal sense.
  const int entering = gbInv ? 0 : 1;
  auto strong = [&](int i, int polarity) {
    int rising;
    return i >= 0 && i < len && IsStrongPeak(grad, i, &rising) && rising == polarity;
  };
  if (start == -1) {
    for (int i = std::min(end, len) - 1; i > inch; --i)
      if (strong(i, 1 - entering)) {
        edges->push_back(i);
        return;
      }
    return;
  }
  if (end == -1) {
    for (int i = start; i < (len - 1) - inch; ++i)
      if (strong(i, entering)) {
        edges->push_back(i);
        return;
      }
    return;
  }
  if (start >= end) return;
  int x1 = -1;
  for (int i = start; i < end;) {
    if (!strong(i, entering)) {
      ++i;
      continue;
    }
    int thin = -1;
    for (int j = i + 1; j <= i + 4 && j < end; ++j)
      if (strong(j, 1 - entering)) {
        thin = j;
        break;
      }
    if (thin >= 0) {
      i = thin + 1;
      continue;
    }
    if (IsPhantomEdge(ave, len, std::min(i + 5, end), bColor)) {
      ++i;
      continue;
    }
    x1 = i;
    break;
  }
  if (x1 < 0) return;
  int x2 = -1;
  for (int i = end - 1; i >= start;) {
    if (!strong(i, 1 - entering)) {
      --i;
      continue;
    }
    int thin = -1;
    for (int j = i - 1; j >= i - 4 && j >= start; --j)
      if (strong(j, entering)) {
        thin = j;
        break;
      }
    if (thin >= 0) {
      i = thin - 1;
      continue;
    }
    if (IsPhantomEdge(ave, len, std::max(i - 5, start - 1), bColor)) {
      --i;
      continue;
    }
    x2 = i;
    break;
  }
  if (x2 < 0) return;
  if (x2 - x1 >= TenMmPixels()) {
    edges->push_back(x1);
    edges->push_back(x2);
  }
}

void GetEdge(const int*, int len, const uint32_t* ave, int channel, int start, int end, std::list<int>* edges,
             int channels) {
  const int inch = InchPixels();
  // The first candidate confirmed in a direction, from `from` while `more`.
  auto firstConfirmed = [&](int from, int step, auto more, int limit) {
    for (int x = from; more(x);) {
      const int v = Confirm(ave, channels, channel, x, step, limit);
      if (v == 0) return x;
      x += step * (v >= 2 ? v + 1 : 1);
    }
    return -1;
  };
  if (start == -1) {
    const int s = firstConfirmed(std::min(end, len) - 1, -1, [&](int x) { return x > inch; }, inch);
    if (s >= 0) edges->push_back(s);
    return;
  }
  if (end == -1) {
    const int limit = (len - 1) - inch;
    const int x = firstConfirmed(start, 1, [&](int p) { return p < limit; }, limit);
    if (x >= 0) edges->push_back(x);
    return;
  }
  if (start >= end) return;
  const int x1 = firstConfirmed(start, 1, [&](int p) { return p < end; }, end);
  if (x1 < 0) return;
  const int x2 = firstConfirmed(end - 1, -1, [&](int p) { return p >= start; }, start);
  if (x2 < 0) return;
  if (x2 == x1) {
    edges->push_back(x1);
  } else if (x2 - x1 >= TenMmPixels()) {
    edges->push_back(x1);
    edges->push_back(x2);
  }
}

namespace {

// One sampled line (row or column) of the drivers.
struct LineSearch {
  const _HX5IMG* img;
  uint32_t* ave;
  int* grad;
  bool rows;  // left/right edges along rows; top/bottom along columns
};

// Searches one profile of length len whose ends are start and end; appends
// the candidates it keeps to `found` in order.
void SearchProfile(const LineSearch& s, int len, int start, int end, bool levelRuns, std::list<int>* found) {
  const bool color = s.img->nBitsPerPixel == 24;
  std::list<int> candidates;
  if (!color) {
    if (levelRuns)
      GetEdge(s.grad, len, s.ave, 0, start, end, &candidates, 1);
    else
      GetEdge(s.grad, len, start, end, &candidates, s.ave, 0);
    *found = candidates;
    return;
  }
  for (int c = 0; c < 3; ++c) {
    if (levelRuns)
      GetEdge(s.grad, len, s.ave, c, start, end, &candidates, 3);
    else
      GetEdge(s.grad + int64_t{c} * len, len, start, end, &candidates, s.ave, 1);
  }
  if (candidates.empty()) return;
  const int lo = *std::min_element(candidates.begin(), candidates.end());
  const int hi = *std::max_element(candidates.begin(), candidates.end());
  if (start == -1) {
    found->push_back(hi);
  } else if (end == -1) {
    found->push_back(lo);
  } else {
    found->push_back(lo);
    if (hi != lo) found->push_back(hi);
  }
}

void Drive(const LineSearch& s, std::list<tagPOINT>* pts, int* pbNoFirst, int* pbNoLast) {
  const _HX5IMG* img = s.img;
  const int along = s.rows ? img->nHeight : img->nWidth;  // where the lines are sampled
  const int len = s.rows ? img->nWidth : img->nHeight;     // profile length
  const int res = s.rows ? img->nYResolution : img->nXResolution;
  std::vector<tagPOINT>& first = s.rows ? gvecFrameL : gvecFrameT;
  std::vector<tagPOINT>& last = s.rows ? gvecFrameR : gvecFrameB;
  const bool color = img->nBitsPerPixel == 24;
  const int margin = static_cast<int>(gd1mm) >> 1;
  bool noFirst = false, noLast = false;
  auto sample = [res](int k) { return static_cast<int>(2.0 * k * res / 25.4); };
  if (sample(1) >= along - 1) {
    *pbNoFirst = *pbNoLast = 0;
    return;
  }
  std::list<int> found;
  for (int k = 1; sample(k) < along - 1; ++k) {
    const int at = sample(k);
    if (at <= 0) continue;
    if (s.rows)
      GetRowAve(img, at, 3, s.ave);
    else
      GetClmAve(img, at, 3, s.ave);
    GetGrad(s.ave, len, color, s.grad);
    int a = -1, b = -1;
    GetBothEnds(s.ave, len, color, &a, &b, margin);
    noFirst = noFirst || a == -1;
    noLast = noLast || b == -1;
    auto framePoint = [&](int end) { return s.rows ? tagPOINT{end, at} : tagPOINT{at, end}; };
    if (a == -1 && b == -1) {
      first.push_back(framePoint(-1));
      last.push_back(framePoint(-1));
      continue;
    }
    if (s.rows && a != -1 && gnEdgeGrad == kEdgeGradRetry) a = static_cast<int>(gdblGrayZone + 0.5);
    first.push_back(framePoint(a));
    last.push_back(framePoint(b));
    found.clear();
    SearchProfile(s, len, a, b, s.rows && gbHWEdgeDetection, &found);
    for (int edge : found) pts->push_back(framePoint(edge));
  }
  *pbNoFirst = noFirst;
  *pbNoLast = noLast;
}

}  // namespace

void GetEdgeH(const _HX5IMG* img, uint32_t* ave, int* grad, std::list<tagPOINT>* pts, int* pbNoLeft,
              int* pbNoRight) {
  Drive(LineSearch{img, ave, grad, true}, pts, pbNoLeft, pbNoRight);
}

void GetEdgeV(const _HX5IMG* img, uint32_t* ave, int* grad, std::list<tagPOINT>* pts, int* pbNoTop,
              int* pbNoBottom) {
  Drive(LineSearch{img, ave, grad, false}, pts, pbNoTop, pbNoBottom);
}

}  // namespace keztcrp
