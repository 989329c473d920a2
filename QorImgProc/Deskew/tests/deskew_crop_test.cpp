#include "Deskew/deskew_crop.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <random>
#include <vector>

#include "Deskew/bilinear_rotation.h"
#include "testkit/simd_levels.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

using deskew_test::kPi;

// The rotation as written down: a product table, 32-bit positions, bounds
// tested one by one.
void ReferenceRotate(const I3ipImageInfo* src, I3ipImageInfo* dst, double angle, double x0, double y0) {
  static uint8_t table[256][256];
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) table[i][j] = static_cast<uint8_t>((i * j) >> 8);
  const int channels = src->bitsPerPixel == 24 ? 3 : 1;
  const double a = angle * kPi / 180;
  const int32_t dc = static_cast<int32_t>(cos(a) * 1024), ds = static_cast<int32_t>(sin(-a) * 1024);
  int32_t rowX = static_cast<int32_t>(x0 * 1024), rowY = static_cast<int32_t>(y0 * 1024);
  const int w = static_cast<int>(src->width), h = static_cast<int>(src->height);
  for (uint32_t r = 0; r < dst->height; ++r) {
    int32_t X = rowX, Y = rowY;
    for (uint32_t u = 0; u < dst->width; ++u) {
      const int px = X >> 10, py = Y >> 10, fx = (X >> 2) & 255, fy = (Y >> 2) & 255;
      for (int c = 0; c < channels; ++c) {
        uint8_t v = 0;
        if (!(px < 0 || px >= w - 1 || py < 0 || py >= h - 1)) {
          auto at = [&](int x, int y) { return src->data[y * src->bytesPerLine + x * channels + c]; };
          const int top = table[at(px + 1, py)][fx] + table[at(px, py)][255 - fx];
          const int bottom = table[at(px + 1, py + 1)][fx] + table[at(px, py + 1)][255 - fx];
          v = static_cast<uint8_t>(table[bottom][fy] + table[top][255 - fy]);
        }
        dst->data[r * dst->bytesPerLine + u * channels + c] = v;
      }
      X += dc;
      Y += ds;
    }
    rowX -= ds;
    rowY += dc;
  }
}

TEST(DeskewCrop, RotationsMatchTheReferenceByteForByte) {
  std::mt19937 random(7);
  for (int bits : {8, 24}) {
    for (int trial = 0; trial < 6; ++trial) {
      OwnedImage src(97 + trial * 13, 81 + trial * 7, bits, 200);
      for (uint8_t& b : src.pixels) b = static_cast<uint8_t>(random());
      const double angle = std::uniform_real_distribution<double>(-20, 20)(random);
      const double x0 = std::uniform_real_distribution<double>(-10, 30)(random);
      const double y0 = std::uniform_real_distribution<double>(-10, 30)(random);
      OwnedImage fast(90, 70, bits, 200, 0xAB), reference(90, 70, bits, 200, 0xCD);
      const int result = bits == 24 ? hx5Rotate12_Color_New(src.get(), fast.get(), angle, x0, y0)
                                    : hx5Rotate12_Gray_New(src.get(), fast.get(), angle, x0, y0);
      ASSERT_EQ(result, 1);
      ReferenceRotate(src.get(), reference.get(), angle, x0, y0);
      ASSERT_EQ(fast.pixels, reference.pixels) << bits << " bits, angle " << angle;
    }
  }
}

// The rows are cut into the run inside the source and the zeros around it,
// and colour runs go several pixels at a time: every angle (quarter turns,
// steep and flat), start points inside and outside, sizes down to one pixel
// and widths that leave a tail give the reference's bytes at each level.
class RotationAtLevel : public testkit::AtSimdLevel {};

TEST_P(RotationAtLevel, RunsMatchTheReference) {
  std::mt19937 random(11);
  // Small angles take the colour runs: rows that step across within a third
  // of a block (up to 11.5 degrees), and wide rows where a sample stays on
  // its pixel (every 1024 pixels at 0.3 degrees, every 341 at 4); about a
  // degree, blocks on one row pair and blocks crossing to the next in turn.
  const double angles[] = {0,   0.3, -0.9, 1.1,  -1.7, 2.6, -3.9, 4,      7.5, 11.4, -11.6,
                           12,  -33, 45,   89.9, 90,   -90, 135,  180,    -179.5, 270};
  const int sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {9, 4}, {17, 13}, {64, 40}, {150, 90}, {300, 24}, {1100, 12}};
  {
    for (int bits : {8, 24})
      for (const auto& size : sizes)
        for (double angle : angles) {
          OwnedImage src(size[0], size[1], bits, 300);
          for (uint8_t& b : src.pixels) b = static_cast<uint8_t>(random());
          const double x0 = std::uniform_real_distribution<double>(-size[0], 2.0 * size[0])(random);
          const double y0 = std::uniform_real_distribution<double>(-size[1], 2.0 * size[1])(random);
          OwnedImage fast(size[0] + 23, size[1] + 5, bits, 300, 0xAB), reference(size[0] + 23, size[1] + 5, bits, 300, 0xCD);
          ASSERT_EQ(bits == 24 ? hx5Rotate12_Color_New(src.get(), fast.get(), angle, x0, y0)
                               : hx5Rotate12_Gray_New(src.get(), fast.get(), angle, x0, y0),
                    1);
          ReferenceRotate(src.get(), reference.get(), angle, x0, y0);
          ASSERT_EQ(fast.pixels, reference.pixels)
              << bits << " bits, " << size[0] << " x " << size[1] << ", angle " << angle << " from " << x0 << ", "
              << y0;
        }
  }
}

