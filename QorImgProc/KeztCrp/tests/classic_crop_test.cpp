// The classic crop entries on test-kit pages, through kezt_control and
// directly with a layout record.
#include <gtest/gtest.h>
#include <math.h>

#include "KeztCrp/crop_alloc.h"
#include "KeztCrp/crop_state.h"
#include "KeztCrp/keztcrp_exports.h"
#include "KeztCrp/working_images.h"
#include "QorKeztCtl/kezt_exports.h"
#include "side_search_support.h"
#include "testkit/bit_packing.h"

namespace {

using namespace keztcrp;
using croptest::Image;
using croptest::Refuses;
using croptest::Val;

// One crop's outcome, the output pixels copied out of the callback's buffer.
struct Crop {
  // Starts at a value that no test expects, so a result code that was never filled in cannot pass
  // for a success or a known failure.
  int rc = -99;
  KEZT_S_IMAGEINFO_EX out{};
  KEZT_CRP_S_DUAL_LAYOUT layout{};
  int tab = -1;
  std::vector<uint8_t> pixels;
  // Rows are nBytesPerLine apart. At depth 24 a pixel takes three bytes and c picks the channel.
  // At depth 1 the step is one byte, so x counts bytes of eight pixels, which is why the 1-bit
  // test below passes half of nBytesPerLine as x.
  uint8_t At(int x, int y, int c = 0) const {
    const int p = out.nDepth == 24 ? 3 : 1;
    return pixels[static_cast<size_t>(y) * Val(out.nBytesPerLine) + x * p + c];
  }
};

// Takes over the buffer that the callback allocated: the bytes are copied, the buffer is freed and
// the pointer is cleared so that nothing can free it twice. With no buffer the pixel vector stays
// empty, so At must not be called after a failed crop.
void Keep(Crop* c) {
  if (c->out.pImageData == nullptr) return;
  c->pixels.assign(Val(c->out.pImageData), Val(c->out.pImageData) + Val(c->out.nImageSize));
  free(Val(c->out.pImageData));
  c->out.pImageData = nullptr;
}

// The record is passed by value, so whatever the entry writes back into it is lost to the caller.
// A test that needs those write-backs has to call KeztCrp_CropAll2 itself, as the flatbed test
// does.
Crop CropAll2(const Image& page, KEZT_CRP_S_CRPALL2 param, bool inverted = false) {
  Crop c;
  KEZT_S_IMAGEINFO_EX in = page.Record();
  in.nPixelFlavor = inverted ? 1 : 0;
  c.rc = KeztCrp_CropAll2(&in, &param, &c.out, &c.layout, nullptr, &c.tab);
  Keep(&c);
  return c;
}

Crop CropAll(const Image& page, KEZT_CRP_S_CRPALL param) {
  Crop c;
  const KEZT_S_IMAGEINFO_EX in = page.Record();
  c.rc = KeztCrp_CropAll(&in, &param, &c.out, &c.layout, nullptr, &c.tab);
  Keep(&c);
  return c;
}

// kezt_control with flag 0x2000: the families' usual road.
Crop Control(const Image& page, uint32_t function = 0x2000) {
  // The result is brought into the same Crop form as the direct calls, so the size and pixel
  // checks work on both. The layout and the tab result keep their initial values here, because
  // kezt_control is given nowhere to put them.
  Crop c;
  keztctl_image in[2] = {};
  in[0] = keztctl_image{const_cast<uint8_t*>(page.pixels.data()), static_cast<uint32_t>(page.hx5.nXResolution),
                        static_cast<uint32_t>(page.hx5.nWidth), static_cast<uint32_t>(page.hx5.nHeight),
                        page.hx5.nBitsPerPixel, static_cast<uint32_t>(page.hx5.nImageSize), 0};
  keztctl_image out[2] = {};
  KEZT_S_CTL ctl{};
  ctl.dwFunction = function;
  ctl.bADF = 1;
  uint8_t tone[256];
  // An identity tone table: each level maps to itself, so the table asks for no change of tone.
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<uint8_t>(i);
  c.rc = kezt_control(&ctl, in, out, tone);
  if (c.rc == 0) {
    c.out.pImageData = out[0].data;
    c.out.nWidth = static_cast<int32_t>(out[0].width);
    c.out.nHeight = static_cast<int32_t>(out[0].height);
    c.out.nDepth = out[0].depth;
    // The control output has no row length field, so it is worked out as whole bytes without
    // padding: 101 pixels at 1 bit give (101 + 7) / 8 = 13 bytes. At indexes rows by this value.
    c.out.nBytesPerLine = static_cast<int32_t>((out[0].width * out[0].depth + 7) / 8);
    c.out.nImageSize = static_cast<int32_t>(out[0].imageSize);
    Keep(&c);
  }
  return c;
}

KEZT_CRP_S_CRPALL2 Param(const std::vector<uint8_t>& lut) { return croptest::GoodCropAll2(lut.data()); }

// Half the long side times tan(0.1 degree): what a 0.1-degree skew error moves a sheet end.
double SkewAllowance(const testkit::Page& page, double skew) {
  // An upright sheet gets no extra room, so its corners must meet the plain tolerance. For a
  // skewed one, a 210 mm side at 200 dpi is about 1654 pixels long, and half of that times tan(0.1
  // degree) adds about 1.4 pixels.
  if (skew == 0) return 0;
  const int longSide = std::max(page.truth.document_size.width, page.truth.document_size.height);
  return 0.5 * longSide * tan(0.1 * M_PI / 180.0);
}

// Compares the reported layout with the generated page. The crop gives the skew with the opposite
// sign to the page's truth, hence the minus. The output size must equal the layout's rectangle
// exactly, while the corners are measured by their distance from the true ones.
void ExpectLayout(const Crop& c, const testkit::Page& page, double skew, double cornerTolerance) {
  const KEZT_CRP_S_PAPER_LAYOUT l = c.layout.layoutCrop;
  EXPECT_NEAR(l.dSkew, -page.truth.skew_deg, 0.1);
  // The corners run clockwise from the upper left, LT, RT, RB, LB, because they are compared by
  // index with the truth corners. Another order would compare different corners.
  const KEZT_S_POINT pts[4] = {l.cornerPts.ptLT, l.cornerPts.ptRT, l.cornerPts.ptRB, l.cornerPts.ptLB};
  const double tol = cornerTolerance + SkewAllowance(page, skew);
  for (int i = 0; i < 4; ++i)
    EXPECT_LE(hypot(pts[i].x - page.truth.corners[i].x, pts[i].y - page.truth.corners[i].y), tol) << "corner " << i;
  EXPECT_EQ(Val(c.out.nWidth), l.sizeRectangle.x);
  EXPECT_EQ(Val(c.out.nHeight), l.sizeRectangle.y);
}

// The expected size is the truth size plus one pixel on both axes, so the tolerance is centred on
// that and not on the truth size itself.
void ExpectSize(const Crop& c, const testkit::Page& page, double tolerance) {
  EXPECT_NEAR(Val(c.out.nWidth), page.truth.document_size.width + 1, tolerance);
  EXPECT_NEAR(Val(c.out.nHeight), page.truth.document_size.height + 1, tolerance);
}

// Every pixel beyond a 3-px border is on the paper's side of 128.
int BackingPixels(const Crop& c, bool inverted) {
  const int p = Val(c.out.nDepth) == 24 ? 3 : 1;
  // Counts samples, not pixels: one wrong colour pixel can add up to three. An output of 6 pixels
  // or fewer in either direction leaves nothing to scan and gives 0, so a zero means something
  // only together with a size check.
  int wrong = 0;
  for (int y = 3; y < Val(c.out.nHeight) - 3; ++y)
    for (int x = 3; x < Val(c.out.nWidth) - 3; ++x)
      for (int ch = 0; ch < p; ++ch) wrong += inverted ? c.At(x, y, ch) >= 128 : c.At(x, y, ch) < 128;
  return wrong;
}

struct CropSweepCase {
  double skew;
  int depth;
  bool inverted;
};

// GoogleTest finds this overload by the argument's type and prints a failing parameter in readable
// form instead of as raw bytes.
void PrintTo(const CropSweepCase& c, std::ostream* os) {
  *os << c.skew << " deg " << c.depth << " bit" << (c.inverted ? " inverted" : "");
}

class CropSweep : public ::testing::TestWithParam<CropSweepCase> {
 protected:
  // gbInv is shared by the whole test program. Clearing it here and not in the test body also
  // covers a case that leaves early through a failed ASSERT.
  void TearDown() override { gbInv = 0; }
};

TEST_P(CropSweep, DeskewsAndCutsToTheSheet) {
  const CropSweepCase c = GetParam();
  const testkit::Page page =
      testkit::GeneratePage(croptest::SheetSpec(148, 210, c.skew, 200, c.depth, testkit::Content::Blank));
  Image image = croptest::FromPage(page);
  // The page is inverted after it was generated, so the truth corners and size still describe it.
  if (c.inverted) croptest::Invert(image);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  const Crop direct = CropAll2(image, Param(lut), c.inverted);
  ASSERT_EQ(direct.rc, 0);
  ExpectLayout(direct, page, c.skew, 2.0);
  ExpectSize(direct, page, 2.0);
  EXPECT_EQ(BackingPixels(direct, c.inverted), 0);
  // The output must keep the pixel sense of its input, or a later reader would take paper for
  // backing.
  EXPECT_EQ(Val(direct.out.nPixelFlavor), c.inverted ? 1u : 0u);
  if (c.inverted) return;  // kezt_control always hands pages in normal sense
  // This road gives no layout back, so the size and the pixels are what can be compared.
  const Crop control = Control(image);
  ASSERT_EQ(control.rc, 0);
  ExpectSize(control, page, 2.0);
  EXPECT_EQ(BackingPixels(control, false), 0);
}

// Pairs seven skews with two pixel senses and swaps the depths at each step: -15 runs as normal
// gray and inverted colour, -5 as normal colour and inverted gray. That gives 14 cases instead of
// the 28 of a full cross, and both depths still meet both senses.
std::vector<CropSweepCase> Sweep() {
  std::vector<CropSweepCase> cases;
  int i = 0;
  for (double s : {-15.0, -5.0, -1.0, 0.0, 1.0, 5.0, 15.0}) {
    cases.push_back(CropSweepCase{s, i % 2 ? 24 : 8, false});
    cases.push_back(CropSweepCase{s, i % 2 ? 8 : 24, true});
    ++i;
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, CropSweep, ::testing::ValuesIn(Sweep()),
                         [](const ::testing::TestParamInfo<CropSweepCase>& info) {
                           const CropSweepCase& c = info.param;
                           // Test names may hold letters, digits and underscores, so the sign is
                           // spelled out: -15 in gray becomes minus15_gray. The cast drops
                           // fractions, so two skews such as 1.0 and 1.5 would collide if they had
                           // the same depth and sense.
                           return std::string(c.skew < 0 ? "minus" : "plus") + std::to_string(static_cast<int>(fabs(c.skew))) +
                                  (c.depth == 24 ? "_colour" : "_gray") + (c.inverted ? "_inverted" : "");
                         });

class CropResolutions : public ::testing::TestWithParam<int> {};

// The same tolerances in millimetres: the analysis image is halved, doubled
// or enlarged four times.
TEST_P(CropResolutions, SameToleranceInMillimetres) {
  const int dpi = GetParam();
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(100, 140, 3, dpi, 8, testkit::Content::Blank));
  const Image image = croptest::FromPage(page);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  const Crop c = CropAll2(image, Param(lut));
  ASSERT_EQ(c.rc, 0);
  const double mm = dpi / 200.0;  // 2 px at 200 dpi, in this page's pixels
  // At 600 dpi the factor is 3 and corners may be 6 pixels off. At 60 dpi it is 0.3, which leaves
  // 0.6 pixels plus the skew allowance.
  ExpectLayout(c, page, 3, 2.0 * mm);
  // The size tolerance does not shrink below 2 pixels: at 60 dpi the scaled value would be 0.6,
  // less than one whole pixel of the output.
  ExpectSize(c, page, std::max(2.0, 2.0 * mm));
}

INSTANTIATE_TEST_SUITE_P(Dpi, CropResolutions, ::testing::Values(600, 100, 60));

TEST(ClassicCrop, FortyNineDpiIsRefusedInTheAnalysisStep) {
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(100, 140, 0, 49, 8, testkit::Content::Blank));
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  const Crop c = CropAll2(croptest::FromPage(page), Param(lut));
  EXPECT_EQ(c.rc, -5);
  _PRFMDATA p{};
  KeztCrp_GetPrfmData(&p);
  // A step that has begun but not ended keeps a 1 in the timing record, so this shows which step
  // the call returned from.
  EXPECT_EQ(p.dwGetWorkImg, 1u);
  EXPECT_EQ(p.dwConv2BW, 0u);
}

