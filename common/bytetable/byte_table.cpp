#include "byte_table.h"

#include "rowcode/row_code.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace bytetable {
namespace {

void MapPlain(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table) {
  for (size_t i = 0; i < count; ++i) dst[i] = table[src[i]];
}

#if defined(__x86_64__) && defined(__GNUC__)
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
  MapPlain(src + i, dst + i, count - i, table);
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
#endif
  MapPlain(src, dst, count, table);
}

}  // namespace bytetable
