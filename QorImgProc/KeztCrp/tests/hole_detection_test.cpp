// Hole patterns on hand-made lists, and the detection on test-kit pages.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/duplex_sides.h"
#include "KeztCrp/geometry.h"
#include "KeztCrp/hole_detection.h"
#include "KeztCrp/hole_patterns.h"
#include "side_search_support.h"
#include "testkit/back_side.h"

namespace {

using namespace keztcrp;
using croptest::AnalysisPage;

// Pixels per millimetre at 200 dpi, about 7.87. The hand-made lists are spaced with it and
// ExamPHPttn gets the same value, so pitches given in millimetres are measured in millimetres
// again.
constexpr double kD1mm = 200 / 25.4;

// Holes down a vertical side at the given pitches (mm), all `width` mm wide.
HoleList Holes(std::vector<double> pitches, double width, double height = -1) {
  // N pitches give N + 1 holes, so an empty pitch list yields a single hole. Later tests use
  // Holes({}, w) for exactly that.
  HoleList list;
  // Centres are y-up: an image row r is stored as -r, so going down the side makes y more
  // negative.
  double y = -100;
  for (size_t i = 0; i <= pitches.size(); ++i) {
    _PHLID h;
    h.ptCenter = {100, static_cast<int64_t>(llround(y))};
    h.dWidth = width;
    // A negative height, the default, means as high as wide.
    h.dHeight = height < 0 ? width : height;
    // All four corners fall on the centre, which leaves an empty box. Tests that depend on the box
    // set the corners themselves.
    for (tagPOINT& c : h.ptCorner) c = h.ptCenter;
    list.push_back(h);
    // The running y stays unrounded and each centre is rounded on its own, so rounding errors do
    // not add up: 80 mm is 629.92 px, giving centres at -100, -730 and -1360.
    if (i < pitches.size()) y -= pitches[i] * kD1mm;
  }
  return list;
}

// Takes the list by value, because ExamPHPttn removes the rejected holes in place. The caller's
// list stays intact and can be examined again under other settings.
size_t Kept(HoleList holes, int kind = 0, int horizontal = 0) {
  ExamPHPttn(&holes, 0, horizontal, kD1mm, kind);
  return holes.size();
}

TEST(HolePatterns, TableByHoleCount) {
  // The size clustering depends on this global, so the table sets it rather than relying on what
  // an earlier test left.
  gbLowReso = 0;
  for (int kind : {0, 1, 2}) {
    EXPECT_EQ(Kept(Holes({80}, 6), kind), 2u) << kind;
    EXPECT_EQ(Kept(Holes({90}, 6), kind), 0u) << kind;
  }
  EXPECT_EQ(Kept(Holes({108, 108}, 6)), 3u);
  HoleList three = Holes({80, 80}, 6);
  // Read before the call, since the pattern search reorders and shortens the list. The centres
  // -100, -730, -1360 sort to -1360, -730, -100; without the first, -730 leads, which is this one.
  const int64_t second = std::next(three.begin())->ptCenter.y;
  ExamPHPttn(&three, 0, 0, kD1mm, 0);
  ASSERT_EQ(three.size(), 2u) << "the pair search keeps the second and third";
  // Sorted ascending along the side (y-up: the lowest first), the first one
  // is dropped: the original second and first remain.
  EXPECT_EQ(three.front().ptCenter.y, second);
  // Four holes at equal 80 mm pitches, small enough for the four-hole size test; the next case
  // uses larger ones to take the other route to the same count.
  EXPECT_EQ(Kept(Holes({80, 80, 80}, 5.5)), 4u);
  // 7 mm fails the four-hole size test: the sub-groups' pairs keep all four.
  EXPECT_EQ(Kept(Holes({80, 80, 80}, 7)), 4u);
  EXPECT_EQ(Kept(Holes({80, 80, 80}, 7), 1), 4u);
  EXPECT_EQ(Kept(Holes({21, 70, 21}, 3)), 4u) << "no size test";
  EXPECT_EQ(Kept(Holes({21, 70, 21}, 11)), 4u);
  EXPECT_EQ(Kept(Holes({35, 35, 35, 35}, 6)), 5u);
  EXPECT_EQ(Kept(Holes({15, 15, 15, 15}, 10)), 0u) << "sizes beyond 9.2 mm and no pair 65-85 mm apart";
  EXPECT_EQ(Kept(Holes({10, 10, 50, 10, 10}, 6)), 6u) << "two triples of the same pitch";
  EXPECT_EQ(Kept(Holes(std::vector<double>(7, 9), 6)), 8u) << "one size cluster of 8, kept whole";
  EXPECT_EQ(Kept(Holes(std::vector<double>(128, 9), 6)), 0u) << "129 candidates";
}

TEST(HolePatterns, LowResolutionWidensTheSizeClusters) {
  HoleList holes = Holes(std::vector<double>(7, 9), 6);
  // The fifth hole becomes 8.3 wide against 6 for the other seven.
  std::next(holes.begin(), 4)->dWidth = 8.3;  // 2.3 mm off the first: its own cluster at 2.0
  gbLowReso = 0;
  EXPECT_EQ(Kept(holes), 7u) << "the cluster of 7 stays, the odd hole alone is dropped";
  gbLowReso = 1;
  // Same list as above, unchanged because Kept works on a copy; the setting alone brings the odd
  // hole back into the cluster.
  EXPECT_EQ(Kept(holes), 8u);
  // Put back for the tests that follow, as the flag outlives this one.
  gbLowReso = 0;
}

TEST(HolePatterns, AdjustCarriesHolesToTheWorkingImage) {
  HoleList holes = Holes({80}, 6);
  const _PHLID before = holes.front();
  // The centre line starts at the same x as the centre, so both must land on the same column after
  // the move.
  holes.front().slCenter = VerticalLine(100);
  // A scale of 0.25 means lengths are divided by it, and the offsets apply after that, in
  // full-size pixels: x 100 becomes 400 - 10 = 390, y -100 becomes -400 + 20 = -380, and the width
  // 6 becomes 24.
  AdjustPHLid(&holes, 0.25, 10, -20);
  EXPECT_EQ(holes.front().ptCenter.x, before.ptCenter.x * 4 - 10);
  EXPECT_EQ(holes.front().ptCenter.y, before.ptCenter.y * 4 + 20);
  EXPECT_EQ(holes.front().slCenter.dX, before.ptCenter.x * 4 - 10);
  EXPECT_DOUBLE_EQ(holes.front().dWidth, 24.0);
}

// One punch layout and the number of holes the pattern detection must return; 0 stands for a
// layout that must be rejected as a whole.
struct DetectCase {
  const char* name;
  testkit::Side side;
  std::vector<double> positions;  // along the side, mm from its start
  double diameter;
  size_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of a byte dump.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// Holes 12 mm inside one side of a sheet.
testkit::PageSpec HoleSheet(const DetectCase& c, double skew, int dpi, int depth) {
  // For holes along the top the sheet is turned, so the 297 mm side carries the pattern in both
  // orientations and the same positions stay centred.
  const bool landscape = c.side == testkit::Side::Top;
  testkit::PageSpec spec = croptest::SheetSpec(landscape ? 297 : 210, landscape ? 210 : 297, skew, dpi, depth,
                                              testkit::Content::Blank);
  for (double p : c.positions)
    spec.holes.push_back({landscape ? cv::Point2d(p, 12) : cv::Point2d(12, p), c.diameter});
  return spec;
}

class Detect : public ::testing::TestWithParam<std::tuple<DetectCase, int>> {
 protected:
  // gbInv is global and would otherwise carry over into the next case.
  void TearDown() override { gbInv = 0; }
};

TEST_P(Detect, FindsThePunchPattern) {
  const DetectCase c = std::get<0>(GetParam());
  const int variant = std::get<1>(GetParam());
  // The variants change skew, resolution and depth together: 0 is straight, 200 dpi, gray; 1 is 3
  // degrees, 200 dpi, 24 bit; 2 is -3 degrees, 300 dpi, gray.
  const double skew = variant == 0 ? 0 : variant == 1 ? 3 : -3;
  const int dpi = variant == 2 ? 300 : 200;
  const int depth = variant == 1 ? 24 : 8;
  const testkit::Page page = testkit::GeneratePage(HoleSheet(c, skew, dpi, depth));
  AnalysisPage a(page);
  _STRTLINE lines[4];
  // The side search has to run first: it fills the four lines that the hole detection takes as
  // input.
  ASSERT_EQ(a.Sides(lines), 0);
  HoleList holes;
  ASSERT_EQ(DetectPHs(&a.img(), lines, a.ave(), a.grad(), a.len(), &holes, 0, true, 0, 0), 0);
  ASSERT_EQ(holes.size(), c.expected);
  for (const _PHLID& h : holes) {
    double best = 1e9;
    // The truth is in image coordinates with y down, the detected centres are y-up, hence the
    // negated y.
    for (const cv::Point2d& t : page.truth.hole_centers) best = std::min(best, hypot(h.ptCenter.x - t.x, -h.ptCenter.y - t.y));
    EXPECT_LE(best, gd1mm) << "centre within 1 mm";
  }
}

const DetectCase kDetectCases[] = {
    {"two_6mm_at_80_left", testkit::Side::Left, {108.5, 188.5}, 6, 2},
    {"two_6mm_at_80_top", testkit::Side::Top, {108.5, 188.5}, 6, 2},
    {"three_at_108", testkit::Side::Left, {40.5, 148.5, 256.5}, 6, 3},
    {"four_5_5mm_at_80", testkit::Side::Left, {28.5, 108.5, 188.5, 268.5}, 5.5, 4},
    {"four_at_21_70_21", testkit::Side::Left, {92.5, 113.5, 183.5, 204.5}, 6, 4},
    {"two_at_90", testkit::Side::Left, {103.5, 193.5}, 6, 0},
    {"single", testkit::Side::Left, {148.5}, 6, 0},
};

// Seven layouts times three variants give 21 tests. The suffixes in the name generator restate the
// variant choice made in the test body, so the two must be changed together.
INSTANTIATE_TEST_SUITE_P(Pages, Detect, ::testing::Combine(::testing::ValuesIn(kDetectCases), ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<DetectCase, int>>& info) {
                           const int v = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (v == 0 ? "_gray200_0" : v == 1 ? "_colour200_3" : "_gray300_minus3");
                         });

TEST(Detect, SingleHoleIsAFreeHole) {
  // The sheet that yields no holes in the pattern detection; the free-hole search has to list its
  // hole nevertheless.
  const DetectCase c{"single", testkit::Side::Left, {148.5}, 6, 1};
  const testkit::Page page = testkit::GeneratePage(HoleSheet(c, 0, 200, 8));
  AnalysisPage a(page);
  _STRTLINE lines[4];
  ASSERT_EQ(a.Sides(lines), 0);
  HoleList holes;
  DetectFreePHs(&a.img(), lines, a.ave(), a.grad(), a.len(), &holes);
  EXPECT_EQ(holes.size(), 1u);
}

TEST(Detect, HolesOnTwoSidesAndACornerHoleOnce) {
  testkit::PageSpec spec = croptest::SheetSpec(210, 297, 0, 200, 8, testkit::Content::Blank);
  // In order: the left pair (108.5 and 188.5), the top pair (65 and 145), the corner hole, and its
  // partner 80 mm down the left side. The check below relies on this order, as it treats the first
  // four as the two pairs.
  spec.holes = {{{12, 108.5}, 6}, {{12, 188.5}, 6}, {{65, 12}, 6}, {{145, 12}, 6}, {{12, 12}, 6}, {{12, 92}, 6}};
  const testkit::Page page = testkit::GeneratePage(spec);
  AnalysisPage a(page);
  _STRTLINE lines[4];
  ASSERT_EQ(a.Sides(lines), 0);
  HoleList holes;
  DetectPHs(&a.img(), lines, a.ave(), a.grad(), a.len(), &holes, 0, true, 0, 0);
  // The left side's 80-mm pair and the corner hole with its 80-mm partner on
  // the left; the top side's pair with the same corner hole: listed once.
  const size_t trueHoles = page.truth.hole_centers.size();
  for (size_t i = 0; i < trueHoles; ++i) {
    const cv::Point2d& t = page.truth.hole_centers[i];
    int found = 0;
    // Counts the detections within 1 mm of this true hole; more than one would mean that the same
    // hole was listed for two sides.
    for (const _PHLID& h : holes) found += hypot(h.ptCenter.x - t.x, -h.ptCenter.y - t.y) <= gd1mm;
    EXPECT_LE(found, 1) << t;
    if (i < 4) {
      EXPECT_EQ(found, 1) << "both sides' pairs are found: " << t;
    }
  }
  // Four rather than six: the corner hole and its partner may be found or not, but never twice.
  EXPECT_GE(holes.size(), 4u);
}

// Screening and merging on hand-made holes.
TEST(HoleScreening, NearCentresMergeTheLargerBoxWinning) {
  // 24 and 25 px lie on either side of the merge distance.
  for (int apart : {24, 25}) {
    HoleList merged = Holes({}, 6);
    _PHLID& first = merged.front();
    // Corners 0 and 2 are diagonal, so this box measures 10 by 10, against 20 by 20 for the other
    // hole.
    first.ptCorner[2] = {first.ptCenter.x + 10, first.ptCenter.y - 10};
    HoleList group = Holes({}, 6);
    _PHLID& other = group.front();
    other.ptCenter.y -= apart;
    other.ptCorner[0] = other.ptCenter;
    other.ptCorner[2] = {other.ptCenter.x + 20, other.ptCenter.y - 20};
    MergeNearHoles(&merged, group);
    ASSERT_EQ(merged.size(), apart == 24 ? 1u : 2u) << apart;
    if (apart == 24) {
      EXPECT_EQ(merged.front().ptCenter.y, other.ptCenter.y) << "the larger box wins";
    }
  }
}

TEST(HoleScreening, SizeOutlierBeyondWholePixelsPerMillimetre) {
  gd1mm = 300 / 25.4;  // 11 whole pixels per millimetre
  // Widths 6, 6, 6 and 6 + w: the mean of the rounded widths is
  // (18 + 6 + w) / 4 in whole numbers.
  for (int w : {14, 15}) {
    HoleList holes = Holes({80, 80, 80}, 6);
    // For w = 14 the width is 20 and the mean 38 / 4 = 9, a distance of 11, which is kept. For w =
    // 15 it is 21 against 39 / 4 = 9, a distance of 12, and the hole goes.
    holes.back().dWidth = 6 + w;
    // The pointer to member selects the size that is compared.
    DropSizeOutliers(&holes, 1, &_PHLID::dWidth);
    const int mean = (24 + w) / 4;
    const bool kept = abs(6 + w - mean) <= 11;
    EXPECT_EQ(holes.size(), kept ? 4u : 3u) << w;
  }
  HoleList one = Holes({}, 30);
  DropSizeOutliers(&one, 1, &_PHLID::dWidth);
  EXPECT_EQ(one.size(), 1u) << "a single hole is never removed";
}

TEST(HoleScreening, FirstShiftedLineWithoutCandidatesLeavesTheList) {
  croptest::Image blank(300, 300, 8, 200, 230);
  std::vector<uint32_t> ave(500), smooth(500);
  std::vector<int32_t> grad(500), smoothGrad(500);
  _PHCLUE2 clue;
  // The clue borrows these buffers, so the vectors must outlive the call; nLen has to match their
  // length.
  clue.puAve = ave.data();
  clue.pnGrad = grad.data();
  clue.nLen = 500;
  clue.puSmooth = smooth.data();
  clue.pnSmoothGrad = smoothGrad.data();
  clue.nMinPHSize = 20;
  clue.nMaxPHSize = 100;
  // Left, bottom, right, top, each 10 px inside the 300 px page; with y up, -290 is the bottom.
  const _STRTLINE sides[4] = {VerticalLine(10), SlopedLine(0, -290), VerticalLine(290), SlopedLine(0, -10)};
  HoleList io = Holes({80}, 6);
  const HoleList before = io;
  int shift = 40;
  // Shift and list are both in-out. On a blank page the call must report failure and leave the two
  // as they came in.
  EXPECT_FALSE(TestCrrPHGrp(&blank.hx5, sides, kLeft, clue, 1, &shift, &io, 0, true, 0, 0));
  EXPECT_EQ(shift, 40);
  ASSERT_EQ(io.size(), before.size());
  EXPECT_EQ(io.front().ptCenter.y, before.front().ptCenter.y);
}

// Duplex choice with a back made by the test kit.
class DuplexHoles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The gaps between front and back are globals. They are filled without a source and marked as
    // loaded, so each duplex test starts from the same values.
    LoadDupGaps(nullptr, &gnShdwAGapX, &gnShdwAGapY, &gnShdwBGapX, &gnShdwBGapY);
    gbLoadGaps = 1;
  }
};

