#include "bilinear_rotation.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rowcode/row_code.h"
#include "numeric/pi.h"
#include "numeric/round_half_away.h"

namespace deskew {

using dravo::TruncSaturating;

namespace {

using dravo::kPi;

// Rounded towards minus infinity; b != 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The u with 0 <= v + u d < limit, as [*lo, *hi]; *lo > *hi when none.
void AxisRun(int64_t v, int64_t d, int64_t limit, int64_t* lo, int64_t* hi) {
  if (d == 0) {
    const bool inside = v >= 0 && v < limit;
    *lo = inside ? INT64_MIN : 1;
    *hi = inside ? INT64_MAX : 0;
    return;
  }
  if (d > 0) {
    *lo = CeilDiv(-v, d);
    *hi = FloorDiv(limit - 1 - v, d);
  } else {
    *lo = CeilDiv(limit - 1 - v, d);
    *hi = FloorDiv(-v, d);
  }
}

// (a * b) >> 8: the bilinear weights are f and 255 - f.
inline unsigned Weigh(unsigned a, unsigned b) { return (a * b) >> 8; }

inline uint8_t Bilinear(unsigned p00, unsigned p01, unsigned p10, unsigned p11, unsigned fx, unsigned fy) {
  const unsigned top = Weigh(p01, fx) + Weigh(p00, 255 - fx);
  const unsigned bottom = Weigh(p11, fx) + Weigh(p10, 255 - fx);
  return static_cast<uint8_t>(Weigh(bottom, fy) + Weigh(top, 255 - fy));
}

// Samples u in [from, to) of a row whose every sample lies inside the source.
template <int kChannels>
void InsideSamples(const uint8_t* source, size_t stride, int64_t X, int64_t Y, int64_t dc, int64_t ds, int64_t from,
                   int64_t to, uint8_t* row) {
  uint8_t* out = row + from * kChannels;
  for (int64_t u = from; u < to; ++u, X += dc, Y += ds, out += kChannels) {
    const unsigned fx = static_cast<unsigned>((X >> 2) & 255), fy = static_cast<unsigned>((Y >> 2) & 255);
    const uint8_t* p = source + static_cast<size_t>(Y >> 10) * stride + static_cast<size_t>(X >> 10) * kChannels;
    for (int c = 0; c < kChannels; ++c)
      out[c] = Bilinear(p[c], p[c + kChannels], p[stride + c], p[stride + c + kChannels], fx, fy);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define DESKEW_AVX2 __attribute__((target("avx2"), always_inline)) inline

DESKEW_AVX2 __m256i WeighLanes(__m256i a, __m256i b) { return _mm256_srli_epi32(_mm256_mullo_epi32(a, b), 8); }

DESKEW_AVX2 __m256i ByteOf(__m256i v, int shift) {
  return _mm256_and_si256(_mm256_srlv_epi32(v, _mm256_set1_epi32(shift)), _mm256_set1_epi32(255));
}

// 8 colour samples: each pixel pair (p00 p01) is read as the 4 bytes at p and
// the 4 at p + 2, so no read goes past the pair's last byte.
__attribute__((target("avx2"))) int64_t InsideColourAvx2(const uint8_t* source, size_t stride, int64_t X, int64_t Y,
                                                         int64_t dc, int64_t ds, int64_t from, int64_t to,
                                                         uint8_t* row) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i stepX = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(dc)));
  const __m256i stepY = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(ds)));
  const __m256i strideLanes = _mm256_set1_epi32(static_cast<int32_t>(stride));
  const __m256i fraction = _mm256_set1_epi32(255);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                        9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const int* top = reinterpret_cast<const int*>(source);
  const int* topShifted = reinterpret_cast<const int*>(source + 2);
  const int* bottom = reinterpret_cast<const int*>(source + stride);
  const int* bottomShifted = reinterpret_cast<const int*>(source + stride + 2);
  int64_t u = from;
  for (; u + 8 <= to; u += 8, X += 8 * dc, Y += 8 * ds) {
    const __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(X)), stepX);
    const __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(Y)), stepY);
    const __m256i px = _mm256_srai_epi32(vx, 10), py = _mm256_srai_epi32(vy, 10);
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(vx, 2), fraction);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vy, 2), fraction);
    const __m256i gx = _mm256_sub_epi32(fraction, fx), gy = _mm256_sub_epi32(fraction, fy);
    const __m256i offset =
        _mm256_add_epi32(_mm256_mullo_epi32(py, strideLanes), _mm256_add_epi32(px, _mm256_slli_epi32(px, 1)));
    const __m256i a0 = _mm256_i32gather_epi32(top, offset, 1);
    const __m256i b0 = _mm256_i32gather_epi32(topShifted, offset, 1);
    const __m256i a1 = _mm256_i32gather_epi32(bottom, offset, 1);
    const __m256i b1 = _mm256_i32gather_epi32(bottomShifted, offset, 1);
    __m256i pixels = _mm256_setzero_si256();
    for (int c = 0; c < 3; ++c) {
      const __m256i upper = _mm256_add_epi32(WeighLanes(ByteOf(b0, 8 * (c + 1)), fx), WeighLanes(ByteOf(a0, 8 * c), gx));
      const __m256i lower = _mm256_add_epi32(WeighLanes(ByteOf(b1, 8 * (c + 1)), fx), WeighLanes(ByteOf(a1, 8 * c), gx));
      const __m256i value = _mm256_add_epi32(WeighLanes(lower, fy), WeighLanes(upper, gy));
      pixels = _mm256_or_si256(pixels, _mm256_slli_epi32(value, 8 * c));
    }
    // 3 bytes of each lane, the 24 bytes of 8 pixels written exactly.
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, pack), gather);
    uint8_t* out = row + u * 3;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
  }
  return u;
}

