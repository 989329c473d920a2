// The adaptive 5x5 window filter: its tables on a step edge, the 300/301 dpi
// switch, record checks and the area judgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Filter/emphasis_tables.h"
#include "Filter/image_emphasis.h"
#include "Tone/conv.h"
#include "filter_test_image.h"

namespace keztfilter {
namespace {

using filtertest::Image;
using filtertest::kTEMK2;
using filtertest::Ptr;
using filtertest::StepEdge;

constexpr int kDARVEN = 0;

KEZT_S_IMAGEEMPHASIS Emphasis(uint32_t code, uint32_t kind, uint32_t level = 0, uint32_t smooth = 0,
                              uint32_t extract = 1) {
  return KEZT_S_IMAGEEMPHASIS{24, code, kind, level, smooth, extract};
}

struct StepCase {
  const char* table;
  int scannerType;
  KEZT_S_IMAGEEMPHASIS emphasis;
  int dpi;
  int dark, light;
  int expected[4];  // columns 6, 7 | 8, 9 around the edge at column 8
};

// Worked by hand from the window at a vertical edge: at 300 dpi the 3x3
// Laplacian sees 3 x (light - dark) at columns 7 and 8 only; at 301 dpi the
// 5x5 one sees it at columns 6 to 9.
const StepCase kStepCases[] = {
    {"tblNormalTEMK2 row 0 (gain 4)", kTEMK2, Emphasis(2, 0, 2), 300, 100, 120, {100, 70, 150, 120}},
    {"tblNormalTEMK2 row 2 (gain 1)", kTEMK2, Emphasis(2, 0, 0), 300, 100, 120, {100, 93, 127, 120}},
    {"tblNormalTEMK2 row 3 (light: unchanged)", kTEMK2, Emphasis(1, 0), 300, 100, 120, {100, 100, 120, 120}},
    {"tblNormalTEMK2 row 7 (divisor 2)", kTEMK2, Emphasis(4, 0, 0, 3), 300, 100, 120, {100, 103, 117, 120}},
    {"tblHighResoTEMK2 row 1 (gain 2)", kTEMK2, Emphasis(2, 0, 1), 301, 100, 120, {85, 85, 135, 135}},
    {"tblSqvrTEMK2 row 0 (gain 7)", kTEMK2, Emphasis(2, 1, 2), 300, 100, 120, {100, 48, 172, 120}},
    {"tblSqvrTEMK2 row 4, weak edge: no detector", kTEMK2, Emphasis(4, 1, 0, 0), 300, 100, 120,
     {100, 101, 119, 120}},
    {"tblSqvrTEMK2 row 6, strong edge: detector 0", kTEMK2, Emphasis(4, 1, 0, 2), 300, 50, 200, {50, 64, 186, 200}},
    {"tblSqvrDARVEN row 2 (gain 2)", kDARVEN, Emphasis(2, 1, 0), 300, 100, 120, {100, 85, 135, 120}},
    {"tblSqvrDARVEN row 4 (gain 0)", kDARVEN, Emphasis(4, 1, 0, 0), 300, 100, 120, {100, 100, 120, 120}},
    {"tblNormalDARVEN row 0 (gain 5)", kDARVEN, Emphasis(2, 0, 2), 300, 100, 120, {100, 63, 157, 120}},
    {"tblNormalDARVEN row 7 (mean)", kDARVEN, Emphasis(4, 0, 0, 3), 300, 100, 120, {100, 107, 113, 120}},
    {"tblSelectEmphaDARVEN row 3, weak edge", kDARVEN, Emphasis(1, 4), 300, 100, 120, {100, 100, 120, 120}},
    {"tblSelectEmphaDARVEN row 3, strong edge", kDARVEN, Emphasis(1, 5), 300, 50, 200, {50, 0, 255, 200}},
    {"tblSelectEmphaDARVEN row 4", kDARVEN, Emphasis(4, 4, 0, 0), 300, 100, 120, {100, 103, 117, 120}},
    {"tblExtractDARVEN at 300 dpi", kDARVEN, Emphasis(16, 0), 300, 50, 200, {255, 0, 0, 255}},
    {"tblExtractDARVEN at 301 dpi", kTEMK2, Emphasis(16, 0), 301, 50, 200, {0, 0, 0, 0}},
};

TEST(ImageEmphasis, EachTableOnAStepEdge) {
  for (const StepCase& c : kStepCases) {
    SCOPED_TRACE(c.table);
    Image image = StepEdge(c.dark, c.light, c.dpi);
    ASSERT_EQ(ImageEmphasis(&image.info, &c.emphasis, nullptr, c.scannerType), 0);
    for (int y = 0; y < image.info.nHeight; ++y) {
      EXPECT_EQ(image.At(6, y), c.expected[0]) << "row " << y;
      EXPECT_EQ(image.At(7, y), c.expected[1]) << "row " << y;
      EXPECT_EQ(image.At(8, y), c.expected[2]) << "row " << y;
      EXPECT_EQ(image.At(9, y), c.expected[3]) << "row " << y;
    }
    // Far from the edge the page is flat: only extraction changes it.
    const int farLeft = c.emphasis.dwCode == 16 ? 255 : c.dark;
    EXPECT_EQ(image.At(1, 3), farLeft);
  }
}

// A pass fills its window from a ring of rows: pages shorter than the
// window repeat their first and last rows as taller pages do.
TEST(ImageEmphasis, PagesOfOneToFourRowsGiveTheStepEdgeResults) {
  for (const StepCase& c : kStepCases) {
    for (int height = 1; height <= 4; ++height) {
      SCOPED_TRACE(std::string(c.table) + ", " + std::to_string(height) + " rows");
      Image image = StepEdge(c.dark, c.light, c.dpi, 16, 8, height);
      ASSERT_EQ(ImageEmphasis(&image.info, &c.emphasis, nullptr, c.scannerType), 0);
      for (int y = 0; y < height; ++y)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(image.At(6 + i, y), c.expected[i]) << "row " << y;
    }
  }
}

// An output that starts inside the input's rows gets what a separate output
// gets, although the pass writes row y before it has read row y + 3.
TEST(ImageEmphasis, OutputOverlappingTheInputGetsTheSeparateResult) {
  std::mt19937 noise(7);
  Image image(12, 9, 8);
  image.Paint([&](int, int) { return static_cast<int>(noise() % 256); });
  Image separate(12, 9, 8);
  const KEZT_S_IMAGEEMPHASIS e = Emphasis(2, 0, 2);
  ASSERT_EQ(ImageEmphasis(&image.info, &e, &separate.info, kTEMK2), 0);

  std::vector<uint8_t> shared(image.pixels.size() + 3 * 12);
  std::copy(image.pixels.begin(), image.pixels.end(), shared.begin());
  KEZT_S_IMAGEINFO in = image.info, out{};
  in.pImageData = shared.data();
  out.pImageData = shared.data() + 2 * 12 + 5;
  ASSERT_EQ(ImageEmphasis(&in, &e, &out, kTEMK2), 0);
  EXPECT_TRUE(std::equal(separate.pixels.begin(), separate.pixels.begin() + 9 * 12, shared.begin() + 2 * 12 + 5));
}

TEST(ImageEmphasis, ThreeHundredDpiUsesTheThreeByThreeKernelAndThreeHundredOneTheFiveByFive) {
  // A single dark dot: the 3x3 kernel reaches its direct neighbours, the 5x5
  // kernel only the pixels two away.
  const KEZT_S_IMAGEEMPHASIS e = Emphasis(2, 0, 2);
  for (int dpi : {300, 301}) {
    SCOPED_TRACE(dpi);
    Image image(9, 9, 8, 0, dpi);
    image.Paint([](int x, int y) { return x == 4 && y == 4 ? 60 : 100; });
    ASSERT_EQ(ImageEmphasis(&image.info, &e, nullptr, kTEMK2), 0);
    // Gain 4: 100 + (4 x 40) / 8 = 120 where the dot is seen.
    EXPECT_EQ(image.At(5, 4), dpi == 300 ? 120 : 100);
    EXPECT_EQ(image.At(6, 4), dpi == 300 ? 100 : 120);
    EXPECT_EQ(image.At(6, 6), dpi == 300 ? 100 : 120);
    EXPECT_EQ(image.At(2, 2), dpi == 300 ? 100 : 120);  // the dot in the window's last row
    EXPECT_EQ(image.At(4, 2), dpi == 300 ? 100 : 120);
    EXPECT_EQ(image.At(4, 4), 0);  // 60 + (4 x -320) / 8, clamped
  }
}

TEST(ImageEmphasis, UniformPagesAreUnchangedExceptByExtraction) {
  for (uint32_t code : {1u, 2u, 4u, 16u}) {
    SCOPED_TRACE(code);
    Image image(7, 5, 8);
    image.Paint([](int, int) { return 90; });
    const KEZT_S_IMAGEEMPHASIS e = Emphasis(code, 6, 2, 3);
    ASSERT_EQ(ImageEmphasis(&image.info, &e, nullptr, kDARVEN), 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(image.At(x, y), code == 16 ? 255 : 90) << x << "," << y;
  }
}

TEST(ImageEmphasis, RefusesBadRecords) {
  struct Bad {
    KEZT_S_IMAGEEMPHASIS e;
    const char* why;
  } bad[] = {
      {Emphasis(2, 0, 3), "emphasis level 3"},  {Emphasis(4, 0, 0, 4), "smoothing level 4"},
      {Emphasis(16, 0, 0, 0, 0), "extraction switch 0"}, {Emphasis(2, 8), "table kind 8"},
      {Emphasis(3, 0), "two code bits"},       {Emphasis(0, 0), "no code"},
  };
  Image image = StepEdge(50, 200, 300);
  const std::vector<uint8_t> before = image.pixels;
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.why);
    EXPECT_EQ(ImageEmphasis(&image.info, &b.e, nullptr, kTEMK2), KEZT_C_ERR_PARAMETER);
  }
  EXPECT_EQ(image.pixels, before);
  const KEZT_S_IMAGEEMPHASIS ok = Emphasis(2, 0);
  EXPECT_EQ(ImageEmphasis(nullptr, &ok, nullptr, kTEMK2), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(ImageEmphasis(&image.info, nullptr, nullptr, kTEMK2), KEZT_C_ERR_PARAMETER);
}

TEST(ImageEmphasis, OutputGetsTheResultAndTheHeaderEvenForAnEmptyImage) {
  Image image = StepEdge(100, 120, 300);
  const std::vector<uint8_t> before = image.pixels;
  Image out(16, 8, 8);
  out.info = KEZT_S_IMAGEINFO{};
  out.info.pImageData = out.pixels.data();
  const KEZT_S_IMAGEEMPHASIS e = Emphasis(2, 0, 2);
  ASSERT_EQ(ImageEmphasis(&image.info, &e, &out.info, kTEMK2), 0);
  EXPECT_EQ(image.pixels, before);
  EXPECT_EQ(out.At(7, 2), 70);
  EXPECT_EQ(out.info.cbSize, 56u);
  EXPECT_EQ(out.info.nWidth, 16);
  EXPECT_EQ(out.info.nImageSize, 8 * 16);
  EXPECT_EQ(Ptr(out.info.pImageData), out.pixels.data());

  image.info.nHeight = 0;
  out.info = KEZT_S_IMAGEINFO{};
  out.info.pImageData = out.pixels.data();
  ASSERT_EQ(ImageEmphasis(&image.info, &e, &out.info, kTEMK2), 0);
  EXPECT_EQ(out.info.nWidth, 16);
  EXPECT_EQ(out.info.nImageSize, 0);
  EXPECT_EQ(image.pixels, before);
}

TEST(ImageEmphasis, BorderPixelsSeeReplicatedEdges) {
  // A light border around a dark centre: the outer rows and columns are not
  // pulled toward anything outside the page.
  Image image(10, 10, 8);
  image.Paint([](int x, int y) { return x >= 3 && x < 7 && y >= 3 && y < 7 ? 40 : 200; });
  const KEZT_S_IMAGEEMPHASIS e = Emphasis(2, 0, 2);
  ASSERT_EQ(ImageEmphasis(&image.info, &e, nullptr, kTEMK2), 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(image.At(i, 0), 200);
    EXPECT_EQ(image.At(0, i), 200);
    EXPECT_EQ(image.At(i, 9), 200);
    EXPECT_EQ(image.At(9, i), 200);
  }
}

TEST(ImageEmphasis, PaddedRowsKeepTheirPadding) {
  Image image(16, 4, 8, 20);
  image.Paint([](int x, int) { return x < 8 ? 100 : 120; });
  for (int y = 0; y < 4; ++y)
    for (int x = 16; x < 20; ++x) image.Row(y)[x] = 0xEE;
  const KEZT_S_IMAGEEMPHASIS e = Emphasis(2, 0, 2);
  ASSERT_EQ(ImageEmphasis(&image.info, &e, nullptr, kTEMK2), 0);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(image.At(7, y), 70);
    EXPECT_EQ(image.At(8, y), 150);
    EXPECT_EQ(image.Row(y)[16], 0xEE);
  }
}

TEST(PreImageEmphasis, ChoosesTheMainCodeAndRunsExtractionAfterIt) {
  // Bits 2 and 16: emphasis, then extraction of the emphasised page.
  // Before: G3 = 4 x 80 = 320 at the edge, below 384. Emphasis makes
  // columns 7 and 8 0 and 255, and the edge measure reaches 384 at 6 to 8.
  Image image = StepEdge(100, 180, 300);
  KEZT_S_IMAGEEMPHASIS e = Emphasis(2 | 16, 0, 2);
  ASSERT_EQ(PreImageEmphasis(&image.info, &e, nullptr, kTEMK2), 0);
  const int expected[] = {255, 0, 0, 0, 255};
  for (int x = 5; x <= 9; ++x) EXPECT_EQ(image.At(x, 2), expected[x - 5]) << x;
  // The same edge without emphasis is too weak for extraction.
  Image weak = StepEdge(100, 180, 300);
  KEZT_S_IMAGEEMPHASIS onlyExtract = Emphasis(16 | 8, 0);
  ASSERT_EQ(PreImageEmphasis(&weak.info, &onlyExtract, nullptr, kTEMK2), 0);
  EXPECT_EQ(weak.At(7, 2), 255);

  // Bit 2 wins over 4 and 1.
  Image a = StepEdge(100, 120, 300), b = StepEdge(100, 120, 300);
  KEZT_S_IMAGEEMPHASIS many = Emphasis(1 | 2 | 4, 0, 2, 3), two = Emphasis(2, 0, 2);
  ASSERT_EQ(PreImageEmphasis(&a.info, &many, nullptr, kTEMK2), 0);
  ASSERT_EQ(ImageEmphasis(&b.info, &two, nullptr, kTEMK2), 0);
  EXPECT_EQ(a.pixels, b.pixels);

  KEZT_S_IMAGEEMPHASIS none = Emphasis(8, 0);
  EXPECT_EQ(PreImageEmphasis(&a.info, &none, nullptr, kTEMK2), KEZT_C_ERR_PARAMETER);
}

TEST(PreImageEmphasis, WithAnOutputTheEmphasisStaysInTheImageAndTheExtractionGoesOut) {
  Image image = StepEdge(100, 180, 300);
  Image out(16, 8, 8);
  KEZT_S_IMAGEEMPHASIS e = Emphasis(2 | 16, 0, 2);
  ASSERT_EQ(PreImageEmphasis(&image.info, &e, &out.info, kTEMK2), 0);
  EXPECT_EQ(image.At(8, 1), 255);
  EXPECT_EQ(out.At(7, 1), 0);
  EXPECT_EQ(out.At(2, 1), 255);
}

// The colour pass against what it replaces: the luminance split into a
// plane, ImageEmphasis on the plane, the rebuild from it.
// A copy whose record names its own pixels.
Image Copy(const Image& page) {
  Image copy = page;
  copy.info.pImageData = copy.pixels.data();
  return copy;
}

Image ThroughThePlane(const Image& page, const KEZT_S_IMAGEEMPHASIS& e, int scannerType) {
  Image work = Copy(page);
  kezttone::CConv conv;
  conv.SetSize(work.info.nWidth, work.info.nHeight);
  conv.SetColorOrder(static_cast<int>(work.info.nColorSeq));
  conv.SetBoundaryMode(1, 1);
  Image plane(work.info.nWidth, work.info.nHeight, 8, 0, work.info.nXResolution);
  EXPECT_EQ(conv.ConvertRGBtoYUVonlyY(&work.info, plane.pixels.data()), 0);
  EXPECT_EQ(PreImageEmphasis(&plane.info, &e, nullptr, scannerType), 0);
  EXPECT_EQ(conv.ConvertYUVtoRGBonlyY(&work.info, plane.pixels.data(), work.info.nWidth, work.info.nHeight), 0);
  return work;
}

TEST(LuminanceEmphasis, GivesTheBytesOfTheSplitFilterAndRebuild) {
  const KEZT_S_IMAGEEMPHASIS records[] = {
      Emphasis(2, 7, 0), Emphasis(2, 7, 1), Emphasis(2, 7, 2), Emphasis(4, 7, 0, 0), Emphasis(4, 7, 0, 3),
      Emphasis(4, 1, 0, 0), Emphasis(4, 1, 0, 2), Emphasis(1, 0), Emphasis(1, 5), Emphasis(16, 0),
      Emphasis(4, 4, 0, 0), Emphasis(2 | 4, 0, 1, 2),
  };
  struct Shape {
    int width, height, dpi;
    uint32_t order;
  } shapes[] = {{23, 17, 300, 1}, {23, 17, 301, 6}, {9, 3, 300, 1}, {1, 1, 400, 6}, {5, 2, 200, 1}};
  std::mt19937 noise(11);
  for (const Shape& shape : shapes) {
    Image page(shape.width, shape.height, 24, 0, shape.dpi);
    page.info.nColorSeq = shape.order;
    // Smooth colour with noise and a few hard edges, so that every detector
    // and clamp is met.
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < 3 * shape.width; ++x)
        page.Row(y)[x] = static_cast<uint8_t>(((x / 3 + y) % 7 < 3 ? 40 : 210) + static_cast<int>(noise() % 41) - 20);
    for (const KEZT_S_IMAGEEMPHASIS& e : records) {
      for (int scannerType : {kTEMK2, kDARVEN}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " at " +
                     std::to_string(shape.dpi) + ", code " + std::to_string(e.dwCode) + " kind " +
                     std::to_string(e.dwTableKind) + ", scanner " + std::to_string(scannerType));
        const Image expected = ThroughThePlane(page, e, scannerType);
        Image work = Copy(page);
        ASSERT_EQ(LuminanceEmphasis(&work.info, &e, scannerType), 0);
        EXPECT_EQ(work.pixels, expected.pixels);
        EXPECT_NE(work.pixels, page.pixels);
      }
    }
  }
}

