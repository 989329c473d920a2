// Tabs, guessed sides and crop offsets.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/doc_pos.h"
#include "KeztCrp/geometry.h"
#include "KeztCrp/tabs_offsets.h"
#include "side_search_support.h"

namespace {

using namespace keztcrp;
using croptest::AnalysisPage;

// A point of the sheet, in millimetres from its top-left corner, in canvas
// pixels (image frame).
tagPOINT SheetPoint(const testkit::Page& page, double widthMm, double heightMm, double u, double v) {
  // Corner 0 is the origin, 1 lies along the width and 3 along the height, so skew is included. u
  // and v may leave the sheet: v = -5 is a point 5 mm above the top edge.
  const cv::Point2d* c = page.truth.corners;
  const cv::Point2d p = c[0] + (c[1] - c[0]) * (u / widthMm) + (c[3] - c[0]) * (v / heightMm);
  return tagPOINT{RoundHalfAwaySaturating<int64_t>(p.x), RoundHalfAwaySaturating<int64_t>(p.y)};
}

// The four sides of a page from the side search, and the check's record.
struct Sides {
  // The record in prm refers to these arrays, and CheckTabs writes its result to out through it. A
  // copied Sides would still point at the original, and the AnalysisPage must outlive this object
  // because its buffers are used too.
  _STRTLINE in[4], out[4];
  int nSL = 0;
  _CHKTABPRM prm{};
  int conv[4];
  explicit Sides(AnalysisPage& a) {
    double skew;
    // ASSERT macros return from the function and cannot be used in a constructor, so tests check
    // nSL themselves afterwards.
    EXPECT_EQ(a.DocPos(in, &skew, &nSL), 0);
    SetChkTabPrm(a.ave(), a.grad(), a.len(), in, out, &prm);
    // MakeRect works on a copy so that the sides keep the order in which the search found them;
    // conv then tells where each side sits in that order.
    _STRTLINE rect[4] = {in[0], in[1], in[2], in[3]};
    MakeRect(rect);
    MakeConvList(in, rect, conv);
  }
  // Looks a side up by kLeft, kBottom, kRight or kTop, whatever its place in the arrays.
  const _STRTLINE& Out(int side) const { return out[conv[side]]; }
  const _STRTLINE& In(int side) const { return in[conv[side]]; }
};

// The expected value is what CheckTabs returns: 1 if moved sides were adopted, 0 if the sides stay
// as found.
struct SideTabCase {
  const char* name;
  testkit::Side side;
  double depthMm;
  double tornMm;
  int expected;
};

void PrintTo(const SideTabCase& c, std::ostream* os) { *os << c.name; }

class Tabs : public ::testing::TestWithParam<SideTabCase> {};

TEST_P(Tabs, MovedSidesAdoptedBeyondTwoMillimetres) {
  const SideTabCase c = GetParam();
  testkit::PageSpec spec = croptest::SheetSpec(120, 160, 2, 200, 8, testkit::Content::Blank);
  // The tab begins 30 mm along the side and is 40 mm long, so the points measured below, at 50 mm,
  // lie on its middle.
  if (c.depthMm > 0) spec.tabs.push_back(testkit::Tab{c.side, 30, 40, c.depthMm});
  if (c.tornMm > 0) spec.torn_corner = testkit::TornCorner{testkit::Corner::TopRight, c.tornMm};
  const testkit::Page page = testkit::GeneratePage(spec);
  AnalysisPage a(page);
  Sides s(a);
  ASSERT_EQ(s.nSL, 4);
  EXPECT_EQ(CheckTabs(&a.img(), &s.prm), c.expected);
  const int moved = c.side == testkit::Side::Top ? kTop : kRight;
  if (c.expected == 1) {
    // The point on the outer edge of the tab; the adopted side has to pass within 2 pixels of it.
    const tagPOINT outer = c.side == testkit::Side::Top ? SheetPoint(page, 120, 160, 50, -c.depthMm)
                                                        : SheetPoint(page, 120, 160, 120 + c.depthMm, 50);
    EXPECT_LE(GetDistance(outer, s.Out(moved)), 2.0);
  } else {
    // Without adoption the output must be a byte-for-byte copy of the sides that went in.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(memcmp(&s.out[i], &s.in[i], sizeof s.in[i]), 0) << i;
  }
  if (c.depthMm > 0 && c.expected == 0) {
    // Found, but within 2 mm: the mover itself does move the side.
    _STRTLINE w[4] = {s.In(kLeft), s.In(kBottom), s.In(kRight), s.In(kTop)};
    MoveSLs4Tab2(&a.img(), w, a.ave(), a.grad(), a.len());
    const tagPOINT outer = SheetPoint(page, 120, 160, 50, -c.depthMm);
    EXPECT_LE(GetDistance(outer, w[kTop]), 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, Tabs,
                         ::testing::Values(SideTabCase{"tab_5mm_top", testkit::Side::Top, 5, 0, 1},
                                           SideTabCase{"tab_5mm_right", testkit::Side::Right, 5, 0, 1},
                                           SideTabCase{"tab_1_5mm_top", testkit::Side::Top, 1.5, 0, 0},
                                           SideTabCase{"no_tab", testkit::Side::Top, 0, 0, 0},
                                           SideTabCase{"torn_corner_15mm", testkit::Side::Top, 0, 15, 0}),
                         [](const ::testing::TestParamInfo<SideTabCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(AuxLines, AllFittedAndNoAllSidesMovesNothing) {
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(80, 100, 1, 200, 8, testkit::Content::Blank));
  AnalysisPage a(page);
  Sides s(a);
  ASSERT_EQ(s.nSL, 4);
  // With four fitted sides and the last argument 0 there is no guessed side to move, and the
  // result is 0.
  EXPECT_EQ(MoveAUXLines(&a.img(), &s.prm, 4, 0), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(memcmp(&s.out[i], &s.in[i], sizeof s.in[i]), 0);
}

TEST(AuxLines, GuessedBottomMovesToTheImageEnd) {
  testkit::PageSpec spec = croptest::SheetSpec(100, 200, 0, 200, 8, testkit::Content::Blank);
  // The sheet is 200 mm tall but the canvas only 150 mm, so the bottom edge is never seen and the
  // search fits three sides.
  spec.canvas_width_mm = 140;
  spec.canvas_height_mm = 150;
  spec.offset_y_mm = 50;  // the top 15 mm inside, the bottom beyond the scan area
  const testkit::Page page = testkit::GeneratePage(spec);
  AnalysisPage a(page);
  Sides s(a);
  ASSERT_EQ(s.nSL, 3);
  EXPECT_EQ(gbDoubtB, 1);
  // The grey zone is a global used by the searches; a changed value left behind would affect later
  // ones.
  const double zone = gdblGrayZone;
  EXPECT_EQ(MoveAUXLines(&a.img(), &s.prm, s.nSL, 0), 1);
  EXPECT_EQ(gdblGrayZone, zone) << "restored";
  const _STRTLINE& bottom = s.Out(kBottom);
  // dIntercept is compared only once the line is known not to be vertical. For a level line it is
  // the height in the line frame, the negative of the image row.
  ASSERT_FALSE(bottom.bVertical);
  EXPECT_NEAR(-bottom.dIntercept, a.img().nHeight - 1, 2.0);
  EXPECT_EQ(memcmp(&s.Out(kTop), &s.In(kTop), sizeof(_STRTLINE)), 0) << "fitted sides stay";
}

// A rectangle's sides turned by `deg` about (500, -500) of the line frame.
void TurnedSides(double deg, _STRTLINE sl[4]) {
  // The rectangle is 400 wide and 600 high. Its turned corners are rounded to whole numbers, so
  // the sides can be slightly off the exact angle.
  const double a = deg * kPiNineDigits / 180.0, c = cos(a), s = sin(a);
  auto at = [&](double x, double y) {
    return tagPOINT{RoundHalfAwaySaturating<int64_t>(500 + x * c - y * s),
                    RoundHalfAwaySaturating<int64_t>(-500 + x * s + y * c)};
  };
  const tagPOINT tl = at(-200, 300), tr = at(200, 300), br = at(200, -300), bl = at(-200, -300);
  GetSLfm2Pts(tl, bl, &sl[kLeft]);
  GetSLfm2Pts(bl, br, &sl[kBottom]);
  GetSLfm2Pts(br, tr, &sl[kRight]);
  GetSLfm2Pts(tr, tl, &sl[kTop]);
}

// GetDistance takes its point in the image frame, so (500, 500) is the centre that the line frame
// calls (500, -500).
double CentreDistance(const _STRTLINE& l) { return GetDistance(tagPOINT{500, 500}, l); }

TEST(Offsets, MoveSidesAtRightAngles) {
  struct Case {
    const char* name;
    double deg;
    KEZT_CRP_S_OFFSET_VALUE ofs;
  } cases[] = {{"zero", 0, {0, 0, 0, 0}},
               {"left_10", 0, {10, 0, 0, 0}},
               {"top_minus_10", 0, {0, 0, 0, -10}},
               {"sloped_3_degrees", 3, {10, -10, 20, 5}},
               {"sloped_minus_3_degrees", -3, {10, -10, 20, 5}}};
  for (const Case& c : cases) {
    _STRTLINE before[4], after[4];
    TurnedSides(c.deg, before);
    memcpy(after, before, sizeof after);
    // At 254 dpi a pixel is 0.1 mm, and an offset of 10 moves a side by 10 pixels.
    MoveSLs4FHK(after, 254.0, c.ofs);
    // Reordered to match the side indices. A positive offset moves a side towards the centre: the
    // left one at x = 300 goes from 200 to 190 away, a difference of 10.
    const int16_t offsets[4] = {c.ofs.offsetLeft, c.ofs.offsetBottom, c.ofs.offsetRight, c.ofs.offsetTop};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(CentreDistance(before[i]) - CentreDistance(after[i]), offsets[i], 1.01) << c.name << " side " << i;
    if (c.deg == 0 && c.ofs.offsetLeft == 10) {
      EXPECT_EQ(after[kLeft].dX, before[kLeft].dX + 10);
    }
    if (c.deg == 0 && c.ofs.offsetTop == -10) {
      // A negative offset moves outwards, which for the top means up, so the intercept grows from
      // -200 to -190.
      EXPECT_EQ(after[kTop].dIntercept, before[kTop].dIntercept + 10);
    }
  }
  _STRTLINE same[4], none[4];
  TurnedSides(3, same);
  memcpy(none, same, sizeof none);
  // Called without offsets, the function must leave the lines untouched to the last bit.
  MoveSLs4FHK(none, 254.0);
  EXPECT_EQ(memcmp(none, same, sizeof same), 0);
}

TEST(Offsets, DocumentPositionCorners) {
  // An exact rectangle, corners in the line frame in any order.
  _HX5DOCPOS pos{};
  pos.pt[0] = {110, -220};
  pos.pt[1] = {10, -20};
  pos.pt[2] = {110, -20};
  pos.pt[3] = {10, -220};
  // Starting one byte into the buffer puts the offsets at an odd address, so they have to be
  // readable without alignment. The zeros make the first call one without any movement.
  uint8_t packed[1 + sizeof(KEZT_CRP_S_OFFSET_VALUE)] = {};
  auto* ofs = reinterpret_cast<const KEZT_CRP_S_OFFSET_VALUE*>(packed + 1);
  MoveDocPos(&pos, 254, ofs);
  const tagPOINT want[4] = {{10, -20}, {10, -220}, {110, -220}, {110, -20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pos.pt[i].x, want[i].x) << i;
    EXPECT_EQ(pos.pt[i].y, want[i].y) << i;
  }
  // Here positive offsets widen the document, the opposite of MoveSLs4FHK: x = 10 becomes 0 and x
  // = 110 becomes 120.
  const KEZT_CRP_S_OFFSET_VALUE wider{10, 0, 10, 0};
  memcpy(packed + 1, &wider, sizeof wider);
  // Works on the corners the first call left behind. The order of the result differs as well: it
  // starts at the bottom left, while the call with zero offsets started at the top left.
  MoveDocPos(&pos, 254.0, ofs);
  // Sorted in the line frame: bottom-left, top-left, top-right, bottom-right.
  const tagPOINT widened[4] = {{0, -220}, {0, -20}, {120, -20}, {120, -220}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pos.pt[i].x, widened[i].x) << i;
    EXPECT_EQ(pos.pt[i].y, widened[i].y) << i;
  }
}

}  // namespace
