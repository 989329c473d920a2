// Filling and in-place thresholds over a ROI.
#include <cstring>

#include "cvbridge/cvbridge_exports.h"
#include "threshold_loops.h"

namespace {

// A width or height of zero or less counts as empty, and the exports here refuse such a ROI with
// ippStsBadArgErr instead of treating it as nothing to do.
bool RoiEmpty(const IppiSize& roi)
{
    return roi.width < 1 || roi.height < 1;
}

}  // namespace

extern "C" {

IppStatus IPPShare_ippiSet_8u_C1R(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize roi)
{
    // The step must cover a full row, which also refuses a negative step, since the width is at
    // least 1 by then.
    if (dst == nullptr || RoiEmpty(roi) || dstStep < roi.width)
        return ippStsBadArgErr;
    Ipp8u* row = dst;
    // Only roi.width bytes of a row are written, so the padding up to dstStep keeps its contents.
    for (int y = 0; y < roi.height; ++y, row += dstStep)
        std::memset(row, value, static_cast<size_t>(roi.width));
    return ippStsNoErr;
}

IppStatus IPPShare_ippiThreshold_LTVal_8u_C1IR(Ipp8u* srcDst, int srcDstStep, IppiSize roi, Ipp8u threshold,
                                               Ipp8u value)
{
    if (srcDst == nullptr || RoiEmpty(roi) || srcDstStep < roi.width)
        return ippStsBadArgErr;
    Threshold_LTVal_8u_C1IR(srcDst, srcDstStep, roi.width, roi.height, threshold, value);
    return ippStsNoErr;
}

IppStatus IPPShare_ippiThreshold_LTVal_16s_C1IR(Ipp16s* srcDst, int srcDstStep, IppiSize roi, Ipp16s threshold,
                                                Ipp16s value)
{
    // Signed comparison: a negative step would walk rows backwards out of the
    // caller's buffer.
    if (srcDst == nullptr || RoiEmpty(roi) || int64_t(srcDstStep) < 2 * int64_t(roi.width))
        return ippStsBadArgErr;
    // The step counts bytes, two to a pixel. The check above doubles the width in 64 bits because
    // 1073741824 pixels would already overflow an int.
    Threshold_LTVal_16s_C1IR(srcDst, srcDstStep, roi.width, roi.height, threshold, value);
    return ippStsNoErr;
}

}  // extern "C"
