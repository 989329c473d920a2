/*
 * Builds the images the engine tests run on and measures what comes back. A generated page is
 * copied into an image that owns its pixels, and can then go through the engine's background
 * subtraction, whose result is copied out again so that the engine's buffer can be freed at once.
 * The remaining helpers make edge lists, check them for gaps, and measure how far a point lies
 * from a sheet's outline.
 */
#include "deskew_test_support.h"

#include "Deskew/analysis_image.h"
#include "Deskew/image_buffers.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace deskew_test {

OwnedImage::OwnedImage(int width, int height, int bits, int dpi, uint8_t fill) {
  // Rows carry no padding: 10 pixels take 30 bytes at 24 bits, 10 at 8 bits and 2 at 1 bit,
  // rounded up.
  const int bpl = bits == 24 ? width * 3 : bits == 1 ? (width + 7) / 8 : width;
  pixels.assign(static_cast<size_t>(bpl) * height, fill);
  info.bitsPerPixel = static_cast<uint8_t>(bits);
  info.resolution = static_cast<uint16_t>(dpi);
  info.width = width;
  info.height = height;
  info.bytesPerLine = bpl;
  info.dataSize = static_cast<uint32_t>(pixels.size());
  info.data = pixels.data();
}

OwnedImage::OwnedImage(OwnedImage&& other) noexcept : pixels(std::move(other.pixels)), info(other.info) {
  // The copied info still holds the source's pointer, so it is set again from the vector that now
  // owns the pixels.
  info.data = pixels.data();
}

OwnedImage& OwnedImage::operator=(OwnedImage&& other) noexcept {
  pixels = std::move(other.pixels);
  info = other.info;
  info.data = pixels.data();
  return *this;
}

uint8_t& OwnedImage::at(int x, int y, int channel) {
  const int bpp = info.bitsPerPixel == 24 ? 3 : 1;
  return pixels[static_cast<size_t>(y) * info.bytesPerLine + x * bpp + channel];
}

OwnedImage FromPage(const testkit::Page& page) {
  const cv::Mat& m = page.image;
  OwnedImage img(m.cols, m.rows, page.depth == 24 ? 24 : 8, page.dpi);
  const size_t rowBytes = img.info.bytesPerLine;
  // Row by row, since a cv::Mat may pad its rows while the target is packed.
  for (int y = 0; y < m.rows; ++y) memcpy(img.pixels.data() + y * rowBytes, m.ptr(y), rowBytes);
  return img;
}

OwnedImage Analysed(const testkit::Page& page) {
  OwnedImage in = FromPage(page);
  I3ipImageInfo a;
  double scale;
  bool allocated;
  if (deskew::GetAnalyticalImage(in.get(), deskew::kAnalysisSubtractBackground, &a, &scale, &allocated) != 0)
    return OwnedImage();
  OwnedImage out(static_cast<int>(a.width), static_cast<int>(a.height), 8, a.resolution);
  for (uint32_t y = 0; y < a.height; ++y) memcpy(&out.at(0, y), a.data + y * a.bytesPerLine, a.width);
  deskew::FreeMem(a.data);
  return out;
}

testkit::PageSpec DarkSheet(int dpi, double skew_deg, int depth) {
  testkit::PageSpec spec;
  spec.dpi = dpi;
  spec.depth = depth;
  spec.skew_deg = skew_deg;
  spec.content = testkit::Content::Blank;
  spec.document_color = {235, 235, 235};
  spec.background_color = {25, 25, 25};
  return spec;
}

double DistanceToOutline(const cv::Point2d& p, const cv::Point2d corners[4]) {
  double best = 1e300;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d a = corners[i], b = corners[(i + 1) % 4];
    const cv::Point2d ab = b - a;
    // Clamping keeps the foot on the side: from (0, 0) to (10, 0), the point (13, 4) gives 1.3,
    // cut to 1, and a distance of 5. Neighbouring corners must differ, or this divides by zero.
    const double t = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
    const cv::Point2d foot = a + t * ab;
    best = std::min(best, std::hypot(p.x - foot.x, p.y - foot.y));
  }
  return best;
}

deskew::EdgeList Points(std::initializer_list<std::pair<int, int>> xy, int mark) {
  deskew::EdgeList l;
  for (auto [x, y] : xy) l.push_back(deskew::_EDGE{x, y, mark});
  return l;
}

// Empty and single-point lists pass; the last point is not compared with the first.
bool EightConnected(const deskew::EdgeList& l) {
  for (auto it = l.begin(); it != l.end() && std::next(it) != l.end(); ++it)
    if (std::abs(std::next(it)->x - it->x) > 1 || std::abs(std::next(it)->y - it->y) > 1) return false;
  return true;
}

cv::Mat AsMat(const I3ipImageInfo& img) {
  const int type = img.bitsPerPixel == 24 ? CV_8UC3 : CV_8UC1;
  // The header shares the image's pixels at either depth, so the image must outlive it.
  return cv::Mat(static_cast<int>(img.height), static_cast<int>(img.width), type, img.data, img.bytesPerLine);
}

}  // namespace deskew_test
