#include "double_sum_product.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rowcode/row_code.h"

namespace double_sum_product {
namespace {

// OpenCV passes products of this many rows of A and more to BLAS.
constexpr int kBlasRows = 100;
// Below these, OpenCV's unrolled tiny products and its one-column loop
// (a transposed one with split sums) take over.
constexpr int kMinColumns = 8;
constexpr int kMinDepth = 8;
// Beyond these OpenCV sums A B^T in blocks of k.
constexpr int kMaxTransposedRows = 64;
constexpr int kMaxTransposedColumns = 512;

const float* Row(const float* m, int ld, int r) { return m + static_cast<std::ptrdiff_t>(r) * ld; }
float* Row(float* m, int ld, int r) { return m + static_cast<std::ptrdiff_t>(r) * ld; }

// Columns of B summed together: a strip of B, converted to double once,
// stays in the cache while the rows of A pass over it. Its width keeps the
// sums of a row of it (or of half of it in SSE2) and a[k] in the sixteen
// registers, so that each a[k] serves as many products as fit.
constexpr int kStrip = 48;

// Columns j .. j + width - 1 of B's K rows as doubles, kStrip to a row (the
// rest of a short strip zero).
void ConvertStrip(const float* B, int ldb, int j, int width, int K, double* strip) {
    for (int k = 0; k < K; ++k) {
        const float* b = Row(B, ldb, k) + j;
        double* out = strip + static_cast<std::size_t>(k) * kStrip;
        int g = 0;
#if defined(__SSE2__)
        for (; g + 4 <= width; g += 4) {
            const __m128 four = _mm_loadu_ps(b + g);
            _mm_storeu_pd(out + g, _mm_cvtps_pd(four));
            _mm_storeu_pd(out + g + 2, _mm_cvtps_pd(_mm_movehl_ps(four, four)));
        }
#endif
        for (; g < width; ++g) out[g] = static_cast<double>(b[g]);
        for (; g < kStrip; ++g) out[g] = 0.0;
    }
}

// One element of A B^T from its two rows: four sums of k mod 4, the rest
// of k into the first, then the four added in order.
#if !defined(__SSE2__)
double FourSumDot(const float* a, const float* b, int K) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= K; k += 4) {
        s0 += static_cast<double>(a[k]) * static_cast<double>(b[k]);
        s1 += static_cast<double>(a[k + 1]) * static_cast<double>(b[k + 1]);
        s2 += static_cast<double>(a[k + 2]) * static_cast<double>(b[k + 2]);
        s3 += static_cast<double>(a[k + 3]) * static_cast<double>(b[k + 3]);
    }
    for (; k < K; ++k) s0 += static_cast<double>(a[k]) * static_cast<double>(b[k]);
    return s0 + s1 + s2 + s3;
}
#endif

}  // namespace

bool MatchesOpenCvGemm(int M, int N, int K) { return M >= 1 && M < kBlasRows && N >= kMinColumns && K >= kMinDepth; }

bool MatchesOpenCvGemmTransposed(int M, int N, int K) {
    return M >= 1 && M <= kMaxTransposedRows && N >= kMinColumns && N <= kMaxTransposedColumns && K >= kMinDepth;
}

#if defined(__SSE2__)

namespace {

// The four sums of one element as two pairs of lanes: (s0, s1) and (s2, s3).
struct FourSums {
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();

    void Add(__m128d a01, __m128d a23, const float* b) {
        const __m128 bv = _mm_loadu_ps(b);
        low = _mm_add_pd(low, _mm_mul_pd(a01, _mm_cvtps_pd(bv)));
        high = _mm_add_pd(high, _mm_mul_pd(a23, _mm_cvtps_pd(_mm_movehl_ps(bv, bv))));
    }

    // The rest of k into the first sum, then the four added in order and C.
    float Finish(const float* a, const float* b, int k, int K, float c) const {
        double s0 = _mm_cvtsd_f64(low);
        for (; k < K; ++k) s0 += static_cast<double>(a[k]) * static_cast<double>(b[k]);
        const double s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
        const double s2 = _mm_cvtsd_f64(high), s3 = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
        return static_cast<float>(s0 + s1 + s2 + s3 + static_cast<double>(c));
    }
};

}  // namespace

