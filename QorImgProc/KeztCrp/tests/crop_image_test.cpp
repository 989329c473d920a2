// Paper layout, the rotation, and clip-and-crop of pages whose sides are known.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>

#include "KeztCrp/crop_image.h"
#include "KeztCrp/crop_state.h"
#include "KeztCrp/geometry.h"
#include "KeztCrp/paper_layout.h"
#include "KeztCrp/rotation.h"
#include "KeztCrp/working_images.h"
#include "crop_test_support.h"

namespace {

using namespace keztcrp;
using croptest::Image;
using croptest::Refuses;
using croptest::V;
using croptest::Val;

// A horizontal side at height y in the lines' own axes, where y points up. Image rows count
// downwards, so row 220 is written as H(-220).
_STRTLINE H(double y) { return SlopedLine(0, y); }

TEST(PaperLayout, AxisParallelSides) {
  // The sides stand in the order left, bottom, right, top. The code under test goes by position,
  // so the other tests here keep the same order.
  const _STRTLINE sl[4] = {V(10), H(-220), V(110), H(-20)};
  KEZT_CRP_S_PAPER_LAYOUT l{};
  GetKeztPaperLayout(sl, 0.0, &l);
  EXPECT_EQ(Val(l.dSkew), 0.0);
  EXPECT_EQ(Val(l.cornerPts.ptLT.x), 10);
  EXPECT_EQ(Val(l.cornerPts.ptLT.y), 20);
  EXPECT_EQ(Val(l.cornerPts.ptRT.x), 110);
  EXPECT_EQ(Val(l.cornerPts.ptRT.y), 20);
  EXPECT_EQ(Val(l.cornerPts.ptLB.x), 10);
  EXPECT_EQ(Val(l.cornerPts.ptLB.y), 220);
  EXPECT_EQ(Val(l.cornerPts.ptRB.x), 110);
  EXPECT_EQ(Val(l.cornerPts.ptRB.y), 220);
  // The size is the plain distance between opposite sides, 110 - 10 = 100 and 220 - 20 = 200, with
  // no pixel added for the end.
  EXPECT_EQ(Val(l.sizeRectangle.x), 100);
  EXPECT_EQ(Val(l.sizeRectangle.y), 200);
}

TEST(PaperLayout, SkewInDegreesAtAnOddAddress) {
  const _STRTLINE sl[4] = {V(10), H(-220), V(110), H(-20)};
  // One spare byte in front lets the record start one byte past the start of the buffer, as it may
  // inside a packed structure.
  uint8_t buffer[1 + sizeof(KEZT_CRP_S_PAPER_LAYOUT)] = {};
  auto* l = reinterpret_cast<KEZT_CRP_S_PAPER_LAYOUT*>(buffer + 1);
  GetKeztPaperLayout(sl, 0.1, l);
  KEZT_CRP_S_PAPER_LAYOUT copy;
  // Read back through a byte copy, so the checks work on a properly aligned record.
  memcpy(&copy, buffer + 1, sizeof copy);
  // The angle goes in as radians and comes out as degrees: 0.1 * 180 / pi = 5.72957795.
  EXPECT_NEAR(copy.dSkew, 5.72957795, 1e-8);
  // The names follow the deskewed document: turned clockwise by 0.1 rad, the
  // upper-left corner is still the one at (10, 20).
  EXPECT_EQ(copy.cornerPts.ptLT.x, 10);
  EXPECT_EQ(copy.cornerPts.ptLT.y, 20);
  EXPECT_EQ(copy.cornerPts.ptRB.x, 110);
  EXPECT_EQ(copy.cornerPts.ptRB.y, 220);
}

TEST(Rotation, ZeroDegreesBlendsWhiteTo253) {
  Image src(4, 3, 8, 300);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.At(x, y) = static_cast<uint8_t>(x == 0 ? 255 : x == 1 ? 128 : 60 * x);
  // The target is filled with 99, so the zeros expected in the last column and row must have been
  // written by the rotation and not left over.
  Image dst(4, 3, 8, 300, 99);
  ASSERT_EQ(hx5Rotate12_Gray(&src.hx5, &dst.hx5, 0.0, 0.0, 0.0), 1);
  // The blend multiplies by 255 and shifts right by 8 twice, even when no turn is needed: 255
  // becomes 254 and then 253, and 128 becomes 127 and then 126. Full white is therefore lost in
  // every rotated page.
  EXPECT_EQ(dst.At(0, 0), 253);
  EXPECT_EQ(dst.At(1, 1), 126);
  // The last source column and row have no further neighbour to blend with, so output that would
  // sample them stays 0.
  EXPECT_EQ(dst.At(3, 0), 0) << "last column";
  EXPECT_EQ(dst.At(0, 2), 0) << "last row";

  Image color(4, 3, 24, 300);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) color.At(x, y, 0) = 255, color.At(x, y, 1) = 128, color.At(x, y, 2) = 0;
  Image out(4, 3, 24, 300, 99);
  ASSERT_EQ(hx5Rotate12_Color(&color.hx5, &out.hx5, 0.0, 0.0, 0.0), 1);
  EXPECT_EQ(out.At(1, 1, 0), 253);
  EXPECT_EQ(out.At(1, 1, 1), 126);
  EXPECT_EQ(out.At(1, 1, 2), 0);
  EXPECT_EQ(out.At(3, 1, 0), 0);
}

