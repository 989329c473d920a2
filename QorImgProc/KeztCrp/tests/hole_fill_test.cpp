// Fill maps on tiny fixtures, and the hole fill on test-kit pages.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/fill_maps.h"
#include "KeztCrp/geometry.h"
#include "KeztCrp/hole_detection.h"
#include "KeztCrp/hole_fill.h"
#include "KeztCrp/keztcrp_exports.h"
#include "side_search_support.h"

namespace {

using namespace keztcrp;
using croptest::AnalysisPage;
using croptest::Image;
using croptest::NearestHole;
using croptest::Val;

// A map around a box of w x h pixels at (100, 100).
FillMap Map(int w, int h) {
  // Corners run top-left, bottom-left, bottom-right, top-right and are inclusive, hence 99 + h and
  // 99 + w for a box of h rows and w columns.
  const tagPOINT box[4] = {{100, 100}, {100, 99 + h}, {99 + w, 99 + h}, {99 + w, 100}};
  FillMap m;
  // An EXPECT, since the fatal ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(CreateFillMap(box, &m), kFillMapDone);
  return m;
}

// Border cell i of the box part in the crossing count's walk order.
uint8_t& Border(FillMap& m, int i) {
  // The box part starts at row h, column w of the map. The walk goes down the left side, along the
  // bottom, up the right side and back along the top. Neighbouring sides share a corner, so each
  // step subtracts one less than the side's length: in a 12 x 12 box, cell 12 is 12 - 11 = 1 along
  // the bottom, row 23, column 13. The whole border has 44 cells.
  const int w = m.w, h = m.h;
  if (i < h) return m.At(h + i, w);
  i -= h - 1;
  if (i < w) return m.At(2 * h - 1, w + i);
  i -= w - 1;
  if (i < h) return m.At(2 * h - 1 - i, 2 * w - 1);
  i -= h - 1;
  return m.At(h, 2 * w - 1 - i);
}

int Crossings(const FillMap& m) {
  int n = 0;
  CountSpillOver(m, &n, 10);
  return n;
}

TEST(FillMaps, CrossingCount) {
  // With the whole box part set, the walk never steps from 0 to 1, so nothing counts as a
  // crossing, however dark the border is.
  FillMap full = Map(12, 12);
  for (int r = 12; r < 24; ++r)
    for (int c = 12; c < 24; ++c) full.At(r, c) = 1;
  EXPECT_EQ(Crossings(full), 0) << "no rising edge";

  struct Case {
    // Each listed cell stands alone and gives one rising edge. In the first case even the way from
    // 37 round to 2 is only 9 moves on the 44-cell border, so the wrap adds no second crossing.
    std::vector<int> ones;  // border cells set, in walk order
    int crossings;
  } cases[] = {
      {{2, 7, 12, 17, 22, 27, 32, 37}, 1},  // every 5 moves along the whole border
      {{2, 12}, 2},                         // 10 moves apart
      {{2, 11}, 1},                         // 9 moves apart
      {{2, 12, 22, 32}, 4},
  };
  for (const Case& c : cases) {
    FillMap m = Map(12, 12);
    for (int i : c.ones) Border(m, i) = 1;
    EXPECT_EQ(Crossings(m), c.crossings) << c.ones.size() << " edges from " << c.ones[1] - c.ones[0];
  }
}

TEST(FillMaps, OpeningRemovesDotsAndKeepsSolidAreas) {
  FillMap m = Map(12, 12);
  m.At(14, 14) = 1;  // an isolated dot
  for (int r = 17; r <= 21; ++r)
    for (int c = 17; c <= 21; ++c) m.At(r, c) = 1;  // a 5 x 5 square: its centre has the full disc
  FillMap eroded;
  // Erosion writes to a second map and the dilation then rebuilds the first one from it, so the
  // order of the two calls matters.
  ASSERT_EQ(ErodeFillMap(&m, &eroded), kFillMapDone);
  EXPECT_EQ(eroded.At(14, 14), 0);
  EXPECT_EQ(eroded.At(19, 19), 1);
  EXPECT_EQ(eroded.At(18, 19), 0) << "its disc leaves the square";
  DilateFillMap(&m, eroded);
  EXPECT_EQ(m.At(14, 14), 0) << "not restored";
  // The disc is the 5 x 5 square without its four corners, 25 - 4 = 21 cells. Counting the whole
  // map also shows that nothing was left anywhere else.
  int set = 0;
  for (size_t i = 0; i < m.size(); ++i) set += m.cells[i];
  EXPECT_EQ(set, 21) << "the surviving cell's disc";
  EXPECT_EQ(m.At(17, 17), 0) << "the disc has no corners";
}

TEST(FillMaps, CompactnessThreshold) {
  // A one-cell line: every cell is a border cell, b / n = 1 <= 4.7 / sqrt(n)
  // holds up to n = 22.
  for (int n : {22, 23}) {
    // The box is 30 wide so that the line, columns 31 to 53 at most, lies wholly in the box part.
    // Both modes then see the same cells and must agree. 4.7 / sqrt(22) is 1.002, just enough; 4.7
    // / sqrt(23) is 0.98.
    FillMap m = Map(30, 5);
    for (int c = 0; c < n; ++c) m.At(7, 31 + c) = 1;
    EXPECT_EQ(IsCompactFill(m, true), n == 22) << n;
    EXPECT_EQ(IsCompactFill(m, false), n == 22) << n;
  }
  FillMap empty = Map(5, 5);
  EXPECT_FALSE(IsCompactFill(empty, true)) << "an empty box part fails";
  EXPECT_TRUE(IsCompactFill(empty, false)) << "an empty whole map passes";
}

TEST(FillMaps, CornerRecoveryClosesACornerWithItsFourNeighbours) {
  FillMap m = Map(6, 6);
  // Indices are row, column. In a 6 x 6 box the corners of the box part are (6, 6) and (11, 11),
  // and two of each corner's neighbours lie outside the box.
  m.At(5, 6) = m.At(7, 6) = m.At(6, 5) = m.At(6, 7) = 1;  // around the top-left corner (6, 6)
  m.At(11, 10) = m.At(11, 12) = m.At(10, 11) = 1;        // the bottom-right one lacks its lower neighbour
  MapEdgeRecover_3x3cross(m.cells.get(), m.w, m.h, m.stride);
  EXPECT_EQ(m.At(6, 6), 1);
  EXPECT_EQ(m.At(11, 11), 0);
}

// A gray page of paper 230 with a dark bar through rows 13..16 from x = 0
// to the box (x0..x0+9, rows 10..19).
TEST(FillMaps, GrowthStopsAtTheMapLimitButNotAtTheImageBorder) {
  // The map reaches one box width to the left of the box. For x0 = 50 it starts at column 40 while
  // the bar runs on to 0; for x0 = 5 it would start at -5, so the page ends first.
  for (int x0 : {50, 5}) {
    Image page(100, 30, 8, 300, 230);
    for (int y = 13; y <= 16; ++y)
      for (int x = 0; x < x0 + 10; ++x) page.At(x, y) = 8;
    const tagPOINT box[4] = {{x0, 10}, {x0, 19}, {x0 + 9, 19}, {x0 + 9, 10}};
    FillMap m;
    ASSERT_EQ(CreateFillMap(box, &m), kFillMapDone);
    // Growth spreads from cells already set, so the part of the bar inside the box is marked
    // beforehand.
    for (int y = 13; y <= 16; ++y)
      for (int x = x0; x < x0 + 10; ++x) m.Of(x, y) = 1;
    if (x0 == 50) {
      EXPECT_FALSE(GrowFillMap(&page.hx5, &m)) << "the bar runs on past the map";
    } else {
      EXPECT_TRUE(GrowFillMap(&page.hx5, &m)) << "the image border ends the bar";
      // Of takes page coordinates, unlike At. Column 2 lies left of the box and can only have been
      // set by growing.
      EXPECT_EQ(m.Of(2, 14), 1);
    }
  }
  // Light ahead: nothing grows.
  Image page(100, 30, 8, 300, 230);
  const tagPOINT box[4] = {{50, 10}, {50, 19}, {59, 19}, {59, 10}};
  FillMap m;
  ASSERT_EQ(CreateFillMap(box, &m), kFillMapDone);
  GrowthLimits lim{8, 9, 9, 8, 0, true, true};
  // Starts at the left edge of the box and heads outwards over plain paper: the call must return 0
  // and leave every cell of the map clear.
  EXPECT_EQ(ExtpandPHArea_C1(&page.hx5, &m, 50, 14, {-1, 0, 0, -1}, lim), 0);
  int set = 0;
  for (size_t i = 0; i < m.size(); ++i) set += m.cells[i];
  EXPECT_EQ(set, 0);
}

TEST(FillMaps, PointsAndLevels) {
  // The distance is cut to a whole number: the square root of 2, 1.41, becomes 1.
  EXPECT_EQ(GetDistance(tagPOINT{0, 0}, tagPOINT{1, 1}), 1);
  EXPECT_EQ(GetDistance(tagPOINT{0, 0}, tagPOINT{3, 4}), 5);
  const tagPOINT mid = GetMidPoint({-3, 0}, {0, 0});
  // -3 / 2 is cut towards zero and gives -1, not -2.
  EXPECT_EQ(mid.x, -1);
  EXPECT_EQ(mid.y, 0);
  // The rows fit one rule: a - b, wrapped to 0..255, must be above 40. 100 - 101 wraps to 255 and
  // differs, 0 - 255 wraps to 1 and does not; 41 and 40 mark the limit.
  struct Levels {
    uint8_t a, b;
    bool differ;
  } levels[] = {{100, 100, false}, {0, 255, false}, {100, 101, true}, {130, 89, true}, {130, 90, false}};
  for (const Levels& l : levels) {
    Image img(4, 1, 8, 300, 0);
    img.At(0, 0) = l.a;
    img.At(1, 0) = l.b;
    EXPECT_EQ(JudgeDifferenceBetweenLineAndCorner(&img.hx5, {0, 0}, {1, 0}, 20, 0), l.differ)
        << int(l.a) << "/" << int(l.b);
  }
}

// ---- CoverPHs on test-kit pages ----

constexpr int kDpi = 300;
constexpr double kPxPerMm = kDpi / 25.4;

// A generated page with its truth, the image to be painted, and the detected holes in that image's
// own coordinates.
struct HolePage {
  testkit::Page page;
  Image image;
  HoleList holes;
};

enum class Layout { LeftPair, TopFour };

// Paper 230 on a backing of 8; the holes detected on it and carried onto the
// page image.
HolePage MakeHolePage(Layout layout, int depth) {
  const bool top = layout == Layout::TopFour;
  testkit::PageSpec spec = croptest::SheetSpec(top ? 297 : 210, top ? 210 : 297, 0, kDpi, depth,
                                               testkit::Content::Blank);
  if (top) {
    for (double p : {28.5, 108.5, 188.5, 268.5}) spec.holes.push_back({{p, 12}, 5.5});
  } else {
    for (double p : {108.5, 188.5}) spec.holes.push_back({{12, p}, 6});
  }
  // The 1 x 1 image only fills the member until the next line replaces it.
  HolePage h{testkit::GeneratePage(spec), Image(1, 1, 8, kDpi), {}};
  h.image = croptest::FromPage(h.page);
  AnalysisPage a(h.page);
  _STRTLINE lines[4];
  EXPECT_EQ(a.Sides(lines), 0);
  DetectPHs(&a.img(), lines, a.ave(), a.grad(), a.len(), &h.holes, 0, true, 0, 0);
  EXPECT_EQ(h.holes.size(), h.page.truth.hole_centers.size());
  // Detection ran on the analysis image, whose scale differs from the page's. Dividing by that
  // scale puts the holes onto the full page; there is no offset, as nothing was cropped.
  AdjustPHLid(&h.holes, a.scale(), 0, 0);
  return h;
}

double HoleRadiusPx(const testkit::Page& page) {
  // The diameter is inferred from the number of holes, so it must follow the layouts above: four
  // are 5.5 mm, about 32.5 px in radius at 300 dpi, two are 6 mm, about 35.4 px.
  return (page.truth.hole_centers.size() == 4 ? 5.5 : 6.0) / 2 * kPxPerMm;
}

struct CoverCase {
  const char* name;
  uint32_t type;
  int mode;
  uint8_t whiteBG;
  bool inverted;
  int expectedResult;
  int inside;     // the level inside every hole
  bool wholeDisc;  // the blended rim too: the map fills reach past the hole's box
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

// Filling with the surroundings is expected to give 232, close to but not equal to the paper's
// 230. For the inverted page the white fill becomes 0 and the reported result is 0 instead of 1,
// although the holes are painted there too.
const CoverCase kCoverCases[] = {
    {"fixed", 0xFFFFFF, 0, 0, false, 1, 255, true},
    {"surroundings", kFillWithSurroundings, 0, 0, false, 1, 232, true},
    {"kind1", 0xFFFFFF, 1, 0, false, 1, 255, false},
    {"kind1_surroundings", kFillWithSurroundings, 1, 0, false, 1, 232, false},
    {"inverted", 0xFFFFFF, 0, 0, true, 0, 0, false},
    {"white_background", 0xFFFFFF, 0, 1, false, 1, 255, true},
};

class Cover : public ::testing::TestWithParam<std::tuple<CoverCase, Layout, int>> {
 protected:
  // Runs even when a case fails, so the inverted setting cannot reach the next one.
  void TearDown() override { gbInv = 0; }
};

TEST_P(Cover, PaintsTheHolesAndNothingElse) {
  const CoverCase c = std::get<0>(GetParam());
  const int depth = std::get<2>(GetParam());
  HolePage h = MakeHolePage(std::get<1>(GetParam()), depth);
  // Inverted after the detection in MakeHolePage, which needs dark holes on light paper. gbInv
  // then tells the fill which way round the page is.
  if (c.inverted) croptest::Invert(h.image);
  gbInv = c.inverted;
  // Taken after the inversion, so the comparisons below see nothing but the changes made by the
  // fill.
  const Image before = h.image;
  int result = -1;
  CoverPHs(&h.image.hx5, &h.holes, c.type, c.mode, &result, c.whiteBG, 0);
  EXPECT_EQ(result, c.expectedResult);
  const int channels = depth == 24 ? 3 : 1;
  // The disc's core gets the fill level. The quadrilateral fills paint the
  // detected box only; the map fills also leave the blended rim and one pixel
  // beyond at least as light as 200.
  const double radius = HoleRadiusPx(h.page), far = 3 * kPxPerMm + radius;
  // Violations are counted and checked once at the end; a check per pixel would flood the output
  // on failure.
  int wrongCore = 0, darkRim = 0, changedFar = 0, touchedLight = 0;
  for (int y = 0; y < h.image.hx5.nHeight; ++y)
    for (int x = 0; x < h.image.hx5.nWidth; ++x) {
      const double d = NearestHole(h.page, x, y);
      for (int ch = 0; ch < channels; ++ch) {
        const uint8_t now = h.image.At(x, y, ch), was = const_cast<Image&>(before).At(x, y, ch);
        // One pixel short of the radius, which leaves out the blended edge whose level depends on
        // the page generator.
        if (d <= radius - 1) wrongCore += now != c.inside;
        if (c.wholeDisc && d <= radius + 1) darkRim += now < 200;
        if (d > far) changedFar += now != was;
        // Kind 1 repaints dark pixels only, so any pixel that was already at 192 or above must
        // keep its level.
        if (c.mode == 1 && was >= 192) touchedLight += now != was;
      }
    }
  EXPECT_EQ(wrongCore, 0) << "the fill level inside each hole";
  EXPECT_EQ(darkRim, 0) << "every pixel of each hole disc grown by 1 px";
  EXPECT_EQ(changedFar, 0) << "pixels beyond 3 mm of a hole";
  EXPECT_EQ(touchedLight, 0) << "kind 1 leaves pixels at 192 and above";
}

// Six methods, two layouts and two depths make 24 tests.
INSTANTIATE_TEST_SUITE_P(Methods, Cover,
                         ::testing::Combine(::testing::ValuesIn(kCoverCases),
                                            ::testing::Values(Layout::LeftPair, Layout::TopFour),
                                            ::testing::Values(8, 24)),
                         [](const ::testing::TestParamInfo<std::tuple<CoverCase, Layout, int>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Layout::LeftPair ? "_left2" : "_top4") +
                                  (std::get<2>(info.param) == 24 ? "_colour" : "_gray");
                         });

// The box's corners inset by 8 px are paper; the edge middles see the
// backing through the hole. A backing of 8 makes the difference 222 (box
// fill, a quirk of the signed-byte test), a backing of 100 makes it 130
// (ellipse: the box's corners stay paper).
TEST(CoverWhiteBackground, BoxOrEllipseAsTheOvalTestDecides) {
  for (uint8_t backing : {8, 100}) {
    HolePage h = MakeHolePage(Layout::LeftPair, 8);
    ASSERT_FALSE(h.holes.empty());
    // Repaints the dark pixels near the holes with one flat level. The limit of 5 mm keeps the
    // backing around the sheet as it was, since the holes lie 12 mm inside.
    for (int y = 0; y < h.image.hx5.nHeight; ++y)
      for (int x = 0; x < h.image.hx5.nWidth; ++x)
        if (h.image.At(x, y) < 128 && NearestHole(h.page, x, y) < 5 * kPxPerMm) h.image.At(x, y) = backing;
    const _PHLID hole = h.holes.front();
    tagPOINT pts[4], box[4];
    // The corners are y-up, while the box test works on image rows, so y is negated first.
    for (int i = 0; i < 4; ++i) pts[i] = {hole.ptCorner[i].x, -hole.ptCorner[i].y};
    SetPointCoordinates(box, pts);
    // Asked before painting, because CoverPHs changes the very pixels this test reads.
    const bool oval = JudgeFillByOval(&h.image.hx5, box);
    EXPECT_EQ(oval, backing == 100) << int(backing);
    const int x0 = static_cast<int>(box[0].x), y0 = static_cast<int>(box[0].y);
    const int x1 = static_cast<int>(box[2].x), y1 = static_cast<int>(box[2].y);
    // Remembered now, as the ellipse must leave exactly this level in the corner, whereas the box
    // fill turns it to 255.
    const uint8_t paper = h.image.At(x1, y1);
    ASSERT_GT(paper, 200);
    int result = -1;
    CoverPHs(&h.image.hx5, &h.holes, 0xFFFFFF, 0, &result, 1, 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(h.image.At((x0 + x1) / 2, (y0 + y1) / 2), 255);
    EXPECT_EQ(h.image.At(x1, y1), oval ? paper : 255) << "the box's corner";
  }
}

// A 100 x 100 gray image of paper 230, its hole box at 30..69.
struct HandHole {
  Image image{100, 100, 8, 300, 230};
  HoleList holes;
  HandHole() {
    _PHLID h;
    // Inclusive corners in y-up form, so the box covers 40 x 40 pixels.
    h.ptCorner[0] = {30, -30}, h.ptCorner[1] = {30, -69}, h.ptCorner[2] = {69, -69}, h.ptCorner[3] = {69, -30};
    h.ptCenter = {50, -50};
    h.slCenter = VerticalLine(50);
    holes.push_back(h);
  }
  // Paints the backing level 8 and does no clipping, so the caller has to keep the disc on the
  // page. Disc(50, 50, 15) spans 35 to 65 and stays inside the box.
  void Disc(int cx, int cy, int r) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) image.At(x, y) = 8;
  }
  void Rect(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) image.At(x, y) = 8;
  }
};

