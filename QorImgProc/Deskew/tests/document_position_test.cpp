#include "Deskew/document_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Deskew/analysis_image.h"
#include "Deskew/image_buffers.h"
#include "Deskew/line_geometry.h"
#include "Deskew/sincos_tables.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

using deskew_test::kPi;
using deskew_test::kBlock;

struct Position {
  int result = -1;
  _LINE lines[4];
  double angle = 99;
  int count = -1;
  EdgeList edges[4];
};

Position Locate(const I3ipImageInfo* img, EXT_CROP_INFO ext = kBlock) {
  Position p;
  for (_LINE& l : p.lines) l = _LINE{true, 0, 0, 0};
  const int diagonal = GetDiagonalLength(img);
  std::vector<unsigned> profile(diagonal + 2);
  std::vector<int> gradient(diagonal + 2);
  p.result = GetDocumentPosition(img, profile.data(), gradient.data(), diagonal, p.lines, &p.angle, &p.count, ext,
                                 p.edges);
  return p;
}

testkit::PageSpec A5(double skew) {
  testkit::PageSpec spec = deskew_test::DarkSheet(200, skew);
  spec.width_mm = 148;
  spec.height_mm = 210;
  spec.canvas_width_mm = 230;
  spec.canvas_height_mm = 270;
  return spec;
}

class DocumentPosition : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateSinCosTable(), 0);
    gpastmode = 0;
  }
  void TearDown() override { gpastmode = 0; }
};

TEST_F(DocumentPosition, FourSidesAndTheSkewAtEveryAngle) {
  double worst = 0, sum = 0;
  for (int skew = -15; skew <= 15; ++skew) {
    const testkit::Page page = testkit::GeneratePage(A5(skew));
    OwnedImage img = deskew_test::Analysed(page);
    const Position p = Locate(img.get());
    ASSERT_EQ(p.result, 0) << skew;
    EXPECT_EQ(p.count, 4) << skew;
    const double errorDeg = fabs(p.angle * 180 / kPi + skew);  // the angle turns the sheet back
    EXPECT_LE(errorDeg, 0.3) << "skew " << skew << " angle " << p.angle * 180 / kPi;
    worst = std::max(worst, errorDeg);
    sum += errorDeg;
    // The corners of the sorted sides lie on the sheet's corners.
    _LINE sides[4];
    std::copy(p.lines, p.lines + 4, sides);
    SortLines(sides);
    const int pairs[4][2] = {{kTop, kLeft}, {kTop, kRight}, {kBottom, kRight}, {kBottom, kLeft}};
    for (int i = 0; i < 4; ++i) {
      tagPOINT v;
      GetVertex(sides[pairs[i][0]], sides[pairs[i][1]], &v);
      EXPECT_LE(std::hypot(v.x - page.truth.corners[i].x, -v.y - page.truth.corners[i].y), 8.0)  // 1 mm
          << "corner " << i << " skew " << skew;
    }
  }
  RecordProperty("worst_skew_error_deg", std::to_string(worst));
  RecordProperty("mean_skew_error_deg", std::to_string(sum / 31));
}

// Skews between the Hough step's 0.2-degree cells.
TEST_F(DocumentPosition, SkewsOffTheAngleGrid) {
  double worst = 0, sum = 0;
  int n = 0;
  for (double skew = -14.93; skew < 15; skew += 1.37, ++n) {
    OwnedImage img = deskew_test::Analysed(testkit::GeneratePage(A5(skew)));
    const Position p = Locate(img.get());
    ASSERT_EQ(p.result, 0) << skew;
    EXPECT_EQ(p.count, 4) << skew;
    const double errorDeg = fabs(p.angle * 180 / kPi + skew);
    EXPECT_LE(errorDeg, 0.3) << "skew " << skew;
    worst = std::max(worst, errorDeg);
    sum += errorDeg;
  }
  RecordProperty("worst_skew_error_deg", std::to_string(worst));
  RecordProperty("mean_skew_error_deg", std::to_string(sum / n));
}