TEST(Rotation, QuarterTurnPixelByPixel) {
  Image src(6, 5, 8, 300);
  // Levels rise by 10 from pixel to pixel and wrap at 256, so a sample taken from a neighbouring
  // column or row gives a different value.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) src.At(x, y) = static_cast<uint8_t>(10 * (y * 6 + x) % 256);
  Image dst(4, 5, 8, 300);
  // Output (i, j) samples (x0 - j, y0 + i) at -90 degrees: sin(90) = 1.
  ASSERT_EQ(hx5Rotate12_Gray(&src.hx5, &dst.hx5, -90.0, 4.0, 0.0), 1);
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 4; ++i) {
      const int sx = 4 - j, sy = i;
      int want = 0;
      // Source column 5 and row 4 are the last ones and give 0, so the limits are one short of the
      // 6 by 5 source.
      if (sx >= 0 && sx < 5 && sy < 4) {
        const int p = src.At(sx, sy);
        // The same two blend steps as with no turn. For output (1, 2) the source is (2, 1) with
        // level 80, which becomes 79 and then 78.
        want = (((p * 255) >> 8) * 255) >> 8;
      }
      EXPECT_EQ(dst.At(i, j), want) << i << "," << j;
    }
  }
}

TEST(Rotation, RefusesBadArguments) {
  Image src(4, 3, 8, 300);
  Image dst(4, 3, 8, 300);
  EXPECT_EQ(hx5Rotate12_Gray(nullptr, &dst.hx5, 0, 0, 0), 0);
  EXPECT_EQ(hx5Rotate12_Gray(&src.hx5, nullptr, 0, 0, 0), 0);
  // The broken headers are copies, so the images keep their own fields and still release their
  // pixels.
  _HX5IMG empty = dst.hx5;
  empty.nWidth = 0;
  EXPECT_EQ(hx5Rotate12_Gray(&src.hx5, &empty, 0, 0, 0), 0);
  empty = src.hx5;
  empty.pData = nullptr;
  EXPECT_EQ(hx5Rotate12_Color(&empty, &dst.hx5, 0, 0, 0), 0);
}

// Output buffers that the tests own and free.
struct KeptOutputs {
  std::vector<std::unique_ptr<uint8_t, decltype(&free)>> owned;
  // The record keeps its pointer, so a test can go on reading pixels while this object lives, but
  // must not free them. A null pointer from a refused crop may be handed in too, since unique_ptr
  // does not call its deleter for null.
  void Keep(KEZT_S_IMAGEINFO_EX& out) { owned.emplace_back(Val(out.pImageData), &free); }
};