#define DESKEW_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define DESKEW_VBMI_INLINE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// (a * b) >> 8 in 16-bit lanes for a and b below 256, given a << 8 (or b << 8):
// the high half of the product of a << 8 and b, no shift of its own.
DESKEW_VBMI_INLINE __m512i WeighHigh(__m512i shiftedA, __m512i b) { return _mm512_mulhi_epu16(shiftedA, b); }

// Permute indices that put byte `first + 3 k` of 128 bytes (two registers)
// into the high byte of 16-bit lane k, k < 32: channel c of pixel k for
// first = c, of pixel k + 1 for first = c + 3.
DESKEW_VBMI_INLINE __m512i EveryThirdIndex(int first) {
  alignas(64) uint8_t index[64];
  for (int k = 0; k < 32; ++k) {
    index[2 * k] = 0;
    index[2 * k + 1] = static_cast<uint8_t>(first + 3 * k);
  }
  return _mm512_load_si512(index);
}

// The channels of 32 neighbouring pixel pairs (p, p + 1) of one source row,
// each value v as v << 8.
struct RowPairs {
  __m512i left[3], right[3];
};

DESKEW_VBMI_INLINE RowPairs ReadPairs(const uint8_t* p, const __m512i (&index)[6]) {
  const __m512i low = _mm512_loadu_si512(p), high = _mm512_loadu_si512(p + 64);
  constexpr __mmask64 kHighBytes = 0xAAAAAAAAAAAAAAAAull;
  RowPairs r;
  for (int c = 0; c < 3; ++c) {
    r.left[c] = _mm512_maskz_permutex2var_epi8(kHighBytes, low, index[c], high);
    r.right[c] = _mm512_maskz_permutex2var_epi8(kHighBytes, low, index[c + 3], high);
  }
  return r;
}

// Output byte j of 96 is channel j % 3 of pixel j / 3: channels 0 and 1 from
// the first register (bytes 2k and 2k + 1), channel 2 from the second (2k).
struct PackIndices {
  uint8_t first[64] = {}, second[64] = {};
};

constexpr PackIndices MakePackIndices() {
  PackIndices p;
  for (int j = 0; j < 96; ++j) {
    const int k = j / 3, c = j % 3;
    const uint8_t index = static_cast<uint8_t>(c < 2 ? 2 * k + c : 64 + 2 * k);
    if (j < 64)
      p.first[j] = index;
    else
      p.second[j - 64] = index;
  }
  return p;
}

alignas(64) constexpr PackIndices kPackIndices = MakePackIndices();

// The integer part (shift 10) or the 8-bit fraction (shift 2) of 32
// positions start + k step, in 16-bit lanes.
DESKEW_VBMI_INLINE __m512i Lanes16(int64_t start, int64_t step, int shift, bool fraction) {
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i s = _mm512_set1_epi32(static_cast<int32_t>(step));
  const __m512i low = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(start)), _mm512_mullo_epi32(k, s));
  const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(static_cast<int32_t>(16 * step)));
  // The zero-masked forms throughout: GCC 12 warns about the undefined
  // registers the plain forms start from.
  const __m512i mask = _mm512_set1_epi32(fraction ? 255 : -1);
  const __m512i lowPart = _mm512_and_si512(_mm512_maskz_srai_epi32(0xFFFF, low, shift), mask);
  const __m512i highPart = _mm512_and_si512(_mm512_maskz_srai_epi32(0xFFFF, high, shift), mask);
  const __m512i lowHalf =
      _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), _mm512_maskz_cvtepi32_epi16(0xFFFF, lowPart), 0);
  return _mm512_maskz_inserti64x4(0xFF, lowHalf, _mm512_maskz_cvtepi32_epi16(0xFFFF, highPart), 1);
}

