// Edge rotation, corner search and the torn-edge fills on small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Deskew/corner_search.h"
#include "Deskew/edge_rotation.h"
#include "Deskew/image_buffers.h"
#include "Deskew/torn_fill.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;
using deskew_test::Points;

TEST(EdgeRotation, RepairsHolesAndRepeatsAndClamps) {
  OwnedImage out(40, 40, 8, 200);
  EdgeList lists[kSides];
  lists[kLeft] = Points({{10, 5}, {12, 7}, {12, 7}, {14, 8}, {14, 9}});
  lists[kRight] = Points({{30, 1}, {30, 2}});
  lists[kBottom] = Points({{5, 30}, {7, 31}, {8, 33}});
  lists[kTop] = Points({{-1, 3}, {0, 3}, {1, 45}});
  RotateEdges(out.get(), lists, 0, 0, 0);
  // (10, 5) to (12, 7): (11, 6) between; the repeated (12, 7) goes; (12, 7)
  // to (14, 8): (13, 7) between.
  EXPECT_EQ(lists[kLeft], Points({{10, 5}, {11, 6}, {12, 7}, {13, 7}, {14, 8}, {14, 9}}));
  EXPECT_EQ(lists[kRight], Points({{30, 1}, {30, 2}}));
  // Rightwards: (5, 30) to (7, 31) gets (6, 30); (7, 31) to (8, 33) gets (7, 32).
  EXPECT_EQ(lists[kBottom], Points({{5, 30}, {6, 30}, {7, 31}, {7, 32}, {8, 33}}));
  // x = -1 becomes 0 with mark -1 and then repeats (0, 3); y = 45 becomes 39.
  const EdgeList top = lists[kTop];
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top.front(), (_EDGE{0, 3, -1}));
  EXPECT_EQ(top.back(), (_EDGE{1, 39, -1}));
}

TEST(EdgeRotation, TurnsAndMovesLikeTheCrop) {
  OwnedImage out(100, 100, 8, 200);
  EdgeList lists[kSides];
  lists[kLeft] = Points({{10, 0}});
  // A quarter turn takes (10, 0) to column 0, row -10; offsets (6, 21) (the
  // crop's corner at (-6, -21)) move it by (5, 20) after rounding.
  RotateEdges(out.get(), lists, M_PI / 2, 6, 21);
  EXPECT_EQ(lists[kLeft], Points({{5, 10}}));
}

// Upper left, V on column 20 from row 0, H on row 5 from column 21.
TEST(CornerSearch, UpperLeftFixture) {
  EdgeList v, h;
  for (int y = 0; y < 40; ++y) v.push_back(_EDGE{20, y, 0});
  for (int x = 21; x < 60; ++x) h.push_back(_EDGE{x, 5, 0});
  _EDGE corner{};
  ASSERT_TRUE(GetULCorner(&v, &h, _EDGE{0, 0, 0}, &corner, 8));
  EXPECT_EQ(corner, (_EDGE{20, 0, 0}));
  EXPECT_EQ(v.size(), 40u);
  EXPECT_EQ(h.size(), 39u);
}

TEST(CornerSearch, LowerLeftFixtures) {
  for (int row : {395, 399}) {
    EdgeList v, h;
    for (int y = 300; y <= 390; ++y) v.push_back(_EDGE{30, y, 0});
    for (int x = 31; x <= 100; ++x) h.push_back(_EDGE{x, row, 0});
    _EDGE corner{};
    ASSERT_TRUE(GetLLCorner(&v, &h, _EDGE{0, 399, 0}, &corner, 8));
    if (row == 395) {
      EXPECT_EQ(corner, (_EDGE{30, 390, 0}));
      EXPECT_EQ(h.size(), 70u);
    } else {
      EXPECT_EQ(corner, (_EDGE{31, 399, 0}));
      EXPECT_EQ(v.back(), (_EDGE{31, 399, 0}));
      EXPECT_EQ(h.front(), (_EDGE{32, 399, 0}));
    }
  }
}

