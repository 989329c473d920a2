#include <gtest/gtest.h>
#include <string.h>

#include "KeztCrp/entry_checks.h"
#include "QorKeztCtl/crop_dispatch.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "QorKeztCtl/transfer_tables.h"
#include "test_support.h"

namespace {

using qtest::RecordingEngines;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { keztctl::testing::SetPathsForTest(dir_.File("none.conf"), dir_.path()); }
  void TearDown() override { keztctl::testing::SetPathsForTest("", ""); }
  qtest::TempDir dir_;
};

struct SubModeCase {
  uint32_t subMode;
  const char* entry;  // "" for none
  bool passesOut;
  bool passesUser;
  int extra;  // what the entry saw as its extra argument (-12345: none)
};

void PrintTo(const SubModeCase& c, std::ostream* os) { *os << "sub-mode " << c.subMode; }


class CrpExecTest : public DispatchTest, public ::testing::WithParamInterface<SubModeCase> {};

TEST_P(CrpExecTest, CallsTheEntryOfTheSubMode) {
  const SubModeCase c = GetParam();
  RecordingEngines engines(-3);
  KEZT_S_IP_MODE mode{12, 2, c.subMode};
  KEZT_S_IMAGEINFO_EX in[2] = {}, out[2] = {};
  uint8_t record[400] = {};
  KEZT_CRP_S_DUAL_LAYOUT layout{};
  int userValue = 0;
  const int rc = keztctl::CRPExec(&mode, in, record, out, &layout, &userValue, 77);
  const qtest::Call& call = RecordingEngines::last();
  if (c.entry[0] == '\0') {
    EXPECT_EQ(rc, -4);
    EXPECT_EQ(call.count, 0);
    return;
  }
  EXPECT_EQ(rc, -3) << "the entry's result passes through";
  EXPECT_EQ(call.entry, c.entry);
  EXPECT_EQ(call.in, in);
  EXPECT_EQ(call.paramPtr, record);
  EXPECT_EQ(call.out, c.passesOut ? out : nullptr);
  EXPECT_EQ(call.user, c.passesUser ? &userValue : nullptr);
  EXPECT_EQ(call.extra, c.extra);
  EXPECT_EQ(call.detail, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    SubModes, CrpExecTest,
    ::testing::Values(SubModeCase{0, "", false, false, 0}, SubModeCase{12, "", false, false, 0},
                      SubModeCase{0x80000000u, "", false, false, 0},
                      SubModeCase{1, "KeztCrp_CropAll", true, true, -12345},
                      SubModeCase{2, "KeztCrp_PunchHoleRemove", false, true, -12345},
                      SubModeCase{3, "KeztCrp_SpecifiedAreaCrop", true, true, -12345},
                      SubModeCase{4, "KeztCrp_DupCropAll", true, true, -12345},
                      SubModeCase{5, "KeztCrp_DupPunchHoleRemove", false, true, -12345},
                      SubModeCase{6, "KeztCrp_AZQK", false, false, -12345},
                      SubModeCase{7, "KeztCrp_CropAll2", true, true, -12345},
                      SubModeCase{8, "KeztCrp_DupCropAll2", true, true, 0},
                      SubModeCase{9, "KeztCrpWB_CropAll", true, true, 77},
                      SubModeCase{10, "KeztCrpWB_SpecifiedAreaCrop", true, true, -12345},
                      SubModeCase{11, "KeztCrpWB_CropAll2", true, true, 77}));

TEST_F(DispatchTest, LayoutReachesTheCropsThatTakeOne) {
  RecordingEngines engines(0);
  KEZT_S_IP_MODE mode{12, 2, 1};
  KEZT_S_IMAGEINFO_EX in{}, out{};
  uint8_t record[400] = {};
  KEZT_CRP_S_DUAL_LAYOUT layout{};
  keztctl::CRPExec(&mode, &in, record, &out, &layout, nullptr, 0);
  EXPECT_EQ(RecordingEngines::last().p4, &layout);
  mode.nSubMode = 10;  // the specified-area crops get a null fourth pointer
  keztctl::CRPExec(&mode, &in, record, &out, &layout, nullptr, 0);
  EXPECT_EQ(RecordingEngines::last().p4, nullptr);
}

struct KindCase {
  const char* name;
  bool nullMode;
  uint32_t kind;
  uint32_t subMode;
  int expected;
  const char* entry;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }


class KindTest : public DispatchTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTest, DispatchesByKind) {
  const KindCase c = GetParam();
  RecordingEngines engines(-3);
  KEZT_S_IP_MODE mode{12, c.kind, c.subMode};
  KEZT_S_IMAGEINFO_EX in{}, out{};
  uint8_t record[400] = {};
  KEZT_BPD_S_OUTPARAM result{};
  EXPECT_EQ(kezt_ImageProcess(c.nullMode ? nullptr : &mode, &in, record, &out, &result, nullptr, 0), c.expected);
  EXPECT_EQ(RecordingEngines::last().entry, c.entry);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTest,
    ::testing::Values(KindCase{"null_mode", true, 2, 1, -2, ""},
                      KindCase{"best_depth", false, 1, 1, -3, "DCMExec"},
                      KindCase{"best_depth_enable", false, 1, 0xFFFFFFFFu, 0, ""},
                      KindCase{"crop", false, 2, 9, -3, "KeztCrpWB_CropAll"},
                      KindCase{"crop_enable", false, 2, 0xFFFFFFFFu, 0, ""},
                      KindCase{"blank_page", false, 3, 1, -3, "BPDExec"},
                      KindCase{"blank_page_enable", false, 3, 0xFFFFFFFFu, 0, ""},
                      KindCase{"holes", false, 4, 2, -3, "KeztCrp_PunchHoleRemove"},
                      KindCase{"holes_sub_mode_1", false, 4, 1, 0, ""},
                      KindCase{"kind_0", false, 0, 1, -4, ""}, KindCase{"kind_5", false, 5, 1, -4, ""}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, HoleKindPassesNoUserValueAndAZeroedDetail) {
  RecordingEngines engines(0);
  RecordingEngines::action() = [] { EXPECT_EQ(*RecordingEngines::last().detail, 0); };
  KEZT_S_IP_MODE mode{12, 4, 2};
  KEZT_S_IMAGEINFO_EX in{};
  KEZT_CRP_S_PHRMV record{};
  int user = 0;
  ASSERT_EQ(kezt_ImageProcess(&mode, &in, &record, nullptr, nullptr, &user, 5), 0);
  EXPECT_EQ(RecordingEngines::last().user, nullptr);
  EXPECT_EQ(RecordingEngines::last().p4, nullptr);
}

// Checks the not-yet-built croppers already make: each record is checked
// cbSize first and a bad field answers -2.
KEZT_S_IMAGEINFO_EX GoodImage(uint8_t* pixels) {
  KEZT_S_IMAGEINFO_EX i{};
  i.cbSize = 76;
  i.pImageData = pixels;
  i.nPixelType = 2;
  i.nDepth = 24;
  i.nColorSeq = 6;
  i.nWidth = 2;
  i.nHeight = 2;
  i.nBytesPerLine = 6;
  i.nImageSize = 12;
  return i;
}

TEST(EntryChecks, ImageRecord) {
  uint8_t pixels[12] = {};
  const KEZT_S_IMAGEINFO_EX good = GoodImage(pixels);
  EXPECT_EQ(keztcrp::CheckImage(&good), 0);
  EXPECT_EQ(keztcrp::CheckImage(nullptr), -2);
  struct {
    const char* name;
    void (*breakIt)(KEZT_S_IMAGEINFO_EX&);
  } cases[] = {
      {"cbSize", [](KEZT_S_IMAGEINFO_EX& i) { i.cbSize = 0; }},
      {"pixels", [](KEZT_S_IMAGEINFO_EX& i) { i.pImageData = nullptr; }},
      {"colour seq", [](KEZT_S_IMAGEINFO_EX& i) { i.nColorSeq = 0; }},
      {"type/depth", [](KEZT_S_IMAGEINFO_EX& i) { i.nPixelType = 1; }},
      {"type 3", [](KEZT_S_IMAGEINFO_EX& i) { i.nPixelType = 3; }},
      {"width", [](KEZT_S_IMAGEINFO_EX& i) { i.nWidth = 0; }},
      {"size", [](KEZT_S_IMAGEINFO_EX& i) { i.nImageSize = 11; }},
      {"rect", [](KEZT_S_IMAGEINFO_EX& i) { i.Rect.nHeight = 1; }},
      {"flavor", [](KEZT_S_IMAGEINFO_EX& i) { i.nPixelFlavor = 2; }},
  };
  for (const auto& c : cases) {
    KEZT_S_IMAGEINFO_EX bad = good;
    c.breakIt(bad);
    EXPECT_EQ(keztcrp::CheckImage(&bad), -2) << c.name;
  }
}

TEST(EntryChecks, TableData) {
  uint8_t lut[266] = {0, 0, 0x10, 0, 1, 0, 1, 0};
  EXPECT_EQ(keztcrp::CheckSendData(0x83, lut), 0);
  lut[2] = 0x20;
  EXPECT_EQ(keztcrp::CheckSendData(0x83, lut), -2);
  EXPECT_EQ(keztcrp::CheckSendData(3, lut), 0) << "type 3 does not read the format byte";
  lut[4] = 4;  // 1024 levels in
  EXPECT_EQ(keztcrp::CheckSendData(3, lut), 0);
  lut[7] = 1;
  EXPECT_EQ(keztcrp::CheckSendData(3, lut), -2);
  EXPECT_EQ(keztcrp::CheckSendData(2, keztctl::byLUTdata), -2);
  EXPECT_EQ(keztcrp::CheckSendData(3, nullptr), -2);
  EXPECT_EQ(keztcrp::CheckSendData(3, keztctl::gGammaPattern), 0);
}

int Notify(KEZT_S_IMAGEINFO_EX*, void*) { return 0; }

TEST(EntryChecks, CropRecordCbSizeFirst) {
  KEZT_CRP_S_CRPALL r{};
  r.cbSize = 88;
  r.wFBCropSearchWidth = 0xFFFF;
  r.wFBCropIgnoreLength = 254;
  r.wBlackBkThreshold = 255;
  r.NotifyOutImgInfo = Notify;
  r.byTransferDataType = 0x83;
  r.pbySendData = keztctl::byLUTdata;
  EXPECT_EQ(keztcrp::CheckCropAll(&r), 0);
  KEZT_CRP_S_CRPALL bad = r;
  bad.cbSize = 0;
  EXPECT_EQ(keztcrp::CheckCropAll(&bad), -2);
  bad = r;
  bad.wFBCropSearchWidth = 101;
  EXPECT_EQ(keztcrp::CheckCropAll(&bad), -2);
  bad = r;
  bad.wFBCropIgnoreLength = 255;
  EXPECT_EQ(keztcrp::CheckCropAll(&bad), -2);
  bad = r;
  bad.wBlackBkThreshold = 0;
  EXPECT_EQ(keztcrp::CheckCropAll(&bad), -2);
  bad = r;
  bad.dwFuncFlag = 4;
  EXPECT_EQ(keztcrp::CheckCropAll(&bad), -2);
  bad = r;
  bad.NotifyOutImgInfo = nullptr;
  EXPECT_EQ(keztcrp::CheckCropAll(&bad), -2);

  KEZT_CRP_S_CRPALL2 r2{};
  r2.base = r;
  r2.offsets = {100, -100, 0, 0};
  EXPECT_EQ(keztcrp::CheckCropAll2(&r2), 0);
  r2.offsets.offsetTop = 101;
  EXPECT_EQ(keztcrp::CheckCropAll2(&r2), -2);
}

TEST(EntryChecks, PunchHoleRecord) {
  KEZT_CRP_S_PHRMV r{};
  r.cbSize = 184;
  r.dwHoleRemoveType = 0x80000000u;
  r.wFBCropSearchWidth = 100;
  r.wBlackBkThreshold = 64;
  r.byTransferDataType = 3;
  r.pbySendData = keztctl::gGammaPattern;
  EXPECT_EQ(keztcrp::CheckPunchHole(&r), 0);
  r.byDetectMode = 1;
  r.byDetectSubMode = 1;
  EXPECT_EQ(keztcrp::CheckPunchHole(&r), -5);
  r.byDetectSubMode = 0;
  r.wAccPH = 2;  // where a crop record holds dwFuncFlag 2
  EXPECT_EQ(keztcrp::CheckPunchHole(&r), -2);
  r.wAccPH = 0;
  r.dwHoleRemoveType = 0;
  EXPECT_EQ(keztcrp::CheckPunchHole(&r), -2);
}

TEST(EntryChecks, WhiteBackgroundRecordAndFreshOutput) {
  KEZT_CRPWB_S_CRPALL r{};
  r.cbSize = 98;
  r.bySide = 2;
  r.sOVS = -1;
  r.NotifyOutImgInfo = Notify;
  EXPECT_EQ(keztcrp::CheckCropWB(&r), 0);
  r.sOVS = -2;
  EXPECT_EQ(keztcrp::CheckCropWB(&r), -2);
  r.sOVS = 0;
  r.bySide = 3;
  EXPECT_EQ(keztcrp::CheckCropWB(&r), -2);

  KEZT_S_IMAGEINFO_EX out[2] = {};
  EXPECT_EQ(keztcrp::CheckZeroFilled(out, sizeof out), 0);
  reinterpret_cast<uint8_t*>(out)[sizeof out - 1] = 1;
  EXPECT_EQ(keztcrp::CheckZeroFilled(out, sizeof out), -2);
  EXPECT_EQ(keztcrp::CheckZeroFilled(nullptr, 76), -2);
}

}  // namespace
