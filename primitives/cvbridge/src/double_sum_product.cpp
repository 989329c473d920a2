#include "double_sum_product.h"

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Tone/row_code.h"

namespace double_sum_product {
namespace {

// OpenCV passes products of this many rows of A and more to BLAS.
constexpr int kBlasRows = 100;
// Below these, OpenCV's unrolled tiny products and its one-column loop
// (a transposed one with split sums) take over.
constexpr int kMinColumns = 8;
constexpr int kMinDepth = 8;

const float* Row(const float* m, int ld, int r) { return m + static_cast<std::ptrdiff_t>(r) * ld; }
float* Row(float* m, int ld, int r) { return m + static_cast<std::ptrdiff_t>(r) * ld; }

// One element: the products are exact in double, the sum is not, so k
// stays ascending; the first addend is 0.0 as in OpenCV.
double DotInDouble(const float* a, const float* B, int ldb, int j, int K) {
    double s = 0.0;
    for (int k = 0; k < K; ++k) s += static_cast<double>(a[k]) * static_cast<double>(Row(B, ldb, k)[j]);
    return s;
}

}  // namespace

bool MatchesOpenCvGemm(int M, int N, int K) { return M >= 1 && M < kBlasRows && N >= kMinColumns && K >= kMinDepth; }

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

#else

void MultiplyAddAvx2(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    MultiplyAddPlain(A, lda, B, ldb, C, ldc, M, N, K);
}

#endif

void MultiplyAdd(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K) {
    if (kezttone::ActiveRowCode() == kezttone::RowCode::kAvx2)
        MultiplyAddAvx2(A, lda, B, ldb, C, ldc, M, N, K);
    else
        MultiplyAddPlain(A, lda, B, ldb, C, ldc, M, N, K);
}

}  // namespace double_sum_product
