// The side search on test-kit pages and its building blocks.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/doc_pos.h"
#include "KeztCrp/edge_points.h"
#include "KeztCrp/side_fitting.h"
#include "side_search_support.h"

namespace {

using namespace keztcrp;
using croptest::AnalysisPage;

// One point of the sweep. The skew is in degrees with the test kit's sign, which is the opposite
// of the cropper's.
struct SkewSweepCase {
  double skew;
  int dpi;
  int depth;
  bool text;
  bool inverted;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing case, in place of a
// dump of the struct's bytes.
void PrintTo(const SkewSweepCase& c, std::ostream* os) {
  *os << c.skew << " deg " << c.dpi << " dpi " << c.depth << " bit" << (c.text ? " text" : " blank")
      << (c.inverted ? " inverted" : "");
}

class SkewSweep : public ::testing::TestWithParam<SkewSweepCase> {};

TEST_P(SkewSweep, FindsFourSidesAndTheSkew) {
  const SkewSweepCase c = GetParam();
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(
      148, 210, c.skew, c.dpi, c.depth, c.text ? testkit::Content::Text : testkit::Content::Blank));
  AnalysisPage a(page, c.inverted);
  _STRTLINE lines[4];
  double skew = 0;
  // Starting at -1 shows whether the search wrote a count at all.
  int nSL = -1;
  ASSERT_EQ(a.DocPos(lines, &skew, &nSL), 0);
  EXPECT_EQ(nSL, 4);
  const double truthRad = croptest::CropperSkew(page.truth);
  const double errorDeg = (skew - truthRad) * 180.0 / 3.141592654;
  EXPECT_LE(fabs(errorDeg), 0.1) << "skew error " << errorDeg << " degrees";
  double corners[4][2];
  croptest::RectCorners(lines, corners);
  const double halfLong = std::max(page.truth.document_size.width, page.truth.document_size.height) / 2.0;
  // A permitted 0.1 degree error swings a corner by half the long side times its tangent. For 210
  // mm at 200 dpi that is about 827 * 0.00175 = 1.4 pixels, so the tolerance is about 3.4. An
  // unskewed page gets just the fixed 2 pixels.
  const double tolerance = 2.0 + (c.skew == 0 ? 0.0 : halfLong * tan(0.1 * M_PI / 180.0));
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i][0] - page.truth.corners[i].x, dy = corners[i][1] - page.truth.corners[i].y;
    EXPECT_LE(hypot(dx, dy), tolerance) << "corner " << i << " off by (" << dx << ", " << dy << ")";
  }
}

std::vector<SkewSweepCase> SweepCases() {
  const double skews[] = {-15, -10, -5, -3, -1, -0.5, 0, 0.5, 1, 3, 5, 10, 15};
  std::vector<SkewSweepCase> cases;
  // The counter runs on across both resolutions, and its low bits choose depth, content and
  // inversion, so the mix repeats every 8 cases. As there are 13 skews, an odd number, a skew that
  // had one depth at 200 dpi gets the other at 300. For example, -0.5 is case 5 at 200 dpi (24
  // bit, text, inverted) and case 18 at 300 dpi (8 bit, blank, not inverted).
  int i = 0;
  for (int dpi : {200, 300})
    for (double s : skews) {
      cases.push_back(SkewSweepCase{s, dpi, i % 2 ? 24 : 8, (i / 2) % 2 == 0, (i / 4) % 2 == 1});
      ++i;
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, SkewSweep, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SkewSweepCase>& info) {
                           const SkewSweepCase& c = info.param;
                           // Test names may hold only letters, digits and underscores, so the sign
                           // becomes a word and the skew is given in tenths: -0.5 becomes minus5
                           // and 5 becomes plus50.
                           std::string n = std::string(c.skew < 0 ? "minus" : "plus") +
                                           std::to_string(static_cast<int>(fabs(c.skew) * 10)) + "_" +
                                           std::to_string(c.dpi) + (c.depth == 24 ? "_colour" : "_gray") +
                                           (c.text ? "_text" : "_blank") + (c.inverted ? "_inverted" : "");
                           return n;
                         });

}  // namespace

