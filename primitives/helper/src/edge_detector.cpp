#include "edge_detector.h"

#include "cvbridge_binding.h"
#include "rowcode/row_code.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace helper {
namespace {

constexpr Ipp32s kKernelOff[kKernelSide * kKernelSide] = {
    4, 7, 8,   7,   4,  //
    7, 1, -16, 1,   7,  //
    8, -16, -53, -16, 8,  //
    7, 1, -16, 1,   7,  //
    4, 7, 8,   7,   4};
constexpr Ipp32s kKernelOn[kKernelSide * kKernelSide] = {
    4, 7, 8,   7,   4,  //
    7, 1, -15, 1,   7,  //
    8, -15, -53, -15, 8,  //
    7, 1, -15, 1,   7,  //
    4, 7, 8,   7,   4};

constexpr int kRingRows = 5;

DRAVO_ROW_KERNEL Ipp16s Saturate16(int64_t v) {
    return static_cast<Ipp16s>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Sums and differences of samples are taken as 16-bit values.
DRAVO_ROW_KERNEL int Abs16(int v) { return std::abs(static_cast<int>(static_cast<Ipp16s>(v))); }

struct Offset {
    int dx, dy;
};

// Per direction: the pair of neighbours whose edge strengths must change
// sign, the two four-pixel groups of g1, the 3 x 3 ring sides of the two
// neighbours and the two ring pixels across.
struct DirectionTest {
    Offset first, second;
    Offset plus[4], minus[4];
    Offset firstSide[3], secondSide[3];
    Offset across[2];
};

constexpr DirectionTest kDirections[4] = {
    // horizontal
    {{-1, 0}, {1, 0},
     {{-2, -1}, {-1, -1}, {-2, 1}, {-1, 1}}, {{1, -1}, {2, -1}, {1, 1}, {2, 1}},
     {{-1, -1}, {-1, 0}, {-1, 1}}, {{1, -1}, {1, 0}, {1, 1}},
     {{0, -1}, {0, 1}}},
    // vertical
    {{0, -1}, {0, 1},
     {{-1, -2}, {1, -2}, {-1, -1}, {1, -1}}, {{-1, 1}, {1, 1}, {-1, 2}, {1, 2}},
     {{-1, -1}, {0, -1}, {1, -1}}, {{-1, 1}, {0, 1}, {1, 1}},
     {{-1, 0}, {1, 0}}},
    // rising diagonal
    {{1, -1}, {-1, 1},
     {{0, -2}, {1, -2}, {2, -1}, {2, 0}}, {{-2, 0}, {-2, 1}, {-1, 2}, {0, 2}},
     {{0, -1}, {1, -1}, {1, 0}}, {{-1, 0}, {-1, 1}, {0, 1}},
     {{-1, -1}, {1, 1}}},
    // falling diagonal
    {{-1, -1}, {1, 1},
     {{-1, -2}, {0, -2}, {-2, -1}, {-2, 0}}, {{2, 0}, {2, 1}, {0, 2}, {1, 2}},
     {{-1, -1}, {0, -1}, {-1, 0}}, {{1, 0}, {0, 1}, {1, 1}},
     {{1, -1}, {-1, 1}}},
};

// Unrolled, so that the offsets of the constant table fold into addresses.
template <int count>
DRAVO_ROW_KERNEL int SampleSum(const Ipp16s* s, std::ptrdiff_t stride, const Offset (&offsets)[count]) {
    int sum = 0;
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i) sum += s[offsets[i].dy * stride + offsets[i].dx];
    return sum;
}

DRAVO_ROW_KERNEL EdgeDirection DirectionOf(const Ipp16s* s, std::ptrdiff_t stride, const Ipp16s* const strength[3],
                                           int gradientThreshold, int secondDiffThreshold) {
#pragma GCC unroll 4
    for (int d = 0; d < 4; ++d) {
        const DirectionTest& t = kDirections[d];
        int a = strength[1 + t.first.dy][t.first.dx];
        int b = strength[1 + t.second.dy][t.second.dx];
        if (!((a > 0 && b < 0) || (a < 0 && b > 0))) continue;
        int g1 = Abs16(SampleSum(s, stride, t.plus) - SampleSum(s, stride, t.minus));
        if (g1 > gradientThreshold) return static_cast<EdgeDirection>(d);
        int firstSide = SampleSum(s, stride, t.firstSide);
        int secondSide = SampleSum(s, stride, t.secondSide);
        int negative = a < 0 ? firstSide : secondSide;
        int positive = a < 0 ? secondSide : firstSide;
        int g2 = Abs16(negative - positive + SampleSum(s, stride, t.across) - 2 * s[0]);
        if (g2 > secondDiffThreshold) return static_cast<EdgeDirection>(d);
    }
    return kNoEdge;
}

// Edge strength of one image row at columns 2 ... width - 3, computed as the
// filter primitive does (kernel applied reversed, anchor in the centre), in
// 32-bit sums, which hold any 16-bit source exactly. `work` holds 2 x width
// sums. Both kernels are symmetric about their centre row and column, so the
// rows and columns of equal weight are added before they are weighted; the
// loops run over whole rows for the compiler to vectorise.
bool MirrorSymmetric(const Ipp32s* k) {
    for (int i = 0; i < kKernelSide; ++i) {
        for (int j = 0; j < kKernelSide; ++j) {
            const Ipp32s v = k[i * kKernelSide + j];
            if (v != k[(kKernelSide - 1 - i) * kKernelSide + j] || v != k[i * kKernelSide + kKernelSide - 1 - j])
                return false;
        }
    }
    return true;
}

DRAVO_ROW_KERNEL void StrengthRow(const Ipp16s* src, std::ptrdiff_t stride, int row, int width, const Ipp32s* kernel,
                                   bool symmetric, Ipp16s* __restrict out, int32_t* __restrict work) {
    const int count = width - 4;
    if (count <= 0) return;
    int32_t* __restrict acc = work;
    if (symmetric) {
        // Rows i and 4 - i added, then the three distinct column weights.
        int32_t* __restrict band = work + width;
        for (int i = 0; i <= 2; ++i) {
            const Ipp16s* __restrict upper = src + (row + 2 - i) * stride;
            const Ipp16s* __restrict lower = src + (row - 2 + i) * stride;
            if (i < 2) {
                for (int x = 0; x < width; ++x) band[x] = upper[x] + lower[x];
            } else {
                for (int x = 0; x < width; ++x) band[x] = upper[x];
            }
            const int32_t outer = kernel[i * kKernelSide];
            const int32_t inner = kernel[i * kKernelSide + 1];
            const int32_t centre = kernel[i * kKernelSide + 2];
            const int32_t* __restrict b = band + 2;  // column 2 first
            if (i == 0) {
                for (int x = 0; x < count; ++x)
                    acc[x] = outer * (b[x - 2] + b[x + 2]) + inner * (b[x - 1] + b[x + 1]) + centre * b[x];
            } else {
                for (int x = 0; x < count; ++x)
                    acc[x] += outer * (b[x - 2] + b[x + 2]) + inner * (b[x - 1] + b[x + 1]) + centre * b[x];
            }
        }
    } else {
        std::fill(acc, acc + count, 0);
        for (int i = 0; i < kKernelSide; ++i) {
            const Ipp16s* line = src + (row + 2 - i) * stride + 4;
            for (int j = 0; j < kKernelSide; ++j) {
                const int32_t k = kernel[i * kKernelSide + j];
                const Ipp16s* __restrict in = line - j;
                for (int x = 0; x < count; ++x) acc[x] += k * in[x];
            }
        }
    }
    for (int x = 0; x < count; ++x) out[2 + x] = Saturate16(acc[x]);
}

// Whether StrengthRow16 gives StrengthRow's values: samples of 0..255 and a
// symmetric kernel whose positive weights, and whose negative weights, each
// sum to at most 128. Every partial sum then lies within the 16-bit range,
// so 16-bit sums hold it exactly and the saturation never acts.
bool SixteenBitSumsHold(const Ipp16s* src, std::ptrdiff_t stride, int width, int height, const Ipp32s* kernel,
                        bool symmetric, bool byteSamples) {
    if (!symmetric) return false;
    int positive = 0, negative = 0;
    for (int i = 0; i < kKernelSide * kKernelSide; ++i) (kernel[i] > 0 ? positive : negative) += std::abs(kernel[i]);
    if (positive > 128 || negative > 128) return false;
    if (byteSamples) return true;
    // No sample has a bit above the low eight set; eight a step in SSE2.
    for (int y = 0; y < height; ++y) {
        const Ipp16s* row = src + y * stride;
        unsigned high = 0;
        int x = 0;
#if defined(__SSE2__)
        __m128i any = _mm_setzero_si128();
        for (; x + 8 <= width; x += 8)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        high = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi16(any, 8), _mm_setzero_si128()))) ^
               0xFFFFu;