TEST(CornerSearch, TiesGoToTheVerticalSideAndPointsChangeLists) {
  // (3, 4) on V and (4, 3) on H are both 5 from (0, 0).
  EdgeList v = Points({{3, 4}, {3, 5}}), h = Points({{4, 3}, {5, 3}});
  _EDGE corner{};
  ASSERT_TRUE(GetULCorner(&v, &h, _EDGE{0, 0, 0}, &corner, 8));
  EXPECT_EQ(corner, (_EDGE{3, 4, 0}));
  // H's nearest point lies after two of its points: they go to V's front,
  // reversed.
  v = Points({{10, 10}, {10, 11}});
  h = Points({{6, 1}, {7, 1}, {2, 2}, {8, 2}});
  ASSERT_TRUE(GetULCorner(&v, &h, _EDGE{0, 0, 0}, &corner, 100));
  EXPECT_EQ(corner, (_EDGE{2, 2, 0}));
  EXPECT_EQ(v, Points({{7, 1}, {6, 1}, {10, 10}, {10, 11}}));
  EXPECT_EQ(h, Points({{2, 2}, {8, 2}}));
  // H empty: V's nearest point, and no join.
  EdgeList empty;
  v = Points({{5, 9}, {5, 8}});
  ASSERT_TRUE(GetULCorner(&v, &empty, _EDGE{0, 0, 0}, &corner, 8));
  EXPECT_EQ(corner, (_EDGE{5, 8, 0}));
  EXPECT_EQ(v, Points({{5, 8}}) );
  EXPECT_EQ(empty, Points({{5, 9}}));
  // Both empty: no corner.
  EdgeList none1, none2;
  EXPECT_FALSE(GetURCorner(&none1, &none2, _EDGE{0, 0, 0}, &corner, 8));
  // The point-list form stops after the hand-over.
  PointList pv{{3, 4}, {3, 5}}, ph{{4, 3}, {5, 3}};
  tagPOINT pc{};
  ASSERT_TRUE(GetULCorner(&pv, &ph, tagPOINT{0, 0}, &pc));
  EXPECT_EQ(pc.x, 3);
  EXPECT_EQ(pc.y, 4);
}

// A 24-bit page: paper (200, 180, 160) inside columns and rows 10..49 of a
// dark 60 x 60 image, its edge lists on the paper's border.
struct Sheet {
  OwnedImage img;
  EdgeList lists[kSides];
  explicit Sheet(int dpi, int bits = 24) : img(60, 60, bits, dpi, 5) {
    for (int y = 10; y <= 49; ++y)
      for (int x = 10; x <= 49; ++x) Paint(x, y, 200, 180, 160);
    for (int y = 10; y <= 49; ++y) {
      lists[kLeft].push_back(_EDGE{10, y, 0});
      lists[kRight].push_back(_EDGE{49, y, 0});
    }
    for (int x = 10; x <= 49; ++x) {
      lists[kTop].push_back(_EDGE{x, 10, 0});
      lists[kBottom].push_back(_EDGE{x, 49, 0});
    }
  }
  void Paint(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const int channels = img.info.bitsPerPixel == 24 ? 3 : 1;
    const uint8_t c[3] = {r, g, b};
    for (int k = 0; k < channels; ++k) img.at(x, y, k) = c[k];
  }
  std::vector<uint8_t> Pixel(int x, int y) {
    const int channels = img.info.bitsPerPixel == 24 ? 3 : 1;
    std::vector<uint8_t> v;
    for (int k = 0; k < channels; ++k) v.push_back(img.at(x, y, k));
    return v;
  }
};

