// Grey dilation and erosion with a caller mask.
#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "neighbourhood.h"
#include "tools.h"

namespace {

enum class Morphology { Dilate, Erode };

// The mask is checked first, then the grown region is read, filtered into a new matrix, and only
// the ROI goes back to dst, so src and dst may be the same buffer.
IppStatus Morph(Morphology op, const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                const Ipp8u* mask, IppiSize maskSize, IppiPoint anchor)
{
    if (src == nullptr || dst == nullptr)
        return ippStsBadArgErr;
    // The mask is the structuring element as it stands: no reversal.
    cv::Mat element;
    OSErr err = Tools::CreateKernelMat(mask, maskSize, CV_8UC1, element);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    // A mask without members has no defined result; OpenCV would read past
    // its empty member list.
    if (cv::countNonZero(element) == 0)
        return ippStsBadArgErr;

    // These halves match the centre OpenCV takes for anchor (-1, -1), for even sizes too. A mask 4
    // wide gives hw = 2, and the result at column 2 reads region columns 0 to 3.
    const int hw = maskSize.width / 2;
    const int hh = maskSize.height / 2;
    cv::Mat region;
    // The caller's anchor sets only the region's start; the element itself keeps its centre
    // anchor. Changing both would shift the result twice.
    err = WrapNeighbourhood(src, srcStep, CV_8UC1, roi, anchor.x, anchor.y, hw, hh, region);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);

    cv::Mat result;
    // The default border value keeps pixels outside the region from winning the maximum or
    // minimum. The ROI does not depend on it, since its windows stay inside the region.
    if (op == Morphology::Dilate)
        cv::dilate(region, result, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    else
        cv::erode(region, result, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    // Skipping hw columns and hh rows drops the margin that was read only as neighbourhood.
    return Tools::OSErrToIppStatus(CopyBackRoi(result, hw, hh, dst, dstStep, roi));
}

}  // namespace

extern "C" {

IppStatus IPPShare_ippiDilate_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                     const Ipp8u* mask, IppiSize maskSize, IppiPoint anchor)
{
    return GuardStatus(
        [&] { return Morph(Morphology::Dilate, src, srcStep, dst, dstStep, roi, mask, maskSize, anchor); });
}

IppStatus IPPShare_ippiErode_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                    const Ipp8u* mask, IppiSize maskSize, IppiPoint anchor)
{
    return GuardStatus(
        [&] { return Morph(Morphology::Erode, src, srcStep, dst, dstStep, roi, mask, maskSize, anchor); });
}

}  // extern "C"