// Clip, move the sides into the clip and crop, as the classic entries do.
int ClipAndCrop(const Image& page, _STRTLINE sl[4], double skew, int wasBitonal, KEZT_CRP_S_CRPALL* param,
                KEZT_S_IMAGEINFO_EX* out, void* user = nullptr) {
  _HX5IMG box{};
  double dx = 0, dy = 0;
  int rc = ClipOuterFrame(&page.hx5, sl, &box, &dx, &dy);
  // A failed clip leaves no buffer in box, so there is nothing to free on this way out.
  if (rc != 0) return rc;
  // Changes the caller's lines in place: after this they are relative to the clipped box and no
  // longer to the page. CropImg needs them so, because it is given the box.
  CrrctSLs(sl, dx, dy);
  rc = CropImg(&box, sl, skew, wasBitonal, param, out, user);
  // The clipped box belongs to this function and is freed whether or not the crop succeeded. The
  // output buffer is separate and passes to the caller.
  free(box.pData);
  return rc;
}

struct SkewCase {
  double skew;
  int depth;
};

class KnownSides : public ::testing::TestWithParam<SkewCase> {
 protected:
  void SetUp() override {
    // Both values are shared state. A size left over from another test would override the one that
    // follows from the sides.
    gnLayoutW = gnLayoutH = -1;
    gbInv = 0;
  }
};

TEST_P(KnownSides, CropsToTheDocument) {
  testkit::PageSpec spec;
  spec.width_mm = 60;
  spec.height_mm = 80;
  spec.canvas_width_mm = 100;
  spec.canvas_height_mm = 110;
  spec.dpi = 300;
  spec.depth = GetParam().depth;
  spec.content = testkit::Content::Blank;
  spec.skew_deg = GetParam().skew;
  spec.document_color = {230, 230, 230};
  spec.background_color = {8, 8, 8};
  const testkit::Page page = testkit::GeneratePage(spec);
  const Image image = croptest::FromPage(page);
  _STRTLINE sl[4];
  // The sides come from the page's truth and not from a search, so a failure here points at
  // clipping, rotation or cropping.
  croptest::TruthLines(page.truth, sl);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL param = croptest::GoodCropAll(lut.data());
  KEZT_S_IMAGEINFO_EX out{};
  ASSERT_EQ(ClipAndCrop(image, sl, croptest::CropperSkew(page.truth), 0, &param, &out), 0);
  KeptOutputs keep;
  keep.Keep(out);
  EXPECT_NEAR(Val(out.nWidth), page.truth.document_size.width, 2);
  EXPECT_NEAR(Val(out.nHeight), page.truth.document_size.height, 2);
  const int p = spec.depth == 24 ? 3 : 1;
  int dark = 0;
  // A 3-pixel border is left out because edge pixels mix paper and backing. The inner loop walks
  // bytes, which is why its limits are multiplied by the bytes per pixel.
  for (int y = 3; y < out.nHeight - 3; ++y)
    for (int x = 3 * p; x < (out.nWidth - 3) * p; ++x)
      if (out.pImageData[int64_t{y} * out.nBytesPerLine + x] < 128) ++dark;
  EXPECT_EQ(dark, 0) << "backing left inside the crop";
}

INSTANTIATE_TEST_SUITE_P(Sweep, KnownSides,
                         ::testing::Values(SkewCase{-15, 8}, SkewCase{-7, 24}, SkewCase{-1, 8}, SkewCase{0, 8},
                                           SkewCase{0, 24}, SkewCase{0.5, 24}, SkewCase{3, 8}, SkewCase{10, 24},
                                           SkewCase{15, 8}, SkewCase{15, 24}),
                         [](const ::testing::TestParamInfo<SkewCase>& info) {
                           // The skew is multiplied by 10 before the fraction is dropped, so 0.5
                           // becomes plus5 and stays apart from 0, which becomes plus0.
                           return std::string(info.param.depth == 8 ? "gray_" : "colour_") +
                                  (info.param.skew < 0 ? "minus" : "plus") +
                                  std::to_string(static_cast<int>(fabs(info.param.skew) * 10));
                         });