TEST(ClassicCrop, BrightBackingInNormalSenseFindsNothing) {
  testkit::PageSpec spec = croptest::SheetSpec(100, 140, 2, 200, 8, testkit::Content::Blank);
  // Both colours are light and the backing is the lighter one, the reverse of the dark backing on
  // which the other normal-sense pages lie.
  spec.document_color = {225, 225, 225};
  spec.background_color = {250, 250, 250};
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  const Crop c = CropAll2(croptest::FromPage(testkit::GeneratePage(spec)), Param(lut));
  EXPECT_EQ(c.rc, -5);
  const KEZT_S_IMAGEINFO_EX zero{};
  // After a failure the output record must still be all zero, so a caller finds neither a size nor
  // a buffer in it.
  EXPECT_EQ(memcmp(&c.out, &zero, sizeof zero), 0);
  EXPECT_EQ(gnEdgeGrad, 0x1000);
}

TEST(ClassicCrop, OneBitPageComesBackOneBitAtTheGrayGeometry) {
  testkit::PageSpec spec = croptest::SheetSpec(100, 140, 3, 200, 1, testkit::Content::Blank);
  spec.document_color = {255, 255, 255};
  const Image bits = croptest::FromPage(testkit::GeneratePage(spec));
  Image gray(bits.hx5.nWidth, bits.hx5.nHeight, 8, 200);
  // The gray page is made from the 1-bit page itself, so both crops see the same edges and their
  // sizes can be compared without a tolerance.
  ConvBW2Gray(&bits.hx5, &gray.hx5);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  const Crop g = CropAll2(gray, Param(lut));
  const Crop b = CropAll2(bits, Param(lut));
  ASSERT_EQ(g.rc, 0);
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(Val(b.out.nDepth), 1u);
  EXPECT_EQ(Val(b.out.nPixelType), 0u);
  EXPECT_EQ(Val(b.out.nWidth), Val(g.out.nWidth));
  EXPECT_EQ(Val(b.out.nHeight), Val(g.out.nHeight));
  EXPECT_EQ(Val(b.out.nBytesPerLine), (Val(b.out.nWidth) + 7) / 8);
  // Paper is set bits: the middle of the sheet.
  EXPECT_EQ(b.At(Val(b.out.nBytesPerLine) / 2, Val(b.out.nHeight) / 2), 0xFF);
  _PRFMDATA p{};
  KeztCrp_GetPrfmData(&p);
  EXPECT_EQ(p.dwConv2BW, 0u);
}