// A crop that turns nothing and starts on a whole pixel (a straight sheet)
// takes 2 from each byte: the reference's bytes, from starts inside and
// outside, on both depths, at each level.
// Source widths give runs from a few bytes (one byte at a time) through
// one vector and a part to several whole steps of four and a tail.
TEST_P(RotationAtLevel, AnUnturnedCropFromAWholePixelMatchesTheReference) {
  std::mt19937 random(13);
  for (int width : {6, 19, 97, 230})
    for (int bits : {8, 24})
      for (const auto& start : {std::pair<int, int>{0, 0}, {5, 3}, {-7, 2}, {4, -6}, {60, 10}, {-200, 0}}) {
        OwnedImage src(width, 41, bits, 300);
        for (uint8_t& b : src.pixels) b = static_cast<uint8_t>(random());
        OwnedImage fast(width + 4, 45, bits, 300, 0xAB), reference(width + 4, 45, bits, 300, 0xCD);
        ASSERT_EQ(bits == 24 ? hx5Rotate12_Color_New(src.get(), fast.get(), -0.0, start.first, start.second)
                             : hx5Rotate12_Gray_New(src.get(), fast.get(), 0.0, start.first, start.second),
                  1);
        ReferenceRotate(src.get(), reference.get(), 0.0, start.first, start.second);
        ASSERT_EQ(fast.pixels, reference.pixels) << width << " wide, " << bits << " bits from " << start.first << ", " << start.second;
      }
}

INSTANTIATE_TEST_SUITE_P(Levels, RotationAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

// The inside run of a row is exactly the columns whose samples pass the
// per-pixel bounds test.
TEST(DeskewCrop, InsideRunIsTheColumnsInsideTheSource) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 2000; ++trial) {
    const int64_t width = std::uniform_int_distribution<int>(1, 40)(random);
    const uint64_t lastX = std::uniform_int_distribution<int>(0, 30)(random);
    const uint64_t lastY = std::uniform_int_distribution<int>(0, 30)(random);
    const int64_t dx = std::uniform_int_distribution<int>(-1024, 1024)(random) * (trial % 7 == 0 ? 0 : 1);
    const int64_t dy = std::uniform_int_distribution<int>(-1024, 1024)(random) * (trial % 5 == 0 ? 0 : 1);
    const int64_t x = std::uniform_int_distribution<int>(-40000, 40000)(random);
    const int64_t y = std::uniform_int_distribution<int>(-40000, 40000)(random);
    int64_t first, end;
    InsideRun(x, y, dx, dy, lastX, lastY, width, &first, &end);
    for (int64_t u = 0; u < width; ++u) {
      const int64_t X = x + u * dx, Y = y + u * dy;
      const bool inside = static_cast<uint64_t>(X >> 10) < lastX && static_cast<uint64_t>(Y >> 10) < lastY;
      ASSERT_EQ(inside, u >= first && u < end) << "trial " << trial << " u " << u;
    }
  }
}

TEST(DeskewCrop, RotationRefusesMissingOrEmptyImages) {
  OwnedImage src(10, 10, 8, 200), dst(5, 5, 8, 200);
  EXPECT_EQ(hx5Rotate12_Gray_New(nullptr, dst.get(), 0, 0, 0), 0);
  EXPECT_EQ(hx5Rotate12_Gray_New(src.get(), nullptr, 0, 0, 0), 0);
  I3ipImageInfo empty = src.info;
  empty.width = 0;
  EXPECT_EQ(hx5Rotate12_Color_New(&empty, dst.get(), 0, 0, 0), 0);
  empty = dst.info;
  empty.data = nullptr;
  EXPECT_EQ(hx5Rotate12_Gray_New(src.get(), &empty, 0, 0, 0), 0);
}

const _LINE kBox[4] = {{true, 10, 0, 0}, {false, 0, 0, -69}, {true, 109, 0, 0}, {false, 0, 0, -20}};

