/*
 * Implements the exported primitives with plain loops, memmove and the C heap, without calling an
 * imaging library. Each function that returns a status returns 0, even when a null pointer made it
 * skip the work, so the status tells a caller nothing. The allocators signal failure by a null
 * result instead.
 */
#include "ipp_names.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Turns negative sizes into 0; a bare cast to size_t would wrap them to huge counts.
std::size_t Count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Treats both planes as packed, with no padding between rows: a 640 x 480 roi moves 307200 bytes
// in one block. memmove lets src and dst overlap.
int CopyPlane(const Ipp8u* src, Ipp8u* dst, IppiSize roi) {
    const std::size_t bytes = Count(roi.width) * Count(roi.height);
    if (src && dst && bytes) std::memmove(dst, src, bytes);
    return 0;
}

}  // namespace

extern "C" {

int ippStaticInit(void) { return 0; }

Ipp16s* ippiMalloc_16s_C1(int width, int height, int* step) {
    // Stored before the allocation, so it is set even if that fails. Rows have no padding: width 5
    // gives a step of 10 bytes.
    if (step) *step = 2 * width;
    const std::size_t count = Count(width) * Count(height);
    // An empty size still asks for one element, so a null result means that memory ran out.
    return static_cast<Ipp16s*>(std::calloc(count ? count : 1, sizeof(Ipp16s)));
}

// The block must come from the C heap, as the allocators' blocks do; null is accepted.
int ippiFree(void* block) {
    std::free(block);
    return 0;
}

int ippsFree(void* block) {
    std::free(block);
    return 0;
}

Ipp8u* ippsMalloc_8u(int length) {
    const std::size_t count = Count(length);
    return static_cast<Ipp8u*>(std::calloc(count ? count : 1, 1));
}

int ippiConvert_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize roi) {
    if (!src || !dst) return 0;
    // Steps are in bytes but dst is indexed in 16-bit elements: a step of 11 is rounded to 10 and
    // gives 5 elements per row.
    const std::ptrdiff_t dstElements = (dstStep & ~1) / 2;
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x) dst[y * dstElements + x] = src[static_cast<std::ptrdiff_t>(y) * srcStep + x];
    return 0;
}

int ippiConvert_16s8u_C1R(const Ipp16s* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi) {
    if (!src || !dst) return 0;
    const std::ptrdiff_t srcElements = (srcStep & ~1) / 2;
    // Values wrap instead of being clamped: 300 is stored as 44 and -1 as 255.
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x)
            dst[static_cast<std::ptrdiff_t>(y) * dstStep + x] = static_cast<Ipp8u>(src[y * srcElements + x] & 0xFF);
    return 0;
}

int ippiThreshold_LTVal_8u_C1IR(Ipp8u* data, int /*step*/, IppiSize roi, Ipp8u threshold, Ipp8u /*value*/) {
    if (!data) return 0;
    // Row 0 and the last column keep their old values: in a 4 x 3 roi, only columns 0 to 2 of rows
    // 1 and 2 change. A pixel equal to the threshold becomes 0.
    for (int y = 1; y < roi.height; ++y) {
        for (int x = 0; x < roi.width - 1; ++x) {
            Ipp8u& p = data[static_cast<std::ptrdiff_t>(y) * roi.width + x];
            p = p > threshold ? 255 : 0;
        }
    }
    return 0;
}

int ippiThreshold_LTVal_16s_C1IR(Ipp16s* data, int step, IppiSize roi, Ipp16s threshold, Ipp16s /*value*/) {
    if (!data) return 0;
    for (int y = 0; y < roi.height - 1; ++y) {
        for (int x = 0; x < roi.width - 1; ++x) {
            // With a step of 8, row 2 starts at element 16, which is byte 32.
            Ipp16s& p = data[static_cast<std::ptrdiff_t>(y) * step + x];
            p = p > threshold ? 255 : 0;
        }
    }
    return 0;
}

int ippiFilter_8u_C1R(const Ipp8u* src, int, Ipp8u* dst, int, IppiSize roi, const Ipp32s*, IppiSize, IppiPoint, int) {
    return CopyPlane(src, dst, roi);
}

int ippiFilterMedian_8u_C1R(const Ipp8u* src, int, Ipp8u* dst, int, IppiSize roi, IppiSize, IppiPoint) {
    return CopyPlane(src, dst, roi);
}

int ippiFilterMedianCross_8u_C1R(const Ipp8u* src, int, Ipp8u* dst, int, IppiSize roi, int) {
    return CopyPlane(src, dst, roi);
}

int ippiFilterMedianWeightedCenter3x3_8u_C1R(const Ipp8u* src, int, Ipp8u* dst, int, IppiSize roi, int) {
    return CopyPlane(src, dst, roi);
}

int ippiDilate_8u_C1R(const Ipp8u* src, int, Ipp8u* dst, int, IppiSize roi, const Ipp8u*, IppiSize, IppiPoint) {
    return CopyPlane(src, dst, roi);
}

int ippiErode_8u_C1R(const Ipp8u* src, int, Ipp8u* dst, int, IppiSize roi, const Ipp8u*, IppiSize, IppiPoint) {
    return CopyPlane(src, dst, roi);
}

int ippiFilter_16s_C1R(const Ipp16s*, int, Ipp16s*, int, IppiSize, const Ipp32s*, IppiSize, IppiPoint, int) {
    return 0;
}

// The size output is not written, so the caller's variable keeps its earlier value.
int ippiResizeGetBufSize(IppiRect, IppiRect, int, int, int*) { return 0; }

int ippiResizeSqrPixel_8u_C1R(const Ipp8u*, IppiSize, int, IppiRect, Ipp8u*, int, IppiRect, double, double, double,
                              double, int, Ipp8u*) {
    return 0;
}

// The destination keeps its earlier contents.
int ippiSet_8u_C1R(Ipp8u, Ipp8u*, int, IppiSize) { return 0; }

}  // extern "C"
