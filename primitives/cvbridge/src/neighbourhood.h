// The region-with-neighbourhood rule of every filter, median and morphology
// primitive: read a grown rectangle of caller memory around the ROI, run the
// operation on it into a new matrix, write back only the ROI.
#pragma once

#include <opencv2/core.hpp>

#include "cvbridge/ipp_types.h"
#include "tools.h"

// Wraps the rectangle of (roi.width + 2*growX) x (roi.height + 2*growY)
// pixels whose top-left pixel lies `left` pixels left of and `up` rows above
// the ROI's first pixel at src.
OSErr WrapNeighbourhood(const void* src, int srcStep, int type, const IppiSize& roi, int64_t left, int64_t up,
                        int growX, int growY, cv::Mat& out);

// Copies the roi-sized block at (growX, growY) of result to dst at (0, 0).
OSErr CopyBackRoi(const cv::Mat& result, int growX, int growY, void* dst, int dstStep, const IppiSize& roi);
