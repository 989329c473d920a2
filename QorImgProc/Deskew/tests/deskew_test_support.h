// Images and test-kit sheets for the deskew-and-crop engine's tests.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "Deskew/deskew_types.h"
#include "records/i3ip_image_info.h"
#include "testkit/page_generator.h"

namespace deskew {
// Edge points compare whole (with their mark) in tests.
inline bool operator==(const _EDGE& a, const _EDGE& b) { return a.x == b.x && a.y == b.y && a.nFlag == b.nFlag; }
inline std::ostream& operator<<(std::ostream& os, const _EDGE& e) {
  return os << "(" << e.x << ", " << e.y << ", " << e.nFlag << ")";
}
}  // namespace deskew

namespace deskew_test {

// An I3ipImageInfo over pixels it owns. Moving keeps the pointer valid.
struct OwnedImage {
  std::vector<uint8_t> pixels;
  I3ipImageInfo info{};

  OwnedImage() = default;
  OwnedImage(int width, int height, int bits, int dpi, uint8_t fill = 0);
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage(OwnedImage&& other) noexcept;
  OwnedImage& operator=(OwnedImage&& other) noexcept;

  uint8_t& at(int x, int y, int channel = 0);
  I3ipImageInfo* get() { return &info; }
};

// The page's pixels, rows packed, 8 or 24 bits.
OwnedImage FromPage(const testkit::Page& page);

// The background-subtracted analysis image of a page, as the backend's crop
// request makes it.
OwnedImage Analysed(const testkit::Page& page);

// A sheet on the dark backing: grey 25, paper 235, no content, no noise.
testkit::PageSpec DarkSheet(int dpi, double skew_deg, int depth = 8);

// Distance of p from the outline through the four corners (closed polygon).
double DistanceToOutline(const cv::Point2d& p, const cv::Point2d corners[4]);

// An edge list of the given (column, row) points, all with one mark.
deskew::EdgeList Points(std::initializer_list<std::pair<int, int>> xy, int mark = 0);

// Consecutive points are 8-neighbours (or equal).
bool EightConnected(const deskew::EdgeList& l);

// The pixels of an engine image as a cv::Mat header (8-bit) or copy.
cv::Mat AsMat(const I3ipImageInfo& img);

}  // namespace deskew_test
