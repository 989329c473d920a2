#include "local_threshold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rowcode/row_code.h"

namespace tiltsense {
namespace {

constexpr int kSauvolaPaperLevel = 200;  // pixels this light are never ink
constexpr int kMeanFilterRadius = 10;     // 21 x 21 windows
constexpr int kBackgroundPasses = 3;
constexpr float kInkRatio = 0.9f;         // darker than this share of the surface is ink

// Integral image with a zero first row and column, (width+1) x (height+1).
template <typename T, typename Value>
void PaddedIntegral(int width, int height, std::vector<T>& out, Value value) {
    const size_t stride = static_cast<size_t>(width) + 1;
    out.assign(stride * (height + 1), 0);
    for (int y = 0; y < height; ++y) {
        T rowSum = 0;
        for (int x = 0; x < width; ++x) {
            rowSum += value(static_cast<size_t>(y) * width + x);
            out[(y + 1) * stride + x + 1] = out[y * stride + x + 1] + rowSum;
        }
    }
}

// How many pixels from x on, short of `end`, are light enough never to be
// ink; sixteen at a time where SSE2 is there, the run's end found by a bit
// scan.
inline int PaperRun(const unsigned char* row, int x, int end) {
    const int from = x;
#ifdef __SSE2__
    const __m128i level = _mm_set1_epi8(static_cast<char>(kSauvolaPaperLevel));
    for (; x + 16 <= end; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const unsigned paper = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, level), v)));
        // The first pixel that is not paper ends the run.
        if (paper != 0xFFFF) return x + __builtin_ctz(~paper) - from;
    }
#endif
    while (x < end && row[x] >= kSauvolaPaperLevel) ++x;
    return x - from;
}

// The four integral rows a row of windows reads: rows top and bottom.
struct WindowRows {
    const uint32_t *sumsTop, *sumsBottom, *squaresTop, *squaresBottom;
    int top, bottom;
};

// Sauvola's test for columns from .. to - 1 of one row, pixel by pixel.
void SauvolaPixels(const unsigned char* sourceRow, unsigned char* destinationRow, const WindowRows& rows, int width,
                   int radius, double k, double limit, int from, int to) {
    for (int x = from; x < to; ++x) {
        const int paper = PaperRun(sourceRow, x, to);
        if (paper) {
            x += paper - 1;
            continue;
        }
        const int p = sourceRow[x];
        const int left = std::max(x - radius - 1, 0), right = std::min(x + radius, width - 1);
        const int64_t area = static_cast<int64_t>(right - left) * (rows.bottom - rows.top);
        if (area <= 0) continue;
        // Unsigned, so wrapped entries still give exact differences.
        const uint32_t sum = rows.sumsBottom[right] - rows.sumsTop[right] - rows.sumsBottom[left] + rows.sumsTop[left];
        const uint32_t square = rows.squaresBottom[right] - rows.squaresTop[right] - rows.squaresBottom[left] +
                                rows.squaresTop[left];
        // Both sums and the area are not negative: where the area fits 32
        // bits the narrow unsigned quotient is the wide signed one, and a
        // good deal cheaper.
        const bool narrow = area <= static_cast<int64_t>(UINT32_MAX);
        const int64_t m = narrow ? sum / static_cast<uint32_t>(area) : sum / area;
        const int64_t var =
            (narrow ? static_cast<int64_t>(square / static_cast<uint32_t>(area)) : square / area) - m * m;
        const double t = p - (1.0 - k) * static_cast<double>(m);
        const double md = static_cast<double>(m);
        if (t < 0.0 || t * t < limit * md * md * static_cast<double>(var)) destinationRow[x] = 0;
    }
}

#if defined(__SSE2__)

// Running sums of four lanes: each lane plus all below it.
inline __m128i RunningSums(__m128i v) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    return _mm_add_epi32(v, _mm_slli_si128(v, 8));
}

