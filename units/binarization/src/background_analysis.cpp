/*
 * Turns the edges of a gray page image into a background correction value of 0 to 25.
 * advancedprocess thins the image to a sub-image, a Laplacian marks where brightness changes sign,
 * and edge points get a flag and a mean step size. Two 64-bin histograms of those sizes follow,
 * one for edge points with no edge neighbour and one for the rest. JudgeBackground smooths them in
 * place, finds peaks and quiet stretches, and stores the blended value in result[2]. The stages
 * share caller-provided images whose outer two cells they leave unwritten, so those frames must be
 * cleared before a later stage reads them. Vector and plain loops are chosen at run time.
 */
#include "background_analysis.h"

#include "bin_params.h"
#include "gray2bin.h"
#include "pipeline.h"
#include "unit_log.h"
#include "work_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rowcode/row_code.h"

namespace binarization {
namespace {

using unitsupport::I3Log;

// Bins are 256 / 64 = 4 strengths wide, so a mean step of 100 falls in bin 25. The analysis
// functions below use this constant directly, whatever bin count they are passed.
constexpr int kBins = 64;
// A gray difference has to exceed this to count, so the weakest possible edge has strength 29 and
// lands in bin 29 / 4 = 7.
constexpr int kEdgeStep = 28;
// First bin that edges can reach with kEdgeStep at 28. The two constants and the bin width belong
// together: a lower edge step would put points in bins that the smoothing sets to zero.
constexpr int kSmoothStart = 7;
// The sign bit of peakFG, which makes the whole value negative when set. Test it with a bit mask,
// since a comparison with zero would mix it up with the other bits.
constexpr int kTailFlag = static_cast<int>(0x80000000u);

// Prints eight bins a line, which relies on kBins being a multiple of eight.
void LogHistogram(const char* name, const int* hist) {
    for (int row = 0; row < kBins; row += 8) {
        const int* h = hist + row;
        I3Log(kLogHistogram, "iQVR BkAna %s [%d] [%d,%d,%d,%d,%d,%d,%d,%d]", name, row, h[0], h[1], h[2], h[3], h[4],
              h[5], h[6], h[7]);
    }
}

// 0 to 100 as x climbs from lo to hi.
int Ramp(double x, double lo, double hi) {
    // An empty interval becomes a hard step at hi, which also keeps the division below from
    // dividing by zero. Callers truncate both limits to int, so small peaks can bring them
    // together.
    if (hi <= lo) return x >= hi ? 100 : 0;
    // Halfway gives 50: x = 20 between 10 and 30 is 10 * 100 / 20. The clamp handles x outside the
    // interval.
    return std::clamp(static_cast<int>((x - lo) * 100 / (hi - lo)), 0, 100);
}

bool Within(int a, int b, int k) { return std::abs(a - b) <= k; }

}  // namespace

// Takes one pixel out of `step` in both directions. The caller computes subH and subW from the
// same border rule as here, and dst needs room for subH * subW samples.
void GetSubImg(const unsigned char* src, int height, int width, short* dst, int subH, int subW, int step) {
    // Skips 50 pixels at the top and left when both sides reach 200. It pairs with the 100 that
    // advancedprocess takes off each dimension: for height 1000 and step 2, subH is 450 and the
    // last row read is 50 + 449 * 2 = 948, clear of the bottom 50.
    const int origin = std::min(height, width) < 200 ? 0 : 50;
    for (int r = 0; r < subH; ++r) {
        const unsigned char* row = src + static_cast<std::size_t>(origin + r * step) * width + origin;
        short* out = dst + static_cast<std::size_t>(r) * subW;
        int c = 0;
#if defined(__SSE2__)
        // Wider steps need scattered bytes, so the plain loop below handles those rows whole.
        if (step == 1) {
            // Small images are taken whole: sixteen bytes widened a step.
            const __m128i zero = _mm_setzero_si128();
            for (; c + 16 <= subW; c += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
                // Interleaving with zero bytes puts a zero in the high half of each 16-bit sample,
                // so 200 stays 200 and does not turn negative.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 8), _mm_unpackhi_epi8(v, zero));
            }
        }
#endif
        // Continues from wherever the vector loop stopped, or from column 0 if it did not run.
        for (; c < subW; ++c) out[c] = row[c * step];
    }
}

namespace {

// Columns x0..x1-1 of row y, pixel by pixel.
void EdgePoints(const short* gray, const short* lap, unsigned char* edgeFlag, unsigned char* strength, int width,
                int threshold, int y, int x0, int x1) {
    // Neighbours are read without bounds checks, so y and the columns must lie at least one cell
    // inside the image. The callers here keep two.
    const std::size_t w = static_cast<std::size_t>(width);
    for (int x = x0; x < x1; ++x) {
        const std::size_t c = y * w + x;
        const int l = lap[c];
        int sum = 0, count = 0;
        // Adds one brightness difference to the point's mean if it is strictly above the
        // threshold. Weaker differences affect neither the sum nor the count.
        auto step = [&](std::size_t a, std::size_t b) {
            const int s = std::abs(gray[a] - gray[b]);
            if (s > threshold) {
                sum += s;
                ++count;
            }
        };
        // A sign change is credited to its negative side. Points with a positive filtered value
        // match neither branch and are never edges, which keeps a contour from being marked on
        // both sides.
        if (l < 0) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::size_t nb = (y + dy) * w + (x + dx);
                    if ((dy || dx) && lap[nb] > 0) step(c, nb);
                }
        } else if (l == 0) {
            // At exactly zero the crossing runs through the point itself, so the four opposite
            // neighbour pairs are compared with each other and the centre's gray value plays no
            // part. Both sides must be non-zero and of opposite sign.
            static const int kPairs[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
            for (const auto& pr : kPairs) {
                const std::size_t one = (y + pr[0]) * w + (x + pr[1]);
                const std::size_t other = (y - pr[0]) * w + (x - pr[1]);
                if ((lap[one] > 0 && lap[other] < 0) || (lap[one] < 0 && lap[other] > 0)) step(one, other);
            }
        }
        // Both outputs are written for non-edges too, because the caller's buffers start
        // uninitialised inside the frame.
        edgeFlag[c] = count > 0 ? 1 : 0;
        // Integer mean of the counted steps: 40 and 51 give 91 / 2 = 45. The cap matters for
        // samples wider than a byte, whose differences can exceed 255.
        strength[c] = count > 0 ? static_cast<unsigned char>(std::min(255, sum / count)) : 0;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Lets these helpers use AVX2 while the rest of the file is built for the baseline. Being
// force-inlined, they can be called just from functions that carry the same target, and those must
// be reached only after the run-time check for AVX2.
#define BINARIZATION_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The eight neighbours (row, column step) in the pixel loop's order, and the
// crossing pairs by one side (the other lies opposite): right/left, down/up
// and the diagonals. Unrolled over these, the steps fold into addresses.
constexpr int kAround[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
// Same pairs as kPairs in EdgePoints. The vector and plain loops split one row between them, so
// the two tables have to agree.
constexpr int kCrossing[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};

// Sign extension keeps negative filtered values negative in the 32-bit lanes.
BINARIZATION_AVX2 __m256i Shorts8(const short* p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// One counted step per lane where `take`: |a - b| when above the limit.
BINARIZATION_AVX2 void CountStep(__m256i take, __m256i a, __m256i b, __m256i limit, __m256i& sum, __m256i& count) {
    const __m256i s = _mm256_abs_epi32(_mm256_sub_epi32(a, b));
    take = _mm256_and_si256(take, _mm256_cmpgt_epi32(s, limit));
    sum = _mm256_add_epi32(sum, _mm256_and_si256(take, s));
    // A lane taken holds all ones, which is -1, so subtracting the mask adds one to the count.
    count = _mm256_sub_epi32(count, take);
}

// Eight lanes of 0..255 as eight bytes.
BINARIZATION_AVX2 __m128i Bytes8(__m256i v) {
    // The 256-bit register is split first because its own pack instruction works within 128-bit
    // halves and would leave the columns out of order. The result sits in the low eight bytes,
    // with a copy above.
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(words, words);
}

// Sixteen pixels a step in 16-bit lanes, for gray samples of 0..255: their
// differences, and sums of up to eight of them, fit 16 bits, and comparing
// such a difference with the limit clamped to -1..255 gives the same answer.
BINARIZATION_AVX2 __m256i Shorts16(const short* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The 16-bit form of CountStep. Eight steps of 255 sum to 2040, far below the signed limit of
// 32767, so the sums cannot overflow for byte samples.
BINARIZATION_AVX2 void CountStep16(__m256i take, __m256i a, __m256i b, __m256i limit, __m256i& sum, __m256i& count) {
    const __m256i s = _mm256_abs_epi16(_mm256_sub_epi16(a, b));
    take = _mm256_and_si256(take, _mm256_cmpgt_epi16(s, limit));
    sum = _mm256_add_epi16(sum, _mm256_and_si256(take, s));
    count = _mm256_sub_epi16(count, take);
}

// The floor of sum / count per lane (count at least 1), as the plain loop's
// integer division, through the same exact float division as eight lanes.
BINARIZATION_AVX2 __m256i Mean8(__m128i sum, __m128i count) {
    // Truncating equals the floor because neither operand is negative: 91 / 2 is 45.5 and becomes
    // 45. A zero count would divide by zero, so callers raise it to 1 beforehand.
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(sum)),
                                             _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(count))));
}

// Kept out of line: inlined, the compiler keeps the neighbours' loads for
// it and runs short of registers in the common case that needs none.
__attribute__((target("avx2"), noinline)) void CrossingPairs16(const short* const (&lapRow)[3],
                                                               const short* const (&grayRow)[3], __m256i level,
                                                               __m256i limit, __m256i& sum, __m256i& count) {
    // Adds to the sums and counts the caller has started. `level` selects the lanes that may
    // receive a crossing step; the others pass through unchanged.
    const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (const auto& pr : kCrossing) {
        // Index 1 is the centre row, so negating both offsets gives the opposite neighbour. For
        // {1, -1}, a is below left and b is above right.
        const __m256i a = Shorts16(lapRow[1 + pr[0]] + pr[1]), b = Shorts16(lapRow[1 - pr[0]] - pr[1]);
        // Strict comparisons on both sides mean that a zero neighbour does not make a crossing.
        const __m256i cross =
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi16(a, zero), _mm256_cmpgt_epi16(zero, b)),
                            _mm256_and_si256(_mm256_cmpgt_epi16(zero, a), _mm256_cmpgt_epi16(b, zero)));
        CountStep16(_mm256_and_si256(level, cross), Shorts16(grayRow[1 + pr[0]] + pr[1]),
                    Shorts16(grayRow[1 - pr[0]] - pr[1]), limit, sum, count);
    }
}

