// Profile fixtures of the edge search, the solid test and the frame edges.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <list>
#include <vector>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/edge_points.h"
#include "KeztCrp/side_fitting.h"
#include "KeztCrp/tone_tables.h"
#include "KeztCrp/virtual_sides.h"
#include "crop_test_support.h"
#include "testkit/simd_levels.h"

namespace {

using namespace keztcrp;

using croptest::kPaper;
// Feeds made-up profiles and small images to the edge search and pins the positions it returns. A
// profile holds a gray level times 256 at each position; GetGrad turns it into differences, and
// GetEdge reads profile and gradient together. GetEdgeH and GetEdgeV take an image instead and
// also add to the global gvecFrame lists, so tests clear those lists first. Gray zone, thresholds
// and tone table are globals as well and must be set before a search runs. The last tests compare
// gradients and line profiles with a plain position-by-position formula at two SIMD levels.
constexpr uint32_t kBacking = 8 * 256;

// GoogleTest runs SetUp before each test on a new fixture object, so a test may change
// gdblGrayZone or the thresholds and leave them changed without disturbing the next Profiles test.
class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // At 200 dots per inch this is about 7.87 pixels a millimetre, which puts the 10 mm limit
    // tested below at 78.7 pixels.
    gd1mm = 200 / 25.4;
    gbInv = 0;
    gdblGrayZone = 1.0;
    gbFBFrameSearch = 0;
    SetSearchThresholds();
  }
  // A gray profile: backing, with paper over [from, to).
  static std::vector<uint32_t> Profile(int len, std::initializer_list<std::pair<int, int>> paper) {
    std::vector<uint32_t> ave(len, kBacking);
    for (auto [from, to] : paper)
      for (int i = from; i < to; ++i) ave[i] = kPaper;
    return ave;
  }
  // For gray profiles alone: the flag 0 makes the vector's size the profile length. The result has
  // two zero entries more than the profile.
  static std::vector<int> Grad(const std::vector<uint32_t>& ave) {
    std::vector<int> g(ave.size() + 2, 0);
    GetGrad(ave.data(), static_cast<int>(ave.size()), 0, g.data());
    return g;
  }
};

// The output tells the kind of peak: 1 for a maximum, 0 for a minimum. Both positions of the
// plateau 9, 9 count as a peak, while the high value at index 0, with no neighbour before it, does
// not.
TEST_F(Profiles, PeakOnAPlateauAndAtTheStart) {
  const int grad[] = {0, 5, 9, 9, 3, 0, 0};
  int max = -1;
  EXPECT_TRUE(IsPeak(grad, 2, &max));
  EXPECT_EQ(max, 1);
  EXPECT_TRUE(IsPeak(grad, 3, &max)) << "compared with the value beyond the plateau";
  const int start[] = {9, 3, 0, 0};
  EXPECT_FALSE(IsPeak(start, 0, &max));
  const int dip[] = {0, -4, -9, -2, 0};
  EXPECT_TRUE(IsPeak(dip, 2, &max));
  EXPECT_EQ(max, 0);
}

// An end is the outermost position within the grey zone that shows the backing, or -1 if there is
// none. With a zone of 1.0 the paper at position 0 leaves no start; with 3.0 the search moves in
// to 1, and from the other side to 48.
TEST_F(Profiles, BothEndsWithAOnePixelGreyZone) {
  std::vector<uint32_t> ave = Profile(50, {{0, 1}, {10, 40}});
  int start = 0, end = 0;
  GetBothEnds(ave.data(), 50, 0, &start, &end, 0);
  EXPECT_EQ(start, -1) << "only position 0 may show the backing";
  EXPECT_EQ(end, 49);
  ave[49] = kPaper;
  GetBothEnds(ave.data(), 50, 0, &start, &end, 0);
  EXPECT_EQ(end, -1);
  gdblGrayZone = 3.0;
  GetBothEnds(ave.data(), 50, 0, &start, &end, 0);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 48);
}

