#include "cnn_kernels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rowcode/row_code.h"

namespace cnn {
namespace {
constexpr float kLowestFloat = -3.402823466e38f;
}

void MulMatByMat(const float* A, const float* B, float* D, int M, int K, int N) {
    for (int i = 0; i < M; ++i)
        for (int k = 0; k < K; ++k) {
            const float a = A[i * K + k];
            for (int j = 0; j < N; ++j) D[i * N + j] += a * B[k * N + j];
        }
}

void MulMatByMatSkipZero(const float* A, const float* B, float* D, int M, int K, int N) {
    for (int i = 0; i < M; ++i)
        for (int k = 0; k < K; ++k) {
            const float a = A[i * K + k];
            if (a == 0.0f) continue;
            for (int j = 0; j < N; ++j) D[i * N + j] += a * B[k * N + j];
        }
}

void MulMatByMatTrans(const float* A, const float* B, float* D, int M, int K, int N) {
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j) {
            float s = 0.0f;
            for (int k = 0; k < K; ++k) s += A[i * K + k] * B[j * K + k];
            D[i * N + j] += s;
        }
}

void MulMatByMatTransSkipZero(const float* A, const float* B, float* D, int M, int K, int N) {
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < K; ++k) {
            const float b = B[j * K + k];
            if (b == 0.0f) continue;
            for (int i = 0; i < M; ++i) D[i * N + j] += A[i * K + k] * b;
        }
}

namespace {

// Row r of the column matrix when both strides are 1 and a row of outputs is
// as wide as the image: the kernel offset shifts the whole plane by one
// constant, so the rows inside the image are one run of it, and what the
// shift carries across a row's end is padding, zeroed after.
void ShiftedPlaneToRow(const float* plane, float* out, int height, int width, int outH, int lo, int hi, int y0,
                       int x0) {
    const int first = std::clamp(-y0, 0, outH), end = std::clamp(height - y0, first, outH);
    if (hi <= lo || end <= first) {
        std::fill(out, out + static_cast<size_t>(outH) * width, 0.0f);
        return;
    }
    std::fill(out, out + static_cast<size_t>(first) * width, 0.0f);
    const size_t from = static_cast<size_t>(first) * width + lo, to = static_cast<size_t>(end - 1) * width + hi;
    std::memcpy(out + from, plane + (first + y0) * width + lo + x0, sizeof(float) * (to - from));
    for (int oy = first; oy < end; ++oy) {
        float* row = out + static_cast<size_t>(oy) * width;
        std::fill(row, row + lo, 0.0f);
        std::fill(row + hi, row + width, 0.0f);
    }
    std::fill(out + static_cast<size_t>(end) * width, out + static_cast<size_t>(outH) * width, 0.0f);
}

}  // namespace

void ImageToCol(const float* image, float* columns, int channels, int height, int width, int paddingLeft,
                int paddingRight, int paddingTop, int paddingBottom, int kernelHeight, int kernelWidth,
                int heightStride, int widthStride) {
    const int outH = (height + paddingTop + paddingBottom - kernelHeight) / heightStride + 1;
    const int outW = (width + paddingLeft + paddingRight - kernelWidth) / widthStride + 1;
    const int rows = channels * kernelHeight * kernelWidth;
    if (outH <= 0 || outW <= 0) return;
    const bool shifts = heightStride == 1 && widthStride == 1 && outW == width;
    float* out = columns;
    for (int r = 0; r < rows; ++r) {
        const int c = r / (kernelHeight * kernelWidth);
        const int ky = (r / kernelWidth) % kernelHeight;
        const int kx = r % kernelWidth;
        // Column of output 0; at unit stride the outputs inside the image
        // are one run of the row, copied whole, and the padding is zeros.
        const int x0 = kx - paddingLeft;
        const int lo = std::clamp(-x0, 0, outW), hi = std::clamp(width - x0, lo, outW);
        if (shifts) {
            ShiftedPlaneToRow(image + c * height * width, out, height, width, outH, lo, hi, ky - paddingTop, x0);
            out += static_cast<size_t>(outH) * outW;
            continue;
        }
        for (int oy = 0; oy < outH; ++oy, out += outW) {
            const int y = oy * heightStride + ky - paddingTop;
            if (y < 0 || y >= height) {
                std::fill(out, out + outW, 0.0f);
                continue;
            }
            const float* row = image + (c * height + y) * width;
            if (widthStride == 1) {
                std::fill(out, out + lo, 0.0f);
                if (hi > lo) std::memcpy(out + lo, row + lo + x0, sizeof(float) * static_cast<size_t>(hi - lo));
                std::fill(out + hi, out + outW, 0.0f);
                continue;
            }
            for (int ox = 0; ox < outW; ++ox) {
                const int x = ox * widthStride + x0;
                out[ox] = x >= 0 && x < width ? row[x] : 0.0f;
            }
        }
    }
}