TEST(DeskewCrop, UnturnedCropKeepsTheBlendQuirk) {
  OwnedImage in(200, 100, 8, 200);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) in.at(x, y) = static_cast<uint8_t>(x < 60 ? 255 : x < 108 ? 100 : 7);
  _I3IP_CROP_INFO request{};
  request.uCropMode = 3;
  I3ipImageInfo out{};
  double xo = 0, yo = 0;
  ASSERT_EQ(CropDocument(in.get(), kBox, 0.0, &request, &out, &xo, &yo), 0);
  EXPECT_EQ(out.width, 99u);
  EXPECT_EQ(out.height, 49u);
  EXPECT_EQ(out.bytesPerLine, 99u);
  EXPECT_EQ(out.outputFlag, 1);
  EXPECT_EQ(xo, -10);
  EXPECT_EQ(yo, -20);
  EXPECT_EQ(out.data[0], 253);          // 255 -> 254 -> 253
  EXPECT_EQ(out.data[60 - 10], 98);     // 100 -> 99 -> 98
  EXPECT_EQ(out.data[98 + 48 * 99], 5);  // 7 -> 6 -> 5
  free(out.data);
}

TEST(DeskewCrop, CropReachingTheLastColumnIsBlackThere) {
  OwnedImage in(110, 100, 24, 200, 200);
  _I3IP_CROP_INFO request{};
  request.uCropMode = 3;
  I3ipImageInfo out{};
  double xo, yo;
  ASSERT_EQ(CropDocument(in.get(), kBox, 0.0, &request, &out, &xo, &yo), 0);
  EXPECT_EQ(out.bytesPerLine, 99u * 3);
  EXPECT_EQ(out.data[3 * 98], 198);  // input column 108, before the last
  OwnedImage narrow(109, 100, 24, 200, 200);  // column 108 is now the last
  I3ipImageInfo cut{};
  ASSERT_EQ(CropDocument(narrow.get(), kBox, 0.0, &request, &cut, &xo, &yo), 0);
  EXPECT_EQ(cut.data[3 * 98], 0);
  EXPECT_EQ(cut.data[3 * 97], 198);
  free(out.data);
  free(cut.data);
}

TEST(DeskewCrop, ModeTwoAndRefusedRotations) {
  OwnedImage in(200, 100, 8, 200, 50);
  _I3IP_CROP_INFO request{};
  request.uCropMode = 2;
  I3ipImageInfo out{};
  out.width = 77;
  double xo = 5, yo = 5;
  EXPECT_EQ(CropDocument(in.get(), kBox, 0.0, &request, &out, &xo, &yo), 0);
  EXPECT_EQ(out.width, 77u);
  EXPECT_EQ(xo, 5);

  request.uCropMode = 3;
  I3ipImageInfo empty = in.info;
  empty.width = 0;
  out = I3ipImageInfo{};
  EXPECT_EQ(CropDocument(&empty, kBox, 0.0, &request, &out, &xo, &yo), 54);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(xo, -10);  // the offsets are written before the buffer
}

TEST(DeskewCrop, TurnedCropSamplesAlongTheSkew) {
  // A dark square turned by 10 degrees on white: cropped along its sides, the
  // output is dark inside and white nowhere.
  OwnedImage in(400, 400, 8, 200, 255);
  const double a = 10 * kPi / 180, c = cos(a), s = sin(a);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const double u = (x - 200) * c - (y - 200) * s, v = (x - 200) * s + (y - 200) * c;
      if (fabs(u) < 100 && fabs(v) < 100) in.at(x, y) = 40;
    }
  // The square's sides in the line frame (Y = -y): turned counter-clockwise
  // on the screen by 10 degrees, so its top rises to the right.
  auto side = [&](double nx, double ny, double d) {
    // Points with (x - 200) * nx + (y - 200) * ny = d.
    if (fabs(ny) < 1e-12) return _LINE{true, 200 + d / nx, 0, 0};
    const double slope = nx / ny;  // -y = slope * x + b
    return _LINE{false, 0, slope, -200 - d / ny - slope * 200};
  };
  const _LINE sides[4] = {side(c, -s, -99), side(s, c, 99), side(c, -s, 99), side(s, c, -99)};
  _I3IP_CROP_INFO request{};
  request.uCropMode = 3;
  I3ipImageInfo out{};
  double xo, yo;
  ASSERT_EQ(CropDocument(in.get(), sides, -a, &request, &out, &xo, &yo), 0);
  EXPECT_NEAR(out.width, 198, 2);
  EXPECT_NEAR(out.height, 198, 2);
  int light = 0;
  for (uint32_t i = 0; i < out.dataSize; ++i) light += out.data[i] > 100;
  EXPECT_LT(light, static_cast<int>(out.dataSize / 100)) << "more than 1 % of the crop is background";
  free(out.data);
}