TEST_F(Profiles, PhantomEdgeInsideTheGreyZone) {
  gdblGrayZone = 10.0;
  const std::vector<uint32_t> ave = Profile(100, {{0, 2}});
  EXPECT_TRUE(IsPhantomEdge(ave.data(), 100, 6, 0));
  EXPECT_FALSE(IsPhantomEdge(ave.data(), 100, 3, 0)) << "closer than 4 pixels to the end";
  EXPECT_FALSE(IsPhantomEdge(ave.data(), 100, 12, 0)) << "beyond the grey zone";
  EXPECT_FALSE(IsPhantomEdge(nullptr, 100, 6, 0));
}

// The bright line is 3 pixels wide and 7 pixels of backing part it from the paper. The central
// difference is equally strong at 59 and 60, and again at 199 and 200; the expected edges are the
// outer position of each pair.
TEST_F(Profiles, ThinBrightLineBesideTheBackingIsSkipped) {
  const std::vector<uint32_t> ave = Profile(300, {{50, 53}, {60, 200}});
  const std::vector<int> grad = Grad(ave);
  std::list<int> edges;
  GetEdge(grad.data(), 300, 0, 299, &edges, ave.data(), 0);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges.front(), 59);
  EXPECT_EQ(edges.back(), 200) << "the right edge is the first backing position";
}

TEST_F(Profiles, EdgesCloserThanTenMillimetresGiveNothing) {
  const std::vector<uint32_t> narrow = Profile(300, {{60, 60 + 70}});  // 70 px < 78 px
  std::list<int> edges;
  GetEdge(Grad(narrow).data(), 300, 0, 299, &edges, narrow.data(), 0);
  EXPECT_TRUE(edges.empty());
  // 82 pixels is just over the 78.7 of 10 mm, so the same layout now yields both edges.
  const std::vector<uint32_t> wide = Profile(300, {{60, 60 + 82}});
  GetEdge(Grad(wide).data(), 300, 0, 299, &edges, wide.data(), 0);
  EXPECT_EQ(edges.size(), 2u);
}

// An end of -1 stands for one that was not found, and the search then looks for the opposite edge
// alone. The paper's left edge at 249 is 350 pixels from the last position 599, well over the
// inch; a right edge at 150 is too near to position 0, one at 350 is not.
TEST_F(Profiles, MissingEndSearchesOneSideOnly) {
  // Without an end the edge must lie more than an inch (200 px) from it.
  const std::vector<uint32_t> ave = Profile(600, {{250, 600}});
  std::list<int> edges;
  GetEdge(Grad(ave).data(), 600, 0, -1, &edges, ave.data(), 0);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges.front(), 249);
  // Emptied so that the edge found above cannot be counted in the next expectation.
  edges.clear();
  const std::vector<uint32_t> near = Profile(400, {{0, 150}});
  GetEdge(Grad(near).data(), 400, -1, 399, &edges, near.data(), 0);
  EXPECT_TRUE(edges.empty()) << "within an inch of the missing start";
  const std::vector<uint32_t> right = Profile(400, {{0, 350}});
  GetEdge(Grad(right).data(), 400, -1, 399, &edges, right.data(), 0);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges.front(), 350);
}

TEST_F(Profiles, ColourRowsKeepTheOutermostCandidates) {
  croptest::Image img(400, 31, 24, 200, 8);
  // Each channel has its own paper range. The left candidates are 47, 49 and 51 and the right ones
  // 350, 352 and 348, so the outermost pair, 47 and 352, comes from two different channels.
  const int from[3] = {48, 50, 52}, to[3] = {349, 351, 347};
  for (int y = 0; y < 31; ++y)
    for (int c = 0; c < 3; ++c)
      for (int x = from[c]; x <= to[c]; ++x) img.At(x, y, c) = 230;
  const std::vector<uint8_t> identity = croptest::ToneBlock();
  MakeLUT4InvXf(3, identity.data());
  std::vector<uint32_t> ave(3 * 500);
  std::vector<int> grad(3 * 500);
  std::list<tagPOINT> pts;
  int noLeft = -1, noRight = -1;
  gvecFrameL.clear();
  gvecFrameR.clear();
  GetEdgeH(&img.hx5, ave.data(), grad.data(), &pts, &noLeft, &noRight);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts.front().x, 47);
  // The point carries the middle row of the 31 that were averaged.
  EXPECT_EQ(pts.front().y, 15);
  EXPECT_EQ(pts.back().x, 352);
  EXPECT_EQ(noLeft, 0);
  EXPECT_EQ(noRight, 0);
}