TEST(TornFill, FewerThanFourSidesFillNothing) {
  Sheet s(200);
  const std::vector<uint8_t> before = s.img.pixels;
  int32_t result = 0;
  FillTornEdges(s.img.get(), s.lists, nullptr, 3, 2, false, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(s.img.pixels, before);
}

TEST(TornFill, BandWidthFollowsTheResolution) {
  for (auto [dpi, w] : {std::pair{200, 5}, {100, 2}, {30, 1}, {300, 8}, {600, 16}}) {
    OwnedImage img(4, 4, 8, dpi);
    EXPECT_EQ(TornFillBand(img.get()), w) << dpi;
  }
}

TEST(TornFill, FixedColoursPaintTheBorderAndABandInside) {
  struct Case {
    int kind;
    std::vector<uint8_t> colour;
  };
  const Case cases[] = {{0, {255, 255, 255}}, {1, {255, 255, 255}}, {2, {0, 0, 0}}, {7, {255, 255, 255}}};
  for (const Case& c : cases) {
    Sheet s(200);  // w = 5
    int32_t result = 0;
    FillTornEdges(s.img.get(), s.lists, nullptr, 4, c.kind, false, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(s.Pixel(0, 0), c.colour) << c.kind;        // the backing
    EXPECT_EQ(s.Pixel(14, 30), c.colour) << c.kind;      // w - 1 inside the left side
    EXPECT_EQ(s.Pixel(15, 30), c.colour) << c.kind;      // x + w itself
    EXPECT_EQ(s.Pixel(16, 30), (std::vector<uint8_t>{200, 180, 160})) << c.kind;
    EXPECT_EQ(s.Pixel(30, 43), (std::vector<uint8_t>{200, 180, 160})) << c.kind;
    EXPECT_EQ(s.Pixel(30, 44), c.colour) << c.kind;      // y - w on the bottom
    EXPECT_EQ(s.Pixel(12, 12), c.colour) << c.kind;      // the corner rectangles
  }
}

TEST(TornFill, DominantColourCountsEachByteApart) {
  // Three kinds of pixel in equal numbers, none of them (250, 250, 248).
  OwnedImage img(129, 128, 24, 200, 0);
  const uint8_t kinds[3][3] = {{250, 250, 0}, {250, 0, 248}, {0, 250, 248}};
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 129; ++x) std::memcpy(&img.at(x, y), kinds[(x + y) % 3], 3);
  uint8_t colour[3];
  GetGroundColor(img.get(), colour);
  EXPECT_EQ(std::vector<uint8_t>(colour, colour + 3), (std::vector<uint8_t>{250, 250, 248}));
  // Fill kind 4 paints with it: here the dark backing dominates.
  Sheet s(200);
  int32_t result = 0;
  FillTornEdges(s.img.get(), s.lists, nullptr, 4, 4, false, &result);
  EXPECT_EQ(s.Pixel(0, 0), (std::vector<uint8_t>{5, 5, 5}));
  EXPECT_EQ(s.Pixel(14, 30), (std::vector<uint8_t>{5, 5, 5}));
}

TEST(TornFill, NeighbouringColoursOnAnUntornSheetRepaintABandFromThePaper) {
  Sheet s(200, 8);
  // Paper of two greys: the fill takes the grey next to each stretch.
  for (int y = 10; y <= 49; ++y)
    for (int x = 10; x <= 49; ++x) s.Paint(x, y, y < 30 ? 220 : 180, 0, 0);
  int32_t result = 0;
  FillTornEdges(s.img.get(), s.lists, nullptr, 4, 3, false, &result);
  EXPECT_EQ(result, 1);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint8_t v = s.img.at(x, y);
      EXPECT_TRUE(v == 220 || v == 180 || (v > 180 && v < 220)) << x << "," << y << " " << int(v);
    }
  // Well inside the paper nothing changed.
  EXPECT_EQ(s.img.at(30, 20), 220);
  EXPECT_EQ(s.img.at(30, 40), 180);
  // The backing beside the left side took the paper's grey of its row.
  EXPECT_EQ(s.img.at(2, 15), 220);
  EXPECT_EQ(s.img.at(2, 45), 180);
}

TEST(TornFill, NeighbouringColoursFillATornCorner) {
  Sheet s(200, 8);
  for (int y = 10; y <= 49; ++y)
    for (int x = 10; x <= 49; ++x) s.Paint(x, y, x + y < 35 ? 5 : 230, 0, 0);  // the upper-left corner torn off
  // The lists follow the tear: the left list starts at row 25, then the
  // traced diagonal (mark 1) runs up to the top list.
  s.lists[kLeft].clear();
  for (int k = 15; k >= 1; --k) s.lists[kLeft].push_back(_EDGE{10 + k, 35 - 10 - k, 1});
  for (int y = 25; y <= 49; ++y) s.lists[kLeft].push_back(_EDGE{10, y, 0});
  s.lists[kTop].clear();
  for (int x = 26; x <= 49; ++x) s.lists[kTop].push_back(_EDGE{x, 10, 0});
  int32_t result = 0;
  FillTornEdges(s.img.get(), s.lists, nullptr, 4, 3, false, &result);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) EXPECT_NEAR(s.img.at(x, y), 230, 20) << x << "," << y;
}

TEST(TornFill, NeighbourSamplesStayInTheirBounds) {
  OwnedImage img(10, 10, 8, 200, 0);
  for (int y = 0; y < 10; ++y) img.at(6, y) = static_cast<uint8_t>(10 * y);
  uint8_t c[3];
  // Column 6, rows 2..8 within 4..6: rows 4, 5, 6 -> 50.
  GetTornEdgeColor2(img.get(), _EDGE{5, 5, 0}, 0, c, 4, 6);
  EXPECT_EQ(c[0], 50);
  GetTornEdgeColor2(img.get(), _EDGE{5, 5, 0}, 0, c, 20, 30);
  EXPECT_EQ(c[0], 0);
  // The mean over a range counts only points inside the image; none: white.
  const EdgeList range = Points({{6, 2}, {6, 4}, {-1, 3}});
  GetTornEdgeColor(img.get(), range.begin(), range.end(), c);
  EXPECT_EQ(c[0], 30);
  const EdgeList outside = Points({{-1, 3}, {20, 3}});
  GetTornEdgeColor(img.get(), outside.begin(), outside.end(), c);
  EXPECT_EQ(c[0], 255);
}

