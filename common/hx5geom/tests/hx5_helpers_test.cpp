/*
 * Checks the hx5 helpers on small inputs with the expected results written out: the inverse tone
 * curve, corner ordering, perpendicular and parallel lines, and profile differences. The helpers
 * write into storage the caller owns, so each test sets that up first and compares it after the
 * call.
 */
#include "hx5geom/hx5_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DoInvGamma, DarkensEveryByteOfEachLineThroughTheTable) {
  // Two rows of 6 bytes per line (a 24-bit image two pixels wide); the
  // padding-free line is converted whole.
  std::vector<uint8_t> pixels = {0, 64, 128, 192, 255, 10, 255, 192, 128, 64, 0, 100};
  _HX5IMG image{};
  image.pData = pixels.data();
  image.nBitsPerPixel = 24;
  image.nWidth = 2;
  image.nHeight = 2;
  image.nBytesPerLine = 6;
  image.nImageSize = 12;
  hx5::DoInvGamma(&image);
  // The second row repeats values of the first in another order, so 64 has to give 21 in both
  // rows.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 21, 74, 153, 255, 0, 255, 153, 74, 21, 0, 47}));
}

TEST(DoInvGamma, TableRisesFromZeroToFullWithoutSteppingBack) {
  for (int i = 1; i < 256; ++i) EXPECT_GE(hx5::gbyInvG18[i], hx5::gbyInvG18[i - 1]) << i;
  EXPECT_EQ(hx5::gbyInvG18[0], 0);
  EXPECT_EQ(hx5::gbyInvG18[255], 255);
}

// Takes the points by value, so the case table stays unchanged, and returns pairs, which compare
// with ==. The vector must hold at least four points, as SortXPoints reads that many.
std::vector<std::pair<int64_t, int64_t>> Sorted(std::vector<tagPOINT> p) {
  hx5::SortXPoints(p.data());
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& q : p) out.emplace_back(q.x, q.y);
  return out;
}

TEST(SortXPoints, OrdersCornersUpperLeftLowerLeftLowerRightUpperRight) {
  struct Case {
    const char* what;
    std::vector<tagPOINT> in;
    std::vector<std::pair<int64_t, int64_t>> out;
  } cases[] = {
      {"shuffled rectangle", {{200, 10}, {10, 10}, {200, 90}, {10, 90}}, {{10, 10}, {10, 90}, {200, 90}, {200, 10}}},
      {"already ordered", {{0, 0}, {0, 5}, {9, 5}, {9, 0}}, {{0, 0}, {0, 5}, {9, 5}, {9, 0}}},
      // Equal x: the insertion sort keeps the given order, so the row rule
      // alone decides between the pair.
      {"stable on equal x", {{5, 7}, {5, 3}, {5, 9}, {5, 1}}, {{5, 3}, {5, 7}, {5, 9}, {5, 1}}},
      {"tilted", {{3, 100}, {103, 95}, {0, 0}, {100, -5}}, {{0, 0}, {3, 100}, {103, 95}, {100, -5}}},
  };
  // In the tilted case the sort by x gives (0,0), (3,100), (100,-5), (103,95); the left pair
  // stays, and the right pair is exchanged because -5 is less than 95.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Sorted(c.in), c.out);
  }
}

TEST(LineHelpers, OrthogonalAndParallelSpecialCases) {
  const tagPOINT p{10, -20};
  const _STRTLINE vertical{0, 0, 1, 4};
  const _STRTLINE flat{0, -7, 0, 0};
  const _STRTLINE sloped{2.0, 3.0, 0, 0};
  _STRTLINE out{};

  hx5::GetOrthogonalLine(p, vertical, out);
  EXPECT_EQ(out.bVertical, 0);
  EXPECT_DOUBLE_EQ(out.dSlope, 0.0);
  EXPECT_DOUBLE_EQ(out.dIntercept, -20.0);

  hx5::GetOrthogonalLine(p, flat, out);
  EXPECT_EQ(out.bVertical, 1);
  EXPECT_DOUBLE_EQ(out.dX, 10.0);
  EXPECT_DOUBLE_EQ(out.dIntercept, 0.0);

  hx5::GetOrthogonalLine(p, sloped, out);
  EXPECT_EQ(out.bVertical, 0);
  EXPECT_DOUBLE_EQ(out.dSlope, -0.5);
  // The result must pass through p: -0.5 * 10 - 15 = -20.
  EXPECT_DOUBLE_EQ(out.dIntercept, -20.0 + 10.0 / 2.0);

  hx5::GetParallelLine(p, vertical, out);
  EXPECT_EQ(out.bVertical, 1);
  EXPECT_DOUBLE_EQ(out.dX, 10.0);
  EXPECT_DOUBLE_EQ(out.dIntercept, 0.0);

  hx5::GetParallelLine(p, flat, out);
  EXPECT_EQ(out.bVertical, 0);
  EXPECT_DOUBLE_EQ(out.dIntercept, -20.0);

  hx5::GetParallelLine(p, sloped, out);
  EXPECT_DOUBLE_EQ(out.dSlope, 2.0);
  EXPECT_DOUBLE_EQ(out.dIntercept, -20.0 - 2.0 * 10.0);
}

TEST(Gradients, ForwardAndBackwardPerPlaneWithZeroEnds) {
  const unsigned char grey[] = {10, 20, 50, 40, 40};
  // The nonzero fill shows that both ends are really written as 0.
  int g[5] = {9, 9, 9, 9, 9};
  hx5::GetGradFwd(grey, 5, 0, g);
  // Index 1 is 50 - 10 = 40 and index 3 is 40 - 50 = -10.
  EXPECT_EQ(std::vector<int>(g, g + 5), (std::vector<int>{0, 40, 20, -10, 0}));
  hx5::GetGradBck(grey, 5, 0, g);
  EXPECT_EQ(std::vector<int>(g, g + 5), (std::vector<int>{0, -40, -20, 10, 0}));

  // Three planes of three samples: the middles give 2 - 0, 10 - 10 and 255 - 255, and the step
  // from 2 to 10 between planes must not show.
  const unsigned char colour[] = {0, 1, 2, 10, 10, 10, 255, 0, 255};
  int c[9] = {};
  hx5::GetGradFwd(colour, 3, 1, c);
  EXPECT_EQ(std::vector<int>(c, c + 9), (std::vector<int>{0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