TEST(DeskewCrop, OuterFrameCopiesTheBoundingBox) {
  OwnedImage in(50, 40, 8, 200);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) in.at(x, y) = static_cast<uint8_t>(x + y);
  const _LINE inside[4] = {{true, 5, 0, 0}, {false, 0, 0, -30}, {true, 20, 0, 0}, {false, 0, 0, -10}};
  I3ipImageInfo out{};
  double x, y;
  ASSERT_EQ(CropOuterFrame(in.get(), inside, &out, &x, &y), 0);
  EXPECT_EQ(out.width, 16u);
  EXPECT_EQ(out.height, 21u);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, -10);
  EXPECT_EQ(out.data[0], 15);
  EXPECT_EQ(out.data[20 * 16 + 15], 20 + 30);
  free(out.data);

  const _LINE overLeft[4] = {{true, -3, 0, 0}, {false, 0, 0, -45}, {true, 4, 0, 0}, {false, 0, 0, 2}};
  ASSERT_EQ(CropOuterFrame(in.get(), overLeft, &out, &x, &y), 0);
  EXPECT_EQ(out.width, 8u);
  EXPECT_EQ(out.height, 48u);
  EXPECT_EQ(out.data[0], 0);                 // above the input
  EXPECT_EQ(out.data[2 * 8 + 2], 0);         // left of it
  EXPECT_EQ(out.data[3 * 8 + 4], 1 + 1);     // input (1, 1)
  EXPECT_EQ(out.data[5 * 8 + 7], 4 + 3);     // input (4, 3)
  EXPECT_EQ(out.data[47 * 8 + 5], 0);        // below it
  free(out.data);

  const _LINE rightOf[4] = {{true, 60, 0, 0}, {false, 0, 0, -30}, {true, 70, 0, 0}, {false, 0, 0, -10}};
  ASSERT_EQ(CropOuterFrame(in.get(), rightOf, &out, &x, &y), 0);  // nothing to copy
  for (uint32_t i = 0; i < out.dataSize; ++i) ASSERT_EQ(out.data[i], 0);
  free(out.data);
}

int32_t AllocForTest(I3ipImageInfo* image, void* context) {
  ++*static_cast<int*>(context);
  image->data = static_cast<uint8_t*>(malloc(image->dataSize));
  return image->data ? 0 : 34;
}

int32_t Refuse(I3ipImageInfo*, void*) { return 7; }

TEST(DeskewCrop, CropOnlyCopiesThroughTheCallersAllocation) {
  OwnedImage in(6, 4, 24, 200, 9);
  int calls = 0;
  _I3IP_CROP_INFO request{};
  request.pfnAllocImage = &AllocForTest;
  request.pAllocContext = &calls;
  I3ipImageInfo out{};
  ASSERT_EQ(CropOnly(in.get(), &request, &out), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out.width, 6u);
  EXPECT_EQ(out.data[out.dataSize - 1], 9);
  free(out.data);
  request.pfnAllocImage = &Refuse;
  EXPECT_EQ(CropOnly(in.get(), &request, &out), 7);
  EXPECT_EQ(out.data, nullptr);
}

TEST(DeskewCrop, EdgeColourAndEdgeFill) {
  OwnedImage img(100, 50, 8, 300, 100);
  const uint8_t white = 255;
  FillEdgeForDeskew(img.get(), &white);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool band = y <= 7 || y >= 41 || x <= 7 || x >= 91;
      ASSERT_EQ(img.at(x, y), band ? 255 : 100) << x << "," << y;
    }

  OwnedImage small(8, 8, 8, 300, 1);
  uint8_t colour = 42;
  GetEdgeColor(small.get(), &colour);
  EXPECT_EQ(colour, 42);  // m = 8 is not below the width: nothing written
  FillEdgeForDeskew(small.get(), &white);
  EXPECT_EQ(small.at(0, 0), 1);

  // Rows m - 1 and h - m - 1, columns m - 1 and w - m - 1 at 150 dpi (m = 4).
  OwnedImage framed(20, 12, 24, 150, 0);
  for (int x = 0; x < 20; ++x) {
    framed.at(x, 3, 0) = 200;
    framed.at(x, 7, 0) = 200;
  }
  uint8_t rgb[3] = {9, 9, 9};
  GetEdgeColor(framed.get(), rgb);
  const int count = 2 * (20 - 4 + 1) + 2 * (12 - 4 + 1);
  const int sum = 2 * 17 * 200 + 2 * 2 * 200;  // two full rows, and the rows again in each column
  EXPECT_EQ(rgb[0], sum / count);
  EXPECT_EQ(rgb[1], 0);

  const uint8_t paint[3] = {1, 2, 3};
  SetGroundColor(framed.get(), paint);
  EXPECT_EQ(framed.at(19, 11, 2), 3);
  SetGroundColor(img.get(), paint);
  EXPECT_EQ(img.at(50, 25), 1);
}

}  // namespace
}  // namespace deskew