// The callback cases of the crop step, on a gray page, a colour page, or
// the gray copy of a 1-bit page.
struct CallbackCase {
  const char* name;
  int (*notify)(KEZT_S_IMAGEINFO_EX*, void*);
  int expected;
  // The two defaults describe a plain gray page, so a table row names them only when it differs.
  int depth = 8;
  int wasBitonal = 0;
};

// Reports success but sets no pointer. The crop has to notice this itself and answer -2.
int LeavesNoBuffer(KEZT_S_IMAGEINFO_EX*, void*) { return 0; }
// Answers with a buffer 10 pixels larger both ways and updates the row length and size to match,
// so the crop must go by the returned geometry and not by what it asked for.
int GivesLarger(KEZT_S_IMAGEINFO_EX* out, void*) {
  out->nWidth += 10;
  out->nHeight += 10;
  out->nBytesPerLine = out->nWidth;
  out->nImageSize = out->nBytesPerLine * out->nHeight;
  out->pImageData = static_cast<uint8_t*>(malloc(out->nImageSize));
  // A filler that is neither 0 nor the page's level, so the test can tell cleared bytes from
  // untouched ones.
  memset(out->pImageData, 0x77, out->nImageSize);
  return 0;
}
// The opposite case: the crop must stay inside a buffer smaller than the one it asked for. Its
// content is left unset.
int GivesSmaller(KEZT_S_IMAGEINFO_EX* out, void*) {
  out->nWidth -= 10;
  out->nHeight -= 10;
  out->nBytesPerLine = out->nWidth;
  out->nImageSize = out->nBytesPerLine * out->nHeight;
  out->pImageData = static_cast<uint8_t*>(malloc(out->nImageSize));
  return 0;
}

// A buffer of the asked geometry in another depth: 24 for a gray or 1-bit
// request, 8 for a colour one.
int GivesOtherDepth(KEZT_S_IMAGEINFO_EX* out, void*) {
  // Taken before nDepth is overwritten, since the later fields depend on the depth that was asked
  // for.
  const bool colour = out->nDepth == 24;
  out->nDepth = colour ? 8 : 24;
  out->nPixelType = colour ? 1 : 2;
  out->nColorSeq = colour ? 0 : 1;
  // Row length for the new depth: 49 pixels take 147 bytes at depth 24 and 49 at depth 8.
  out->nBytesPerLine = out->nWidth * static_cast<int32_t>(out->nDepth) / 8;
  out->nImageSize = out->nBytesPerLine * out->nHeight;
  out->pImageData = static_cast<uint8_t*>(malloc(out->nImageSize));
  return 0;
}

void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class CallbackTable : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(CallbackTable, Answers) {
  gnLayoutW = gnLayoutH = -1;
  Image page(60, 50, GetParam().depth, 200, 200);
  // Columns 5 to 54 and rows 5 to 44, which ask for an output of 49 by 39 pixels.
  _STRTLINE sl[4] = {V(5), H(-44), V(54), H(-5)};
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL param = croptest::GoodCropAll(lut.data());
  param.NotifyOutImgInfo = GetParam().notify;
  KEZT_S_IMAGEINFO_EX out{};
  EXPECT_EQ(ClipAndCrop(page, sl, 0.0, GetParam().wasBitonal, &param, &out), GetParam().expected);
  KeptOutputs keep;
  // Safe for the refused cases as well, where the pointer is still null.
  keep.Keep(out);
  if (GetParam().notify == GivesLarger) {
    // The last byte of the larger buffer lies outside the crop. It held 0x77 from the callback, so
    // 0 shows that the area around the crop was cleared.
    EXPECT_EQ(out.pImageData[int64_t{out.nHeight - 1} * out.nBytesPerLine + out.nWidth - 1], 0) << "cleared";
    // The page level of 200 after the two blend steps: 199, then 198.
    EXPECT_EQ(out.pImageData[int64_t{5} * out.nBytesPerLine + 5], 198);
  }
}

