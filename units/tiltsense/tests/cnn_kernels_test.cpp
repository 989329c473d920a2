// Network kernels against direct double-precision loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cnn_kernels.h"
#include "testkit/simd_levels.h"

namespace cnn {
namespace {

using Floats = std::vector<float>;

// The fixed seed repeats the same data on every run. With zeroShare at 0 the test u < 0 cannot
// hold, so no value is forced to zero; the values lie between -2 and 2, which leaves 7 free as a
// fill value that marks untouched output.
Floats RandomWithZeros(size_t n, unsigned seed, double zeroShare = 0.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> v(-2.0f, 2.0f);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Floats out(n);
    for (float& x : out) x = u(rng) < zeroShare ? 0.0f : v(rng);
    return out;
}

// D + A op(B) in double; B is K x N, or N x K when transposed.
std::vector<double> Reference(const Floats& A, const Floats& B, const Floats& D, int M, int K, int N, bool trans) {
    // The sum starts from D because the kernels add to their destination. Casting A to double
    // makes the whole product double, so the reference carries far less rounding than the float
    // kernels.
    std::vector<double> out(D.begin(), D.end());
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j)
            for (int k = 0; k < K; ++k) out[i * N + j] += double(A[i * K + k]) * (trans ? B[j * K + k] : B[k * N + j]);
    return out;
}

TEST(DenseProducts, AddToTheDestination) {
    const int M = 5, K = 7, N = 6;
    using Product = void (*)(const float*, const float*, float*, int, int, int);
    struct Case {
        const char* name;
        Product product;
        bool trans;
    } cases[] = {
        {"MulMatByMat", MulMatByMat, false},
        {"MulMatByMatSkipZero", MulMatByMatSkipZero, false},
        {"MulMatByMatTrans", MulMatByMatTrans, true},
        {"MulMatByMatTransSkipZero", MulMatByMatTransSkipZero, true},
    };
    // About a third of the factors are zero, which gives the SkipZero forms something to skip. B
    // holds 42 values that serve both layouts: 7 x 6 for the plain products and 6 x 7 for the
    // transposed ones.
    Floats A = RandomWithZeros(M * K, 1, 0.3), B = RandomWithZeros(K * N, 2, 0.3), D0 = RandomWithZeros(M * N, 3);
    for (const Case& c : cases) {
        // A fresh copy for each kernel, since the product adds to what D already holds.
        Floats D = D0;
        c.product(A.data(), B.data(), D.data(), M, K, N);
        std::vector<double> ref = Reference(A, B, D0, M, K, N, c.trans);
        for (int i = 0; i < M * N; ++i) EXPECT_NEAR(ref[i], D[i], 1e-5) << c.name << " " << i;
    }
}

TEST(ImageToCol, PaddedThreeByThreeOnFourByFour) {
    Floats image(16);
    for (int i = 0; i < 16; ++i) image[i] = float(i + 1);
    // Nine rows, one for each kernel position, by 16 output positions. The fill of -1 shows that
    // padding has to be written as 0 and not merely left alone.
    Floats columns(9 * 16, -1.0f);
    ImageToCol(image.data(), columns.data(), 1, 4, 4, 1, 1, 1, 1, 3, 3, 1, 1);
    // Row 0 is the kernel's top left and reads (oy - 1, ox - 1). Outputs 0 to 3 have oy = 0 and
    // fall above the image; output 4 is oy = 1, ox = 0 and falls left of it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, columns[i]);  // first output row, then column 0: padding
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image[i], columns[4 * 16 + i]);  // kernel centre
    // Row 8 (bottom right of the kernel) reads (oy + 1, ox + 1).
    EXPECT_EQ(image[1 * 4 + 1], columns[8 * 16 + 0]);
    // Output 3 has ox = 3 and reads column 4, one past the right edge.
    EXPECT_EQ(0.0f, columns[8 * 16 + 3]);
}