TEST(LuminanceEmphasis, LeavesThePageAsItWasWhenItCannotRunTheRecord) {
  Image page(8, 6, 24);
  for (size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<uint8_t>(i * 29);
  const std::vector<uint8_t> before = page.pixels;
  const KEZT_S_IMAGEEMPHASIS twoPasses = Emphasis(2 | 16, 0, 1);
  EXPECT_EQ(LuminanceEmphasis(&page.info, &twoPasses, kTEMK2), KEZT_C_ERR_NOTSUPPORT);
  const KEZT_S_IMAGEEMPHASIS badLevel = Emphasis(2, 0, 3);
  EXPECT_EQ(LuminanceEmphasis(&page.info, &badLevel, kTEMK2), KEZT_C_ERR_PARAMETER);
  const KEZT_S_IMAGEEMPHASIS ok = Emphasis(2, 0, 1);
  Image gray(8, 6, 8);
  EXPECT_EQ(LuminanceEmphasis(&gray.info, &ok, kTEMK2), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(page.pixels, before);
}

TEST(ImageAreaSeparateJudge, MarksStrongEdgesAsTextAndTheRestAsPhoto) {
  Image image = StepEdge(50, 200, 600);
  std::vector<uint8_t> map(16 * 8, 0);
  ASSERT_EQ(ImageAreaSeparateJudge(&image.info, map.data()), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(map[y * 16 + x], x == 7 || x == 8 ? kAreaEdge : kAreaFlat) << x;
  // A weak edge (G3 = 80) stays photo.
  Image weak = StepEdge(100, 120, 300);
  ASSERT_EQ(ImageAreaSeparateJudge(&weak.info, map.data()), 0);
  for (uint8_t m : map) EXPECT_EQ(m, kAreaFlat);
}

}  // namespace
}  // namespace keztfilter