#endif
        for (; x < width; ++x) high |= static_cast<uint16_t>(row[x]) & 0xFF00u;
        if (high != 0) return false;
    }
    return true;
}

// StrengthRow's symmetric form in 16-bit sums, for twice the lanes (see
// SixteenBitSumsHold): each column weighted with the three distinct column
// weights in one pass, then five such sums a point. 16-bit sums wrap, so
// their order does not change them. `work` holds 3 x width of them.
DRAVO_ROW_KERNEL void StrengthRow16(const Ipp16s* src, std::ptrdiff_t stride, int row, int width,
                                    const Ipp32s* kernel, Ipp16s* __restrict out, int16_t* __restrict work) {
    const int count = width - 4;
    if (count <= 0) return;
    int16_t* __restrict outer = work;
    int16_t* __restrict inner = work + width;
    int16_t* __restrict centre = work + 2 * width;
    const Ipp16s* __restrict far0 = src + (row - 2) * stride;
    const Ipp16s* __restrict far1 = src + (row + 2) * stride;
    const Ipp16s* __restrict near0 = src + (row - 1) * stride;
    const Ipp16s* __restrict near1 = src + (row + 1) * stride;
    const Ipp16s* __restrict middle = src + row * stride;
    auto weight = [&](int i, int j) { return static_cast<int16_t>(kernel[i * kKernelSide + j]); };
    const int16_t o0 = weight(0, 0), o1 = weight(1, 0), o2 = weight(2, 0);
    const int16_t i0 = weight(0, 1), i1 = weight(1, 1), i2 = weight(2, 1);
    const int16_t c0 = weight(0, 2), c1 = weight(1, 2), c2 = weight(2, 2);
    for (int x = 0; x < width; ++x) {
        const auto f = static_cast<int16_t>(far0[x] + far1[x]);
        const auto n = static_cast<int16_t>(near0[x] + near1[x]);
        const int16_t m = middle[x];
        outer[x] = static_cast<int16_t>(o0 * f + o1 * n + o2 * m);
        inner[x] = static_cast<int16_t>(i0 * f + i1 * n + i2 * m);
        centre[x] = static_cast<int16_t>(c0 * f + c1 * n + c2 * m);
    }
    for (int x = 2; x < count + 2; ++x)
        out[x] = static_cast<Ipp16s>(outer[x - 2] + outer[x + 2] + inner[x - 1] + inner[x + 1] + centre[x]);
}