namespace {

// The in-image window of an output position.
struct Window {
    int ys, ye, xs, xe;
};

Window PoolWindow(int oy, int ox, int height, int width, int paddingLeft, int paddingTop, int kh, int kw, int sh,
                  int sw) {
    Window w;
    w.ys = oy * sh - paddingTop;
    w.ye = std::min(w.ys + kh, height);
    w.ys = std::max(w.ys, 0);
    w.xs = ox * sw - paddingLeft;
    w.xe = std::min(w.xs + kw, width);
    w.xs = std::max(w.xs, 0);
    return w;
}

}  // namespace

namespace {

// Maxima of n whole 2 x 2 windows side by side from `top` (and `bottom`, the
// next row, unless a last odd row pools alone): the comparisons of the
// window loop in its order, top left, top right, bottom left, bottom right.
// maxps keeps m unless p > m, as those tests do, so NaN and zeros of either
// sign come out the same.
void MaxOfPairsPlain(const float* top, const float* bottom, float* out, int n) {
    int o = 0;
#ifdef __SSE2__
    const __m128 lowest = _mm_set1_ps(kLowestFloat);
    for (; o + 4 <= n; o += 4) {
        const float* p = top + 2 * o;
        const __m128 a0 = _mm_loadu_ps(p), a1 = _mm_loadu_ps(p + 4);
        __m128 m = _mm_max_ps(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)), lowest);
        m = _mm_max_ps(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)), m);
        if (bottom) {
            const float* q = bottom + 2 * o;
            const __m128 b0 = _mm_loadu_ps(q), b1 = _mm_loadu_ps(q + 4);
            m = _mm_max_ps(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)), m);
            m = _mm_max_ps(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)), m);
        }
        _mm_storeu_ps(out + o, m);
    }
#endif
    for (; o < n; ++o) {
        float m = kLowestFloat;
        const float* p = top + 2 * o;
        if (p[0] > m) m = p[0];
        if (p[1] > m) m = p[1];
        if (bottom) {
            const float* q = bottom + 2 * o;
            if (q[0] > m) m = q[0];
            if (q[1] > m) m = q[1];
        }
        out[o] = m;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight windows a step: the in-lane shuffles leave them in the order 0 1 4 5
// 2 3 6 7, which one permutation of pairs puts right.
__attribute__((target("avx2"))) void MaxOfPairsAvx2(const float* top, const float* bottom, float* out, int n) {
    const __m256 lowest = _mm256_set1_ps(kLowestFloat);
    int o = 0;
    for (; o + 8 <= n; o += 8) {
        const float* p = top + 2 * o;
        const __m256 a0 = _mm256_loadu_ps(p), a1 = _mm256_loadu_ps(p + 8);
        __m256 m = _mm256_max_ps(_mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)), lowest);
        m = _mm256_max_ps(_mm256_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)), m);
        if (bottom) {
            const float* q = bottom + 2 * o;
            const __m256 b0 = _mm256_loadu_ps(q), b1 = _mm256_loadu_ps(q + 8);
            m = _mm256_max_ps(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)), m);
            m = _mm256_max_ps(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)), m);
        }
        const __m256d ordered = _mm256_permute4x64_pd(_mm256_castps_pd(m), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_ps(out + o, _mm256_castpd_ps(ordered));
    }
    MaxOfPairsPlain(top + 2 * o, bottom ? bottom + 2 * o : nullptr, out + o, n - o);
}
#else
void MaxOfPairsAvx2(const float* top, const float* bottom, float* out, int n) {
    MaxOfPairsPlain(top, bottom, out, n);
}
#endif

}  // namespace

