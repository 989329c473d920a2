// Integer arithmetic, so every build gives the same pixels; the AVX2 build
// runs at the avx2 level and above, the SSE2 one (part of every x86-64) below.
// Plain is the reference the others are tested against.
#include "exact_row.h"

#include <algorithm>

#include <immintrin.h>

#include "rowcode/row_code.h"

namespace exact_row {

#define CVBRIDGE_EXACT_ROW_BODY                                                                  \
    std::fill(sums, sums + width, 0);                                                           \
    for (int b = 0; b < kh; ++b)                                                                \
        for (int a = 0; a < kw; ++a) {                                                          \
            const int32_t k = kernel[b * kw + a];                                               \
            if (k == 0)                                                                         \
                continue;                                                                       \
            const int16_t* s = rows[b] + a;                                                     \
            for (size_t x = 0; x < width; ++x)                                                  \
                sums[x] += k * s[x];                                                            \
        }                                                                                       \
    for (size_t x = 0; x < width; ++x)                                                          \
        out[x] = static_cast<int16_t>(std::min(std::max(sums[x], INT16_MIN + 0), INT16_MAX + 0));

void Plain(const int16_t* const* rows, const int32_t* kernel, int kw, int kh, size_t width, int32_t* sums,
           int16_t* out)
{
    CVBRIDGE_EXACT_ROW_BODY
}

namespace {

// Two taps (each fitting 16 bits) as one 32-bit pair for the pairwise
// multiply-add: k0 in the low half, k1 in the high.
inline int32_t PackedPair(int32_t k0, int32_t k1)
{
    return int32_t((uint32_t(uint16_t(int16_t(k1))) << 16) | uint16_t(int16_t(k0)));
}

// Whether every tap of the kernel fits 16 bits (not -32768), so that a pair's
// products and their sum are exact 32-bit integers.
inline bool TapsFit16(const int32_t* kernel, int count)
{
    return std::all_of(kernel, kernel + count, [](int32_t k) { return k >= -32767 && k <= 32767; });
}

__attribute__((target("avx2"))) inline __m256i Pack(int32_t k0, int32_t k1)
{
    return _mm256_set1_epi32(PackedPair(k0, k1));
}

__attribute__((target("avx2"))) inline __m256i Load(const int16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Adds first[i] * k0 + second[i] * k1 to the sums of columns 0-3, 8-11 (lo)
// and 4-7, 12-15 (hi), the order the saturating pack restores.
__attribute__((target("avx2"))) inline void AddPair(__m256i first, __m256i second, __m256i k, __m256i* lo,
                                                   __m256i* hi)
{
    *lo = _mm256_add_epi32(*lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(first, second), k));
    *hi = _mm256_add_epi32(*hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(first, second), k));
}

__attribute__((target("avx2"), optimize("O3"))) void Avx2Summed(const int16_t* const* rows, const int32_t* kernel,
                                                                  int kw, int kh, size_t width, int32_t* sums,
                                                                  int16_t* out)
{
    CVBRIDGE_EXACT_ROW_BODY
}

// Two horizontally adjacent taps of one kernel row, packed as 16-bit pairs
// for the pairwise multiply-add.
struct TapPair {
    int row, column;
    bool single; // the row's last tap, paired with a zero
    int32_t packed;
};

constexpr int kMaxTapPairs = 64;

// The kernel's taps in pairs; false (with `count` unset) for a kernel whose
// taps do not all fit 16 bits or that has too many pairs.
bool PairTaps(const int32_t* kernel, int kw, int kh, TapPair* pairs, int* count)
{
    if (!TapsFit16(kernel, kw * kh))
        return false;
    int n = 0;
    for (int b = 0; b < kh; ++b)
        for (int a = 0; a < kw; a += 2) {
            const int32_t k0 = kernel[b * kw + a];
            const int32_t k1 = a + 1 < kw ? kernel[b * kw + a + 1] : 0;
            if (k0 == 0 && k1 == 0)
                continue;
            if (n == kMaxTapPairs)
                return false;
            pairs[n++] = TapPair{b, a, a + 1 >= kw, PackedPair(k0, k1)};
        }
    *count = n;
    return true;
}

// Sixteen outputs from x on: the 32-bit sums stay in registers over all taps
// (integer sums, so the order of the taps does not change them), and the
// saturating pack leaves them in column order.
__attribute__((target("avx2"))) inline void SixteenAvx2(const int16_t* const* rows, const TapPair* pairs, int count,
                                                       size_t x, int16_t* out)
{
    __m256i lo = _mm256_setzero_si256();
    __m256i hi = _mm256_setzero_si256();
    for (int i = 0; i < count; ++i) {
        const TapPair& p = pairs[i];
        const int16_t* s = rows[p.row] + x + size_t(p.column);
        const __m256i first = Load(s);
        // The row's last tap reads nothing past the row: its partner weighs 0.
        const __m256i second = p.single ? first : Load(s + 1);
        AddPair(first, second, _mm256_set1_epi32(p.packed), &lo, &hi);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packs_epi32(lo, hi));
}

// The same for a kernel of KW x KH taps known when compiled, unrolled with
// the row pointers and packed taps held across the row: taps (a, a + 1) of a
// row are paired, and an odd last column pairs row b with row b + 1.
template <int KW, int KH>
struct FixedPairs {
    static constexpr int kRowPairs = KW / 2;
    static constexpr int kColumnPairs = KW % 2 ? (KH + 1) / 2 : 0;
    __m256i horizontal[KH][kRowPairs > 0 ? kRowPairs : 1];
    __m256i vertical[kColumnPairs > 0 ? kColumnPairs : 1];
};

template <int KW, int KH>
__attribute__((target("avx2"))) inline bool PackFixed(const int32_t* kernel, FixedPairs<KW, KH>* pairs)
{
    if (!TapsFit16(kernel, KW * KH))
        return false;
    for (int b = 0; b < KH; ++b)
        for (int p = 0; p < KW / 2; ++p)
            pairs->horizontal[b][p] = Pack(kernel[b * KW + 2 * p], kernel[b * KW + 2 * p + 1]);
    for (int p = 0; p < FixedPairs<KW, KH>::kColumnPairs; ++p) {
        const int b = 2 * p;
        pairs->vertical[p] = Pack(kernel[b * KW + KW - 1], b + 1 < KH ? kernel[(b + 1) * KW + KW - 1] : 0);
    }
    return true;
}

template <int KW, int KH>
__attribute__((target("avx2"))) inline void SixteenFixedAvx2(const int16_t* const* rows,
                                                            const FixedPairs<KW, KH>& pairs, size_t x, int16_t* out)
{
    __m256i lo = _mm256_setzero_si256();
    __m256i hi = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (int b = 0; b < KH; ++b)
#pragma GCC unroll 16
        for (int p = 0; p < KW / 2; ++p)
            AddPair(Load(rows[b] + x + 2 * p), Load(rows[b] + x + 2 * p + 1), pairs.horizontal[b][p], &lo, &hi);
#pragma GCC unroll 16
    for (int p = 0; p < FixedPairs<KW, KH>::kColumnPairs; ++p) {
        const int b = 2 * p;
        const __m256i first = Load(rows[b] + x + KW - 1);
        AddPair(first, b + 1 < KH ? Load(rows[b + 1] + x + KW - 1) : first, pairs.vertical[p], &lo, &hi);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packs_epi32(lo, hi));
}

template <int KW, int KH>
__attribute__((target("avx2"))) bool RowFixedAvx2(const int16_t* const* rows, const int32_t* kernel, size_t width,
                                                  int16_t* out)
{
    FixedPairs<KW, KH> pairs;
    if (!PackFixed<KW, KH>(kernel, &pairs))
        return false;
    const int16_t* r[KH];
    for (int b = 0; b < KH; ++b)
        r[b] = rows[b];
    size_t x = 0;
    for (; x + 16 <= width; x += 16)
        SixteenFixedAvx2<KW, KH>(r, pairs, x, out);
    if (x < width)
        SixteenFixedAvx2<KW, KH>(r, pairs, width - 16, out);
    return true;
}

// The baseline build of the fixed kernel: SSE2's pairwise multiply-add, eight
// outputs a step.
template <int KW, int KH>
struct FixedPairs128 {
    static constexpr int kColumnPairs = KW % 2 ? (KH + 1) / 2 : 0;
    __m128i horizontal[KH][KW / 2 > 0 ? KW / 2 : 1];
    __m128i vertical[kColumnPairs > 0 ? kColumnPairs : 1];
};

inline __m128i Pack128(int32_t k0, int32_t k1)
{
    return _mm_set1_epi32(PackedPair(k0, k1));
}

inline __m128i Load128(const int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void AddPair128(__m128i first, __m128i second, __m128i k, __m128i* lo, __m128i* hi)
{
    *lo = _mm_add_epi32(*lo, _mm_madd_epi16(_mm_unpacklo_epi16(first, second), k));
    *hi = _mm_add_epi32(*hi, _mm_madd_epi16(_mm_unpackhi_epi16(first, second), k));
}

template <int KW, int KH>
bool PackFixed128(const int32_t* kernel, FixedPairs128<KW, KH>* pairs)
{
    if (!TapsFit16(kernel, KW * KH))
        return false;
    for (int b = 0; b < KH; ++b)
        for (int p = 0; p < KW / 2; ++p)
            pairs->horizontal[b][p] = Pack128(kernel[b * KW + 2 * p], kernel[b * KW + 2 * p + 1]);
    for (int p = 0; p < FixedPairs128<KW, KH>::kColumnPairs; ++p) {
        const int b = 2 * p;
        pairs->vertical[p] = Pack128(kernel[b * KW + KW - 1], b + 1 < KH ? kernel[(b + 1) * KW + KW - 1] : 0);
    }
    return true;
}

template <int KW, int KH>
inline void EightFixedSse2(const int16_t* const* rows, const FixedPairs128<KW, KH>& pairs, size_t x, int16_t* out)
{
    __m128i lo = _mm_setzero_si128();
    __m128i hi = _mm_setzero_si128();
#pragma GCC unroll 16
    for (int b = 0; b < KH; ++b)
#pragma GCC unroll 16
        for (int p = 0; p < KW / 2; ++p)
            AddPair128(Load128(rows[b] + x + 2 * p), Load128(rows[b] + x + 2 * p + 1), pairs.horizontal[b][p], &lo,
                       &hi);
#pragma GCC unroll 16
    for (int p = 0; p < FixedPairs128<KW, KH>::kColumnPairs; ++p) {
        const int b = 2 * p;
        const __m128i first = Load128(rows[b] + x + KW - 1);
        AddPair128(first, b + 1 < KH ? Load128(rows[b + 1] + x + KW - 1) : first, pairs.vertical[p], &lo, &hi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(lo, hi));
}

template <int KW, int KH>
bool RowFixedSse2(const int16_t* const* rows, const int32_t* kernel, size_t width, int16_t* out)
{
    FixedPairs128<KW, KH> pairs;
    if (!PackFixed128<KW, KH>(kernel, &pairs))
        return false;
    const int16_t* r[KH];
    for (int b = 0; b < KH; ++b)
        r[b] = rows[b];
    size_t x = 0;
    for (; x + 8 <= width; x += 8)
        EightFixedSse2<KW, KH>(r, pairs, x, out);
    // The last block overlaps the previous one and rewrites the same values.
    if (x < width)
        EightFixedSse2<KW, KH>(r, pairs, width - 8, out);
    return true;
}

} // namespace

void Sse2(const int16_t* const* rows, const int32_t* kernel, int kw, int kh, size_t width, int32_t* sums, int16_t* out)
{
    if (width >= 8 && kw == 5 && kh == 5 && RowFixedSse2<5, 5>(rows, kernel, width, out))
        return;
    Plain(rows, kernel, kw, kh, width, sums, out);
}

__attribute__((target("avx2"), optimize("O3"))) void Avx2(const int16_t* const* rows, const int32_t* kernel, int kw,
                                                            int kh, size_t width, int32_t* sums, int16_t* out)
{
    if (width >= 16 && kw == 5 && kh == 5 && RowFixedAvx2<5, 5>(rows, kernel, width, out))
        return;
    TapPair pairs[kMaxTapPairs];
    int count = 0;
    if (width < 16 || !PairTaps(kernel, kw, kh, pairs, &count)) {
        Avx2Summed(rows, kernel, kw, kh, width, sums, out);
        return;
    }
    size_t x = 0;
    for (; x + 16 <= width; x += 16)
        SixteenAvx2(rows, pairs, count, x, out);
    // The last block overlaps the previous one and rewrites the same values.
    if (x < width)
        SixteenAvx2(rows, pairs, count, width - 16, out);
}
#undef CVBRIDGE_EXACT_ROW_BODY

RowFunction ForThisProcessor()
{
    return rowcode::Uses(rowcode::SimdLevel::kAvx2) ? Avx2 : Sse2;
}

}  // namespace exact_row