// A sample's histogram bin, value / 4 with the value clamped to 0 ... 255.
DRAVO_ROW_KERNEL Ipp8u HistogramBin16(Ipp16s value) {
    return static_cast<Ipp8u>(std::clamp<Ipp16s>(value, 0, 255) >> 2);
}

// Rows of width entries that PrepareMarks fills and MarkRowEdges reads.
struct EdgeMarks {
    Ipp16s* columnMin;  // of the rows above and below
    Ipp8u* thr;
    Ipp8u* minBin;
    Ipp8u* centreBin;
};

// What an edge at each column 4 ... width - 5 of row `line` records: its
// threshold, a blend of its value and the minimum of its eight neighbours,
// and the histogram bins of the two. Whole-row loops the compiler
// vectorises. The blend's byte is bits 3 ... 10 of its sum, which 16-bit
// (wrapping) arithmetic gives as the wide one does, for any samples and
// weight.
DRAVO_ROW_KERNEL void PrepareMarks(const Ipp16s* __restrict line, std::ptrdiff_t stride, int width,
                                   int centreWeight, Ipp16s* __restrict columnMin, Ipp8u* __restrict thr,
                                   Ipp8u* __restrict minBin, Ipp8u* __restrict centreBin) {
    const Ipp16s* __restrict above = line - stride;
    const Ipp16s* __restrict below = line + stride;
    for (int x = 3; x <= width - 4; ++x) columnMin[x] = std::min(above[x], below[x]);
    const auto weight = static_cast<uint16_t>(centreWeight);
    const auto rest = static_cast<uint16_t>(8 - static_cast<int64_t>(centreWeight));
    // In 16-bit types throughout, for twice the lanes.
    for (int x = 4; x <= width - 5; ++x) {
        const Ipp16s c = line[x];
        const Ipp16s sides = std::min(line[x - 1], line[x + 1]);
        const Ipp16s m8 = std::min(std::min(std::min(columnMin[x - 1], columnMin[x]), columnMin[x + 1]), sides);
        minBin[x] = HistogramBin16(std::min(m8, c));
        centreBin[x] = HistogramBin16(c);
        const auto blend = static_cast<uint16_t>(static_cast<unsigned>(static_cast<uint16_t>(c)) * weight +
                                                 static_cast<unsigned>(static_cast<uint16_t>(m8)) * rest);
        thr[x] = static_cast<Ipp8u>(blend >> 3);
    }
}

