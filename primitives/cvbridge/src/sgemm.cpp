// Single-precision general matrix product with CBLAS conventions.
#include <cstddef>
#include <limits>

#include <opencv2/core.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "double_sum_product.h"
#include "tools.h"

namespace {

// Wraps a rows x cols float matrix whose rows lie ld elements apart.
bool WrapFloat(const float* data, int rows, int cols, int ld, cv::Mat& out)
{
    if (cols < 1 || ld < cols || int64_t(ld) * 4 > std::numeric_limits<int>::max())
        return false;
    cv::Mat whole;
    if (Tools::CreateImageMat(data, ld * 4, rows, CV_32FC1, whole) != kNoErr)
        return false;
    return Tools::CutImageMat(whole, cv::Rect(0, 0, cols, rows), out) == kNoErr;
}

// The product goes to a matrix of its own first, so C is never read and
// written by one pass, and C is touched only once the product exists.
void Multiply(const cv::Mat& first, const cv::Mat& second, float alpha, float beta, cv::Mat& c, int flags)
{
    cv::Mat product;
    cv::gemm(first, second, alpha, c, beta, product, flags);
    if (product.size() == c.size() && product.type() == c.type())
        product.copyTo(c);
}

bool Overlap(const float* a, std::size_t aCount, const float* b, std::size_t bCount)
{
    return a < b + bCount && b < a + aCount;
}

// A B or A B^T with alpha and beta 1 (the orientation networks' layers) in
// the shapes where OpenCV sums in double in a known order: that sum,
// without OpenCV's scalar loops, written straight into C.
bool MultiplyAddLikeOpenCv(bool transB, int M, int N, int K, float alpha, const float* A, int lda, const float* B,
                           int ldb, float beta, float* C, int ldc)
{
    using namespace double_sum_product;
    if (alpha != 1.0f || beta != 1.0f || !(transB ? MatchesOpenCvGemmTransposed(M, N, K) : MatchesOpenCvGemm(M, N, K)))
        return false;
    const std::size_t cCount = std::size_t(M - 1) * ldc + N;
    const std::size_t bCount = transB ? std::size_t(N - 1) * ldb + K : std::size_t(K - 1) * ldb + N;
    if (Overlap(C, cCount, A, std::size_t(M - 1) * lda + K) || Overlap(C, cCount, B, bCount))
        return false;
    (transB ? MultiplyAddTransposed : MultiplyAdd)(A, lda, B, ldb, C, ldc, M, N, K);
    return true;
}

void Sgemm(int order, int transA, int transB, int M, int N, int K, float alpha, const float* A, int lda,
           const float* B, int ldb, float beta, float* C, int ldc)
{
    if (A == nullptr || B == nullptr || C == nullptr || M < 1 || N < 1 || K < 1)
        return;
    const bool ta = transA != CvbridgeNoTrans;
    const bool tb = transB != CvbridgeNoTrans;
    cv::Mat a, b, c;
    if (order == CvbridgeRowMajor) {
        if (!WrapFloat(A, ta ? K : M, ta ? M : K, lda, a) || !WrapFloat(B, tb ? N : K, tb ? K : N, ldb, b) ||
            !WrapFloat(C, M, N, ldc, c))
            return;
        if (!ta && MultiplyAddLikeOpenCv(tb, M, N, K, alpha, A, lda, B, ldb, beta, C, ldc))
            return;
        Multiply(a, b, alpha, beta, c, (ta ? cv::GEMM_1_T : 0) | (tb ? cv::GEMM_2_T : 0));
        return;
    }
    // Column-major storage read row-major is the transpose: C' = op(B)' op(A)'.
    if (!WrapFloat(A, ta ? M : K, ta ? K : M, lda, a) || !WrapFloat(B, tb ? K : N, tb ? N : K, ldb, b) ||
        !WrapFloat(C, N, M, ldc, c))
        return;
    Multiply(b, a, alpha, beta, c, (tb ? cv::GEMM_1_T : 0) | (ta ? cv::GEMM_2_T : 0));
}

}  // namespace

extern "C" void OPCV_cblas_sgemm(int order, int transA, int transB, int M, int N, int K, float alpha, const float* A,
                                 int lda, const float* B, int ldb, float beta, float* C, int ldc)
{
    try {
        Sgemm(order, transA, transB, M, N, K, alpha, A, lda, B, ldb, beta, C, ldc);
    } catch (...) {
        // No result to report: C is left as the failure found it.
    }
}
