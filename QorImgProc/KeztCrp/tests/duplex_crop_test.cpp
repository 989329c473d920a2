// The duplex crop on test-kit sheets whose backs come from the test kit's
// back-side helper.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include "KeztCrp/crop_state.h"
#include "KeztCrp/duplex_crop.h"
#include "KeztCrp/duplex_sides.h"
#include "KeztCrp/geometry.h"
#include "KeztCrp/keztcrp_exports.h"
#include "side_search_support.h"
#include "testkit/back_side.h"

namespace {

using namespace keztcrp;
using croptest::Image;
using croptest::Val;

// Keeps the pages next to their images, because the tests need the truth of each side after the
// crop.
struct DuplexPair {
  testkit::Page front, back;
  Image frontImage, backImage;
  DuplexPair(const testkit::Page& f, const testkit::Page& b)
      : front(f), back(b), frontImage(croptest::FromPage(f)), backImage(croptest::FromPage(b)) {}
};

DuplexPair Pair(double skew, int depth = 8) {
  const testkit::Page front =
      testkit::GeneratePage(croptest::SheetSpec(148, 210, skew, 200, depth, testkit::Content::Blank));
  return DuplexPair(front, testkit::MakeBackSide(front, 0, 0, 8));
}

// Owns what the output callback allocated. The records start zeroed, so freeing a side that got no
// output is harmless, and the start code of -99 shows a call that was never made.
struct DuplexOutputs {
  int rc = -99;
  KEZT_S_IMAGEINFO_EX out[2] = {};
  ~DuplexOutputs() {
    for (KEZT_S_IMAGEINFO_EX& o : out) free(Val(o.pImageData));
  }
};

template <typename Record>
void FillSides(Record* r, const std::vector<uint8_t>& lut);

template <>
void FillSides(_KEZT_CRP_S_DUPCRPALL* r, const std::vector<uint8_t>& lut) {
  r->front = croptest::GoodCropAll(lut.data());
  r->back = croptest::GoodCropAll(lut.data());
  // Each side must carry the size of the whole duplex record, so this replaces the smaller size
  // written by the helper. The version for the second record does the same one level deeper.
  r->front.cbSize = r->back.cbSize = sizeof *r;
}

template <>
void FillSides(_KEZT_CRP_S_DUPCRPALL2* r, const std::vector<uint8_t>& lut) {
  r->front = croptest::GoodCropAll2(lut.data());
  r->back = croptest::GoodCropAll2(lut.data());
  r->front.base.cbSize = r->back.base.cbSize = sizeof *r;
}

class DuplexCrop : public ::testing::Test {
 protected:
  // These settings are globals that outlast a test, so every test of this fixture starts from the
  // same values whatever ran before it.
  void SetUp() override {
    gbLoadGaps = 0;
    gdblGrayZone = 1.0;
  }
  void TearDown() override { gbInv = 0; }
};

// Crops through the first entry and leaves judging the result code to the caller. A requested side
// of 2 gives both outputs and 1 gives only the back. The tone block is local, which is enough
// because the record pointing to it is used only during the call.
void CropBoth(DuplexPair& p, uint32_t reqSide, DuplexOutputs* o, int* tabs = nullptr, uint32_t funcFlag = 0) {
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  _KEZT_CRP_S_DUPCRPALL r{};
  FillSides(&r, lut);
  r.front.dwFuncFlag = r.back.dwFuncFlag = funcFlag;
  r.nReqSide = reqSide;
  const KEZT_S_IMAGEINFO_EX in[2] = {p.frontImage.Record(), p.backImage.Record()};
  o->rc = KeztCrp_DupCropAll(in, &r, o->out, nullptr, nullptr, tabs);
}

TEST_F(DuplexCrop, BothSidesAtTheTruthSize) {
  for (double skew : {3.0, -3.0}) {
    // The two runs cover both skew directions and both depths at once: 3 degrees in gray and -3 in
    // colour.
    DuplexPair p = Pair(skew, skew > 0 ? 8 : 24);
    DuplexOutputs o;
    CropBoth(p, 2, &o);
    ASSERT_EQ(o.rc, 0);
    for (int i = 0; i < 2; ++i) {
      const testkit::Page& page = i == 0 ? p.front : p.back;
      // The span between two corner pixels covers one pixel more than its length. A 148 mm side at
      // 200 dpi is about 1165 pixels, so about 1166 are expected.
      EXPECT_NEAR(Val(o.out[i].nWidth), page.truth.document_size.width + 1, 2.0) << i;
      EXPECT_NEAR(Val(o.out[i].nHeight), page.truth.document_size.height + 1, 2.0) << i;
    }
  }
}

// Both duplex entries run with the feeder's gray zone, whatever an earlier
// flatbed call left: the same sheet crops the same.
TEST_F(DuplexCrop, AFlatbedGrayZoneLeftBehindDoesNotChangeTheCrop) {
  DuplexPair p = Pair(3);
  DuplexOutputs feeder;
  CropBoth(p, 2, &feeder);
  ASSERT_EQ(feeder.rc, 0);
  // Round 0 uses the first entry and round 1 the second. The wide zone is set again each time
  // because the call before has put it back.
  for (int entry = 0; entry < 2; ++entry) {
    gdblGrayZone = 40.0;  // a wide flatbed search width left by the previous call
    DuplexOutputs after;
    if (entry == 0) {
      CropBoth(p, 2, &after);
    } else {
      const std::vector<uint8_t> lut = croptest::ToneBlock();
      _KEZT_CRP_S_DUPCRPALL2 r{};
      FillSides(&r, lut);
      r.nReqSide = 2;
      const KEZT_S_IMAGEINFO_EX in[2] = {p.frontImage.Record(), p.backImage.Record()};
      after.rc = KeztCrp_DupCropAll2(in, &r, after.out, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(after.rc, 0) << entry;
    // The entry must store the feeder's value in the global, not just work around the old one.
    EXPECT_EQ(gdblGrayZone, 1.0) << entry;
    for (int i = 0; i < 2; ++i) {
      // The input is the same, so the sizes must agree exactly, without the tolerance used against
      // the truth.
      EXPECT_EQ(Val(after.out[i].nWidth), Val(feeder.out[i].nWidth)) << entry << " side " << i;
      EXPECT_EQ(Val(after.out[i].nHeight), Val(feeder.out[i].nHeight)) << entry << " side " << i;
    }
  }
}

TEST_F(DuplexCrop, ABackWithoutEdgesIsCutWithTheFrontsLines) {
  DuplexPair p = Pair(3);
  testkit::PageSpec faint = croptest::SheetSpec(148, 210, 3, 200, 8, testkit::Content::Blank);
  faint.background_color = faint.document_color;  // paper on a paper-coloured backing
  // Only the back is replaced; the front keeps its contrast and supplies the lines. Its 3 degree
  // skew matches the faint sheet's, so the front's truth also gives the expected size of the back.
  p.back = testkit::MakeBackSide(testkit::GeneratePage(faint), 0, 0, 230);
  // The new image is moved in, so its descriptor goes on pointing at the buffer that came with it.
  p.backImage = croptest::FromPage(p.back);
  DuplexOutputs o;
  CropBoth(p, 1, &o);
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(Val(o.out[0].pImageData), nullptr) << "the front is not output";
  EXPECT_NEAR(Val(o.out[1].nWidth), p.front.truth.document_size.width + 1, 2.0);
  EXPECT_NEAR(Val(o.out[1].nHeight), p.front.truth.document_size.height + 1, 2.0);
}

TEST_F(DuplexCrop, BothBlankGivesMinusFiveAndNoOutput) {
  testkit::PageSpec blank = croptest::SheetSpec(148, 210, 0, 200, 8, testkit::Content::Blank);
  // One page without contrast serves as both sides, so neither can lend its lines to the other.
  blank.document_color = blank.background_color;
  const testkit::Page page = testkit::GeneratePage(blank);
  DuplexPair p(page, page);
  DuplexOutputs o;
  CropBoth(p, 2, &o);
  EXPECT_EQ(o.rc, -5);
  EXPECT_EQ(Val(o.out[0].pImageData), nullptr);
  EXPECT_EQ(Val(o.out[1].pImageData), nullptr);
}

TEST_F(DuplexCrop, TabCountAddsInTheFirstEntryAndStartsAtZeroInTheSecond) {
  DuplexPair p = Pair(0);
  int tabs = 7;
  DuplexOutputs o;
  // Starting the count at 7 tells adding from overwriting: a sheet without tabs leaves 7 through
  // the first entry and gives 0 through the second.
  CropBoth(p, 2, &o, &tabs, 1);
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(tabs, 7) << "no tab on either side: nothing added, nothing cleared";

  const std::vector<uint8_t> lut = croptest::ToneBlock();
  _KEZT_CRP_S_DUPCRPALL2 r{};
  FillSides(&r, lut);
  r.front.base.dwFuncFlag = r.back.base.dwFuncFlag = 1;
  r.nReqSide = 2;
  const KEZT_S_IMAGEINFO_EX in[2] = {p.frontImage.Record(), p.backImage.Record()};
  DuplexOutputs o2;
  tabs = 7;
  o2.rc = KeztCrp_DupCropAll2(in, &r, o2.out, nullptr, nullptr, &tabs, nullptr);
  ASSERT_EQ(o2.rc, 0);
  EXPECT_EQ(tabs, 0);
}

// The second entry reports per side whether holes were painted in its output.
TEST_F(DuplexCrop, SecondEntryReportsTheHoleStatusOfEachSide) {
  for (bool holes : {true, false}) {
    testkit::PageSpec spec = croptest::SheetSpec(148, 210, 3, 200, 8, testkit::Content::Blank);
    if (holes) spec.holes = {{{12, 65}, 6}, {{12, 145}, 6}};
    const testkit::Page front = testkit::GeneratePage(spec);
    // The back is made from the front, so the holes are expected on both sides, each with its own
    // status.
    DuplexPair p(front, testkit::MakeBackSide(front, 0, 0, 8));
    const std::vector<uint8_t> lut = croptest::ToneBlock();
    _KEZT_CRP_S_DUPCRPALL2 r{};
    FillSides(&r, lut);
    r.front.base.dwFuncFlag = r.back.base.dwFuncFlag = 2;
    r.front.base.dwHoleRemoveType = r.back.base.dwHoleRemoveType = KEZT_HOLE_REMOVE_WHITE;
    r.nReqSide = 2;
    const KEZT_S_IMAGEINFO_EX in[2] = {p.frontImage.Record(), p.backImage.Record()};
    DuplexOutputs o;
    // A side that is never reported would stay at -1. With removal requested, 1 means that holes
    // were painted and 2 that there were none.
    int status[2] = {-1, -1};
    o.rc = KeztCrp_DupCropAll2(in, &r, o.out, nullptr, nullptr, nullptr, status);
    ASSERT_EQ(o.rc, 0) << holes;
    EXPECT_EQ(status[0], holes ? 1 : 2);
    EXPECT_EQ(status[1], holes ? 1 : 2);
  }
}

TEST(DuplexCropLimits, LongPagesAndA3Models) {
  EXPECT_TRUE(IsA3Scanner("qx-88"));
  EXPECT_TRUE(IsA3Scanner("fi qx-88 plus"));
  EXPECT_FALSE(IsA3Scanner("QX-88")) << "keys are lower case";
  // The whole key has to occur somewhere in the name; the beginning of a key is not enough.
  EXPECT_FALSE(IsA3Scanner("qx-8"));
  // Sides 4326 and 4327 px apart at 300 dpi (non-A3), 5253 and 5254 (A3).
  for (bool a3 : {false, true}) {
    // The largest span that still counts as a normal page, about 366 mm or 445 mm at 300 dpi. The
    // test is strict, so only one pixel more makes the page long.
    const double limit = a3 ? 5253 : 4326;
    for (double span : {limit, limit + 1}) {
      // The y values are negative because the line frame points upwards: the top lies at row 10
      // and the bottom span rows below it. The second set stretches the width instead, so either
      // direction alone can make a page long.
      const _STRTLINE tall[4] = {VerticalLine(10), SlopedLine(0, -(10 + span)), VerticalLine(110), SlopedLine(0, -10)};
      EXPECT_EQ(IsLongPage(tall, 300, a3), span > limit) << span;
      const _STRTLINE wide[4] = {VerticalLine(10), SlopedLine(0, -110), VerticalLine(10 + span), SlopedLine(0, -10)};
      EXPECT_EQ(IsLongPage(wide, 300, a3), span > limit) << span;
    }
  }
}

}  // namespace