// Backing 16 and paper 36: the edge's gradient lies between 0x0A00 and 0x1000.
TEST(ClassicCrop, FlatbedRetriesWithLowerThresholds) {
  testkit::PageSpec spec = croptest::SheetSpec(100, 140, 1, 200, 8, testkit::Content::Blank);
  spec.document_color = {36, 36, 36};
  spec.background_color = {16, 16, 16};
  // Paper and backing are only 20 levels apart, so noise is turned off to keep the edge gradient
  // inside the narrow range this test depends on.
  spec.noise_sigma = 0;
  const Image image = croptest::FromPage(testkit::GeneratePage(spec));
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL2 flatbed = Param(lut);
  flatbed.base.bADF = 0;
  flatbed.base.wFBCropIgnoreLength = 0;
  const Crop fb = CropAll2(image, flatbed);
  EXPECT_EQ(fb.rc, 0);
  // The retry lowers the shared thresholds. They must be back at the normal values when the call
  // returns, or the next crop would start its search with the weaker ones.
  EXPECT_EQ(gnEdgeGrad, 0x1000);
  EXPECT_EQ(guBGLvl, 0x4000u);
  EXPECT_EQ(guBGLvlInv, 0xC000u);
  // The same page as a feeder scan gets no second search, so the weak edge is not found and the
  // call fails.
  const Crop feeder = CropAll2(image, Param(lut));
  EXPECT_EQ(feeder.rc, -5);
  EXPECT_EQ(gnEdgeGrad, 0x1000);

  // The flatbed defaults are written back into the caller's record.
  KEZT_S_IMAGEINFO_EX in = image.Record();
  KEZT_CRP_S_CRPALL2 record = Param(lut);
  record.base.bADF = 0;
  KEZT_S_IMAGEINFO_EX out{};
  KeztCrp_CropAll2(&in, &record, &out, nullptr, nullptr, nullptr);
  // This call bypasses the Crop helper, so its buffer is freed here. If the crop failed the
  // pointer is null and free does nothing.
  free(Val(out.pImageData));
  EXPECT_EQ(Val(record.base.wFBCropSearchWidth), 22);
  EXPECT_EQ(Val(record.base.wFBCropIgnoreLength), 0);
}

