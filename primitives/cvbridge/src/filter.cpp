// 2-D convolution with caller kernels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "exact_row.h"
#include "export_guard.h"
#include "filter_workers.h"
#include "neighbourhood.h"
#include "tools.h"

namespace {

// The largest sum of |coefficient| for which every product and partial sum
// of 16-bit pixels stays an integer below 2^24, held exactly by a float.
constexpr int64_t kExactKernelWeight = (int64_t(1) << 24) / 32768 - 1;

bool SmallIntegerKernel(const cv::Mat& reversed)
{
    if (reversed.type() != CV_32SC1)
        return false;
    int64_t weight = 0;
    for (int y = 0; y < reversed.rows; ++y)
        for (int x = 0; x < reversed.cols; ++x)
            weight += std::abs(int64_t(reversed.at<int32_t>(y, x)));
    return weight <= kExactKernelWeight;
}

// 16-bit pixels, divisor 1, small integer kernel: OpenCV's float filter sums
// exact integers here, so integer sums give the same pixels, much faster.
// Fills the part of `result` (the region's size) that is copied back:
// result(x + hw, y + hh) = sum reversed(b, a) * region(x + a, y + b).
void Convolve16sExactly(const cv::Mat& region, const cv::Mat& reversed, int hw, int hh, const IppiSize& roi,
                        cv::Mat& result)
{
    const exact_row::RowFunction row = exact_row::ForThisProcessor();
    result.create(region.rows, region.cols, CV_16SC1);
    const cv::Mat kernel = reversed.isContinuous() ? reversed : reversed.clone();
    std::vector<int32_t> sums(size_t(roi.width));
    std::vector<const int16_t*> rows(size_t(reversed.rows));
    for (int y = 0; y < roi.height; ++y) {
        for (int b = 0; b < reversed.rows; ++b)
            rows[size_t(b)] = region.ptr<int16_t>(y + b);
        row(rows.data(), kernel.ptr<int32_t>(), kernel.cols, kernel.rows, size_t(roi.width), sums.data(),
            result.ptr<int16_t>(y + hh) + hw);
    }
}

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
    cv::Mat result;
    if (type == CV_16SC1 && scale == 1.0 && SmallIntegerKernel(reversed)) {
        Convolve16sExactly(region, reversed, hw, hh, roi, result);
    } else {
        cv::Mat coefficients;
        reversed.convertTo(coefficients, CV_32F, scale);
        cv::filter2D(region, result, -1, coefficients, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    }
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
