// Interleaved three-channel regions to three planes and back (channel i is
// plane i); the noise-reduction and convolution exports work on the planes.
#pragma once

#include <memory>

#include "cvbridge/cvbridge_exports.h"

IppStatus SplitPlanes(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], int dstStep, const IppiSize& roi);
IppStatus MergePlanes(const Ipp8u* const src[3], int srcStep, Ipp8u* dst, int dstStep, const IppiSize& roi);

// A block of IPPMini_ippiMalloc_8u_C3, released with IPPMini_ippiFree.
struct PlaneBufferDeleter {
    void operator()(Ipp8u* p) const { IPPMini_ippiFree(p); }
};
using PlaneBuffer = std::unique_ptr<Ipp8u, PlaneBufferDeleter>;
