// The exported entry points: plain names over the core, and no exception
// ever crosses them.
#include "helper/helper_exports.h"

#include "binarize.h"
#include "cvbridge_binding.h"
#include "edge_detector.h"
#include "edge_strips.h"
#include "sum_filter.h"

namespace {

// Runs the work at once, so lambdas may capture the caller's parameters by reference. An
// exception, such as a failed allocation in a standard container, becomes 0, the value the edge
// functions also return for failure, so callers can't tell the two apart.
template <typename Work>
int Guarded(Work work) {
    try {
        return work();
    } catch (...) {
        return 0;
    }
}

// Fills the aggregate by position, so the order must match the fields of EdgeSettings; the two
// thresholds are both int, and swapping them would still compile. The histogram pointers are
// copied, not the bins, so the counts land in the caller's arrays.
helper::EdgeSettings Settings(bool kernelSwitch, int secondDiffThreshold, int gradientThreshold, int centreWeight,
                              Ipp32s* minHistogram, Ipp32s* centreHistogram) {
    return {kernelSwitch, secondDiffThreshold, gradientThreshold, centreWeight, minHistogram, centreHistogram};
}

}  // namespace

extern "C" {

int i3Helper_InitIPP(void) { return Guarded([] { return helper::InitIPP(); }); }

void i3Helper_FreeIPP(void) { helper::FreeIPP(); }

// Returns 0 while libcvbridge is unbound or when a pointer is null. Each histogram needs room for
// 64 bins and is added to, never cleared, so the caller zeroes it to get counts for one page.
int i3Helper_GetEdgeThreshold8u8u(const Ipp8u* src, int srcStep, Ipp8u* edge, int edgeStep, Ipp8u* thr,
                                  int thrStep, IppiSize* size, bool kernelSwitch, int secondDiffThreshold,
                                  int gradientThreshold, int centreWeight, Ipp32s* minHistogram,
                                  Ipp32s* centreHistogram, int memoryBudget) {
    return Guarded([&] {
        return helper::GetEdgeThreshold8u8u(src, srcStep, edge, edgeStep, thr, thrStep, size,
                                            Settings(kernelSwitch, secondDiffThreshold, gradientThreshold,
                                                     centreWeight, minHistogram, centreHistogram),
                                            memoryBudget);
    });
}

// Takes srcStep in bytes, and it must be positive and even. Unlike the 8-bit entry, this one
// changes the caller's size once the filter primitive has succeeded: 100 x 50 comes back as 96 x
// 1, so it must be set again before another call.
int i3Helper_GetEdgeThreshold16s8u(const Ipp16s* src, int srcStep, Ipp8u* edge, int edgeStep, Ipp8u* thr,
                                   int thrStep, IppiSize* size, bool kernelSwitch, int secondDiffThreshold,
                                   int gradientThreshold, int centreWeight, Ipp32s* minHistogram,
                                   Ipp32s* centreHistogram) {
    return Guarded([&] {
        // Leaves byteSamples at its default of false, since a 16-bit source may hold values
        // outside 0 to 255; the detector then checks the samples itself before it uses 16-bit
        // sums.
        return helper::GetEdgeThreshold16s8u(src, srcStep, edge, edgeStep, thr, thrStep, size,
                                             Settings(kernelSwitch, secondDiffThreshold, gradientThreshold,
                                                      centreWeight, minHistogram, centreHistogram));
    });
}

int i3Helper_SumFilter8u(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize* size, Ipp8u value) {
    return Guarded([&] { return helper::SumFilter8u(src, srcStep, dst, dstStep, size, value); });
}

int i3Helper_SumFilter8u16s(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize* size,
                            Ipp16s value) {
    return Guarded([&] { return helper::SumFilter8u16s(src, srcStep, dst, dstStep, size, value); });
}

// Has no return value, so the caller gets no status from it.
void i3Helper_BinarizeTo8u(const Ipp8u* src, int srcStep, const Ipp16s* sum, int sumStep, const Ipp8u* count,
                           int countStep, Ipp8u* dst, int dstStep, IppiSize* size) {
    helper::BinarizeTo8u(src, srcStep, sum, sumStep, count, countStep, dst, dstStep, size);
}

// The edge and threshold planes come without steps of their own; only the source and the
// destination have one.
int i3Helper_BinarizeTo8uCombined(const Ipp8u* src, int step, const Ipp8u* edge, const Ipp8u* thr,
                                  Ipp8u fixedThreshold, IppiSize* size, int memoryBudget, Ipp8u* dst,
                                  int dstStep) {
    return Guarded([&] {
        return helper::BinarizeTo8uCombined(src, step, edge, thr, fixedThreshold, size, memoryBudget, dst,
                                            dstStep);
    });
}

}  // extern "C"
