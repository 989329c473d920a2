#include "double_sum_product.h"

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

// One element: the products are exact in double, the sum is not, so k
// stays ascending; the first addend is 0.0 as in OpenCV.
double DotInDouble(const float* a, const float* B, int ldb, int j, int K) {
    double s = 0.0;
    for (int k = 0; k < K; ++k) s += static_cast<double>(a[k]) * static_cast<double>(Row(B, ldb, k)[j]);
    return s;
}

// One element of A B^T from its two rows: four sums of k mod 4, the rest
// of k into the first, then the four added in order.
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

}  // namespace

bool MatchesOpenCvGemm(int M, int N, int K) { return M >= 1 && M < kBlasRows && N >= kMinColumns && K >= kMinDepth; }

bool MatchesOpenCvGemmTransposed(int M, int N, int K) {
    return M >= 1 && M <= kMaxTransposedRows && N >= kMinColumns && N <= kMaxTransposedColumns && K >= kMinDepth;
}

void MultiplyAddTransposedPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N,
                                int K) {
    for (int i = 0; i < M; ++i) {
        float* c = Row(C, ldc, i);
        for (int j = 0; j < N; ++j)
            c[j] = static_cast<float>(FourSumDot(Row(A, lda, i), Row(B, ldb, j), K) + static_cast<double>(c[j]));
    }
}

void MultiplyAddPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    for (int i = 0; i < M; ++i) {
        const float* a = Row(A, lda, i);
        float* c = Row(C, ldc, i);
        for (int j = 0; j < N; ++j) c[j] = static_cast<float>(DotInDouble(a, B, ldb, j, K) + static_cast<double>(c[j]));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// Columns j .. j + 4 * kGroups - 1 of every row: the strip of B they read
// stays in the first-level cache while the rows of A pass over it.
template <int kGroups>
__attribute__((target("avx2"), always_inline)) inline void Strip(const float* A, int lda, const float* B, int ldb,
                                                                  float* C, int ldc, int M, int K, int j) {
    for (int i = 0; i < M; ++i) {
        const float* a = Row(A, lda, i);
        __m256d sum[kGroups];
        for (int g = 0; g < kGroups; ++g) sum[g] = _mm256_setzero_pd();
        const float* b = B + j;
        for (int k = 0; k < K; ++k, b += ldb) {
            const __m256d ak = _mm256_set1_pd(static_cast<double>(a[k]));
            for (int g = 0; g < kGroups; ++g)
                sum[g] = _mm256_add_pd(sum[g], _mm256_mul_pd(ak, _mm256_cvtps_pd(_mm_loadu_ps(b + 4 * g))));
        }
        float* c = Row(C, ldc, i) + j;
        for (int g = 0; g < kGroups; ++g) {
            const __m256d total = _mm256_add_pd(sum[g], _mm256_cvtps_pd(_mm_loadu_ps(c + 4 * g)));
            _mm_storeu_ps(c + 4 * g, _mm256_cvtpd_ps(total));
        }
    }
}

}  // namespace

__attribute__((target("avx2"))) void MultiplyAddAvx2(const float* A, int lda, const float* B, int ldb, float* C,
                                                     int ldc, int M, int N, int K) {
    int j = 0;
    for (; j + 32 <= N; j += 32) Strip<8>(A, lda, B, ldb, C, ldc, M, K, j);
    for (; j + 4 <= N; j += 4) Strip<1>(A, lda, B, ldb, C, ldc, M, K, j);
    for (; j < N; ++j)
        for (int i = 0; i < M; ++i) {
            float& c = Row(C, ldc, i)[j];
            c = static_cast<float>(DotInDouble(Row(A, lda, i), B, ldb, j, K) + static_cast<double>(c));
        }
}

namespace {

// The four sums of one element are the four lanes.
__attribute__((target("avx2"), always_inline)) inline __m256d ProductsOfFour(const float* a, const float* b) {
    return _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(a)), _mm256_cvtps_pd(_mm_loadu_ps(b)));
}

__attribute__((target("avx2"), always_inline)) inline float FinishFourSums(__m256d sums, const float* a,
                                                                            const float* b, int k, int K, float c) {
    alignas(32) double s[4];
    _mm256_store_pd(s, sums);
    for (; k < K; ++k) s[0] += static_cast<double>(a[k]) * static_cast<double>(b[k]);
    return static_cast<float>(s[0] + s[1] + s[2] + s[3] + static_cast<double>(c));
}

}  // namespace

__attribute__((target("avx2"))) void MultiplyAddTransposedAvx2(const float* A, int lda, const float* B, int ldb,
                                                               float* C, int ldc, int M, int N, int K) {
    const int K4 = K & ~3;
    for (int i = 0; i < M; ++i) {
        const float* a = Row(A, lda, i);
        float* c = Row(C, ldc, i);
        int j = 0;
        // Four elements at once share the reads of a.
        for (; j + 4 <= N; j += 4) {
            const float* b0 = Row(B, ldb, j);
            const float* b1 = Row(B, ldb, j + 1);
            const float* b2 = Row(B, ldb, j + 2);
            const float* b3 = Row(B, ldb, j + 3);
            __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
            for (int k = 0; k < K4; k += 4) {
                s0 = _mm256_add_pd(s0, ProductsOfFour(a + k, b0 + k));
                s1 = _mm256_add_pd(s1, ProductsOfFour(a + k, b1 + k));
                s2 = _mm256_add_pd(s2, ProductsOfFour(a + k, b2 + k));
                s3 = _mm256_add_pd(s3, ProductsOfFour(a + k, b3 + k));
            }
            c[j] = FinishFourSums(s0, a, b0, K4, K, c[j]);
            c[j + 1] = FinishFourSums(s1, a, b1, K4, K, c[j + 1]);
            c[j + 2] = FinishFourSums(s2, a, b2, K4, K, c[j + 2]);
            c[j + 3] = FinishFourSums(s3, a, b3, K4, K, c[j + 3]);
        }
        for (; j < N; ++j) {
            const float* b = Row(B, ldb, j);
            __m256d s = _mm256_setzero_pd();
            for (int k = 0; k < K4; k += 4) s = _mm256_add_pd(s, ProductsOfFour(a + k, b + k));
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
