// 2-D convolution with caller kernels.
#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "filter_workers.h"
#include "neighbourhood.h"
#include "tools.h"

namespace {

// The reversed kernel is centred, so OpenCV's correlation with it is the
// caller's convolution once the rectangle starts 2*half before the anchor.
// The rectangle is wrapped first: a kernel that the caller's step cannot hold
// is refused before its matrix is built.
template <typename K>
IppStatus Convolve(const void* src, int srcStep, int type, void* dst, int dstStep, const IppiSize& roi,
                   const K* kernel, const IppiSize& kernelSize, const IppiPoint& anchor, double scale)
{
    if (src == nullptr || dst == nullptr || kernel == nullptr || kernelSize.width < 1 || kernelSize.height < 1)
        return ippStsBadArgErr;
    const int hw = kernelSize.width / 2;
    const int hh = kernelSize.height / 2;
    cv::Mat region;
    OSErr err = WrapNeighbourhood(src, srcStep, type, roi, 2 * int64_t(hw) - anchor.x, 2 * int64_t(hh) - anchor.y,
                                  hw, hh, region);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);

    cv::Mat reversed;
    err = Tools::CreateKernelMatReverse(kernel, kernelSize, reversed);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    cv::Mat coefficients;
    reversed.convertTo(coefficients, CV_32F, scale);

    cv::Mat result;
    cv::filter2D(region, result, -1, coefficients, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    return Tools::OSErrToIppStatus(CopyBackRoi(result, hw, hh, dst, dstStep, roi));
}

}  // namespace

IppStatus ippiFilter(const void* src, int srcStep, int type, void* dst, int dstStep, IppiSize roi,
                     const Ipp32s* kernel, IppiSize kernelSize, IppiPoint anchor, int divisor)
{
    if (divisor == 0)
        return ippStsBadArgErr;
    return Convolve(src, srcStep, type, dst, dstStep, roi, kernel, kernelSize, anchor, 1.0 / divisor);
}

IppStatus ippiFilter32f(const void* src, int srcStep, int type, void* dst, int dstStep, IppiSize roi,
                        const Ipp32f* kernel, IppiSize kernelSize, IppiPoint anchor)
{
    return Convolve(src, srcStep, type, dst, dstStep, roi, kernel, kernelSize, anchor, 1.0);
}

extern "C" {

IppStatus IPPShare_ippiFilter_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                     const Ipp32s* kernel, IppiSize kernelSize, IppiPoint anchor, int divisor)
{
    return GuardStatus([&] {
        return ippiFilter(src, srcStep, CV_8UC1, dst, dstStep, roi, kernel, kernelSize, anchor, divisor);
    });
}

IppStatus IPPShare_ippiFilter_16s_C1R(const Ipp16s* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize roi,
                                      const Ipp32s* kernel, IppiSize kernelSize, IppiPoint anchor, int divisor)
{
    return GuardStatus([&] {
        return ippiFilter(src, srcStep, CV_16SC1, dst, dstStep, roi, kernel, kernelSize, anchor, divisor);
    });
}

IppStatus IPPShare_ippiFilter_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi,
                                     const Ipp32s* kernel, IppiSize kernelSize, IppiPoint anchor, int divisor)
{
    return GuardStatus([&] {
        return ippiFilter(src, srcStep, CV_8UC3, dst, dstStep, roi, kernel, kernelSize, anchor, divisor);
    });
}

}  // extern "C"
