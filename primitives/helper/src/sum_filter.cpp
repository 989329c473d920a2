/*
 * Sums the 24 neighbours of each inner pixel and replaces low sums by a given value while storing
 * them. Both entry points check their arguments and call NeighbourSums, which allocates one
 * running sum per column and picks the AVX2 or the baseline build of the same NeighbourRows loop.
 * The 8-bit entry point then runs the bound threshold primitive over the two-pixel frame, which
 * the loop does not write; the 16-bit one leaves that frame as it was.
 */
#include "sum_filter.h"

#include "cvbridge_binding.h"

#include "rowcode/row_code.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace helper {
namespace {

constexpr int kWindow = 5;

// Sums of the 24 neighbours in arithmetic modulo 2^bits of T, each finished
// by `finish` into the destination row. Column sums of five rows, then
// five-column sums, each a whole-row loop the compiler vectorises (sums
// modulo 2^bits do not depend on the order of the terms).
template <typename T, typename Out, typename Finish>
DRAVO_ROW_KERNEL void NeighbourRows(const Ipp8u* src, std::ptrdiff_t srcStep, int width, int height,
                                    T* __restrict columns, Out* dst, std::ptrdiff_t dstStride, Finish finish) {
    auto row = [&](int y) { return src + static_cast<std::ptrdiff_t>(y) * srcStep; };
    std::fill(columns, columns + width, T(0));
    // Loads rows 0 to 3 only; the main loop adds row y + 2 itself, so its first pass at y = 2
    // completes rows 0 to 4.
    for (int i = 0; i < kWindow - 1; ++i) {
        const Ipp8u* __restrict in = row(i);
        for (int x = 0; x < width; ++x) columns[x] = static_cast<T>(columns[x] + in[x]);
    }
    // At the start of each pass columns holds rows y - 2 to y + 1, so the leaving row may come off
    // only after the sums are stored.
    for (int y = 2; y <= height - 3; ++y) {
        const Ipp8u* __restrict adding = row(y + 2);
        for (int x = 0; x < width; ++x) columns[x] = static_cast<T>(columns[x] + adding[x]);
        const Ipp8u* __restrict centre = row(y);
        Out* __restrict out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = 2; x <= width - 3; ++x) {
            // The terms are added as int and cut to T. With 8-bit T, 24 neighbours of 255 make
            // 6120, stored as 232.
            const T sum = static_cast<T>(columns[x - 2] + columns[x - 1] + columns[x] + columns[x + 1] +
                                         columns[x + 2] - centre[x]);
            out[x] = finish(sum);
        }
        const Ipp8u* __restrict leaving = row(y - 2);
        for (int x = 0; x < width; ++x) columns[x] = static_cast<T>(columns[x] - leaving[x]);
    }
}

// The threshold primitive's rule (0 or 1 becomes value), applied as the
// sums are stored.
struct AtLeastTwo8u {
    Ipp8u value;
    // The test sees the wrapped sum, so 256 and 257 arrive as 0 and 1 and also become value.
    DRAVO_ROW_KERNEL Ipp8u operator()(uint8_t sum) const { return sum <= 1 ? value : sum; }
};

struct AtLeastOne16s {
    Ipp16s value;
    DRAVO_ROW_KERNEL Ipp16s operator()(uint16_t sum) const {
        // The largest sum is 24 * 255 = 6120, so the cast keeps it positive and only 0 is
        // replaced.
        const Ipp16s v = static_cast<Ipp16s>(sum);
        return v < 1 ? value : v;
    }
};

template <typename T, typename Out, typename Finish>
void NeighbourRowsBaseline(const Ipp8u* src, std::ptrdiff_t srcStep, int width, int height, T* columns, Out* dst,
                           std::ptrdiff_t dstStride, Finish finish) {
    NeighbourRows(src, srcStep, width, height, columns, dst, dstStride, finish);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Called only after rowcode::Uses has accepted kAvx2, as AVX2 instructions fault on a processor
// that lacks them.
template <typename T, typename Out, typename Finish>
__attribute__((target("avx2"))) void NeighbourRowsAvx2(const Ipp8u* src, std::ptrdiff_t srcStep, int width,
                                                       int height, T* columns, Out* dst, std::ptrdiff_t dstStride,
                                                       Finish finish) {
    NeighbourRows(src, srcStep, width, height, columns, dst, dstStride, finish);
}
#endif

template <typename T, typename Out, typename Finish>
bool NeighbourSums(const Ipp8u* src, int srcStep, int width, int height, Out* dst, std::ptrdiff_t dstStride,
                   Finish finish) {
    // Nothing is written for a block without a full window, and this counts as success.
    if (height < kWindow || width < kWindow) return true;
    // malloc leaves the sums unset and NeighbourRows zeroes them before use; a failed allocation
    // gives false rather than an exception.
    std::unique_ptr<T[], void (*)(void*)> columns(static_cast<T*>(std::malloc(sizeof(T) * static_cast<std::size_t>(width))),
                                                  std::free);
    if (!columns) return false;
#if defined(__x86_64__) && defined(__GNUC__)
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) {
        NeighbourRowsAvx2<T>(src, srcStep, width, height, columns.get(), dst, dstStride, finish);
        return true;
    }
#endif
    NeighbourRowsBaseline<T>(src, srcStep, width, height, columns.get(), dst, dstStride, finish);
    return true;
}

}  // namespace

int SumFilter8u(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, const IppiSize* size, Ipp8u value) {
    if (!IsBound() || !src || !dst || !size) return 0;
    const int width = size->width;
    const int height = size->height;
    const bool ok = NeighbourSums<uint8_t>(src, srcStep, width, height, dst, dstStep, AtLeastTwo8u{value});
    if (!ok) return 0;
    auto threshold = [&](int x, int y, int w, int h) {
        return gIPPShare_ippiThreshold_LTVal_8u_C1IR(dst + static_cast<std::ptrdiff_t>(y) * dstStep + x, dstStep,
                                                     IppiSize{w, h}, 1, value) == 0;
    };
    // No sums were stored in this case, so the primitive runs over whatever dst held before the
    // call.
    if (height < kWindow || width < kWindow) return threshold(0, 0, width, height) ? 1 : 0;
    // The sums are thresholded already; the primitive does the frame of two
    // pixels around them.
    const int inner = height - 4;
    return threshold(0, 0, width, 2) && threshold(0, height - 2, width, 2) && threshold(0, 2, 2, inner) &&
                   threshold(width - 2, 2, 2, inner)
               ? 1
               : 0;
}

int SumFilter8u16s(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, const IppiSize* size,
                   Ipp16s value) {
    // The step is in bytes but the pointer counts 16-bit samples, so an odd step has no whole
    // stride.
    if (!IsBound() || !src || !dst || !size || dstStep % 2 != 0) return 0;
    const std::ptrdiff_t dstStride = dstStep / 2;
    return NeighbourSums<uint16_t>(src, srcStep, size->width, size->height, dst, dstStride, AtLeastOne16s{value}) ? 1
                                                                                                                : 0;
}

}  // namespace helper
