#include "Deskew/virtual_sides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Deskew/edge_search.h"
#include "Deskew/line_geometry.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

using deskew_test::kPi;
using deskew_test::kBlock;
using deskew_test::kDpi;

using deskew_test::Mm;

using deskew_test::Vertical;
using deskew_test::Row;

// A 1200 x 1400 analysis image with a paper polygon of 235. The backing is
// 8: analysis images have their backing subtracted or framed in zeros, and a
// sampled line starts against the cleared profile entry before it, so a
// backing of 16 levels or more would read as an edge there.
OwnedImage Page(const std::vector<cv::Point>& paper) {
  OwnedImage img(1200, 1400, 8, kDpi, 8);
  cv::Mat m = deskew_test::AsMat(img.info);
  cv::fillConvexPoly(m, paper, cv::Scalar(235));
  return img;
}

OwnedImage Box(int x0, int y0, int x1, int y1) { return Page({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

struct FixedBuffers {
  std::vector<unsigned> profile = std::vector<unsigned>(2000);
  std::vector<int> gradient = std::vector<int>(2000);
  int n = 1845;  // the diagonal of 1200 x 1400
};

bool Virtual(OwnedImage& img, _LINE* lines, int count, EXT_CROP_INFO ext = kBlock) {
  FixedBuffers b;
  return SetVirtualLines(img.get(), lines, count, b.profile.data(), b.gradient.data(), b.n, ext);
}

TEST(VirtualSides, SamplingAlongLines) {
  OwnedImage img = Box(300, 200, 900, 1100);
  std::vector<unsigned> profile(2000, 7);
  _LINE l = Vertical(500);
  int start = 1300, end = -40;  // either order
  GetAverageAlongLine(img.get(), l, 3, &start, &end, profile.data());
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 1300);
  EXPECT_EQ(profile[0], 7u);      // outside the run: untouched
  EXPECT_EQ(profile[500], 235u * 256);
  EXPECT_EQ(profile[50], 8u * 256);

  _LINE border = Vertical(0.4);  // column 0: no 3 x 3 neighbourhood
  start = 0, end = 1399;
  GetAverageAlongLine(img.get(), border, 3, &start, &end, profile.data());
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);

  // Leaves the image through the bottom: the run ends at the last row inside.
  _LINE slope{false, 0, -1.0, 600};  // row = x - 600
  start = 0, end = 1199;
  GetAverageAlongLine(img.get(), slope, 3, &start, &end, profile.data());
  EXPECT_EQ(start, 601);
  EXPECT_EQ(end, 1198);  // column 1198 is the last with a column right of it
  _LINE steep{false, 0, -4.0, 0};  // x = row / 4, walked by rows
  start = 0, end = 1399;
  GetAverageAlongLine(img.get(), steep, 3, &start, &end, profile.data());
  EXPECT_EQ(start, 2);  // row 2 is the first whose column (0.5 rounded up) is inside
  EXPECT_EQ(end, 1398);
}

TEST(VirtualSides, SolidityThresholdsAndBrightRuns) {
  // A ramp from 10 to 18 grey levels peaks at 2048 in the gradient.
  std::vector<unsigned> profile(60, 10 * 256);
  for (size_t i = 31; i < profile.size(); ++i) profile[i] = 18 * 256;
  profile[30] = 14 * 256;
  std::vector<int> g(62);
  GetGradient(profile.data(), 60, g.data());
  EXPECT_FALSE(IsSolid(profile.data(), g.data(), 60, 1, 58, {1, 6, false, false}));  // 1536
  EXPECT_TRUE(IsSolid(profile.data(), g.data(), 60, 1, 58, {1, 16, false, false}));  // 4096
  EXPECT_TRUE(IsSolid(profile.data(), g.data(), 60, 1, 58, {0, 6, false, false}));   // first attempt

  std::vector<unsigned> bright(40, 200 * 256);
  std::vector<int> flat(42, 0);
  EXPECT_TRUE(IsSolid(bright.data(), flat.data(), 40, 5, 18, kBlock));   // 14 samples: no window
  EXPECT_FALSE(IsSolid(bright.data(), flat.data(), 40, 5, 19, kBlock));  // 15 samples
  std::vector<unsigned> dim(40, 32 * 256);                                // a mean of exactly 32
  EXPECT_TRUE(IsSolid(dim.data(), flat.data(), 40, 5, 30, kBlock));
  dim[20] += 15;
  EXPECT_FALSE(IsSolid(dim.data(), flat.data(), 40, 5, 30, kBlock));
}

TEST(VirtualSides, FirstVirtualLineStepsDownToTheDocumentsWidth) {
  struct Case {
    double paperMm;
    bool found;
    double atMm;
  };
  for (const Case& c : {Case{60, true, 50}, Case{35, true, 30}, Case{12, true, 10}, Case{8, false, 0}}) {
    const int x = 400;
    OwnedImage img = Box(x, 0, x + static_cast<int>(Mm(c.paperMm)), 1399);
    _LINE lines[4] = {Vertical(x), Vertical(-1), Vertical(-1), Vertical(-1)};
    FixedBuffers b;
    EXPECT_EQ(SetFirstVirtualLine(img.get(), lines, 1, b.profile.data(), b.gradient.data(), b.n, kBlock), c.found)
        << c.paperMm;
    if (c.found) {
      EXPECT_TRUE(lines[1].bVertical);
      EXPECT_DOUBLE_EQ(lines[1].dX, x + Mm(c.atMm)) << c.paperMm;
    } else {
      EXPECT_EQ(lines[1].dX, -1);
    }
  }
  // A flat side: the first candidate lies below it.
  OwnedImage strip = Box(0, 500, 1199, 500 + static_cast<int>(Mm(35)));
  _LINE flat[4] = {Row(500), Vertical(-1), Vertical(-1), Vertical(-1)};
  FixedBuffers b;
  ASSERT_TRUE(SetFirstVirtualLine(strip.get(), flat, 1, b.profile.data(), b.gradient.data(), b.n, kBlock));
  EXPECT_DOUBLE_EQ(flat[1].dIntercept, -500 - Mm(30));
}

TEST(VirtualSides, OneMissingSideAlwaysLandsInTheLastEntry) {
  // The sheet runs off the right border: left, top and bottom found.
  OwnedImage img = Box(300, 200, 1199, 1100);
  const _LINE left = Vertical(300), top = Row(200), bottom = Row(1100);
  const _LINE orders[3][3] = {{left, top, bottom}, {top, left, bottom}, {top, bottom, left}};
  for (const auto& order : orders) {
    _LINE lines[4] = {order[0], order[1], order[2], Vertical(-1)};
    ASSERT_TRUE(Virtual(img, lines, 3));
    EXPECT_TRUE(lines[3].bVertical);
    EXPECT_DOUBLE_EQ(lines[3].dX, 300 + Mm(50));
  }
}

TEST(VirtualSides, TwoAdjacentMissingSides) {
  OwnedImage img = Box(300, 200, 1199, 1399);  // off the right and the bottom
  _LINE lines[4] = {Vertical(300), Row(200), Vertical(-1), Vertical(-1)};
  ASSERT_TRUE(Virtual(img, lines, 2));
  EXPECT_DOUBLE_EQ(lines[2].dX, 300 + Mm(50));
  EXPECT_FALSE(lines[3].bVertical);
  EXPECT_DOUBLE_EQ(lines[3].dIntercept, -200 - Mm(50));

  // A second found side with no document beyond it fails; the first target stays.
  OwnedImage narrow = Box(300, 200, 1199, 230);
  _LINE thin[4] = {Vertical(300), Row(230), Vertical(-1), Vertical(-1)};
  EXPECT_FALSE(Virtual(narrow, thin, 2));
  EXPECT_TRUE(thin[2].bVertical);
  EXPECT_DOUBLE_EQ(thin[2].dX, 300 + Mm(50));
  EXPECT_EQ(thin[3].dX, -1);
}

TEST(VirtualSides, ParallelPairsAreCrossedByAProbeInTheMiddle) {
  // Off the left and right: top and bottom found, vertical probes.
  OwnedImage wide = Box(0, 300, 1199, 1000);
  _LINE flat[4] = {Row(300), Row(1000), Vertical(-1), Vertical(-1)};
  ASSERT_TRUE(Virtual(wide, flat, 2));
  EXPECT_TRUE(flat[2].bVertical);
  EXPECT_DOUBLE_EQ(flat[2].dX, 1199 / 2.0);
  EXPECT_DOUBLE_EQ(flat[3].dX, 1199 / 2.0);

  // Off the top and the bottom: two vertical sides, horizontal probes.
  OwnedImage tall = Box(300, 0, 900, 1399);
  _LINE steep[4] = {Vertical(300), Vertical(900), Vertical(-1), Vertical(-1)};
  ASSERT_TRUE(Virtual(tall, steep, 2));
  EXPECT_FALSE(steep[2].bVertical);
  EXPECT_EQ(steep[2].dSlope, 0);
  EXPECT_DOUBLE_EQ(steep[2].dIntercept, -1399 / 2.0);
  EXPECT_DOUBLE_EQ(steep[3].dIntercept, -1399 / 2.0);

  // A document only in the right quarter of the strip: pass 1 halves towards it.
  OwnedImage corner = Box(950, 300, 1199, 1000);
  _LINE pair[4] = {Row(300), Row(1000), Vertical(-1), Vertical(-1)};
  ASSERT_TRUE(Virtual(corner, pair, 2));
  EXPECT_GT(pair[2].dX, 950);
  // Only in the left quarter: pass 2 finds it.
  OwnedImage leftCorner = Box(0, 300, 250, 1000);
  _LINE pair2[4] = {Row(300), Row(1000), Vertical(-1), Vertical(-1)};
  ASSERT_TRUE(Virtual(leftCorner, pair2, 2));
  EXPECT_LT(pair2[2].dX, 250);
  // Nothing between them: false.
  OwnedImage empty = Box(0, 0, 5, 5);
  _LINE none[4] = {Row(300), Row(1000), Vertical(-1), Vertical(-1)};
  EXPECT_FALSE(Virtual(empty, none, 2));
}

TEST(VirtualSides, SlopingParallelPairsAreProbedPerpendicularly) {
  for (const double deg : {8.0, -8.0}) {
    // A band turned by deg running off the left and right borders.
    const double t = tan(deg * kPi / 180);
    auto rowAt = [&](double y0, double x) { return y0 - t * (x - 600); };  // rises to the right for deg > 0
    OwnedImage img = Page({{0, static_cast<int>(rowAt(400, 0))},
                           {1199, static_cast<int>(rowAt(400, 1199))},
                           {1199, static_cast<int>(rowAt(1000, 1199))},
                           {0, static_cast<int>(rowAt(1000, 0))}});
    _LINE lines[4] = {{false, 0, t, -400 - t * 600}, {false, 0, t, -1000 - t * 600}, Vertical(-1), Vertical(-1)};
    ASSERT_TRUE(Virtual(img, lines, 2)) << deg;
    EXPECT_FALSE(lines[2].bVertical);
    EXPECT_NEAR(lines[2].dSlope, -1 / t, 1e-9) << deg;
    EXPECT_EQ(lines[3].dIntercept, lines[2].dIntercept);
    // The probe crosses the band in the middle of the strip.
    tagPOINT p;
    GetVertex(lines[2], lines[0], &p);
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.x, 1199);
  }
}

TEST(VirtualSides, NearAxisAnglesCompareAsParallel) {
  // +89.5 and -89.5 degrees: both near vertical, so a parallel pair.
  OwnedImage tall = Box(300, 0, 900, 1399);
  const double a = tan(89.5 * kPi / 180);
  _LINE lines[4] = {{false, 0, a, -a * 300}, {false, 0, -a, a * 900}, Vertical(-1), Vertical(-1)};
  EXPECT_TRUE(Virtual(tall, lines, 2));
  EXPECT_NEAR(lines[2].dSlope, -1 / a, 1e-9);  // a probe perpendicular to the pair, not a parallel candidate
}

}  // namespace
}  // namespace deskew