TEST(ImageToCol, ChannelsAndStrides) {
    const int C = 2, H = 5, W = 6, kh = 2, kw = 3, sh = 2, sw = 2;
    Floats image = RandomWithZeros(C * H * W, 4);
    // Here outH = (5 - 2) / 2 + 1 = 2 and outW = (6 + 1 - 3) / 2 + 1 = 3. The 1 is the single
    // padding column on the right, the only padding in this case.
    const int outH = (H - kh) / sh + 1, outW = (W + 1 - kw) / sw + 1;
    Floats columns(C * kh * kw * outH * outW);
    ImageToCol(image.data(), columns.data(), C, H, W, 0, 1, 0, 0, kh, kw, sh, sw);
    for (int r = 0; r < C * kh * kw; ++r)
        for (int oy = 0; oy < outH; ++oy)
            for (int ox = 0; ox < outW; ++ox) {
                // The row index r unpacks into channel, window row and window column: r = 7 gives
                // channel 1, row 0, column 1. With no padding above or to the left, y and x cannot
                // be negative, and only x = 6, from ox = 2, reaches the padding.
                int c = r / (kh * kw), y = oy * sh + (r / kw) % kh, x = ox * sw + r % kw;
                float expected = x < W ? image[(c * H + y) * W + x] : 0.0f;
                EXPECT_EQ(expected, columns[(r * outH + oy) * outW + ox]);
            }
}

TEST(Pooling, BlocksAndPartialWindows) {
    Floats plane(16);
    for (int i = 0; i < 16; ++i) plane[i] = float(i);
    Floats mx(4), av(4);
    MaxPooling(plane.data(), mx.data(), 4, 4, 2, 2, 0, 0, 2, 2, 2, 2);
    AveragePooling(plane.data(), av.data(), 4, 4, 2, 2, 0, 0, 2, 2, 2, 2);
    // The first window holds 0, 1, 4 and 5: maximum 5, mean 10 / 4 = 2.5.
    EXPECT_EQ((Floats{5, 7, 13, 15}), mx);
    EXPECT_EQ((Floats{2.5f, 4.5f, 10.5f, 12.5f}), av);
    // Padding 1: the first window holds only pixel (0, 0).
    Floats padded(9);
    AveragePooling(plane.data(), padded.data(), 4, 4, 3, 3, 1, 1, 2, 2, 2, 2);
    EXPECT_EQ(0.0f, padded[0]);
    // The window covers row 0, columns 1 and 2, and a padding row above. The divisor is 2, the
    // number of real pixels, and not the window's 4.
    EXPECT_EQ((1.0f + 2.0f) / 2.0f, padded[1]);
    // The last window starts at (3, 3) and holds only pixel 15, so the right and lower edges are
    // cut the same way as the padding.
    EXPECT_EQ(15.0f, padded[8]);
    Floats pmax(9);
    MaxPooling(plane.data(), pmax.data(), 4, 4, 3, 3, 1, 1, 2, 2, 2, 2);
    EXPECT_EQ(15.0f, pmax[8]);
}

// The per-element forms both kernels had before they were split into runs
// and whole windows: the reference for the shapes the networks use and odd
// ones around them (padding on each side, strides, windows past the edge).
std::vector<float> ReferenceColumns(const Floats& image, int C, int H, int W, int pl, int pr, int pt, int pb, int kh,
                                    int kw, int sh, int sw) {
    const int outH = (H + pt + pb - kh) / sh + 1, outW = (W + pl + pr - kw) / sw + 1;
    // Values are appended by r, then oy, then ox, which is the kernel's own layout, (r * outH +
    // oy) * outW + ox.
    std::vector<float> out;
    for (int r = 0; r < C * kh * kw; ++r)
        for (int oy = 0; oy < outH; ++oy)
            for (int ox = 0; ox < outW; ++ox) {
                const int c = r / (kh * kw), y = oy * sh + (r / kw) % kh - pt, x = ox * sw + r % kw - pl;
                out.push_back(y >= 0 && y < H && x >= 0 && x < W ? image[(c * H + y) * W + x] : 0.0f);
            }
    return out;
}

std::vector<float> ReferenceMax(const Floats& in, int H, int W, int outH, int outW, int pl, int pt, int kh, int kw,
                                int sh, int sw) {
    std::vector<float> out;
    for (int oy = 0; oy < outH; ++oy)
        for (int ox = 0; ox < outW; ++ox) {
            // The window is cut to the plane, with ye and xe exclusive. Without the cut, padding
            // would be read as pixels.
            const int ys = std::max(oy * sh - pt, 0), ye = std::min(oy * sh - pt + kh, H);
            const int xs = std::max(ox * sw - pl, 0), xe = std::min(ox * sw - pl + kw, W);
            // The strict comparison fixes the awkward cases: NaN compares false and is never
            // taken, and of -0 and 0 the one met first stays. A window with nothing but NaN, or
            // with no pixel at all, keeps this lowest float value.
            float m = -3.402823466e38f;
            for (int y = ys; y < ye; ++y)
                for (int x = xs; x < xe; ++x)
                    if (in[y * W + x] > m) m = in[y * W + x];
            out.push_back(m);
        }
    return out;
}