TEST(CoverDarkArea, RejectedShapesAreNotPainted) {
  // Result 1 means that the shape was painted, 2 that it was rejected; a rejected one must leave
  // every pixel as it was.
  struct Case {
    const char* name;
    void (*draw)(HandHole&);
    int result;
  } cases[] = {
      {"a hole", [](HandHole& h) { h.Disc(50, 50, 15); }, 1},
      {"four crossings",
       [](HandHole& h) {
         h.Disc(50, 50, 15);
         // The two bars run from 20 to 80 and so leave the 30..69 box on all four sides, far apart
         // from each other along its border.
         h.Rect(20, 45, 80, 55);
         h.Rect(45, 20, 55, 80);
       },
       2},
      {"lines under 5 px",
       [](HandHole& h) {
         // Bars of 3 px start at 34, 42, 50 and 58 in both directions. They end at 32 and 67,
         // inside the box, so this rejection cannot come from border crossings.
         for (int k = 34; k < 66; k += 8) {
           h.Rect(32, k, 67, k + 2);
           h.Rect(k, 32, k + 2, 67);
         }
       },
       2},
  };
  for (const Case& c : cases) {
    HandHole h;
    c.draw(h);
    const std::vector<uint8_t> before = h.image.pixels;
    int result = -1;
    CoverPHs(&h.image.hx5, &h.holes, 0xFFFFFF, 0, &result, 0, 0);
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result == 2) {
      EXPECT_EQ(h.image.pixels, before) << c.name;
    }
    if (c.result == 1) {
      EXPECT_EQ(h.image.At(50, 50), 255) << c.name;
      // 14 px above the centre, just inside the disc of radius 15, so the fill has to reach the
      // rim and not the middle alone.
      EXPECT_EQ(h.image.At(50, 36), 255) << c.name;
    }
  }
}