// FourSumDot in pairs of lanes, four elements at once sharing the reads of a.
void MultiplyAddTransposedPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N,
                                int K) {
    const int K4 = K & ~3;
    for (int i = 0; i < M; ++i) {
        const float* a = Row(A, lda, i);
        float* c = Row(C, ldc, i);
        int j = 0;
        for (; j + 4 <= N; j += 4) {
            const float* b[4] = {Row(B, ldb, j), Row(B, ldb, j + 1), Row(B, ldb, j + 2), Row(B, ldb, j + 3)};
            FourSums s[4];
            for (int k = 0; k < K4; k += 4) {
                const __m128 av = _mm_loadu_ps(a + k);
                const __m128d a01 = _mm_cvtps_pd(av), a23 = _mm_cvtps_pd(_mm_movehl_ps(av, av));
#pragma GCC unroll 4
                for (int e = 0; e < 4; ++e) s[e].Add(a01, a23, b[e] + k);
            }
            for (int e = 0; e < 4; ++e) c[j + e] = s[e].Finish(a, b[e], K4, K, c[j + e]);
        }
        for (; j < N; ++j) {
            const float* b = Row(B, ldb, j);
            FourSums s;
            for (int k = 0; k < K4; k += 4) {
                const __m128 av = _mm_loadu_ps(a + k);
                s.Add(_mm_cvtps_pd(av), _mm_cvtps_pd(_mm_movehl_ps(av, av)), b + k);
            }
            c[j] = s.Finish(a, b, K4, K, c[j]);
        }
    }
}

#else

void MultiplyAddTransposedPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N,
                                int K) {
    for (int i = 0; i < M; ++i) {
        float* c = Row(C, ldc, i);
        for (int j = 0; j < N; ++j)
            c[j] = static_cast<float>(FourSumDot(Row(A, lda, i), Row(B, ldb, j), K) + static_cast<double>(c[j]));
    }
}

#endif

namespace {

#if defined(__SSE2__)

// One k of half a strip: the twelve pairs of sums take a[k] (in both lanes)
// times row k.
inline void AddHalfStripProducts(__m128d (&sum)[kStrip / 4], __m128d ak, const double* b) {
#pragma GCC unroll 12
    for (int g = 0; g < kStrip / 4; ++g) sum[g] = _mm_add_pd(sum[g], _mm_mul_pd(ak, _mm_loadu_pd(b + 2 * g)));
}

// Half a strip (24 columns) at a time, so that its twelve pairs of sums stay
// in registers; a's elements come converted and in both lanes. Each sum
// still takes its products in k order, and a product of two floats is exact
// in double, so a multiply then an add gives the scalar loop's bits.
void StripRowsPlain(const double* A, const double* strip, float* C, int ldc, int M, int K, int j, int width) {
    constexpr int kHalf = kStrip / 2;
    for (int i = 0; i < M; ++i) {
        const double* a = A + static_cast<std::size_t>(i) * K * 2;
        float* c = Row(C, ldc, i) + j;
        for (int h = 0; h < kStrip && h < width; h += kHalf) {
            __m128d sum[kHalf / 2];
#pragma GCC unroll 12
            for (__m128d& s : sum) s = _mm_setzero_pd();
            const double* b = strip + h;
            // One k a step: with two, the products of both outgrow the
            // registers and the compiler moves them about.
            for (int k = 0; k < K; ++k, b += kStrip) AddHalfStripProducts(sum, _mm_load_pd(a + 2 * k), b);
            float* out = c + h;
            if (h + kHalf <= width) {
#pragma GCC unroll 12
                for (int g = 0; g < kHalf / 2; ++g) {
                    const __m128 two = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 2 * g)));
                    const __m128 total = _mm_cvtpd_ps(_mm_add_pd(sum[g], _mm_cvtps_pd(two)));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * g), _mm_castps_si128(total));
                }
                continue;
            }
            // A short half's sums through memory, so that no column past the
            // width is touched.
            alignas(16) double total[kHalf];
