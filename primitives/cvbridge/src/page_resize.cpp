// Resizing of a whole page and of a three-channel region, bilinear.
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "cvbridge/cvbridge_exports.h"
#include "export_guard.h"
#include "page_geometry.h"

namespace {

// Scales both sides by to / from, as when changing a resolution, and creates the result page in
// *dst.
int16_t ResizePage(VDLIMG* src, VDLIMG** dst, double from, double to)
{
    if (src == nullptr || dst == nullptr || src->pixels == nullptr)
        return kParamErr;
    const int type = PageType(src->depth);
    if (type < 0)
        return kVDLUnsupported;
    const double scale = to / from;
    // Sizes round down: going from 300 to 200, a width of 2480 becomes 1653.33 and then 1653.
    const double width = std::floor(src->width * scale), height = std::floor(src->height * scale);
    // The comparisons are negated so that NaN fails them too: from = 0 and to = 0 gives NaN, while
    // from = 0 and to = 200 gives infinity, which the upper limit catches. Both end as kParamErr
    // before the casts to int.
    if (!(width >= 1) || !(height >= 1) || width > std::numeric_limits<int32_t>::max() ||
        height > std::numeric_limits<int32_t>::max())
        return kParamErr;
    cv::Mat page;
    // The source is wrapped before the page is created, so an unusable source leaves nothing to
    // dispose.
    OSErr err = WrapPage(*src, src->width, src->height, type, page);
    if (err != kNoErr)
        return err;
    err = CreatePage(int(width), int(height), src->depth, dst);
    if (err != kNoErr)
        return err;
    cv::Mat resized;
    // The size is given outright, so the two zero scale factors are ignored and OpenCV derives the
    // scale from the sizes.
    cv::resize(page, resized, cv::Size(int(width), int(height)), 0, 0, cv::INTER_LINEAR);
    // Resizing into a separate matrix and copying row by row lets the page keep its own rowBytes.
    err = Tools::CopyImageMatData(resized, cv::Point(0, 0), (*dst)->pixels, (*dst)->rowBytes, cv::Point(0, 0),
                                  resized.size());
    if (err != kNoErr) {
        // Error codes need this explicit disposal; exceptions are handled by GuardOSErr, which
        // sees that *dst has changed.
        DisposeInto(dst);
        return err;
    }
    return kNoErr;
}

IppStatus ResizeRegion(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep,
                       IppiSize dstRoiSize)
{
    // The region must lie wholly inside the source. Its far edges are summed in 64 bits, so a
    // large x plus width cannot wrap round and pass.
    if (srcRoi.width > srcSize.width || srcRoi.height > srcSize.height || srcRoi.x < 0 || srcRoi.y < 0 ||
        int64_t(srcRoi.x) + srcRoi.width > srcSize.width || int64_t(srcRoi.y) + srcRoi.height > srcSize.height ||
        dst == nullptr || dstRoiSize.width < 1 || dstRoiSize.height < 1)
        return ippStsBadArgErr;
    cv::Mat view;
    const OSErr err = Tools::CreateAndCutImageMat(src, srcStep, cv::Rect(srcRoi.x, srcRoi.y, srcRoi.width, srcRoi.height),
                                                  CV_8UC3, view);
    if (err != kNoErr)
        return Tools::OSErrToIppStatus(err);
    cv::Mat resized;
    // The scale follows from the two region sizes alone: a 100 x 50 region into 200 x 200 is
    // stretched by 2 across and by 4 down.
    cv::resize(view, resized, cv::Size(dstRoiSize.width, dstRoiSize.height), 0, 0, cv::INTER_LINEAR);
    return Tools::OSErrToIppStatus(
        Tools::CopyImageMatData(resized, cv::Point(0, 0), dst, dstStep, cv::Point(0, 0), resized.size()));
}

}  // namespace

extern "C" {

int16_t ResizeImageWithIPPEx(VDLIMG* src, VDLIMG** dst, double from, double to)
{
    return GuardOSErr([&] { return ResizePage(src, dst, from, to); }, dst);
}

// The unnamed parameters, two doubles and an int, have no effect: the scale comes from the sizes
// and the method is bilinear.
IppStatus IPPMini_ippiResize_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiSize dstRoiSize, double, double, int)
{
    return GuardStatus([&] { return ResizeRegion(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoiSize); });
}

}  // extern "C"