// Does for sixteen columns, starting at index c, what EdgePoints does for one. It first sorts the
// centres into negative and zero, leaves early if none can be an edge, then gathers step sums and
// counts, and divides at the end. It reads one cell beyond the block on all sides, and the samples
// must be 0 to 255.
BINARIZATION_AVX2 void SixteenPoints(const short* gray, const short* lap, unsigned char* edgeFlag,
                                     unsigned char* strength, std::ptrdiff_t c, std::ptrdiff_t w, __m256i limit) {
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
    const __m256i l = Shorts16(lap + c), g = Shorts16(gray + c);
    // These masks stand for the two branches of the plain loop. A lane in neither has a positive
    // centre and ends with count 0.
    const __m256i below = _mm256_cmpgt_epi16(zero, l), level = _mm256_cmpeq_epi16(l, zero);
    const short* lapRow[3] = {lap + c - w, lap + c, lap + c + w};
    const short* grayRow[3] = {gray + c - w, gray + c, gray + c + w};
    __m256i positive[8], anyPositive = zero;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        // The masks are kept because the summing loop below uses them again for the negative
        // centres.
        positive[i] = _mm256_cmpgt_epi16(Shorts16(lapRow[1 + kAround[i][0]] + kAround[i][1]), zero);
        anyPositive = _mm256_or_si256(anyPositive, positive[i]);
    }
    // Every step counted goes to or across a neighbour of positive value;
    // without one (the page's flat background) no point is an edge.
    if (_mm256_testz_si256(anyPositive, _mm256_or_si256(below, level))) {
        // The zeros have to be stored even though nothing was found, since this part of the
        // buffers has not been cleared by anyone else.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(edgeFlag + c), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(strength + c), _mm_setzero_si128());
        return;
    }
    __m256i sum = zero, count = zero;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        CountStep16(_mm256_and_si256(below, positive[i]), g, Shorts16(grayRow[1 + kAround[i][0]] + kAround[i][1]),
                    limit, sum, count);
    // Only points whose filtered value is exactly 0 and that have a positive
    // neighbour can have a crossing pair.
    const __m256i crossing = _mm256_and_si256(level, anyPositive);
    // The call is skipped when no lane qualifies. Lanes with negative centres are masked out
    // inside, so their sums survive it.
    if (!_mm256_testz_si256(crossing, crossing)) CrossingPairs16(lapRow, grayRow, crossing, limit, sum, count);
    const __m256i found = _mm256_cmpgt_epi16(count, zero);
    // Lanes without a counted step would divide 0 by 0; a divisor of 1 gives them a plain 0.
    const __m256i divisor = _mm256_max_epi16(count, one);
    const __m256i low = Mean8(_mm256_castsi256_si128(sum), _mm256_castsi256_si128(divisor));
    const __m256i high = Mean8(_mm256_extracti128_si256(sum, 1), _mm256_extracti128_si256(divisor, 1));
    // The pack interleaves the halves by 128-bit lane; the permute restores
    // the column order.
    const __m256i mean = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
    const __m256i value = _mm256_and_si256(found, _mm256_min_epi16(mean, _mm256_set1_epi16(255)));
    const __m256i flag = _mm256_and_si256(found, one);
    // Flags are 0 or 1 and strengths at most 255, so the saturating packs to bytes lose nothing.
    // Sixteen bytes are written to each output, exactly the block's columns.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(edgeFlag + c),
                     _mm_packus_epi16(_mm256_castsi256_si128(flag), _mm256_extracti128_si256(flag, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(strength + c),
                     _mm_packus_epi16(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1)));
}

// The built-in Laplacian of 0..255 samples in 16-bit lanes. Its weights are
// symmetric about the centre row and column, so each column is first summed
// with the three distinct column weights, then five column sums make a
// point. 16-bit sums wrap, but a wrapped sum is exact modulo 2^16 and every
// point's true value lies within 255 times the larger of the positive and
// the negative weight totals, which LaplacianFitsSixteenBits checks.
bool LaplacianFitsSixteenBits(const int* k) {
    // Decides whether the fast Laplacian may be used with the 5 x 5 kernel k. Both the weight
    // totals and the symmetry have to hold; otherwise the caller falls back to the general filter.
    int positive = 0, negative = 0;
    for (int i = 0; i < 25; ++i) (k[i] > 0 ? positive : negative) += std::abs(k[i]);
    // The row functions read just the weights of the first three rows and columns, k[0..2],
    // k[5..7] and k[10..12], and apply them to the mirrored samples as well. An asymmetric kernel
    // would silently give wrong points.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (k[i * 5 + j] != k[(4 - i) * 5 + j] || k[i * 5 + j] != k[i * 5 + 4 - j]) return false;
    // 128 is the largest total that fits: 128 * 255 = 32640, while 129 * 255 = 32895 is past
    // 32767.
    return positive <= 128 && negative <= 128;
}

// The five rows a 5 x 5 kernel centred on row y reads.
struct FiveRows {
    // Points into the caller's image and owns nothing.
    const short* r[5];
};

// Needs two rows above and below y, so y must run from 2 to height - 3.
FiveRows RowsAround(const short* gray, int y, int width) {
    FiveRows rows;
    for (int i = 0; i < 5; ++i) rows.r[i] = gray + (y - 2 + i) * static_cast<std::ptrdiff_t>(width);
    return rows;
}

// Columns `from` ... width - 1 of the three column sums, one int at a time.
void ColumnSumsFrom(const short* const (&r)[5], const int* k, int from, int width, short* a, short* b, short* c) {
    // Handles the columns left after the vector loop, or the entire row if it is narrower than a
    // vector. Rows at equal distance from the centre share a weight, so they are added first: e
    // joins the outer two, n the inner two, and m is the centre row.
    for (int x = from; x < width; ++x) {
        const int e = r[0][x] + r[4][x], n = r[1][x] + r[3][x], m = r[2][x];
        // The three results differ by kernel column: a carries the weights for samples two columns
        // away, b for one column away and c for the centre column.
        a[x] = static_cast<short>(k[0] * e + k[5] * n + k[10] * m);
        b[x] = static_cast<short>(k[1] * e + k[6] * n + k[11] * m);
        c[x] = static_cast<short>(k[2] * e + k[7] * n + k[12] * m);
    }
}

// Finishes a row from its column sums, two columns to either side of x. `from` must be at least 2,
// and the last two columns stay unwritten because a[x + 2] would run past the row.
void PointsFrom(const short* a, const short* b, const short* c, int from, int width, short* out) {
    for (int x = from; x < width - 2; ++x)
        out[x] = static_cast<short>(a[x - 2] + a[x + 2] + b[x - 1] + b[x + 1] + c[x]);
}