TEST_F(DuplexHoles, FreeHoleWithoutCounterpartIsDropped) {
  croptest::Image front(400, 400, 8, 200, 230), back(400, 400, 8, 200, 230);
  HoleList frontFree = Holes({}, 6), frontHoles, backFree, backHoles;
  CheckFreePHs(1, &back.hx5, &backFree, &backHoles, &frontFree);
  EXPECT_TRUE(frontFree.empty());
  // A counterpart at the mirrored place (width - x) within 3 mm keeps it.
  frontFree = Holes({}, 6);
  backFree = Holes({}, 6);
  // The mirrored place of x = 100 on the 400 px wide back is 300; the counterpart sits at 310,
  // about 1.3 mm off at 200 dpi.
  backFree.front().ptCenter.x = 400 - frontFree.front().ptCenter.x + 10;
  CheckFreePHs(1, &back.hx5, &backFree, &backHoles, &frontFree);
  EXPECT_EQ(frontFree.size(), 1u);
}

// A sheet with a hole through it and a dark dot printed on the front only:
// the back, made from the sheet without the dot, confirms the hole alone.
TEST_F(DuplexHoles, TestKitBackConfirmsOnlyHolesThroughTheSheet) {
  testkit::PageSpec sheet = croptest::SheetSpec(210, 297, 0, 200, 8, testkit::Content::Blank);
  sheet.holes = {{{12, 148.5}, 6}};
  testkit::PageSpec withDot = sheet;
  // The dot is drawn as one more hole, so on the front it looks like the real one. It is added to
  // the copy, and the sheet the back is made from lacks it.
  withDot.holes.push_back({{12, 60}, 6});
  const testkit::Page frontPage = testkit::GeneratePage(withDot);
  const testkit::Page backPage = testkit::MakeBackSide(testkit::GeneratePage(sheet), 6, 4, 8);
  AnalysisPage front(frontPage), back(backPage);
  _STRTLINE frontLines[4], backLines[4];
  ASSERT_EQ(front.Sides(frontLines), 0);
  ASSERT_EQ(back.Sides(backLines), 0);
  HoleList frontFree, backFree;
  DetectFreePHs(&front.img(), frontLines, front.ave(), front.grad(), front.len(), &frontFree);
  DetectFreePHs(&back.img(), backLines, back.ave(), back.grad(), back.len(), &backFree);
  ASSERT_EQ(frontFree.size(), 2u);
  ASSERT_EQ(backFree.size(), 1u);
  HoleList frontHoles, backHoles;
  GetBestPHs(&front.img(), &frontFree, &frontHoles, &back.img(), &backFree, &backHoles);
  ASSERT_EQ(frontFree.size(), 1u) << "the dot has no counterpart behind it";
  // The real hole was specified before the dot, so it comes first in the truth.
  const cv::Point2d hole = frontPage.truth.hole_centers.front();
  EXPECT_LE(hypot(frontFree.front().ptCenter.x - hole.x, -frontFree.front().ptCenter.y - hole.y), gd1mm);
  EXPECT_EQ(backFree.size(), 1u) << "the back's hole is matched by the front's";
}

