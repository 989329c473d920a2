// Minimum, maximum, median and box filters, the float-kernel colour filter
// and the bilateral filter, each over the region-with-neighbourhood rule.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "filter_workers.h"
#include "neighbourhood.h"
#include "tools.h"

namespace {

// Lets the minimum and maximum exports share FilterExtreme, since they differ only in the OpenCV
// call.
enum class Extreme { Min, Max };

// The filter writes to result, a matrix of its own, and dst is filled only by CopyBackRoi at the
// end, so a rejected argument or a failed wrap returns with dst untouched.
IppStatus FilterExtreme(Extreme which, const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                        IppiSize maskSize, IppiPoint anchor)
{
    if (src == nullptr || dst == nullptr || maskSize.width < 1 || maskSize.height < 1)
        return ippStsBadArgErr;
    // Halves round down: a 5 x 3 mask gives hw 2 and hh 1, and a width of 4 also gives hw 2.
    // WrapNeighbourhood and CopyBackRoi must get the same pair, or the block copied back would be
    // displaced.
    const int hw = maskSize.width / 2, hh = maskSize.height / 2;
    cv::Mat region;
    const OSErr err = WrapNeighbourhood(src, srcStep, CV_8UC1, roi, anchor.x, anchor.y, hw, hh, region);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    // No anchor is passed to erode or dilate, so OpenCV centres the element at size / 2; the
    // caller's anchor acts only through WrapNeighbourhood.
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(maskSize.width, maskSize.height));
    cv::Mat result;
    if (which == Extreme::Min)
        cv::erode(region, result, element);
    else
        cv::dilate(region, result, element);
    return Tools::OSErrToIppStatus(CopyBackRoi(result, hw, hh, dst, dstStep, roi));
}

// The region is wrapped as three interleaved channels, which blur averages separately. As in
// FilterExtreme, the anchor goes to WrapNeighbourhood alone, and blur keeps its own centre.
IppStatus BoxInPlace(Ipp8u* srcDst, int step, IppiSize roi, IppiSize maskSize, IppiPoint anchor)
{
    if (srcDst == nullptr || maskSize.width < 1 || maskSize.height < 1)
        return ippStsBadArgErr;
    const int hw = maskSize.width / 2, hh = maskSize.height / 2;
    cv::Mat region;
    const OSErr err = WrapNeighbourhood(srcDst, step, CV_8UC3, roi, anchor.x, anchor.y, hw, hh, region);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    cv::Mat result;  // separate: every mean comes from the pixels as they were
    cv::blur(region, result, cv::Size(maskSize.width, maskSize.height), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    return Tools::OSErrToIppStatus(CopyBackRoi(result, hw, hh, srcDst, step, roi));
}

IppStatus Bilateral(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi, IppiSize kernelSize,
                    float valueSquareSigma, float posSquareSigma)
{
    // One number serves as OpenCV's diameter, so the kernel must be square, and odd so that
    // equally many pixels lie on both sides of the centre: 5 gives half 2. Written as !(x >= 0),
    // the sigma tests also reject NaN, which x < 0 would let through.
    if (src == nullptr || dst == nullptr || kernelSize.width != kernelSize.height || kernelSize.width < 1 ||
        kernelSize.width % 2 == 0 || !(valueSquareSigma >= 0) || !(posSquareSigma >= 0))
        return ippStsBadArgErr;
    const int k = kernelSize.width, half = k / 2;
    cv::Mat region;
    const OSErr err = WrapNeighbourhood(src, srcStep, CV_8UC1, roi, half, half, half, half, region);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    cv::Mat result;
    // The caller gives squared sigmas and OpenCV takes plain ones, hence the roots: 900 becomes
    // 30. OpenCV uses 1 in place of a zero sigma.
    cv::bilateralFilter(region, result, k, std::sqrt(valueSquareSigma), std::sqrt(posSquareSigma),
                        cv::BORDER_REFLECT_101);
    return Tools::OSErrToIppStatus(CopyBackRoi(result, half, half, dst, dstStep, roi));
}

}  // namespace

extern "C" {

IppStatus IPPMini_ippiFilterMin_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                       IppiSize maskSize, IppiPoint anchor)
{
    return GuardStatus(
        [&] { return FilterExtreme(Extreme::Min, src, srcStep, dst, dstStep, roi, maskSize, anchor); });
}

IppStatus IPPMini_ippiFilterMax_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                       IppiSize maskSize, IppiPoint anchor)
{
    return GuardStatus(
        [&] { return FilterExtreme(Extreme::Max, src, srcStep, dst, dstStep, roi, maskSize, anchor); });
}

// Forwards its arguments unchanged and returns the shared median's status as it is.
IppStatus IPPMini_ippiFilterMedian_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                          IppiSize maskSize, IppiPoint anchor)
{
    return IPPShare_ippiFilterMedian_8u_C1R(src, srcStep, dst, dstStep, roi, maskSize, anchor);
}

IppStatus IPPMini_ippiFilterBox_8u_C3IR(Ipp8u* srcDst, int step, IppiSize roi, IppiSize maskSize, IppiPoint anchor)
{
    return GuardStatus([&] { return BoxInPlace(srcDst, step, roi, maskSize, anchor); });
}

// CV_8UC3 tells the shared filter the pixel layout; the kernel is passed on in the caller's order.
IppStatus IPPMini_ippiFilter32f_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                       const Ipp32f* kernel, IppiSize kernelSize, IppiPoint anchor)
{
    return GuardStatus(
        [&] { return ippiFilter32f(src, srcStep, CV_8UC3, dst, dstStep, roi, kernel, kernelSize, anchor); });
}

// Takes no anchor: Bilateral uses the kernel's centre.
IppStatus OPCV_ippiFilterBilateral_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                          IppiSize kernelSize, float valueSquareSigma, float posSquareSigma)
{
    return GuardStatus([&] {
        return Bilateral(src, srcStep, dst, dstStep, roi, kernelSize, valueSquareSigma, posSquareSigma);
    });
}

}  // extern "C"