// Vector form of one line of ColumnSumsFrom. `column` is 0, 1 or 2 and picks one weight from each
// of the kernel's first three rows; the low 16 bits kept by the multiplication match the cast to
// short there.
BINARIZATION_AVX2 __m256i Weighed16(__m256i e, __m256i n, __m256i m, const int* k, int column) {
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(e, _mm256_set1_epi16(static_cast<short>(k[column]))),
                                             _mm256_mullo_epi16(n, _mm256_set1_epi16(static_cast<short>(k[5 + column])))),
                            _mm256_mullo_epi16(m, _mm256_set1_epi16(static_cast<short>(k[10 + column]))));
}

// Filters a row in two passes: first the three column sums over the full width, then the points
// from neighbouring sums. Sharing the column sums saves recomputing them for the five points that
// use each. a, b and c are scratch rows of `width` shorts, overwritten for each image row.
__attribute__((target("avx2"))) void LaplacianRowsAvx2(const short* gray, short* lap, int height, int width,
                                                       const int* k, short* a, short* b, short* c) {
    // The first and last two rows have no full 5 x 5 neighbourhood and are left as the caller set
    // them.
    for (int y = 2; y < height - 2; ++y) {
        const FiveRows rows = RowsAround(gray, y, width);
        const short* const(&r)[5] = rows.r;
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m256i e = _mm256_add_epi16(Shorts16(r[0] + x), Shorts16(r[4] + x));
            const __m256i n = _mm256_add_epi16(Shorts16(r[1] + x), Shorts16(r[3] + x));
            const __m256i m = Shorts16(r[2] + x);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + x), Weighed16(e, n, m, k, 0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + x), Weighed16(e, n, m, k, 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + x), Weighed16(e, n, m, k, 2));
        }
        // All `width` columns must be summed before the second pass, which reads up to two columns
        // ahead.
        ColumnSumsFrom(r, k, x, width, a, b, c);
        short* out = lap + y * static_cast<std::ptrdiff_t>(width);
        x = 2;
        // The furthest load covers a[x + 2] to a[x + 17], and the bound x + 16 <= width - 2 keeps
        // that last index within width - 1.
        for (; x + 16 <= width - 2; x += 16) {
            const __m256i sum = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_add_epi16(Shorts16(a + x - 2), Shorts16(a + x + 2)),
                                 _mm256_add_epi16(Shorts16(b + x - 1), Shorts16(b + x + 1))),
                Shorts16(c + x));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), sum);
        }
        PointsFrom(a, b, c, x, width, out);
    }
}

// Eight pixels a step. Every test of the plain loop becomes a lane mask and
// the sums and counts stay integers; the mean is a float division, exact
// here: sums below 2^20 over counts of 1 to 8 never round across an integer.
__attribute__((target("avx2"))) void EdgeRowsAvx2(const short* gray, const short* lap, unsigned char* edgeFlag,
                                                  unsigned char* strength, int height, int width, int threshold,
                                                  bool byteSamples) {
    // A signed width, so that the offsets to the row above can be negative.
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t around[8] = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
    // The crossing pairs (one, other): right/left, down/up and the diagonals.
    const std::ptrdiff_t pairs[4][2] = {{1, -1}, {w, -w}, {w + 1, -w - 1}, {w - 1, -w + 1}};
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), most = _mm256_set1_epi32(255);
    const __m256i limit = _mm256_set1_epi32(threshold);
    // The clamp keeps a large threshold from wrapping when narrowed to 16 bits. At 300 it becomes
    // 255, which no byte difference exceeds; below zero it becomes -1, which every difference
    // exceeds, even 0.
    const __m256i limit16 = _mm256_set1_epi16(static_cast<short>(std::clamp(threshold, -1, 255)));
    for (int y = 2; y < height - 2; ++y) {
        int x = 2;
        // One row may pass through three loops: sixteen columns at a time for byte samples, then
        // eight in 32-bit lanes, then single pixels. Each takes over at the x where the previous
        // one stopped, so no column is done twice or missed.
        if (byteSamples) {
            for (; x + 16 <= width - 2; x += 16)
                SixteenPoints(gray, lap, edgeFlag, strength, y * w + x, w, limit16);
        }
        // The 32-bit lanes make this loop valid for full-range shorts, whose differences can reach
        // 65535. For wider samples it carries the bulk of the row.
        for (; x + 8 <= width - 2; x += 8) {
            const std::ptrdiff_t c = y * w + x;
            const __m256i l = Shorts8(lap + c), g = Shorts8(gray + c);
            const __m256i below = _mm256_cmpgt_epi32(zero, l), level = _mm256_cmpeq_epi32(l, zero);
            __m256i sum = zero, count = zero;
            for (std::ptrdiff_t d : around)
                CountStep(_mm256_and_si256(below, _mm256_cmpgt_epi32(Shorts8(lap + c + d), zero)), g,
                          Shorts8(gray + c + d), limit, sum, count);
            for (const auto& pr : pairs) {
                const __m256i a = Shorts8(lap + c + pr[0]), b = Shorts8(lap + c + pr[1]);
                const __m256i cross =
                    _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(a, zero), _mm256_cmpgt_epi32(zero, b)),
                                    _mm256_and_si256(_mm256_cmpgt_epi32(zero, a), _mm256_cmpgt_epi32(b, zero)));
                CountStep(_mm256_and_si256(level, cross), Shorts8(gray + c + pr[0]), Shorts8(gray + c + pr[1]), limit,
                          sum, count);
            }
            const __m256i found = _mm256_cmpgt_epi32(count, zero);
            const __m256i mean = _mm256_cvttps_epi32(
                _mm256_div_ps(_mm256_cvtepi32_ps(sum), _mm256_cvtepi32_ps(_mm256_max_epi32(count, one))));
            const __m256i flag = _mm256_and_si256(found, one);
            // Unlike with bytes, the mean can pass 255 here, and the cap gives the same result as
            // the min in EdgePoints.
            const __m256i value = _mm256_and_si256(found, _mm256_min_epi32(mean, most));
            // Stores eight bytes only, so the columns to the right of the block stay untouched.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(edgeFlag + c), Bytes8(flag));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(strength + c), Bytes8(value));
        }
        // At most seven columns remain here.
        EdgePoints(gray, lap, edgeFlag, strength, width, threshold, y, x, width - 2);
    }
}

// Whether every sample is 0..255, as those the page's sub-image gives (one
// cheap pass, the same at every level).
bool ByteSamples(const short* gray, std::size_t n) {
    // No sample has a bit above the low eight set.
    __m128i high = _mm_setzero_si128();
    // Collects the bits of the samples by OR, so one out-of-range value anywhere shows up at the
    // end. Negative samples are caught too, since their high byte is not zero.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + i)));
    unsigned short rest = 0;
    for (; i < n; ++i) rest |= static_cast<unsigned short>(gray[i]);
    const __m128i above = _mm_and_si128(high, _mm_set1_epi16(static_cast<short>(0xFF00)));
    // The mask is 0xFFFF when all sixteen bytes compare equal to zero. A single 256 in the image
    // leaves 0x01 in a high byte and the answer is false.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())) == 0xFFFF && (rest & 0xFF00u) == 0;
}

// The baseline build for 8-bit samples: eight 16-bit lanes a step with SSE2,
// which every x86-64 has, as the AVX2 copy's sixteen.
inline __m128i Shorts8Sse2(const short* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline void CountStepSse2(__m128i take, __m128i a, __m128i b, __m128i limit, __m128i& sum, __m128i& count) {
    const __m128i d = _mm_sub_epi16(a, b);
    // Absolute value as the larger of d and -d, because the direct instruction arrived after SSE2.
    // Byte samples keep d within -255 to 255, so the negation cannot overflow.
    const __m128i s = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    take = _mm_and_si128(take, _mm_cmpgt_epi16(s, limit));
    sum = _mm_add_epi16(sum, _mm_and_si128(take, s));
    count = _mm_sub_epi16(count, take);
}

// Floor of sum / count for four non-negative 16-bit lanes widened to 32 bits.
inline __m128i Mean4Sse2(__m128i sum, __m128i count) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), _mm_cvtepi32_ps(count)));
}

// Out of line as CrossingPairs16.
__attribute__((noinline)) void CrossingPairsSse2(const short* const (&lapRow)[3], const short* const (&grayRow)[3],
                                                 __m128i level, __m128i limit, __m128i& sum, __m128i& count) {
    // Same test and same accumulation as the AVX2 function, on eight lanes.
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 4
    for (const auto& pr : kCrossing) {
        const __m128i a = Shorts8Sse2(lapRow[1 + pr[0]] + pr[1]), b = Shorts8Sse2(lapRow[1 - pr[0]] - pr[1]);
        const __m128i cross = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(a, zero), _mm_cmpgt_epi16(zero, b)),
                                           _mm_and_si128(_mm_cmpgt_epi16(zero, a), _mm_cmpgt_epi16(b, zero)));
        CountStepSse2(_mm_and_si128(level, cross), Shorts8Sse2(grayRow[1 + pr[0]] + pr[1]),
                      Shorts8Sse2(grayRow[1 - pr[0]] - pr[1]), limit, sum, count);
    }
}

