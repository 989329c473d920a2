// The argument checks of the crop and punch-hole entries, as one table per
// record kind, and through the exported entries and kezt_control.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>

#include "KeztCrp/input_checks.h"
#include "KeztCrp/keztcrp_exports.h"
#include "QorKeztCtl/kezt_exports.h"
#include "crop_test_support.h"

namespace {

using namespace keztcrp;
using croptest::Image;

// One row of the table. The test hands `check` a fresh tone block; `check` builds a record that
// passes, makes one change, runs the matching validator and returns its code, which has to equal
// `expected`: 0 for accepted, -2 for refused, -5 for a hole request that is not supported.
struct RecordCase {
  const char* name;
  std::function<int(const std::vector<uint8_t>&)> check;
  int expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure;
// without it the output would be the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ValidatorTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ValidatorTable, Answers) {
  // Each case gets its own block, so the row that writes byte 4 through `pbySendData` cannot
  // disturb the rows that run after it.
  std::vector<uint8_t> lut = croptest::ToneBlock();  // a case may edit it through the record
  EXPECT_EQ(GetParam().check(lut), GetParam().expected);
}

// The builders below share this shape. They run while the table is being registered, but the
// record is only made when the returned function is called, because the tone block does not exist
// before that. `change` is captured by value since the parameter is gone by then.
std::function<int(const std::vector<uint8_t>&)> CheckCrop(std::function<void(KEZT_CRP_S_CRPALL&)> change) {
  return [change](const std::vector<uint8_t>& lut) {
    // The unchanged record is a row of its own and has to give 0. That makes a refusal in another
    // row attributable to that row's change.
    KEZT_CRP_S_CRPALL r = croptest::GoodCropAll(lut.data());
    change(r);
    return checkInParam(&r);
  };
}

std::function<int(const std::vector<uint8_t>&)> CheckCrop2(std::function<void(KEZT_CRP_S_CRPALL2&)> change) {
  return [change](const std::vector<uint8_t>& lut) {
    KEZT_CRP_S_CRPALL2 r = croptest::GoodCropAll2(lut.data());
    change(r);
    // The record's pointer type selects the `checkInParam` overload, so a builder for a new record
    // kind needs the right type here and nothing else.
    return checkInParam(&r);
  };
}

// Detection mode 1 with a non-zero sub mode has to give -5, even when another field, such as
// `wAccPH` = 1, is changed as well; with sub mode 0 the same mode gives 0.
std::function<int(const std::vector<uint8_t>&)> CheckHoles(std::function<void(KEZT_CRP_S_PHRMV&)> change) {
  return [change](const std::vector<uint8_t>& lut) {
    KEZT_CRP_S_PHRMV r = croptest::GoodPunchHole(lut.data());
    change(r);
    return checkInParam(&r);
  };
}

// An area record that passes. Fields not set here are zero from the initialiser. The threshold of
// 64 is the highest accepted value, as the table refuses 65, while 0 is accepted here although the
// crop record refuses it.
KEZT_CRP_S_SPECIFIEDAREA_CRP GoodArea(const uint8_t* lut) {
  KEZT_CRP_S_SPECIFIEDAREA_CRP r{};
  r.cbSize = sizeof r;
  r.dwHoleRemoveType = KEZT_HOLE_REMOVE_WHITE;
  r.wBlackBkThreshold = 64;
  r.NotifyOutImgInfo = croptest::AllocateOutput;
  r.byTransferDataType = KEZT_TRANSFER_LUT;
  // The field is not const, hence the cast. The record only borrows the table, so the caller's
  // block has to outlive it.
  r.pbySendData = const_cast<uint8_t*>(lut);
  r.layout.layoutHoleRemove = croptest::AxisLayout(10, 20, 110, 220);
  r.layout.layoutCrop = croptest::AxisLayout(10, 20, 110, 220);
  return r;
}

std::function<int(const std::vector<uint8_t>&)> CheckArea(std::function<void(KEZT_CRP_S_SPECIFIEDAREA_CRP&)> change) {
  return [change](const std::vector<uint8_t>& lut) {
    KEZT_CRP_S_SPECIFIEDAREA_CRP r = GoodArea(lut.data());
    change(r);
    return checkInParam(&r);
  };
}

// Checks a tone block on its own, without a record around it. `type` matters to the result: format
// byte 0x20 is refused for type 0x83 but accepted for type 3. Bytes 4 and 5 hold the level count
// low byte first, so 4, 0 is 1024 and 2, 0 is 512; bytes 6 and 7 are set the other way round, with
// 0, 255 for 255.
std::function<int(const std::vector<uint8_t>&)> CheckTable(uint8_t type,
                                                           std::function<void(std::vector<uint8_t>&)> change) {
  return [type, change](const std::vector<uint8_t>& lut) {
    // The incoming block is const, so the change is made to a copy.
    std::vector<uint8_t> block = lut;
    change(block);
    return checkSendData(type, block.data());
  };
}

// Starts from a 4 x 3 colour image whose rows hold 4 * 3 = 12 bytes of pixels, which is why 11
// bytes per line is refused. In the wrapping case 0x40000000 * 4 is 2^32, which becomes 0 in 32
// bits and would look like a size that fits. At 1 bit, a width of 4 fits in one byte and a width
// of 9 needs two.
std::function<int(const std::vector<uint8_t>&)> CheckImage8(std::function<void(KEZT_S_IMAGEINFO_EX&)> change) {
  return [change](const std::vector<uint8_t>&) {
    // The record points into this image's pixels, so the image has to stay alive until the check
    // has returned. The tone block is not used.
    Image image(4, 3, 24, 200);
    KEZT_S_IMAGEINFO_EX r = image.Record();
    change(r);
    return checkImageinfoEx(&r);
  };
}

KEZT_CRP_S_PAPER_LAYOUT Tilted(double degrees) {
  // A 100 x 200 rectangle turned about (0, 0), corners rounded.
  const double a = degrees * 3.141592654 / 180.0, c = cos(a), s = sin(a);
  // Adding 500 keeps the coordinates positive: at 4 degrees the corner (0, 200) turns to x =
  // -13.95 and lands on 486. The corner (100, 0) becomes (599.76, 506.98) and rounds to (600,
  // 507).
  auto at = [&](double x, double y) { return KEZT_S_POINT{llround(500 + x * c - y * s), llround(500 + x * s + y * c)}; };
  KEZT_CRP_S_PAPER_LAYOUT l{};
  l.dSkew = degrees;
  l.cornerPts.ptLT = at(0, 0);
  l.cornerPts.ptRT = at(100, 0);
  l.cornerPts.ptLB = at(0, 200);
  l.cornerPts.ptRB = at(100, 200);
  // The size stays exact while the corners are rounded: at 4 degrees the top side runs from (500,
  // 500) to (600, 507), about 100.24 long. The check has to tolerate that difference, since the
  // tilted layout is expected to pass.
  l.sizeRectangle = {100, 200};
  return l;
}

std::function<int(const std::vector<uint8_t>&)> CheckLayout(std::function<void(KEZT_CRP_S_PAPER_LAYOUT&)> change) {
  return [change](const std::vector<uint8_t>&) {
    KEZT_CRP_S_PAPER_LAYOUT l = Tilted(4.0);
    change(l);
    // `checkPaperLayout` answers yes or no; this maps it to the codes of the other checks so that
    // layouts fit in the same table.
    return checkPaperLayout(l) ? 0 : -2;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Records, ValidatorTable,
    ::testing::Values(
        RecordCase{"crop good", CheckCrop([](KEZT_CRP_S_CRPALL&) {}), 0},
        RecordCase{"crop search width 0xFFFF", CheckCrop([](auto& r) { r.wFBCropSearchWidth = 0xFFFF; }), 0},
        RecordCase{"crop search width 101", CheckCrop([](auto& r) { r.wFBCropSearchWidth = 101; }), -2},
        RecordCase{"crop ignore length 0xFFFF", CheckCrop([](auto& r) { r.wFBCropIgnoreLength = 0xFFFF; }), 0},
        RecordCase{"crop ignore length 255", CheckCrop([](auto& r) { r.wFBCropIgnoreLength = 255; }), -2},
        RecordCase{"crop threshold 0", CheckCrop([](auto& r) { r.wBlackBkThreshold = 0; }), -2},
        RecordCase{"crop threshold 255", CheckCrop([](auto& r) { r.wBlackBkThreshold = 255; }), 0},
        RecordCase{"crop flag bit 2", CheckCrop([](auto& r) { r.dwFuncFlag = 4; }), -2},
        RecordCase{"crop accuracy 6", CheckCrop([](auto& r) { r.wAccCrp = 6; }), -2},
        RecordCase{"crop cbSize negative", CheckCrop([](auto& r) { r.cbSize = 0x80000000u; }), -2},
        RecordCase{"crop no callback", CheckCrop([](auto& r) { r.NotifyOutImgInfo = nullptr; }), -2},
        RecordCase{"crop 1024-level table", CheckCrop([](auto& r) { r.pbySendData[4] = 4; }), 0},
        RecordCase{"crop2 offsets 100/-100", CheckCrop2([](auto& r) { r.offsets = {100, -100, 0, 0}; }), 0},
        RecordCase{"crop2 offset 101", CheckCrop2([](auto& r) { r.offsets.offsetTop = 101; }), -2},
        RecordCase{"holes good", CheckHoles([](KEZT_CRP_S_PHRMV&) {}), 0},
        RecordCase{"holes fill type 0", CheckHoles([](auto& r) { r.dwHoleRemoveType = 0; }), -2},
        RecordCase{"holes white road with option",
                   CheckHoles([](auto& r) { r.byDetectMode = 1, r.byDetectSubMode = 1; }), -5},
        RecordCase{"holes white road option beats -2",
                   CheckHoles([](auto& r) { r.byDetectMode = 1, r.byDetectSubMode = 1, r.wAccPH = 1; }), -5},
        RecordCase{"holes white road without option", CheckHoles([](auto& r) { r.byDetectMode = 1; }), 0},
        RecordCase{"area threshold 0", CheckArea([](auto& r) { r.wBlackBkThreshold = 0; }), 0},
        RecordCase{"area threshold 64", CheckArea([](auto& r) { r.wBlackBkThreshold = 64; }), 0},
        RecordCase{"area threshold 65", CheckArea([](auto& r) { r.wBlackBkThreshold = 65; }), -2},
        RecordCase{"area repeated corner",
                   CheckArea([](auto& r) { r.layout.layoutCrop.cornerPts.ptRT = {10, 20}; }), -2},
        RecordCase{"table 131 format 0x20", CheckTable(0x83, [](auto& b) { b[2] = 0x20; }), -2},
        RecordCase{"table 3 format 0x20", CheckTable(3, [](auto& b) { b[2] = 0x20; }), 0},
        RecordCase{"table 1024 levels", CheckTable(3, [](auto& b) { b[4] = 4, b[5] = 0; }), 0},
        RecordCase{"table 512 levels", CheckTable(3, [](auto& b) { b[4] = 2, b[5] = 0; }), -2},
        RecordCase{"table 255 out levels", CheckTable(3, [](auto& b) { b[6] = 0, b[7] = 255; }), -2},
        RecordCase{"table type 2", CheckTable(2, [](auto&) {}), -2},
        RecordCase{"image good", CheckImage8([](KEZT_S_IMAGEINFO_EX&) {}), 0},
        RecordCase{"image no pixels", CheckImage8([](auto& r) { r.pImageData = nullptr; }), -2},
        RecordCase{"image colour seq 0", CheckImage8([](auto& r) { r.nColorSeq = 0; }), -2},
        RecordCase{"image colour seq 6", CheckImage8([](auto& r) { r.nColorSeq = 6; }), 0},
        RecordCase{"image type 3", CheckImage8([](auto& r) { r.nPixelType = 3; }), -2},
        RecordCase{"image short buffer", CheckImage8([](auto& r) { r.nImageSize -= 1; }), -2},
        RecordCase{"image wrapping size",
                   CheckImage8([](auto& r) { r.nBytesPerLine = 0x40000000, r.nHeight = 4; }), -2},
        RecordCase{"image rect", CheckImage8([](auto& r) { r.Rect.nWidth = 1; }), -2},
        RecordCase{"image flavour 2", CheckImage8([](auto& r) { r.nPixelFlavor = 2; }), -2},
        RecordCase{"image rows shorter than their pixels", CheckImage8([](auto& r) { r.nBytesPerLine = 11; }), -2},
        RecordCase{"image 1-bit rows of whole bytes",
                   CheckImage8([](auto& r) { r.nPixelType = 0, r.nDepth = 1, r.nColorSeq = 0, r.nBytesPerLine = 1; }),
                   0},
        RecordCase{"image 1-bit rows a byte short",
                   CheckImage8([](auto& r) { r.nPixelType = 0, r.nDepth = 1, r.nColorSeq = 0, r.nBytesPerLine = 1,
                                        r.nWidth = 9; }), -2},
        RecordCase{"image x resolution 0", CheckImage8([](auto& r) { r.nXResolution = 0; }), -2},
        RecordCase{"image y resolution 0", CheckImage8([](auto& r) { r.nYResolution = 0; }), -2},
        RecordCase{"image y resolution negative", CheckImage8([](auto& r) { r.nYResolution = -200; }), -2},
        RecordCase{"layout tilted", CheckLayout([](KEZT_CRP_S_PAPER_LAYOUT&) {}), 0},
        RecordCase{"layout axis", CheckLayout([](auto& l) { l = croptest::AxisLayout(10, 20, 110, 220); }), 0},
        RecordCase{"layout repeated corner", CheckLayout([](auto& l) { l.cornerPts.ptLB = l.cornerPts.ptLT; }), -2},
        RecordCase{"layout skew 90.5", CheckLayout([](auto& l) { l.dSkew = 90.5; }), -2},
        RecordCase{"layout zero size", CheckLayout([](auto& l) { l.sizeRectangle.y = 0; }), -2}),
    [](const ::testing::TestParamInfo<RecordCase>& info) {
      std::string n = info.param.name;
      // GoogleTest allows only letters, digits and underscores in a parameter name and requires
      // the names to be unique. "crop2 offsets 100/-100" becomes "crop2_offsets_100__100", so two
      // case names must differ in more than their punctuation.
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(InputChecks, NullRecordsAndSideSelector) {
  EXPECT_EQ(checkImageinfoEx(nullptr), -2);
  // The cast picks one overload; a bare `nullptr` would fit several of them and not compile.
  EXPECT_EQ(checkInParam(static_cast<const KEZT_CRP_S_CRPALL*>(nullptr)), -2);
  EXPECT_EQ(checkSendData(3, nullptr), -2);
  EXPECT_EQ(checkDualLayout(nullptr), -2);

  const std::vector<uint8_t> lut = croptest::ToneBlock();
  // Both halves are good, so the last value, the requested side, decides the result: 2 passes and
  // 3 is refused.
  _KEZT_CRP_S_DUPCRPALL dup{croptest::GoodCropAll(lut.data()), croptest::GoodCropAll(lut.data()), 2};
  EXPECT_EQ(checkInParam(&dup), 0);
  dup.nReqSide = 3;
  EXPECT_EQ(checkInParam(&dup), -2);
}

TEST(InputChecks, DuplexHalvesMayDifferOnlyInModelCallbackAndTable) {
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  KEZT_CRP_S_CRPALL2 front = croptest::GoodCropAll2(lut.data()), back = front;
  memcpy(back.base.szScanner, "other", 6);
  // The comparison leaves the table pointer out, so a null in one half still counts as equal.
  back.base.pbySendData = nullptr;
  EXPECT_TRUE(checkDupInParamCropAll2(&front, &back));
  // One differing offset is enough to make the halves unequal, although the scanner name and table
  // still differ as permitted.
  back.offsets.offsetRight = 1;
  EXPECT_FALSE(checkDupInParamCropAll2(&front, &back));

  KEZT_CRP_S_PHRMV h1 = croptest::GoodPunchHole(lut.data()), h2 = h1;
  memcpy(h2.szScanner, "x", 2);
  EXPECT_TRUE(checkDupInParamPhRmv(&h1, &h2));
  // This relies on the good record carrying a different transfer type; if that default became the
  // LUT type, the halves would match again and the next expectation would fail.
  h2.byTransferDataType = KEZT_TRANSFER_LUT;
  EXPECT_FALSE(checkDupInParamPhRmv(&h1, &h2));
}

TEST(InputChecks, WhiteBackgroundRecord) {
  KEZT_CRPWB_S_CRPALL r = croptest::GoodCropWB();
  EXPECT_EQ(checkInParamWB(&r), 0);
  r.sOVS = -2;
  EXPECT_EQ(checkInParamWB(&r), -2);
  // Start again from a good record. With `sOVS` still at -2 the next check would be refused for
  // that reason and say nothing about the side.
  r = croptest::GoodCropWB();
  r.bySide = 3;
  EXPECT_EQ(checkInParamWB(&r), -2);
}

// The entries refuse what the checks refuse and answer "not supported" only
// for a request that passed them all.
TEST(InputChecks, EntriesCheckTheOutputRecordToTheLastByte) {
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  Image image(40, 30, 8, 200);
  const KEZT_S_IMAGEINFO_EX in = image.Record();
  KEZT_CRP_S_CRPALL2 param = croptest::GoodCropAll2(lut.data());
  KEZT_S_IMAGEINFO_EX out{};
  // The output record has to arrive zeroed. Setting just its last byte catches a check that
  // compares fewer than `sizeof out` bytes.
  reinterpret_cast<uint8_t*>(&out)[sizeof out - 1] = 1;
  // A non-zero start value shows that the entry resets the result to 0 even when it refuses the
  // call.
  int tab = 7;
  EXPECT_EQ(KeztCrp_CropAll2(&in, &param, &out, nullptr, nullptr, &tab), -2);
  EXPECT_EQ(tab, 0);
  // Here the output record and the result pointer are both null: the entry has to answer -2
  // without writing through either.
  EXPECT_EQ(KeztCrp_CropAll2(&in, &param, nullptr, nullptr, nullptr, nullptr), -2);

  KEZT_CRP_S_PHRMV holes = croptest::GoodPunchHole(lut.data());
  holes.byDetectMode = 1;
  holes.byDetectSubMode = 2;
  EXPECT_EQ(KeztCrp_PunchHoleRemove(&in, &holes, nullptr, nullptr, nullptr, nullptr), -5);
}

// Records the side search cannot walk: a resolution of 0 would sample one
// row for ever, rows shorter than their pixels would be read past the
// buffer. Every entry refuses them before it reads a pixel.
TEST(InputChecks, EntriesRefuseRecordsTheSearchCannotWalk) {
  // At 8 bits a row of 40 pixels needs 40 bytes, so the 39 in the last row of `bads` is one too
  // few. The other two rows keep the full length and set one resolution to 0.
  constexpr int kWidth = 40, kHeight = 30;
  struct Bad {
    const char* name;
    int xRes, yRes, bytesPerLine;
  } bads[] = {{"y resolution 0", 200, 0, kWidth},
              {"x resolution 0", 0, 200, kWidth},
              {"rows one byte short", 200, 200, kWidth - 1}};
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  using Entry = std::function<int(const KEZT_S_IMAGEINFO_EX*)>;
  const struct {
    const char* name;
    // The entries take different parameter records, so each is wrapped to need only the image
    // pointer. The wrappers build their parameters anew on each call and capture `lut` by
    // reference, which is fine as they are used only inside this test.
    Entry call;
  } entries[] = {
      {"KeztCrp_CropAll",
       [&](const KEZT_S_IMAGEINFO_EX* in) {
         KEZT_CRP_S_CRPALL p = croptest::GoodCropAll(lut.data());
         KEZT_S_IMAGEINFO_EX out{};
         return KeztCrp_CropAll(in, &p, &out, nullptr, nullptr, nullptr);
       }},
      {"KeztCrp_CropAll2",
       [&](const KEZT_S_IMAGEINFO_EX* in) {
         KEZT_CRP_S_CRPALL2 p = croptest::GoodCropAll2(lut.data());
         // Zeroed, because a non-zero output record is refused with -2 as well and would hide
         // whether the image record was the cause.
         KEZT_S_IMAGEINFO_EX out{};
         return KeztCrp_CropAll2(in, &p, &out, nullptr, nullptr, nullptr);
       }},
      {"KeztCrp_DupCropAll",
       [&](const KEZT_S_IMAGEINFO_EX* in) {
         _KEZT_CRP_S_DUPCRPALL p{croptest::GoodCropAll(lut.data()), croptest::GoodCropAll(lut.data()), 2};
         KEZT_S_IMAGEINFO_EX out[2] = {};
         return KeztCrp_DupCropAll(in, &p, out, nullptr, nullptr, nullptr);
       }},
      {"KeztCrp_DupCropAll2",
       [&](const KEZT_S_IMAGEINFO_EX* in) {
         _KEZT_CRP_S_DUPCRPALL2 p{croptest::GoodCropAll2(lut.data()), croptest::GoodCropAll2(lut.data()), 2};
         KEZT_S_IMAGEINFO_EX out[2] = {};
         return KeztCrp_DupCropAll2(in, &p, out, nullptr, nullptr, nullptr, nullptr);
       }},
      {"KeztCrp_SpecifiedAreaCrop",
       [&](const KEZT_S_IMAGEINFO_EX* in) {
         KEZT_CRP_S_SPECIFIEDAREA_CRP p = GoodArea(lut.data());
         // The rectangles from `GoodArea` reach to 110 and 220, beyond this 40 x 30 image. Smaller
         // ones inside it leave the image record as the thing to refuse.
         p.layout.layoutHoleRemove = p.layout.layoutCrop = croptest::AxisLayout(2, 2, 30, 20);
         KEZT_S_IMAGEINFO_EX out{};
         return KeztCrp_SpecifiedAreaCrop(in, &p, &out, nullptr, nullptr);
       }},
      {"KeztCrp_PunchHoleRemove",
       [&](const KEZT_S_IMAGEINFO_EX* in) {
         KEZT_CRP_S_PHRMV p = croptest::GoodPunchHole(lut.data());
         return KeztCrp_PunchHoleRemove(in, &p, nullptr, nullptr, nullptr, nullptr);
       }},
      {"KeztCrp_DupPunchHoleRemove",
       [&](const KEZT_S_IMAGEINFO_EX* in) {
         _KEZT_CRP_S_DUPPHRMV p{croptest::GoodPunchHole(lut.data()), croptest::GoodPunchHole(lut.data()), 2};
         return KeztCrp_DupPunchHoleRemove(in, &p, nullptr, nullptr, nullptr);
       }},
  };
  for (const Bad& bad : bads) {
    // Exactly the bytes the record claims, so a row read past them shows.
    std::vector<uint8_t> pixels(static_cast<size_t>(bad.bytesPerLine) * kHeight, 200);
    // Two records filled alike, so a duplex entry that reads a second one finds the same defect
    // there. The single entries get the pointer to the first.
    KEZT_S_IMAGEINFO_EX in[2] = {};
    for (KEZT_S_IMAGEINFO_EX& r : in) {
      r.cbSize = sizeof r;
      r.pImageData = pixels.data();
      r.nPixelType = 1;
      r.nDepth = 8;
      r.nWidth = kWidth;
      r.nHeight = kHeight;
      r.nBytesPerLine = bad.bytesPerLine;
      // The size agrees with the claimed row length, for example 39 * 30 = 1170 for the short
      // rows. A check of the buffer size alone would therefore pass, and the row length itself has
      // to be compared with the width.
      r.nImageSize = static_cast<int32_t>(pixels.size());
      r.nXResolution = bad.xRes;
      r.nYResolution = bad.yRes;
    }
    // `EXPECT_EQ` lets the remaining pairs run after a failure, and the message names both the
    // entry and the defect.
    for (const auto& entry : entries) EXPECT_EQ(entry.call(in), -2) << entry.name << ", " << bad.name;
  }
}

}  // namespace

namespace {

// The dispatcher hands records on unchanged, so a bad one is refused there too.
TEST(InputChecks, RefusedThroughTheDispatcher) {
  const std::vector<uint8_t> lut = croptest::ToneBlock();
  Image image(40, 30, 8, 200);
  KEZT_S_IMAGEINFO_EX in = image.Record();
  KEZT_CRP_S_CRPALL2 param = croptest::GoodCropAll2(lut.data());
  // One step beyond -100, which the table above accepts as an offset.
  param.offsets.offsetLeft = -101;
  KEZT_S_IMAGEINFO_EX out{};
  KEZT_S_IP_MODE mode{sizeof mode, KEZT_IP_KIND_CROP, 7};
  EXPECT_EQ(kezt_ImageProcess(&mode, &in, &param, &out, nullptr, nullptr, 0), -2);
  KEZT_CRP_S_PHRMV holes = croptest::GoodPunchHole(lut.data());
  holes.dwHoleRemoveType = 1;
  // The mode has to change together with the record: the record is now a punch-hole one, and the
  // kind in the mode must match it.
  mode = {sizeof mode, KEZT_IP_KIND_PUNCH_HOLE, 2};
  EXPECT_EQ(kezt_ImageProcess(&mode, &in, &holes, nullptr, nullptr, nullptr, 0), -2);
}

}  // namespace