// The permute indices of lanes that read pixel (X + k dc) >> 10 of a row
// whose bytes start at pixel px, as EveryThirdIndex gives them for pixel
// px + k; the pixels lie within 41 of px, their bytes within 128.
DESKEW_VBMI_INLINE void SpreadIndices(int64_t X, int64_t dc, int64_t px, __m512i (&index)[6]) {
  const __m512i start = _mm512_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(px & 0xFFFF)));
  const __m512i column = _mm512_sub_epi16(Lanes16(X, dc, 10, false), start);
  const __m512i first = _mm512_slli_epi16(_mm512_add_epi16(column, _mm512_add_epi16(column, column)), 8);
  for (int i = 0; i < 6; ++i) index[i] = _mm512_add_epi16(first, _mm512_set1_epi16(static_cast<int16_t>(i << 8)));
}

// 32 colour samples a step where they read source pixels of at most two
// neighbouring row pairs (the rotation's usual case: a small angle moves a
// sample one pixel along and rarely one row across): each row's bytes are
// loaded once and spread over the lanes by byte permutes, with constant
// indices where the 32 samples read 32 consecutive pixels, else (a sample
// that stays on its pixel) with indices from the positions. Blocks that do
// not qualify go through the 8-pixel path. `end` is the end of the source
// buffer, which no load passes.
DESKEW_VBMI int64_t InsideColourVbmi(const uint8_t* source, const uint8_t* end, size_t stride, int64_t X, int64_t Y,
                                     int64_t dc, int64_t ds, int64_t from, int64_t to, uint8_t* row) {
  const __m512i full = _mm512_set1_epi16(255), fullHigh = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m512i pack0 = _mm512_load_si512(kPackIndices.first), pack1 = _mm512_load_si512(kPackIndices.second);
  __m512i index[6];
  for (int i = 0; i < 6; ++i) index[i] = EveryThirdIndex(i);
  int64_t u = from;
  while (u + 32 <= to) {
    const int64_t lastX = X + 31 * dc, lastY = Y + 31 * ds;
    const int64_t px = X >> 10, py = Y >> 10, pyEnd = lastY >> 10;
    const int64_t rowFirst = std::min(py, pyEnd);
    const bool across = py != pyEnd;
    const uint8_t* base = source + static_cast<size_t>(rowFirst) * stride + static_cast<size_t>(px) * 3;
    const int64_t span = (lastX >> 10) - px;
    const bool consecutive = span == 31, spread = !consecutive && dc >= 0 && span >= 0 && span <= 40;
    const bool fits = (consecutive || spread) && (pyEnd - py == 1 || py - pyEnd == 1 || !across) &&
                      base + (across ? 2 : 1) * stride + 128 <= end;
    if (!fits) {
      u = InsideColourAvx2(source, stride, X, Y, dc, ds, u, u + 32, row);
      X += 32 * dc;
      Y += 32 * ds;
      continue;
    }
    // The row weights as w << 8: the vertical blend's products need no shift.
    const __m512i fx = Lanes16(X, dc, 2, true), fy = _mm512_slli_epi16(Lanes16(Y, ds, 2, true), 8);
    const __m512i gx = _mm512_sub_epi16(full, fx), gy = _mm512_sub_epi16(fullHigh, fy);
    __m512i spreadIndex[6];
    if (spread) SpreadIndices(X, dc, px, spreadIndex);
    const __m512i(&lanes)[6] = spread ? spreadIndex : index;
    const RowPairs r0 = ReadPairs(base, lanes), r1 = ReadPairs(base + stride, lanes);
    __mmask32 second = 0;  // lanes whose row pair starts one row further down
    RowPairs r2 = r1;
    if (across) {
      r2 = ReadPairs(base + 2 * stride, lanes);
      second = _mm512_cmpneq_epi16_mask(Lanes16(Y, ds, 10, false), _mm512_set1_epi16(static_cast<int16_t>(rowFirst)));
    }
    __m512i value[3];
    for (int c = 0; c < 3; ++c) {
      const __m512i topLeft = _mm512_mask_blend_epi16(second, r0.left[c], r1.left[c]);
      const __m512i topRight = _mm512_mask_blend_epi16(second, r0.right[c], r1.right[c]);
      const __m512i bottomLeft = _mm512_mask_blend_epi16(second, r1.left[c], r2.left[c]);
      const __m512i bottomRight = _mm512_mask_blend_epi16(second, r1.right[c], r2.right[c]);
      const __m512i upper = _mm512_add_epi16(WeighHigh(topRight, fx), WeighHigh(topLeft, gx));
      const __m512i lower = _mm512_add_epi16(WeighHigh(bottomRight, fx), WeighHigh(bottomLeft, gx));
      value[c] = _mm512_add_epi16(WeighHigh(fy, lower), WeighHigh(gy, upper));
    }
    const __m512i firstTwo = _mm512_or_si512(value[0], _mm512_slli_epi16(value[1], 8));
    uint8_t* out = row + u * 3;
    _mm512_storeu_si512(out, _mm512_permutex2var_epi8(firstTwo, pack0, value[2]));
    _mm512_mask_storeu_epi8(out + 64, 0xFFFFFFFFull, _mm512_permutex2var_epi8(firstTwo, pack1, value[2]));
    u += 32;
    X += 32 * dc;
    Y += 32 * ds;
  }
  return u;
}

