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

// Colour samples 16 at a time where they read 16 consecutive source pixels
// (each step one pixel along, the rotation's usual case): byte j of the 48
// output bytes then blends bytes j and j + 3 of the rows under its sample,
// counted from the block's first pixel, with the weights of sample j / 3; so
// each source row is read with plain loads, no gathers. Each third of the
// block (samples 0-5, 5-10, 10-15) sits on one row pair or on two
// neighbouring ones, the lower taken by the samples whose row is one further
// down (`ds` at most 204, below 11.5 degrees).
constexpr int kRunBlock = 16;
constexpr int64_t kRunMaxRowStep = 204;

struct ByteSamples {
  int16_t sample[48];
};

constexpr ByteSamples MakeByteSamples() {
  ByteSamples b{};
  for (int j = 0; j < 48; ++j) b.sample[j] = static_cast<int16_t>(j / 3);
  return b;
}

alignas(32) constexpr ByteSamples kByteSamples = MakeByteSamples();

// (a * w) >> 8 from a weight kept as w << 8 (a, w <= 255): the high half
// of the product, which the compiler finds as one vector instruction.
inline uint16_t WeighHigh(uint16_t a, uint16_t weightHigh) {
  return static_cast<uint16_t>((uint32_t{a} * weightHigh) >> 16);
}

// One third of a run block (output bytes 16 part .. 16 part + 15) at the
// plain level, written for the compiler to vectorise: a third whose samples
// share a row pair (most) reads just that pair; one that crosses to the next
// picks each byte's two source rows with masks, so neither loop branches.
// `first` is the block's first pixel on row Y >> 10.
DRAVO_ROW_KERNEL void RunThirdPlain(const uint8_t* first, size_t stride, int64_t X, int64_t Y, int64_t dc, int64_t ds,
                                    int part, uint8_t* __restrict out) {
  const int firstSample = 16 * part / 3, lastSample = (16 * part + 15) / 3;
  const int64_t rowA = ((Y & 1023) + firstSample * ds) >> 10, rowB = ((Y & 1023) + lastSample * ds) >> 10;
  const int64_t upper = std::min(rowA, rowB);
  const uint8_t* p = first + upper * static_cast<int64_t>(stride) + 16 * part;
  const uint8_t* q = p + stride;
  const int16_t x0 = static_cast<int16_t>(X & 1023), y0 = static_cast<int16_t>(Y & 1023);
  const int16_t stepX = static_cast<int16_t>(dc), stepY = static_cast<int16_t>(ds);
  // Bits 2-9 of a position within the first sample's pixel are its weight,
  // taken to bits 8-15 for WeighHigh.
  auto weightHigh = [](int16_t t) { return static_cast<uint16_t>((static_cast<uint16_t>(t) << 6) & 0xFF00); };
  if (rowA == rowB) {
    for (int j = 0; j < 16; ++j) {
      const int16_t sample = kByteSamples.sample[16 * part + j];
      const uint16_t fx = weightHigh(static_cast<int16_t>(x0 + sample * stepX));
      const uint16_t fy = weightHigh(static_cast<int16_t>(y0 + sample * stepY));
      const uint16_t gx = 0xFF00 - fx, gy = 0xFF00 - fy;
      const uint16_t upperBlend = WeighHigh(p[j + 3], fx) + WeighHigh(p[j], gx);
      const uint16_t lowerBlend = WeighHigh(q[j + 3], fx) + WeighHigh(q[j], gx);
      out[j] = static_cast<uint8_t>(WeighHigh(lowerBlend, fy) + WeighHigh(upperBlend, gy));
    }
    return;
  }
  const uint8_t* r = q + stride;
  const int16_t top = static_cast<int16_t>(upper);
  for (int j = 0; j < 16; ++j) {
    const int16_t sample = kByteSamples.sample[16 * part + j];
    const int16_t tx = static_cast<int16_t>(x0 + sample * stepX), ty = static_cast<int16_t>(y0 + sample * stepY);
    const uint16_t fx = weightHigh(tx), fy = weightHigh(ty);
    const uint16_t gx = 0xFF00 - fx, gy = 0xFF00 - fy;
    const uint16_t lower = static_cast<int16_t>(ty >> 10) > top ? 0xFFFF : 0;
    const uint16_t p0 = p[j], p1 = p[j + 3], q0 = q[j], q1 = q[j + 3], r0 = r[j], r1 = r[j + 3];
    const uint16_t a0 = (q0 & lower) | (p0 & ~lower), a1 = (q1 & lower) | (p1 & ~lower);
    const uint16_t b0 = (r0 & lower) | (q0 & ~lower), b1 = (r1 & lower) | (q1 & ~lower);
    const uint16_t upperBlend = WeighHigh(a1, fx) + WeighHigh(a0, gx);
    const uint16_t lowerBlend = WeighHigh(b1, fx) + WeighHigh(b0, gx);
    out[j] = static_cast<uint8_t>(WeighHigh(lowerBlend, fy) + WeighHigh(upperBlend, gy));
  }
}