INSTANTIATE_TEST_SUITE_P(Callbacks, CallbackTable,
                         ::testing::Values(CallbackCase{"refuses_with_7", Refuses, 7},
                                           CallbackCase{"leaves_no_buffer", LeavesNoBuffer, -2},
                                           CallbackCase{"larger_buffer", GivesLarger, 0},
                                           CallbackCase{"smaller_buffer", GivesSmaller, 0},
                                           CallbackCase{"gray_for_colour", GivesOtherDepth, -2, 24},
                                           CallbackCase{"colour_for_gray", GivesOtherDepth, -2, 8},
                                           CallbackCase{"colour_for_one_bit", GivesOtherDepth, -2, 8, 1}),
                         [](const ::testing::TestParamInfo<CallbackCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CropImg, OneBitPageComesBackOneBit) {
  gnLayoutW = gnLayoutH = -1;
  testkit::PageSpec spec;
  spec.width_mm = 40;
  spec.height_mm = 50;
  spec.dpi = 200;
  spec.depth = 1;
  spec.content = testkit::Content::Blank;
  spec.skew_deg = 2;
  spec.document_color = {255, 255, 255};
  const testkit::Page page = testkit::GeneratePage(spec);
  const Image bits = croptest::FromPage(page);
  // The entries crop a gray copy of a 1-bit page.
  Image gray(bits.hx5.nWidth, bits.hx5.nHeight, 8, 200);
  ConvBW2Gray(&bits.hx5, &gray.hx5);
  gray.At(0, 0) = 129;
  _STRTLINE sl[4];
  croptest::TruthLines(page.truth, sl);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL param = croptest::GoodCropAll(lut.data());
  KEZT_S_IMAGEINFO_EX out{};
  // The 1 tells the crop step that this gray image stands for a 1-bit page, so the output is
  // packed back to one bit per pixel.
  ASSERT_EQ(ClipAndCrop(gray, sl, croptest::CropperSkew(page.truth), 1, &param, &out), 0);
  KeptOutputs keep;
  keep.Keep(out);
  EXPECT_EQ(Val(out.nDepth), 1u);
  EXPECT_EQ(Val(out.nPixelType), 0u);
  EXPECT_EQ(Val(out.nBytesPerLine), (out.nWidth + 7) / 8);
  EXPECT_NEAR(Val(out.nWidth), page.truth.document_size.width, 2);
  // The paper is white: set bits inside the border.
  EXPECT_EQ(out.pImageData[int64_t{out.nHeight / 2} * out.nBytesPerLine + out.nBytesPerLine / 2], 0xFF);
}

TEST(CropImg, GrayLevelsAbove128BecomeSetBits) {
  gnLayoutW = gnLayoutH = -1;
  Image gray(40, 4, 8, 200);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 40; ++x) gray.At(x, y) = x < 20 ? 131 : 130;  // 131 -> 129 after the blend, 130 -> 128
  // The sides lie on the outermost pixels and the image goes straight to CropImg, so no clipping
  // comes into play and output columns match input columns.
  _STRTLINE sl[4] = {V(0), H(-3), V(39), H(0)};
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL param = croptest::GoodCropAll(lut.data());
  KEZT_S_IMAGEINFO_EX out{};
  ASSERT_EQ(CropImg(&gray.hx5, sl, 0.0, 1, &param, &out, nullptr), 0);
  KeptOutputs keep;
  keep.Keep(out);
  EXPECT_EQ(out.pImageData[0], 0xFF);
  EXPECT_EQ(out.pImageData[1], 0xFF);
  // Only levels above 128 set a bit. Columns 0 to 19 do, filling two bytes and the upper half of
  // the third, since the leftmost pixel is the highest bit. Columns 20 to 23 blend to exactly 128
  // and stay clear.
  EXPECT_EQ(out.pImageData[2], 0xF0);
  EXPECT_EQ(out.pImageData[3], 0x00);
}