#pragma GCC unroll 12
            for (int g = 0; g < kHalf / 2; ++g) _mm_store_pd(total + 2 * g, sum[g]);
            for (int g = 0; h + g < width; ++g) out[g] = static_cast<float>(total[g] + static_cast<double>(out[g]));
        }
    }
}

#else

void StripRowsPlain(const float* A, int lda, const double* strip, float* C, int ldc, int M, int K, int j,
                    int width) {
    for (int i = 0; i < M; ++i) {
        const float* a = Row(A, lda, i);
        double sum[kStrip] = {};
        for (int k = 0; k < K; ++k) {
            const double ak = static_cast<double>(a[k]);
            const double* b = strip + static_cast<std::size_t>(k) * kStrip;
            for (int g = 0; g < kStrip; ++g) sum[g] += ak * b[g];
        }
        float* c = Row(C, ldc, i) + j;
        for (int g = 0; g < width; ++g) c[g] = static_cast<float>(sum[g] + static_cast<double>(c[g]));
    }
}

#endif

}  // namespace

void MultiplyAddPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    // Left unset: each strip is written whole before it is read.
    std::unique_ptr<double[]> strip(new double[static_cast<std::size_t>(K) * kStrip]);
#if defined(__SSE2__)
    // A's elements converted once for all the strips, each twice over for
    // both lanes (new's storage is aligned for the pairs).
    std::unique_ptr<double[]> pairs(new double[static_cast<std::size_t>(M) * K * 2]);
    double* pair = pairs.get();
    for (int i = 0; i < M; ++i)
        for (int k = 0; k < K; ++k, pair += 2) _mm_store_pd(pair, _mm_set1_pd(static_cast<double>(Row(A, lda, i)[k])));
#endif
    for (int j = 0; j < N; j += kStrip) {
        const int width = std::min(kStrip, N - j);
        ConvertStrip(B, ldb, j, width, K, strip.get());
#if defined(__SSE2__)
        StripRowsPlain(pairs.get(), strip.get(), C, ldc, M, K, j, width);
#else
        StripRowsPlain(A, lda, strip.get(), C, ldc, M, K, j, width);
#endif
    }
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// ConvertStrip in lanes: a short strip's missing columns zero up to its last
// four-column sum; StripRowsAvx2 reads no further.
__attribute__((target("avx2"))) void ConvertStripAvx2(const float* B, int ldb, int j, int width, int K,
                                                      double* strip) {
    if (width == kStrip) {
        for (int k = 0; k < K; ++k) {
            const float* b = Row(B, ldb, k) + j;
            double* out = strip + static_cast<std::size_t>(k) * kStrip;
#pragma GCC unroll 12
            for (int g = 0; g < kStrip; g += 4) _mm256_storeu_pd(out + g, _mm256_cvtps_pd(_mm_loadu_ps(b + g)));
        }
        return;
    }
    const int lanes = (width + 3) & ~3;
    for (int k = 0; k < K; ++k) {
        const float* b = Row(B, ldb, k) + j;
        double* out = strip + static_cast<std::size_t>(k) * kStrip;
        int g = 0;
        for (; g + 4 <= width; g += 4) _mm256_storeu_pd(out + g, _mm256_cvtps_pd(_mm_loadu_ps(b + g)));
        for (; g < width; ++g) out[g] = static_cast<double>(b[g]);
        for (; g < lanes; ++g) out[g] = 0.0;
    }
}

// The rows of A as doubles (exact), converted once for all the strips.
__attribute__((target("avx2"))) void ConvertRowsAvx2(const float* A, int lda, int M, int K, double* out) {
    for (int i = 0; i < M; ++i, out += K) {
        const float* a = Row(A, lda, i);
        int k = 0;
        for (; k + 4 <= K; k += 4) _mm256_storeu_pd(out + k, _mm256_cvtps_pd(_mm_loadu_ps(a + k)));
        for (; k < K; ++k) out[k] = static_cast<double>(a[k]);
    }
}

// One k of a strip: the sums of a row of C take a[k] times row k.
template <int kVectors>
__attribute__((target("avx2,fma"), always_inline)) inline void AddStripProducts(__m256d (&sum)[kVectors],
                                                                                 const double* a, const double* b) {
    const __m256d ak = _mm256_broadcast_sd(a);
#pragma GCC unroll 12
    for (int g = 0; g < kVectors; ++g) sum[g] = _mm256_fmadd_pd(ak, _mm256_loadu_pd(b + 4 * g), sum[g]);
}