// The pixel the block's first sample reads.
inline const uint8_t* BlockStart(const uint8_t* source, size_t stride, int64_t X, int64_t Y) {
  return source + static_cast<size_t>(Y >> 10) * stride + static_cast<size_t>(X >> 10) * 3;
}

// 16-bit lanes holding the low bits of v << 6: a position kept so has its
// weight (bits 2-9) in bits 8-15, ready for WeighHigh, whatever its pixel.
inline int16_t High(int64_t v) { return static_cast<int16_t>(static_cast<uint64_t>(v) << 6); }

// A block's sample offsets byte by byte (byte j's sample is j / 3), the
// same for every block of a rotation, so made once: kept high (High) along
// x and y for the weights, and as they are along y for the rows. Lanes wrap
// as 16-bit products do.
struct SpanSteps {
  alignas(32) int16_t x[48];
  alignas(32) int16_t y[48];
  alignas(32) int16_t rawY[48];
  SpanSteps(int64_t dc, int64_t ds) {
    auto times = [](int16_t a, int16_t b) {
      return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) *
                                                        static_cast<uint16_t>(b)));
    };
    for (int j = 0; j < 48; ++j) {
      const int16_t sample = kByteSamples.sample[j];
      x[j] = times(sample, High(dc));
      y[j] = times(sample, High(ds));
      rawY[j] = times(sample, static_cast<int16_t>(ds));
    }
  }
};

// Writes the bytes of `count` (at least kRunBlock) consecutive samples from
// (X, Y) on: whole blocks, and a last one that ends with the samples,
// overlapping the block before (whose bytes it writes again, the same).
using RunSpan = void (*)(const uint8_t* source, size_t stride, int64_t X, int64_t Y, int64_t dc, int64_t ds,
                         int64_t count, const SpanSteps& steps, uint8_t* out);

// The rows a block's samples lie on run from its first sample's to its
// last's: those of (y + above) >> 10 to (y + below) >> 10.
struct BlockRise {
  int64_t above, below;
  explicit BlockRise(int64_t ds)
      : above(std::min<int64_t>(0, (kRunBlock - 1) * ds)), below(std::max<int64_t>(0, (kRunBlock - 1) * ds)) {}
  // Whether the block from y lies on one row pair, the upper row *row.
  bool OnePair(int64_t y, int64_t* row) const {
    *row = (y + above) >> 10;
    return *row == (y + below) >> 10;
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
// A third of a block whose samples all lie on the row pair at `p` (its first
// byte) at the plain level, in SSE2 lanes: 8 bytes a half. `xHigh` and
// `yHigh` are the block's start kept high, steps* its two halves' sample
// offsets kept high; RunThirdPlain's bytes without its row choice.
inline __m128i PairThirdSse2(const uint8_t* p, size_t stride, __m128i xHigh, __m128i yHigh, const __m128i* stepsX,
                             const __m128i* stepsY) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m128i p00 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
  const __m128i p10 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride));
  const __m128i p11 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride + 3));
  __m128i half[2];
  for (int h = 0; h < 2; ++h) {
    auto widen = [&](__m128i v) { return h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero); };
    const __m128i fx = _mm_and_si128(_mm_add_epi16(xHigh, stepsX[h]), full), gx = _mm_sub_epi16(full, fx);
    const __m128i fy = _mm_and_si128(_mm_add_epi16(yHigh, stepsY[h]), full), gy = _mm_sub_epi16(full, fy);
    const __m128i top = _mm_add_epi16(_mm_mulhi_epu16(widen(p01), fx), _mm_mulhi_epu16(widen(p00), gx));
    const __m128i bottom = _mm_add_epi16(_mm_mulhi_epu16(widen(p11), fx), _mm_mulhi_epu16(widen(p10), gx));
    half[h] = _mm_add_epi16(_mm_mulhi_epu16(bottom, fy), _mm_mulhi_epu16(top, gy));
  }
  return _mm_packus_epi16(half[0], half[1]);
}

