// Synthetic scanned pages with known answers.
//
// A page is a sheet of paper (the document) lying on the scan area (the
// canvas), seen by the scanner at a given resolution and depth. The generator
// draws it and returns the truth the image code should find: the corners of
// the sheet, its skew, the centres of its punch holes, whether it carries
// content, and how its content is turned.
//
// Conventions
// - Lengths in the spec are millimetres; the truth is in canvas pixels.
// - Pixel coordinates put the centre of pixel (x, y) at (x, y), x to the
//   right, y downwards (OpenCV's convention). The outer edge of the first
//   pixel column is therefore at x = -0.5.
// - Skew in degrees, positive = the sheet turned counter-clockwise as the image
//   is displayed (OpenCV's getRotationMatrix2D sign). The sheet turns about its
//   own centre.
// - Orientation 0, 90, 180 or 270: the content is printed turned that many
//   degrees clockwise on the sheet; turning the image back by the same angle
//   counter-clockwise makes the text read upright. Holes, tabs and the torn
//   corner belong to the sheet and do not turn with the content.
// - Document coordinates (hole centres, tab positions) are millimetres from
//   the sheet's top-left corner, x to the right, y downwards, as the sheet
//   lies before the skew.
// - GeneratePage is deterministic: the same spec gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "testkit/channel_order.h"

namespace testkit {

// Mixed: small text (its strokes as wide as printed type of that size), a
// table and a photo, one above the other.
enum class Content { Blank, Text, Table, Photo, Mixed };

enum class Side { Top, Right, Bottom, Left };

// How text is drawn: OpenCV's Hershey stroke font in lower case, or
// DejaVu Sans (Debian's fonts-dejavu-core) rendered with FreeType in mixed
// case with digits, its lines closer together.
enum class TextFont { Hershey, Sans };

enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct PunchHole {
  cv::Point2d center_mm;  // document coordinates
  double diameter_mm = 6.0;
  // What the scanner reads through the hole: -1 = the backing (and the
  // sheet's shadow) shows through; 0..255 = a disc of this grey level on
  // the paper, as a hole reads where the backing behind it lies in shade.
  int tone = -1;
};

// A tab sticking out of one side of the sheet.
struct Tab {
  Side side = Side::Right;
  double position_mm = 20.0;  // along the side: from the left end (top, bottom) or the top end (left, right)
  double length_mm = 30.0;    // along the side
  double depth_mm = 10.0;     // how far it sticks out
};

// A corner torn off along a straight line; both legs of the missing triangle
// are `size_mm` long. No torn corner when size_mm <= 0.
struct TornCorner {
  Corner corner = Corner::TopRight;
  double size_mm = 0.0;
};

// A piece torn out of one side: a bite whose jagged outline (from a seeded
// generator) leaves the side at `position_mm` and comes back to it
// `width_mm` further on, reaching at most `depth_mm` into the sheet.
struct TornBite {
  Side side = Side::Top;
  double position_mm = 50.0;  // along the side, as for a tab
  double width_mm = 30.0;
  double depth_mm = 8.0;
  uint64_t seed = 1;
};

// A streak along the feed direction that dust on the scanner glass draws:
// a band of columns of one grey level, seen only where the backing shows.
struct BackgroundStreak {
  int column_px = 0;  // first canvas column
  int width_px = 1;
  uint8_t level = 255;
  int first_row_px = 0;  // the streak shows from this canvas row down
};

// A streak across the feed direction: a band of rows of one grey level, seen
// only where the backing shows (in the border columns beside the sheet).
struct HorizontalStreak {
  int row_px = 0;  // first canvas row
  int height_px = 1;
  uint8_t level = 255;
};

// The bright reflection some sheets leave along their leading (top) edge: the
// sheet's first rows in one grey level. None when height_mm <= 0.
struct LeadingEdgeShine {
  double height_mm = 0.0;
  uint8_t level = 230;
};

// Where a sheet's shadow falls on a white backing.
enum class ShadowSide {
  Outline,   // a band of equal width all round the sheet
  Trailing,  // cast along the feed: below the lower edge, the sheet's outline moved down
  Leading,   // the same above the upper edge (a lamp on the other side of the sensor)
};

// The shadow a sheet casts on a white backing: a band of one grey level,
// this wide, just outside the sheet's outline (tabs included). None when
// width_mm <= 0. A cast shadow (Trailing, Leading) is this wide across the
// feed and leaves the sides of an unskewed sheet unshaded, as a feeder's lamp
// that lights the sheet along the feed direction does.
struct OutlineShadow {
  double width_mm = 0.0;
  uint8_t level = 128;
  ShadowSide side = ShadowSide::Outline;
};

// A line of text printed at a given place, such as a page footer: type of
// `size_pt` points (its capital height 0.7 of the size, strokes as wide as
// printed type of that size has), in the Hershey stroke font, its baseline
// `baseline_mm` above the sheet's bottom edge. Drawn with the content,
// turned with it.
struct PlacedText {
  std::string text;
  double size_pt = 10.0;
  double left_mm = -1.0;  // from the sheet's left edge; negative: centred
  double baseline_mm = 15.0;
};

// A printed rule across the sheet, such as a signature line: `length_mm`
// long from `left_mm`, `thickness_mm` thick, its middle `from_bottom_mm`
// above the sheet's bottom edge.
struct PlacedRule {
  double left_mm = 20.0;
  double from_bottom_mm = 45.0;
  double length_mm = 65.0;
  double thickness_mm = 0.25;
};

struct PageSpec {
  // The sheet.
  double width_mm = 210.0;   // A4 portrait by default
  double height_mm = 297.0;
  // Offset of the sheet's centre from the canvas centre (right and down positive).
  double offset_x_mm = 0.0;
  double offset_y_mm = 0.0;
  // The scan area; 0 = the sheet plus 10 mm on every side.
  double canvas_width_mm = 0.0;
  double canvas_height_mm = 0.0;
  // The scanner stops reading this far down the scan area: the page ends
  // there and a sheet reaching past it loses its lower part, as a long sheet
  // cut by the scanner's page length. The sheet keeps its place on the
  // uncut scan area and the truth its corners. 0 = read the whole area.
  double page_length_mm = 0.0;

