// Depth conversions between 8-bit unsigned and 16-bit signed pixels.
#include <opencv2/core.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "tools.h"

namespace {

// Negative sizes count as empty too.
bool RoiEmpty(const IppiSize& roi)
{
    return roi.width < 1 || roi.height < 1;
}

// Both ROIs wrapped at (0, 0); OpenCV's conversion writes into the
// destination view, saturating on the way down.
IppStatus Convert(const void* src, int srcStep, int srcType, void* dst, int dstStep, int dstType, IppiSize roi)
{
    const cv::Rect rect(0, 0, roi.width, roi.height);
    cv::Mat from;
    OSErr err = Tools::CreateAndCutImageMat(src, srcStep, rect, srcType, from);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    cv::Mat to;
    err = Tools::CreateAndCutImageMat(dst, dstStep, rect, dstType, to);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    // The size and type already match, so convertTo keeps the view's memory instead of allocating
    // anew. With scale 1 and shift 0 values pass unchanged where they fit; going down to 8 bits,
    // 300 becomes 255 and -5 becomes 0.
    from.convertTo(to, dstType, 1.0, 0.0);
    return ippStsNoErr;
}

}  // namespace

extern "C" {

IppStatus IPPShare_ippiConvert_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize roi)
{
    // Steps are in bytes, so a 16-bit row of 100 pixels needs a dstStep of at least 200. Doubling
    // in 64 bits avoids overflow for very large widths.
    if (src == nullptr || dst == nullptr || RoiEmpty(roi) || srcStep < roi.width ||
        int64_t(dstStep) < 2 * int64_t(roi.width))
        return ippStsBadArgErr;
    return GuardStatus([&] { return Convert(src, srcStep, CV_8UC1, dst, dstStep, CV_16SC1, roi); });
}

IppStatus IPPShare_ippiConvert_16s8u_C1R(const Ipp16s* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi)
{
    // Here the source holds the two-byte pixels, so the doubled minimum applies to srcStep and the
    // plain width to dstStep.
    if (src == nullptr || dst == nullptr || RoiEmpty(roi) || int64_t(srcStep) < 2 * int64_t(roi.width) ||
        dstStep < roi.width)
        return ippStsBadArgErr;
    return GuardStatus([&] { return Convert(src, srcStep, CV_16SC1, dst, dstStep, CV_8UC1, roi); });
}

}  // extern "C"