TEST_F(Profiles, RelaxedThresholdReplacesTheRowStart) {
  croptest::Image img(400, 31, 8, 200, 8);
  for (int y = 0; y < 31; ++y)
    for (int x = 100; x < 300; ++x) img.At(x, y) = 230;
  const std::vector<uint8_t> identity = croptest::ToneBlock();
  MakeLUT4InvXf(3, identity.data());
  std::vector<uint32_t> ave(500);
  std::vector<int> grad(500);
  std::list<tagPOINT> pts;
  int noLeft, noRight;
  // Set before the retry thresholds and the search, which depend on it: under the relaxed
  // thresholds a zone of 3.4 moves the row start from 0 to 3, while the row end stays at 399.
  gdblGrayZone = 3.4;
  SetRetryThresholds();
  // The lists are global and a search adds to them, so the size of 1 and the entries at index 0
  // hold only when they start empty.
  gvecFrameL.clear();
  gvecFrameR.clear();
  GetEdgeH(&img.hx5, ave.data(), grad.data(), &pts, &noLeft, &noRight);
  ASSERT_EQ(gvecFrameL.size(), 1u);
  EXPECT_EQ(gvecFrameL[0].x, 3);
  EXPECT_EQ(gvecFrameR[0].x, 399);
  std::list<tagPOINT> cols;
  gvecFrameT.clear();
  gvecFrameB.clear();
  GetEdgeV(&img.hx5, ave.data(), grad.data(), &cols, &noLeft, &noRight);
  ASSERT_FALSE(gvecFrameT.empty());
  EXPECT_EQ(gvecFrameT[0].y, 0) << "columns keep their own start";
  // The thresholds are global, so the relaxed ones are taken back for code that runs later without
  // this fixture.
  SetSearchThresholds();
}

TEST_F(Profiles, SolidTest) {
  std::vector<uint32_t> uniform(200, kBacking);
  std::vector<int> grad = Grad(uniform);
  EXPECT_TRUE(IsSolid(uniform.data(), grad.data(), 0, 200, 10, 190));
  // Eight pixels of paper inside the tested range 10 to 190 are enough to make it not solid.
  std::vector<uint32_t> doc = Profile(200, {{100, 108}});
  grad = Grad(doc);
  EXPECT_FALSE(IsSolid(doc.data(), grad.data(), 0, 200, 10, 190));
  EXPECT_TRUE(IsSolid(doc.data(), grad.data(), 0, 200, 50, 50)) << "an empty range";
}

// The arguments are angles in radians, not slopes: 0.1 and -1.47 lie 1.57 apart, about a quarter
// turn, as do 0.5 and -1.07, while 0.1 and 0.12 are almost parallel.
TEST_F(Profiles, Orthogonality) {
  EXPECT_TRUE(IsOrthogonal(0.1, -1.47));
  EXPECT_FALSE(IsOrthogonal(0.1, 0.12));
  EXPECT_TRUE(IsOrthogonal(0.5, -1.07));
}

// An x of -1 marks an entry without an edge and is passed over. With no entry left the results are
// -1 and the largest 32-bit integer, values that exclude no position on their side.
TEST_F(Profiles, FrameEdgesWithoutValidEntries) {
  const std::vector<tagPOINT> none = {{-1, 10}, {-1, 20}};
  EXPECT_EQ(GetFrameL(none, 3), -1);
  EXPECT_EQ(GetFrameR(none, 3), 0x7FFFFFFF);
  EXPECT_EQ(GetFrameL({}, 3), -1);
  // The valid positions are 5, 7 and 6. The left frame edge is the largest plus the margin, 7 + 3
  // = 10; the right one is the smallest less the margin, 5 - 3 = 2.
  const std::vector<tagPOINT> some = {{5, 1}, {7, 2}, {-1, 3}, {6, 4}};
  EXPECT_EQ(GetFrameL(some, 3), 10);
  EXPECT_EQ(GetFrameR(some, 3), 2);
}