inline __m128i FourLanes(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Four bytes into the four 32-bit lanes.
inline __m128i FourPixels(const unsigned char* p) {
    uint32_t four;
    std::memcpy(&four, p, sizeof four);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
}

// IntegralRowAvx2 in four SSE2 lanes, for the plain level.
void IntegralRowSse2(const unsigned char* in, int width, const uint32_t* sumsAbove, const uint32_t* squaresAbove,
                     uint32_t* sumsRow, uint32_t* squaresRow) {
    __m128i sumCarry = _mm_setzero_si128(), squareCarry = _mm_setzero_si128();
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i v = FourPixels(in + x);
        // The high halves of the lanes are zero: each lane's v * v.
        const __m128i sums = _mm_add_epi32(RunningSums(v), sumCarry);
        const __m128i squares = _mm_add_epi32(RunningSums(_mm_madd_epi16(v, v)), squareCarry);
        sumCarry = _mm_shuffle_epi32(sums, 0xFF);
        squareCarry = _mm_shuffle_epi32(squares, 0xFF);
        __m128i sumsOut = sums, squaresOut = squares;
        if (sumsAbove) {
            sumsOut = _mm_add_epi32(sumsOut, FourLanes(sumsAbove + x));
            squaresOut = _mm_add_epi32(squaresOut, FourLanes(squaresAbove + x));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sumsRow + x), sumsOut);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(squaresRow + x), squaresOut);
    }
    uint32_t rowSum = static_cast<uint32_t>(_mm_cvtsi128_si32(sumCarry));
    uint32_t rowSquares = static_cast<uint32_t>(_mm_cvtsi128_si32(squareCarry));
    for (; x < width; ++x) {
        const uint32_t v = in[x];
        sumsRow[x] = (rowSum += v) + (sumsAbove ? sumsAbove[x] : 0);
        squaresRow[x] = (rowSquares += v * v) + (squaresAbove ? squaresAbove[x] : 0);
    }
}

// The floor of the two low lanes' quotients (non-negative, below 2^31) as
// doubles: the double quotient of such integers never rounds up to the next
// integer, and the truncated one fits 32 bits.
inline __m128d Quotients(__m128i numerators, __m128d area) {
    return _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(numerators), area)));
}

// InkOfFour for the two low lanes.
inline int InkOfTwo(__m128i pixels, __m128i sums, __m128i squares, __m128d area, __m128d keep, __m128d limit) {
    const __m128d m = Quotients(sums, area);
    const __m128d var = _mm_sub_pd(Quotients(squares, area), _mm_mul_pd(m, m));
    const __m128d t = _mm_sub_pd(_mm_cvtepi32_pd(pixels), _mm_mul_pd(keep, m));
    const __m128d bound = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(limit, m), m), var);
    const __m128d ink =
        _mm_or_pd(_mm_cmplt_pd(t, _mm_setzero_pd()), _mm_cmplt_pd(_mm_mul_pd(t, t), bound));
    return _mm_movemask_pd(ink);
}

