#include "testkit/page_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <opencv2/imgproc.hpp>

namespace testkit {
namespace detail {
namespace {

// Words are picked by index modulo the count, so adding, removing or reordering entries changes
// the text drawn and with it the ink boxes.
const char* const kWords[] = {"scanner", "page",  "feed",   "document", "sheet", "image",  "paper",
                              "tray",    "batch", "colour", "margin",   "line",  "report", "invoice",
                              "total",   "date",  "number", "account",  "the",   "of",     "and",
                              "to",      "in",    "for",    "with",     "order", "copy",   "signed"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);
const char* const kMixedWords[] = {"Invoice", "Number", "4711",   "Total", "Amount",  "Date",    "2024",  "Page",
                                   "the",     "of",     "and",    "Scanner", "Paper", "Order",  "Account", "Report",
                                   "Copy",    "Signed", "Tray",   "Batch", "Colour",  "Margin", "Line",    "17",
                                   "308",     "Feed",   "Document", "Sheet", "Image", "in",     "for",     "with",
                                   "Berlin",  "Quality", "to",    "9650",  "Hamburg", "Delivery"};
constexpr int kMixedWordCount = sizeof(kMixedWords) / sizeof(kMixedWords[0]);
const char* const kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Small linear congruential generator: the content must not depend on any
// library's random engine.
class Lcg {
 public:
  // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The lowest state bit merely alternates, since multiplier and increment are both odd. Callers
    // reduce the result with %, which would expose that pattern, so the low 8 bits are dropped.
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

// Stem width of printed type as a share of its capital height.
constexpr double kPrintedStroke = 0.125;

int Px(double mm, double px_per_mm) { return static_cast<int>(std::lround(mm * px_per_mm)); }

// The ink box of one text line: `draw` prints it in white onto a black strip
// of rows [top, bottom) of the page; ink is where it reaches half coverage.
template <typename Draw>
void RecordInkBox(const cv::Mat& page, int top, int bottom, Draw draw, std::vector<cv::Rect>* boxes) {
  // Measuring costs a second rendering, so it is skipped when nobody asked for boxes.
  if (!boxes) return;
  top = std::max(0, top);
  bottom = std::min(page.rows, bottom);
  if (bottom <= top) return;
  // White on black makes the sample value the coverage, whatever ink and paper the page has. The
  // strip keeps the page's width, so x needs no correction; y is shifted by -top here and back by
  // +top below.
  cv::Mat strip(bottom - top, page.cols, CV_8UC3, cv::Scalar(0, 0, 0));
  draw(strip, -top);
  cv::Mat ink;
  cv::extractChannel(strip, ink, 0);
  const cv::Rect box = cv::boundingRect(ink > 127);
  // A line with no ink inside the page adds no box, so the boxes may be fewer than the lines.
  if (box.area() > 0) boxes->push_back(box + cv::Point(0, top));
}

// `printed_strokes`: strokes as wide as type of that size has in print (about
// an eighth of the capital height), instead of the face's hairline.
void DrawText(cv::Mat& page, const cv::Rect& area, int lines, double pitch, const cv::Scalar& ink,
              std::vector<cv::Rect>* boxes, bool printed_strokes = false) {
  if (lines <= 0 || area.width <= 0 || area.height <= 0) return;
  const int font = cv::FONT_HERSHEY_SIMPLEX;
  int base = 0;
  const cv::Size unit = cv::getTextSize("Hg", font, 1.0, 1, &base);
  // Sizes the face so that capital height plus descent take about 0.55 of the pitch: at a pitch of
  // 40 px, about 22 px.
  const double scale = std::max(0.1, 0.55 * pitch / (unit.height + base));
  const int hairline = std::max(1, static_cast<int>(std::lround(scale * 1.6)));
  const int thickness =
      printed_strokes ? std::max(hairline, static_cast<int>(std::lround(kPrintedStroke * unit.height * scale)))
                      : hairline;
  for (int i = 0; i < lines; ++i) {
    // Seeding by line index makes a line's random sequence independent of the lines before it. The
    // first number sets the line's limit and the following ones its words, so an extra Next() call
    // would change the text.
    Lcg rng(static_cast<uint32_t>(i) + 17u);
    // Paragraph-like ragged right edge: every line a little shorter or longer.
    const int limit = area.width - static_cast<int>(rng.Next() % std::max(1, area.width / 4));
    std::string text;
    for (;;) {
      std::string next = text.empty() ? "" : text + " ";
      next += kWords[rng.Next() % kWordCount];
      // The first word is accepted even when it is wider than the limit, so a line is never empty.
      // The length check below ends the line however narrow the letters are.
      if (!text.empty() && cv::getTextSize(next, font, scale, thickness, &base).width > limit) break;
      text = next;
      if (text.size() > 400) break;
    }
    // Baselines sit 0.8 of a pitch into each line: at a pitch of 40, 32 px and 72 px below the
    // area's top.
    const int y = area.y + static_cast<int>(std::lround(pitch * (i + 0.8)));
    cv::putText(page, text, cv::Point(area.x, y), font, scale, ink, thickness, cv::LINE_AA);
    // One pitch plus 2 px on either side of the baseline leaves room for ascenders and descenders.
    // Neighbouring lines can't disturb the box, as the strip receives this line alone.
    const int reach = static_cast<int>(std::ceil(pitch)) + 2;
    RecordInkBox(page, y - reach, y + reach, [&](cv::Mat& strip, int dy) {
      cv::putText(strip, text, cv::Point(area.x, y + dy), font, scale, cv::Scalar::all(255), thickness, cv::LINE_AA);
    }, boxes);
  }
}

// FreeType face of the sans text, freed with the object.
class SansFace {
 public:
  explicit SansFace(int pixel_size) {
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("testkit: FreeType does not start");
    if (FT_New_Face(library_, kSansFont, 0, &face_) != 0) {
      // The destructor doesn't run when a constructor throws, so the library has to be released
      // here.
      FT_Done_FreeType(library_);
      throw std::runtime_error(std::string("testkit: cannot open ") + kSansFont);
    }
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixel_size));
  }
  ~SansFace() {
    // The face belongs to the library and must go first.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  SansFace(const SansFace&) = delete;
  SansFace& operator=(const SansFace&) = delete;

  int Width(const std::string& text) {
    int w = 0;
    // Advances are in 1/64 px and cut to whole pixels, just as in Draw, and both skip a character
    // that fails to load; the measured width therefore matches the pen's travel.
    for (char c : text)
      if (FT_Load_Char(face_, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face_->glyph->advance.x >> 6);
    return w;
  }

  // Draws text with its baseline at y, blending the ink in by coverage.
  void Draw(cv::Mat& page, const std::string& text, int x, int y, const cv::Scalar& ink) {
    for (char c : text) {
      if (FT_Load_Char(face_, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      const FT_Bitmap& b = g->bitmap;
      for (int r = 0; r < static_cast<int>(b.rows); ++r) {
        // `bitmap_top` counts upwards from the baseline: with y = 100 and a top of 20, the first
        // bitmap row lands on page row 80.
        const int py = y - g->bitmap_top + r;
        if (py < 0 || py >= page.rows) continue;
        cv::Vec3b* row = page.ptr<cv::Vec3b>(py);
        for (int k = 0; k < static_cast<int>(b.width); ++k) {
          const int px = x + g->bitmap_left + k;
          // Rows are `pitch` bytes apart, which can be more than the glyph's width.
          const int a = b.buffer[r * b.pitch + k];
          if (px < 0 || px >= page.cols || a == 0) continue;
          for (int ch = 0; ch < 3; ++ch)
            row[px][ch] = static_cast<uchar>((row[px][ch] * (255 - a) + static_cast<int>(ink[ch]) * a + 127) / 255);
        }
      }
      x += static_cast<int>(g->advance.x >> 6);
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

void DrawSansText(cv::Mat& page, const cv::Rect& area, int lines, double pitch, const cv::Scalar& ink,
                  std::vector<cv::Rect>* boxes) {
  if (lines <= 0 || area.width <= 0 || area.height <= 0) return;
  // One face serves all lines and both renderings of each, so the measured glyphs are those
  // printed. A pitch of 40 asks for 29 px type.
  SansFace face(std::max(4, static_cast<int>(std::lround(0.72 * pitch))));
  for (int i = 0; i < lines; ++i) {
    Lcg rng(static_cast<uint32_t>(i) + 29u);
    const int limit = area.width - static_cast<int>(rng.Next() % std::max(1, area.width / 4));
    std::string text;
    for (;;) {
      std::string next = text.empty() ? "" : text + " ";
      next += kMixedWords[rng.Next() % kMixedWordCount];
      if (!text.empty() && face.Width(next) > limit) break;
      text = next;
      if (text.size() > 400) break;
    }
    const int y = area.y + static_cast<int>(std::lround(pitch * (i + 0.75)));
    face.Draw(page, text, area.x, y, ink);
    const int reach = static_cast<int>(std::ceil(pitch)) + 2;
    RecordInkBox(page, y - reach, y + reach, [&](cv::Mat& strip, int dy) {
      face.Draw(strip, text, area.x, y + dy, cv::Scalar::all(255));
    }, boxes);
  }
}

void DrawTable(cv::Mat& page, const cv::Rect& area, double px_per_mm, const cv::Scalar& ink) {
  if (area.width < 8 || area.height < 8) return;
  const int rows = 8, cols = 4;
  const int thickness = std::max(1, Px(0.3, px_per_mm));
  for (int r = 0; r <= rows; ++r) {
    // Multiplying before dividing spreads the remainder and puts the last rule on the area's edge:
    // for a height of 100, rule 3 is at 37 and rule 8 at 100.
    const int y = area.y + area.height * r / rows;
    cv::line(page, {area.x, y}, {area.x + area.width, y}, ink, thickness, cv::LINE_8);
  }
  for (int c = 0; c <= cols; ++c) {
    const int x = area.x + area.width * c / cols;
    cv::line(page, {x, area.y}, {x, area.y + area.height}, ink, thickness, cv::LINE_8);
  }
  const double cell_h = static_cast<double>(area.height) / rows;
  const double scale = std::max(0.1, 0.4 * cell_h / 22.0);
  Lcg rng(7u);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int x = area.x + area.width * c / cols + thickness + 2;
      const int y = area.y + static_cast<int>(cell_h * (r + 0.7));
      cv::putText(page, kWords[rng.Next() % kWordCount], {x, y}, cv::FONT_HERSHEY_SIMPLEX, scale, ink,
                  std::max(1, static_cast<int>(std::lround(scale))), cv::LINE_AA);
    }
  }
}

void DrawPhoto(cv::Mat& page, const cv::Rect& area) {
  if (area.width < 2 || area.height < 2) return;
  // A view on the page's own pixels: drawing goes straight to the page, shapes use coordinates
  // relative to the area and are clipped at its edge.
  cv::Mat block = page(area);
  for (int y = 0; y < block.rows; ++y) {
    cv::Vec3b* row = block.ptr<cv::Vec3b>(y);
    const double fy = static_cast<double>(y) / block.rows;
    for (int x = 0; x < block.cols; ++x) {
      const double fx = static_cast<double>(x) / block.cols;
      // Both fractions stay below 1, so blue runs from 60 towards 210, green from 90 towards 190
      // and red from 200 towards 60, and no cast can overflow.
      row[x] = cv::Vec3b(static_cast<uchar>(60 + 150 * fy), static_cast<uchar>(90 + 100 * fx * fy),
                         static_cast<uchar>(200 - 140 * fx));
    }
  }
  const int r = std::min(area.width, area.height);
  cv::ellipse(block, {block.cols / 3, block.rows / 2}, {r / 4, r / 5}, 20, 0, 360, cv::Scalar(40, 160, 60),
              cv::FILLED, cv::LINE_AA);
  cv::circle(block, {block.cols * 2 / 3, block.rows / 3}, r / 6, cv::Scalar(20, 210, 240), cv::FILLED,
             cv::LINE_AA);
  cv::rectangle(block, cv::Rect(block.cols / 2, block.rows * 2 / 3, block.cols / 3, block.rows / 4),
                cv::Scalar(120, 40, 30), cv::FILLED);
}

// Capital height of type as a share of its size (Helvetica's is 0.72).
constexpr double kCapitalHeight = 0.7;

void DrawPlaced(cv::Mat& page, const PageSpec& spec, double px_per_mm, const cv::Scalar& ink) {
  const int font = cv::FONT_HERSHEY_SIMPLEX;
  for (const PlacedText& t : spec.placed_text) {
    int base = 0;
    const int unit = cv::getTextSize("H", font, 1.0, 1, &base).height;
    // Points to pixels: 12 pt at 300 dpi is 4.23 mm, of which 0.7 is 2.96 mm or 35 px of capital
    // height; the stroke is then 4 px.
    const double capital = t.size_pt * 25.4 / 72.0 * kCapitalHeight * px_per_mm;
    const int thickness = std::max(1, static_cast<int>(std::lround(kPrintedStroke * capital)));
    // The strokes' ink, not their middle lines, reaches the capital height
    // and stands on the baseline.
    const double scale = std::max(0.05, (capital - thickness) / unit);
    const int width = cv::getTextSize(t.text, font, scale, thickness, &base).width;
    // A negative `left_mm` centres the text on the page.
    const int x = t.left_mm < 0 ? (page.cols - width) / 2 : Px(t.left_mm, px_per_mm);
    // `baseline_mm` is measured up from the page's bottom edge. Lifting by half the stroke puts
    // the lower edge of the ink, not the stroke's middle, on the baseline.
    const int y = page.rows - Px(t.baseline_mm, px_per_mm) - thickness / 2;
    cv::putText(page, t.text, cv::Point(x, y), font, scale, ink, thickness, cv::LINE_AA);
  }
  for (const PlacedRule& r : spec.placed_rules) {
    const double half = r.thickness_mm * px_per_mm / 2;
    const double middle = page.rows - r.from_bottom_mm * px_per_mm;
    // Rows whose centres the rule covers; at least one.
    const int top = static_cast<int>(std::lround(middle - half));
    const int bottom = std::max(top + 1, static_cast<int>(std::lround(middle + half)));
    const cv::Rect box(Px(r.left_mm, px_per_mm), top, Px(r.length_mm, px_per_mm), bottom - top);
    cv::rectangle(page, box & cv::Rect(0, 0, page.cols, page.rows), ink, cv::FILLED);
  }
}

}  // namespace

void DrawContent(cv::Mat& page, const PageSpec& spec, double px_per_mm, std::vector<cv::Rect>* line_boxes) {
  const Content content = spec.content;
  const int text_lines = spec.text_lines;
  const cv::Scalar ink(spec.ink_level, spec.ink_level, spec.ink_level);
  const cv::Size size = page.size();
  // Margins are 15 mm, but at most an eighth of the side, so a small page keeps at least three
  // quarters for its body.
  const int mx = std::min(Px(15.0, px_per_mm), size.width / 8);
  const int my = std::min(Px(15.0, px_per_mm), size.height / 8);
  const cv::Rect body(mx, my, size.width - 2 * mx, size.height - 2 * my);
  auto band = [&](double from, double to) {
    return cv::Rect(body.x, body.y + static_cast<int>(body.height * from), body.width,
                    static_cast<int>(body.height * (to - from)));
  };
  // Text is set for the sheet as fed: content turned a quarter on the sheet
  // keeps the print size of the upright page (its band height taken across
  // the sheet's own length) and holds as many lines as its crosswise band fits.
  const bool crosswise = spec.orientation == 90 || spec.orientation == 270;
  const int fed_height = crosswise ? size.width : size.height;
  const int fed_body_height = fed_height - 2 * std::min(Px(15.0, px_per_mm), fed_height / 8);
  auto text = [&](const cv::Rect& area, double share, int lines, bool printed_strokes) {
    if (lines <= 0) return;
    // Truncated just as `band` truncates, so `share` must equal the height fraction of the area
    // passed in; otherwise an upright page could lose lines.
    const double fed_area_height = static_cast<int>(fed_body_height * share);
    const double pitch = std::min(8.0 * px_per_mm, fed_area_height / lines);
    if (pitch <= 0) return;
    // A4 at 300 dpi with 40 lines has a pitch of 3154 / 40 = 78.85 px; turned a quarter, its body
    // of 2126 px holds 26 of them. The small addend keeps a quotient just under a whole number
    // from dropping a line.
    lines = std::min(lines, static_cast<int>(area.height / pitch + 1e-6));
    if (spec.text_font == TextFont::Sans)
      DrawSansText(page, area, lines, pitch, ink, line_boxes);
    else
      DrawText(page, area, lines, pitch, ink, line_boxes, printed_strokes);
  };
  switch (content) {
    case Content::Blank:
      break;
    case Content::Text:
      text(body, 1.0, text_lines, false);
      break;
    case Content::Table:
      DrawTable(page, band(0.0, 0.6), px_per_mm, ink);
      break;
    case Content::Photo:
      DrawPhoto(page, band(0.1, 0.7));
      break;
    case Content::Mixed:
      // The three bands leave gaps of 5% of the body between them. Printed strokes affect the
      // Hershey text only, as DrawSansText takes no such flag.
      text(band(0.0, 0.4), 0.4, text_lines, true);
      DrawTable(page, band(0.45, 0.7), px_per_mm, ink);
      DrawPhoto(page, band(0.75, 1.0));
      break;
  }
  // Runs for every content kind, Blank included, and last, so placed items lie on top.
  DrawPlaced(page, spec, px_per_mm, ink);
}

}  // namespace detail
}  // namespace testkit