TEST_F(Profiles, LineOutsideTheAllowedAreaSamplesNothing) {
  croptest::Image img(100, 80, 8, 200, 8);
  // The filler 4242 shows that a line off the image leaves the buffer untouched.
  std::vector<uint32_t> ave(200, 4242);
  _STRTLINE line{};
  line.dIntercept = 10;  // row -10: above the image
  int from = 0, to = 99;
  GetAveOnSL(&img.hx5, line, 3, &from, &to, ave.data());
  EXPECT_EQ(from, -1);
  EXPECT_EQ(to, -1);
  for (uint32_t v : ave) ASSERT_EQ(v, 4242u);
  line.dIntercept = -40;
  // The ends are given in reverse and come back in rising order, drawn in by one pixel at each
  // side because a 3 x 3 box must fit inside the 100 columns.
  from = 99, to = 0;
  GetAveOnSL(&img.hx5, line, 3, &from, &to, ave.data());
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 98);
}

// A colour profile's gradient: one plane per channel, the difference of the
// positions either side, 0 at both ends; at each level, with lengths that
// leave every vector tail.
class ProfilesAtLevel : public testkit::AtSimdLevelOf<Profiles> {};

TEST_P(ProfilesAtLevel, ColourGradientPlanes) {
  {
    // Lengths 1 and 2 consist of end positions alone, so their gradient is all zero; length 3 has
    // a single inner position.
    for (int len : {1, 2, 3, 4, 5, 9, 10, 11, 17, 18, 19, 33, 3508}) {
      std::vector<uint32_t> ave(3 * len);
      for (size_t i = 0; i < ave.size(); ++i) ave[i] = static_cast<uint32_t>((i * 2654435761u) >> 12) & 0xFFFF;
      std::vector<int> grad(3 * len, 77);
      GetGrad(ave.data(), len, 1, grad.data());
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < len; ++i) {
          // The profile is interleaved by channel but the gradient is planar, hence the index (i +
          // 1) * 3 + c on one side and c * len + i on the other.
          const int want = i == 0 || i == len - 1
                               ? 0
                               : static_cast<int>(ave[(i + 1) * 3 + c]) - static_cast<int>(ave[(i - 1) * 3 + c]);
          ASSERT_EQ(grad[c * len + i], want) << "length " << len << " channel " << c << " position " << i;
        }
    }
  }
}

// A gradient over part of a profile: GetGrad's entries inside the range
// (clipped to the profile) and at both ends, every other entry untouched.
TEST_P(ProfilesAtLevel, GradientBetweenTwoPositions) {
  // Positions run from 0 to 40. The list has ranges that overrun either end, the full range, a
  // single position, and {5, 4}, which is empty and leaves just the two end entries written.
  const int ranges[][2] = {{-3, 2}, {0, 40}, {1, 1}, {5, 4}, {7, 29}, {20, 40}, {39, 60}};
  const int len = 41;
  for (int bColor : {0, 1}) {
    const int ch = bColor ? 3 : 1;
    std::vector<uint32_t> ave(ch * len);
    for (size_t i = 0; i < ave.size(); ++i) ave[i] = static_cast<uint32_t>((i * 2654435761u) >> 12) & 0xFFFF;
    std::vector<int> full(ch * len, 77);
    GetGrad(ave.data(), len, bColor, full.data());
    for (const auto& range : ranges) {
      std::vector<int> part(ch * len, 77);
      GetGradBetween(ave.data(), len, bColor, range[0], range[1], part.data());
      for (int c = 0; c < ch; ++c)
        for (int i = 0; i < len; ++i) {
          const bool written = i == 0 || i == len - 1 || (i >= range[0] && i <= range[1]);
          ASSERT_EQ(part[c * len + i], written ? full[c * len + i] : 77)
              << "channels " << ch << " range " << range[0] << ".." << range[1] << " position " << i;
        }
    }
  }
}

