// C += A B and C += A B^T for row-major float matrices with the arithmetic
// of OpenCV 4's own gemm (alpha and beta 1) in the shapes where it uses the
// loops below: each element summed in double and rounded once. A B sums
// over k ascending from 0; A B^T keeps four sums, of k = 0, 1, 2, 3 mod 4,
// adds the last K mod 4 products to the first and then the four in order.
// The AVX2 copies run the same operations in the same order on lanes (four
// elements, or the four sums of one), so both copies give the same bits; a
// fused multiply-add there rounds as the separate product and sum do, since
// the product of two floats is exact in double. A B takes B in strips of
// columns converted to double once for all the rows of A.
#pragma once

namespace double_sum_product {

// Whether OpenCV 4's gemm runs the k-ascending double sum for an M x K by
// K x N product: from 100 rows of A it hands the product to BLAS, and very
// small products have unrolled paths and a transposed loop of their own.
bool MatchesOpenCvGemm(int M, int N, int K);

// C (M x N) += A (M x K) B (K x N); lda, ldb, ldc in elements. C must not
// overlap A or B.
void MultiplyAdd(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K);

// Whether OpenCV 4's gemm runs the four-sum loop for A (M x K) B^T
// (B stored N x K): past 64 rows or wide outputs it sums in blocks.
bool MatchesOpenCvGemmTransposed(int M, int N, int K);

// C (M x N) += A (M x K) B^T, B stored N x K. C must not overlap A or B.
void MultiplyAddTransposed(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K);

// The two copies of each, for tests.
void MultiplyAddPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K);
void MultiplyAddAvx2(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K);
void MultiplyAddTransposedPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N,
                                int K);
void MultiplyAddTransposedAvx2(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N,
                               int K);

}  // namespace double_sum_product
