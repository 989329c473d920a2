// Small owned _HX5IMG images and file helpers for the alternate cropper's
// tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "records/hx5_records.h"
#include "records/kezt_records.h"
#include "testkit/page_generator.h"

namespace vdltest {

struct OwnedImage {
  std::vector<uint8_t> bytes;
  _HX5IMG img{};

  OwnedImage() = default;
  OwnedImage(const OwnedImage& other) : bytes(other.bytes), img(other.img) { img.pData = bytes.data(); }
  OwnedImage& operator=(const OwnedImage& other) {
    bytes = other.bytes;
    img = other.img;
    img.pData = bytes.data();
    return *this;
  }

  uint8_t* At(int x, int y) { return bytes.data() + static_cast<size_t>(y) * img.nBytesPerLine + x * (img.nBitsPerPixel == 24 ? 3 : 1); }
};

// A width x height image of the depth (8 or 24; 1 with (width + 7) / 8 bytes
// per line), every byte `fill`, rows of bytesPerLine (0: no padding).
OwnedImage MakeImage(int width, int height, int depth, int xdpi, int ydpi, uint8_t fill = 0, int bytesPerLine = 0);

// Sets every byte of the pixels x0..x1, y0..y1 (inclusive) to `value`.
void FillRect(OwnedImage& o, int x0, int y0, int x1, int y1, uint8_t value);

// Wraps a generator page (CV_8UC1 or CV_8UC3) as an image, rows unpadded.
OwnedImage FromMat(const cv::Mat& mat, int dpi);

// The generator's sheet corners (top-left, top-right, bottom-right,
// bottom-left, canvas pixels) in the cropper's order upper-left, lower-left,
// lower-right, upper-right; y negated when `yUp`.
std::vector<cv::Point2d> CropperCorners(const testkit::PageTruth& truth, bool yUp);

// The cropper's skew sign (clockwise positive) of a generator skew
// (counter-clockwise positive).
inline double CropperSkew(const testkit::PageTruth& truth) { return -truth.skew_deg; }

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace vdltest
