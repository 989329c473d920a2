// Integer arithmetic, so every build gives the same bytes; the AVX2 build
// runs at the avx2 level and above.
#include "to_gray.h"

#include <immintrin.h>

#include <cstring>

#include "rowcode/gray_lanes.h"
#include "rowcode/row_code.h"

namespace tiltsense {
namespace unit {

#define TILTSENSE_TO_GRAY_PIXELS(from)                                                                         \
    for (uint32_t i = (from); i < width; ++i)                                                                  \
        d[i] = static_cast<unsigned char>((77 * s[3 * i] + 150 * s[3 * i + 1] + 29 * s[3 * i + 2]) >> 8);

namespace {

#ifdef __SSE2__
// Sixteen pixels' 48 colour bytes split into their R, G and B bytes by four
// rounds of the same byte interleave (after the fourth each register holds
// one channel in pixel order), then weighed in 16-bit lanes: no sum passes
// 256 * 255, so the unsigned lanes hold every sum exactly.
inline __m128i SixteenGray(const unsigned char* s, __m128i wr, __m128i wg, __m128i wb) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    __m128i a = v0, b = v1, c = v2;
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
        const __m128i na = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
        const __m128i nb = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
        const __m128i nc = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
        a = na;
        b = nb;
        c = nc;
    }
    // a, b and c now hold the sixteen R, G and B bytes in pixel order.
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i r, __m128i g, __m128i bl) {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, wr), _mm_mullo_epi16(g, wg)),
                                          _mm_mullo_epi16(bl, wb));
        return _mm_srli_epi16(sum, 8);
    };
    const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(low, high);
}
#endif

}  // namespace

// Sixteen pixels a step where SSE2 is there; pointers walk the row (32-bit
// indices, 3 * i, would be recomputed and widened for every byte).
void ToGrayPlain(const unsigned char* rgb, size_t rgbStride, uint32_t width, uint32_t height, unsigned char* gray,
                 unsigned char* second) {
#ifdef __SSE2__
    __m128i wr = _mm_set1_epi16(77), wg = _mm_set1_epi16(150), wb = _mm_set1_epi16(29);
    // Hidden from the compiler, which would trade each multiply for a longer
    // run of shifts and adds.
    __asm__("" : "+x"(wr), "+x"(wg), "+x"(wb));
#endif
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = rgb + y * rgbStride;
        unsigned char* d = gray + static_cast<size_t>(y) * width;
        unsigned char* const end = d + width;
        unsigned char* out = d;
#ifdef __SSE2__
        unsigned char* copy = second ? second + static_cast<size_t>(y) * width : nullptr;
        for (; end - out >= 16; out += 16, s += 48) {
            const __m128i pixels = SixteenGray(s, wr, wg, wb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
            if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + (out - d)), pixels);
        }
#endif
        const size_t tail = static_cast<size_t>(out - d);
        for (; out < end; ++out, s += 3)
            *out = static_cast<unsigned char>((77 * s[0] + 150 * s[1] + 29 * s[2]) >> 8);
        if (second) std::memcpy(second + static_cast<size_t>(y) * width + tail, d + tail, width - tail);
    }
}

// 16 pixels a step; 150 = 51 + 99 is G's weight split between its pairs.
__attribute__((target("avx2"))) void ToGrayAvx2(const unsigned char* rgb, size_t rgbStride, uint32_t width,
                                                  uint32_t height, unsigned char* gray, unsigned char* second) {
    const rowcode::GrayWeights weights = rowcode::MakeGrayWeights(77, 51, 99, 29);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* s = rgb + y * rgbStride;
        unsigned char* d = gray + static_cast<size_t>(y) * width;
        uint32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const unsigned char* p = s + 3 * static_cast<size_t>(x);
            const __m128i pixels = rowcode::Gray16(p, weights);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), pixels);
            if (second) _mm_storeu_si128(reinterpret_cast<__m128i*>(second + static_cast<size_t>(y) * width + x), pixels);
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
