// Resize of an 8-bit region by free factors, placed with whole-pixel shifts.
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "tools.h"

namespace {

bool ToInt(double v, int& out)
{
    if (!std::isfinite(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(v);
    return true;
}

// The resized size as OpenCV forms it from the factors (nearest, ties to
// even); false when a factor is unusable or the size does not fit.
bool ResizedSize(const cv::Size& view, double xFactor, double yFactor, cv::Size& out)
{
    if (!(xFactor > 0.0) || !(yFactor > 0.0) || !std::isfinite(xFactor) || !std::isfinite(yFactor))
        return false;
    int width = 0;
    int height = 0;
    if (!ToInt(std::nearbyint(view.width * xFactor), width) || !ToInt(std::nearbyint(view.height * yFactor), height))
        return false;
    out = cv::Size(width, height);
    return true;
}

IppStatus Resize(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep,
                 IppiRect dstRoi, double xFactor, double yFactor, double xShift, double yShift)
{
    if (srcRoi.width > srcSize.width || srcRoi.height > srcSize.height)
        return ippStsBadArgErr;
    // The region must also lie inside the image: reading past it would run
    // beyond the caller's buffer.
    if (srcRoi.x < 0 || srcRoi.y < 0 || int64_t(srcRoi.x) + srcRoi.width > srcSize.width ||
        int64_t(srcRoi.y) + srcRoi.height > srcSize.height)
        return ippStsBadArgErr;
    int rx = 0;
    int ry = 0;
    if (!ToInt(std::round(xShift), rx) || !ToInt(std::round(yShift), ry))
        return ippStsBadArgErr;
    if (dst == nullptr)
        return ippStsBadArgErr;

    cv::Mat view;
    OSErr err = Tools::CreateAndCutImageMat(src, srcStep, cv::Rect(srcRoi.x, srcRoi.y, srcRoi.width, srcRoi.height),
                                            CV_8UC1, view);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);

    cv::Size resizedSize;
    if (!ResizedSize(view.size(), xFactor, yFactor, resizedSize))
        return ippStsBadArgErr;
    if (resizedSize.width < 1 || resizedSize.height < 1)
        return ippStsNoMemErr;
    cv::Mat resized;
    // The factors themselves, not the rounded size, map the pixels.
    cv::resize(view, resized, cv::Size(), xFactor, yFactor, cv::INTER_LINEAR);
    if (resized.empty())
        return ippStsNoMemErr;

    // A positive shift moves the block right (down) inside the region and
    // narrows it; a negative one skips the first resized columns (rows).
    const int64_t placeX = int64_t(dstRoi.x) + std::max(rx, 0);
    const int64_t placeY = int64_t(dstRoi.y) + std::max(ry, 0);
    const int64_t width = int64_t(dstRoi.width) - std::max(rx, 0);
    const int64_t height = int64_t(dstRoi.height) - std::max(ry, 0);
    const int64_t skipX = -int64_t(std::min(rx, 0));
    const int64_t skipY = -int64_t(std::min(ry, 0));
    const int64_t limit = std::numeric_limits<int>::max();
    if (placeX > limit || placeY > limit || width < 1 || height < 1 || skipX > limit || skipY > limit)
        return ippStsBadArgErr;

    err = Tools::CopyImageMatData(resized, cv::Point(int(skipX), int(skipY)), dst, dstStep,
                                  cv::Point(int(placeX), int(placeY)), cv::Size(int(width), int(height)));
    return Tools::OSErrToIppStatus(err);
}

}  // namespace

extern "C" IppStatus OPCV_ippiResizeSqrPixel_8u_C1R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                                                    Ipp8u* dst, int dstStep, IppiRect dstRoi, double xFactor,
                                                    double yFactor, double xShift, double yShift,
                                                    int /*interpolation*/, Ipp8u* /*buffer*/)
{
    return GuardStatus([&] {
        return Resize(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift);
    });
}