void MaxPooling(const float* input, float* output, int height, int width, int outHeight, int outWidth,
                int paddingLeft, int paddingTop, int kernelHeight, int kernelWidth, int heightStride,
                int widthStride) {
    const bool pairs = kernelHeight == 2 && kernelWidth == 2 && widthStride == 2;
    auto maxOfPairs = rowcode::Uses(rowcode::SimdLevel::kAvx2) ? MaxOfPairsAvx2 : MaxOfPairsPlain;
    // Outputs first .. whole - 1 have windows whole across.
    const int first = std::min((paddingLeft + 1) / 2, outWidth);
    const int whole = std::clamp((width + paddingLeft) / 2, first, outWidth);
    for (int oy = 0; oy < outHeight; ++oy) {
        const int top = oy * heightStride - paddingTop;
        float* out = output + oy * outWidth;
        auto one = [&](int ox) {
            const Window w = PoolWindow(oy, ox, height, width, paddingLeft, paddingTop, kernelHeight, kernelWidth,
                                        heightStride, widthStride);
            float m = kLowestFloat;
            for (int y = w.ys; y < w.ye; ++y)
                for (int x = w.xs; x < w.xe; ++x)
                    if (input[y * width + x] > m) m = input[y * width + x];
            out[ox] = m;
        };
        // Both rows in the image, or on the last row of an odd height its
        // one row.
        if (pairs && top >= 0 && top < height) {
            const float* row = input + top * width + 2 * first - paddingLeft;
            for (int ox = 0; ox < first; ++ox) one(ox);
            maxOfPairs(row, top + 2 <= height ? row + width : nullptr, out + first, whole - first);
            for (int ox = whole; ox < outWidth; ++ox) one(ox);
            continue;
        }
        for (int ox = 0; ox < outWidth; ++ox) one(ox);
    }
}

void AveragePooling(const float* input, float* output, int height, int width, int outHeight, int outWidth,
                    int paddingLeft, int paddingTop, int kernelHeight, int kernelWidth, int heightStride,
                    int widthStride) {
    for (int oy = 0; oy < outHeight; ++oy)
        for (int ox = 0; ox < outWidth; ++ox) {
            const Window w = PoolWindow(oy, ox, height, width, paddingLeft, paddingTop, kernelHeight, kernelWidth,
                                        heightStride, widthStride);
            float s = 0.0f;
            for (int y = w.ys; y < w.ye; ++y)
                for (int x = w.xs; x < w.xe; ++x) s += input[y * width + x];
            output[oy * outWidth + ox] = s / static_cast<float>((w.xe - w.xs) * (w.ye - w.ys));
        }
}

namespace {

void RectifyLinearPlain(const float* in, float* out, long count) {
    for (long i = 0; i < count; ++i) out[i] = in[i] > 0.0f ? in[i] : 0.0f;
}

#if defined(__x86_64__) && defined(__GNUC__)
// maxps gives its second operand unless the first is greater: 0 for NaN and
// for zeros of either sign, as the test above.
__attribute__((target("avx2"))) void RectifyLinearAvx2(const float* in, float* out, long count) {
    const __m256 zero = _mm256_setzero_ps();
    long i = 0;
    for (; i + 8 <= count; i += 8) _mm256_storeu_ps(out + i, _mm256_max_ps(_mm256_loadu_ps(in + i), zero));
    RectifyLinearPlain(in + i, out + i, count - i);
}
#else
void RectifyLinearAvx2(const float* in, float* out, long count) { RectifyLinearPlain(in, out, count); }
#endif

}  // namespace

void RectifyLinear(const float* in, float* out, long count) {
    (rowcode::Uses(rowcode::SimdLevel::kAvx2) ? RectifyLinearAvx2 : RectifyLinearPlain)(in, out, count);
}

float* Transposition(const float* A, int rows, int cols) {
    float* t = new float[static_cast<size_t>(rows) * cols];
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < cols; ++k) t[k * rows + i] = A[i * cols + k];
    return t;
}

