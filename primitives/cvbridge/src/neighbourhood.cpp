/*
 * Turns a ROI pointer into a matrix over the ROI and its surroundings, and later copies the ROI's
 * part of a result back. A filter calls WrapNeighbourhood, runs its operation into a new matrix,
 * then calls CopyBackRoi with the same growth. No state is kept between the two calls, so the
 * growth values must agree.
 */
#include "neighbourhood.h"

#include <cstddef>
#include <limits>

namespace {

bool FitsInt(int64_t v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

}  // namespace

OSErr WrapNeighbourhood(const void* src, int srcStep, int type, const IppiSize& roi, int64_t left, int64_t up,
                        int growX, int growY, cv::Mat& out)
{
    if (src == nullptr || roi.width < 1 || roi.height < 1 || growX < 0 || growY < 0)
        return kParamErr;
    // The sums are made in 64 bits because a large ROI plus twice the growth can exceed an int,
    // which cv::Rect needs.
    const int64_t width = int64_t(roi.width) + 2 * int64_t(growX);
    const int64_t height = int64_t(roi.height) + 2 * int64_t(growY);
    if (!FitsInt(width) || !FitsInt(height))
        return kParamErr;
    const int64_t pixelSize = static_cast<int64_t>(CV_ELEM_SIZE(type));
    int64_t across = 0;
    int64_t down = 0;
    std::ptrdiff_t offset = 0;
    // The start offset is -(left * pixelSize + up * srcStep), with each step checked for overflow.
    // For left = 1, up = 1, three-byte pixels and a step of 300 it is -303 bytes.
    if (__builtin_mul_overflow(left, pixelSize, &across) || __builtin_mul_overflow(up, int64_t(srcStep), &down) ||
        __builtin_add_overflow(across, down, &across) || __builtin_sub_overflow(std::ptrdiff_t(0), across, &offset))
        return kParamErr;
    // The start may lie before src, so the caller must own the memory around the ROI that the
    // grown rectangle covers.
    const unsigned char* start = static_cast<const unsigned char*>(src) + offset;
    return Tools::CreateAndCutImageMat(start, srcStep,
                                       cv::Rect(0, 0, static_cast<int>(width), static_cast<int>(height)), type,
                                       out);
}

OSErr CopyBackRoi(const cv::Mat& result, int growX, int growY, void* dst, int dstStep, const IppiSize& roi)
{
    // An operation that left no matrix is reported as lack of memory.
    if (result.empty())
        return kMemFullErr;
    return Tools::CopyImageMatData(result, cv::Point(growX, growY), dst, dstStep, cv::Point(0, 0),
                                   cv::Size(roi.width, roi.height));
}