  int dpi = 200;
  int depth = 24;  // 1, 8 or 24 bits per pixel
  ChannelOrder order = ChannelOrder::RGB;  // for depth 24

  Content content = Content::Text;
  // For Text and Mixed. Text keeps the print size of the upright sheet, so
  // print turned a quarter holds fewer lines when its crosswise body is short.
  int text_lines = 20;
  int ink_level = 30;   // grey level of text, rules and table text
  // Printed besides the content (with Content::Blank, the page's only print).
  std::vector<PlacedText> placed_text;
  std::vector<PlacedRule> placed_rules;
  TextFont text_font = TextFont::Hershey;  // for Text and Mixed
  double skew_deg = 0.0;
  int orientation = 0;  // 0, 90, 180 or 270

  Rgb document_color{255, 255, 255};
  Rgb background_color{0, 0, 0};  // the scanner's backing, also seen through holes
  std::vector<BackgroundStreak> streaks;
  std::vector<HorizontalStreak> row_streaks;
  LeadingEdgeShine shine;
  OutlineShadow shadow;

  std::vector<PunchHole> holes;
  std::vector<Tab> tabs;
  TornCorner torn_corner;
  std::vector<TornBite> bites;

  // Gaussian sensor noise of this standard deviation (in sample levels) from a
  // seeded generator; 0 = none.
  double noise_sigma = 0.0;
  uint64_t noise_seed = 1;
  // Blend the sheet's outline into the background instead of a hard edge.
  bool antialias = true;
};

struct PageTruth {
  // The sheet's corners in canvas pixels: top-left, top-right, bottom-right,
  // bottom-left of the sheet as it lies before the skew. They are the outer
  // corners of the nominal rectangle (tabs and a torn corner do not move them)
  // and may lie outside the canvas when the sheet does.
  cv::Point2d corners[4];
  double skew_deg = 0.0;
  std::vector<cv::Point2d> hole_centers;  // canvas pixels, in spec order
  std::vector<double> hole_diameters_px;
  // The paper missing from the nominal rectangle, as polygons in canvas
  // pixels: the torn corner's triangle first (when there is one), then the
  // bites in spec order. A bite's polygon runs along its torn outline from
  // where it leaves the side to where it comes back; its closing edge lies
  // on the side.
  std::vector<std::vector<cv::Point2d>> torn_areas;
  bool blank = false;  // no printed content (no placed text or rule either)
  int orientation = 0;
  cv::Size document_size;  // the sheet in pixels, before the skew
  // The ink boxes of the body text lines (not table cells), in canvas pixels
  // after the turn and the skew (the axis-aligned box of the turned box).
  std::vector<cv::Rect> text_line_boxes;
};

struct Page {
  // CV_8UC3 in `order` for depth 24; CV_8UC1 for depth 8; for depth 1 the
  // black-and-white picture as CV_8UC1 holding only 0 and 255.
  cv::Mat image;
  int depth = 24;
  ChannelOrder order = ChannelOrder::RGB;
  int dpi = 200;
  // Depth 1 only: the packed bits (see bit_packing.h), `packed_bytes_per_line`
  // bytes per row without extra padding.
  std::vector<uint8_t> packed;
  size_t packed_bytes_per_line = 0;
  PageTruth truth;
};

// Throws std::invalid_argument on an impossible spec (bad depth, dpi,
// orientation, sizes).
Page GeneratePage(const PageSpec& spec);

// Where a sheet's shadow falls on the backing: the pixels off the sheet
// (`alpha` below 128) within the shadow's width of it (255), as
// GeneratePage draws them.
cv::Mat ShadowMask(const OutlineShadow& shadow, const cv::Mat& alpha, double px_per_mm);

// Several sheets on one scan area, for example business cards on an A4 bed.
// Each spec gives one sheet (size, offset, skew, colour, content, shadow);
// the first spec's canvas, resolution, depth, channel order and backing hold
// for all. Sheets must not overlap. Depth 8 or 24.
struct SheetsPage {
  Page page;                       // page.truth is the first sheet's
  std::vector<PageTruth> sheets;   // in spec order
};
SheetsPage GenerateSheets(const std::vector<PageSpec>& sheets);

// Millimetres to pixels at `dpi`.
double MmToPx(double mm, int dpi);

}  // namespace testkit
