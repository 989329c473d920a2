// Square medians.
#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "filter_workers.h"
#include "neighbourhood.h"
#include "tools.h"

IppStatus ippiFilterMedian(const void* src, int srcStep, int type, void* dst, int dstStep, IppiSize roi,
                           IppiSize maskSize, IppiPoint anchor)
{
    // One size k goes to medianBlur, which accepts only odd values, so even or non-square masks
    // are refused first.
    if (src == nullptr || dst == nullptr || maskSize.width < 1 || maskSize.width % 2 == 0 ||
        maskSize.height != maskSize.width)
        return ippStsBadArgErr;
    const int k = maskSize.width;
    const int half = k / 2;
    cv::Mat region;
    // The anchor only moves where the region starts. With k = 5 and anchor (2, 2) the window is
    // centred on the pixel; with anchor (0, 0) it covers that pixel and the four to the right and
    // below.
    OSErr err = WrapNeighbourhood(src, srcStep, type, roi, anchor.x, anchor.y, half, half, region);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);

    cv::Mat result;
    cv::medianBlur(region, result, k);
    // The result at (half, half) is the first whose window lies wholly inside the region, so the
    // border medianBlur makes up at the edges never reaches dst. As the result is a separate
    // matrix, src and dst may overlap.
    return Tools::OSErrToIppStatus(CopyBackRoi(result, half, half, dst, dstStep, roi));
}

extern "C" {

IppStatus IPPShare_ippiFilterMedian_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                           IppiSize maskSize, IppiPoint anchor)
{
    return GuardStatus(
        [&] { return ippiFilterMedian(src, srcStep, CV_8UC1, dst, dstStep, roi, maskSize, anchor); });
}

IppStatus IPPShare_ippiFilterMedian_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                           IppiSize maskSize, IppiPoint anchor)
{
    return GuardStatus(
        [&] { return ippiFilterMedian(src, srcStep, CV_8UC3, dst, dstStep, roi, maskSize, anchor); });
}

}  // extern "C"