// What the row loop of one pass reads and writes.
struct EdgePass {
    const Ipp16s* src;
    std::ptrdiff_t stride;
    Ipp16s* ring;
    std::ptrdiff_t ringStride;
    const Ipp32s* kernel;
    bool symmetric;
    bool sixteenBitSums;  // StrengthRow16 gives the same rows
    int width, height;
    Ipp8u* edge;
    int edgeStep;
    Ipp8u* thr;
    int thrStep;
    int32_t* sums;
    Ipp8u* positive;
    Ipp8u* candidate;
    const EdgeSettings* settings;
    EdgeMarks marks;
};

// The direction tests of row `line`'s candidates and the marks of its
// edges, in column order. Scalar code, one copy for every level, and kept
// out of line: inside the row loop the compiler runs short of registers for
// it. Its settings are a copy, since the byte stores could otherwise change
// them.
__attribute__((noinline)) void MarkRowEdges(const Ipp16s* line, std::ptrdiff_t stride, const Ipp16s* r0,
                                            const Ipp16s* r1, const Ipp16s* r2, const Ipp8u* candidate, int width,
                                            const EdgeSettings settings, const EdgeMarks marks, Ipp8u* edgeRow,
                                            Ipp8u* thrRow) {
    for (int base = 4; base <= width - 5; base += 8) {
        uint64_t flags;
        std::memcpy(&flags, candidate + base, sizeof flags);
        // The flags past column width - 5 are never written (zero).
        while (flags != 0) {
            const int x = base + __builtin_ctzll(flags) / 8;
            flags &= flags - 1;
            const Ipp16s* at[3] = {r0 + x, r1 + x, r2 + x};
            if (DirectionOf(line + x, stride, at, settings.gradientThreshold, settings.secondDiffThreshold) ==
                kNoEdge) {
                continue;
            }
            edgeRow[x] = 1;
            thrRow[x] = marks.thr[x];
            settings.minHistogram[marks.minBin[x]] += 1;
            settings.centreHistogram[marks.centreBin[x]] += 1;
        }
    }
}

// Rows 4 ... height - 5: the strength row two below is summed into the ring
// first. The pixels that need the direction tests are flagged in loops the
// compiler vectorises and visited in column order, eight flags a word, so
// the edges, thresholds and histograms are those of a pixel-by-pixel scan.
DRAVO_ROW_KERNEL void EdgeRows(const EdgePass& p) {
    const int width = p.width;
    auto ringRow = [&](int imageRow) { return p.ring + ((imageRow - 2) % kRingRows) * p.ringStride; };
    for (int y = 4; y <= p.height - 5; ++y) {
        if (p.sixteenBitSums)
            StrengthRow16(p.src, p.stride, y + 2, width, p.kernel, ringRow(y + 2), reinterpret_cast<int16_t*>(p.sums));
        else
            StrengthRow(p.src, p.stride, y + 2, width, p.kernel, p.symmetric, ringRow(y + 2), p.sums);
        if (width < 9) continue;
        const Ipp16s* __restrict r0 = ringRow(y - 1);
        const Ipp16s* __restrict r1 = ringRow(y);
        const Ipp16s* __restrict r2 = ringRow(y + 1);
        Ipp8u* __restrict pos = p.positive;
        Ipp8u* __restrict cand = p.candidate;
        for (int x = 3; x <= width - 4; ++x) pos[x] = (r0[x] > 0) | (r1[x] > 0) | (r2[x] > 0);
        for (int x = 4; x <= width - 5; ++x) cand[x] = (r1[x] <= 0) & (pos[x - 1] | pos[x] | pos[x + 1]);
        const Ipp16s* line = p.src + y * p.stride;
        PrepareMarks(line, p.stride, width, p.settings->centreWeight, p.marks.columnMin, p.marks.thr, p.marks.minBin,
                     p.marks.centreBin);
        MarkRowEdges(line, p.stride, r0, r1, r2, cand, width, *p.settings, p.marks,
                     p.edge + static_cast<std::ptrdiff_t>(y) * p.edgeStep,
                     p.thr + static_cast<std::ptrdiff_t>(y) * p.thrStep);
    }
}