// Sample offsets kept high (High) for the 8 bytes of each sixth of a block.
struct BlockSteps {
  __m128i x[6], y[6];
  explicit BlockSteps(const SpanSteps& steps) {
    for (int k = 0; k < 6; ++k) {
      x[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(steps.x + 8 * k));
      y[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(steps.y + 8 * k));
    }
  }
};
#else
struct BlockSteps {
  explicit BlockSteps(const SpanSteps&) {}
};
#endif

// The block whose first sample is at (x, y) at the plain level: on one row
// pair (most) in SSE2 lanes; else so are its thirds that lie on one, and the
// others choose their rows byte by byte.
DRAVO_ROW_KERNEL void RunBlockPlain(const uint8_t* source, size_t stride, int64_t x, int64_t y, int64_t dc, int64_t ds,
                          const BlockRise& rise, const BlockSteps& steps, uint8_t* block) {
#if defined(__x86_64__) && defined(__GNUC__)
  int64_t row;
  if (rise.OnePair(y, &row)) {
    const uint8_t* p = source + static_cast<size_t>(row) * stride + static_cast<size_t>(x >> 10) * 3;
    const __m128i xHigh = _mm_set1_epi16(High(x)), yHigh = _mm_set1_epi16(High(y));
    for (int part = 0; part < 3; ++part)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 16 * part),
                       PairThirdSse2(p + 16 * part, stride, xHigh, yHigh, steps.x + 2 * part, steps.y + 2 * part));
    return;
  }
#else
  (void)rise, (void)steps;
#endif
  const uint8_t* first = BlockStart(source, stride, x, y);
  for (int part = 0; part < 3; ++part) {
#if defined(__x86_64__) && defined(__GNUC__)
    // A block crossing to the next row pair mostly does so in one third.
    const int64_t upper = (y + 16 * part / 3 * ds) >> 10;
    if (upper == (y + (16 * part + 15) / 3 * ds) >> 10) {
      const uint8_t* p = source + static_cast<size_t>(upper) * stride + static_cast<size_t>(x >> 10) * 3 + 16 * part;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 16 * part),
                       PairThirdSse2(p, stride, _mm_set1_epi16(High(x)), _mm_set1_epi16(High(y)), steps.x + 2 * part,
                                     steps.y + 2 * part));
      continue;
    }
#endif
    RunThirdPlain(first, stride, x, y, dc, ds, part, block + 16 * part);
  }
}

// Whole blocks step along; a last one ends with the samples.
void RunSpanPlain(const uint8_t* source, size_t stride, int64_t X, int64_t Y, int64_t dc, int64_t ds, int64_t count,
                  const SpanSteps& spanSteps, uint8_t* out) {
  const BlockRise rise(ds);
  const BlockSteps steps(spanSteps);
  int64_t x = X, y = Y;
  uint8_t* block = out;
  for (int64_t v = kRunBlock; v <= count; v += kRunBlock, x += kRunBlock * dc, y += kRunBlock * ds, block += 3 * kRunBlock)
    RunBlockPlain(source, stride, x, y, dc, ds, rise, steps, block);
  if (count % kRunBlock != 0) {
    const int64_t last = count - kRunBlock;
    RunBlockPlain(source, stride, X + last * dc, Y + last * ds, dc, ds, rise, steps, out + 3 * last);
  }
}