#endif

// Whether the 8-pixel colour path's 32-bit offsets and positions hold.
bool FitsLanes(const I3ipImageInfo* src, uint64_t lastX, uint64_t lastY) {
  const uint64_t limit = uint64_t{1} << 30;
  return lastX * 1024 < limit && lastY * 1024 < limit &&
         static_cast<uint64_t>(src->bytesPerLine) * (uint64_t{src->height} + 1) < limit;
}

template <int kChannels>
void Rotate(const I3ipImageInfo* src, I3ipImageInfo* dst, const RotationWalk& walk) {
  const uint64_t lastX = src->width - 1, lastY = src->height - 1;
  const size_t stride = src->bytesPerLine;
  const int64_t width = dst->width;
#if defined(__x86_64__) && defined(__GNUC__)
  const bool lanes = kChannels == 3 && rowcode::Uses(rowcode::SimdLevel::kAvx2) &&
                     FitsLanes(src, lastX, lastY);
  const bool wide = lanes && rowcode::Uses(rowcode::SimdLevel::kAvx512);
  const uint8_t* sourceEnd = src->data + static_cast<size_t>(stride) * src->height;
#endif
  int64_t rowX = walk.rowX, rowY = walk.rowY;
  for (uint32_t r = 0; r < dst->height; ++r, rowX -= walk.ds, rowY += walk.dc) {
    uint8_t* row = dst->data + static_cast<size_t>(r) * dst->bytesPerLine;
    int64_t first, end;
    InsideRun(rowX, rowY, walk.dc, walk.ds, lastX, lastY, width, &first, &end);
    if (first >= end) {
      memset(row, 0, static_cast<size_t>(width) * kChannels);
      continue;
    }
    memset(row, 0, static_cast<size_t>(first) * kChannels);
    memset(row + end * kChannels, 0, static_cast<size_t>(width - end) * kChannels);
    int64_t u = first;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide)
      u = InsideColourVbmi(src->data, sourceEnd, stride, rowX + first * walk.dc, rowY + first * walk.ds, walk.dc,
                           walk.ds, first, end, row);
    if (lanes)
      u = InsideColourAvx2(src->data, stride, rowX + u * walk.dc, rowY + u * walk.ds, walk.dc, walk.ds, u, end, row);
#endif
    InsideSamples<kChannels>(src->data, stride, rowX + u * walk.dc, rowY + u * walk.ds, walk.dc, walk.ds, u, end,
                             row);
  }
}

}  // namespace

RotationWalk MakeRotationWalk(double angle, double x0, double y0) {
  const double a = angle * kPi / 180;
  RotationWalk w;
  w.dc = TruncSaturating<int32_t>(cos(a) * 1024);
  w.ds = TruncSaturating<int32_t>(sin(-a) * 1024);
  w.rowX = TruncSaturating<int32_t>(x0 * 1024);
  w.rowY = TruncSaturating<int32_t>(y0 * 1024);
  return w;
}

void InsideRun(int64_t x, int64_t y, int64_t dx, int64_t dy, uint64_t lastX, uint64_t lastY, int64_t width,
               int64_t* first, int64_t* end) {
  // An integer part below last is a position below last * 1024.
  int64_t loX, hiX, loY, hiY;
  AxisRun(x, dx, static_cast<int64_t>(lastX) * 1024, &loX, &hiX);
  AxisRun(y, dy, static_cast<int64_t>(lastY) * 1024, &loY, &hiY);
  const int64_t lo = std::max<int64_t>({0, loX, loY});
  const int64_t hi = std::min<int64_t>({width - 1, hiX, hiY});
  *first = lo;
  *end = hi >= lo ? hi + 1 : lo;
}

void RotateBilinear(const I3ipImageInfo* src, I3ipImageInfo* dst, const RotationWalk& walk, int channels) {
  if (channels == 3) {
    Rotate<3>(src, dst, walk);
  } else {
    Rotate<1>(src, dst, walk);
  }
}

}  // namespace deskew