void EdgeRowsBaseline(const EdgePass& p) { EdgeRows(p); }

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void EdgeRowsAvx2(const EdgePass& p) { EdgeRows(p); }
#endif

}  // namespace

const Ipp32s* EdgeKernel(bool kernelSwitch) { return kernelSwitch ? kKernelOn : kKernelOff; }

EdgeDirection FindEdgeDirection(const Ipp16s* s, std::ptrdiff_t stride, const Ipp16s* const strength[3],
                                int gradientThreshold, int secondDiffThreshold) {
    return DirectionOf(s, stride, strength, gradientThreshold, secondDiffThreshold);
}

int GetEdgeThreshold16s8u(const Ipp16s* src, int srcStep, Ipp8u* edge, int edgeStep, Ipp8u* thr, int thrStep,
                          IppiSize* size, const EdgeSettings& settings, bool byteSamples) {
    if (!IsBound() || !src || !edge || !thr || !size || !settings.minHistogram || !settings.centreHistogram) {
        return 0;
    }
    if (srcStep <= 0 || srcStep % 2 != 0) return 0;
    const int width = size->width;
    const int height = size->height;
    const std::ptrdiff_t stride = srcStep / 2;

    PrimitiveBuffer ring(width, kRingRows);
    if (!ring.get()) return 0;
    std::memset(ring.get(), 0, static_cast<std::size_t>(ring.step()) * kRingRows);
    if (width < 5) return 0;
    if (height < 9) return 1;

    // 2 x width wide sums, or 3 x width 16-bit ones.
    std::unique_ptr<int32_t[], void (*)(void*)> sums(static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 2 * static_cast<std::size_t>(width))),
                                                     std::free);
    // Per column: does any of the three strength rows around the pixel hold
    // a positive value? Then per pixel whether it needs the direction tests
    // (an edge needs a positive neighbour and no positive strength itself);
    // eight bytes past the row stay zero for the word-wise scan.
    std::unique_ptr<Ipp8u[], void (*)(void*)> positive(static_cast<Ipp8u*>(std::malloc(width)), std::free);
    std::unique_ptr<Ipp8u[], void (*)(void*)> candidate(static_cast<Ipp8u*>(std::calloc(width + 8, 1)), std::free);
    // A row each of column minima (16-bit), thresholds and the two bins.
    std::unique_ptr<Ipp8u[], void (*)(void*)> markRows(
        static_cast<Ipp8u*>(std::malloc(5 * static_cast<std::size_t>(width))), std::free);
    if (!sums || !positive || !candidate || !markRows) return 0;
    Ipp8u* m = markRows.get();
    const EdgeMarks marks{reinterpret_cast<Ipp16s*>(m), m + 2 * width, m + 3 * width, m + 4 * width};
    const Ipp32s* kernel = EdgeKernel(settings.kernelSwitch);

    // Strength of rows 2 ... 5 through the primitive; later rows inline.
    *size = IppiSize{width - 4, 4};
    IppStatus status = gIPPShare_ippiFilter_16s_C1R(src + 2 * stride + 2, srcStep, ring.get() + 2, ring.step(),
                                                    *size, kernel, IppiSize{kKernelSide, kKernelSide},
                                                    IppiPoint{2, 2}, 1);
    if (status != 0) return 0;
    size->height = 1;

    const bool symmetric = MirrorSymmetric(kernel);
    const bool sixteenBitSums = SixteenBitSumsHold(src, stride, width, height, kernel, symmetric, byteSamples);
    const EdgePass pass{src,    stride,         ring.get(), ring.step() / 2, kernel,         symmetric,
                        sixteenBitSums, width,  height,          edge,           edgeStep,
                        thr,    thrStep,        sums.get(), positive.get(), candidate.get(), &settings,
                        marks};
#if defined(__x86_64__) && defined(__GNUC__)
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) {
        EdgeRowsAvx2(pass);
        return 1;
    }
#endif
    EdgeRowsBaseline(pass);
    return 1;
}

}  // namespace helper
