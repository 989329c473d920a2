// The resampling and the two crops.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "corner_adjust.h"
#include "crop.h"
#include "rotate12.h"
#include "test_images.h"

namespace {

using vdltest::MakeImage;
using vdltest::OwnedImage;

// The output starts at 7 everywhere, so an expected 0 or 255 proves the pixel was written. Output
// pixel (i, 0) reads input column 10 + i of row 20: 255 gives 253, 200 gives 198, and 1 stops at 0
// instead of wrapping round.
TEST(Hx5Rotate12, UprightSamplingLosesTwoLevelsAndFillsOutsideWhite) {
  OwnedImage in = MakeImage(30, 40, 8, 100, 100, 0);
  const uint8_t levels[] = {255, 200, 100, 1};
  for (int i = 0; i < 4; ++i) *in.At(10 + i, 20) = levels[i];
  OwnedImage out = MakeImage(20, 20, 8, 100, 100, 7);
  EXPECT_EQ(vdl::hx5Rotate12(&in.img, &out.img, 0.0, 10.0, 20.0), 0);
  const uint8_t expected[] = {253, 198, 98, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*out.At(i, 0), expected[i]) << int(levels[i]);
  // The input's last column and last row exist but count as outside, so they come out as the fill
  // value 255. Column 28 of row 38, one step in from both, is still sampled and gives 0.
  EXPECT_EQ(*out.At(19, 0), 255);  // column 29: the input's last
  EXPECT_EQ(*out.At(0, 19), 255);  // row 39: the input's last
  EXPECT_EQ(*out.At(18, 18), 0);
}

// The steps are 1024 times the cosine and minus the sine, truncated towards zero. At 1 degree
// 1023.84 becomes 1023 and -17.87 becomes -17; rounding would give 1024 and -18.
TEST(Hx5Rotate12, StepValues) {
  const struct {
    double angle;
    int kc, ks;
  } cases[] = {{0.0, 1024, 0}, {1.0, 1023, -17}, {-2.5, 1023, 44}, {45.0, 724, -724}};
  for (const auto& c : cases) {
    const vdl::RotateSteps k = vdl::Hx5RotateSteps(c.angle);
    EXPECT_EQ(k.kc, c.kc) << c.angle;
    EXPECT_EQ(k.ks, c.ks) << c.angle;
  }
}

// The start point and angle keep all 40 x 40 samples within the 100 x 100 input. A single sample
// outside would be filled with 255 and break the upper bound of 253.
TEST(Hx5Rotate12, WhiteStaysBetween251And253) {
  OwnedImage in = MakeImage(100, 100, 24, 100, 100, 255);
  OwnedImage out = MakeImage(40, 40, 24, 100, 100, 0);
  vdl::hx5Rotate12(&in.img, &out.img, 7.3, 20.3, 10.7);
  const auto [lo, hi] = std::minmax_element(out.bytes.begin(), out.bytes.end());
  EXPECT_GE(*lo, 251);
  EXPECT_LE(*hi, 253);
}

TEST(Hx5Rotate12, GreyFormEqualsChannelZeroOfColour) {
  OwnedImage grey = MakeImage(60, 50, 8, 100, 100);
  OwnedImage colour = MakeImage(60, 50, 24, 100, 100);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      // Neighbouring pixels differ by 37 across and 11 down (mod 256), so the two forms agree only
      // if they pick the same source pixels and weights.
      const uint8_t v = static_cast<uint8_t>((x * 37 + y * 11) % 256);
      *grey.At(x, y) = v;
      std::fill(colour.At(x, y), colour.At(x, y) + 3, v);
    }
  OwnedImage greyOut = MakeImage(45, 40, 8, 100, 100);
  OwnedImage colourOut = MakeImage(45, 40, 24, 100, 100);
  vdl::hx5Rotate12(&grey.img, &greyOut.img, -2.0, 5.4, 3.2);
  vdl::hx5Rotate12(&colour.img, &colourOut.img, -2.0, 5.4, 3.2);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 45; ++x) ASSERT_EQ(*greyOut.At(x, y), colourOut.At(x, y)[0]) << x << "," << y;
}

