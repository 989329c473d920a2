#include "testkit/page_generator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "testkit/bit_packing.h"
#include "testkit/page_content.h"

namespace testkit {
namespace {

constexpr double kDefaultCanvasMarginMm = 10.0;
constexpr int kMaxSidePx = 32000;

cv::Scalar Bgr(const Rgb& c) { return cv::Scalar(c.b, c.g, c.r); }

int ToPx(double mm, double px_per_mm) { return static_cast<int>(std::lround(mm * px_per_mm)); }

void Validate(const PageSpec& s) {
  auto fail = [](const std::string& what) { throw std::invalid_argument("PageSpec: " + what); };
  if (s.depth != 1 && s.depth != 8 && s.depth != 24) fail("depth must be 1, 8 or 24");
  if (s.dpi < 10 || s.dpi > 2400) fail("dpi out of range");
  if (s.orientation != 0 && s.orientation != 90 && s.orientation != 180 && s.orientation != 270)
    fail("orientation must be 0, 90, 180 or 270");
  if (!(s.width_mm > 0) || !(s.height_mm > 0)) fail("document size must be positive");
  if (s.canvas_width_mm < 0 || s.canvas_height_mm < 0) fail("canvas size must not be negative");
  if (s.text_lines < 0) fail("text_lines must not be negative");
  if (s.ink_level < 0 || s.ink_level > 255) fail("ink_level must lie in 0..255");
  if (!(s.noise_sigma >= 0)) fail("noise_sigma must not be negative");
  if (!(s.page_length_mm >= 0) || !std::isfinite(s.page_length_mm)) fail("page length must be finite, 0 or more");
  if (!std::isfinite(s.skew_deg) || !std::isfinite(s.offset_x_mm) || !std::isfinite(s.offset_y_mm))
    fail("skew and offset must be finite");
  for (const PunchHole& h : s.holes) {
    if (!(h.diameter_mm > 0)) fail("hole diameter must be positive");
    if (h.tone < -1 || h.tone > 255) fail("hole tone must be -1 or lie in 0..255");
  }
  for (const Tab& t : s.tabs)
    if (!(t.length_mm > 0) || !(t.depth_mm > 0)) fail("tab length and depth must be positive");
  for (const BackgroundStreak& streak : s.streaks)
    if (streak.width_px <= 0) fail("streak width must be positive");
  for (const HorizontalStreak& streak : s.row_streaks)
    if (streak.height_px <= 0) fail("streak height must be positive");
  if (!std::isfinite(s.shine.height_mm)) fail("shine height must be finite");
  for (const TornBite& b : s.bites)
    if (!(b.width_mm > 0) || !(b.depth_mm > 0) || !std::isfinite(b.position_mm))
      fail("bite width and depth must be positive");
  for (const PlacedText& t : s.placed_text)
    if (!(t.size_pt > 0) || !std::isfinite(t.left_mm) || !std::isfinite(t.baseline_mm))
      fail("placed text needs a positive size and a finite place");
  for (const PlacedRule& r : s.placed_rules)
    if (!(r.length_mm > 0) || !(r.thickness_mm > 0) || !std::isfinite(r.left_mm) || !std::isfinite(r.from_bottom_mm))
      fail("placed rule needs a positive length and thickness and a finite place");
}

// Removes paper where `inside(x, y)` (0..1, the share of the pixel that is
// cut away) says so, within `box`.
template <typename Coverage>
void CutAway(cv::Mat& mask, cv::Rect box, Coverage inside) {
  box &= cv::Rect(0, 0, mask.cols, mask.rows);
  for (int y = box.y; y < box.y + box.height; ++y) {
    uchar* row = mask.ptr<uchar>(y);
    for (int x = box.x; x < box.x + box.width; ++x) {
      const double keep = 1.0 - std::clamp(inside(x, y), 0.0, 1.0);
      row[x] = static_cast<uchar>(std::lround(row[x] * keep));
    }
  }
}

cv::Rect BoxAround(const cv::Point2d& centre, double reach) {
  const int x0 = static_cast<int>(std::floor(centre.x - reach)), y0 = static_cast<int>(std::floor(centre.y - reach));
  const int x1 = static_cast<int>(std::ceil(centre.x + reach)), y1 = static_cast<int>(std::ceil(centre.y + reach));
  return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// The torn outline of a bite in sheet pixels (origin at the outer corner of
// the sheet's first pixel): from where it leaves the side, jagged, to where
// it comes back. Its deepest point, in the middle, is `depth_mm` deep.
std::vector<cv::Point2d> BiteOutline(const TornBite& b, cv::Size doc, double px_per_mm) {
  std::mt19937_64 random(b.seed);
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  const int steps = std::max(8, static_cast<int>(b.width_mm / 2.5)) & ~1;  // even: a vertex in the middle
  std::vector<cv::Point2d> outline;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    double along = b.position_mm + b.width_mm * t, depth = 0;
    if (i > 0 && i < steps) {
      along += (jitter(random) - 0.5) * 0.6 * b.width_mm / steps;
      depth = i == steps / 2 ? b.depth_mm : b.depth_mm * std::sqrt(std::sin(CV_PI * t)) * (0.75 + 0.25 * jitter(random));
    }
    along *= px_per_mm;
    depth *= px_per_mm;
    switch (b.side) {
      case Side::Top: outline.emplace_back(along, depth); break;
      case Side::Bottom: outline.emplace_back(along, doc.height - depth); break;
      case Side::Left: outline.emplace_back(depth, along); break;
      case Side::Right: outline.emplace_back(doc.width - depth, along); break;
    }
  }
  return outline;
}

// The bite's polygon widened two pixels out of the sheet, so that cutting it
// leaves no sliver along the side.
std::vector<cv::Point> BiteCut(const TornBite& b, const std::vector<cv::Point2d>& outline, cv::Point2d origin,
                               int shift) {
  const cv::Point2d out = b.side == Side::Top      ? cv::Point2d(0, -2)
                          : b.side == Side::Bottom ? cv::Point2d(0, 2)
                          : b.side == Side::Left   ? cv::Point2d(-2, 0)
                                                   : cv::Point2d(2, 0);
  std::vector<cv::Point2d> cut = outline;
  cut.push_back(outline.back() + out);
  cut.push_back(outline.front() + out);
  std::vector<cv::Point> fixed;
  for (const cv::Point2d& p : cut) {
    const cv::Point2d q = (p + origin) * (1 << shift);
    fixed.emplace_back(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
  }
  return fixed;
}

// Draws the sheet's outline into `mask` (255 = paper), whose sheet starts at
// (margin, margin). Holes and the torn corner are cut analytically, so their
// size and place are exact; with antialias the boundary pixels get the share
// of the pixel the paper covers (a one-pixel ramp across the boundary).
void DrawSheetMask(cv::Mat& mask, const PageSpec& s, int margin, cv::Size doc, double px_per_mm) {
  const bool aa = s.antialias;
  const cv::Point2d origin(margin, margin);
  mask(cv::Rect(margin, margin, doc.width, doc.height)).setTo(255);

  for (const Tab& t : s.tabs) {
    const int from = ToPx(t.position_mm, px_per_mm);
    const int len = std::max(1, ToPx(t.position_mm + t.length_mm, px_per_mm) - from);
    const int dp = std::max(1, ToPx(t.depth_mm, px_per_mm));
    cv::Rect r;
    switch (t.side) {
      case Side::Top: r = cv::Rect(margin + from, margin - dp, len, dp); break;
      case Side::Bottom: r = cv::Rect(margin + from, margin + doc.height, len, dp); break;
      case Side::Left: r = cv::Rect(margin - dp, margin + from, dp, len); break;
      case Side::Right: r = cv::Rect(margin + doc.width, margin + from, dp, len); break;
    }
    r &= cv::Rect(0, 0, mask.cols, mask.rows);
    if (r.area() > 0) mask(r).setTo(255);
  }

  if (s.torn_corner.size_mm > 0) {
    // Everything on the corner's side of the straight cut whose legs along
    // the two edges are `size` long.
    const double size = s.torn_corner.size_mm * px_per_mm;
    const double w = doc.width, h = doc.height;
    cv::Point2d corner, along_x, along_y;
    switch (s.torn_corner.corner) {
      case Corner::TopLeft: corner = {-0.5, -0.5}; along_x = {1, 0}; along_y = {0, 1}; break;
      case Corner::TopRight: corner = {w - 0.5, -0.5}; along_x = {-1, 0}; along_y = {0, 1}; break;
      case Corner::BottomRight: corner = {w - 0.5, h - 0.5}; along_x = {-1, 0}; along_y = {0, -1}; break;
      case Corner::BottomLeft: corner = {-0.5, h - 0.5}; along_x = {1, 0}; along_y = {0, -1}; break;
    }
    const cv::Point2d c = origin + corner;
    CutAway(mask, BoxAround(c, size + 2), [&](int x, int y) {
      const cv::Point2d p = cv::Point2d(x, y) - c;
      const double depth = (size - p.dot(along_x) - p.dot(along_y)) / std::sqrt(2.0);  // > 0: cut away
      return aa ? depth + 0.5 : (depth > 0 ? 1.0 : 0.0);
    });
  }

  for (const TornBite& b : s.bites) {
    // fillPoly puts integer points on pixel centres; the outline's origin is
    // the outer edge of the first pixel, half a pixel before its centre.
    constexpr int kShift = 4;
    cv::Mat cut(mask.size(), CV_8UC1, cv::Scalar(0));
    const std::vector<std::vector<cv::Point>> polygon{
        BiteCut(b, BiteOutline(b, doc, px_per_mm), origin - cv::Point2d(0.5, 0.5), kShift)};
    cv::fillPoly(cut, polygon, cv::Scalar(255), aa ? cv::LINE_AA : cv::LINE_8, kShift);
    mask -= cut;
  }

  for (const PunchHole& hole : s.holes) {
    if (hole.tone >= 0) continue;  // painted on the paper instead
    const cv::Point2d centre = origin + hole.center_mm * px_per_mm - cv::Point2d(0.5, 0.5);
    const double radius = hole.diameter_mm * px_per_mm / 2;
    CutAway(mask, BoxAround(centre, radius + 2), [&](int x, int y) {
      const double depth = radius - std::hypot(x - centre.x, y - centre.y);
      return aa ? depth + 0.5 : (depth >= 0 ? 1.0 : 0.0);
    });
  }
}

// Paints the holes that have a tone as discs of that grey level onto
// `sheet`, with the same outline (and antialiased rim) as a cut hole.
void DrawTonedHoles(cv::Mat& sheet, const PageSpec& s, double px_per_mm) {
  for (const PunchHole& hole : s.holes) {
    if (hole.tone < 0) continue;
    const cv::Point2d centre = hole.center_mm * px_per_mm - cv::Point2d(0.5, 0.5);
    const double radius = hole.diameter_mm * px_per_mm / 2;
    const cv::Rect box = BoxAround(centre, radius + 2) & cv::Rect(0, 0, sheet.cols, sheet.rows);
    for (int y = box.y; y < box.y + box.height; ++y) {
      cv::Vec3b* row = sheet.ptr<cv::Vec3b>(y);
      for (int x = box.x; x < box.x + box.width; ++x) {
        const double depth = radius - std::hypot(x - centre.x, y - centre.y);
        const double share = s.antialias ? std::clamp(depth + 0.5, 0.0, 1.0) : (depth >= 0 ? 1.0 : 0.0);
        for (int c = 0; c < 3; ++c)
          row[x][c] = static_cast<uchar>(std::lround(row[x][c] * (1 - share) + hole.tone * share));
      }
    }
  }
}

// Prints the content onto `sheet` (already in paper colour), turned by the
// spec's orientation; the text lines' ink boxes follow the turn.
void DrawOrientedContent(cv::Mat& sheet, const PageSpec& s, double px_per_mm, std::vector<cv::Rect>& line_boxes) {
  if (s.content == Content::Blank && s.placed_text.empty() && s.placed_rules.empty()) return;
  if (s.orientation == 0) {
    detail::DrawContent(sheet, s, px_per_mm, &line_boxes);
    return;
  }
  const bool quarter = s.orientation == 90 || s.orientation == 270;
  cv::Mat upright(quarter ? cv::Size(sheet.rows, sheet.cols) : sheet.size(), CV_8UC3, Bgr(s.document_color));
  detail::DrawContent(upright, s, px_per_mm, &line_boxes);
  const int code = s.orientation == 90    ? cv::ROTATE_90_CLOCKWISE
                   : s.orientation == 180 ? cv::ROTATE_180
                                          : cv::ROTATE_90_COUNTERCLOCKWISE;
  cv::rotate(upright, sheet, code);  // `sheet` has the turned size: written in place
  const int w = upright.cols, h = upright.rows;
  for (cv::Rect& b : line_boxes) {
    const int x0 = b.x, y0 = b.y, x1 = b.x + b.width - 1, y1 = b.y + b.height - 1;
    if (s.orientation == 90)
      b = cv::Rect(cv::Point(h - 1 - y1, x0), cv::Point(h - y0, x1 + 1));
    else if (s.orientation == 180)
      b = cv::Rect(cv::Point(w - 1 - x1, h - 1 - y1), cv::Point(w - x0, h - y0));
    else
      b = cv::Rect(cv::Point(y0, w - 1 - x1), cv::Point(y1 + 1, w - x0));
  }
}

// The backing: one colour per canvas column (and the first row from which
// that colour shows; above it the plain backing), and the rows that a streak
// across the feed direction covers (level, or -1 for none).
struct Backing {
  cv::Vec3i plain;
  std::vector<cv::Vec3i> columns;
  std::vector<int> firstRows;
  std::vector<int> rows;
};

// Blends the backing in where alpha is below 255, in place; where `shade`
// is set the backing shows the sheet's shadow instead.
void Composite(cv::Mat& image, const cv::Mat& alpha, const Backing& backing, const cv::Mat& shade, int shadowLevel) {
  for (int y = 0; y < image.rows; ++y) {
    cv::Vec3b* px = image.ptr<cv::Vec3b>(y);
    const uchar* a = alpha.ptr<uchar>(y);
    const int rowLevel = backing.rows[y];
    for (int x = 0; x < image.cols; ++x) {
      if (a[x] == 255) continue;
      const cv::Vec3i colour = shade.at<uchar>(y, x)       ? cv::Vec3i(shadowLevel, shadowLevel, shadowLevel)
                               : rowLevel >= 0               ? cv::Vec3i(rowLevel, rowLevel, rowLevel)
                               : y >= backing.firstRows[x] ? backing.columns[x]
                                                           : backing.plain;
      for (int c = 0; c < 3; ++c)
        px[x][c] = static_cast<uchar>((px[x][c] * a[x] + colour[c] * (255 - a[x]) + 127) / 255);
    }
  }
}

// The backing of the canvas, streaks included.
Backing BackingOf(const PageSpec& s, cv::Size canvas) {
  const cv::Scalar bg = Bgr(s.background_color);
  Backing b;
  b.plain = cv::Vec3i(static_cast<int>(bg[0]), static_cast<int>(bg[1]), static_cast<int>(bg[2]));
  b.columns.assign(canvas.width, b.plain);
  b.firstRows.assign(canvas.width, 0);
  for (const BackgroundStreak& streak : s.streaks)
    for (int x = std::max(0, streak.column_px); x < std::min(canvas.width, streak.column_px + streak.width_px); ++x) {
      b.columns[x] = cv::Vec3i(streak.level, streak.level, streak.level);
      b.firstRows[x] = streak.first_row_px;
    }
  b.rows.assign(canvas.height, -1);
  for (const HorizontalStreak& streak : s.row_streaks)
    for (int y = std::max(0, streak.row_px); y < std::min(canvas.height, streak.row_px + streak.height_px); ++y)
      b.rows[y] = streak.level;
  return b;
}

// The shine band over the sheet's first rows.
void DrawShine(cv::Mat& sheet, const LeadingEdgeShine& shine, double px_per_mm) {
  const int rows = std::min(sheet.rows, ToPx(shine.height_mm, px_per_mm));
  if (shine.height_mm <= 0 || rows <= 0) return;
  sheet.rowRange(0, rows).setTo(cv::Scalar(shine.level, shine.level, shine.level));
}

void AddNoise(cv::Mat& image, double sigma, uint64_t seed) {
  if (sigma <= 0) return;
  cv::RNG rng(seed ? seed : 1);  // cv::RNG treats 0 as a fixed default anyway
  cv::Mat noise(image.size(), CV_32FC(image.channels()));
  rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
  cv::Mat sum;
  image.convertTo(sum, CV_32FC(image.channels()));
  sum += noise;
  sum.convertTo(image, image.type());  // rounds and saturates
}

cv::Point2d Apply(const cv::Matx23d& m, const cv::Point2d& p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

}  // namespace

double MmToPx(double mm, int dpi) { return mm * dpi / 25.4; }

cv::Mat ShadowMask(const OutlineShadow& shadow, const cv::Mat& alpha, double px_per_mm) {
  cv::Mat shade(alpha.size(), CV_8UC1, cv::Scalar(0));
  if (shadow.width_mm <= 0) return shade;
  cv::Mat off = alpha < 128;
  if (shadow.side == ShadowSide::Outline) {
    cv::Mat distance;
    cv::distanceTransform(off, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    shade = (distance > 0) & (distance <= shadow.width_mm * px_per_mm + 0.5);
    return shade;
  }
  // The sheet's outline moved along the feed by 1 .. width pixels.
  const cv::Mat sheet = alpha >= 128;
  const int width = std::max(1, static_cast<int>(std::lround(shadow.width_mm * px_per_mm)));
  const int step = shadow.side == ShadowSide::Trailing ? 1 : -1;
  for (int d = 1; d <= width && d < alpha.rows; ++d) {
    const cv::Rect from(0, step > 0 ? 0 : d, alpha.cols, alpha.rows - d);
    const cv::Rect to(0, step > 0 ? d : 0, alpha.cols, alpha.rows - d);
    cv::Mat band = shade(to);
    cv::bitwise_or(band, sheet(from), band);
  }
  return shade & off;
}

Page GeneratePage(const PageSpec& s) {
  Validate(s);
  const double ppmm = s.dpi / 25.4;
  const cv::Size doc(std::max(1, ToPx(s.width_mm, ppmm)), std::max(1, ToPx(s.height_mm, ppmm)));
  const double canvas_w_mm = s.canvas_width_mm > 0 ? s.canvas_width_mm : s.width_mm + 2 * kDefaultCanvasMarginMm;
  const double canvas_h_mm = s.canvas_height_mm > 0 ? s.canvas_height_mm : s.height_mm + 2 * kDefaultCanvasMarginMm;
  const cv::Size canvas(std::max(1, ToPx(canvas_w_mm, ppmm)), std::max(1, ToPx(canvas_h_mm, ppmm)));
  if (canvas.width > kMaxSidePx || canvas.height > kMaxSidePx || doc.width > kMaxSidePx ||
      doc.height > kMaxSidePx)
    throw std::invalid_argument("PageSpec: page too large");

  // The sheet in its own frame, with room around it for tabs.
  double tab_depth_mm = 0;
  for (const Tab& t : s.tabs) tab_depth_mm = std::max(tab_depth_mm, t.depth_mm);
  const int margin = 2 + ToPx(tab_depth_mm, ppmm);
  const cv::Size layer_size(doc.width + 2 * margin, doc.height + 2 * margin);
  cv::Mat layer(layer_size, CV_8UC3, Bgr(s.document_color));
  cv::Mat sheet = layer(cv::Rect(margin, margin, doc.width, doc.height));
  std::vector<cv::Rect> line_boxes;
  DrawOrientedContent(sheet, s, ppmm, line_boxes);
  DrawShine(sheet, s.shine, ppmm);
  DrawTonedHoles(sheet, s, ppmm);
  cv::Mat mask(layer_size, CV_8UC1, cv::Scalar(0));
  DrawSheetMask(mask, s, margin, doc, ppmm);

  // Sheet frame to canvas: turn about the sheet's centre, place the centre at
  // the canvas centre plus the offset. A whole-pixel translation keeps an
  // unskewed page sharp; the truth follows the same matrix.
  const double rad = s.skew_deg * CV_PI / 180.0;
  const double cs = std::cos(rad), sn = std::sin(rad);
  const cv::Point2d sheet_centre((doc.width - 1) / 2.0 + margin, (doc.height - 1) / 2.0 + margin);
  const cv::Point2d canvas_centre((canvas.width - 1) / 2.0 + s.offset_x_mm * ppmm,
                                  (canvas.height - 1) / 2.0 + s.offset_y_mm * ppmm);
  const double tx = canvas_centre.x - (cs * sheet_centre.x + sn * sheet_centre.y);
  const double ty = canvas_centre.y - (-sn * sheet_centre.x + cs * sheet_centre.y);
  const cv::Matx23d to_canvas(cs, sn, std::round(tx), -sn, cs, std::round(ty));

  // What the scanner read: the canvas down to the page length.
  cv::Size read = canvas;
  if (s.page_length_mm > 0) read.height = std::min(canvas.height, std::max(1, ToPx(s.page_length_mm, ppmm)));

  cv::Mat warped, alpha;
  cv::warpAffine(layer, warped, to_canvas, read, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::warpAffine(mask, alpha, to_canvas, read, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  if (!s.antialias) cv::threshold(alpha, alpha, 127, 255, cv::THRESH_BINARY);
  Composite(warped, alpha, BackingOf(s, read), ShadowMask(s.shadow, alpha, ppmm), s.shadow.level);
  cv::Mat& bgr = warped;

  Page page;
  page.depth = s.depth;
  page.order = s.order;
  page.dpi = s.dpi;
  if (s.depth == 24) {
    AddNoise(bgr, s.noise_sigma, s.noise_seed);
    if (s.order == ChannelOrder::RGB) cv::cvtColor(bgr, bgr, cv::COLOR_BGR2RGB);
    page.image = bgr;
  } else {
    cv::cvtColor(bgr, page.image, cv::COLOR_BGR2GRAY);
    AddNoise(page.image, s.noise_sigma, s.noise_seed);
    if (s.depth == 1) {
      cv::threshold(page.image, page.image, 127, 255, cv::THRESH_BINARY);
      page.packed_bytes_per_line = PackedRowBytes(page.image.cols);
      page.packed = PackOneBit(page.image, page.packed_bytes_per_line);
    }
  }

  PageTruth& t = page.truth;
  const cv::Point2d o(margin - 0.5, margin - 0.5);  // outer edge of the sheet's first pixel
  const cv::Point2d sheet_corners[4] = {o, o + cv::Point2d(doc.width, 0), o + cv::Point2d(doc.width, doc.height),
                                        o + cv::Point2d(0, doc.height)};
  for (int i = 0; i < 4; ++i) t.corners[i] = Apply(to_canvas, sheet_corners[i]);
  for (const PunchHole& h : s.holes) {
    t.hole_centers.push_back(Apply(to_canvas, o + h.center_mm * ppmm));
    t.hole_diameters_px.push_back(h.diameter_mm * ppmm);
  }
  if (s.torn_corner.size_mm > 0) {
    const double size = s.torn_corner.size_mm * ppmm;
    const cv::Point2d w(doc.width, 0), h(0, doc.height);
    cv::Point2d corner = o, along_x(size, 0), along_y(0, size);
    switch (s.torn_corner.corner) {
      case Corner::TopLeft: break;
      case Corner::TopRight: corner = o + w; along_x = -along_x; break;
      case Corner::BottomRight: corner = o + w + h; along_x = -along_x; along_y = -along_y; break;
      case Corner::BottomLeft: corner = o + h; along_y = -along_y; break;
    }
    t.torn_areas.push_back({Apply(to_canvas, corner), Apply(to_canvas, corner + along_x),
                            Apply(to_canvas, corner + along_y)});
  }
  for (const TornBite& b : s.bites) {
    std::vector<cv::Point2d> polygon;
    for (const cv::Point2d& p : BiteOutline(b, doc, ppmm)) polygon.push_back(Apply(to_canvas, o + p));
    t.torn_areas.push_back(polygon);
  }
  for (const cv::Rect& b : line_boxes) {
    // The pixel edges of the box, turned with the sheet; the canvas pixels
    // whose centres lie inside their bounding box.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const cv::Point2d& c : {cv::Point2d(b.x - 0.5, b.y - 0.5), cv::Point2d(b.x + b.width - 0.5, b.y - 0.5),
                                 cv::Point2d(b.x - 0.5, b.y + b.height - 0.5),
                                 cv::Point2d(b.x + b.width - 0.5, b.y + b.height - 0.5)}) {
      const cv::Point2d p = Apply(to_canvas, c + cv::Point2d(margin, margin));
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    t.text_line_boxes.emplace_back(cv::Point(static_cast<int>(std::ceil(x0)), static_cast<int>(std::ceil(y0))),
                                   cv::Point(static_cast<int>(std::floor(x1)) + 1, static_cast<int>(std::floor(y1)) + 1));
  }
  t.skew_deg = s.skew_deg;
  t.blank = s.content == Content::Blank && s.placed_text.empty() && s.placed_rules.empty();
  t.orientation = s.orientation;
  t.document_size = doc;
  return page;
}

SheetsPage GenerateSheets(const std::vector<PageSpec>& sheets) {
  if (sheets.empty()) throw std::invalid_argument("GenerateSheets: no sheet");
  const PageSpec& first = sheets.front();
  if (first.depth != 8 && first.depth != 24) throw std::invalid_argument("GenerateSheets: depth 8 or 24");
  // The backing as the page stores it, to tell each sheet's pixels from it.
  cv::Mat backing(1, 1, CV_8UC3, Bgr(first.background_color));
  if (first.depth == 24 && first.order == ChannelOrder::RGB) cv::cvtColor(backing, backing, cv::COLOR_BGR2RGB);
  if (first.depth == 8) cv::cvtColor(backing, backing, cv::COLOR_BGR2GRAY);
  const cv::Scalar level = first.depth == 8 ? cv::Scalar(backing.at<uchar>(0, 0))
                                            : cv::Scalar(backing.at<cv::Vec3b>(0, 0)[0], backing.at<cv::Vec3b>(0, 0)[1],
                                                         backing.at<cv::Vec3b>(0, 0)[2]);

  SheetsPage result;
  for (const PageSpec& sheet : sheets) {
    PageSpec s = sheet;
    s.canvas_width_mm = first.canvas_width_mm;
    s.canvas_height_mm = first.canvas_height_mm;
    s.page_length_mm = first.page_length_mm;
    s.dpi = first.dpi;
    s.depth = first.depth;
    s.order = first.order;
    s.background_color = first.background_color;
    Page page = GeneratePage(s);
    result.sheets.push_back(page.truth);
    if (result.page.image.empty()) {
      result.page = std::move(page);
      continue;
    }
    // Sheets do not overlap: each pixel keeps the sample farther from the backing.
    cv::Mat farOld, farNew, takeNew;
    cv::absdiff(result.page.image, level, farOld);
    cv::absdiff(page.image, level, farNew);
    if (first.depth == 24) {
      cv::cvtColor(farOld, farOld, cv::COLOR_BGR2GRAY);
      cv::cvtColor(farNew, farNew, cv::COLOR_BGR2GRAY);
    }
    cv::compare(farNew, farOld, takeNew, cv::CMP_GT);
    page.image.copyTo(result.page.image, takeNew);
  }
  return result;
}

}  // namespace testkit
