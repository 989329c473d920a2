// Whether a found rectangle can be the sheet, on test-kit pages of a sheet
// on a white backing (250): the sheet itself holds; a rectangle on the print,
// one cut into the sheet, or one where no edge shows does not.
#include "KeztCrp/found_sheet_check.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "crop_test_support.h"
#include "testkit/page_generator.h"

namespace keztcrp {
namespace {

using croptest::FromPage;
using croptest::Image;

constexpr int kDpi = 150;
const double kPxPerMm = kDpi / 25.4;

testkit::PageSpec Sheet(int paper, double skew = 0.0) {
  testkit::PageSpec spec;
  spec.width_mm = 105;  // A6
  spec.height_mm = 148;
  spec.canvas_width_mm = 135;
  spec.canvas_height_mm = 170;
  spec.dpi = kDpi;
  spec.depth = 8;
  spec.skew_deg = skew;
  spec.content = testkit::Content::Text;
  spec.text_lines = 8;
  const uint8_t level = static_cast<uint8_t>(paper);
  spec.document_color = {level, level, level};
  spec.background_color = {250, 250, 250};
  spec.shadow = {0.3, 220, testkit::ShadowSide::Leading};
  return spec;
}

// The truth's corners, moved in by the given millimetres on each side
// (negative: out), clockwise from the upper left.
FoundQuad Quad(const testkit::PageTruth& truth, double left = 0, double top = 0, double right = 0,
               double bottom = 0) {
  const cv::Point2d* c = truth.corners;  // top-left, top-right, bottom-right, bottom-left
  const cv::Point2d across = (c[1] - c[0]) / cv::norm(c[1] - c[0]), down = (c[3] - c[0]) / cv::norm(c[3] - c[0]);
  const cv::Point2d moved[4] = {c[0] + (across * left + down * top) * kPxPerMm,
                                c[1] + (-across * right + down * top) * kPxPerMm,
                                c[2] + (-across * right - down * bottom) * kPxPerMm,
                                c[3] + (across * left - down * bottom) * kPxPerMm};
  FoundQuad q{};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = moved[i].x;
    q.y[i] = moved[i].y;
  }
  return q;
}

FoundQuad Box(const cv::Rect& r) {
  const double l = r.x, t = r.y, rt = r.x + r.width, b = r.y + r.height;
  return FoundQuad{{l, rt, rt, l}, {t, t, b, b}};
}

cv::Rect PrintOf(const testkit::PageTruth& truth) {
  cv::Rect all = truth.text_line_boxes.front();
  for (const cv::Rect& r : truth.text_line_boxes) all |= r;
  return all;
}

FoundSheet Judge(const testkit::Page& page, const FoundQuad& quad) {
  Image image = FromPage(page);
  return JudgeFoundSheet(image.hx5, quad);
}

TEST(FoundSheet, TheSheetHoldsAndWhatLiesInsideItDoesNot) {
  struct Case {
    std::string what;
    testkit::PageSpec spec;
    FoundSheet expected;
    FoundQuad (*quad)(const testkit::Page&);
  };
  testkit::PageSpec rimmed = Sheet(250);
  rimmed.shadow = {3.0, 200, testkit::ShadowSide::Outline};
  testkit::PageSpec cutByTheWindow = Sheet(225);
  cutByTheWindow.page_length_mm = 120;  // the sheet runs on past the page's end
  const Case cases[] = {
      {"paper darker than the backing", Sheet(225), FoundSheet::Holds,
       [](const testkit::Page& p) { return Quad(p.truth); }},
      {"the same, 1 mm out and 1 mm in", Sheet(225), FoundSheet::Holds,
       [](const testkit::Page& p) { return Quad(p.truth, -1, 1, 1, -1); }},
      {"askew", Sheet(225, 3), FoundSheet::Holds, [](const testkit::Page& p) { return Quad(p.truth); }},
      {"10 levels darker than the backing", Sheet(240), FoundSheet::Holds,
       [](const testkit::Page& p) { return Quad(p.truth); }},
      {"a dark rim all round, paper as light as the backing", rimmed, FoundSheet::Holds,
       [](const testkit::Page& p) { return Quad(p.truth); }},
      {"the last row, where the window ends the sheet", cutByTheWindow, FoundSheet::Holds,
       [](const testkit::Page& p) {
         FoundQuad q = Quad(p.truth);
         q.y[2] = q.y[3] = p.image.rows - 1;
         return q;
       }},
      {"paper as light as the backing: only the shadow on top shows", Sheet(250), FoundSheet::SideWithoutEdge,
       [](const testkit::Page& p) { return Quad(p.truth); }},
      {"5 levels lighter than the backing: too faint to trust", Sheet(255), FoundSheet::SideWithoutEdge,
       [](const testkit::Page& p) { return Quad(p.truth); }},
      {"cut 10 mm into the sheet's right", Sheet(225), FoundSheet::SideWithoutEdge,
       [](const testkit::Page& p) { return Quad(p.truth, 0, 0, 10, 0); }},
      {"the print of a sheet as light as the backing", Sheet(250), FoundSheet::SideWithoutEdge,
       [](const testkit::Page& p) { return Box(PrintOf(p.truth)); }},
      {"the print of a sheet a little darker", Sheet(240), FoundSheet::SideWithoutEdge,
       [](const testkit::Page& p) { return Box(PrintOf(p.truth)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testkit::Page page = testkit::GeneratePage(c.spec);
    EXPECT_EQ(Judge(page, c.quad(page)), c.expected);
  }
}

// A picture on the sheet has edges of its own all round: the print and the
// sheet's shadow outside it tell that the sheet goes on.
TEST(FoundSheet, APictureOnTheSheetIsNotTheSheet) {
  testkit::Page page = testkit::GeneratePage(Sheet(250));
  const cv::Rect print = PrintOf(page.truth);
  const cv::Rect picture(print.x + 20, print.y + print.height / 3, print.width - 40, print.height / 3);
  cv::rectangle(page.image, picture, cv::Scalar::all(90), cv::FILLED);
  EXPECT_EQ(Judge(page, Box(picture)), FoundSheet::MarksOutside);
}

TEST(FoundSheet, PagesOfOtherDepthsAreNotJudged) {
  Image bits(800, 1000, 1, kDpi, 0);
  EXPECT_EQ(JudgeFoundSheet(bits.hx5, Box(cv::Rect(100, 100, 300, 300))), FoundSheet::Holds);
}

}  // namespace
}  // namespace keztcrp