namespace {

// Sizes are in millimetres and the skew in degrees. The name is used unchanged as the test's name,
// so it must be unique and free of spaces and dashes.
struct LongCase {
  const char* name;
  double width, height, skew;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class LongSides : public ::testing::TestWithParam<LongCase> {};

// Sides longer than 254 mm collect more than 127 votes: all four still come
// from edges.
TEST_P(LongSides, AllFourFromEdges) {
  const LongCase c = GetParam();
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(c.width, c.height, c.skew, 200, 8));
  AnalysisPage a(page);
  _STRTLINE lines[4];
  double skew = 0;
  int nSL = -1;
  ASSERT_EQ(a.DocPos(lines, &skew, &nSL), 0);
  EXPECT_EQ(nSL, 4);
  // The reported skew has the opposite sign: a sheet generated at 3 degrees must come back as
  // about -3.
  EXPECT_NEAR(skew * 180.0 / 3.141592654, -c.skew, 0.1);
  // The 7 pixel limit below leaves room for the longest sheet, where a 0.1 degree error over half
  // of 420 mm at 200 dpi already moves a corner by about 2.9 pixels.
  double corners[4][2];
  croptest::RectCorners(lines, corners);
  for (int i = 0; i < 4; ++i)
    EXPECT_LE(hypot(corners[i][0] - page.truth.corners[i].x, corners[i][1] - page.truth.corners[i].y), 7.0) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongSides,
                         ::testing::Values(LongCase{"a4_portrait", 210, 297, 0}, LongCase{"a4_portrait_3", 210, 297, 3},
                                           LongCase{"a4_landscape", 297, 210, 0},
                                           LongCase{"a4_landscape_3", 297, 210, 3}, LongCase{"legal", 216, 356, 0},
                                           LongCase{"legal_3", 216, 356, 3}, LongCase{"a3", 297, 420, 0},
                                           LongCase{"a3_3", 297, 420, 3}),
                         [](const ::testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

// A sheet much larger than the scan area, placed so that only some sides are seen.
testkit::Page PartlySeen(double width, double height, double offsetX, double offsetY, double skew) {
  testkit::PageSpec spec = croptest::SheetSpec(width, height, skew, 200, 8, testkit::Content::Blank);
  // The scan area is fixed at 100 mm square, and the offset is counted from its centre. A 400 mm
  // sheet moved by 180 has its left side at 50 + 180 - 200 = 30 mm.
  spec.canvas_width_mm = 100;
  spec.canvas_height_mm = 100;
  spec.offset_x_mm = offsetX;
  spec.offset_y_mm = offsetY;
  return testkit::GeneratePage(spec);
}

TEST(DocPos, OneVerticalSideGetsAParallelThenAPerpendicularPair) {
  // A 400 mm sheet whose left side lies 30 mm into a 100 mm scan area.
  const testkit::Page page = PartlySeen(400, 400, 180, 0, 0);
  AnalysisPage a(page);
  _STRTLINE lines[4];
  double skew = 0;
  int nSL = -1;
  ASSERT_EQ(a.DocPos(lines, &skew, &nSL), 0);
  EXPECT_EQ(nSL, 1);
  ASSERT_TRUE(lines[0].bVertical);
  // At 200 dpi a millimetre is 7.874 pixels, so 50 mm rounds to 394. The distance has to be a
  // whole number because the placed line is compared exactly.
  const double D = static_cast<int>(50 * gd1mm + 0.5);
  ASSERT_TRUE(lines[1].bVertical);
  EXPECT_DOUBLE_EQ(lines[1].dX, lines[0].dX + D) << "50 mm inside, not 50 mm out on the backing";
  // The perpendicular line is stored twice, so the array is full although the count names just the
  // one side that was seen.
  EXPECT_EQ(memcmp(&lines[2], &lines[3], sizeof lines[2]), 0);
  EXPECT_EQ(lines[2].dSlope, 0);
  EXPECT_NEAR(lines[0].dX, page.truth.corners[0].x, 2);

  // The same view tilted by 2 degrees is refused: a single slanted side is not enough here to
  // build the rest from.
  const testkit::Page tilted = PartlySeen(400, 400, 180, 0, 2);
  AnalysisPage b(tilted);
  EXPECT_EQ(b.DocPos(lines, &skew, &nSL), kNoDocument);
}

TEST(DocPos, TwoOppositeSidesGetOnePerpendicularLine) {
  // Wider than the scan area: only the top and bottom sides are seen.
  const testkit::Page page = PartlySeen(300, 60, 0, 0, 0);
  AnalysisPage a(page);
  _STRTLINE lines[4];
  double skew = 0;
  int nSL = -1;
  ASSERT_EQ(a.DocPos(lines, &skew, &nSL), 0);
  EXPECT_EQ(nSL, 2);
  // The count covers the two sides seen, while the added line fills both remaining slots. These
  // slots therefore do not follow the left, bottom, right, top order.
  EXPECT_EQ(memcmp(&lines[2], &lines[3], sizeof lines[2]), 0);
  EXPECT_TRUE(lines[2].bVertical);
}

TEST(DocPos, BlankBackingOrWeakEdgesFindNothing) {
  testkit::PageSpec spec = croptest::SheetSpec(10, 10, 0, 200, 8, testkit::Content::Blank);
  spec.canvas_width_mm = spec.canvas_height_mm = 80;
  // Paper in the colour of the backing leaves no contrast, so no edge can be found.
  spec.document_color = spec.background_color;
  const testkit::Page blank = testkit::GeneratePage(spec);
  AnalysisPage a(blank);
  _STRTLINE lines[4];
  double skew = 0;
  // This odd value separates two ways of finding nothing: without edges the count is left alone,
  // while with too few points the fitting runs and sets it to 0, as the second half checks.
  int nSL = 77;
  EXPECT_EQ(a.DocPos(lines, &skew, &nSL), kNoDocument);
  EXPECT_EQ(nSL, 77) << "the fitting never ran";

  // A 14 mm square gives at most 7 points to a side.
  spec.width_mm = spec.height_mm = 14;
  spec.document_color = {230, 230, 230};
  const testkit::Page small = testkit::GeneratePage(spec);
  AnalysisPage b(small);
  std::list<tagPOINT> pts;
  EXPECT_EQ(b.DocPos(lines, &skew, &nSL, &pts), kNoDocument);
  EXPECT_FALSE(pts.empty());
  EXPECT_EQ(nSL, 0);
}

TEST(SideFitting, TenVotesMakeALineNineDoNot) {
  // No page is analysed here, so the test sets the pixels per millimetre that the fitting reads
  // from this global.
  gd1mm = 200 / 25.4;
  std::list<tagPOINT> none, column;
  // Nine points stand in one column at x = 40, from y = 20 to 140. The tenth, at 155, is added
  // only after the first fit has failed.
  for (int i = 0; i < 9; ++i) column.push_back({40, 20 + 15 * i});
  _STRTLINE lines[4];
  double skew = 0;
  EXPECT_EQ(GetSLs(400, &column, &none, lines, &skew), 0);
  column.push_back({40, 20 + 15 * 9});
  ASSERT_EQ(GetSLs(400, &column, &none, lines, &skew), 1);
  EXPECT_TRUE(lines[0].bVertical);
  EXPECT_EQ(lines[0].dX, 40);
  EXPECT_EQ(skew, 0);
  _HOUGHRSLT r;
  // The garbage fill proves that the call clears the whole record: the last flag must be 0 even
  // though only one line is passed.
  memset(&r, 0xAB, sizeof r);
  SetHoughRslt(lines, nullptr, nullptr, nullptr, 1, &r);
  EXPECT_EQ(r.pSL, lines);
  EXPECT_EQ(r.nSL, 1);
  EXPECT_EQ(r.flags[3], 0);
}

TEST(SideFitting, SkewOfOneLine) {
  double skew = 0;
  _STRTLINE l{};
  l.dSlope = tan(0.1);
  GetDskwAngle(l, &skew);
  EXPECT_NEAR(skew, -0.1, 1e-12);
  // Steep lines are measured from the vertical. An angle of 1.5 radians lies 0.0708 short of a
  // right angle, and that remainder is the skew, with the sign of the slope. Flat lines give their
  // own angle with the sign turned.
  l.dSlope = tan(1.5);
  GetDskwAngle(l, &skew);
  EXPECT_NEAR(skew, 1.570796327 - 1.5, 1e-9);
  l.dSlope = tan(-1.5);
  GetDskwAngle(l, &skew);
  EXPECT_NEAR(skew, -1.570796327 + 1.5, 1e-9);
}

TEST(DocPos, FlatbedFrameSearchFollowsTheFrameVectors) {
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(60, 80, 0, 200, 8, testkit::Content::Blank));
  AnalysisPage a(page);
  _STRTLINE lines[4];
  double skew = 0;
  int nSL = 0;
  // A value the search would not produce on this page shows whether the four frame globals were
  // written.
  gnFrameL = gnFrameR = gnFrameT = gnFrameB = 12345;
  gbFBFrameSearch = 0;
  a.DocPos(lines, &skew, &nSL);
  EXPECT_EQ(gnFrameL, 12345);
  EXPECT_EQ(gnFrameB, 12345);
  gbFBFrameSearch = 1;
  gdblGrayZone = 5.0;
  a.DocPos(lines, &skew, &nSL);
  // At 200 dpi the whole part of 7.874 is 7, and halving it gives a margin of 3 pixels. The
  // expected values are recomputed from the vectors that the last search left behind, so nothing
  // may run another search in between.
  const int margin = static_cast<int>(gd1mm) >> 1;
  EXPECT_EQ(gnFrameL, GetFrameL(gvecFrameL, margin));
  EXPECT_EQ(gnFrameR, GetFrameR(gvecFrameR, margin));
  EXPECT_EQ(gnFrameT, GetFrameT(gvecFrameT, margin));
  EXPECT_EQ(gnFrameB, GetFrameB(gvecFrameB, margin));
  EXPECT_NE(gnFrameL, 12345);
  // The switch is global and would carry over into later tests. The checks above are all EXPECT,
  // so a failing one still lets the test get here.
  gbFBFrameSearch = 0;
}

}  // namespace
