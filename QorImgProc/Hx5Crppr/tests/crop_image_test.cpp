/*
 * Exercises cropping on synthetic pages whose pixel values reveal their source position. Requests
 * are built from inclusive corners in the line frame, and the low part of the crop mode selects
 * one of four kinds. Kinds 0 to 2 write to a separate buffer, while kind 3 reuses the page's own,
 * so tests of that kind save the pixels first. Adding 0x10 asks for the geometry alone and 0x20
 * fills a buffer the caller supplies; without either, one call does both.
 */
#include "Hx5Crppr/crop_image.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <vector>

#include "Hx5Crppr/hx5crppr_exports.h"
#include "hx5_test_support.h"

namespace hx5crppr {
namespace {

using hx5_test::OwnedHx5;

// A 200 x 150 page at 100 dpi whose pixels tell where they come from.
OwnedHx5 Page(int bits) {
  // Values wrap at 256: pixel (20, 10) holds 50, while (119, 79) sums to 356 and holds 100.
  OwnedHx5 page(200, 150, bits, 100);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x)
      for (int c = 0; c < (bits == 24 ? 3 : 1); ++c) page.at(x, y, c) = static_cast<uint8_t>(x + 3 * y + c);
  return page;
}

// Corners in the line frame, listed in no particular order.
_HX5CRPINFO Request(double skew, uint32_t mode, int left, int top, int right, int bottom) {
  _HX5CRPINFO r{};
  r.dSkew = skew;
  r.nCropMode = mode;
  // Rows are negated to enter the line frame. The scrambled order makes the cropper sort the
  // corners itself.
  r.pt[0] = {right, -bottom};
  r.pt[1] = {left, -top};
  r.pt[2] = {right, -top};
  r.pt[3] = {left, -bottom};
  return r;
}

TEST(Hx5Crop, UprightKindsCopyTheirRectangle) {
  OwnedHx5 page = Page(8);
  for (uint32_t kind : {0u, 1u, 2u}) {
    // The request is rebuilt for each kind because the call writes its chosen rectangle back into
    // it.
    _HX5CRPINFO r = Request(0.0, kind, 20, 10, 119, 79);
    _HX5IMG out{};
    ASSERT_EQ(Hx5Cropping(page.get(), &r, &out), 0) << kind;
    // Both end columns belong to the crop: 119 - 20 + 1 = 100, and likewise 79 - 10 + 1 = 70 rows.
    EXPECT_EQ(out.nWidth, 100);
    EXPECT_EQ(out.nHeight, 70);
    EXPECT_EQ(out.nBytesPerLine, 100);
    EXPECT_EQ(out.nImageSize, 7000);
    EXPECT_EQ(out.pData[0], page.at(20, 10));
    EXPECT_EQ(out.pData[69 * 100 + 99], page.at(119, 79));
    EXPECT_EQ(r.nCropMode, kind);
    EXPECT_EQ(r.ptUL.x, 20);  // the request holds the chosen rectangle in rows
    EXPECT_EQ(r.ptUL.y, 10);
    EXPECT_EQ(Hx5FreeCroppedImg(&out), 0);
  }
}

TEST(Hx5Crop, UprightCornersAreClampedAndInnerIsNeverLarger) {
  OwnedHx5 page = Page(8);
  _HX5CRPINFO outer = Request(0.0, 1, -30, -5, 500, 400), inner = outer;
  inner.nCropMode = 0;
  _HX5IMG a{}, b{};
  ASSERT_EQ(Hx5Cropping(page.get(), &outer, &a), 0);
  // Columns -30 to 500 are cut back to 0 to 199 and rows -5 to 400 to 0 to 149, which is the whole
  // page.
  EXPECT_EQ(a.nWidth, 200);
  EXPECT_EQ(a.nHeight, 150);
  ASSERT_EQ(Hx5Cropping(page.get(), &inner, &b), 0);
  EXPECT_LE(b.nWidth, a.nWidth);
  Hx5FreeCroppedImg(&a);
  Hx5FreeCroppedImg(&b);
}

TEST(Hx5Crop, TooSmallIsRefusedInEveryKind) {
  OwnedHx5 page = Page(8);  // 10 mm at 100 dpi is 39 pixels
  for (double skew : {0.0, 2.0})
    for (uint32_t kind : {0u, 1u, 2u, 3u}) {
      _HX5CRPINFO r = Request(skew, kind | 0x10, 20, 10, 54, 100);  // 35 pixels: 9 mm
      _HX5IMG out{};
      EXPECT_EQ(Hx5Cropping(page.get(), &r, &out), -4) << kind << " " << skew;
      // The measured width is reported even on refusal. The range is loose because a skewed
      // request measures slightly differently from the 35 upright pixels.
      EXPECT_LT(out.nWidth, 39);
      EXPECT_GT(out.nWidth, 30);
    }
}

TEST(Hx5Crop, InPlaceMovesRowsToTheBufferStart) {
  OwnedHx5 page = Page(8);
  // The crop overwrites its own source, so the expected values must come from a copy made
  // beforehand.
  const std::vector<uint8_t> before = page.pixels;
  _HX5CRPINFO r = Request(0.0, 3, 20, 10, 119, 79);
  _HX5IMG out{};
  ASSERT_EQ(Hx5Cropping(page.get(), &r, &out), 0);
  // The output borrows the page's buffer, so it must not go to Hx5FreeCroppedImg.
  EXPECT_EQ(out.pData, page.pixels.data());
  EXPECT_EQ(out.pData[0], before[10 * 200 + 20]);
  EXPECT_EQ(out.pData[69 * 100 + 99], before[79 * 200 + 119]);
  // The packed crop fills only the first 7000 bytes, and row 140 starts at byte 28000.
  EXPECT_EQ(page.pixels[140 * 200], before[140 * 200]);  // rows below the crop keep their content
}

// The classic cropper's two calls: geometry first, then into its own buffer
// (filled with 0xFF), restoring the request in between.
struct TwoCalls {
  // out.pData may point into buffer. Returning or moving the struct keeps that storage, but a copy
  // would still point at the original's.
  int first, second;
  _HX5IMG out;
  std::vector<uint8_t> buffer;
};

TwoCalls TwoCallCrop(_HX5IMG* page, const _HX5CRPINFO& request) {
  TwoCalls t{};
  _HX5CRPINFO r = request;
  r.nCropMode |= 0x10;
  t.first = Hx5Cropping(page, &r, &t.out);
  if (t.first != 0) return t;
  t.buffer.assign(static_cast<size_t>(t.out.nImageSize), 0xFF);
  t.out.pData = t.buffer.data();
  // The first call has replaced the corners with its rectangle in rows; reusing them as line-frame
  // corners would select another area.
  r = request;
  r.nCropMode |= 0x20;
  t.second = Hx5Cropping(page, &r, &t.out);
  return t;
}

TEST(Hx5Crop, TwoCallCropInEveryKindWithAndWithoutSkew) {
  for (int bits : {8, 24})
    for (double skew : {0.0, 4.0})
      for (uint32_t kind : {0u, 1u, 2u, 3u}) {
        // A fresh page is needed for every combination, since kind 3 overwrites its pixels.
        OwnedHx5 page = Page(bits);
        const std::vector<uint8_t> before = page.pixels;
        const TwoCalls t = TwoCallCrop(page.get(), Request(skew, kind, 40, 30, 159, 119));
        ASSERT_EQ(t.first, 0);
        ASSERT_EQ(t.second, 0);
        const int bpp = bits == 24 ? 3 : 1;
        EXPECT_EQ(t.out.nBytesPerLine, t.out.nWidth * bpp);
        if (kind == 3) {
          // In place: the source's own buffer, its rows moved once.
          EXPECT_EQ(t.out.pData, page.pixels.data());
          const int left = 40, top = 30;
          // Kind 3 ignores the skew here: even at 4 degrees the first byte comes from the unturned
          // upper-left corner, offset 6040 in gray and 18120 in colour.
          EXPECT_EQ(page.pixels[0], before[top * 200 * bpp + left * bpp]);
        } else {
          EXPECT_EQ(t.out.pData, t.buffer.data()) << kind << " " << skew;
          EXPECT_EQ(page.pixels, before);
        }
      }
}

TEST(Hx5Crop, RotatedColourWedgesAreWhiteGrayOnesBlack) {
  for (int bits : {8, 24}) {
    OwnedHx5 page(300, 300, bits, 100, 128);
    // Turned by 10 degrees, the square needs about 299 * (0.985 + 0.174) = 346 pixels each way, so
    // the output's first pixel has no source on the page.
    _HX5CRPINFO r = Request(10.0, 1, 0, 0, 299, 299);  // the whole page: its turned corners fall outside
    _HX5IMG out{};
    ASSERT_EQ(Hx5Cropping(page.get(), &r, &out), 0);
    // The outer rectangle of the turned square reaches beyond the page's
    // corners only where the rotation found nothing: the wedges.
    const uint8_t corner = out.pData[0];
    EXPECT_EQ(corner, bits == 24 ? 255 : 0);
    const int bpp = bits == 24 ? 3 : 1;
    const uint8_t middle = out.pData[(out.nHeight / 2) * out.nBytesPerLine + (out.nWidth / 2) * bpp];
    // Interpolation may shift the uniform level slightly, hence the tolerance.
    EXPECT_NEAR(middle, 128, 2);
    Hx5FreeCroppedImg(&out);
  }
}

TEST(Hx5Crop, RotatedCropIsOnePixelSmallerThanUpright) {
  OwnedHx5 page = Page(8);
  _HX5CRPINFO upright = Request(0.0, 1, 40, 30, 159, 119);
  // The tiny skew is nonzero, so it takes the rotating path without visibly turning anything: 119
  // by 89 pixels against 120 by 90. Geometry alone is requested, so only the first output is
  // freed.
  _HX5CRPINFO turned = Request(1e-9, 1 | 0x10, 40, 30, 159, 119);
  _HX5IMG a{}, b{};
  ASSERT_EQ(Hx5Cropping(page.get(), &upright, &a), 0);
  ASSERT_EQ(Hx5Cropping(page.get(), &turned, &b), 0);
  EXPECT_EQ(b.nWidth, a.nWidth - 1);
  EXPECT_EQ(b.nHeight, a.nHeight - 1);
  Hx5FreeCroppedImg(&a);
}

TEST(Hx5Crop, NullArguments) {
  OwnedHx5 page = Page(8);
  _HX5CRPINFO r{};
  _HX5IMG out{};
  // Each pointer is left out in turn with the others valid, so each check is seen on its own.
  EXPECT_EQ(Hx5Cropping(nullptr, &r, &out), -1);
  EXPECT_EQ(Hx5Cropping(page.get(), nullptr, &out), -1);
  EXPECT_EQ(Hx5Cropping(page.get(), &r, nullptr), -1);
  EXPECT_EQ(Hx5FreeCroppedImg(nullptr), -1);
}

}  // namespace
}  // namespace hx5crppr
