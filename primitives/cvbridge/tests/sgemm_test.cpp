#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "cvbridge/cvbridge_exports.h"

namespace {

constexpr float kSentinel = -777.0f;

// Element (r, c) of a stored matrix under the given order.
float& At(std::vector<float>& m, int order, int ld, int r, int c)
{
    return order == CvbridgeRowMajor ? m[size_t(r) * ld + c] : m[size_t(c) * ld + r];
}

float At(const std::vector<float>& m, int order, int ld, int r, int c)
{
    return order == CvbridgeRowMajor ? m[size_t(r) * ld + c] : m[size_t(c) * ld + r];
}

// The plain triple loop of the published definition.
void ReferenceSgemm(int order, bool ta, bool tb, int M, int N, int K, float alpha, const std::vector<float>& A,
                    int lda, const std::vector<float>& B, int ldb, float beta, std::vector<float>& C, int ldc)
{
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j) {
            double sum = 0;
            for (int k = 0; k < K; ++k) {
                const float a = ta ? At(A, order, lda, k, i) : At(A, order, lda, i, k);
                const float b = tb ? At(B, order, ldb, j, k) : At(B, order, ldb, k, j);
                sum += double(a) * b;
            }
            float& c = At(C, order, ldc, i, j);
            c = static_cast<float>(alpha * sum + beta * c);
        }
}

std::vector<float> Random(std::mt19937& rng, size_t n)
{
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

}  // namespace

TEST(Sgemm, EveryOrderAndTransposeAgainstTripleLoop)
{
    const int M = 3, N = 4, K = 5;
    std::mt19937 rng(8);
    for (int order : {CvbridgeRowMajor, CvbridgeColMajor}) {
        for (bool ta : {false, true}) {
            for (bool tb : {false, true}) {
                SCOPED_TRACE(testing::Message() << "order " << order << " transA " << ta << " transB " << tb);
                // Stored shapes, with leading dimensions two larger than needed.
                const int aRows = ta ? K : M, aCols = ta ? M : K;
                const int bRows = tb ? N : K, bCols = tb ? K : N;
                const bool row = order == CvbridgeRowMajor;
                const int lda = (row ? aCols : aRows) + 2;
                const int ldb = (row ? bCols : bRows) + 2;
                const int ldc = (row ? N : M) + 2;
                const auto A = Random(rng, size_t(lda) * (row ? aRows : aCols));
                const auto B = Random(rng, size_t(ldb) * (row ? bRows : bCols));
                std::vector<float> C(size_t(ldc) * (row ? M : N), kSentinel);
                for (int i = 0; i < M; ++i)
                    for (int j = 0; j < N; ++j)
                        At(C, order, ldc, i, j) = float(i - j) * 0.25f;
                auto expected = C;
                ReferenceSgemm(order, ta, tb, M, N, K, 1.5f, A, lda, B, ldb, -0.5f, expected, ldc);
                OPCV_cblas_sgemm(order, ta ? CvbridgeTrans : CvbridgeNoTrans, tb ? CvbridgeTrans : CvbridgeNoTrans, M,
                                 N, K, 1.5f, A.data(), lda, B.data(), ldb, -0.5f, C.data(), ldc);
                for (size_t i = 0; i < C.size(); ++i) {
                    if (expected[i] == kSentinel)
                        ASSERT_EQ(C[i], kSentinel) << "padding written at " << i;
                    else
                        ASSERT_NEAR(C[i], expected[i], 1e-4) << i;
                }
            }
        }
    }
}

TEST(Sgemm, SingleElement)
{
    const float a = 3, b = 4;
    float c = 5;
    OPCV_cblas_sgemm(CvbridgeRowMajor, CvbridgeNoTrans, CvbridgeNoTrans, 1, 1, 1, 2.0f, &a, 1, &b, 1, 1.0f, &c, 1);
    EXPECT_EQ(c, 29.0f);
}

TEST(Sgemm, UnknownCodesMeanColumnMajorAndTransposed)
{
    // A = [1 2; 3 4] stored row by row; read column-major and transposed it is A again.
    const float A[4] = {1, 2, 3, 4};
    const float I[4] = {1, 0, 0, 1};
    float C[4] = {};
    OPCV_cblas_sgemm(0, 0, CvbridgeNoTrans, 2, 2, 2, 1.0f, A, 2, I, 2, 0.0f, C, 2);
    // Column-major C holding A: C[0] = a00, C[1] = a10.
    EXPECT_EQ(C[0], 1.0f);
    EXPECT_EQ(C[1], 3.0f);
    EXPECT_EQ(C[2], 2.0f);
    EXPECT_EQ(C[3], 4.0f);
}

TEST(Sgemm, BetaZeroIgnoresOldC)
{
    const float A[2] = {1, 2};
    const float B[2] = {3, 4};
    float C[1] = {std::numeric_limits<float>::quiet_NaN()};
    OPCV_cblas_sgemm(CvbridgeRowMajor, CvbridgeNoTrans, CvbridgeNoTrans, 1, 1, 2, 1.0f, A, 2, B, 1, 0.0f, C, 1);
    EXPECT_EQ(C[0], 11.0f);
}

TEST(Sgemm, UnusableArgumentsLeaveCUntouched)
{
    const std::vector<float> A(16, 1.0f), B(16, 1.0f);
    const struct {
        const char* what;
        int order, M, N, K, lda, ldb, ldc;
        bool nullA, nullB, nullC;
    } cases[] = {
        {"null A", CvbridgeRowMajor, 2, 2, 2, 2, 2, 2, true, false, false},
        {"null B", CvbridgeRowMajor, 2, 2, 2, 2, 2, 2, false, true, false},
        {"null C", CvbridgeRowMajor, 2, 2, 2, 2, 2, 2, false, false, true},
        {"row-major lda < K", CvbridgeRowMajor, 2, 2, 3, 2, 2, 2, false, false, false},
        {"row-major ldb < N", CvbridgeRowMajor, 2, 3, 2, 2, 2, 3, false, false, false},
        {"row-major ldc < N", CvbridgeRowMajor, 2, 3, 2, 2, 3, 2, false, false, false},
        {"column-major lda < M", CvbridgeColMajor, 3, 2, 2, 2, 2, 3, false, false, false},
        {"column-major ldc < M", CvbridgeColMajor, 3, 2, 2, 3, 2, 2, false, false, false},
        {"M zero", CvbridgeRowMajor, 0, 2, 2, 2, 2, 2, false, false, false},
        {"negative K", CvbridgeRowMajor, 2, 2, -1, 2, 2, 2, false, false, false},
    };
    for (const auto& c : cases) {
        std::vector<float> C(16, kSentinel);
        OPCV_cblas_sgemm(c.order, CvbridgeNoTrans, CvbridgeNoTrans, c.M, c.N, c.K, 1.0f,
                         c.nullA ? nullptr : A.data(), c.lda, c.nullB ? nullptr : B.data(), c.ldb, 1.0f,
                         c.nullC ? nullptr : C.data(), c.ldc);
        EXPECT_EQ(C, std::vector<float>(16, kSentinel)) << c.what;
    }
}