// A depth or torn size of zero leaves that feature off the sheet. extraHeightMm is the growth
// expected beyond the sheet, which differs from depthMm when a tab is too shallow to be adopted.
struct CropTabCase {
  const char* name;
  double depthMm;
  double tornMm;
  uint32_t funcFlag;
  int expectedTab;
  double extraHeightMm;
};

void PrintTo(const CropTabCase& c, std::ostream* os) { *os << c.name; }

class CropTabs : public ::testing::TestWithParam<CropTabCase> {};

TEST_P(CropTabs, OutputGrowsOnlyForRealTabs) {
  const CropTabCase c = GetParam();
  testkit::PageSpec spec = croptest::SheetSpec(100, 140, 2, 200, 8, testkit::Content::Blank);
  if (c.depthMm > 0) spec.tabs.push_back(testkit::Tab{testkit::Side::Top, 30, 40, c.depthMm});
  if (c.tornMm > 0) spec.torn_corner = testkit::TornCorner{testkit::Corner::TopRight, c.tornMm};
  const testkit::Page page = testkit::GeneratePage(spec);
  const Image image = croptest::FromPage(page);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL2 param = Param(lut);
  param.base.dwFuncFlag = c.funcFlag;
  const Crop two = CropAll2(image, param);
  ASSERT_EQ(two.rc, 0);
  EXPECT_EQ(two.tab, c.expectedTab);
  const Crop without = CropAll2(image, Param(lut));  // no tab handling
  ASSERT_EQ(without.rc, 0);
  // Millimetres to pixels at 200 dpi: the 5 mm tab adds 5 * 200 / 25.4, about 39.4 pixels.
  const double extra = c.extraHeightMm * 200 / 25.4;
  EXPECT_NEAR(Val(two.out.nWidth), page.truth.document_size.width + 1, 2.0);
  if (c.expectedTab == 0) {
    // Without a found tab the flag must make no difference, so the two heights are compared
    // exactly.
    EXPECT_EQ(Val(two.out.nHeight), Val(without.out.nHeight)) << "the tab check changed it";
  }
  if (c.depthMm >= 2 || c.depthMm == 0) {
    EXPECT_NEAR(Val(two.out.nHeight), page.truth.document_size.height + 1 + extra, 2.0);
  } else {
    // A shallow tab is not adopted, but its edge points still pull the fitted
    // top side out part of the way (the clustering averages them in).
    EXPECT_GE(Val(two.out.nHeight), page.truth.document_size.height + 1 - 2);
    // The 1.5 mm tab is about 11.8 pixels deep, so the height may lie anywhere from 2 pixels below
    // the plain sheet to about 13.8 above it.
    EXPECT_LE(Val(two.out.nHeight), page.truth.document_size.height + 1 + c.depthMm * 200 / 25.4 + 2);
  }

  // KeztCrp_CropAll crops the moved sides only when a tab was found.
  const Crop one = CropAll(image, param.base);
  ASSERT_EQ(one.rc, 0);
  EXPECT_EQ(one.tab, c.expectedTab);
  // Both entries must come to the same height, with or without a tab.
  EXPECT_EQ(Val(one.out.nHeight), Val(two.out.nHeight));
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, CropTabs,
    ::testing::Values(CropTabCase{"tab_5mm", 5, 0, 1, 1, 5}, CropTabCase{"tab_1_5mm", 1.5, 0, 1, 0, 0},
                      CropTabCase{"no_tab", 0, 0, 1, 0, 0}, CropTabCase{"torn_corner_15mm", 0, 15, 1, 0, 0}),
    [](const ::testing::TestParamInfo<CropTabCase>& info) { return std::string(info.param.name); });