// SauvolaInteriorAvx2 in SSE2 lanes for the plain level: sixteen pixels a
// step where none can be ink, else four.
int SauvolaInteriorSse2(const unsigned char* sourceRow, unsigned char* destinationRow, const WindowRows& rows,
                        int radius, double k, double limit, int from, int to) {
    const __m128d areaV = _mm_set1_pd(static_cast<double>(2 * radius + 1) * (rows.bottom - rows.top));
    const __m128d keepV = _mm_set1_pd(1.0 - k), limitV = _mm_set1_pd(limit);
    const __m128i darkest = _mm_set1_epi8(static_cast<char>(kSauvolaPaperLevel - 1));
    auto candidates = [&](__m128i pixels) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(pixels, darkest), pixels)));
    };
    auto four = [&](int x, unsigned dark) {
        const int right = x + radius, left = x - radius - 1;
        const __m128i sums = _mm_add_epi32(
            _mm_sub_epi32(_mm_sub_epi32(FourLanes(rows.sumsBottom + right), FourLanes(rows.sumsTop + right)),
                          FourLanes(rows.sumsBottom + left)),
            FourLanes(rows.sumsTop + left));
        const __m128i squares = _mm_add_epi32(
            _mm_sub_epi32(_mm_sub_epi32(FourLanes(rows.squaresBottom + right), FourLanes(rows.squaresTop + right)),
                          FourLanes(rows.squaresBottom + left)),
            FourLanes(rows.squaresTop + left));
        const __m128i pixels = FourPixels(sourceRow + x);
        const int low = InkOfTwo(pixels, sums, squares, areaV, keepV, limitV);
        const int high = InkOfTwo(_mm_srli_si128(pixels, 8), _mm_srli_si128(sums, 8), _mm_srli_si128(squares, 8),
                                  areaV, keepV, limitV);
        for (unsigned ink = dark & static_cast<unsigned>(low | high << 2); ink != 0; ink &= ink - 1)
            destinationRow[x + __builtin_ctz(ink)] = 0;
    };
    int x = from;
    for (; x + 16 <= to; x += 16) {
        const unsigned dark = candidates(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sourceRow + x)));
        if (dark == 0) continue;
        for (int q = 0; q < 16; q += 4)
            if ((dark >> q) & 0xFu) four(x + q, (dark >> q) & 0xFu);
    }
    for (; x + 4 <= to; x += 4) {
        uint32_t bytes;
        std::memcpy(&bytes, sourceRow + x, sizeof bytes);
        const unsigned dark = candidates(_mm_cvtsi32_si128(static_cast<int>(bytes))) & 0xFu;
        if (dark != 0) four(x, dark);
    }
    return x;
}

#endif

#if defined(__x86_64__) && defined(__GNUC__)

__attribute__((target("avx2"), always_inline)) inline __m256i Lanes(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Running sums of eight lanes: each lane plus all below it.
__attribute__((target("avx2"), always_inline)) inline __m256i RunningSums(__m256i v) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    // The low half's total into each lane of the high half.
    const __m256i lowTotal = _mm256_shuffle_epi32(v, 0xFF);
    return _mm256_add_epi32(v, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
}

// One integral row from its source row and the integral row above (none for
// the first row), eight pixels a step; the same values as the pixel loop,
// since integer sums wrap the same in any order.
__attribute__((target("avx2"))) void IntegralRowAvx2(const unsigned char* in, int width, const uint32_t* sumsAbove,
                                                     const uint32_t* squaresAbove, uint32_t* sumsRow,
                                                     uint32_t* squaresRow) {
    const __m256i last = _mm256_set1_epi32(7);
    __m256i sumCarry = _mm256_setzero_si256(), squareCarry = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)));
        // The high halves of the lanes are zero: each lane's v * v.
        const __m256i sums = _mm256_add_epi32(RunningSums(v), sumCarry);
        const __m256i squares = _mm256_add_epi32(RunningSums(_mm256_madd_epi16(v, v)), squareCarry);
        sumCarry = _mm256_permutevar8x32_epi32(sums, last);
        squareCarry = _mm256_permutevar8x32_epi32(squares, last);
        __m256i sumsOut = sums, squaresOut = squares;
        if (sumsAbove) {
            sumsOut = _mm256_add_epi32(sumsOut, Lanes(sumsAbove + x));
            squaresOut = _mm256_add_epi32(squaresOut, Lanes(squaresAbove + x));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sumsRow + x), sumsOut);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(squaresRow + x), squaresOut);
    }
    uint32_t rowSum = static_cast<uint32_t>(_mm256_extract_epi32(sumCarry, 0));
    uint32_t rowSquares = static_cast<uint32_t>(_mm256_extract_epi32(squareCarry, 0));
    for (; x < width; ++x) {
        const uint32_t v = in[x];
        sumsRow[x] = (rowSum += v) + (sumsAbove ? sumsAbove[x] : 0);
        squaresRow[x] = (rowSquares += v * v) + (squaresAbove ? squaresAbove[x] : 0);
    }
}

