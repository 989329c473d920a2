// Numeric kernels of the orientation unit's small network engine: dense and
// sparse products, the column matrix of a convolution, pooling and
// transposition, on row-major float32 arrays. The accumulation order is
// fixed so that float results are reproducible. No kernel checks its
// arguments.
#pragma once

namespace cnn {

// D (M x N) += A (M x K) B (K x N).
void MulMatByMat(const float* A, const float* B, float* D, int M, int K, int N);
// The same; a zero element of A skips its row of B.
void MulMatByMatSkipZero(const float* A, const float* B, float* D, int M, int K, int N);
// D (M x N) += A (M x K) B^T, B stored N x K.
void MulMatByMatTrans(const float* A, const float* B, float* D, int M, int K, int N);
// The same; zero elements of B contribute nothing.
void MulMatByMatTransSkipZero(const float* A, const float* B, float* D, int M, int K, int N);

// The (NC kh kw) x (outH outW) column matrix of a padded image.
void ImageToCol(const float* image, float* columns, int channels, int height, int width, int paddingLeft,
                int paddingRight, int paddingTop, int paddingBottom, int kernelHeight, int kernelWidth,
                int heightStride, int widthStride);

// Window maxima and means of one plane; windows count in-image pixels only.
void MaxPooling(const float* input, float* output, int height, int width, int outHeight, int outWidth,
                int paddingLeft, int paddingTop, int kernelHeight, int kernelWidth, int heightStride,
                int widthStride);
void AveragePooling(const float* input, float* output, int height, int width, int outHeight, int outWidth,
                    int paddingLeft, int paddingTop, int kernelHeight, int kernelWidth, int heightStride,
                    int widthStride);

// out[i] = in[i] > 0 ? in[i] : 0 (NaN and -0 give +0); out may be in.
void RectifyLinear(const float* in, float* out, long count);

// A new rows*cols array (delete[] by the caller): the transpose of A.
float* Transposition(const float* A, int rows, int cols);

// Compressed sparse forms. A stored element compares unequal to 0.0f.
struct crs_matrix {
    bool is_sparse;  // the element count is at least twice the stored count
    int cols;
    int rows;
    int* col_idx;
    int* row_ptr;  // rows + 1 entries
    float* values;
};

struct ccs_matrix {
    bool is_sparse;
    int cols;
    int rows;
    int* col_ptr;  // cols + 1 entries
    int* row_idx;
    float* values;
};

crs_matrix* crs_matrix_create(const float* A, int rows, int cols);
// Also prints the stored share ("non zero ratio->%f").
ccs_matrix* ccs_matrix_create(const float* A, int rows, int cols);
void crs_matrix_free(crs_matrix* m);
void ccs_matrix_free(ccs_matrix* m);

// D (M x N) += S (M x K, row-compressed) B (K x N).
void SparseMulMatByMat(const crs_matrix* S, const float* B, float* D, int M, int K, int N);
// D (M x N) += A (M x K) S^T, S row-compressed N x K.
void SparseMulMatByMat(const float* A, const crs_matrix* S, float* D, int M, int K, int N);
// D (M x N) += A (M x K) S (K x N, column-compressed).
void SparseMulMatByMat(const float* A, const ccs_matrix* S, float* D, int M, int K, int N);

}  // namespace cnn