// Bitwise, so that -0 against 0 and NaN count.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // The size test comes first so that memcmp cannot read past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(ImageToCol, MatchesThePerElementForm) {
    struct Shape {
        int C, H, W, pl, pr, pt, pb, kh, kw, sh, sw;
    };
    // Among these are a window wider than the image (3 x 3 on a width of 2), a single pixel
    // surrounded by padding, a stride of 3 that steps over columns between windows 2 wide, and
    // padding on one side only.
    const Shape shapes[] = {{1, 21, 81, 1, 1, 1, 1, 3, 3, 1, 1}, {16, 11, 41, 1, 1, 1, 1, 3, 3, 1, 1},
                            {2, 5, 6, 0, 1, 0, 0, 2, 3, 2, 2},   {1, 4, 4, 2, 0, 0, 2, 3, 3, 1, 1},
                            {3, 7, 2, 1, 1, 1, 1, 3, 3, 1, 1},   {1, 3, 9, 3, 3, 1, 1, 5, 5, 1, 1},
                            {2, 6, 7, 1, 2, 1, 0, 3, 2, 1, 3},   {2, 5, 4, 0, 0, 2, 0, 3, 1, 1, 1},
                            {1, 2, 3, 0, 2, 1, 1, 3, 3, 1, 1},   {1, 3, 2, 3, 0, 1, 1, 3, 4, 1, 1},
                            {1, 2, 5, 1, 1, 3, 3, 5, 3, 1, 1},   {1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1}};
    for (const Shape& s : shapes) {
        Floats image = RandomWithZeros(s.C * s.H * s.W, 9);
        // A negative zero equals 0 under ==, so only the bitwise comparison can show that its sign
        // was copied.
        image[0] = -0.0f;
        const std::vector<float> expected =
            ReferenceColumns(image, s.C, s.H, s.W, s.pl, s.pr, s.pt, s.pb, s.kh, s.kw, s.sh, s.sw);
        // The fill lies outside the image's values, so an element the kernel fails to write shows
        // up as a difference.
        std::vector<float> columns(expected.size(), 7.0f);
        ImageToCol(image.data(), columns.data(), s.C, s.H, s.W, s.pl, s.pr, s.pt, s.pb, s.kh, s.kw, s.sh, s.sw);
        EXPECT_TRUE(SameBits(expected, columns)) << s.C << " x " << s.H << " x " << s.W << ", window " << s.kh
                                                 << " x " << s.kw << ", stride " << s.sw;
    }
}

// outH and outW are given, not worked out, so a shape may ask for windows wholly outside the
// plane. With H = 6, pt = 0 and a stride of 2, the fourth output row starts at row 6; with pl = 3
// the first window spans columns -3 and -2.
struct PoolShape {
    int H, W, outH, outW, pl, pt, kh, kw, sh, sw;
};

// The networks' shapes, odd ones around them, and rows of windows long
// enough for the lanes' steps and their tails.
const PoolShape kPoolShapes[] = {{21, 81, 11, 41, 0, 0, 2, 2, 2, 2}, {11, 41, 6, 21, 0, 0, 2, 2, 2, 2},
                                 {4, 4, 3, 3, 1, 1, 2, 2, 2, 2},     {5, 5, 4, 4, 0, 0, 2, 2, 1, 1},
                                 {7, 9, 3, 4, 0, 0, 3, 3, 2, 2},     {6, 6, 4, 4, 1, 0, 2, 2, 2, 2},
                                 {4, 27, 2, 14, 1, 0, 2, 2, 2, 2},   {5, 19, 3, 10, 0, 1, 2, 2, 2, 2},
                                 {4, 24, 2, 13, 3, 0, 2, 2, 2, 2},   {3, 70, 2, 35, 0, 0, 2, 2, 2, 2},
                                 {3, 47, 2, 25, 1, 0, 2, 2, 2, 2},   {2, 1, 1, 1, 0, 0, 2, 2, 2, 2}};

