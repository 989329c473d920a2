// C += A B for row-major float matrices, each element summed in double over
// k ascending from 0 and rounded once: the arithmetic of OpenCV's own gemm
// for a plain product (neither operand transposed, alpha and beta 1) in the
// shapes where it uses that loop. The AVX2 copy runs four elements a lane
// group with the same operations in the same order, so both copies give the
// same bits.
#pragma once

namespace double_sum_product {

// Whether OpenCV 4's gemm runs the k-ascending double sum for an M x K by
// K x N product: from 100 rows of A it hands the product to BLAS, and very
// small products have unrolled paths and a transposed loop of their own.
bool MatchesOpenCvGemm(int M, int N, int K);

// C (M x N) += A (M x K) B (K x N); lda, ldb, ldc in elements. C must not
// overlap A or B.
void MultiplyAdd(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K);

// The two copies, for tests.
void MultiplyAddPlain(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K);
void MultiplyAddAvx2(const float* A, int lda, const float* B, int ldb, float* C, int ldc, int M, int N, int K);

}  // namespace double_sum_product