// The eight-column counterpart of SixteenPoints, with the same preconditions: samples of 0 to 255
// and a cell of margin around the block. A change to the edge rule has to be made here, in
// SixteenPoints, in the eight-lane loop of EdgeRowsAvx2 and in EdgePoints alike.
void EightPointsSse2(const short* gray, const short* lap, unsigned char* edgeFlag, unsigned char* strength,
                     std::ptrdiff_t c, std::ptrdiff_t w, __m128i limit) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i l = Shorts8Sse2(lap + c), g = Shorts8Sse2(gray + c);
    const __m128i below = _mm_cmpgt_epi16(zero, l), level = _mm_cmpeq_epi16(l, zero);
    const short* lapRow[3] = {lap + c - w, lap + c, lap + c + w};
    const short* grayRow[3] = {gray + c - w, gray + c, gray + c + w};
    __m128i positive[8], anyPositive = zero;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        positive[i] = _mm_cmpgt_epi16(Shorts8Sse2(lapRow[1 + kAround[i][0]] + kAround[i][1]), zero);
        anyPositive = _mm_or_si128(anyPositive, positive[i]);
    }
    // As SixteenPoints: no edge without a neighbour of positive value.
    if (_mm_movemask_epi8(_mm_and_si128(anyPositive, _mm_or_si128(below, level))) == 0) {
        // These eight points are known to be non-edges, but the output is not pre-cleared, so the
        // zeros must be written.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(edgeFlag + c), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(strength + c), zero);
        return;
    }
    __m128i sum = zero, count = zero;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        CountStepSse2(_mm_and_si128(below, positive[i]), g, Shorts8Sse2(grayRow[1 + kAround[i][0]] + kAround[i][1]),
                      limit, sum, count);
    // As SixteenPoints: crossing pairs only at 0 beside a positive value.
    const __m128i crossing = _mm_and_si128(level, anyPositive);
    // A movemask of the lanes takes the place of the AVX2 path's test instruction; non-zero means
    // that at least one lane qualifies.
    if (_mm_movemask_epi8(crossing) != 0) CrossingPairsSse2(lapRow, grayRow, crossing, limit, sum, count);
    const __m128i found = _mm_cmpgt_epi16(count, zero);
    const __m128i divisor = _mm_max_epi16(count, one);
    // Widening by interleaving with zero is right because sums and divisors are never negative.
    const __m128i low = Mean4Sse2(_mm_unpacklo_epi16(sum, zero), _mm_unpacklo_epi16(divisor, zero));
    const __m128i high = Mean4Sse2(_mm_unpackhi_epi16(sum, zero), _mm_unpackhi_epi16(divisor, zero));
    // No reordering is needed afterwards, as a 128-bit pack keeps the columns in sequence.
    const __m128i mean = _mm_packs_epi32(low, high);
    const __m128i value = _mm_and_si128(found, _mm_min_epi16(mean, _mm_set1_epi16(255)));
    const __m128i flag = _mm_and_si128(found, one);
    // The same register is packed twice and just the low eight bytes are stored.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(edgeFlag + c), _mm_packus_epi16(flag, flag));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(strength + c), _mm_packus_epi16(value, value));
}

// Weighed16 on eight lanes, with the same meaning of `column`.
inline __m128i Weighed8Sse2(__m128i e, __m128i n, __m128i m, const int* k, int column) {
    return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(e, _mm_set1_epi16(static_cast<short>(k[column]))),
                                       _mm_mullo_epi16(n, _mm_set1_epi16(static_cast<short>(k[5 + column])))),
                         _mm_mullo_epi16(m, _mm_set1_epi16(static_cast<short>(k[10 + column]))));
}

// The same two passes as LaplacianRowsAvx2, and the same demands on the scratch rows and the
// frame. Both finish with the shared plain loops, so a narrow image gives the same points
// whichever is chosen.
void LaplacianRowsSse2(const short* gray, short* lap, int height, int width, const int* k, short* a, short* b,
                       short* c) {
    for (int y = 2; y < height - 2; ++y) {
        const FiveRows rows = RowsAround(gray, y, width);
        const short* const(&r)[5] = rows.r;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i e = _mm_add_epi16(Shorts8Sse2(r[0] + x), Shorts8Sse2(r[4] + x));
            const __m128i n = _mm_add_epi16(Shorts8Sse2(r[1] + x), Shorts8Sse2(r[3] + x));
            const __m128i m = Shorts8Sse2(r[2] + x);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(a + x), Weighed8Sse2(e, n, m, k, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), Weighed8Sse2(e, n, m, k, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + x), Weighed8Sse2(e, n, m, k, 2));
        }
        ColumnSumsFrom(r, k, x, width, a, b, c);
        short* out = lap + y * static_cast<std::ptrdiff_t>(width);
        x = 2;
        // The bound leaves room for the load at x + 2, whose last element is a[x + 9], at most
        // a[width - 1].
        for (; x + 8 <= width - 2; x += 8) {
            const __m128i sum = _mm_add_epi16(
                _mm_add_epi16(_mm_add_epi16(Shorts8Sse2(a + x - 2), Shorts8Sse2(a + x + 2)),
                              _mm_add_epi16(Shorts8Sse2(b + x - 1), Shorts8Sse2(b + x + 1))),
                Shorts8Sse2(c + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), sum);
        }
        PointsFrom(a, b, c, x, width, out);
    }
}

// Valid for byte samples alone, as wider ones could overflow the 16-bit differences. EdgePointsOf
// ensures this before calling.
void EdgeRowsSse2(const short* gray, const short* lap, unsigned char* edgeFlag, unsigned char* strength, int height,
                  int width, int threshold) {
    const std::ptrdiff_t w = width;
    const __m128i limit = _mm_set1_epi16(static_cast<short>(std::clamp(threshold, -1, 255)));
    for (int y = 2; y < height - 2; ++y) {
        int x = 2;
        for (; x + 8 <= width - 2; x += 8)
            EightPointsSse2(gray, lap, edgeFlag, strength, y * w + x, w, limit);
        // Finishes the up to seven columns that do not fill a vector.
        EdgePoints(gray, lap, edgeFlag, strength, width, threshold, y, x, width - 2);
    }
}
#endif

}  // namespace

// Returns false when it declines the job, and the caller must then filter some other way. On true,
// lap holds the points except for its outer two cells. That the samples are 0 to 255 is the
// caller's promise and is not checked here.
bool LaplacianOfByteSamples(const short* gray, short* lap, const int* kernel, int height, int width) {
#if defined(__x86_64__) && defined(__GNUC__)
    // Below five rows or columns no point has a full kernel around it.
    if (height < 5 || width < 5 || !LaplacianFitsSixteenBits(kernel)) return false;
    // Sizes of 5 to 9 are reported but still filtered.
    if (height < 10 || width < 10)
        I3Log(kLogError, "%s height=%d width=%d", "FilterGaussLaplacianIpp", height, width);
    // One allocation holds the three scratch rows back to back, at offsets 0, width and 2 * width.
    WorkBuffer<short> sums = AllocateUninitialised<short>(3 * static_cast<std::size_t>(width));
    if (!sums) return false;
    short* a = sums.get();
    // Chosen at run time, so one build serves processors with and without AVX2.
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2))
        LaplacianRowsAvx2(gray, lap, height, width, kernel, a, a + width, a + 2 * width);
    else
        LaplacianRowsSse2(gray, lap, height, width, kernel, a, a + width, a + 2 * width);
    return true;
#else
    (void)gray, (void)lap, (void)kernel, (void)height, (void)width;
    // Without the vector code the answer is a plain refusal, which sends the caller to its general
    // filter.
    return false;
#endif
}

namespace {

// byteSamples: every sample is 0..255.
void EdgePointsOf(const short* gray, const short* lap, unsigned char* edgeFlag, unsigned char* strength, int height,
                  int width, int threshold, bool byteSamples) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The AVX2 function copes with both sample ranges and uses byteSamples just to enable its
    // faster loop, so it comes first. The SSE2 one requires bytes. Anything else falls through to
    // the pixel loop.
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) {
        EdgeRowsAvx2(gray, lap, edgeFlag, strength, height, width, threshold, byteSamples);
        return;
    }
    if (byteSamples) {
        EdgeRowsSse2(gray, lap, edgeFlag, strength, height, width, threshold);
        return;
    }