// The floor of four non-negative quotients below 2^31 as doubles: the double
// quotient of such integers never rounds up to the next integer.
__attribute__((target("avx2"), always_inline)) inline __m256d Quotients(__m128i numerators, __m256d area) {
    return _mm256_round_pd(_mm256_div_pd(_mm256_cvtepi32_pd(numerators), area),
                           _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Which of four pixels Sauvola's test makes ink, as SauvolaPixels decides:
// the quotients, the variance and the test in doubles, operation for
// operation (integers this small are exact there).
__attribute__((target("avx2"), always_inline)) inline int InkOfFour(__m128i pixels, __m128i sums, __m128i squares,
                                                                    __m256d area, __m256d keep, __m256d limit) {
    const __m256d m = Quotients(sums, area);
    const __m256d var = _mm256_sub_pd(Quotients(squares, area), _mm256_mul_pd(m, m));
    const __m256d t = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(pixels)), _mm256_mul_pd(keep, m));
    const __m256d bound = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(limit, m), m), var);
    const __m256d ink = _mm256_or_pd(_mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LT_OQ),
                                     _mm256_cmp_pd(_mm256_mul_pd(t, t), bound, _CMP_LT_OQ));
    return _mm256_movemask_pd(ink);
}

// Columns whose whole window lies in the row, eight a step, from `from` on
// while eight fit before `to`; where the next column is left. The window
// sums must stay below 2^31.
__attribute__((target("avx2"))) int SauvolaInteriorAvx2(const unsigned char* sourceRow, unsigned char* destinationRow,
                                                      const WindowRows& rows, int radius, double k, double limit,
                                                      int from, int to) {
    const double area = static_cast<double>(2 * radius + 1) * (rows.bottom - rows.top);
    const __m256d areaV = _mm256_set1_pd(area), keepV = _mm256_set1_pd(1.0 - k), limitV = _mm256_set1_pd(limit);
    const __m128i darkest = _mm_set1_epi8(static_cast<char>(kSauvolaPaperLevel - 1));
    int x = from;
    for (; x + 8 <= to; x += 8) {
        const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sourceRow + x));
        const unsigned candidates =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(pixels, darkest), pixels))) & 0xFFu;
        if (candidates == 0) continue;
        const int right = x + radius, left = x - radius - 1;
        const __m256i sums = _mm256_add_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(Lanes(rows.sumsBottom + right), Lanes(rows.sumsTop + right)),
                             Lanes(rows.sumsBottom + left)),
            Lanes(rows.sumsTop + left));
        const __m256i squares = _mm256_add_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(Lanes(rows.squaresBottom + right), Lanes(rows.squaresTop + right)),
                             Lanes(rows.squaresBottom + left)),
            Lanes(rows.squaresTop + left));
        const int low = InkOfFour(pixels, _mm256_castsi256_si128(sums), _mm256_castsi256_si128(squares), areaV,
                                  keepV, limitV);
        const int high = InkOfFour(_mm_srli_si128(pixels, 4), _mm256_extracti128_si256(sums, 1),
                                   _mm256_extracti128_si256(squares, 1), areaV, keepV, limitV);
        for (unsigned ink = candidates & static_cast<unsigned>(low | high << 4); ink != 0; ink &= ink - 1)
            destinationRow[x + __builtin_ctz(ink)] = 0;
    }
    return x;
}

#endif

template <typename T>
T PaddedWindow(const std::vector<T>& in, int width, int x0, int y0, int x1, int y1) {
    const size_t stride = static_cast<size_t>(width) + 1;
    return in[(y1 + 1) * stride + x1 + 1] - in[y0 * stride + x1 + 1] - in[(y1 + 1) * stride + x0] +
           in[y0 * stride + x0];
}

}  // namespace