// Samples [from, to) of a row, from X, Y on, in stretches of consecutive
// pixels. With steps just short of a pixel (dc = 1024 - d) a sample stays on
// the pixel of the one before once the position's fraction has fallen below
// d: a stretch from a fraction f holds f / d + 1 samples. Stretches shorter
// than a block (a row's first, or at steep angles) go one sample at a time.
void InsideColourRunsOf(RunSpan span, const SpanSteps& steps, const uint8_t* source, size_t stride, int64_t X,
                        int64_t Y, int64_t dc, int64_t ds, int64_t from, int64_t to, uint8_t* row) {
  const int64_t shortfall = 1024 - dc;
  for (int64_t u = from; u < to;) {
    const int64_t count = shortfall == 0 ? to - u : std::min(to - u, (X & 1023) / shortfall + 1);
    if (count >= kRunBlock)
      span(source, stride, X, Y, dc, ds, count, steps, row + u * 3);
    else
      InsideSamples<3>(source, stride, X, Y, dc, ds, u, u + count, row);
    u += count;
    X += count * dc;
    Y += count * ds;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define DESKEW_AVX2 __attribute__((target("avx2"), always_inline)) inline

DESKEW_AVX2 __m256i WeighLanes(__m256i a, __m256i b) { return _mm256_srli_epi32(_mm256_mullo_epi32(a, b), 8); }

DESKEW_AVX2 __m256i ByteOf(__m256i v, int shift) {
  return _mm256_and_si256(_mm256_srlv_epi32(v, _mm256_set1_epi32(shift)), _mm256_set1_epi32(255));
}

// Rows too steep for the runs: 8 colour samples a step, gathered; each pixel
// pair (p00 p01) is read as the 4 bytes at p and the 4 at p + 2, so no read
// goes past the pair's last byte.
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

// (a * w) >> 8 from a weight kept as w << 8: the high half of the product,
// one instruction (a, w <= 255).
DESKEW_AVX2 __m256i Weigh16(__m256i a, __m256i weightHigh) { return _mm256_mulhi_epu16(a, weightHigh); }

// 16 bytes from p, each in a 16-bit lane.
DESKEW_AVX2 __m256i Widened(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The weights of samples at start + s step along an axis, both kept high
// (High): the sum's bits 8-15 are the weight, ready for Weigh16.
DESKEW_AVX2 void WeightsOf(__m256i startHigh, __m256i stepsHigh, __m256i* f, __m256i* g) {
  const __m256i full = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  *f = _mm256_and_si256(_mm256_add_epi16(startHigh, stepsHigh), full);
  *g = _mm256_sub_epi16(full, *f);
}

// A third of a block whose samples all lie on the row pair at `p` (its first
// byte): RunThird's bytes without its row choice.
DESKEW_AVX2 __m256i PairThird(const uint8_t* p, size_t stride, __m256i xHigh, __m256i yHigh, __m256i stepsX,
                              __m256i stepsY) {
  __m256i fx, gx, fy, gy;
  WeightsOf(xHigh, stepsX, &fx, &gx);
  WeightsOf(yHigh, stepsY, &fy, &gy);
  const __m256i top = _mm256_add_epi16(Weigh16(Widened(p + 3), fx), Weigh16(Widened(p), gx));
  const __m256i bottom = _mm256_add_epi16(Weigh16(Widened(p + stride + 3), fx), Weigh16(Widened(p + stride), gx));
  return _mm256_add_epi16(Weigh16(bottom, fy), Weigh16(top, gy));
}

// A third that crosses to the next row pair: each byte takes the lower pair
// where its sample's row (`rows`, from the block's first row) is below
// `upper`, the third's first row, at `p`.
DESKEW_AVX2 __m256i CrossingThird(const uint8_t* p, size_t stride, __m256i xHigh, __m256i yHigh, __m256i stepsX,
                                  __m256i stepsY, __m256i rows, int64_t upper) {
  __m256i fx, gx, fy, gy;
  WeightsOf(xHigh, stepsX, &fx, &gx);
  WeightsOf(yHigh, stepsY, &fy, &gy);
  const __m256i lower = _mm256_cmpgt_epi16(rows, _mm256_set1_epi16(static_cast<int16_t>(upper)));
  __m256i p00 = Widened(p), p01 = Widened(p + 3);
  __m256i p10 = Widened(p + stride), p11 = Widened(p + stride + 3);
  const __m256i p20 = Widened(p + 2 * stride), p21 = Widened(p + 2 * stride + 3);
  p00 = _mm256_blendv_epi8(p00, p10, lower);
  p01 = _mm256_blendv_epi8(p01, p11, lower);
  p10 = _mm256_blendv_epi8(p10, p20, lower);
  p11 = _mm256_blendv_epi8(p11, p21, lower);
  const __m256i top = _mm256_add_epi16(Weigh16(p01, fx), Weigh16(p00, gx));
  const __m256i bottom = _mm256_add_epi16(Weigh16(p11, fx), Weigh16(p10, gx));
  return _mm256_add_epi16(Weigh16(bottom, fy), Weigh16(top, gy));
}

// Lanes `part` of a block's steps.
DESKEW_AVX2 __m256i ThirdOf(const int16_t* steps, int part) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(steps + 16 * part));
}

// Most blocks (all below a quarter of a degree, three in four at a degree)
// lie on one row pair: those take their rows and weights straight from the
// block's position; the others go third by third, a third on one row pair
// (most) as such, and one that crosses choosing its rows byte by byte.
// The block whose first sample is at (x, y), those kept high (High) in
// `xHigh` and `yHigh`.
DESKEW_AVX2 void RunBlockAvx2(const uint8_t* source, size_t stride, int64_t x, int64_t y, __m256i xHigh,
                              __m256i yHigh, int64_t ds, const BlockRise& rise, const SpanSteps& steps,
                              uint8_t* block) {
  __m256i v[3];
  int64_t row;
  if (rise.OnePair(y, &row)) {
    const uint8_t* p = source + static_cast<size_t>(row) * stride + static_cast<size_t>(x >> 10) * 3;
    for (int part = 0; part < 3; ++part)
      v[part] = PairThird(p + 16 * part, stride, xHigh, yHigh, ThirdOf(steps.x, part), ThirdOf(steps.y, part));
  } else {
    const uint8_t* first = BlockStart(source, stride, x, y);
    const int64_t within = y & 1023;
    for (int part = 0; part < 3; ++part) {
      const int64_t rowA = (within + 16 * part / 3 * ds) >> 10, rowB = (within + (16 * part + 15) / 3 * ds) >> 10;
      const int64_t upper = std::min(rowA, rowB);
      const uint8_t* p = first + upper * static_cast<int64_t>(stride) + 16 * part;
      if (rowA == rowB) {
        v[part] = PairThird(p, stride, xHigh, yHigh, ThirdOf(steps.x, part), ThirdOf(steps.y, part));
      } else {
        // Positions within the first sample's pixel: at most 1023 + 15 * 204.
        const __m256i rows = _mm256_srai_epi16(
            _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(within)), ThirdOf(steps.rawY, part)), 10);
        v[part] = CrossingThird(p, stride, xHigh, yHigh, ThirdOf(steps.x, part), ThirdOf(steps.y, part), rows, upper);
      }
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), _mm256_permute4x64_epi64(_mm256_packus_epi16(v[0], v[1]), 0xD8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 32),
                   _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v[2], v[2]), 0xD8)));
}