TEST_F(DocumentPosition, EdgePointsAreCopiedWithTheMarkMinusOne) {
  OwnedImage img = deskew_test::Analysed(testkit::GeneratePage(A5(3)));
  const Position p = Locate(img.get());
  ASSERT_EQ(p.result, 0);
  for (int side = 0; side < 4; ++side) {
    EXPECT_GT(p.edges[side].size(), 50u) << side;
    for (const _EDGE& e : p.edges[side]) ASSERT_EQ(e.nFlag, -1);
  }
}

// A sheet only 12 grey levels above the backing: too faint for the first
// attempt's threshold; the second attempt's threshold (0 on the subtracted
// backing) finds it.
TEST_F(DocumentPosition, FaintSheetNeedsTheSecondAttempt) {
  testkit::PageSpec spec = A5(4);
  spec.document_color = {37, 37, 37};
  OwnedImage img = deskew_test::Analysed(testkit::GeneratePage(spec));
  const Position retried = Locate(img.get());
  EXPECT_EQ(retried.result, 0);
  EXPECT_EQ(retried.count, 4);
  EXPECT_NEAR(retried.angle * 180 / kPi, -4, 0.3);
  for (int mode : {1, 2}) {
    gpastmode = mode;
    EXPECT_EQ(Locate(img.get()).result, 54) << "gpastmode " << mode;
  }
}

TEST_F(DocumentPosition, NothingOnThePageIs54) {
  OwnedImage dark(400, 500, 8, 200, 0);
  EXPECT_EQ(Locate(dark.get()).result, 54);
}

// A sheet off the top and the bottom: two sides and virtual ones. The second
// attempt's refinement needs top and bottom points, finds none, and the
// first attempt's result comes back. The page is analysed as it is (a sheet
// covering the reference rows leaves nothing after the background is
// subtracted), on a backing dark enough to pass for an analysis image's.
TEST_F(DocumentPosition, FailedRefinementPutsTheFirstAttemptBack) {
  testkit::PageSpec spec = A5(0);
  spec.canvas_height_mm = 180;
  spec.background_color = {8, 8, 8};
  const testkit::Page page = testkit::GeneratePage(spec);
  OwnedImage img = deskew_test::FromPage(page);
  const Position p = Locate(img.get());
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.count, 2);
  EXPECT_TRUE(p.lines[0].bVertical);
  EXPECT_TRUE(p.lines[1].bVertical);
  EXPECT_FALSE(p.lines[2].bVertical);  // the horizontal probe through the middle
  EXPECT_DOUBLE_EQ(p.lines[2].dIntercept, -(static_cast<double>(img.info.height) - 1) / 2.0);
  gpastmode = 2;  // a second attempt that keeps nothing
  EXPECT_EQ(Locate(img.get()).result, 54);
  gpastmode = 1;  // one attempt: its virtual sides stand
  const Position once = Locate(img.get());
  EXPECT_EQ(once.result, 0);
  EXPECT_EQ(once.count, 2);
}

// An unskewed A5 sheet moved right and down by the offsets, and its position.
struct Shifted {
  testkit::Page page;
  OwnedImage img;
  Position p;
};

Shifted LocateShifted(double dxMm, double dyMm) {
  testkit::PageSpec spec = A5(0);
  spec.offset_x_mm = dxMm;
  spec.offset_y_mm = dyMm;
  Shifted s{testkit::GeneratePage(spec), {}, {}};
  s.img = deskew_test::Analysed(s.page);
  s.p = Locate(s.img.get());
  return s;
}

