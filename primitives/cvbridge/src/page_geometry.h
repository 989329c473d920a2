// What the page-image exports share: the pixel types of the depth codes, the
// fill colour, creation of a result page and the two rotation workers.
#pragma once

#include <new>

#include <opencv2/core.hpp>

#include "cvbridge/ipp_types.h"
#include "cvbridge/vdl_image.h"
#include "tools.h"

// The OpenCV type of a depth code the geometric calls accept (8, 24, 32), else -1.
int PageType(int depth);

// Black, or with whiteFill: (255, 255, 255) at depth 24, (0, 255, 255, 255)
// at depth 32; depth 8 stays black.
cv::Scalar FillColour(int depth, bool whiteFill);

// A new page of width x height at depth into *out: 0, -50 or -108.
OSErr CreatePage(int width, int height, int depth, VDLIMG** out);

// The page's pixels as a width x height matrix sharing its memory.
OSErr WrapPage(const VDLIMG& page, int width, int height, int type, cv::Mat& out);

// Disposes *page and sets it to null.
void DisposeInto(VDLIMG** page);

// Rotation of srcRoi by angle degrees about (xCenter, yCenter) of the ROI,
// into dst at dstRoi's origin, at most dstRoi's size.
IppStatus ippiRotateCenter(const void* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, void* dst, int dstStep,
                           IppiRect dstRoi, double angle, double xCenter, double yCenter, int interpolation, int type,
                           const cv::Scalar& fill);

// Rotation of srcRoi about its origin, then shifted by the rounded shifts,
// into dstRoi of dst.
IppStatus ippiRotate(const void* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, void* dst, int dstStep,
                     IppiRect dstRoi, double angle, double xShift, double yShift, int interpolation, int type,
                     const cv::Scalar& fill);

// Runs a page export's work so that no exception leaves it: memory gives
// -108, any other failure -2; a page the work had created into *out by then
// is disposed and *out set back to null.
template <typename Work>
int16_t GuardOSErr(Work&& work, VDLIMG** out) noexcept
{
    VDLIMG* const before = out != nullptr ? *out : nullptr;
    int16_t result;
    try {
        return work();
    } catch (const cv::Exception& e) {
        result = e.code == cv::Error::StsNoMem ? kMemFullErr : int16_t(kVDLUnsupported);
    } catch (const std::bad_alloc&) {
        result = kMemFullErr;
    } catch (...) {
        result = kVDLUnsupported;
    }
    if (out != nullptr && *out != before)
        DisposeInto(out);
    return result;
}
