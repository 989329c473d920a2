// RGB and YUV conversion of three-channel regions, and interleaved to planar
// and back.
#include <opencv2/imgproc.hpp>

#include "colour_planes.h"
#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "tools.h"

namespace {

// The ROI of width x height three-byte pixels at data, its step covering it.
OSErr WrapRegion(const void* data, int step, const IppiSize& roi, int type, cv::Mat& out)
{
    // The row length is worked out in 64 bits because width times three can exceed an int:
    // 800,000,000 pixels need 2,400,000,000 bytes. A negative step fails the same test.
    // CV_ELEM_SIZE is 3 for the interleaved type and 1 for the single planes that SplitPlanes and
    // MergePlanes also wrap here.
    if (roi.width < 1 || roi.height < 1 || int64_t(step) < int64_t(roi.width) * CV_ELEM_SIZE(type))
        return kParamErr;
    return Tools::CreateAndCutImageMat(data, step, cv::Rect(0, 0, roi.width, roi.height), type, out);
}

IppStatus Convert(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, const IppiSize& roi, int code)
{
    if (src == nullptr || dst == nullptr)
        return ippStsBadArgErr;
    cv::Mat in;
    OSErr err = WrapRegion(src, srcStep, roi, CV_8UC3, in);
    if (err != kNoErr)
        return ippStsBadArgErr;
    cv::Mat out;
    err = WrapRegion(dst, dstStep, roi, CV_8UC3, out);
    if (err != kNoErr)
        return ippStsBadArgErr;
    // The result is built in a matrix of its own, so the source has been read completely before a
    // destination row changes, even when both share memory.
    cv::Mat converted;
    cv::cvtColor(in, converted, code);
    converted.copyTo(out);  // same size and type: written into the caller's rows
    return ippStsNoErr;
}

// Runs work(buffer, step) on a temporary three-channel buffer of the ROI's
// size: -4 when it cannot be had, -5 when the work fails.
template <typename Work>
IppStatus ThroughTemporary(const IppiSize& roi, Work&& work)
{
    // Tested here because the allocator returns null for a bad size as well as for lack of memory,
    // and the two must give different statuses.
    if (roi.width < 1 || roi.height < 1)
        return ippStsBadArgErr;
    int step = 0;
    // The unique_ptr releases the block on each way out, including an exception thrown by OpenCV
    // inside work. The allocator fills step before work receives it.
    PlaneBuffer buffer(IPPMini_ippiMalloc_8u_C3(roi.width, roi.height, &step));
    if (!buffer)
        return ippStsNoMemErr;
    return work(buffer.get(), step) ? ippStsNoErr : ippStsBadArgErr;
}

}  // namespace

// All three planes share one dstStep. The region checks for source and planes finish before the
// first write, so a refused argument leaves every plane unchanged.
IppStatus SplitPlanes(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], int dstStep, const IppiSize& roi)
{
    if (src == nullptr || dst == nullptr || dst[0] == nullptr || dst[1] == nullptr || dst[2] == nullptr)
        return ippStsBadArgErr;
    cv::Mat in;
    if (WrapRegion(src, srcStep, roi, CV_8UC3, in) != kNoErr)
        return ippStsBadArgErr;
    cv::Mat planes[3];
    for (int i = 0; i < 3; ++i)
        if (WrapRegion(dst[i], dstStep, roi, CV_8UC1, planes[i]) != kNoErr)
            return ippStsBadArgErr;
    // Splitting into separate matrices first means that a destination plane overlapping the source
    // cannot disturb pixels still to be read.
    cv::Mat split[3];
    cv::split(in, split);
    for (int i = 0; i < 3; ++i)
        split[i].copyTo(planes[i]);
    return ippStsNoErr;
}

// The mirror of SplitPlanes: src[0], src[1] and src[2] become the first, second and third byte of
// each pixel, and one srcStep serves all three planes.
IppStatus MergePlanes(const Ipp8u* const src[3], int srcStep, Ipp8u* dst, int dstStep, const IppiSize& roi)
{
    if (src == nullptr || src[0] == nullptr || src[1] == nullptr || src[2] == nullptr || dst == nullptr)
        return ippStsBadArgErr;
    cv::Mat planes[3];
    for (int i = 0; i < 3; ++i)
        if (WrapRegion(src[i], srcStep, roi, CV_8UC1, planes[i]) != kNoErr)
            return ippStsBadArgErr;
    cv::Mat out;
    if (WrapRegion(dst, dstStep, roi, CV_8UC3, out) != kNoErr)
        return ippStsBadArgErr;
    // Merged apart and then copied, so a destination overlapping one of the source planes does not
    // spoil the input midway.
    cv::Mat merged;
    cv::merge(planes, 3, merged);
    // The copy reuses the caller's memory because out already has the matching size and type;
    // bytes between the row's end and the step are left alone.
    merged.copyTo(out);
    return ippStsNoErr;
}

extern "C" {

IppStatus IPPShare_ippiRGBToYUV_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi)
{
    return GuardStatus([&] { return Convert(src, srcStep, dst, dstStep, roi, cv::COLOR_RGB2YUV); });
}

IppStatus IPPShare_ippiYUVToRGB_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi)
{
    return GuardStatus([&] { return Convert(src, srcStep, dst, dstStep, roi, cv::COLOR_YUV2RGB); });
}

IppStatus IPPMini_ippiCopy_8u_C3P3R(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], int dstStep, IppiSize roi)
{
    return GuardStatus([&] { return SplitPlanes(src, srcStep, dst, dstStep, roi); });
}

IppStatus IPPMini_ippiCopy_8u_P3C3R(const Ipp8u* const src[3], int srcStep, Ipp8u* dst, int dstStep, IppiSize roi)
{
    return GuardStatus([&] { return MergePlanes(src, srcStep, dst, dstStep, roi); });
}

IppStatus IPPMini_ippiRGBToYUV_8u_C3P3R(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], int dstStep,
                                        IppiSize roi)
{
    return GuardStatus([&] {
        return ThroughTemporary(roi, [&](Ipp8u* yuv, int step) {
            // The temporary holds interleaved YUV with its own padded step, not srcStep or
            // dstStep. The && skips the split when the conversion fails, so the planes are not
            // written from an unfilled buffer.
            return Convert(src, srcStep, yuv, step, roi, cv::COLOR_RGB2YUV) == ippStsNoErr &&
                   SplitPlanes(yuv, step, dst, dstStep, roi) == ippStsNoErr;
        });
    });
}

IppStatus IPPMini_ippiYUVToRGB_8u_P3C3R(const Ipp8u* const src[3], int srcStep, Ipp8u* dst, int dstStep,
                                        IppiSize roi)
{
    return GuardStatus([&] {
        return ThroughTemporary(roi, [&](Ipp8u* yuv, int step) {
            // The order is reversed here: the planes must be interleaved before cvtColor can take
            // them. A null dst is noticed only by Convert, after the merge into the temporary.
            return MergePlanes(src, srcStep, yuv, step, roi) == ippStsNoErr &&
                   Convert(yuv, step, dst, dstStep, roi, cv::COLOR_YUV2RGB) == ippStsNoErr;
        });
    });
}

}  // extern "C"