#else
    (void)byteSamples;
#endif
    // The same two-cell frame is left alone as in the vector versions.
    for (int y = 2; y < height - 2; ++y) EdgePoints(gray, lap, edgeFlag, strength, width, threshold, y, 2, width - 2);
}

}  // namespace

void CreateEdge2IppAdvanced(const short* gray, const short* lap, unsigned char* edgeFlag, unsigned char* strength,
                            int height, int width, int threshold) {
#if defined(__x86_64__) && defined(__GNUC__)
    // Here nothing is known about where the samples came from, so they are scanned before the
    // 16-bit lanes are allowed. EdgeHistograms skips this scan because it made the samples from
    // bytes itself.
    const bool byteSamples = ByteSamples(gray, PixelCount(height, width));
#else
    const bool byteSamples = false;
#endif
    EdgePointsOf(gray, lap, edgeFlag, strength, height, width, threshold, byteSamples);
}

// Counts edge points by strength, split by whether one of their eight neighbours is an edge as
// well. Both histograms must be zero on entry, because counts are added to them and the final
// subtraction relies on them. `bins` has to divide 256 evenly, or the highest strengths would map
// beyond the last bin.
void GetHistAdvanced(const unsigned char* edgeFlag, const unsigned char* strength, int height, int width,
                     int* isoHist, int* textHist, int bins) {
    const int binWidth = 256 / bins;
    unsigned char binOf[256];
    // A table replaces a division per edge point. With 64 bins, strength 255 maps to 255 / 4 = 63,
    // the last one.
    for (int v = 0; v < 256; ++v) binOf[v] = static_cast<unsigned char>(v / binWidth);
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        // The first and last row lack neighbours on one side, so their pixels take the
        // bounds-checked path.
        const bool innerRow = y > 0 && y < height - 1;
        for (int x = 0; x < width; ++x) {
            const std::size_t c = y * w + x;
#if defined(__SSE2__)
            // Inside the frame, sixteen points a step: which are edges and
            // which have no edge among their eight neighbours, then the
            // edges counted in column order.
            if (innerRow && x > 0 && x + 16 < width) {
                // The strict x + 16 < width matters: the loads shifted one column right read up to
                // column x + 16, which must still be in the row.
                const unsigned char* p = edgeFlag + c;
                auto at = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
                const __m128i zero = _mm_setzero_si128();
                // The comparison marks the non-edges, so the low sixteen bits are flipped to mark
                // the edges.
                const unsigned edges = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(at(p), zero))) ^ 0xFFFFu;
                // Blocks without an edge, common on plain background, skip the eight neighbour
                // loads.
                if (edges != 0) {
                    const __m128i around = _mm_or_si128(
                        _mm_or_si128(_mm_or_si128(at(p - w - 1), at(p - w)), _mm_or_si128(at(p - w + 1), at(p - 1))),
                        _mm_or_si128(_mm_or_si128(at(p + 1), at(p + w - 1)), _mm_or_si128(at(p + w), at(p + w + 1))));
                    // Bit i is set when the point at column x + i has no edge around it. It says
                    // nothing about whether that point is an edge, so it is used just for the bits
                    // set in `edges`.
                    const unsigned alone = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(around, zero)));
                    // Clearing the lowest set bit visits the edges from left to right: for binary
                    // 1010 the loop runs with i = 1 and then i = 3.
                    for (unsigned e = edges; e != 0; e &= e - 1) {
                        const int i = __builtin_ctz(e);
                        const int bin = binOf[strength[c + i]];
                        ++textHist[bin];
                        isoHist[bin] += static_cast<int>((alone >> i) & 1u);
                    }
                }
                // The loop's own ++x supplies the sixteenth column.
                x += 15;
                continue;
            }
#endif
            if (!edgeFlag[c]) continue;
            const int bin = binOf[strength[c]];
            // For now this histogram takes all edge points, isolated ones included.
            ++textHist[bin];
            bool alone = true;
            if (innerRow && x > 0 && x < width - 1) {
                const unsigned char* p = edgeFlag + c;
                alone = (p[-w - 1] | p[-w] | p[-w + 1] | p[-1] | p[1] | p[w - 1] | p[w] | p[w + 1]) == 0;
            } else {
                // On the image border, neighbours outside the image are skipped and so count as
                // non-edges.
                for (int dy = -1; dy <= 1 && alone; ++dy)
                    for (int dx = -1; dx <= 1 && alone; ++dx) {
                        const int yy = y + dy, xx = x + dx;
                        if ((dy || dx) && yy >= 0 && yy < height && xx >= 0 && xx < width && edgeFlag[yy * w + xx])
                            alone = false;
                    }
            }
            if (alone) ++isoHist[bin];
        }
    }
    // Leaves the connected edges alone: a bin with 10 edges of which 3 are isolated ends as 7 here
    // and 3 in isoHist.
    for (int i = 0; i < bins; ++i) textHist[i] -= isoHist[i];
}

// Weighted three-bin smoothing in place, with the bins below `start` forced to zero. `start` must
// be below the last bin, as its bin reads the one after it.
void HistDeNoiseFilter(int* hist, int start, const int* weights) {
    int h[kBins];
    // The neighbours must be the unsmoothed values; reading from hist would feed already changed
    // bins into the next one.
    std::memcpy(h, hist, sizeof h);
    const int all = weights[0] + weights[1] + weights[2];
    for (int i = 0; i < kBins; ++i) {
        // With weights 1, 6, 1 the values 10, 20, 40 turn the middle one into (10 + 120 + 40) / 8
        // = 21. The first bin leaves out its left neighbour and divides by 7. The last bin still
        // divides by 8, as if an empty bin followed it.
        if (i < start) hist[i] = 0;
        else if (i == start) hist[i] = (weights[1] * h[i] + weights[2] * h[i + 1]) / (weights[1] + weights[2]);
        else if (i == kBins - 1) hist[i] = (weights[0] * h[i - 1] + weights[1] * h[i]) / all;
        else hist[i] = (weights[0] * h[i - 1] + weights[1] * h[i] + weights[2] * h[i + 1]) / all;
    }
}

// Writes a running low-pass of hist to `out` and reports the maximum. The maximum is taken from
// hist itself, not from the smoothed curve, so maxValue is a real bin height.
void histFilter(const int* hist, int* out, int n, int start, int* maxValue, int* maxBin) {
    *maxValue = 0;
    for (int i = 0; i < std::min(start, n); ++i) out[i] = 0;
    // With no bin to look at, maxBin is left as the caller had it.
    if (n <= start) return;
    // Starting both memories at the first bin's height avoids an artificial climb from zero at the
    // beginning of the curve.
    int previousOut = hist[start], previousIn = hist[start];
    *maxBin = start;
    for (int i = start; i < n; ++i) {
        // The weights add up to 1022 / 1024, so a level stretch sinks very slightly. The curve
        // trails its input: a lone 100 between zeros gives 19 at its own bin and 31 at the next,
        // so peaks found on the curve can sit a bin later than in the histogram.
        out[i] = (614 * previousOut + 204 * (hist[i] + previousIn)) / 1024;
        previousOut = out[i];
        previousIn = hist[i];
        // The strict comparison keeps the first of several equally high bins.
        if (hist[i] > *maxValue) {
            *maxValue = hist[i];
            *maxBin = i;
        }
    }
}

// Finds the bins where the curve turns from rising to falling. Peaks are appended at *count, and
// *flag is set but never cleared, so the caller has to zero both beforehand.
void GethistpeackNu(const int* curve, int n, int* count, int* peaks, int hint, int* flag) {
    int d[kBins] = {};
    const int last = std::min(n, kBins) - 1;
    for (int i = 0; i < last; ++i) d[i] = curve[i + 1] - curve[i];
    // Working from the right, a level step takes over the slope that follows it. For 1, 3, 3, 2
    // the slopes 2, 0, -1 become 2, -1, -1, and the plateau yields one peak at its left end. A
    // plateau running to the end of the curve stays at 0 and gives none.
    for (int i = last - 1; i >= 0; --i)
        if (d[i] == 0) d[i] = d[i + 1];
    for (int i = 1; i < last; ++i) {
        if (d[i - 1] > 0 && d[i] < 0) {
            peaks[(*count)++] = i;
            // Reports a peak between two bins before and four bins after the hint.
            if (i >= hint - 2 && i <= hint + 4) *flag = 1;
        }
    }
}

