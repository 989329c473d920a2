// Integer arithmetic, so every build gives the same bytes; the AVX2 build
// runs at the avx2 level and above.
#include "to_gray.h"

#include <immintrin.h>

#include <cstring>

#include "rowcode/row_code.h"

namespace tiltsense {
namespace unit {

#define TILTSENSE_TO_GRAY_PIXELS(from)                                                                         \
    for (uint32_t i = (from); i < width; ++i)                                                                  \
        d[i] = static_cast<unsigned char>((77 * s[3 * i] + 150 * s[3 * i + 1] + 29 * s[3 * i + 2]) >> 8);

namespace {

#ifdef __SSE2__
// Eight pixels in 16-bit lanes: the 24 bytes weighed where they lie (the
// weights repeat every three lanes), each lane added to the next two, and
// the sums at every third lane taken out. No sum passes 256 * 255, so the
// lanes' wrap-around never shows.
inline void EightGray(const unsigned char* s, unsigned char* d, __m128i w0, __m128i w1, __m128i w2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i p0 = _mm_mullo_epi16(_mm_unpacklo_epi8(lo, zero), w0);
    const __m128i p1 = _mm_mullo_epi16(_mm_unpackhi_epi8(lo, zero), w1);
    const __m128i p2 = _mm_mullo_epi16(_mm_unpacklo_epi8(hi, zero), w2);
    const __m128i q0 = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(p0, _mm_or_si128(_mm_srli_si128(p0, 2), _mm_slli_si128(p1, 14))),
                      _mm_or_si128(_mm_srli_si128(p0, 4), _mm_slli_si128(p1, 12))),
        8);
    const __m128i q1 = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(p1, _mm_or_si128(_mm_srli_si128(p1, 2), _mm_slli_si128(p2, 14))),
                      _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 12))),
        8);
    const __m128i q2 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p2, _mm_srli_si128(p2, 2)), _mm_srli_si128(p2, 4)), 8);
    d[0] = static_cast<unsigned char>(_mm_extract_epi16(q0, 0));
    d[1] = static_cast<unsigned char>(_mm_extract_epi16(q0, 3));
    d[2] = static_cast<unsigned char>(_mm_extract_epi16(q0, 6));
    d[3] = static_cast<unsigned char>(_mm_extract_epi16(q1, 1));
    d[4] = static_cast<unsigned char>(_mm_extract_epi16(q1, 4));
    d[5] = static_cast<unsigned char>(_mm_extract_epi16(q1, 7));
    d[6] = static_cast<unsigned char>(_mm_extract_epi16(q2, 2));
    d[7] = static_cast<unsigned char>(_mm_extract_epi16(q2, 5));
}
#endif

}  // namespace

// Eight pixels a step where SSE2 is there; pointers walk the row (32-bit
// indices, 3 * i, would be recomputed and widened for every byte).
void ToGrayPlain(const unsigned char* rgb, size_t rgbStride, uint32_t width, uint32_t height, unsigned char* gray,
                 unsigned char* second) {
#ifdef __SSE2__
    const __m128i w0 = _mm_setr_epi16(77, 150, 29, 77, 150, 29, 77, 150);
    const __m128i w1 = _mm_setr_epi16(29, 77, 150, 29, 77, 150, 29, 77);
    const __m128i w2 = _mm_setr_epi16(150, 29, 77, 150, 29, 77, 150, 29);
#endif
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = rgb + y * rgbStride;
        unsigned char* d = gray + static_cast<size_t>(y) * width;
        unsigned char* const end = d + width;
        unsigned char* out = d;
#ifdef __SSE2__
        for (; end - out >= 8; out += 8, s += 24) EightGray(s, out, w0, w1, w2);
#endif
        for (; out < end; ++out, s += 3)
            *out = static_cast<unsigned char>((77 * s[0] + 150 * s[1] + 29 * s[2]) >> 8);
        if (second) std::memcpy(second + static_cast<size_t>(y) * width, d, width);
    }
}

namespace {

// One channel of 16 pixels picked from their 48 bytes, widened to 16 bits.
__attribute__((target("avx2"))) inline __m256i Channel16(__m128i v0, __m128i v1, __m128i v2, __m128i m0, __m128i m1,
                                                         __m128i m2) {
    return _mm256_cvtepu8_epi16(
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m0), _mm_shuffle_epi8(v1, m1)), _mm_shuffle_epi8(v2, m2)));
}

}  // namespace

// 16 pixels a step: the three 16-byte thirds of 48 colour bytes are sorted
// into R, G and B by byte shuffles, then weighed in 16-bit lanes (the sum is
// at most 256 * 255, so no lane overflows) and shifted.
__attribute__((target("avx2"))) void ToGrayAvx2(const unsigned char* rgb, size_t rgbStride, uint32_t width,
                                                  uint32_t height, unsigned char* gray, unsigned char* second) {
    const __m128i r0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i b0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    const __m256i wr = _mm256_set1_epi16(77), wg = _mm256_set1_epi16(150), wb = _mm256_set1_epi16(29);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = rgb + y * rgbStride;
        unsigned char* d = gray + static_cast<size_t>(y) * width;
        uint32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 16));
            const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x + 32));
            const __m256i sum = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(Channel16(v0, v1, v2, r0, r1, r2), wr),
                                 _mm256_mullo_epi16(Channel16(v0, v1, v2, g0, g1, g2), wg)),
                _mm256_mullo_epi16(Channel16(v0, v1, v2, b0, b1, b2), wb));
            const __m256i shifted = _mm256_srli_epi16(sum, 8);
            const __m128i packed =
                _mm_packus_epi16(_mm256_castsi256_si128(shifted), _mm256_extracti128_si256(shifted, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), packed);
            if (second) _mm_storeu_si128(reinterpret_cast<__m128i*>(second + static_cast<size_t>(y) * width + x), packed);
        }
        const uint32_t tail = x;
        TILTSENSE_TO_GRAY_PIXELS(x)
        if (second) std::memcpy(second + static_cast<size_t>(y) * width + tail, d + tail, width - tail);
    }
}
#undef TILTSENSE_TO_GRAY_PIXELS

void ToGray(const unsigned char* rgb, size_t rgbStride, uint32_t width, uint32_t height, unsigned char* gray,
            unsigned char* second) {
    (rowcode::Uses(rowcode::SimdLevel::kAvx2) ? ToGrayAvx2 : ToGrayPlain)(rgb, rgbStride, width, height, gray, second);
}

}  // namespace unit
}  // namespace tiltsense