// A product of two floats is exact in double, so a fused multiply-add of it
// rounds once, as OpenCV's product and sum do: the same bits. Four k a step
// after the first K mod 4, each sum still taking its products in k order.
// kVectors sums of four columns cover the strip's width, so a short last
// strip costs its own columns only.
template <int kVectors>
__attribute__((target("avx2,fma"))) void StripRowsAvx2(const double* A, const double* strip, float* C, int ldc,
                                                       int M, int K, int j, int width) {
    for (int i = 0; i < M; ++i) {
        const double* a = A + static_cast<std::size_t>(i) * K;
        // Unrolled, so that the sums stay in registers.
        __m256d sum[kVectors];
#pragma GCC unroll 12
        for (__m256d& s : sum) s = _mm256_setzero_pd();
        const double* b = strip;
        int k = 0;
        for (; k < K % 4; ++k, b += kStrip) AddStripProducts(sum, a + k, b);
        for (; k < K; k += 4, b += 4 * kStrip) {
            AddStripProducts(sum, a + k, b);
            AddStripProducts(sum, a + k + 1, b + kStrip);
            AddStripProducts(sum, a + k + 2, b + 2 * kStrip);
            AddStripProducts(sum, a + k + 3, b + 3 * kStrip);
        }
        float* c = Row(C, ldc, i) + j;
        if (width == 4 * kVectors) {
#pragma GCC unroll 12
            for (int g = 0; g < kVectors; ++g) {
                const __m256d old = _mm256_cvtps_pd(_mm_loadu_ps(c + 4 * g));
                _mm_storeu_ps(c + 4 * g, _mm256_cvtpd_ps(_mm256_add_pd(sum[g], old)));
            }
            continue;
        }
        // A width short of the lanes: the sums through memory, so that no
        // column past it is touched.
        alignas(32) double total[4 * kVectors];
#pragma GCC unroll 12
        for (int g = 0; g < kVectors; ++g) _mm256_store_pd(total + 4 * g, sum[g]);
        int g = 0;
        for (; g + 4 <= width; g += 4) {
            const __m256d old = _mm256_cvtps_pd(_mm_loadu_ps(c + g));
            _mm_storeu_ps(c + g, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_load_pd(total + g), old)));
        }
        for (; g < width; ++g) c[g] = static_cast<float>(total[g] + static_cast<double>(c[g]));
    }
}

using StripRowsFunction = void (*)(const double*, const double*, float*, int, int, int, int, int);

// By the number of four-column sums a strip of that width needs.
constexpr StripRowsFunction kStripRowsAvx2[kStrip / 4 + 1] = {
    nullptr,           StripRowsAvx2<1>,  StripRowsAvx2<2>,  StripRowsAvx2<3>, StripRowsAvx2<4>,
    StripRowsAvx2<5>,  StripRowsAvx2<6>,  StripRowsAvx2<7>,  StripRowsAvx2<8>, StripRowsAvx2<9>,
    StripRowsAvx2<10>, StripRowsAvx2<11>, StripRowsAvx2<12>};

}  // namespace

void MultiplyAddAvx2(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    // Left unset: every element, and each strip's columns its sums read, is
    // written before it is read.
    std::unique_ptr<double[]> rows(new double[static_cast<std::size_t>(M) * K]);
    std::unique_ptr<double[]> strip(new double[static_cast<std::size_t>(K) * kStrip]);
    ConvertRowsAvx2(A, lda, M, K, rows.get());
    for (int j = 0; j < N; j += kStrip) {
        const int width = std::min(kStrip, N - j);
        ConvertStripAvx2(B, ldb, j, width, K, strip.get());
        kStripRowsAvx2[(width + 3) / 4](rows.get(), strip.get(), C, ldc, M, K, j, width);
    }
}

namespace {

// The four sums of one element are the four lanes; a product of two floats
// is exact in double, so the fused multiply-add rounds as the add alone.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d AddProductsOfFour(__m256d sums, __m256d a,
                                                                                     const float* b) {
    return _mm256_fmadd_pd(a, _mm256_cvtps_pd(_mm_loadu_ps(b)), sums);
}

