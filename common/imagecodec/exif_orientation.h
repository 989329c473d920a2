// The orientation an EXIF block (a JPEG's first APP1 marker) gives a picture,
// and the turn that shows it upright, as OpenCV's decoders apply it.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include <opencv2/core.hpp>

namespace imagecodec {

// EXIF's values: where row 0 and column 0 of the stored picture belong.
enum class ExifOrientation {
    Upright = 1,
    MirroredLeftRight = 2,
    UpsideDown = 3,
    MirroredTopBottom = 4,
    Transposed = 5,
    TurnedLeft = 6,  // shown upright after a quarter turn clockwise
    Transverse = 7,
    TurnedRight = 8,
};

// Upright when the first APP1 marker holds no valid orientation entry.
ExifOrientation ReadExifOrientation(jpeg_saved_marker_ptr markers);

void TurnUpright(cv::Mat& image, ExifOrientation orientation);

}  // namespace imagecodec