TEST_F(DuplexHoles, PatternHoleWhoseMirroredPlaceIsWhiteIsDropped) {
  croptest::Image front(400, 400, 8, 200, 230), back(400, 400, 8, 200, 230);
  HoleList frontHoles = Holes({}, 6);
  _PHLID& h = frontHoles.front();
  h.ptCorner[0] = {90, -90}, h.ptCorner[1] = {90, -110}, h.ptCorner[2] = {110, -110}, h.ptCorner[3] = {110, -90};
  // Saved because the call below may change the list it is given.
  HoleList kept = frontHoles;
  HoleList frontFree, backFree, backHoles;
  GetBestPHs(&front.hx5, &frontFree, &frontHoles, &back.hx5, &backFree, &backHoles);
  EXPECT_TRUE(frontFree.empty()) << "white paper behind it";
  // A dark place behind it (the hole seen from the back) keeps it.
  for (int y = 90; y <= 110; ++y)
    for (int x = 290; x <= 310; ++x) back.At(x, y) = 8;
  HoleList again = kept;
  frontFree.clear();
  GetBestPHs(&front.hx5, &frontFree, &again, &back.hx5, &backFree, &backHoles);
  // The confirmed pattern hole turns up in the free list, which was empty before the call. Its
  // box, columns 90 to 110, mirrors to 290 to 310, the area just darkened.
  EXPECT_EQ(frontFree.size(), 1u);
}

TEST_F(DuplexHoles, TwoListChoiceWithAnEmptyBackEmptiesTheFront) {
  croptest::Image front(400, 400, 8, 200, 230), back(400, 400, 8, 200, 230);
  HoleList frontHoles = Holes({80}, 6), backHoles;
  GetBestPHs(&front.hx5, &frontHoles, &back.hx5, &backHoles);
  EXPECT_TRUE(frontHoles.empty());
}

}  // namespace
