/*
 * Checks which engine entry a mode record leads to and which of the caller's arguments arrive
 * there. RecordingEngines stands in for the engines: it gives back the result it was built with
 * and keeps the last call for the test to read. One table of cases drives CRPExec directly by
 * sub-mode, a second goes in through kezt_ImageProcess by kind. An engine result of -3 differs
 * from the dispatcher's own -4, -2 and 0, so the return value alone tells whether an engine was
 * reached.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "QorKeztCtl/crop_dispatch.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "QorKeztCtl/transfer_tables.h"
#include "test_support.h"

namespace {

using qtest::RecordingEngines;

// Points the conf path at a file that is not created, so a kezt.conf installed on the machine
// cannot switch logging on during these tests. TearDown takes the paths back while dir_ still
// exists.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { keztctl::testing::SetPathsForTest(dir_.File("none.conf"), dir_.path()); }
  void TearDown() override { keztctl::testing::SetPathsForTest("", ""); }
  qtest::TempDir dir_;
};

// With an empty entry the test expects -4 and no call at all, and returns before it reads the
// three fields that follow.
struct SubModeCase {
  uint32_t subMode;
  const char* entry;  // "" for none
  bool passesOut;
  bool passesUser;
  int extra;  // what the entry saw as its extra argument (-12345: none)
};

// Found by gtest through argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const SubModeCase& c, std::ostream* os) { *os << "sub-mode " << c.subMode; }


class CrpExecTest : public DispatchTest, public ::testing::WithParamInterface<SubModeCase> {};

TEST_P(CrpExecTest, CallsTheEntryOfTheSubMode) {
  const SubModeCase c = GetParam();
  RecordingEngines engines(-3);
  KEZT_S_IP_MODE mode{12, 2, c.subMode};
  KEZT_S_IMAGEINFO_EX in[2] = {}, out[2] = {};
  uint8_t record[400] = {};
  KEZT_CRP_S_DUAL_LAYOUT layout{};
  // The address is compared, not the value. The 77 passed beside it is the extra argument, chosen
  // non-zero so that an entry given a fixed 0 can be told from one given the caller's value.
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

// 0 and 12 lie just outside the valid range 1 to 11, and 0x80000000 would turn negative in a
// signed comparison and slip under an upper bound. The caller's 77 reaches sub-modes 9 and 11,
// while sub-mode 8 sees 0 in its place.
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

// When nullMode is set, kind and subMode have no effect, because the test passes a null mode
// pointer. An empty entry means that no engine may be called.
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

// Sub-mode 0xFFFFFFFF is answered with 0 for kinds 1 to 3 without running an engine, as is
// sub-mode 1 of kind 4. The case names become part of the test names, so they must be unique and
// made of letters, digits and underscores.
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
  // The detail value is checked while the entry runs, since the integer behind the pointer may
  // live no longer than that call.
  RecordingEngines::action() = [] { EXPECT_EQ(*RecordingEngines::last().detail, 0); };
  KEZT_S_IP_MODE mode{12, 4, 2};
  KEZT_S_IMAGEINFO_EX in{};
  KEZT_CRP_S_PHRMV record{};
  int user = 0;
  ASSERT_EQ(kezt_ImageProcess(&mode, &in, &record, nullptr, nullptr, &user, 5), 0);
  EXPECT_EQ(RecordingEngines::last().user, nullptr);
  EXPECT_EQ(RecordingEngines::last().p4, nullptr);
}

}  // namespace