// Where a flat stretch after the maximum m begins, moved to where the line
// from (m, M) through it reaches zero; m when the search finds nothing.
// `found` and `value` tell whether a flat bin was found and its height.
static int FlatAfterPeak(const int* h, int m, int M, int tol, int end, bool* found, int* value) {
    *found = false;
    // The peak counts as flat with itself, so a single near-equal bin right after it already ends
    // the search. Elsewhere two flat steps in a row are needed.
    bool previousFlat = std::abs(h[m] - M) <= tol;
    for (int i = m + 1; i < end; ++i) {
        const bool flat = std::abs(h[i] - h[i - 1]) <= tol;
        if (flat && previousFlat) {
            *found = true;
            *value = h[i];
            // Example with tol 5: heights 100, 60, 24, 22, 20 from bin 10 are flat at bin 14, and
            // the line from 100 down to 20 over four bins reaches zero at 10 + (-4 * 100) / (-80)
            // = 15. A flat bin close to the peak's height throws the result far out, 50 bins for
            // 98 against 100, so both callers limit it. Equal heights have no crossing, and the
            // bin itself is returned.
            const int diff = h[i] - M;
            return diff != 0 ? m + (m - i) * M / diff : i;
        }
        previousFlat = flat;
    }
    return m;
}

// Describes the isolated-edge histogram behind its peak: XX1 is where the peak's fall is judged to
// end, XX2 where the bins become quiet, and ZeroXp where a longer empty stretch is reached. PeakFG
// collects bits about what lies beyond: 1 for further content, 32 for an empty tail, and kTailFlag
// for a long filled one.
void AnalyisolatedHist(const int* h, int /*n*/, int isoMax, int isoMaxBin, int* XX1, int* XX2, int* XX1Fg,
                       int* XX2Fg, int txtMaxBin, int pointFG, int* PeakFG, int* ZeroXp) {
    const int M = isoMax, m = isoMaxBin;
    // Five percent of the peak, and at least 1 so that a low histogram can still have flat steps.
    const int tol = std::max(1, static_cast<int>(0.05 * M));
    const int d = std::abs(txtMaxBin - m);
    bool found = false;
    int value = 0;
    // A text peak a few bins away shortens the search by that distance, up to three bins, unless
    // pointFG is 1. With the isolated peak at 12 and the text peak at 14, the search ends before
    // bin 20 instead of 22.
    const int r1 = pointFG == 1 ? 0 : std::min(d, 3);
    int xx1 = FlatAfterPeak(h, m, M, tol, std::min(kBins, m + 10 - r1), &found, &value);
    int fg1 = found ? 1 : 0;
    // An extrapolated position outside the histogram is treated like no find, and the peak bin
    // stands in for it.
    if (!found || xx1 >= kBins || xx1 < 0) {
        xx1 = m;
        fg1 = 0;
    }
    const int r2 = pointFG == 1 ? 0 : std::min(d, 10);
    int xx2 = xx1, fg2 = 0;
    const int end = std::min(m + 20 - r2, kBins);
    // XX2 becomes the second of the first two neighbouring bins at or below the tolerance. Without
    // such a pair before `end` it stays equal to XX1, and XX2Fg stays 0.
    for (int i = xx1 + 1; i + 1 < end; ++i) {
        if (h[i] <= tol && h[i + 1] <= tol) {
            xx2 = i + 1;
            fg2 = 1;
            break;
        }
    }
    xx2 = std::max(xx2, xx1);

    int peakFG = 0;
    const int rise = std::max(static_cast<int>(0.002 * M), 2);
    // Counts bins above the tolerance, not necessarily adjacent. The fourth one, or an earlier one
    // that rises noticeably over its left neighbour, is taken as further content.
    int above = 0;
    for (int i = xx1 + 1; i < kBins; ++i) {
        if (h[i] <= tol) continue;
        ++above;
        if (h[i] - h[i - 1] > rise || above == 4) {
            peakFG |= 1;
            break;
        }
    }
    int zeroXp = 0;
    // ZeroXp is the fourth of four empty bins in a row: with 30 to 33 empty it is 33. It stays 0
    // if there is no such run, and JudgeTextSens then scans from bin 0.
    for (int i = xx1 + 1, run = 0; i < kBins; ++i) {
        run = h[i] == 0 ? run + 1 : 0;
        if (run == 4) {
            zeroXp = i;
            break;
        }
    }
    // A second, more sensitive look for faint content. It moves to the first empty bin, passes a
    // run of three empty ones, and then needs four bins above half a percent of the peak.
    if (peakFG == 0) {
        int i = xx1 + 1;
        while (i < kBins && h[i] != 0) ++i;
        for (int run = 0; i < kBins && run < 3; ++i) run = h[i] == 0 ? run + 1 : 0;
        const int level = static_cast<int>(0.005 * M);
        for (int count = 0; i < kBins; ++i) {
            if (h[i] > level && ++count == 4) {
                peakFG |= 1;
                break;
            }
        }
    }
    bool emptyTail = true;
    // If XX2 + 5 is already beyond the last bin, nothing is checked and the tail counts as empty.
    for (int i = xx2 + 5; i < kBins; ++i) emptyTail = emptyTail && h[i] == 0;
    if (emptyTail) peakFG |= 32;
    int c = 0, highest = -1;
    for (int i = 0; i < kBins; ++i)
        if (h[i] > 0.002 * M) {
            highest = i;
            if (i > xx2) ++c;
        }
    // The tail runs from XX2 to just below the highest bin that exceeds 0.2 percent of the peak.
    const int e = std::max(highest - 1, xx2);
    // More than two thirds of the tail must be filled, and it must reach far enough. With XX2 = 20
    // and the highest filled bin 51, e is 50, so c has to exceed 2 * 30 / 3 = 20.
    if (c > 2 * (e - xx2) / 3 && e >= 40 && c >= 21) peakFG |= kTailFlag;

    *XX1 = xx1;
    *XX2 = xx2;
    *XX1Fg = fg1;
    *XX2Fg = fg2;
    *PeakFG = peakFG;
    *ZeroXp = zeroXp;
    I3Log(kLogDetail, "iQVR BkAna iSoHistAna [XX1=%d XX2=%d XX1Fg=%d XX2Fg=%d PeakFG=%d ZeroXp=%d]", xx1, xx2, fg1,
          fg2, peakFG, zeroXp);
}

// The counterpart of AnalyisolatedHist for connected edges. Bit 1 of the flags says that the peak
// falls to a flat stretch below half its height, bit 2 that something is left beyond XX2.
void AnalyTextHist(const int* h, int /*n*/, int txtMax, int txtMaxBin, int* XX1, int* XX2, int* flags) {
    const int M = txtMax, m = txtMaxBin;
    // No minimum is needed here, since JudgeBackground gives up on text peaks below 30 and 5
    // percent of 30 still truncates to 1.
    const int tol = static_cast<int>(0.05 * M);
    bool found = false;
    int value = 0;
    int xx1 = FlatAfterPeak(h, m, M, tol, std::min(kBins, m + 10), &found, &value);
    // Limits the extrapolation, which can overshoot when the flat stretch lies near the peak's
    // height.
    xx1 = std::min(xx1, m + 15);
    int f = found && value < M / 2.0 ? 1 : 0;
    int xx2 = xx1;
    const int level = static_cast<int>(0.02 * M);
    // First leaves the peak's slope, then looks for two neighbouring bins at or below 2 percent of
    // the peak. For peaks under 50 that level truncates to 0, so those bins must be empty.
    int i = m + 1;
    while (i < kBins && h[i] > level) ++i;
    for (; i + 1 < kBins; ++i)
        if (h[i] <= level && h[i + 1] <= level) {
            xx2 = i + 1;
            break;
        }
    for (int k = xx2 + 3; k < kBins; ++k)
        if (h[k] != 0) f |= 2;
    *XX1 = xx1;
    *XX2 = xx2;
    *flags = f;
    I3Log(kLogDetail, "iQVR BkAna TxtHistAna [XX1=%d XX2=%d XX0MaxNuFLG=%d]", xx1, xx2, f);
}