// A plane of the shape with equal values of either sign and NaN placed so
// that only the order of the comparisons decides what is kept.
Floats PoolInput(const PoolShape& s) {
    Floats in = RandomWithZeros(s.H * s.W, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Indices past the end of the plane are dropped, so the smallest shape, 2 x 1, takes just the
    // first two of these values.
    const auto put = [&](int i, float v) {
        if (i < s.H * s.W) in[i] = v;
    };
    // An unpadded 2 x 2 window at the origin meets -0, a random value, NaN and then 0. If the
    // random value is negative, the result must be -0, because the later 0 is not greater.
    put(0, -0.0f);
    put(s.W, nan);
    put(s.W + 1, 0.0f);
    put(2 * s.W + 2, -0.0f);
    put(2 * s.W + 3, nan);
    // And on the last row, which an odd height pools alone.
    if (s.W > 5) {
        // Columns 2 and 3 make up one window at stride 2 without padding. On an odd last row that
        // window holds nothing else, so -0 has to win by being first. The width test keeps column
        // 5 inside the row.
        in[(s.H - 1) * s.W + 2] = -0.0f;
        in[(s.H - 1) * s.W + 3] = 0.0f;
        in[(s.H - 1) * s.W + 5] = nan;
    }
    // Far along the row too, where the lanes' steps reach.
    for (int x = 20; x + 1 < s.W; x += 13) {
        // The step of 13 alternates even and odd columns: at 20 the pair shares an unpadded window
        // of stride 2, while at 33 it is split between two.
        in[x] = -0.0f;
        in[x + 1] = 0.0f;
        put(s.W + x + 1, nan);
    }
    return in;
}

std::string Describe(const PoolShape& s) {
    return std::to_string(s.H) + " x " + std::to_string(s.W) + ", window " + std::to_string(s.kh) + ", stride " +
           std::to_string(s.sw) + ", padding " + std::to_string(s.pl);
}

Floats MaxPooled(const Floats& in, const PoolShape& s) {
    // The fill of 7 marks outputs that were never written, as the inputs stay between -2 and 2.
    Floats out(size_t(s.outH) * s.outW, 7.0f);
    MaxPooling(in.data(), out.data(), s.H, s.W, s.outH, s.outW, s.pl, s.pt, s.kh, s.kw, s.sh, s.sw);
    return out;
}

TEST(Pooling, MaxMatchesThePerElementForm) {
    for (const PoolShape& s : kPoolShapes) {
        const Floats in = PoolInput(s);
        const std::vector<float> expected = ReferenceMax(in, s.H, s.W, s.outH, s.outW, s.pl, s.pt, s.kh, s.kw, s.sh, s.sw);
        EXPECT_TRUE(SameBits(expected, MaxPooled(in, s))) << Describe(s);
    }
}

class MaxPoolingAtLevel : public testkit::AtSimdLevel {};

// The expected bits come from the kernel itself, run through AtPlainLevel.
// MaxMatchesThePerElementForm is the test that ties the kernel to the independent loop.
TEST_P(MaxPoolingAtLevel, GivesThePlainBits) {
    for (const PoolShape& s : kPoolShapes) {
        const Floats in = PoolInput(s);
        const Floats plain = testkit::AtPlainLevel([&] { return MaxPooled(in, s); });
        EXPECT_TRUE(SameBits(plain, MaxPooled(in, s))) << Describe(s);
    }
}

// The plain level is left out because it would only be compared with itself.
INSTANTIATE_TEST_SUITE_P(Levels, MaxPoolingAtLevel, testkit::SimdLevels({rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// Zeros of either sign, NaN, infinities and the smallest values, in place
// and into another array, at lengths around the lanes' steps.
class RectifyLinearAtLevel : public testkit::AtSimdLevel {};

TEST_P(RectifyLinearAtLevel, GivesThePlainBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    Floats values = RandomWithZeros(41, 6);
    const Floats special{-0.0f, 0.0f, nan, -nan, inf, -inf, tiny, -tiny, 1.0f, -1.0f};
    // The ten special values take places 3 to 12 and so lie on both sides of index 8, where a
    // second group of eight floats begins.
    std::copy(special.begin(), special.end(), values.begin() + 3);
    // An AVX2 register holds eight floats, so these lengths give no data, a tail alone, one exact
    // step, a step with a tail, two steps, and five steps with one value over.
    for (long n : {0L, 1L, 7L, 8L, 9L, 16L, 41L}) {
        Floats expected(values.begin(), values.begin() + n);
        // NaN and -0 fail the comparison and become +0, while infinity and the smallest denormal
        // pass through unchanged. A form built on a maximum could give another zero or keep NaN,
        // which SameBits would show.
        for (float& v : expected) v = v > 0.0f ? v : 0.0f;
        const auto rectified = [&](bool inPlace) {
            // The input is copied on every call because the in-place form overwrites it, and both
            // runs must start from the same values.
            Floats in(values.begin(), values.begin() + n), out(n, 7.0f);
            RectifyLinear(in.data(), inPlace ? in.data() : out.data(), n);
            return inPlace ? in : out;
        };
        for (bool inPlace : {false, true}) {
            EXPECT_TRUE(SameBits(expected, rectified(inPlace))) << n << (inPlace ? " in place" : "");
            EXPECT_TRUE(SameBits(testkit::AtPlainLevel([&] { return rectified(inPlace); }), rectified(inPlace)))
                << n << (inPlace ? " in place" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RectifyLinearAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

TEST(Transposition, TwoByThree) {
    Floats A{1, 2, 3, 4, 5, 6};
    // The result is a new array that the caller has to release; unique_ptr<float[]> does so with
    // delete[].
    std::unique_ptr<float[]> t(Transposition(A.data(), 2, 3));
    EXPECT_EQ((Floats{1, 4, 2, 5, 3, 6}), Floats(t.get(), t.get() + 6));
}

TEST(Sparse, FormsAndProductsEqualDense) {
    const int M = 4, K = 6, N = 5;
    Floats A = RandomWithZeros(M * K, 5, 0.6), B = RandomWithZeros(K * N, 6, 0.6), D0 = RandomWithZeros(M * N, 7);
    // Row 1 is cleared so that the stored form has a row without entries. Its range runs from
    // row_ptr[1] to row_ptr[2], and the two must then be equal.
    for (int k = 0; k < K; ++k) A[1 * K + k] = 0.0f;  // an empty row
    std::unique_ptr<crs_matrix, void (*)(crs_matrix*)> crsA(crs_matrix_create(A.data(), M, K), crs_matrix_free);
    EXPECT_EQ(crsA->row_ptr[1], crsA->row_ptr[2]);
    // D is set back to D0 before each product, since the sparse forms add to the destination as
    // the dense ones do.
    Floats D = D0;
    SparseMulMatByMat(crsA.get(), B.data(), D.data(), M, K, N);
    auto ref = Reference(A, B, D0, M, K, N, false);
    for (int i = 0; i < M * N; ++i) EXPECT_NEAR(ref[i], D[i], 1e-5);

    Floats Bt = RandomWithZeros(N * K, 8, 0.5);  // N x K, multiplied transposed
    // The overload follows from which operand is sparse and how. A row-form matrix as the second
    // operand is N x K and taken as transposed, whereas the column form further down holds B as K
    // x N.
    std::unique_ptr<crs_matrix, void (*)(crs_matrix*)> crsB(crs_matrix_create(Bt.data(), N, K), crs_matrix_free);
    D = D0;
    SparseMulMatByMat(A.data(), crsB.get(), D.data(), M, K, N);
    ref = Reference(A, Bt, D0, M, K, N, true);
    for (int i = 0; i < M * N; ++i) EXPECT_NEAR(ref[i], D[i], 1e-5);

    std::unique_ptr<ccs_matrix, void (*)(ccs_matrix*)> ccsB(ccs_matrix_create(B.data(), K, N), ccs_matrix_free);
    D = D0;
    SparseMulMatByMat(A.data(), ccsB.get(), D.data(), M, K, N);
    ref = Reference(A, B, D0, M, K, N, false);
    for (int i = 0; i < M * N; ++i) EXPECT_NEAR(ref[i], D[i], 1e-5);
}

TEST(Sparse, IsSparseByStoredCount) {
    struct Case {
        int stored;
        // The matrix has 12 elements, so 6 stored values, exactly half, still count as sparse and
        // 7 do not.
        bool sparse;
    } cases[] = {{5, true}, {6, true}, {7, false}, {12, false}, {0, true}};
    for (const Case& c : cases) {
        // Stored values from the end; a -0.0 at the front is not stored.
        Floats B(12, 0.0f);
        for (int i = 0; i < c.stored; ++i) B[11 - i] = float(i + 1);
        // Overwrites what the loop put there when all 12 places are filled; the next line then
        // restores a nonzero value so that the count of 12 holds.
        B[0] = -0.0f;
        if (c.stored == 12) B[0] = 5.0f;
        crs_matrix* crs = crs_matrix_create(B.data(), 3, 4);
        ccs_matrix* ccs = ccs_matrix_create(B.data(), 3, 4);
        EXPECT_EQ(c.sparse, crs->is_sparse) << c.stored;
        EXPECT_EQ(c.sparse, ccs->is_sparse) << c.stored;
        // The last pointer is the total stored: entry 3 for three rows, and entry 4 for four
        // columns in the column form.
        EXPECT_EQ(c.stored, crs->row_ptr[3]);
        EXPECT_EQ(c.stored, ccs->col_ptr[4]);
        crs_matrix_free(crs);
        ccs_matrix_free(ccs);
    }
}

}  // namespace
}  // namespace cnn
