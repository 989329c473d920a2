/*
 * Builds the in-memory images the cropper tests run on: a filled image header over pixels held in
 * a vector, a copy of a generated page, and the description of a blank sheet on a white backing. A
 * page copy first sizes its buffer through the constructor, then overwrites every row.
 */
#include "hx5_test_support.h"

#include <string.h>

#include <utility>

namespace hx5_test {

OwnedHx5::OwnedHx5(int width, int height, int bits, int dpi, uint8_t fill) {
  // 1-bit rows round up to whole bytes, so a width of 10 takes 2.
  const int bpl = bits == 24 ? 3 * width : bits == 1 ? (width + 7) / 8 : width;
  pixels.assign(static_cast<size_t>(bpl) * height, fill);
  img.pData = pixels.data();
  img.nBitsPerPixel = static_cast<uint32_t>(bits);
  img.nWidth = width;
  img.nHeight = height;
  img.nBytesPerLine = bpl;
  img.nImageSize = bpl * height;
  img.nXResolution = img.nYResolution = dpi;
  img.nRoiRight = width - 1;
  img.nRoiBottom = height - 1;
}

OwnedHx5::OwnedHx5(OwnedHx5&& other) noexcept : pixels(std::move(other.pixels)), img(other.img) {
  // The copied header must point into the vector that now owns the pixels.
  img.pData = pixels.data();
}

uint8_t& OwnedHx5::at(int x, int y, int channel) {
  const int bpp = img.nBitsPerPixel == 24 ? 3 : 1;
  // In a 1-bit image x steps over bytes, not pixels.
  return pixels[static_cast<size_t>(y) * img.nBytesPerLine + x * bpp + channel];
}

OwnedHx5 FromPage(const testkit::Page& page) {
  OwnedHx5 out(page.image.cols, page.image.rows, page.depth == 24 ? 24 : 8, page.dpi);
  // Copied row by row because the rows of a cv::Mat may be padded, while these are packed.
  for (int y = 0; y < page.image.rows; ++y)
    memcpy(out.pixels.data() + static_cast<size_t>(y) * out.img.nBytesPerLine, page.image.ptr(y),
           out.img.nBytesPerLine);
  return out;
}

testkit::PageSpec WhiteBackedSheet(int dpi, double skew, uint8_t paper, int depth) {
  testkit::PageSpec spec;
  spec.dpi = dpi;
  spec.depth = depth;
  spec.skew_deg = skew;
  spec.content = testkit::Content::Blank;
  spec.document_color = {paper, paper, paper};
  spec.background_color = {250, 250, 250};
  spec.shadow = {0.3, 220};
  return spec;
}

}  // namespace hx5_test