// A sheet off the right border: three sides, one virtual, refined on the
// second attempt to the end of the top and bottom points.
TEST_F(DocumentPosition, SheetOffOneSide) {
  const Shifted s = LocateShifted(60, 0);
  const testkit::Page& page = s.page;
  const OwnedImage& img = s.img;
  const Position& p = s.p;
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.count, 4);
  ASSERT_TRUE(p.lines[3].bVertical);
  EXPECT_GT(p.lines[3].dX, img.info.width - 1 - testkit::MmToPx(2.5, 200));
  EXPECT_NEAR(p.angle, 0, 1e-9);

  EXT_CROP_INFO bottomReference = kBlock;
  bottomReference.bBottomReference = true;  // no second attempt
  const Position once = Locate(&img.info, bottomReference);
  ASSERT_EQ(once.result, 0);
  EXPECT_EQ(once.count, 3);
  EXPECT_NEAR(once.lines[3].dX, page.truth.corners[0].x + 0.5 + testkit::MmToPx(50, 200), 2.0);
}

// Off the right and the bottom: two sides found, one virtual side parallel
// to each 50 mm inside the sheet. Nothing lies below the sheet for the
// refinement, so the first attempt's result stands.
TEST_F(DocumentPosition, SheetOffTwoAdjacentSides) {
  const Shifted s = LocateShifted(60, 50);
  const testkit::Page& page = s.page;
  const Position& p = s.p;
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.count, 2);
  const double left = page.truth.corners[0].x + 0.5, top = page.truth.corners[0].y + 0.5;
  const double d = testkit::MmToPx(50, 200);
  for (int i : {0, 1}) {
    const _LINE& found = p.lines[i];
    const _LINE& parallel = p.lines[i + 2];
    ASSERT_EQ(found.bVertical, parallel.bVertical) << i;
    if (found.bVertical) {
      EXPECT_NEAR(found.dX, left, 1.0);
      EXPECT_NEAR(parallel.dX, left + d, 1.0);
    } else {
      EXPECT_NEAR(-found.dIntercept, top, 1.0);
      EXPECT_NEAR(-parallel.dIntercept, top + d, 1.0);
    }
  }
}

TEST_F(DocumentPosition, TopAndBottomOnly) {
  OwnedImage img = deskew_test::Analysed(testkit::GeneratePage(A5(2)));
  EXT_CROP_INFO ext = kBlock;
  ext.bTopBottomOnly = true;
  const Position p = Locate(img.get(), ext);
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.count, 2);
  EXPECT_TRUE(p.edges[kLeft].empty());
  EXPECT_TRUE(p.edges[kRight].empty());
  EXPECT_FALSE(p.lines[0].bVertical);
  EXPECT_FALSE(p.lines[1].bVertical);
  EXPECT_TRUE(p.lines[2].bVertical);  // no virtual sides
  EXPECT_NEAR(p.angle * 180 / kPi, -2, 0.3);
}

TEST_F(DocumentPosition, RetryThreshold) {
  int threshold = -1;
  OwnedImage framedSource(100, 50, 8, 200, 90);
  I3ipImageInfo framed;
  ASSERT_EQ(ModifyImageForAnalysis(framedSource.get(), false, false, &framed), 0);
  ASSERT_EQ(CalcThresholdForRetry(&framed, &threshold), 0);
  EXPECT_EQ(threshold, 0);  // the first nine rows are the zero frame
  FreeMem(framed.data);

  OwnedImage narrow(17, 20, 8, 200, 10);  // one 9 x 9 block
  ASSERT_EQ(CalcThresholdForRetry(narrow.get(), &threshold), 0);
  EXPECT_EQ(threshold, 16);
  OwnedImage shallow(100, 8, 8, 200, 10);  // no nine rows
  ASSERT_EQ(CalcThresholdForRetry(shallow.get(), &threshold), 0);
  EXPECT_EQ(threshold, 16);

  // Two blocks of 10: mean 20 and spread sqrt(200) with n - 1 = 1.
  OwnedImage two(18, 20, 8, 200, 10);
  ASSERT_EQ(CalcThresholdForRetry(two.get(), &threshold), 0);
  EXPECT_EQ(threshold, 77);
  OwnedImage three(27, 9, 8, 200, 10);  // 10, 10, 10: mean 15, spread sqrt(75 / 2)
  ASSERT_EQ(CalcThresholdForRetry(three.get(), &threshold), 0);
  EXPECT_EQ(threshold, 40);
}

