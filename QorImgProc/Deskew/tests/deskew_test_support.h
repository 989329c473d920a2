// Images and test-kit sheets for the deskew-and-crop engine's tests.
#pragma once

#include <stdint.h>
#include <stdlib.h>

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

constexpr double kPi = 3.14159265358979323846;

// Most sheets of these tests are drawn at 200 dpi.
constexpr int kDpi = 200;
inline double Mm(double mm) { return mm * kDpi / 25.4; }

// Sides as lines: a vertical one at x, a horizontal one at row y.
inline deskew::_LINE Vertical(double x) { return deskew::_LINE{true, x, 0, 0}; }
inline deskew::_LINE Row(double y) { return deskew::_LINE{false, 0, 0, -y}; }

// The engine's extra-crop block with no extra crop and a 16-pixel margin.
constexpr deskew::EXT_CROP_INFO kBlock{0, 16, false, false};

// The paper level of DarkSheet, and how far a filled pixel may lie from it.
constexpr int kPaper = 235;
constexpr int kLevelTolerance = 20;

// What a deskew-and-crop call gave back; the output image is freed.
struct Output {
  int result = -1;
  int32_t torn = 0;
  I3ipImageInfo out{};
  ~Output() { free(out.data); }
};

}  // namespace deskew_test
