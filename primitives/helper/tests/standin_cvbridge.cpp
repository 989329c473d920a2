// A stand-in for libcvbridge with the six primitives libhelper binds, done
// plainly as libcvbridge documents them, plus controls for the tests: an
// injected failure, a count of outstanding buffers and of conversions.
#include "cvbridge/ipp_types.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

// C linkage and default visibility let dlsym find the plain name, even in a build that hides
// symbols by default.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Fault { kNone = 0, kFilterFails = 1, kInitFails = 2, kMallocFails = 3, kConvertFails = 4, kThresholdFails = 5 };

// One fault is active at a time, and it stays until StandIn_SetFault changes it.
std::atomic<int> g_fault{kNone};
std::atomic<int> g_outstanding{0};
std::atomic<int> g_converts{0};

constexpr IppStatus kBadArg = -5;
constexpr IppStatus kNoMem = -4;

// The step counts bytes, not elements: with a step of 64, row 2 of 16-bit data starts 128 bytes,
// or 64 elements, in. The offset is signed so that the filter can reach rows above its base.
template <typename T>
T* Row(T* base, int step, int y) {
    using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<std::ptrdiff_t>(y) * step);
}

}  // namespace

STANDIN_EXPORT void StandIn_SetFault(int fault) { g_fault = fault; }
STANDIN_EXPORT int StandIn_Outstanding() { return g_outstanding; }
STANDIN_EXPORT int StandIn_ConvertCalls() { return g_converts; }
// Only conversions are reset. Clearing the outstanding buffers as well would hide a leak.
STANDIN_EXPORT void StandIn_ResetCounts() { g_converts = 0; }

STANDIN_EXPORT IppStatus IPPShare_ippiConvert_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep,
                                                        IppiSize roi) {
    if (g_fault == kConvertFails) return kBadArg;
    if (!src || !dst || roi.width < 1 || roi.height < 1 || srcStep < roi.width || dstStep < 2 * roi.width) {
        return kBadArg;
    }
    // Counted only after the fault and argument checks, so a refused call does not show up as a
    // strip.
    ++g_converts;
    for (int y = 0; y < roi.height; ++y) {
        std::copy(Row(src, srcStep, y), Row(src, srcStep, y) + roi.width, Row(dst, dstStep, y));
    }
    return 0;
}

// The kernel is applied mirrored, as a convolution. With a 3 x 3 kernel and anchor (1, 1),
// kernel[0] meets the pixel below right and kernel[8] the one above left. Reads go outside the
// roi, so the caller must own those rows and columns.
STANDIN_EXPORT IppStatus IPPShare_ippiFilter_16s_C1R(const Ipp16s* src, int srcStep, Ipp16s* dst, int dstStep,
                                                     IppiSize roi, const Ipp32s* kernel, IppiSize kernelSize,
                                                     IppiPoint anchor, int divisor) {
    if (g_fault == kFilterFails) return kBadArg;
    if (!src || !dst || !kernel || divisor == 0 || kernelSize.width < 1 || kernelSize.height < 1 || roi.width < 1 ||
        roi.height < 1) {
        return kBadArg;
    }
    for (int y = 0; y < roi.height; ++y) {
        for (int x = 0; x < roi.width; ++x) {
            int64_t sum = 0;
            for (int i = 0; i < kernelSize.height; ++i) {
                const Ipp16s* line = Row(src, srcStep, y + anchor.y - i);
                for (int j = 0; j < kernelSize.width; ++j) {
                    sum += static_cast<int64_t>(kernel[i * kernelSize.width + j]) * line[x + anchor.x - j];
                }
            }
            // In the default rounding mode ties go to the even number: 5 / 2 gives 2 and 7 / 2
            // gives 4. Results beyond 16 bits saturate, so 40000 is stored as 32767.
            double v = std::nearbyint(static_cast<double>(sum) / divisor);
            Row(dst, dstStep, y)[x] = static_cast<Ipp16s>(std::clamp(v, -32768.0, 32767.0));
        }
    }
    return 0;
}

STANDIN_EXPORT IppStatus IPPShare_ippiThreshold_LTVal_8u_C1IR(Ipp8u* srcDst, int step, IppiSize roi,
                                                              Ipp8u threshold, Ipp8u value) {
    if (g_fault == kThresholdFails) return kBadArg;
    if (!srcDst || roi.width < 1 || roi.height < 1 || step < roi.width) return kBadArg;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* p = Row(srcDst, step, y);
        for (int x = 0; x < roi.width; ++x) {
            // A pixel equal to the threshold is replaced too: with threshold 1 and value 9, both 0
            // and 1 become 9 while 2 stays.
            if (p[x] <= threshold) p[x] = value;
        }
    }
    return 0;
}

STANDIN_EXPORT IppStatus IPPShare_ippStaticInit() { return g_fault == kInitFails ? kNoMem : 0; }

// Row bytes are rounded up to a multiple of 64: width 32 gives a step of 64, width 33 needs 66 and
// gets 128. Callers must walk the rows by the returned step, not by the width.
STANDIN_EXPORT Ipp16s* IPPShare_ippiMalloc_16s_C1(int width, int height, int* step) {
    if (g_fault == kMallocFails || width < 1 || height < 1 || !step) return nullptr;
    *step = (2 * width + 63) / 64 * 64;
    void* p = std::malloc(static_cast<std::size_t>(*step) * height);
    if (p) ++g_outstanding;
    return static_cast<Ipp16s*>(p);
}

#ifndef STANDIN_WITHOUT_FREE
// Null is accepted and not counted, matching a failed allocation, which was not counted either.
// Building with STANDIN_WITHOUT_FREE leaves this name out, giving a library that lacks one
// primitive.
STANDIN_EXPORT void IPPShare_ippiFree(void* ptr) {
    if (ptr) --g_outstanding;
    std::free(ptr);
}
#endif