// The profile along a line is the 3 x 3 box at each position it passes,
// whichever way it runs and however often its other coordinate steps (at
// each level: the boxes come from their sums in vector lanes).
TEST_P(ProfilesAtLevel, LineProfileIsTheBoxAtEachPosition) {
  // The tone table is global and overwritten below, so a copy is kept and put back at the end.
  const std::vector<uint8_t> saved(gbyLUT4InvXf, gbyLUT4InvXf + 256);
  for (int bits : {24, 8, -24, -8}) {  // negative: through an identity tone table
    // Must be read before the next line drops the sign that carries it.
    const bool identity = bits < 0;
    bits = abs(bits);
    croptest::Image img(120, 90, bits, 200);
    uint32_t seed = 12345;
    for (uint8_t& v : img.pixels) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<uint8_t>(seed >> 16);
    }
    // The factor 7 is odd, so the second table maps the 256 levels to 256 different ones. Boxes
    // taken without the table would then differ from the expected ones.
    for (int i = 0; i < 256; ++i) gbyLUT4InvXf[i] = static_cast<uint8_t>(identity ? i : (i * 7 + 3) & 0xFF);
    _STRTLINE vertical{};
    vertical.bVertical = 1;
    vertical.dX = 37.4;
    const _STRTLINE lines[] = {{0.0, -45.0, 0, 0.0},  {0.13, -60.2, 0, 0.0}, {-0.9, -10.0, 0, 0.0},
                               {3.5, -250.0, 0, 0.0}, {-7.0, 300.0, 0, 0.0}, vertical};
    const int ch = bits / 8;
    for (const _STRTLINE& line : lines) {
      // Longer than either side of the image. Positions outside the sampled run stay 0 in both
      // buffers, so comparing them whole also catches writes beyond the run.
      std::vector<uint32_t> ave(200 * ch, 0), want(200 * ch, 0);
      int from = 0, to = 199;
      GetAveOnSL(&img.hx5, line, 3, &from, &to, ave.data());
      ASSERT_NE(from, -1) << "slope " << line.dSlope;
      for (int p = from; p <= to; ++p) {
        // A line with a slope up to 1 in magnitude is walked by column, a steeper or vertical one
        // by row; the profile index p is that coordinate.
        const bool flat = !line.bVertical && fabs(line.dSlope) <= 1.0;
        // Lines keep y as the negated row, so a steep line's column is (-p - intercept) / slope.
        // For slope 3.5, intercept -250 and p = 0 this is 71.43, and adding 0.5 and cutting gives
        // 71.
        const int col = flat ? p : static_cast<int>(trunc((line.bVertical ? line.dX : (-p - line.dIntercept) / line.dSlope) + 0.5));
        // The cut goes toward zero while the value is negative: intercept -45 gives -44.5, then
        // -44, so row 44. The sampling has to follow this exact form, since rounding to the
        // nearest row would give 45.
        const int row = flat ? static_cast<int>(-trunc(line.dSlope * p + line.dIntercept + 0.5)) : p;
        BoxAverage(&img.hx5, col, row, 1, 3, want.data() + p * ch);
      }
      EXPECT_EQ(ave, want) << bits << " bits, slope " << line.dSlope << " vertical " << line.bVertical;
    }
  }
  std::copy(saved.begin(), saved.end(), gbyLUT4InvXf);
}