TEST(CoverDarkArea, GrowsIntoTheDarkOutsideTheBox) {
  HandHole h;
  h.Disc(50, 50, 15);
  // The bar crosses the box's border at one place, which does not make the shape a rejected one.
  h.Rect(22, 45, 50, 55);  // leaves the box on the left and ends 8 px beyond it
  int result = -1;
  CoverPHs(&h.image.hx5, &h.holes, 0xFFFFFF, 0, &result, 0, 0);
  EXPECT_EQ(result, 1);
  for (int x = 22; x < 30; ++x) EXPECT_EQ(h.image.At(x, 50), 255) << x;
  // Paper beyond the end of the bar: the growth stops where the dark does.
  EXPECT_EQ(h.image.At(10, 50), 230);
}

// Every method on holes that lie across the image's corners: the address
// sanitizer sees any access outside the page.
TEST(CoverPHs, HolesAcrossTheImageBorderStayInside) {
  for (int depth : {8, 24})
    for (int method = 0; method < 5; ++method) {
      Image img(60, 50, depth, 300, 230);
      const int channels = depth == 24 ? 3 : 1;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
          if (hypot(x, y) < 12 || hypot(x - 59, y - 49) < 12)
            for (int ch = 0; ch < channels; ++ch) img.At(x, y, ch) = 8;
      HoleList holes;
      for (int corner : {0, 1}) {
        const int cx = corner ? 59 : 0, cy = corner ? 49 : 0;
        _PHLID h;
        // Each box reaches 14 px past its page corner, from -14 to 14 or from 45 to 73, so
        // unclipped loops would leave the pixel buffer.
        h.ptCorner[0] = {cx - 14, -(cy - 14)}, h.ptCorner[1] = {cx - 14, -(cy + 14)};
        h.ptCorner[2] = {cx + 14, -(cy + 14)}, h.ptCorner[3] = {cx + 14, -(cy - 14)};
        h.ptCenter = {cx, -cy};
        h.slCenter = SlopedLine(0.2, 0);
        holes.push_back(h);
      }
      gbInv = method == 3;
      int result = -1;
      CoverPHs(&img.hx5, &holes, method == 1 ? kFillWithSurroundings : 0xFFFFFF, method == 2 ? 1 : 0, &result,
               method == 4 ? 1 : 0, 0);
      gbInv = 0;
      // The result itself hardly matters here; the check shows that CoverPHs replaced the initial
      // -1.
      EXPECT_GE(result, 0);
    }
}