TEST(CropImg, LayoutSizeForcesTheOutput) {
  Image page(60, 50, 24, 200, 200);
  _STRTLINE sl[4] = {V(5), H(-44), V(54), H(-5)};
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL param = croptest::GoodCropAll(lut.data());
  // With both values set, the output takes this size instead of the 49 by 39 that the sides give.
  gnLayoutW = 30;
  gnLayoutH = 20;
  KEZT_S_IMAGEINFO_EX out{};
  ASSERT_EQ(ClipAndCrop(page, sl, 0.0, 0, &param, &out), 0);
  KeptOutputs keep;
  keep.Keep(out);
  EXPECT_EQ(Val(out.nWidth), 30);
  EXPECT_EQ(Val(out.nHeight), 20);
  gnLayoutW = gnLayoutH = -1;
  KEZT_S_IMAGEINFO_EX plain{};
  // The first call has already moved sl into its clip. The distances between the sides are
  // unchanged and the page has one even level, so the lines can be used again for a size check: 54
  // - 5 = 49 and 44 - 5 = 39.
  ASSERT_EQ(ClipAndCrop(page, sl, 0.0, 0, &param, &plain), 0);
  keep.Keep(plain);
  EXPECT_EQ(Val(plain.nWidth), 49);
  EXPECT_EQ(Val(plain.nHeight), 39);
}

TEST(ClipOuterFrame, FarLinesAllocateNothing) {
  Image page(60, 50, 8, 200);
  // A box between these lines would be about two billion pixels wide and high, far more than can
  // be allocated, so the call must give up before it tries.
  _STRTLINE sl[4] = {V(-1e9), H(-1e9), V(1e9), H(1e9)};
  _HX5IMG box{};
  double x = 0, y = 0;
  EXPECT_EQ(ClipOuterFrame(&page.hx5, sl, &box, &x, &y), -1);
  EXPECT_EQ(box.pData, nullptr);
  int ix = 0, iy = 0;
  // The overload with whole-number offsets has to refuse the same lines.
  EXPECT_EQ(ClipOuterFrame(&page.hx5, sl, &box, &ix, &iy), -1);
}

TEST(ClipOuterFrame, BoxBeyondThePageKeepsTheFill) {
  Image page(20, 10, 8, 200, 50);
  // The box starts 3 columns left of the page and 2 rows above it, since H(2) is row -2, and ends
  // below the last page row.
  _STRTLINE sl[4] = {V(-3), H(-12), V(14.4), H(2)};
  for (int inv = 0; inv < 2; ++inv) {
    gbInv = inv;
    _HX5IMG box{};
    double x = 0, y = 0;
    ASSERT_EQ(ClipOuterFrame(&page.hx5, sl, &box, &x, &y), 0);
    // Columns -3 to 14 make 18, the fraction of 14.4 being dropped, and rows -2 to 12 make 15.
    EXPECT_EQ(box.nWidth, 18);
    EXPECT_EQ(box.nHeight, 15);
    EXPECT_EQ(x, -3.0);
    // The vertical offset keeps the upward axis of the lines, so a box that begins at row -2 gives
    // 2.
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(box.pData[0], inv ? 0xFF : 0) << "above the page";
    // Box row 2 is page row 0 and box column 2 is page column -1, so this byte is fill. The next
    // column is the first one with page content.
    EXPECT_EQ(box.pData[2 * box.nBytesPerLine + 2], inv ? 0xFF : 0) << "left of the page";
    EXPECT_EQ(box.pData[2 * box.nBytesPerLine + 3], 50);
    // The second call puts a new buffer into the same box, so the first one has to be freed before
    // it.
    free(box.pData);
    int ix = 0, iy = 0;
    ASSERT_EQ(ClipOuterFrame(&page.hx5, sl, &box, &ix, &iy), 0);
    EXPECT_EQ(ix, -3);
    EXPECT_EQ(iy, 2);
    free(box.pData);
  }
  // gbInv is shared, so it goes back to normal sense for the tests that follow.
  gbInv = 0;
}

}  // namespace