int AdaptiveSauvola_parallel(int width, int height, const unsigned char* source, unsigned char* destination,
                             int radius, double k, int R) {
    const size_t pixels = static_cast<size_t>(width) * height;
    // A window reads integral rows top and bottom, at most 2 radius + 1
    // apart: a ring of 2 radius + 2 rows holds all that are still read and
    // stays in cache (a negative radius keeps every row).
    const int ringRows =
        radius >= 0 && static_cast<int64_t>(radius) * 2 + 2 < height ? 2 * radius + 2 : std::max(height, 1);
    const size_t ringSize = static_cast<size_t>(ringRows) * (width > 0 ? width : 1);
    std::unique_ptr<uint32_t[]> sumBuffer(new (std::nothrow) uint32_t[ringSize]);
    std::unique_ptr<uint32_t[]> squareBuffer(new (std::nothrow) uint32_t[ringSize]);
    if (!sumBuffer || !squareBuffer) return -1;
    auto sumsOf = [&](int y) { return sumBuffer.get() + static_cast<size_t>(y % ringRows) * width; };
    auto squaresOf = [&](int y) { return squareBuffer.get() + static_cast<size_t>(y % ringRows) * width; };
#if defined(__x86_64__) && defined(__GNUC__)
    const bool avx2 = rowcode::Uses(rowcode::SimdLevel::kAvx2);
#endif
    int made = 0;  // integral rows 0..made-1 exist
    auto makeRows = [&](int upTo) {
        for (; made <= upTo && made < height; ++made) {
            const int y = made;
            const unsigned char* in = source + static_cast<size_t>(y) * width;
            uint32_t* sumsRow = sumsOf(y);
            uint32_t* squaresRow = squaresOf(y);
            const uint32_t* sumsAbove = y ? sumsOf(y - 1) : nullptr;
            const uint32_t* squaresAbove = y ? squaresOf(y - 1) : nullptr;
#if defined(__x86_64__) && defined(__GNUC__)
            if (avx2) {
                IntegralRowAvx2(in, width, sumsAbove, squaresAbove, sumsRow, squaresRow);
                continue;
            }
#endif
#if defined(__SSE2__)
            IntegralRowSse2(in, width, sumsAbove, squaresAbove, sumsRow, squaresRow);
            continue;
#endif
            uint32_t rowSum = 0, rowSquares = 0;
            // The row's running sums first, then the row above added in a
            // loop the compiler vectorises (unsigned wrap-around: the same
            // values).
            for (int x = 0; x < width; ++x) {
                const uint32_t v = in[x];
                sumsRow[x] = rowSum += v;
                squaresRow[x] = rowSquares += v * v;
            }
            if (y == 0) continue;
            for (int x = 0; x < width; ++x) {
                sumsRow[x] += sumsAbove[x];
                squaresRow[x] += squaresAbove[x];
            }
        }
    };
    std::memset(destination, 255, pixels);
    const double limit = (k * k) / (static_cast<double>(R) * R);
#if defined(__SSE2__)
    // The interior in lanes takes its window sums as signed 32-bit lanes:
    // every window of 2 radius + 1 squared pixels must sum its squares below
    // 2^31.
    const int64_t side = 2 * static_cast<int64_t>(radius) + 1;
    const bool lanesHold = radius >= 0 && 2 * radius + 1 < width && side * side * 255 * 255 <= INT32_MAX;
#endif
    for (int y = 0; y < height; ++y) {
        const int top = std::max(y - radius - 1, 0), bottom = std::min(y + radius, height - 1);
        makeRows(std::max(top, bottom));
        const WindowRows rows{sumsOf(top), sumsOf(bottom), squaresOf(top), squaresOf(bottom), top, bottom};
        const unsigned char* sourceRow = source + static_cast<size_t>(y) * width;
        unsigned char* destinationRow = destination + static_cast<size_t>(y) * width;
        int x = 0;
#if defined(__SSE2__)
        if (lanesHold && bottom > top) {
            // Left of the interior the window is cut by the border.
            SauvolaPixels(sourceRow, destinationRow, rows, width, radius, k, limit, 0, radius + 1);
#if defined(__x86_64__) && defined(__GNUC__)
            if (avx2)
                x = SauvolaInteriorAvx2(sourceRow, destinationRow, rows, radius, k, limit, radius + 1, width - radius);
            else
#endif
                x = SauvolaInteriorSse2(sourceRow, destinationRow, rows, radius, k, limit, radius + 1, width - radius);
        }
#endif
        SauvolaPixels(sourceRow, destinationRow, rows, width, radius, k, limit, x, width);
    }
    return 0;
}

