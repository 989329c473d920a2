/*
 * Turns an 8-bit image into 0 and 1 bytes by comparing each pixel, multiplied by a neighbour
 * count, with a neighbour threshold sum. One entry point takes ready-made sums and counts; the
 * other computes them strip by strip in two temporary buffers, fills their borders and then
 * compares. Both end in the same row loop, which is entered through an AVX2 or a baseline wrapper
 * chosen at run time. Strips overlap, and each writes only the rows that are its own.
 */
#include "binarize.h"

#include "cvbridge_binding.h"
#include "fringe.h"
#include "rowcode/row_code.h"
#include "strips.h"
#include "sum_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace helper {
namespace {

// Pairs unique_ptr with std::malloc, whose memory must go back through std::free and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Steps are in bytes for every element type, so the offset is applied to a byte pointer before
// casting back. Widening y first keeps the product from overflowing int on large images.
template <typename T>
const T* RowOf(const T* base, int step, int y) {
    return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(base) +
                                      static_cast<std::ptrdiff_t>(y) * step);
}

// src * count >= sum in 16-bit lanes, which hold it exactly: the product of
// two bytes fits an unsigned 16-bit value, and a negative sum lies below
// every product.
DRAVO_ROW_KERNEL void CompareRow(const Ipp8u* s, const Ipp16s* t, const Ipp8u* c, Ipp8u* d, int width) {
    for (int x = 0; x < width; ++x) {
        const auto product = static_cast<uint16_t>(s[x] * c[x]);
        // The sign test is needed because the cast would turn a sum of -1 into 65535, above the
        // largest product of 255 * 255 = 65025. For a sum of 290 and a count of 3, a pixel of 97
        // gives 291 and yields 1, while 96 gives 288 and yields 0.
        d[x] = static_cast<Ipp8u>((t[x] < 0) | (product >= static_cast<uint16_t>(t[x])));
    }
}

struct CompareArgs {
    const Ipp8u* src;
    int srcStep;
    const Ipp16s* sum;
    int sumStep;
    const Ipp8u* count;
    int countStep;
    Ipp8u* dst;
    int dstStep;
    int width;
};

// Both row bounds are inclusive, so a last row below the first one does nothing.
DRAVO_ROW_KERNEL void CompareRowRange(const CompareArgs& a, int firstRow, int lastRow) {
    for (int y = firstRow; y <= lastRow; ++y) {
        CompareRow(RowOf(a.src, a.srcStep, y), RowOf(a.sum, a.sumStep, y), RowOf(a.count, a.countStep, y),
                   a.dst + static_cast<std::ptrdiff_t>(y) * a.dstStep, a.width);
    }
}

void CompareRowRangeBaseline(const CompareArgs& a, int firstRow, int lastRow) { CompareRowRange(a, firstRow, lastRow); }

#if defined(__x86_64__) && defined(__GNUC__)
// The target attribute permits AVX2 instructions in this function, so it may be called only after
// the processor has been checked for them.
__attribute__((target("avx2"))) void CompareRowRangeAvx2(const CompareArgs& a, int firstRow, int lastRow) {
    CompareRowRange(a, firstRow, lastRow);
}
#endif

void CompareRows(const Ipp8u* src, int srcStep, const Ipp16s* sum, int sumStep, const Ipp8u* count,
                 int countStep, Ipp8u* dst, int dstStep, int width, int firstRow, int lastRow) {
    const CompareArgs args{src, srcStep, sum, sumStep, count, countStep, dst, dstStep, width};
#if defined(__x86_64__) && defined(__GNUC__)
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) {
        CompareRowRangeAvx2(args, firstRow, lastRow);
        return;
    }
#endif
    CompareRowRangeBaseline(args, firstRow, lastRow);
}

// The rows of a strip that it writes: all of a single strip; the first one
// down to 4 rows before its end; later ones from row 4, to 4 rows before their
// end unless they end the image.
void OutputRows(const Strip& strip, int height, bool single, int* first, int* last) {
    *first = single || strip.firstRow == 0 ? 0 : kFringe;
    *last = single || strip.firstRow + strip.rows == height ? strip.rows - 1 : strip.rows - 1 - kFringe;
}

}  // namespace

void BinarizeTo8u(const Ipp8u* src, int srcStep, const Ipp16s* sum, int sumStep, const Ipp8u* count,
                  int countStep, Ipp8u* dst, int dstStep, const IppiSize* size) {
    if (!src || !sum || !count || !dst || !size) return;
    // A height of 0 makes the last row -1, and the loop then writes nothing.
    CompareRows(src, srcStep, sum, sumStep, count, countStep, dst, dstStep, size->width, 0, size->height - 1);
}

int BinarizeTo8uCombined(const Ipp8u* src, int step, const Ipp8u* edge, const Ipp8u* thr, Ipp8u fixedThreshold,
                         const IppiSize* size, int memoryBudget, Ipp8u* dst, int dstStep) {
    if (!IsBound() || !src || !edge || !thr || !size || !dst) return 0;
    const int width = size->width;
    const int height = size->height;
    const int stripHeight = StripHeight(memoryBudget, step);
    // Each row of the count buffer is step bytes long and each row of the sum buffer holds step
    // samples, so a width beyond the step would run into the next row.
    if (stripHeight == 0 || height < 1 || width < 1 || width > step) return 0;

    // The buffers are reused for every strip and need only the height of the tallest one; an image
    // shorter than a strip needs just its own rows.
    const int bufferRows = height <= stripHeight ? height : stripHeight;
    // Sums are 16-bit, so their rows take twice the bytes: a step of 104 becomes 208.
    const int sumStep = 2 * step;
    std::unique_ptr<Ipp16s, FreeDeleter> sums(
        static_cast<Ipp16s*>(std::malloc(static_cast<std::size_t>(sumStep) * bufferRows)));
    std::unique_ptr<Ipp8u, FreeDeleter> counts(
        static_cast<Ipp8u*>(std::malloc(static_cast<std::size_t>(step) * bufferRows)));
    if (!sums || !counts) return 0;

    const std::vector<Strip> strips = PlanStrips(height, stripHeight);
    const bool single = strips.size() == 1;
    for (const Strip& strip : strips) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(strip.firstRow) * step;
        const IppiSize stripSize{width, strip.rows};
        // The order matters: the filters skip the outer two pixels, and the malloc'd buffers hold
        // indeterminate values there until FillFringe runs. Where no neighbour is an edge, the sum
        // becomes the fixed threshold and the count 1, so with a threshold of 128 a pixel of 130
        // gives 1 and one of 120 gives 0. A failure here returns 0 with the rows of earlier strips
        // already written.
        if (!SumFilter8u16s(thr + offset, step, sums.get(), sumStep, &stripSize, fixedThreshold) ||
            !FillFringe(sums.get(), sumStep, width, strip.rows, fixedThreshold) ||
            !SumFilter8u(edge + offset, step, counts.get(), step, &stripSize, 1) ||
            !FillFringe(counts.get(), step, width, strip.rows)) {
            return 0;
        }
        int first = 0;
        int last = 0;
        // With a fringe of 4, a first strip of 20 rows writes rows 0 to 15. The next one starts
        // writing at its own row 4, so it must begin at image row 12 for the output to continue at
        // row 16: neighbouring strips share 8 rows.
        OutputRows(strip, height, single, &first, &last);
        CompareRows(src + offset, step, sums.get(), sumStep, counts.get(), step,
                    dst + static_cast<std::ptrdiff_t>(strip.firstRow) * dstStep, dstStep, width, first, last);
    }
    return 1;
}

}  // namespace helper
