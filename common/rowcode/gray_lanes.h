// Gray of colour rows in AVX2 lanes, for the copies that make gray pages
// with their own integer weights: gray = (r R + g G + b B) >> 8, where the
// weights sum to 256.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace rowcode {

// The gray of the 16 pixels (48 bytes) at `p` in SSE2, which every x86-64
// has. One round of the byte riffle interleaves bytes 0 to 23 with bytes 24
// to 47, taking byte k to 2k mod 47; four take byte 3i + c (channel c of
// pixel i) to 16c + i, so R, G and B end in registers of their own, in pixel
// order. They are weighed in 16-bit lanes, where no sum passes 256 * 255.
inline __m128i Gray16Sse2(const uint8_t* p, __m128i rWeight, __m128i gWeight, __m128i bWeight) {
  __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
#pragma GCC unroll 4
  for (int round = 0; round < 4; ++round) {
    const __m128i nr = _mm_unpacklo_epi8(r, _mm_unpackhi_epi64(g, g));
    const __m128i ng = _mm_unpacklo_epi8(_mm_unpackhi_epi64(r, r), b);
    const __m128i nb = _mm_unpacklo_epi8(g, _mm_unpackhi_epi64(b, b));
    r = nr;
    g = ng;
    b = nb;
  }
  const __m128i zero = _mm_setzero_si128();
  auto weigh = [&](__m128i red, __m128i green, __m128i blue) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(red, rWeight), _mm_mullo_epi16(green, gWeight)),
                                        _mm_mullo_epi16(blue, bWeight)),
                          8);
  };
  const __m128i low = weigh(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i high = weigh(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(b, zero));
  return _mm_packus_epi16(low, high);
}

}  // namespace rowcode
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace rowcode {

// Two 16-byte pieces of a row into the two lanes of one register.
__attribute__((target("avx2"), always_inline)) inline __m256i Lanes(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// The weights as byte multiply-adds take them: R with the first part of G's
// weight and the rest of G's with B. G's weight is split so that neither
// 16-bit sum passes the signed limit (each pair of weights at most 128).
struct GrayWeights {
  __m256i rg;
  __m256i gb;
};

__attribute__((target("avx2"), always_inline)) inline GrayWeights MakeGrayWeights(int r, int gWithR, int gWithB,
                                                                                    int b) {
  return {_mm256_set1_epi16(static_cast<short>(r | (gWithR << 8))),
          _mm256_set1_epi16(static_cast<short>(gWithB | (b << 8)))};
}

// The gray of the 16 pixels (48 bytes) at `p`, eight to a lane: byte
// shuffles pair each pixel's R with its G and its G with its B; the sum of
// the two products, at most 256 * 255, is shifted as an unsigned lane.
__attribute__((target("avx2"), always_inline)) inline __m128i Gray16(const uint8_t* p, const GrayWeights& weights) {
  // A lane's 24 colour bytes: bytes 0 .. 7 from its first piece (a), 8 .. 23
  // from its second (b, 8 bytes on).
  const __m256i rgFromA = _mm256_setr_epi8(0, 1, 3, 4, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 3, 4, 6, 7,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i rgFromB = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14, -1, -1, -1, -1,
                                           -1, -1, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14);
  const __m256i gbFromA = _mm256_setr_epi8(1, 2, 4, 5, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i gbFromB = _mm256_setr_epi8(-1, -1, -1, -1, -1, 0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, -1, -1, -1, -1,
                                           -1, 0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15);
  const __m256i a = Lanes(p, p + 24), b = Lanes(p + 8, p + 32);
  const __m256i rg = _mm256_or_si256(_mm256_shuffle_epi8(a, rgFromA), _mm256_shuffle_epi8(b, rgFromB));
  const __m256i gb = _mm256_or_si256(_mm256_shuffle_epi8(a, gbFromA), _mm256_shuffle_epi8(b, gbFromB));
  const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(rg, weights.rg), _mm256_maddubs_epi16(gb, weights.gb));
  const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(sum, 8), _mm256_setzero_si256());
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

}  // namespace rowcode
#endif
