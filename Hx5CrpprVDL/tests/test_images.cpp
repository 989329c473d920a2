/*
 * Builds small test images that own their pixels, paints into them, and moves whole files in and
 * out of strings. MakeImage fixes the row layout and points the header at the vector's bytes;
 * FillRect and FromMat rely on that layout.
 */
#include "test_images.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace vdltest {

OwnedImage MakeImage(int width, int height, int depth, int xdpi, int ydpi, uint8_t fill, int bytesPerLine) {
  OwnedImage o;
  // Packed row size: a width of 9 takes 27 bytes at 24 bits, 2 at 1 bit and 9 otherwise.
  const int minimum = depth == 24 ? width * 3 : depth == 1 ? (width + 7) / 8 : width;
  const int bpl = bytesPerLine > 0 ? bytesPerLine : minimum;
  o.bytes.assign(static_cast<size_t>(bpl) * height, fill);
  o.img.pData = o.bytes.data();
  o.img.nBitsPerPixel = static_cast<uint32_t>(depth);
  o.img.nWidth = width;
  o.img.nHeight = height;
  o.img.nBytesPerLine = bpl;
  o.img.nImageSize = bpl * height;
  o.img.nXResolution = xdpi;
  o.img.nYResolution = ydpi;
  o.img.nRoiLeft = 0;
  o.img.nRoiTop = 0;
  // The region's right and bottom edges are inclusive, hence the - 1.
  o.img.nRoiRight = width - 1;
  o.img.nRoiBottom = height - 1;
  return o;
}

void FillRect(OwnedImage& o, int x0, int y0, int x1, int y1, uint8_t value) {
  const int k = o.img.nBitsPerPixel == 24 ? 3 : 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) std::memset(o.At(x, y), value, k);
}

OwnedImage FromMat(const cv::Mat& mat, int dpi) {
  const int depth = mat.channels() == 3 ? 24 : 8;
  OwnedImage o = MakeImage(mat.cols, mat.rows, depth, dpi, dpi);
  const size_t rowBytes = static_cast<size_t>(mat.cols) * mat.channels();
  // Copied row by row because a cv::Mat may pad its rows, while the target, made without
  // bytesPerLine, has none.
  for (int y = 0; y < mat.rows; ++y) std::memcpy(o.bytes.data() + y * rowBytes, mat.ptr(y), rowBytes);
  return o;
}

std::vector<cv::Point2d> CropperCorners(const testkit::PageTruth& truth, bool yUp) {
  const int order[4] = {0, 3, 2, 1};
  std::vector<cv::Point2d> out;
  for (int i : order) out.emplace_back(truth.corners[i].x, yUp ? -truth.corners[i].y : truth.corners[i].y);
  return out;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace vdltest