// The walk takes a line's other coordinate, and its boxes, a run at a time
// where it stays put: on many lines, steep and flat, either sign, with
// slopes and intercepts that put positions on the half-pixel edges, every
// sampled box and the run sampled are still those of the position-by-
// position formula.
TEST_P(ProfilesAtLevel, LineProfileFollowsTheFormulaOnManyLines) {
  croptest::Image img(260, 240, 24, 200);
  uint32_t seed = 99;
  for (uint8_t& v : img.pixels) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<uint8_t>(seed >> 16);
  }
  const std::vector<uint8_t> saved(gbyLUT4InvXf, gbyLUT4InvXf + 256);
  const int len = 300;
  for (int trial = 0; trial < 400; ++trial) {
    // Half the lines, steep and flat, through a tone table that is not the identity.
    for (int i = 0; i < 256; ++i) gbyLUT4InvXf[i] = static_cast<uint8_t>(trial % 4 >= 2 ? (i * 7 + 3) & 0xFF : i);
    seed = seed * 1103515245u + 12345u;
    const double r1 = static_cast<double>(seed >> 8) / (1 << 24);
    seed = seed * 1103515245u + 12345u;
    const double r2 = static_cast<double>(seed >> 8) / (1 << 24);
    _STRTLINE line{};
    const bool flatSlope = trial % 2 == 0;
    // Slopes of whole and half pixels per step among them, which put many
    // positions exactly on a rounding edge.
    // Nearly level ones too, whose runs are longer than the walk's first look ahead.
    const double slope = trial % 8 < 2 ? 1.0 / (1 + trial % 5) : trial % 8 == 2 ? (r1 * 2 - 1) / 32 : r1 * 2 - 1;
    if (flatSlope) {
      line.dSlope = slope;
      line.dIntercept = -(r2 * 200 + 20) + (trial % 4 == 0 ? 0.5 : 0);
    } else {
      // The reciprocal turns the slope into a steep one, and 0.01 stands in for 0 to avoid a
      // division by zero.
      line.dSlope = 1.0 / (slope == 0 ? 0.01 : slope);
      // Solved for the column at row 0, this starts the line between columns 30 and 230, shifted
      // by 0.5 / slope in every fourth trial.
      line.dIntercept = -line.dSlope * (r2 * 200 + 30) - (trial % 4 == 1 ? 0.5 : 0);
    }
    // Taken from the finished line, not from flatSlope: trial 25 is built as a steep line but has
    // slope 1, which is walked by column.
    const bool flat = fabs(line.dSlope) <= 1.0;
    // Every fifth line with 5 x 5 boxes, which take the general box sum.
    const int size = trial % 5 == 4 ? 5 : 3, half = size / 2;
    std::vector<uint32_t> ave(len * 3, 0), want(len * 3, 0);
    // Every third trial passes the ends in reverse; the expected run is in rising order all the
    // same.
    int from = trial % 3 == 0 ? len - 1 : 0, to = trial % 3 == 0 ? 0 : len - 1;
    GetAveOnSL(&img.hx5, line, size, &from, &to, ave.data());
    int wantFrom = -1, wantTo = -1;
    for (int p = 0; p < len; ++p) {
      const double other = flat ? -trunc(line.dSlope * p + line.dIntercept + 0.5)
                                : trunc((-p - line.dIntercept) / line.dSlope + 0.5);
      const double col = flat ? p : other, row = flat ? other : p;
      // The whole box must lie inside the 260 x 240 image, so a 5 x 5 box keeps its centre two
      // pixels from each border.
      const bool inside = col >= half && col <= 259 - half && row >= half && row <= 239 - half;
      if (!inside) {
        // Before the run starts, positions outside are skipped; after it has started, the first
        // one outside ends it. A line that misses the image leaves both expected ends at -1.
        if (wantFrom == -1) continue;
        wantTo = p - 1;
        break;
      }
      if (wantFrom == -1) wantFrom = p;
      wantTo = p;
      BoxAverage(&img.hx5, static_cast<int>(col), static_cast<int>(row), half, size, want.data() + p * 3);
    }
    ASSERT_EQ(from, wantFrom) << "trial " << trial;
    ASSERT_EQ(to, wantTo) << "trial " << trial;
    ASSERT_EQ(ave, want) << "trial " << trial << " slope " << line.dSlope << " intercept " << line.dIntercept;
  }
  std::copy(saved.begin(), saved.end(), gbyLUT4InvXf);
}

// The TEST_P bodies above run once for each level listed here and would not run without an
// instantiation.
INSTANTIATE_TEST_SUITE_P(Levels, ProfilesAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

}  // namespace
