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
            const __m128i pixels = rowcode::Gray16Sse2(s, wr, wg, wb);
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