void GlobalOtsu(int width, int height, const unsigned char* source, unsigned char* destination) {
    const size_t pixels = static_cast<size_t>(width) * height;
    if (pixels == 0) return;
    double p[256] = {0.0}, cumulative[256];
    for (size_t i = 0; i < pixels; ++i) p[source[i]] += 1.0;
    double running = 0.0;
    for (int i = 0; i < 256; ++i) {
        p[i] /= static_cast<double>(pixels);
        running += p[i];
        cumulative[i] = running;
    }
    double best = -1e10;
    int threshold = 0;
    for (int t = 2; t <= 255; ++t) {
        const double w0 = cumulative[t - 1];
        if (!(w0 > 0.0 && w0 < 1.0)) continue;
        const double w1 = 1.0 - w0;
        double mu0 = 0.0, mu1 = 0.0;
        for (int i = 0; i < t; ++i) mu0 += i * p[i];
        for (int i = t; i < 256; ++i) mu1 += i * p[i];
        mu0 /= w0;
        mu1 /= w1;
        double var0 = 0.0, var1 = 0.0;
        for (int i = 0; i < t; ++i) var0 += (i - mu0) * (i - mu0) * p[i];
        for (int i = t; i < 256; ++i) var1 += (i - mu1) * (i - mu1) * p[i];
        var0 /= w0;
        var1 /= w1;
        const double criterion = (mu0 - mu1) * (mu0 - mu1) * w0 * w1 / (w0 * var0 + w1 * var1);
        if (criterion > best) {
            best = criterion;
            threshold = t - 1;
        }
    }
    for (size_t i = 0; i < pixels; ++i) destination[i] = source[i] <= threshold ? 0 : 255;
}

int MeanFilterImage(int width, int height, const unsigned char* source, unsigned char* destination) {
    std::vector<uint32_t> sums, counts;
    try {
        PaddedIntegral(width, height, sums, [&](size_t i) { return static_cast<uint32_t>(source[i]); });
        PaddedIntegral(width, height, counts, [&](size_t i) { return source[i] != 0 ? 1u : 0u; });
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(y - kMeanFilterRadius, 0), y1 = std::min(y + kMeanFilterRadius, height - 1);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(x - kMeanFilterRadius, 0), x1 = std::min(x + kMeanFilterRadius, width - 1);
            const uint32_t count = PaddedWindow(counts, width, x0, y0, x1, y1);
            if (count > 0)
                destination[static_cast<size_t>(y) * width + x] =
                    static_cast<unsigned char>(PaddedWindow(sums, width, x0, y0, x1, y1) / count);
        }
    }
    return 0;
}

int AdaptiveSurface(int width, int height, const unsigned char* source, unsigned char* destination,
                    AdaptiveSurfaceParam parameters) {
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<unsigned char> work, background;
    std::vector<int64_t> darkness;
    try {
        work.assign(source, source + pixels);
        // Where a whole neighbourhood holds no paper pixel the filter writes
        // nothing; such places count as white paper.
        background.assign(pixels, 255);
        for (int pass = 0; pass < kBackgroundPasses; ++pass) {
            if (pass > 0) {
                for (size_t i = 0; i < pixels; ++i)
                    work[i] = static_cast<float>(source[i]) < kInkRatio * static_cast<float>(background[i])
                                  ? 0
                                  : source[i];
            }
            if (MeanFilterImage(width, height, work.data(), background.data()) != 0) return -1;
        }
        PaddedIntegral(width, height, darkness, [&](size_t i) {
            return static_cast<int64_t>(background[i]) - static_cast<int64_t>(source[i]);
        });
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int r = parameters.radius;
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(y - r, 0), y1 = std::min(y + r, height - 1);
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(x - r, 0), x1 = std::min(x + r, width - 1);
            const int64_t n = static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
            float d = static_cast<float>(PaddedWindow(darkness, width, x0, y0, x1, y1)) / static_cast<float>(n);
            if (d < static_cast<float>(parameters.minContrast))
                d = static_cast<float>(2 * parameters.minContrast) - d;
            const size_t i = static_cast<size_t>(y) * width + x;
            destination[i] =
                static_cast<float>(source[i]) < static_cast<float>(background[i]) - d * parameters.factor ? 0 : 255;
        }
    }
    return 0;
}

}  // namespace tiltsense