// The line fills slide the seven-pixel sum along the line where all seven
// lie inside; pixel by pixel, as GetTornEdgeColor2 and SetPixelValue make
// them, every byte and the colour left behind are the same, for both
// depths, every direction, and ranges and lines that reach the borders
// (and one whose slide runs to its end, so the slide leaves the colour).
TEST(TornFill, LineFillsMatchThePixelByPixelFill) {
  struct Case {
    int line, from, to, low, high;
  };
  const Case cases[] = {{5, -4, 40, -100, 100}, {0, 0, 29, 0, 29},  {29, 3, 26, 3, 26}, {12, 2, 35, 8, 20},
                        {7, 10, 12, 11, 11},    {3, 20, 5, -5, 50}, {-1, 0, 29, 0, 29}, {30, 0, 29, 0, 29},
                        {16, -3, 33, 25, 30},   {1, 0, 6, 0, 6},    {9, 4, 20, 0, 29}};
  for (const int bits : {8, 24}) {
    for (const bool horizontal : {false, true}) {
      for (int direction = 0; direction < 4; ++direction) {
        for (const Case& c : cases) {
          OwnedImage fast(30, 30, bits, 200), slow(30, 30, bits, 200);
          const int channels = bits / 8;
          for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
              for (int k = 0; k < channels; ++k)
                fast.at(x, y, k) = slow.at(x, y, k) = static_cast<uint8_t>((x * 37 + y * 91 + k * 53) % 251);
          uint8_t fastColour[3] = {1, 2, 3}, slowColour[3] = {1, 2, 3};
          if (horizontal)
            FillLineH(fast.get(), c.line, c.from, c.to, direction, c.low, c.high, fastColour);
          else
            FillLineV(fast.get(), c.line, c.from, c.to, direction, c.low, c.high, fastColour);
          const bool lineInside = c.line >= 0 && c.line < 30;
          for (int a = std::max(c.from, 0); lineInside && a <= std::min(c.to, 29); ++a) {
            const _EDGE p = horizontal ? _EDGE{a, c.line, 0} : _EDGE{c.line, a, 0};
            GetTornEdgeColor2(slow.get(), p, direction, slowColour, c.low, c.high);
            SetPixelValue(slow.get(), p, slowColour);
          }
          SCOPED_TRACE(::testing::Message() << bits << " bits, " << (horizontal ? "row " : "column ") << c.line
                                            << " from " << c.from << " to " << c.to << ", direction "
                                            << direction << ", range " << c.low << ".." << c.high);
          EXPECT_EQ(fast.pixels, slow.pixels);
          EXPECT_EQ(0, std::memcmp(fastColour, slowColour, channels));
        }
      }
    }
  }
}

// The variant without line fill: each straight-run point is carried out to
// the border in exactly its own grey, where the line fill would blend.
TEST(TornFill, PointwiseVariantCarriesEachPointsOwnColourOut) {
  Sheet s(200, 8);  // w = 5: the lists move to columns and rows 15 and 44
  auto paper = [](int x, int y) { return static_cast<uint8_t>(100 + (3 * x + 7 * y) % 90); };
  for (int y = 10; y <= 49; ++y)
    for (int x = 10; x <= 49; ++x) s.Paint(x, y, paper(x, y), 0, 0);
  FillTornEdgesWithNeighboringColor(s.img.get(), s.lists, nullptr, false, TornFillBand(s.img.get()));
  for (int k = 20; k <= 40; ++k) {
    for (int out = 0; out < 15; ++out) {
      ASSERT_EQ(s.img.at(out, k), paper(15, k)) << "left, row " << k;
      ASSERT_EQ(s.img.at(k, out), paper(k, 15)) << "top, column " << k;
    }
    for (int out = 45; out < 60; ++out) {
      ASSERT_EQ(s.img.at(out, k), paper(44, k)) << "right, row " << k;
      ASSERT_EQ(s.img.at(k, out), paper(k, 44)) << "bottom, column " << k;
    }
  }
  // The points themselves and the paper inside them keep their values.
  EXPECT_EQ(s.img.at(15, 30), paper(15, 30));
  EXPECT_EQ(s.img.at(30, 30), paper(30, 30));
  // The corners are painted from the marked runs, as in the line fill.
  Sheet lineFill(200, 8);
  for (int y = 10; y <= 49; ++y)
    for (int x = 10; x <= 49; ++x) lineFill.Paint(x, y, paper(x, y), 0, 0);
  FillTornEdgesWithNeighboringColor2(lineFill.img.get(), lineFill.lists, nullptr, false, 5);
  EXPECT_EQ(s.img.at(2, 2), lineFill.img.at(2, 2));
  EXPECT_EQ(s.img.at(57, 57), lineFill.img.at(57, 57));
}

TEST(TornFill, PointwiseVariantOnAFullyMarkedContourFillsNothing) {
  // Lists of at most eight points are all end points: nothing to fill.
  Sheet s(200, 8);
  for (EdgeList& list : s.lists) list.resize(6);
  const std::vector<uint8_t> before = s.img.pixels;
  FillTornEdgesWithNeighboringColor(s.img.get(), s.lists, nullptr, false, 5);
  EXPECT_EQ(s.img.pixels, before);
}

}  // namespace
}  // namespace deskew