// Whole blocks step along; a last one ends with the samples.
__attribute__((target("avx2"))) void RunSpanAvx2(const uint8_t* source, size_t stride, int64_t X, int64_t Y,
                                                 int64_t dc, int64_t ds, int64_t count, const SpanSteps& steps,
                                                 uint8_t* out) {
  const BlockRise rise(ds);
  // The positions kept high step along in the lanes: High is linear modulo
  // 2^16, as the lanes' sums are.
  const __m256i blockX = _mm256_set1_epi16(High(kRunBlock * dc)), blockY = _mm256_set1_epi16(High(kRunBlock * ds));
  __m256i xHigh = _mm256_set1_epi16(High(X)), yHigh = _mm256_set1_epi16(High(Y));
  int64_t x = X, y = Y;
  uint8_t* block = out;
  for (int64_t v = kRunBlock; v <= count; v += kRunBlock, x += kRunBlock * dc, y += kRunBlock * ds, block += 3 * kRunBlock) {
    RunBlockAvx2(source, stride, x, y, xHigh, yHigh, ds, rise, steps, block);
    xHigh = _mm256_add_epi16(xHigh, blockX);
    yHigh = _mm256_add_epi16(yHigh, blockY);
  }
  if (count % kRunBlock != 0) {
    const int64_t last = count - kRunBlock, lastX = X + last * dc, lastY = Y + last * ds;
    RunBlockAvx2(source, stride, lastX, lastY, _mm256_set1_epi16(High(lastX)), _mm256_set1_epi16(High(lastY)), ds,
                 rise, steps, out + 3 * last);
  }
}

#endif

// Whether the 8-pixel colour path's 32-bit offsets and positions hold.
bool FitsLanes(const I3ipImageInfo* src, uint64_t lastX, uint64_t lastY) {
  const uint64_t limit = uint64_t{1} << 30;
  return lastX * 1024 < limit && lastY * 1024 < limit &&
         static_cast<uint64_t>(src->bytesPerLine) * (uint64_t{src->height} + 1) < limit;
}

// A walk that stays on whole pixels: no turn (the cosine a whole 1024, no
// sine) from a whole pixel. Every sample then blends with weights 0 and 255,
// twice (v 255 >> 8, which is v - 1 but for 0): each byte of the crop is
// the source's less 2, never below 0 (the blend's quirk, 255 -> 253, kept).
bool OnWholePixels(const RotationWalk& walk) {
  return walk.dc == 1024 && walk.ds == 0 && (walk.rowX & 1023) == 0 && (walk.rowY & 1023) == 0;
}