namespace {

int StoredCount(const float* A, int rows, int cols) {
    int n = 0;
    for (long i = 0; i < static_cast<long>(rows) * cols; ++i)
        if (A[i] != 0.0f) ++n;
    return n;
}

// With nothing stored every element is a zero: the matrix is as sparse as
// a matrix can be.
bool IsSparse(int rows, int cols, int stored) { return stored == 0 || (rows * cols) / stored >= 2; }

}  // namespace

namespace {

// Appends the stored elements of A outer line by outer line (rows for the
// row-compressed form, columns for the column-compressed one), inner
// positions ascending; pointers gets outer + 1 entries.
void Compress(const float* A, int rows, int cols, bool byRows, int* pointers, int* indices, float* values) {
    const int outer = byRows ? rows : cols, inner = byRows ? cols : rows;
    pointers[0] = 0;
    int p = 0;
    for (int o = 0; o < outer; ++o) {
        for (int i = 0; i < inner; ++i) {
            const float v = byRows ? A[o * cols + i] : A[i * cols + o];
            if (v == 0.0f) continue;
            indices[p] = i;
            values[p++] = v;
        }
        pointers[o + 1] = p;
    }
}

// D (M x N) += A (M x K) times the matrix whose column j holds the stored
// elements pointers[j] .. pointers[j + 1] - 1 at rows indices[p].
void MulByCompressedColumns(const float* A, const int* pointers, const int* indices, const float* values, float* D,
                            int M, int K, int N) {
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < M; ++i) {
            float s = 0.0f;
            for (int p = pointers[j]; p < pointers[j + 1]; ++p) s += values[p] * A[i * K + indices[p]];
            D[i * N + j] += s;
        }
}

}  // namespace

crs_matrix* crs_matrix_create(const float* A, int rows, int cols) {
    const int stored = StoredCount(A, rows, cols);
    std::unique_ptr<crs_matrix, void (*)(crs_matrix*)> m(new crs_matrix(), crs_matrix_free);
    m->rows = rows;
    m->cols = cols;
    m->row_ptr = new int[rows + 1];
    m->col_idx = new int[stored];
    m->values = new float[stored];
    Compress(A, rows, cols, true, m->row_ptr, m->col_idx, m->values);
    m->is_sparse = IsSparse(rows, cols, stored);
    return m.release();
}

ccs_matrix* ccs_matrix_create(const float* A, int rows, int cols) {
    const int stored = StoredCount(A, rows, cols);
    std::unique_ptr<ccs_matrix, void (*)(ccs_matrix*)> m(new ccs_matrix(), ccs_matrix_free);
    m->rows = rows;
    m->cols = cols;
    m->col_ptr = new int[cols + 1];
    m->row_idx = new int[stored];
    m->values = new float[stored];
    Compress(A, rows, cols, false, m->col_ptr, m->row_idx, m->values);
    m->is_sparse = IsSparse(rows, cols, stored);
    std::printf("non zero ratio->%f\n", static_cast<float>(stored) / static_cast<float>(rows * cols));
    return m.release();
}

void crs_matrix_free(crs_matrix* m) {
    if (!m) return;
    delete[] m->col_idx;
    delete[] m->row_ptr;
    delete[] m->values;
    delete m;
}

void ccs_matrix_free(ccs_matrix* m) {
    if (!m) return;
    delete[] m->col_ptr;
    delete[] m->row_idx;
    delete[] m->values;
    delete m;
}

void SparseMulMatByMat(const crs_matrix* S, const float* B, float* D, int M, int /*K*/, int N) {
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j) {
            float s = 0.0f;
            for (int p = S->row_ptr[i]; p < S->row_ptr[i + 1]; ++p) s += S->values[p] * B[S->col_idx[p] * N + j];
            D[i * N + j] += s;
        }
}

// The rows of an N x K row-compressed S are the columns of its transpose.
void SparseMulMatByMat(const float* A, const crs_matrix* S, float* D, int M, int K, int N) {
    MulByCompressedColumns(A, S->row_ptr, S->col_idx, S->values, D, M, K, N);
}

void SparseMulMatByMat(const float* A, const ccs_matrix* S, float* D, int M, int K, int N) {
    MulByCompressedColumns(A, S->col_ptr, S->row_idx, S->values, D, M, K, N);
}

}  // namespace cnn
