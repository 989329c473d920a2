/*
 * Tests OPCV_cblas_sgemm in two ways: against a plain triple loop within a tolerance, and against
 * cv::gemm bit for bit. The bitwise tests use operands built so that a change in the order or
 * precision of the additions alters the result. They run at the plain and AVX2 levels, and a
 * second fixture compares the AVX2 copies of the double sums with the plain ones directly. C is
 * compared with its stride padding, so writes past a row's end count as errors too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "testkit/simd_levels.h"
#include "cvbridge/cvbridge_exports.h"
#include "double_sum_product.h"

namespace {

// Marks the padding of C. With operands within 2 and K = 5 the results stay below about 31 in
// size, so no computed element can be mistaken for it.
constexpr float kSentinel = -777.0f;

// Element (r, c) of a stored matrix under the given order.
float& At(std::vector<float>& m, int order, int ld, int r, int c)
{
    // ld counts elements: it separates rows in row-major order and columns in column-major order.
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
            // Summing in double keeps the reference's own rounding far below the tolerance used by
            // the caller.
            double sum = 0;
            for (int k = 0; k < K; ++k) {
                // A transposed operand is read with its indices swapped, so the stored data need
                // not be rearranged.
                const float a = ta ? At(A, order, lda, k, i) : At(A, order, lda, i, k);
                const float b = tb ? At(B, order, ldb, j, k) : At(B, order, ldb, k, j);
                sum += double(a) * b;
            }
            // A reference into C: the old value is read for the beta term before the result
            // replaces it.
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
    // Three different sizes, so swapping two of them gives a wrong shape or wrong sums.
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
                // The leading dimension covers a stored row in row-major order and a stored column
                // in column-major order. For A without transposition that is K + 2 = 7 or M + 2 =
                // 5.
                const int lda = (row ? aCols : aRows) + 2;
                const int ldb = (row ? bCols : bRows) + 2;
                const int ldc = (row ? N : M) + 2;
                const auto A = Random(rng, size_t(lda) * (row ? aRows : aCols));
                const auto B = Random(rng, size_t(ldb) * (row ? bRows : bCols));
                // The whole buffer gets the sentinel first and the loop then overwrites the M x N
                // elements, which leaves it in the padding alone.
                std::vector<float> C(size_t(ldc) * (row ? M : N), kSentinel);
                for (int i = 0; i < M; ++i)
                    for (int j = 0; j < N; ++j)
                        At(C, order, ldc, i, j) = float(i - j) * 0.25f;
                auto expected = C;
                ReferenceSgemm(order, ta, tb, M, N, K, 1.5f, A, lda, B, ldb, -0.5f, expected, ldc);
                OPCV_cblas_sgemm(order, ta ? CvbridgeTrans : CvbridgeNoTrans, tb ? CvbridgeTrans : CvbridgeNoTrans, M,
                                 N, K, 1.5f, A.data(), lda, B.data(), ldb, -0.5f, C.data(), ldc);
                // Padding must be untouched exactly, while elements get a tolerance, as the tested
                // code may round its sums differently from the reference.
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
    // 2 x 3 x 4 + 1 x 5 = 29, exact in float, so plain equality is enough.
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
    // Without the transposition this would be 2, the second number stored in A.
    EXPECT_EQ(C[1], 3.0f);
    EXPECT_EQ(C[2], 2.0f);
    EXPECT_EQ(C[3], 4.0f);
}

TEST(Sgemm, BetaZeroIgnoresOldC)
{
    const float A[2] = {1, 2};
    const float B[2] = {3, 4};
    // Zero times NaN is NaN, so the sum 1 x 3 + 2 x 4 = 11 comes out only if beta 0 drops the old
    // value instead of multiplying it.
    float C[1] = {std::numeric_limits<float>::quiet_NaN()};
    OPCV_cblas_sgemm(CvbridgeRowMajor, CvbridgeNoTrans, CvbridgeNoTrans, 1, 1, 2, 1.0f, A, 2, B, 1, 0.0f, C, 1);
    EXPECT_EQ(C[0], 11.0f);
}

TEST(Sgemm, UnusableArgumentsLeaveCUntouched)
{
    const std::vector<float> A(16, 1.0f), B(16, 1.0f);
    // The function returns no status, so an unchanged C is the sign of a refusal. The values would
    // show a run: with K = 2 and operands of ones, an element would go from -777 to -775.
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
        // A fresh buffer per case keeps one case from hiding another. For the null C case it is
        // not passed at all, and the point is that the call returns.
        std::vector<float> C(16, kSentinel);
        OPCV_cblas_sgemm(c.order, CvbridgeNoTrans, CvbridgeNoTrans, c.M, c.N, c.K, 1.0f,
                         c.nullA ? nullptr : A.data(), c.lda, c.nullB ? nullptr : B.data(), c.ldb, 1.0f,
                         c.nullC ? nullptr : C.data(), c.ldc);
        EXPECT_EQ(C, std::vector<float>(16, kSentinel)) << c.what;
    }
}

namespace {

// Values between -1 and 1 down to a few binary orders below.
std::vector<float> Small(std::mt19937& rng, size_t n)
{
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-3, 0);
    std::vector<float> v(n);
    for (auto& x : v)
        x = std::ldexp(mantissa(rng), exponent(rng));
    return v;
}

// One row-major product with strides in elements. When transB is set, B is stored as N rows of K,
// otherwise as K rows of N, and bRows gives that row count for sizing the buffer.
struct ProductCase {
    bool transB;
    int M, N, K, lda, ldb, ldc;
    int bRows() const { return transB ? N : K; }
};

// Small operands whose first and last products cancel at about 2^50: the
// terms between them lose their low bits to that partial sum, so any other
// order or grouping of the additions (C added first, other split sums, a
// float sum, a fused multiply-add) shows in the rounded result.
void Cancelling(std::mt19937& rng, const ProductCase& p, std::vector<float>& A, std::vector<float>& B)
{
    // The random fill covers the stride padding too, so reading past a row's end brings in
    // plausible but wrong numbers.
    A = Small(rng, size_t(p.M) * p.lda);
    B = Small(rng, size_t(p.bRows()) * p.ldb);
    // With K = 1 the first and last products are the same element and there is nothing to cancel.
    if (p.K < 2)
        return;
    // Factors of 2^24 to 2^25 make products of about 2^48 to 2^50, where neighbouring doubles are
    // 1/16 to 1/8 apart. Smaller bits of the terms added in between are rounded away.
    std::uniform_real_distribution<float> big(0.5f, 1.0f);
    for (int i = 0; i < p.M; ++i)
        A[size_t(i) * p.lda] = A[size_t(i) * p.lda + p.K - 1] = std::ldexp(big(rng), 25);
    // A holds the same large value at both ends of a row, so negating the last factor of B makes
    // the two large products cancel exactly.
    for (int j = 0; j < p.N; ++j) {
        float& first = p.transB ? B[size_t(j) * p.ldb] : B[j];
        float& last = p.transB ? B[size_t(j) * p.ldb + p.K - 1] : B[size_t(p.K - 1) * p.ldb + j];
        first = std::ldexp(big(rng), 25);
        last = -first;
    }
}

// The orientation networks' layers, strides wider than the rows, odd sizes
// for the AVX2 copies' tails, and shapes OpenCV runs another way (BLAS from
// 100 rows, blocks of k, tiny and one-column products).
const ProductCase kProductCases[] = {
    {false, 12, 1701, 9, 9, 1701, 1701}, {false, 24, 451, 108, 108, 451, 451}, {false, 3, 37, 8, 11, 40, 45},
    {false, 99, 40, 30, 30, 40, 40},     {false, 1, 8, 8, 8, 8, 8},            {false, 5, 33, 700, 700, 33, 33},
    {false, 2, 1000, 2000, 2000, 1000, 1000}, {false, 100, 40, 30, 30, 40, 40}, {false, 4, 4, 4, 4, 4, 4},
    {false, 3, 4, 4, 4, 4, 4},           {false, 7, 1, 30, 30, 1, 1},          {false, 6, 9, 1, 1, 9, 9},
    {false, 5, 45, 11, 11, 45, 45},      {false, 16, 1701, 9, 9, 1701, 1701},  {false, 32, 451, 144, 144, 451, 451},
    {true, 1, 128, 4032, 4032, 4032, 128},
    {true, 3, 96, 3024, 3024, 3024, 96}, {true, 6, 25, 96, 96, 96, 25},        {true, 2, 13, 1023, 1030, 1025, 20},
    {true, 64, 300, 130, 130, 130, 300}, {true, 1, 8, 9, 9, 9, 8},             {true, 5, 512, 11, 11, 11, 512},
    {true, 65, 300, 130, 130, 130, 300}, {true, 3, 600, 50, 50, 50, 600},      {true, 3, 4, 40, 40, 40, 4},
};

// C is taken by value: the result is built in the copy and the caller's C stays available as the
// start value for the tested call.
std::vector<float> OpenCvProduct(const ProductCase& p, const std::vector<float>& A, const std::vector<float>& B,
                                 std::vector<float> C)
{
    // The Mat only wraps the vector, with its step in bytes. The const_cast serves the
    // constructor, and gemm reads this operand without writing it.
    const cv::Mat a(p.M, p.K, CV_32F, const_cast<float*>(A.data()), size_t(p.lda) * sizeof(float));
    const cv::Mat b(p.bRows(), p.transB ? p.K : p.N, CV_32F, const_cast<float*>(B.data()),
                    size_t(p.ldb) * sizeof(float));
    cv::Mat c(p.M, p.N, CV_32F, C.data(), size_t(p.ldc) * sizeof(float));
    cv::Mat product;
    cv::gemm(a, b, 1.0, c, 1.0, product, p.transB ? cv::GEMM_2_T : 0);
    // Sizes and types match, so the copy lands in C's own storage through the wrapper and leaves
    // the stride padding as it was. The caller compares that padding as well.
    product.copyTo(c);
    return C;
}

// Comparing bytes tells 0 from -0 and lets equal NaNs match, which == on floats would not do.
// Differences are counted, so a bad product gives one failure and not thousands.
void ExpectSameBits(const std::vector<float>& want, const std::vector<float>& got, const char* what)
{
    ASSERT_EQ(want.size(), got.size());
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i)
        differ += std::memcmp(&want[i], &got[i], sizeof(float)) != 0;
    EXPECT_EQ(0u, differ) << what;
}

std::string Describe(const ProductCase& p)
{
    return std::to_string(p.M) + " x " + std::to_string(p.K) + " by " + (p.transB ? "transposed " : "") +
           std::to_string(p.K) + " x " + std::to_string(p.N);
}

}  // namespace

// The networks' products must give OpenCV's bits, at each level.
class SgemmAtLevel : public testkit::AtSimdLevel {};

TEST_P(SgemmAtLevel, ProductsGiveOpenCvBits)
{
    std::mt19937 rng(31);
    for (const ProductCase& p : kProductCases) {
        SCOPED_TRACE(Describe(p));
        std::vector<float> A, B;
        // Draws from the generator follow the order of the case table, so inserting a case changes
        // the operands of those after it.
        Cancelling(rng, p, A, B);
        const std::vector<float> C = Small(rng, size_t(p.M) * p.ldc);
        const std::vector<float> want = OpenCvProduct(p, A, B, C);
        // Both sides start from the same C, since alpha and beta are 1 and the old values enter
        // the sum.
        std::vector<float> got = C;
        OPCV_cblas_sgemm(CvbridgeRowMajor, CvbridgeNoTrans, p.transB ? CvbridgeTrans : CvbridgeNoTrans, p.M, p.N, p.K,
                         1.0f, A.data(), p.lda, B.data(), p.ldb, 1.0f, got.data(), p.ldc);
        ExpectSameBits(want, got, rowcode::SimdLevelName(GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SgemmAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// Each level's copy of each double sum against the plain copy.
class DoubleSumAtLevel : public testkit::AtSimdLevel {
protected:
    // One product of random operands at this level and at the plain one.
    void ExpectPlainBits(std::mt19937& rng, const ProductCase& p)
    {
        using namespace double_sum_product;
        SCOPED_TRACE(Describe(p));
        std::vector<float> A, B;
        Cancelling(rng, p, A, B);
        const std::vector<float> C = Small(rng, size_t(p.M) * p.ldc);
        // Each run works on its own copy of C, so it does not matter which of the two runs in the
        // final comparison comes first.
        const auto multiply = [&] {
            std::vector<float> c = C;
            (p.transB ? MultiplyAddTransposed : MultiplyAdd)(A.data(), p.lda, B.data(), p.ldb, c.data(), p.ldc, p.M,
                                                             p.N, p.K);
            return c;
        };
        ExpectSameBits(testkit::AtPlainLevel(multiply), multiply(), rowcode::SimdLevelName(GetParam()));
    }
};

TEST_P(DoubleSumAtLevel, CopiesAgreeWithThePlainOne)
{
    using namespace double_sum_product;
    std::mt19937 rng(32);
    for (const ProductCase& p : kProductCases) {
        // Shapes for which the predicate says the double sum does not match OpenCV's product are
        // left out; the product test above still covers them through the export.
        if (!(p.transB ? MatchesOpenCvGemmTransposed(p.M, p.N, p.K) : MatchesOpenCvGemm(p.M, p.N, p.K)))
            continue;
        ExpectPlainBits(rng, p);
    }
}

// Products as wide as one or two strips and a part of one: every width a
// last strip can have, full or short of its last four columns.
TEST_P(DoubleSumAtLevel, EveryLastStripWidthAgreesWithThePlainOne)
{
    // Strides of N + 1 and N + 2 leave one spare column in B and two in C, so a last strip that
    // writes too far changes compared padding.
    std::mt19937 rng(34);
    for (int N = 8; N <= 100; ++N) ExpectPlainBits(rng, ProductCase{false, 3, N, 9, 9, N + 1, N + 2});
}

// The plain level is left out because it would be compared with itself.
INSTANTIATE_TEST_SUITE_P(Levels, DoubleSumAtLevel, testkit::SimdLevels({rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// C overlapping an operand goes the way OpenCV goes: product first, then C.
TEST(Sgemm, ProductIntoItsOwnOperandReadsTheOperandFirst)
{
    std::mt19937 rng(33);
    const int M = 8, N = 8, K = 8;
    std::vector<float> A = Random(rng, M * K), B = Random(rng, K * N);
    // B is passed as operand and again as C, but C is copied on the way in, so the expected result
    // comes from an operand that is not overwritten.
    const std::vector<float> want = OpenCvProduct({false, M, N, K, K, N, N}, A, B, B);
    // Here B really is both input and output. Storing the first finished row early would change
    // values that the later rows still have to read.
    OPCV_cblas_sgemm(CvbridgeRowMajor, CvbridgeNoTrans, CvbridgeNoTrans, M, N, K, 1.0f, A.data(), K, B.data(), N, 1.0f,
                     B.data(), N);
    ExpectSameBits(want, B, "C is B");
}