PointList PointListOf(std::initializer_list<std::pair<int, int>> xy) {
  PointList l;
  for (auto [x, y] : xy) l.push_back(tagPOINT{x, y});
  return l;
}

std::vector<int64_t> Xs(const PointList& l) {
  std::vector<int64_t> v;
  for (const tagPOINT& p : l) v.push_back(p.x);
  return v;
}

TEST_F(DocumentPosition, RemovingStrayTopAndBottomPoints) {
  PointList near = PointListOf({{0, 100}, {16, 108}, {32, 109}, {48, 92}, {64, 91}});
  RemoveEdgesByDistanceFromLine(near, _LINE{false, 0, 0, -100}, 2);
  EXPECT_EQ(Xs(near), (std::vector<int64_t>{0, 16, 48}));

  PointList spaced = PointListOf({{0, 0}, {20, 0}, {25, 0}, {30, 0}, {45, 0}});
  RemoveEdgesByOtherEdges(spaced, 2);
  EXPECT_EQ(Xs(spaced), (std::vector<int64_t>{20, 25}));
  PointList one = PointListOf({{5, 0}});
  RemoveEdgesByOtherEdges(one, 2);
  EXPECT_EQ(one.size(), 1u);
}

TEST_F(DocumentPosition, EnhancedVirtualLinesMoveTheSteepSidesToThePointEnds) {
  PointList lists[4];
  lists[kTop] = PointListOf({{250, 100}, {266, 101}, {850, 100}});
  lists[kBottom] = PointListOf({{260, 900}, {276, 899}, {292, 700}, {308, 900}, {840, 900}});
  for (int x = 282; x < 850; x += 16) lists[kTop].insert(std::prev(lists[kTop].end()), tagPOINT{x, 100});
  for (int x = 324; x < 840; x += 16) lists[kBottom].insert(std::prev(lists[kBottom].end()), tagPOINT{x, 900});
  _LINE lines[4] = {{true, 300, 0, 0}, {false, 0, 0, -100}, {false, 0, 0, -900}, {true, 700, 0, 0}};
  int count = 3, countOut = 3;
  ASSERT_EQ(GetEnhancedVirtualLines(lines, lists, 8, count, &countOut), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(countOut, 4);
  EXPECT_EQ(lines[0].dX, 250);
  EXPECT_EQ(lines[3].dX, 850);
  for (const tagPOINT& b : lists[kBottom]) EXPECT_EQ(b.y >= 899, true) << "the point at row 700 went";

  // A sloped steep side goes through the end point lying farther out.
  _LINE sloped[4] = {{false, 0, 20, -6000}, {false, 0, 0, -100}, {false, 0, 0, -900}, {true, 700, 0, 0}};
  ASSERT_EQ(GetEnhancedVirtualLines(sloped, lists, 8, count, &countOut), 0);
  // Through (250, 100): -100 = 20 * 250 + b; through (260, 900) it would meet row 100 at 300.
  EXPECT_DOUBLE_EQ(sloped[0].dIntercept, -100 - 20 * 250.0);

  _LINE threeFlat[4] = {{false, 0, 0, -100}, {false, 0, 0, -900}, {false, 0, 0.1, -500}, {true, 700, 0, 0}};
  EXPECT_EQ(GetEnhancedVirtualLines(threeFlat, lists, 8, count, &countOut), 54);
  lists[kTop].clear();
  EXPECT_EQ(GetEnhancedVirtualLines(lines, lists, 8, count, &countOut), 54);
}

}  // namespace
}  // namespace deskew