// A 14-mm hole at 1200 dpi: a 661-px box whose (a * b)^2 leaves 32 bits.
TEST(CoverWhiteBackground, LargeEllipseMatchesAWideReference) {
  // 14 mm at 1200 dpi is 661.4 px. The half axis becomes 331, and (331 * 331)^2 is about 1.2e10,
  // beyond the 4.29e9 that 32 bits can hold.
  const int n = 661, x0 = 20, y0 = 20, size = n + 40;
  Image img(size, size, 8, 1200, 230);
  const double rc = n / 2.0;
  // Level 100 inside the hole, as in the backing test above, so that the ellipse and not the box
  // fill is chosen.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (hypot(x - x0 - rc, y - y0 - rc) < rc) img.At(x, y) = 100;
  HoleList holes(1);
  _PHLID& h = holes.front();
  h.ptCorner[0] = {x0, -y0}, h.ptCorner[1] = {x0, -(y0 + n - 1)};
  h.ptCorner[2] = {x0 + n - 1, -(y0 + n - 1)}, h.ptCorner[3] = {x0 + n - 1, -y0};
  h.ptCenter = {x0 + n / 2, -(y0 + n / 2)};
  int result = -1;
  CoverPHs(&img.hx5, &holes, 0xFFFFFF, 0, &result, 1, 0);
  ASSERT_EQ(result, 1);
  // The division is done on integers before the conversion: 660 / 2 + 1 = 331, which puts the
  // centre at 351.
  const long double a = (n - 1) / 2 + 1, b = a;
  int mismatches = 0, painted = 0;
  for (int y = y0; y < y0 + n; ++y)
    for (int x = x0; x < x0 + n; ++x) {
      const long double dx = x - (x0 + a), dy = y - (y0 + b);
      // Strictly smaller: pixels exactly on the ellipse stay unpainted, and the fill has to agree
      // on every pixel of the box.
      const bool inside = (dx * b) * (dx * b) + (dy * a) * (dy * a) < (a * b) * (a * b);
      painted += inside;
      mismatches += inside != (img.At(x, y) == 255);
    }
  EXPECT_EQ(mismatches, 0);
  // Guards the reference itself: the painted area must come within 1 % of the ellipse's, so two
  // equally empty results would not pass.
  EXPECT_NEAR(painted, M_PI * a * b, 0.01 * M_PI * a * b);
}