TEST(ClassicCrop, OffsetsNarrowOrWidenTheOutput) {
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(100, 140, 0, 254, 8, testkit::Content::Blank));
  const Image image = croptest::FromPage(page);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  const Crop plain = CropAll2(image, Param(lut));
  ASSERT_EQ(plain.rc, 0);
  for (int16_t offset : {10, -10}) {
    KEZT_CRP_S_CRPALL2 param = Param(lut);
    // A positive left offset moves that side inwards and a negative one outwards. One unit is a
    // tenth of a millimetre, here one pixel, so 10 narrows the output by 10 pixels and leaves the
    // height alone.
    param.offsets.offsetLeft = offset;
    const Crop c = CropAll2(image, param);
    ASSERT_EQ(c.rc, 0);
    EXPECT_NEAR(Val(c.out.nWidth), Val(plain.out.nWidth) - offset, 1.0) << offset;  // 1 mm = 10 px at 254 dpi
    EXPECT_EQ(Val(c.out.nHeight), Val(plain.out.nHeight));
  }
}

TEST(ClassicCrop, SuccessLeavesZeroTimingAndWritesTheReport) {
  croptest::ProcLogFolder folder;
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(60, 80, 1, 200, 8, testkit::Content::Blank));
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  const Crop c = CropAll2(croptest::FromPage(page), Param(lut));
  ASSERT_EQ(c.rc, 0);
  _PRFMDATA p;
  // Filled with ones first, so the zeros compared below must have been written by
  // KeztCrp_GetPrfmData.
  memset(&p, 0xFF, sizeof p);
  KeztCrp_GetPrfmData(&p);
  const _PRFMDATA zero{};
  EXPECT_EQ(memcmp(&p, &zero, sizeof p), 0);
  const std::string log = folder.Read("HX5DEPTH.log");
  size_t lines = 0;
  for (size_t at = 0; (at = log.find("]\t:\t", at)) != std::string::npos; ++at) ++lines;
  // One blank entry followed by ten step lines.
  EXPECT_EQ(lines, 11u);
  EXPECT_NE(log.find("0 ms\t: dwCropImg\n"), std::string::npos);
  // -1 means that no output size is forced. A value left behind here would set the size of the
  // next crop.
  EXPECT_EQ(gnLayoutW, -1);
  EXPECT_EQ(gnLayoutH, -1);
}


