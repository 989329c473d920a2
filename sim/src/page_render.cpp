#include "page_render.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "imagecodec/jpeg_codec.h"
#include "testkit/white_backing.h"

namespace dravosim {
namespace {

int Scale(int64_t value, int to, int from) {
  return int(std::llround(double(value) * to / from));
}

cv::Mat ScaledPage(const cv::Mat& page, int page_dpi, const Window& w) {
  int cols = Scale(page.cols, w.x_resolution, page_dpi);
  int rows = Scale(page.rows, w.y_resolution, page_dpi);
  if (cols == page.cols && rows == page.rows) return page;
  if (cols < 1 || rows < 1) return cv::Mat();
  cv::Mat scaled;
  bool shrinking = cols < page.cols || rows < page.rows;
  cv::resize(page, scaled, cv::Size(cols, rows), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
  return scaled;
}

std::vector<uint8_t> PackLineart(const cv::Mat& grey, uint8_t threshold) {
  int bytes_per_line = (grey.cols + 7) / 8;
  std::vector<uint8_t> out(std::size_t(bytes_per_line) * grey.rows, 0xFF);
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    uint8_t* dst = out.data() + std::size_t(y) * bytes_per_line;
    for (int x = 0; x < grey.cols; ++x)
      if (row[x] < threshold) dst[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
  }
  return out;
}

std::vector<uint8_t> Bytes(const cv::Mat& m) {
  cv::Mat c = m.isContinuous() ? m : m.clone();
  return std::vector<uint8_t>(c.data, c.data + c.total() * c.elemSize());
}

// The feeder centres every sheet on its middle line, and the window's page
// width is the media width centred on the same line: a sheet narrower or
// wider than that page lies half the difference in from its left edge.
int SheetLeft(const Window& w, int sheet_pixels) {
  if (w.page_width == 0) return 0;
  const double page_pixels = double(w.page_width) * w.x_resolution / 1200;
  return int(std::lround((page_pixels - sheet_pixels) / 2));
}

// A sheet fed askew: `sheet` turned about its centre into its bounding box;
// `alpha` marks the sheet's own pixels there (255 inside, partly at the edge).
cv::Mat Askew(const cv::Mat& sheet, double degrees, cv::Mat* alpha) {
  const cv::Point2f centre((sheet.cols - 1) / 2.0f, (sheet.rows - 1) / 2.0f);
  const cv::Rect2f box = cv::RotatedRect(centre, cv::Size2f(sheet.size()), float(degrees)).boundingRect2f();
  cv::Mat turn = cv::getRotationMatrix2D(centre, degrees, 1.0);
  turn.at<double>(0, 2) -= box.x;
  turn.at<double>(1, 2) -= box.y;
  const cv::Size size(int(std::ceil(box.width)), int(std::ceil(box.height)));
  cv::Mat turned;
  // The sheet's own edge pixels, not black beyond them, blend into its rim.
  cv::warpAffine(sheet, turned, turn, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::warpAffine(cv::Mat(sheet.size(), CV_8UC1, cv::Scalar(255)), *alpha, turn, size, cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar(0));
  return turned;
}

// The askew sheet laid over what the device sees around it.
void Overlay(const cv::Mat& sheet, const cv::Mat& alpha, cv::Mat& canvas) {
  for (int y = 0; y < canvas.rows; ++y)
    for (int x = 0; x < canvas.cols; ++x) {
      const int a = alpha.at<uint8_t>(y, x);
      const cv::Vec3b s = sheet.at<cv::Vec3b>(y, x);
      cv::Vec3b& c = canvas.at<cv::Vec3b>(y, x);
      for (int k = 0; k < 3; ++k) c[k] = uint8_t((s[k] * a + c[k] * (255 - a) + 127) / 255);
    }
}

}  // namespace

RenderedSide RenderSide(const cv::Mat& page, int page_dpi, const Window& w, uint8_t background, bool jpeg,
                        bool crop_to_paper, int margin_lines, const std::optional<BackingShadow>& white_backing,
                        double skew_deg) {
  RenderedSide out;
  int pixels = int(w.PixelsPerLine());
  int window_lines = int(w.Lines());
  int left = Scale(w.upper_left_x, w.x_resolution, 1200);
  int top = Scale(w.upper_left_y, w.y_resolution, 1200);

  cv::Mat scaled;
  if (page.empty()) {
    // A side without an image: blank paper the size of the window's page.
    uint32_t pw = w.page_width ? w.page_width : w.upper_left_x + w.width;
    uint32_t pl = w.page_length ? w.page_length : w.upper_left_y + w.length;
    scaled = cv::Mat(std::max(1, Scale(pl, w.y_resolution, 1200)), std::max(1, Scale(pw, w.x_resolution, 1200)),
                     CV_8UC3, cv::Scalar::all(255));
  } else {
    scaled = ScaledPage(page, page_dpi, w);
  }
  cv::Mat askew;  // the sheet's own pixels in `scaled` when it lies askew
  if (skew_deg != 0 && !scaled.empty()) scaled = Askew(scaled, skew_deg, &askew);

  const int margin = crop_to_paper ? 0 : std::max(0, margin_lines);
  cv::Rect paper(SheetLeft(w, scaled.cols) - left, margin - top, scaled.cols, scaled.rows);
  int lines = std::clamp(scaled.rows + 2 * margin - top, 0, window_lines);
  const int paper_left = std::clamp(paper.x, 0, pixels);
  const int paper_pixels = std::clamp(paper.x + paper.width, 0, pixels) - paper_left;
  if (crop_to_paper && paper_pixels > 0) {
    paper.x -= paper_left;
    pixels = paper_pixels;
  }
  const uint8_t around = white_backing ? testkit::WhiteBackingLook().backing : background;
  cv::Mat canvas(lines, pixels, CV_8UC3, cv::Scalar::all(around));
  cv::Rect inside = paper & cv::Rect(0, 0, pixels, lines);
  const cv::Rect onSheet = inside - paper.tl();
  cv::Mat alpha(lines, pixels, CV_8UC1, cv::Scalar(0));
  if (inside.area() > 0) {
    if (askew.empty()) {
      scaled(onSheet).copyTo(canvas(inside));
      alpha(inside).setTo(255);
    } else {
      askew(onSheet).copyTo(alpha(inside));
    }
  }
  if (white_backing) {
    testkit::WhiteBackingLook look;
    look.shadow.width_mm = white_backing->width_mm;
    look.shadow.level = white_backing->level;
    if (white_backing->outline) look.shadow.side = testkit::ShadowSide::Outline;
    testkit::PaintWhiteBacking(canvas, alpha, w.y_resolution / 25.4, look);
  }
  if (!askew.empty() && inside.area() > 0) {
    cv::Mat under = canvas(inside);
    Overlay(scaled(onSheet), alpha(inside), under);
  }

  out.pixels = uint32_t(pixels);
  out.lines = uint32_t(lines);
  out.detect_pixels = uint32_t(paper_pixels);
  out.detect_lines = uint32_t(lines);
  if (lines == 0) return out;

  cv::Mat grey;
  if (w.composition != 5) cv::cvtColor(canvas, grey, cv::COLOR_BGR2GRAY);
  bool lineart = w.composition == 0 || w.composition == 1;
  if (jpeg && !lineart) {
    out.bytes = imagecodec::EncodeJpeg(w.composition == 5 ? canvas : grey, 90);
    return out;
  }
  if (lineart)
    out.bytes = PackLineart(grey, w.threshold ? w.threshold : 128);
  else
    out.bytes = Bytes(w.composition == 5 ? canvas : grey);  // OpenCV keeps B,G,R order
  for (uint8_t& b : out.bytes) b = uint8_t(~b);
  return out;
}

}  // namespace dravosim