// A run of bytes less 2, saturated.
void LessTwo(const uint8_t* __restrict from, uint8_t* __restrict to, size_t count) {
  size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  // Four vectors a step, then one; a last one that ends with the run writes
  // bytes of the one before again, the same, as the buffers do not overlap.
  const __m128i two = _mm_set1_epi8(2);
  auto step = [&](size_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)), two));
  };
  for (; i + 64 <= count; i += 64) step(i), step(i + 16), step(i + 32), step(i + 48);
  for (; i + 16 <= count; i += 16) step(i);
  if (i < count && count >= 16) return step(count - 16);
#endif
  for (; i < count; ++i) to[i] = static_cast<uint8_t>(from[i] > 2 ? from[i] - 2 : 0);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same in 32-byte vectors: a saturating subtraction is the clamp at 0.
DESKEW_AVX2 void LessTwoStep(const uint8_t* from, uint8_t* to) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_subs_epu8(_mm256_loadu_si256(
                                                          reinterpret_cast<const __m256i*>(from)), _mm256_set1_epi8(2)));
}

__attribute__((target("avx2"))) void LessTwoAvx2(const uint8_t* __restrict from, uint8_t* __restrict to,
                                                 size_t count) {
  if (count < 32) return LessTwo(from, to, count);
  size_t i = 0;
  for (; i + 128 <= count; i += 128)
    for (size_t k = i; k < i + 128; k += 32) LessTwoStep(from + k, to + k);
  for (; i + 32 <= count; i += 32) LessTwoStep(from + i, to + i);
  if (i < count) LessTwoStep(from + count - 32, to + count - 32);
}
#endif

template <int kChannels>
void CopyThroughBlend(const I3ipImageInfo* src, I3ipImageInfo* dst, const RotationWalk& walk) {
  const uint64_t lastX = src->width - 1, lastY = src->height - 1;
  const int64_t width = dst->width;
  void (*lessTwo)(const uint8_t*, uint8_t*, size_t) = LessTwo;
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) lessTwo = LessTwoAvx2;
#endif
  int64_t rowX = walk.rowX, rowY = walk.rowY;
  for (uint32_t r = 0; r < dst->height; ++r, rowY += 1024) {
    uint8_t* row = dst->data + static_cast<size_t>(r) * dst->bytesPerLine;
    int64_t first, end;
    InsideRun(rowX, rowY, 1024, 0, lastX, lastY, width, &first, &end);
    if (first >= end) {
      memset(row, 0, static_cast<size_t>(width) * kChannels);
      continue;
    }
    memset(row, 0, static_cast<size_t>(first) * kChannels);
    memset(row + end * kChannels, 0, static_cast<size_t>(width - end) * kChannels);
    const uint8_t* inside = src->data + static_cast<size_t>(rowY >> 10) * src->bytesPerLine +
                            static_cast<size_t>((rowX >> 10) + first) * kChannels;
    lessTwo(inside, row + first * kChannels, static_cast<size_t>(end - first) * kChannels);
  }
}

template <int kChannels>
void Rotate(const I3ipImageInfo* src, I3ipImageInfo* dst, const RotationWalk& walk) {
  if (OnWholePixels(walk)) return CopyThroughBlend<kChannels>(src, dst, walk);
  const uint64_t lastX = src->width - 1, lastY = src->height - 1;
  const size_t stride = src->bytesPerLine;
  const int64_t width = dst->width;
  // Steps of at most one pixel along and a fifth of one across.
  const bool runs = kChannels == 3 && walk.dc > 0 && walk.dc <= 1024 && walk.ds >= -kRunMaxRowStep &&
                    walk.ds <= kRunMaxRowStep;
  bool lanes = false;
  RunSpan runSpan = RunSpanPlain;
  const SpanSteps spanSteps(walk.dc, walk.ds);
#if defined(__x86_64__) && defined(__GNUC__)
  lanes = kChannels == 3 && rowcode::Uses(rowcode::SimdLevel::kAvx2) && FitsLanes(src, lastX, lastY);
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) runSpan = RunSpanAvx2;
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
    if (runs) {
      InsideColourRunsOf(runSpan, spanSteps, src->data, stride, rowX + u * walk.dc, rowY + u * walk.ds, walk.dc,
                         walk.ds, u, end, row);
      continue;
    }
#if defined(__x86_64__) && defined(__GNUC__)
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