// Corners run top left, bottom left, bottom right, top right. The width is the distance from pt[0]
// to pt[3] and the height from pt[0] to pt[1], without the plus one of the upright crops below:
// columns 0 to 300 give 300, not 301.
TEST(GetCropPrm2, GeometryFromTheTopAndLeftSides) {
  OwnedImage in = MakeImage(400, 300, 24, 200, 150);
  in.img.nColorOrder = 1;
  _HX5DOCPOS pos{};
  pos.pt[0] = {0, 0};
  pos.pt[1] = {0, 100};
  pos.pt[2] = {300, 100};
  pos.pt[3] = {300, 0};
  _HX5IMG out{};
  uint8_t marker = 0;
  out.pData = &marker;
  EXPECT_EQ(vdl::GetCropPrm2(&in.img, &out, &pos), 0);
  EXPECT_EQ(out.nWidth, 300);
  EXPECT_EQ(out.nHeight, 100);
  EXPECT_EQ(out.nBytesPerLine, 900);
  EXPECT_EQ(out.nImageSize, 90000);
  EXPECT_EQ(out.nBitsPerPixel, 24u);
  EXPECT_EQ(out.nColorOrder, 1u);
  EXPECT_EQ(out.nXResolution, 200);
  EXPECT_EQ(out.nYResolution, 150);
  // The region of interest spans the input page, 400 x 300, and not the 300 x 100 crop.
  EXPECT_EQ(out.nRoiRight, 399);
  EXPECT_EQ(out.nRoiBottom, 299);
  // Only the geometry is filled in; the caller's buffer pointer has to survive the call.
  EXPECT_EQ(out.pData, &marker);
}

