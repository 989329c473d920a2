#include "byte_table.h"

#include <string.h>

#include "rowcode/row_code.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bytetable {
namespace {

// Eight bytes a step, written at once: src and dst may be the same buffer.
void MapEights(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint8_t mapped[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) mapped[k] = table[src[i + k]];
    memcpy(dst + i, mapped, sizeof mapped);
  }
  for (; i < count; ++i) dst[i] = table[src[i]];
}

// Most of a page is paper: long runs of one colour, whose bytes repeat every
// three. A chunk of a multiple of three bytes that repeats the chunk before
// it maps to what that chunk mapped to, so it is stored without a lookup.
// Chunks are read whole before they are written, for src == dst.
#ifdef __SSE2__
void MapPlain(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
  constexpr size_t kChunk = 48;
  __m128i lastIn[3], lastOut[3];
  bool haveLast = false;
  size_t i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    __m128i in[3];
    for (int k = 0; k < 3; ++k) in[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * k));
    if (haveLast) {
      const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(in[0], lastIn[0]), _mm_cmpeq_epi8(in[1], lastIn[1])),
                                         _mm_cmpeq_epi8(in[2], lastIn[2]));
      if (_mm_movemask_epi8(same) == 0xFFFF) {
        for (int k = 0; k < 3; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16 * k), lastOut[k]);
        continue;
      }
    }
    MapEights(src + i, dst + i, kChunk, table);
    for (int k = 0; k < 3; ++k) {
      lastIn[k] = in[k];
      lastOut[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i + 16 * k));
    }
    haveLast = true;
  }
  MapEights(src + i, dst + i, count - i, table);
}
#else
void MapPlain(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) { MapEights(src, dst, count, table); }
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define BYTETABLE_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Row r of the table (16 bytes) in both lanes of a register.
BYTETABLE_AVX2 __m256i TableRow(const uint8_t* table, int r) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * r)));
}

// Rows 2k and 2k + 1 looked up by the low four bits, the one bit 4 names kept.
BYTETABLE_AVX2 __m256i PairOfRows(const uint8_t* table, int k, __m256i low, __m256i bit4) {
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(TableRow(table, 2 * k), low),
                            _mm256_shuffle_epi8(TableRow(table, 2 * k + 1), low), bit4);
}

// 32 bytes through the table: the sixteen 16-byte rows looked up by the low
// four bits (byte shuffles), then blends pick the row by bits 4, 5, 6 and 7.
// A blend reads the top bit of each byte: the index shifted left brings each
// of those bits there, and a 16-bit shift carries nothing into it. The rows
// are read from the table (in the first-level cache) as they are needed: the
// sixteen of them and the work would not fit in the registers.
BYTETABLE_AVX2 __m256i Lookup32(const uint8_t* table, __m256i index) {
  const __m256i low = _mm256_and_si256(index, _mm256_set1_epi8(0x0F));
  const __m256i bit4 = _mm256_slli_epi16(index, 3), bit5 = _mm256_slli_epi16(index, 2);
  const __m256i bit6 = _mm256_slli_epi16(index, 1);
  const __m256i q0 = _mm256_blendv_epi8(PairOfRows(table, 0, low, bit4), PairOfRows(table, 1, low, bit4), bit5);
  const __m256i q1 = _mm256_blendv_epi8(PairOfRows(table, 2, low, bit4), PairOfRows(table, 3, low, bit4), bit5);
  const __m256i q2 = _mm256_blendv_epi8(PairOfRows(table, 4, low, bit4), PairOfRows(table, 5, low, bit4), bit5);
  const __m256i q3 = _mm256_blendv_epi8(PairOfRows(table, 6, low, bit4), PairOfRows(table, 7, low, bit4), bit5);
  return _mm256_blendv_epi8(_mm256_blendv_epi8(q0, q1, bit6), _mm256_blendv_epi8(q2, q3, bit6), index);
}

// Paper is a few levels of noise about one level: a register whose bytes
// all share their top four bits needs that one row of the table.
BYTETABLE_AVX2 __m256i Map32(const uint8_t* table, __m256i index) {
  const int row = (_mm256_cvtsi256_si32(index) & 0xF0) >> 4;
  const __m256i top = _mm256_and_si256(index, _mm256_set1_epi8(static_cast<char>(0xF0)));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(top, _mm256_set1_epi8(static_cast<char>(row << 4)))) != -1)
    return Lookup32(table, index);
  return _mm256_shuffle_epi8(TableRow(table, row), _mm256_and_si256(index, _mm256_set1_epi8(0x0F)));
}

__attribute__((target("avx2"))) void MapShuffle(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
  alignas(32) uint8_t rows[256];  // a copy, so that stores into dst never make the compiler read it again
  for (int i = 0; i < 256; ++i) rows[i] = table[i];
  // Chunks of 96 bytes, three registers: a chunk that repeats the one
  // before it (a run of one colour, see MapPlain) takes that one's result.
  constexpr size_t kChunk = 96;
  __m256i lastIn[3], lastOut[3];
  bool haveLast = false;
  size_t i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    __m256i in[3];
    for (int k = 0; k < 3; ++k) in[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32 * k));
    if (haveLast) {
      const __m256i same =
          _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(in[0], lastIn[0]), _mm256_cmpeq_epi8(in[1], lastIn[1])),
                           _mm256_cmpeq_epi8(in[2], lastIn[2]));
      if (_mm256_movemask_epi8(same) == -1) {
        for (int k = 0; k < 3; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32 * k), lastOut[k]);
        continue;
      }
    }
    for (int k = 0; k < 3; ++k) {
      lastIn[k] = in[k];
      lastOut[k] = Map32(rows, in[k]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32 * k), lastOut[k]);
    }
    haveLast = true;
  }
  for (; i + 32 <= count; i += 32) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Map32(rows, index));
  }
  MapEights(src + i, dst + i, count - i, table);
}

// The table in four 64-byte quarters: two two-register permutes look up the
// low and the high half by the index's lower seven bits, its top bit picks.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapPermute(const uint8_t* src, uint8_t* dst, size_t count,
                                                                     const uint8_t* table) {
  const __m512i q0 = _mm512_loadu_si512(table);
  const __m512i q1 = _mm512_loadu_si512(table + 64);
  const __m512i q2 = _mm512_loadu_si512(table + 128);
  const __m512i q3 = _mm512_loadu_si512(table + 192);
  size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i index = _mm512_loadu_si512(src + i);
    const __m512i low = _mm512_permutex2var_epi8(q0, index, q1);
    const __m512i high = _mm512_permutex2var_epi8(q2, index, q3);
    _mm512_storeu_si512(dst + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high));
  }
  MapEights(src + i, dst + i, count - i, table);
}
#endif

}  // namespace

void MapBytes(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
  if (!src || !dst) return;
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowcode::Uses(rowcode::SimdLevel::kAvx512)) {
    MapPermute(src, dst, count, table);
    return;
  }
  if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) {
    MapShuffle(src, dst, count, table);
    return;
  }
#endif
  MapPlain(src, dst, count, table);
}

}  // namespace bytetable