__attribute__((target("avx2"), always_inline)) inline float FinishFourSums(__m256d sums, const float* a,
                                                                            const float* b, int k, int K, float c) {
    alignas(32) double s[4];
    _mm256_store_pd(s, sums);
    for (; k < K; ++k) s[0] += static_cast<double>(a[k]) * static_cast<double>(b[k]);
    return static_cast<float>(s[0] + s[1] + s[2] + s[3] + static_cast<double>(c));
}

}  // namespace

__attribute__((target("avx2,fma"))) void MultiplyAddTransposedAvx2(const float* A, int lda, const float* B, int ldb,
                                                                   float* C, int ldc, int M, int N, int K) {
    const int K4 = K & ~3;
    for (int i = 0; i < M; ++i) {
        const float* a = Row(A, lda, i);
        float* c = Row(C, ldc, i);
        int j = 0;
        // Eight elements, then four, at once share the reads of a.
        for (; j + 8 <= N; j += 8) {
            const float* b[8];
            __m256d s[8];
#pragma GCC unroll 8
            for (int e = 0; e < 8; ++e) {
                b[e] = Row(B, ldb, j + e);
                s[e] = _mm256_setzero_pd();
            }
            for (int k = 0; k < K4; k += 4) {
                const __m256d ak = _mm256_cvtps_pd(_mm_loadu_ps(a + k));
#pragma GCC unroll 8
                for (int e = 0; e < 8; ++e) s[e] = AddProductsOfFour(s[e], ak, b[e] + k);
            }
#pragma GCC unroll 8
            for (int e = 0; e < 8; ++e) c[j + e] = FinishFourSums(s[e], a, b[e], K4, K, c[j + e]);
        }
        for (; j + 4 <= N; j += 4) {
            const float* b0 = Row(B, ldb, j);
            const float* b1 = Row(B, ldb, j + 1);
            const float* b2 = Row(B, ldb, j + 2);
            const float* b3 = Row(B, ldb, j + 3);
            __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
            for (int k = 0; k < K4; k += 4) {
                const __m256d ak = _mm256_cvtps_pd(_mm_loadu_ps(a + k));
                s0 = AddProductsOfFour(s0, ak, b0 + k);
                s1 = AddProductsOfFour(s1, ak, b1 + k);
                s2 = AddProductsOfFour(s2, ak, b2 + k);
                s3 = AddProductsOfFour(s3, ak, b3 + k);
            }
            c[j] = FinishFourSums(s0, a, b0, K4, K, c[j]);
            c[j + 1] = FinishFourSums(s1, a, b1, K4, K, c[j + 1]);
            c[j + 2] = FinishFourSums(s2, a, b2, K4, K, c[j + 2]);
            c[j + 3] = FinishFourSums(s3, a, b3, K4, K, c[j + 3]);
        }
        for (; j < N; ++j) {
            const float* b = Row(B, ldb, j);
            __m256d s = _mm256_setzero_pd();
            for (int k = 0; k < K4; k += 4) s = AddProductsOfFour(s, _mm256_cvtps_pd(_mm_loadu_ps(a + k)), b + k);
            c[j] = FinishFourSums(s, a, b, K4, K, c[j]);
        }
    }
}

#else

void MultiplyAddTransposedAvx2(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N,
                               int K) {
    MultiplyAddTransposedPlain(A, lda, B, ldb, C, ldc, M, N, K);
}

void MultiplyAddAvx2(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    MultiplyAddPlain(A, lda, B, ldb, C, ldc, M, N, K);
}

#endif

void MultiplyAdd(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2))
        MultiplyAddAvx2(A, lda, B, ldb, C, ldc, M, N, K);
    else
        MultiplyAddPlain(A, lda, B, ldb, C, ldc, M, N, K);
}

void MultiplyAddTransposed(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2))
        MultiplyAddTransposedAvx2(A, lda, B, ldb, C, ldc, M, N, K);
    else
        MultiplyAddTransposedPlain(A, lda, B, ldb, C, ldc, M, N, K);
}

}  // namespace double_sum_product