// Computes the correction from the two histogram shapes. The value is worked out only if the
// isolated histogram has exactly one peak and a clean shape; otherwise -10 is clamped to 0. `code`
// records the branches taken and goes to the log, without influencing the result. result[1] is
// read and result[3] may gain a bit.
void CreateAdvancedCorValue(const BackgroundShape& iso, int isoPeakCount, const BackgroundShape& txt,
                            int txtPeakCount, int* out, const int* params, int /*flags*/, int* result) {
    const bool near = Within(iso.xx2, iso.xx1, 2);
    // These bits gather separate signs: 1 for a short isolated slope, 2 for leftover text bins, 4
    // for coinciding peaks, 8 for a text histogram that ends early, 16 for a narrow text slope.
    int flags = (txt.flags & 2) | (near ? 1 : 0);
    int code = near ? 1 : 0;
    if (Within(txt.maxBin, iso.maxBin, 2)) {
        flags |= 4;
        code += 2;
    }
    if (txt.xx2 < 27) {
        flags |= 8;
        code += 4;
    }
    if (txt.xx2 - txt.xx1 < 10) {
        flags |= 16;
        code += 8;
    }
    int combined;
    // A negative result[1] empties the combined mask, so the test against 63 below can never block
    // the computation in that case.
    if (result[1] < 0) {
        code += 16;
        combined = 0;
    } else {
        // Together with the empty-tail bit 32, all six signs make 63, which rules the computation
        // out.
        combined = (iso.peakFG & 32) | flags;
    }
    int value = -10;
    // peakFG may contain nothing but the empty-tail bit: further content or a long filled tail
    // means that the isolated peak does not stand alone.
    const bool computed = isoPeakCount == 1 && iso.xx1Fg == 1 && iso.xx2Fg == 1 && std::abs(txt.xx2 - iso.xx2) >= 6 &&
                          (iso.peakFG & ~32) == 0 && combined != 63;
    if (computed) {
        int extra = 0;
        code += 32;
        const int apart = std::abs(txt.maxBin - iso.maxBin);
        if (txtPeakCount == 1) {
            if (apart >= 6) {
                // Allows the text peak to lie one bin before iso.xx1 at most. Even then -2 / 3
                // truncates to 0, so this correction is never negative.
                if (2 * (txt.maxBin - iso.xx1) >= -2) {
                    extra = 2 * (txt.maxBin - iso.xx1) / 3;
                    code += 64;
                } else {
                    code += 128;
                }
            }
            // Cannot apply together with the case above, as that one needs a distance of 6 or
            // more. Near peaks are compared by where their slopes end instead of by their
            // positions.
            if (apart <= 5) {
                if (2 * (txt.xx1 - iso.xx1) >= -2) {
                    extra += 2 * (txt.xx1 - iso.xx1) / 3;
                    code += 128;
                } else {
                    code += 384;
                }
            }
        } else if (txtPeakCount >= 2 && apart <= 5 && (txt.flags == 1 || txt.flags == 3)) {
            // With several text peaks the slope end is trusted only if AnalyTextHist found a low
            // flat stretch, which is what flags 1 and 3 have in common.
            extra = 2 * (txt.xx1 - iso.xx1) / 3;
            code += 512;
        }
        // Weights the quiet point twice as much as the slope end. With iso.xx1 = 12, iso.xx2 = 15
        // and extra = 2 this is (14 + 2 - 5) * 2 = 22.
        value = ((2 * iso.xx2 + iso.xx1) / 3 + extra - 5) * 2;
        code += 1024;
    }
    // Uses the value before clamping, and before the replacement that may follow. The bit is only
    // ever added here, so it persists if either of JudgeTextSens's two calls sets it.
    if (value > params[kParamBgAnalysis] + 15 && (flags & 1)) {
        code += 2048;
        result[3] |= 1;
    }
    // If the isolated peak exceeds 90 percent of the text peak and lies within three bins of it,
    // the value is replaced by one taken from the isolated slope alone.
    if (iso.max - 0.9 * txt.max > 0 && !(std::abs(iso.maxBin - txt.maxBin) > 3) && iso.xx2Fg == 1 && computed) {
        value = iso.xx1 + 4;
        code += 4096;
    }
    *out = std::clamp(value, 0, 25);
    I3Log(kLogDetail, "iQVR BkAna LastJudge [Bk_AdjustValue=%d JudgeCode=%d]", *out, code);
}

namespace {

// Both histograms of the sub-image's edge points; false when memory runs out.
bool EdgeHistograms(const unsigned char* image, int height, int width, int subH, int subW, int step, int* iso,
                    int* text) {
    // Runs the stages in their fixed order, each reading what the one before it wrote: sub-image,
    // Laplacian, edge points, histograms. iso and text must come in zeroed.
    const std::size_t cells = PixelCount(subH, subW);
    // Each stage writes all but a two-cell frame of its image (the sub-image
    // all of it), so only the frames are cleared.
    WorkBuffer<short> gray = AllocateUninitialised<short>(cells), lap = AllocateUninitialised<short>(cells);
    WorkBuffer<unsigned char> flag = AllocateUninitialised<unsigned char>(cells);
    WorkBuffer<unsigned char> strength = AllocateUninitialised<unsigned char>(cells);
    if (!gray || !lap || !flag || !strength) return false;
    GetSubImg(image, height, width, gray.get(), subH, subW, step);
    // Edge points in row 2 look at the Laplacian of row 1, and likewise for columns, so the
    // unfiltered frame needs defined values. Zero makes it count as neither side of a crossing.
    ZeroFrame(lap.get(), subH, subW, 2);
    // The sub-image's samples are bytes: 16-bit lanes hold its Laplacian and
    // the edge points need no scan for wider samples.
    if (!LaplacianOfByteSamples(gray.get(), lap.get(), kBuiltInKernel, subH, subW) &&
        FilterGaussLaplacianIpp(gray.get(), lap.get(), kBuiltInKernel, subH, subW) != 0)
        std::fill(lap.get(), lap.get() + cells, short{0});
    // GetHistAdvanced visits the entire flag image, so garbage in the frame would be counted as
    // edges.
    ZeroFrame(flag.get(), subH, subW, 2);
    ZeroFrame(strength.get(), subH, subW, 2);
    // If neither Laplacian could run, lap is all zeros by now. No point then has a positive
    // neighbour, both histograms stay empty, and JudgeBackground ends with -1.
    EdgePointsOf(gray.get(), lap.get(), flag.get(), strength.get(), subH, subW, kEdgeStep, true);
    GetHistAdvanced(flag.get(), strength.get(), subH, subW, iso, text, kBins);
    return true;
}

// Shows the first four peaks, with zeros in the unused places, and passes the count back
// unchanged.
int LogPeaks(const char* which, const int* peaks, int count, int pointFG) {
    int p[4] = {};
    for (int i = 0; i < 4 && i < count; ++i) p[i] = peaks[i];
    I3Log(kLogDetail, "iQVR BkAna %s HistPeak [PkNo=%d Pk0=%d Pk1=%d Pk2=%d Pk3=%d pointFG=%d]", which, count, p[0],
          p[1], p[2], p[3], pointFG);
    return count;
}

}  // namespace

