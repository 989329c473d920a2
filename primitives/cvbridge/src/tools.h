// Caller memory to OpenCV matrices and back, without copying on the way in.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "cvbridge/ipp_types.h"

using OSErr = int16_t;

constexpr OSErr kNoErr = 0;
constexpr OSErr kParamErr = -50;
constexpr OSErr kMemFullErr = -108;

namespace Tools {

// Wraps a dense kernel (height rows of width elements) as a matrix.
OSErr CreateKernelMat(const void* data, const IppiSize& size, int type, cv::Mat& out);

// The kernel turned by 180 degrees into a new matrix of odd size: an even
// dimension gets a leading zero row or column, so the centre is the default
// anchor of OpenCV's filters.
OSErr CreateKernelMatReverse(const int32_t* kernel, const IppiSize& size, cv::Mat& out);
OSErr CreateKernelMatReverse(const float* kernel, const IppiSize& size, cv::Mat& out);

// Wraps rows x (step / pixel size) pixels at data. The matrix pitch is the
// caller's exact byte step, so rows never drift.
OSErr CreateImageMat(const void* data, int step, int rows, int type, cv::Mat& out);

// A view of rect inside src that shares its memory.
OSErr CutImageMat(const cv::Mat& src, const cv::Rect& rect, cv::Mat& out);

// CreateImageMat with rect.y + rect.height rows, then CutImageMat.
OSErr CreateAndCutImageMat(const void* data, int step, const cv::Rect& rect, int type, cv::Mat& out);

// Copies the block at srcPoint of src (size clipped to src) into caller memory
// at dstPoint. Nothing is written unless every check passes.
OSErr CopyImageMatData(const cv::Mat& src, const cv::Point& srcPoint, void* dst, int dstStep,
                       const cv::Point& dstPoint, const cv::Size& size);

IppStatus OSErrToIppStatus(OSErr err);
OSErr IppStatusToOSErr(IppStatus status);

}  // namespace Tools