// A 200 dpi grey page whose pixel (x, y) holds (x + 3y) % 251.
OwnedImage NumberedMod251(int w, int h, int dpi) {
  // One column to the right adds 1 and one row down adds 3 (mod 251), so comparing a single byte
  // exposes a crop that is off by one either way.
  OwnedImage o = MakeImage(w, h, 8, dpi, dpi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *o.At(x, y) = static_cast<uint8_t>((x + 3 * y) % 251);
  return o;
}

_HX5DOCPOS DocPosRect(double skew, int mode, int64_t l, int64_t t, int64_t r, int64_t b) {
  _HX5DOCPOS p{};
  p.dSkew = skew;
  p.nMode = mode;
  p.pt[0] = {l, t};
  p.pt[1] = {l, b};
  p.pt[2] = {r, b};
  p.pt[3] = {r, t};
  return p;
}

// Corners here are inclusive with rows counted downwards: columns 10 to 209 give 200 pixels. In
// the plain mode the crop allocates the output and the caller releases it with free.
TEST(CropImg2, PlainCropsFlagsAndFailures) {
  OwnedImage in = NumberedMod251(300, 200, 200);  // 10 mm = 78 pixels
  {
    SCOPED_TRACE("angle 0, mode 0");
    _HX5DOCPOS p = DocPosRect(0.0, 0, 10, 20, 209, 119);
    _HX5IMG out{};
    ASSERT_EQ(vdl::CropImg2(&in.img, &p, &out), 0);
    EXPECT_EQ(out.nWidth, 200);
    EXPECT_EQ(out.nHeight, 100);
    EXPECT_EQ(out.nBytesPerLine, 200);
    EXPECT_EQ(out.pData[0], *in.At(10, 20));
    EXPECT_EQ(out.pData[99 * 200 + 199], *in.At(209, 119));
    free(out.pData);
  }
  {
    SCOPED_TRACE("77 pixels wide");
    _HX5DOCPOS p = DocPosRect(0.0, 0, 10, 20, 86, 119);
    _HX5IMG out{};
    EXPECT_EQ(vdl::CropImg2(&in.img, &p, &out), -4);
    EXPECT_EQ(out.pData, nullptr);
    // The width 86 - 10 + 1 = 77 is one below the 10 mm minimum. The geometry is already filled in
    // when the call fails, but no buffer is handed out.
    EXPECT_EQ(out.nWidth, 77);
  }
  {
    SCOPED_TRACE("0x10: geometry only");
    _HX5DOCPOS p = DocPosRect(0.0, 0x10, 10, 20, 209, 119);
    _HX5IMG out{};
    EXPECT_EQ(vdl::CropImg2(&in.img, &p, &out), 0);
    // The call clears the 0x10 flag in the caller's structure, so a second call with the same
    // structure would make a real crop.
    EXPECT_EQ(p.nMode, 0);
    EXPECT_EQ(out.nWidth, 200);
    EXPECT_EQ(out.nImageSize, 20000);
    // The output pointer aliases the input page here, so it must not be freed.
    EXPECT_EQ(out.pData, in.img.pData);
  }
  {
    SCOPED_TRACE("mode 3: in place");
    // The crop overwrites the page it reads, so it works on a copy and `in` keeps the original
    // bytes for comparison. The 1 degree skew has no effect in mode 3: the bytes match the
    // unrotated page exactly.
    OwnedImage page = in;
    _HX5DOCPOS p = DocPosRect(1.0, 3, 50, 60, 149, 159);
    _HX5IMG out{};
    ASSERT_EQ(vdl::CropImg2(&page.img, &p, &out), 0);
    EXPECT_EQ(out.pData, page.img.pData);
    EXPECT_EQ(out.nWidth, 100);
    EXPECT_EQ(page.bytes[0], *in.At(50, 60));
    EXPECT_EQ(page.bytes[99], *in.At(149, 60));
    EXPECT_EQ(page.bytes[100 + 0], *in.At(50, 61));  // rows packed at the output's width
  }
  {
    SCOPED_TRACE("mode 3 with 0x20: into the caller's buffer, the page untouched");
    OwnedImage page = in;
    std::vector<uint8_t> buffer(100 * 100, 9);
    _HX5DOCPOS p = DocPosRect(1.0, 3 | 0x20, 50, 60, 149, 159);
    _HX5IMG out{};
    out.pData = buffer.data();
    out.nBytesPerLine = 100;
    out.nWidth = 100;
    out.nHeight = 100;
    ASSERT_EQ(vdl::CropImg2(&page.img, &p, &out), 0);
    EXPECT_EQ(out.pData, buffer.data());
    EXPECT_EQ(buffer[0], *in.At(50, 60));
    EXPECT_EQ(buffer[99 * 100 + 99], *in.At(149, 159));
    EXPECT_EQ(page.bytes, in.bytes);
  }
  {
    SCOPED_TRACE("0x20 with a null buffer");
    _HX5DOCPOS p = DocPosRect(0.0, 0x20, 10, 20, 209, 119);
    _HX5IMG out{};
    EXPECT_EQ(vdl::CropImg2(&in.img, &p, &out), -2);
    EXPECT_EQ(out.pData, nullptr);
  }
  {
    SCOPED_TRACE("a 1-bit page is refused");
    OwnedImage bits = MakeImage(300, 200, 1, 200, 200);
    _HX5DOCPOS p = DocPosRect(0.0, 0, 10, 20, 209, 119);
    _HX5IMG out{};
    EXPECT_EQ(vdl::CropImg2(&bits.img, &p, &out), -1);
    EXPECT_EQ(out.pData, nullptr);
  }
}

// The expected size is the bounding box of the four corners after turning them by the skew. It is
// r - l by b - t, without the plus one that an upright crop adds.
TEST(CropImg2, ModeOneWithSkewTakesTheOuterRectangle) {
  OwnedImage in = NumberedMod251(400, 300, 200);
  // A tilted rectangle in page rows, as the adjustment leaves it.
  _HX5DOCPOS p = DocPosRect(0.0, 1, 0, 0, 0, 0);
  p.dSkew = 2.0;
  p.pt[0] = {50, 40};
  p.pt[1] = {45, 190};
  p.pt[2] = {305, 200};
  p.pt[3] = {310, 50};
  tagPOINT turned[4] = {p.pt[0], p.pt[1], p.pt[2], p.pt[3]};
  vdl::GetRotatePnt(turned, 2.0);
  int64_t l = turned[0].x, r = turned[0].x, t = turned[0].y, b = turned[0].y;
  for (const tagPOINT& q : turned) {
    l = std::min(l, q.x), r = std::max(r, q.x), t = std::min(t, q.y), b = std::max(b, q.y);
  }
  _HX5IMG out{};
  ASSERT_EQ(vdl::CropImg2(&in.img, &p, &out), 0);
  EXPECT_EQ(out.nWidth, r - l);
  EXPECT_EQ(out.nHeight, b - t);
  free(out.pData);
}

TEST(CropImg, TwentyMillimetresAndThePlusOneOfUprightCrops) {
  OwnedImage in = NumberedMod251(600, 500, 300);  // 20 mm = 236 pixels
  _HX5CRPINFO upright{};
  // CropImg takes its corners with Y pointing up, so page row 100 is written as -100.
  upright.pt[0] = {100, -100};
  upright.pt[1] = {100, -400};
  upright.pt[2] = {500, -400};
  upright.pt[3] = {500, -100};
  _HX5IMG out{};
  ASSERT_EQ(vdl::CropImg(&in.img, &upright, &out), 0);
  EXPECT_EQ(out.nWidth, 401);
  EXPECT_EQ(out.nHeight, 301);
  EXPECT_EQ(out.pData[0], *in.At(100, 100));
  // This is the last pixel of the crop; its index shows that rows are packed at 401 bytes, with no
  // padding to a multiple of four.
  EXPECT_EQ(out.pData[300 * 401 + 400], *in.At(500, 400));
  free(out.pData);

  // Right column 334 gives 334 - 100 + 1 = 235 pixels, one short of 20 mm, and is refused with -4;
  // column 335 gives exactly 236 and passes.
  for (const auto& c : {std::make_pair(334, -4), std::make_pair(335, 0)}) {
    _HX5CRPINFO narrow{};
    narrow.pt[0] = {100, -100};
    narrow.pt[1] = {100, -400};
    narrow.pt[2] = {c.first, -400};
    narrow.pt[3] = {c.first, -100};
    _HX5IMG o{};
    EXPECT_EQ(vdl::CropImg(&in.img, &narrow, &o), c.second) << c.first;
    if (c.second == 0) {
      EXPECT_EQ(o.nWidth, 236);
    } else {
      EXPECT_EQ(o.pData, nullptr);
    }
    free(o.pData);
  }

  // The sheet leans by about 1 degree: its left side shifts 5 columns over 300 rows and its top
  // climbs 7 rows over 400 columns.
  _HX5CRPINFO turned{};
  turned.dSkew = 1.0;
  turned.pt[0] = {100, -100};
  turned.pt[1] = {105, -400};
  turned.pt[2] = {505, -393};
  turned.pt[3] = {500, -93};
  _HX5DOCPOS adjusted{};
  adjusted.dSkew = 1.0;
  std::copy(turned.pt, turned.pt + 4, adjusted.pt);
  // The adjustment runs on a separate copy of the corners, while CropImg receives the unadjusted
  // ones. Equal sizes show that CropImg makes the same adjustment itself, and that a skewed crop
  // takes plain differences without the plus one.
  vdl::GetAdjustPos(&in.img, &adjusted, 0, 0);
  _HX5IMG o{};
  ASSERT_EQ(vdl::CropImg(&in.img, &turned, &o), 0);
  EXPECT_EQ(o.nWidth, adjusted.pt[3].x - adjusted.pt[0].x);
  EXPECT_EQ(o.nHeight, adjusted.pt[1].y - adjusted.pt[0].y);
  free(o.pData);
}

}  // namespace