namespace {

// Decides how far the isolated peaks can be relied on before the correction is computed. The rules
// change pkNo, and a value other than 1 makes CreateAdvancedCorValue return 0. `adjust` is the
// percentage given to the result for the original peak count, with 100 meaning that no rule
// applied. The rules run in order, and later ones see the pkNo left by earlier ones.
int JudgeTextSens(const int* isoHist, const int* textHist, BackgroundShape iso, int isoPeaks,
                  BackgroundShape txt, const int* textPeaks, int txtPeaks, int subH, int subW, const int* params,
                  int flags, int* result, int* judgeCode, int* adjustOut) {
    int pkNo = isoPeaks;
    int code = 0, adjust = 100;
    const double tm = txt.max;
    const int apart = std::abs(iso.maxBin - txt.maxBin);
    bool rule1 = false;
    // Several isolated peaks are treated as one when nothing significant follows the first. This
    // is the rule that can enable a correction; those below set pkNo to 0.
    if (pkNo >= 2 && (iso.peakFG == 0 || iso.peakFG == 32) && (Within(iso.zeroXp, iso.xx1, 9) || result[1] <= 0)) {
        pkNo = 1;
        code = 1;
        adjust = 0;
        rule1 = true;
    }
    // Skipped after the rule above, so that its merged peak is not thrown away again at once.
    if (!rule1 && (iso.peakFG & kTailFlag) && iso.max < static_cast<int>(0.3 * tm) && apart <= 3) {
        pkNo = 0;
        code = 2;
        adjust = 0;
    }
    if (iso.zeroXp >= 31 && iso.max < static_cast<int>(0.2 * tm) && apart <= 4 && txtPeaks == 1) {
        pkNo = 0;
        code += 4;
        adjust = 0;
    }
    if (txt.xx2 < 25 && iso.max < static_cast<int>(0.2 * tm) && iso.max > 0.1 * tm && Within(txt.xx2, iso.xx2, 9)) {
        pkNo = 0;
        code += 8;
        adjust = 0;
    }
    if (iso.max < static_cast<int>(0.15 * tm) && apart <= 2 && pkNo < 2 && txtPeaks < 2) {
        pkNo = 0;
        code += 16;
        // Fades the correction in instead of switching it. With a text peak of 200 the limits are
        // 10 and 30, so an isolated peak of 20 keeps 50 percent. The minimum keeps the strictest
        // rule, so a 0 set earlier remains.
        adjust = std::min(adjust, Ramp(iso.max, static_cast<int>(0.05 * tm), static_cast<int>(0.15 * tm)));
    }
    // Counts separate groups of filled bins from zeroXp on. The check for the first index comes
    // before isoHist[i - 1] is read, which matters when zeroXp is 0.
    int runs = 0;
    for (int i = iso.zeroXp; i < kBins; ++i)
        if (isoHist[i] != 0 && (i == iso.zeroXp || isoHist[i - 1] == 0)) ++runs;
    if (runs >= 2 && iso.max < static_cast<int>(0.25 * tm) && apart <= 3 && txtPeaks < 3) {
        pkNo = 0;
        code += 32;
        adjust = std::min(adjust, Ramp(iso.max, static_cast<int>(0.15 * tm), static_cast<int>(0.25 * tm)));
    }
    // Edge points in both smoothed histograms, compared with a tenth of the sub-image's cells: few
    // edges make a weak isolated peak less credible.
    long long sum = 0;
    for (int i = 0; i < kBins; ++i) sum += isoHist[i] + textHist[i];
    const long long sumSlc = static_cast<long long>(0.1 * subH * subW);
    if (sum < sumSlc && apart <= 4 && txtPeaks < 3 && iso.max < 0.3 * tm) {
        pkNo = 0;
        code += 64;
        adjust = std::min(adjust, Ramp(iso.max, static_cast<int>(0.2 * tm), static_cast<int>(0.3 * tm)));
    }
    I3Log(kLogDetail, "iQVR BkAna JudgePeak Code64 [Sum=%d SumSlc=%d IsoXp=%d TxtXp=%d PeakN=%d IsoMx=%d TxtMx/5=%d]",
          static_cast<int>(sum), static_cast<int>(sumSlc), iso.maxBin, txt.maxBin, txtPeaks, iso.max, txt.max / 5);
    // Among text peaks above half the maximum, picks the one closest to the isolated peak. On a
    // tie the earlier one stays, which is the higher because the caller has sorted them. The start
    // value -100 is too far from any bin to pass the distance tests below.
    int nearPeak = -100;
    for (int i = 0; i < txtPeaks; ++i) {
        const int k = textPeaks[i];
        if (textHist[k] > 0.5 * tm && (nearPeak == -100 || std::abs(k - iso.maxBin) < std::abs(nearPeak - iso.maxBin)))
            nearPeak = k;
    }
    if (sum < sumSlc && Within(iso.maxBin, nearPeak, 4) && txtPeaks >= 2 && txtPeaks <= 4 && iso.max < 0.4 * tm) {
        pkNo = 0;
        code += 128;
        adjust = 0;
    }
    bool rule256 = false;
    if (sum < static_cast<long long>(0.05 * subH * subW) && Within(iso.maxBin, nearPeak, 2) && txtPeaks < 5 &&
        iso.max < 0.3 * tm) {
        pkNo = 0;
        code += 256;
        adjust = 0;
        rule256 = true;
    }
    // First with the peak count as changed by the rules. If that is 0, so is a, and the blend
    // below is just a share of b.
    int a = 0;
    CreateAdvancedCorValue(iso, pkNo, txt, txtPeaks, &a, params, flags, result);
    int textSens = a;
    // The second call uses the original peak count. Rule 256 skips it, which also prevents that
    // call from setting the bit in result[3].
    if (adjust != 100 && !rule256) {
        int b = 0;
        CreateAdvancedCorValue(iso, isoPeaks, txt, txtPeaks, &b, params, flags, result);
        // Rounded weighted mean: adjust = 40 with a = 0 and b = 20 gives (800 + 50) / 100 = 8.
        // Both inputs are 0 to 25, so the blend is too.
        textSens = ((100 - adjust) * a + adjust * b + 50) / 100;
    }
    I3Log(kLogDetail, "iQVR BkAna JudgePeakNumber [Before=%d After=%d Adjust=%d JudgeCode=%d TextSens=%d]", isoPeaks,
          pkNo, adjust, code, textSens);
    if (judgeCode) *judgeCode = code;
    if (adjustOut) *adjustOut = adjust;
    return textSens;
}

}  // namespace

// Smooths both histograms in place, measures them, and writes the correction to result[2]. Returns
// -1 if either has too low a peak, in which case result is left untouched. `judgement` may be
// null.
int JudgeBackground(int* isoHist, int* textHist, int subH, int subW, const int* params, int flags, int* result,
                    BackgroundJudgement* judgement) {
    LogHistogram("TextHist", textHist);
    LogHistogram("Iso Hist", isoHist);
    static const int kWeights[3] = {1, 6, 1};
    HistDeNoiseFilter(textHist, kSmoothStart, kWeights);
    HistDeNoiseFilter(isoHist, kSmoothStart, kWeights);
    LogHistogram("TextHistL", textHist);
    LogHistogram("Iso HistL", isoHist);

    BackgroundShape iso, txt;
    int curve[kBins] = {};
    histFilter(isoHist, curve, kBins, kSmoothStart, &iso.max, &iso.maxBin);
    // Too few isolated edges to say anything. The text histogram needs a higher peak, 30, further
    // down.
    if (iso.max < 5) return -1;
    int isoPeaks[kBins] = {}, isoCount = 0, pointFG = 0;
    // The flag from this call is just logged; it is reset before the text peaks are searched.
    GethistpeackNu(curve, kBins, &isoCount, isoPeaks, 7, &pointFG);
    LogPeaks("Iso", isoPeaks, isoCount, pointFG);

    // Reuses `curve`, which is fine because the isolated peaks have already been extracted from
    // it.
    histFilter(textHist, curve, kBins, kSmoothStart, &txt.max, &txt.maxBin);
    if (txt.max < 30) return -1;
    int textPeaks[kBins] = {}, textCount = 0;
    pointFG = 0;
    // With this hint, pointFG becomes 1 if the text curve peaks between 8 and 2 bins before the
    // isolated maximum.
    GethistpeackNu(curve, kBins, &textCount, textPeaks, iso.maxBin - 6, &pointFG);
    LogPeaks("Txt", textPeaks, textCount, pointFG);
    // Orders the peaks by smoothed height, highest first, after they were logged in bin order.
    // JudgeTextSens depends on this order to settle ties.
    std::stable_sort(textPeaks, textPeaks + textCount, [&](int a, int b) { return textHist[a] > textHist[b]; });

    // Has to follow the text pass, since the text maximum and pointFG decide how far the searches
    // here may go.
    AnalyisolatedHist(isoHist, kBins, iso.max, iso.maxBin, &iso.xx1, &iso.xx2, &iso.xx1Fg, &iso.xx2Fg, txt.maxBin,
                      pointFG, &iso.peakFG, &iso.zeroXp);
    AnalyTextHist(textHist, kBins, txt.max, txt.maxBin, &txt.xx1, &txt.xx2, &txt.flags);
    // Stands in when the caller wants no details, so the code below can write through j
    // unconditionally.
    BackgroundJudgement local;
    BackgroundJudgement* j = judgement ? judgement : &local;
    result[2] = JudgeTextSens(isoHist, textHist, iso, isoCount, txt, textPeaks, textCount, subH, subW, params, flags,
                              result, &j->code, &j->adjust);
    j->textSens = result[2];
    return 0;
}

// Entry point for a whole image of height * width bytes without row padding. Returns 0 when
// result[2] has been set and -1 for bad arguments, lack of memory or too few edges.
int advancedprocess(const unsigned char* image, int height, int width, int divisor, int* params, int* result,
                    int flags) {
    try {
        if (divisor == 0 || height <= 0 || width <= 0) return -1;
        const int shortSide = std::min(height, width);
        // Must stay the same condition as in GetSubImg, which shifts its origin by 50 under it. If
        // the two differed, sampling could run past the image.
        const bool border = shortSide >= 200;
        const int eh = border ? height - 100 : height, ew = border ? width - 100 : width;
        const int es = border ? shortSide - 100 : shortSide;
        // Brings the short side down to about `divisor` samples. For 3508 x 2480 and divisor 500
        // the step is 2380 / 500 = 4 and the sub-image 852 x 595. Images smaller than the divisor
        // keep step 1.
        const int step = std::max(1, es / divisor);
        const int subH = eh / step, subW = ew / step;
        I3Log(kLogDetail, "iQVR AdvProcess SubImage [H=%d W=%d SubH=%d SubW=%d]", height, width, subH, subW);
        // The zero initialisation is required, as GetHistAdvanced adds to what is there.
        int isoHist[kBins] = {}, textHist[kBins] = {};
        if (!EdgeHistograms(image, height, width, subH, subW, step, isoHist, textHist)) return -1;
        return JudgeBackground(isoHist, textHist, subH, subW, params, flags, result, nullptr);
    } catch (...) {
        // Exceptions stop here, and the caller sees the same -1 as for other failures.
        return -1;
    }
}

}  // namespace binarization