// ---- Through the classic crop ----

TEST(CoverInCrop, HolesArePaintedInTheCroppedPage) {
  testkit::PageSpec spec = croptest::SheetSpec(210, 297, 3, 200, 8, testkit::Content::Blank);
  for (double p : {108.5, 188.5}) spec.holes.push_back({{12, p}, 6});
  const testkit::Page page = testkit::GeneratePage(spec);
  const Image image = croptest::FromPage(page);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  // The same page is cropped without and with flag value 2, so the dark holes of the first run
  // prove that the second run had something to paint.
  for (uint32_t flags : {0u, 2u}) {
    KEZT_CRP_S_CRPALL2 param = croptest::GoodCropAll2(lut.data());
    param.base.dwFuncFlag = flags;
    KEZT_S_IMAGEINFO_EX in = image.Record(), out{};
    KEZT_CRP_S_DUAL_LAYOUT layout{};
    int tab = 0;
    ASSERT_EQ(KeztCrp_CropAll2(&in, &param, &out, &layout, nullptr, &tab), 0);
    const uint8_t* pixels = Val(out.pImageData);
    // The truth's centres in the output frame: along the sheet's top and left sides.
    const cv::Point2d tl = page.truth.corners[0], tr = page.truth.corners[1], bl = page.truth.corners[3];
    // Unit vectors along the sheet's top and left sides. The crop straightens the sheet, so
    // projecting a centre's offset from the top-left corner onto them gives its output column and
    // row, whatever the skew.
    const cv::Point2d ux = (tr - tl) / cv::norm(tr - tl), uy = (bl - tl) / cv::norm(bl - tl);
    for (const cv::Point2d& c : page.truth.hole_centers) {
      const int u = static_cast<int>(lround((c - tl).dot(ux))), v = static_cast<int>(lround((c - tl).dot(uy)));
      // Keeps the 7 x 7 window inside the output. At 200 dpi the hole's radius is about 23.6 px,
      // so the window sees nothing of its rim.
      ASSERT_TRUE(u >= 3 && v >= 3 && u < Val(out.nWidth) - 3 && v < Val(out.nHeight) - 3);
      int darkest = 255;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
          darkest = std::min<int>(darkest, pixels[static_cast<size_t>(v + dy) * Val(out.nBytesPerLine) + u + dx]);
      if (flags == 2) {
        EXPECT_GE(darkest, 200) << "hole at " << c;
      } else {
        EXPECT_LT(darkest, 64) << "the hole shows without the flag";
      }
    }
    // Each crop hands its pixel buffer to the caller, who releases it with free; pixels points
    // into it and ends with it.
    free(Val(out.pImageData));
  }
}

}  // namespace
