// Convolution and median workers behind the filter and median exports.
#pragma once

#include <opencv2/core.hpp>

#include "cvbridge/ipp_types.h"

// dst(x, y) = sum of kernel[i][j] * src(x + anchor.x - j, y + anchor.y - i)
// over the kernel, divided by divisor, rounded and saturated to the pixel type.
IppStatus ippiFilter(const void* src, int srcStep, int type, void* dst, int dstStep, IppiSize roi,
                     const Ipp32s* kernel, IppiSize kernelSize, IppiPoint anchor, int divisor);

// The same with a float kernel and no divisor.
IppStatus ippiFilter32f(const void* src, int srcStep, int type, void* dst, int dstStep, IppiSize roi,
                        const Ipp32f* kernel, IppiSize kernelSize, IppiPoint anchor);

// dst(x, y) = median of the k x k source pixels from (x - anchor.x, y - anchor.y)
// on, per channel; the mask must be square with an odd side.
IppStatus ippiFilterMedian(const void* src, int srcStep, int type, void* dst, int dstStep, IppiSize roi,
                           IppiSize maskSize, IppiPoint anchor);