TEST(ClassicCrop, ScriptedFailures) {
  const testkit::Page page = testkit::GeneratePage(croptest::SheetSpec(60, 80, 1, 100, 8, testkit::Content::Blank));
  testkit::PageSpec bitSpec = croptest::SheetSpec(60, 80, 1, 100, 1, testkit::Content::Blank);
  const testkit::Page bits = testkit::GeneratePage(bitSpec);
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL2 refusing = Param(lut);
  refusing.base.NotifyOutImgInfo = Refuses;
  EXPECT_EQ(CropAll2(croptest::FromPage(page), refusing).rc, -5) << "the callback's own value is not passed on";
  _PRFMDATA p{};
  KeztCrp_GetPrfmData(&p);
  // The refusal comes inside the crop step, so that step has begun but not ended and keeps its 1.
  EXPECT_EQ(p.dwCropImg, 1u);

  // Allocations of a 1-bit page at 100 dpi: gray copy, analysis image,
  // profile averages, profile gradients, clipped image.
  struct Failure {
    int allocation;
    int expected;
  } failures[] = {{1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}};
  for (const Failure& f : failures) {
    keztcrp::testing::FailAllocation(f.allocation);
    EXPECT_EQ(CropAll2(croptest::FromPage(bits), Param(lut)).rc, f.expected) << "allocation " << f.allocation;
    // Switches the scripted failure off again, so it cannot reach into later crops. The checks
    // that follow show that a call cut short at any of these allocations still leaves the shared
    // state at its normal values.
    keztcrp::testing::FailAllocation(0);
    EXPECT_EQ(gnEdgeGrad, 0x1000);
    EXPECT_EQ(gnLayoutW, -1);
  }
  // One even level over the whole page, so there is no edge to find.
  Image blank(300, 300, 8, 200, 8);
  EXPECT_EQ(CropAll2(blank, Param(lut)).rc, -5) << "no document";
}

}  // namespace
