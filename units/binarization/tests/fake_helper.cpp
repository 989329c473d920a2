/*
 * Answers the core's edge search and binarization calls with prepared results and records their
 * arguments in the global gHelperCalls. Construction saves the helper table, clears the record and
 * installs both fakes; destruction restores the table. Tests therefore set histA, histB and
 * edgeResult after construction.
 */
#include "fake_helper.h"

#include <cstring>

namespace bintest {

HelperCalls gHelperCalls;

namespace {

int FakeEdges(const Ipp8u*, int, Ipp8u*, int, Ipp8u*, int, IppiSize* size, bool kernelSwitch, int secondDiff,
              int gradient, int centreWeight, Ipp32s* minHistogram, Ipp32s* centreHistogram, int) {
    HelperCalls& c = gHelperCalls;
    ++c.edgeCalls;
    c.edgeSize = *size;
    c.kernelSwitch = kernelSwitch;
    c.secondDiffThreshold = secondDiff;
    c.gradientThreshold = gradient;
    c.centreWeight = centreWeight;
    // Adds to the caller's bins instead of overwriting them, so counts already there stay in the
    // sum.
    for (int i = 0; i < 64; ++i) {
        minHistogram[i] += c.histA[i];
        centreHistogram[i] += c.histB[i];
    }
    return c.edgeResult;
}

int FakeBinarize(const Ipp8u*, int, const Ipp8u*, const Ipp8u*, Ipp8u fixedThreshold, IppiSize* size, int, Ipp8u* dst,
                 int dstStep) {
    HelperCalls& c = gHelperCalls;
    ++c.binarizeCalls;
    c.binarizeSize = *size;
    c.fixedThreshold = fixedThreshold;
    // Fills only the width of each row; padding up to dstStep stays untouched.
    for (int y = 0; y < size->height; ++y) std::memset(dst + static_cast<std::size_t>(y) * dstStep, 1, size->width);
    return 1;
}

}  // namespace

FakeHelper::FakeHelper() : saved_(binarization::gPrimitives.helper) {
    gHelperCalls = HelperCalls{};
    binarization::gPrimitives.helper.GetEdgeThreshold8u8u = FakeEdges;
    binarization::gPrimitives.helper.BinarizeTo8uCombined = FakeBinarize;
}

FakeHelper::~FakeHelper() { binarization::gPrimitives.helper = saved_; }

}  // namespace bintest
