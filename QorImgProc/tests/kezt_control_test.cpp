/*
 * Checks kezt_control from the outside: which flag words and arguments it accepts, what record it
 * builds for an engine, and what it writes to the output slots. A test fills a KEZT_S_CTL with
 * Ctl, calls the entry on one or two slots and compares the return code. Where the record matters,
 * a RecordingEngines object replaces the engines, returns a preset code and keeps the last call,
 * whose parameter bytes are copied into the expected record type. An action can run inside the
 * engine call, which lets a test allocate outputs, set results or throw. The tone table byLUTdata
 * is global to the process, so its contents carry over from one call to the next.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "QorKeztCtl/control_records.h"
#include "QorKeztCtl/image_record.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "QorKeztCtl/transfer_tables.h"
#include "test_support.h"
#include "testkit/back_side.h"
#include "testkit/white_backing.h"

namespace {

using qtest::RecordingEngines;
using qtest::Side;

// Every test runs without kezt.conf so nothing is logged.
class KeztControlTest : public ::testing::Test {
 protected:
  void SetUp() override { keztctl::testing::SetPathsForTest(dir_.File("none.conf"), dir_.path()); }
  // Runs before dir_ is destroyed, so the test paths are replaced while the directory's owner
  // still exists.
  void TearDown() override { keztctl::testing::SetPathsForTest("", ""); }

  // The defaults describe a valid front-side request. Several tests then set bADF to 0 on purpose,
  // to tell whether the record copies the field or forces it to 1.
  static KEZT_S_CTL Ctl(uint32_t function, uint32_t holeFill = 1, const char* key = "Qx-8494") {
    KEZT_S_CTL ctl{};
    ctl.dwFunction = function;
    ctl.dwHoleFill = holeFill;
    ctl.bADF = 1;
    ctl.bySide = 1;
    // The struct starts zeroed and the copy stops one byte short, so a key of any length ends in a
    // terminator.
    strncpy(ctl.szScanner, key, sizeof ctl.szScanner - 1);
    return ctl;
  }

  qtest::TempDir dir_;
  // All zero unless a test fills it. A null table is refused with -2, so tests that don't care
  // about its contents still pass this one.
  uint8_t tone_[256] = {};
};

// Each value other than kNone spoils exactly one argument of an otherwise well-formed call, so a
// changed return code can be blamed on that argument.
enum class Breakage { kNone, kNullCtl, kNullTone, kNullIn, kNullOut, kNullData, kNullBackData, kDepth16 };

// The name becomes the suffix of the generated test, so it has to be unique in the table and made
// of letters, digits and underscores.
struct FlagCase {
  const char* name;
  uint32_t function;
  uint32_t holeFill;
  Breakage breakage;
  int expected;
};

// gtest finds this by argument-dependent lookup and shows the case name in failures instead of the
// raw bytes of the struct.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class FlagMatrixTest : public KeztControlTest, public ::testing::WithParamInterface<FlagCase> {};

// The library's own engines. The classic, duplex and white-background crops
// find no document on a uniform page (-5), nor does the duplex hole removal;
// the single-page hole removal takes the whole image as the document and
// finds no hole (0, the page handed back in place). The analyses run: best depth refuses the gray page (-3),
// blank page judges it (0).
TEST_P(FlagMatrixTest, ValidatesAndDispatches) {
  const FlagCase c = GetParam();
  // Both sides are supplied in every case, so a refusal of a duplex function can't come from a
  // missing back page.
  Side front(64, 32, 8), back(64, 32, 8);
  keztctl_image in[2] = {front.slot, back.slot};
  keztctl_image out[2] = {};
  KEZT_S_CTL ctl = Ctl(c.function, c.holeFill);
  const KEZT_S_CTL* ctlArg = &ctl;
  const uint8_t* toneArg = tone_;
  keztctl_image* inArg = in;
  keztctl_image* outArg = out;
  // The pointer cases redirect the argument itself, while the data and depth cases edit the slot,
  // which is a local copy and leaves the Side objects intact.
  switch (c.breakage) {
    case Breakage::kNone: break;
    case Breakage::kNullCtl: ctlArg = nullptr; break;
    case Breakage::kNullTone: toneArg = nullptr; break;
    case Breakage::kNullIn: inArg = nullptr; break;
    case Breakage::kNullOut: outArg = nullptr; break;
    case Breakage::kNullData: in[0].data = nullptr; break;
    case Breakage::kNullBackData: in[1].data = nullptr; break;
    case Breakage::kDepth16: in[0].depth = 16; break;
  }
  EXPECT_EQ(kezt_control(ctlArg, inArg, outArg, toneArg), c.expected);
  const keztctl_image zero{};
  // Successful cases are left out because the single-page hole removal puts the page into slot 0.
  if (c.expected != 0) {
    EXPECT_EQ(memcmp(&out[0], &zero, sizeof zero), 0) << "a failed call leaves the output slots alone";
  }
}

// The expected codes also pin the order of the checks. Function 0 alone gives -4, but with a
// 16-bit slot it gives -2, so the slots are judged before the missing function. The fill value
// counts just where a hole bit is set: 0x11 with fill 0 gives -2, while 0x3 with fill 0 reaches
// the engine and gives -5. The modifier 0x2 alone is a refusal (-2), not an absent function (-4).
INSTANTIATE_TEST_SUITE_P(
    Flags, FlagMatrixTest,
    ::testing::Values(
        FlagCase{"no_function", 0, 1, Breakage::kNone, -4},
        FlagCase{"tab_modifier_alone", 0x2, 1, Breakage::kNone, -2},
        FlagCase{"bit_0x80", 0x80, 1, Breakage::kNone, -2},
        FlagCase{"bit_0x400", 0x401, 1, Breakage::kNone, -2},
        FlagCase{"bit_0x800", 0x801, 1, Breakage::kNone, -2},
        FlagCase{"bit_0x10000", 0x10001, 1, Breakage::kNone, -2},
        FlagCase{"bit_0x80000000", 0x80000001u, 1, Breakage::kNone, -2},
        FlagCase{"crop_plus_holes", 0x11, 1, Breakage::kNone, -5},
        FlagCase{"crop_plus_holes_bad_fill", 0x11, 0, Breakage::kNone, -2},
        FlagCase{"dupcrop_plus_holes", 0x14, 1, Breakage::kNone, -5},
        FlagCase{"crop_offsets_plus_holes", 0x2010, 1, Breakage::kNone, -5},
        FlagCase{"crop_skip_tab_plus_holes", 0x13, 2, Breakage::kNone, -5},
        FlagCase{"dupcrop_skip_tab_plus_holes", 0x16, 2, Breakage::kNone, -5},
        FlagCase{"crop_offsets_skip_tab_plus_holes", 0x2012, 2, Breakage::kNone, -5},
        FlagCase{"white_crop_plus_holes_mixes_kinds", 0x1010, 1, Breakage::kNone, -2},
        FlagCase{"depth_plus_crop", 0x21, 1, Breakage::kNone, -2},
        FlagCase{"depth_plus_holes", 0x30, 1, Breakage::kNone, -2},
        FlagCase{"holes_fill_0", 0x10, 0, Breakage::kNone, -2},
        FlagCase{"holes_fill_3", 0x10, 3, Breakage::kNone, -2},
        FlagCase{"dup_holes_fill_0", 0x8, 0, Breakage::kNone, -2},
        FlagCase{"crop", 0x1, 1, Breakage::kNone, -5},
        FlagCase{"crop_skip_tab", 0x3, 0, Breakage::kNone, -5},
        FlagCase{"dup_crop", 0x4, 1, Breakage::kNone, -5},
        FlagCase{"dup_holes", 0x8, 2, Breakage::kNone, -5},
        FlagCase{"holes_white", 0x10, 1, Breakage::kNone, 0},
        FlagCase{"holes_black", 0x10, 2, Breakage::kNone, 0},
        FlagCase{"best_depth", 0x20, 1, Breakage::kNone, -3},
        FlagCase{"blank_page", 0x40, 1, Breakage::kNone, 0},
        FlagCase{"wb_offset", 0x100, 1, Breakage::kNone, -5},
        FlagCase{"wb_devparam", 0x200, 1, Breakage::kNone, -5},
        FlagCase{"wb_1000", 0x1000, 1, Breakage::kNone, -5},
        FlagCase{"crop_offsets", 0x2000, 1, Breakage::kNone, -5},
        FlagCase{"wb_4000", 0x4000, 1, Breakage::kNone, -5},
        FlagCase{"wb_8000", 0x8000, 1, Breakage::kNone, -5},
        FlagCase{"null_control", 0x1, 1, Breakage::kNullCtl, -2},
        FlagCase{"null_tone", 0x1, 1, Breakage::kNullTone, -2},
        FlagCase{"null_inputs", 0x1, 1, Breakage::kNullIn, -2},
        FlagCase{"null_outputs", 0x1, 1, Breakage::kNullOut, -2},
        FlagCase{"null_pixels", 0x1, 1, Breakage::kNullData, -2},
        FlagCase{"simplex_ignores_back", 0x1, 1, Breakage::kNullBackData, -5},
        FlagCase{"duplex_null_back_pixels", 0x4, 1, Breakage::kNullBackData, -2},
        FlagCase{"depth_16", 0x1, 1, Breakage::kDepth16, -2},
        FlagCase{"depth_16_no_function", 0, 1, Breakage::kDepth16, -2}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// Requests of one kind always pair the selected function with its own
// record; only flags of two kinds together are refused for a mismatch.
TEST(ControlRecords, SingleKindRequestsAlwaysFitTheirRecord) {
  // Covers each combination of the low 16 bits; the refused bits above them, such as 0x10000, are
  // covered by the flag table.
  for (uint32_t f = 1; f <= 0xFFFF; ++f) {
    if (keztctl::IsRefusedFunction(f)) continue;
    const keztctl::RecordRow row = keztctl::SelectRecordRow(f);
    // Without a record there is nothing to pair with the mode.
    if (row == keztctl::RecordRow::kNone) continue;
    // Counts kinds, not bits. The mask 0xF30D gathers the crop flags and the duplex hole flag 0x8
    // into one kind, so 0x5 counts as one, while 0x11 counts as two and is skipped. The modifier
    // 0x2 is in no mask: 0x3 still counts as one kind and 0x2 alone as none.
    const int kinds = ((f & 0x20) != 0) + ((f & 0x40) != 0) + ((f & 0x10) != 0) + ((f & 0xF30D) != 0);
    if (kinds == 1) {
      ASSERT_TRUE(keztctl::RecordFitsMode(keztctl::SelectMode(f), row)) << std::hex << f;
    }
  }
}

TEST_F(KeztControlTest, ToneTableIsInstalledOnlyAfterTheSlotsPassed) {
  Side side(16, 4, 8);
  keztctl_image out{};
  // A descending table differs from the fixture's zeros, so the final comparison can't pass on a
  // table left by a test that used the default.
  for (int i = 0; i < 256; ++i) tone_[i] = static_cast<uint8_t>(255 - i);
  keztctl_image bad = side.slot;
  bad.depth = 16;
  // Byte 10 is the first tone entry after the 10-byte header. An early install would put tone_[0],
  // which is 255, there.
  const uint8_t before = keztctl::byLUTdata[10];
  KEZT_S_CTL ctl = Ctl(0x1);
  ASSERT_EQ(kezt_control(&ctl, &bad, &out, tone_), -2);
  EXPECT_EQ(keztctl::byLUTdata[10], before);

  ctl.dwFunction = 0;  // no record: -4, but the table is in place
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), -4);
  // The installed block is these 10 bytes followed directly by the 256 caller entries, 266 bytes
  // in all.
  const uint8_t header[10] = {0, 0, 0x10, 0, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(memcmp(keztctl::byLUTdata, header, 10), 0);
  EXPECT_EQ(memcmp(keztctl::byLUTdata + 10, tone_, 256), 0);
}

// Function 0x3 is the crop flag 0x1 with the modifier 0x2. The modifier does not change which
// engine is called; the record carries dwFuncFlag 1.
TEST_F(KeztControlTest, ClassicCropRecordWithTabModifier) {
  RecordingEngines engines(-5);
  Side side(40, 20, 24);
  keztctl_image out{};
  KEZT_S_CTL ctl = Ctl(0x3);
  // Overrides the 1 from Ctl, so the 0 found in the record shows that the simplex crop copies this
  // field from the control.
  ctl.bADF = 0;
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), -5);
  const qtest::Call& call = RecordingEngines::last();
  ASSERT_EQ(call.entry, "KeztCrp_CropAll");
  KEZT_CRP_S_CRPALL rec;
  // The captured parameter is a plain byte buffer, so it is copied into a real record object
  // rather than cast, which would assume an alignment the buffer doesn't promise.
  memcpy(&rec, call.param.data(), sizeof rec);
  EXPECT_EQ(rec.cbSize, 88u);
  EXPECT_EQ(rec.dwFuncFlag, 1u);
  EXPECT_EQ(rec.wAccCrp, 0);
  EXPECT_EQ(rec.wAccPH, 0);
  EXPECT_EQ(rec.dwHoleRemoveType, 0u);
  EXPECT_EQ(rec.bADF, 0u);
  EXPECT_EQ(rec.wFBCropSearchWidth, 0xFFFF);
  EXPECT_EQ(rec.wFBCropIgnoreLength, 0xFFFF);
  EXPECT_EQ(rec.wBlackBkThreshold, 64);
  EXPECT_EQ(rec.szScanner[0], '\0');
  EXPECT_EQ(qtest::Val(rec.NotifyOutImgInfo), &keztctl::callbackFunc);
  EXPECT_EQ(rec.byTransferDataType, 0x83);
  EXPECT_EQ(qtest::Val(rec.pbySendData), keztctl::byLUTdata);
  EXPECT_EQ(call.inCopy[0].nDepth, 24u);
  EXPECT_EQ(call.inCopy[0].nColorSeq, 1u);
  EXPECT_EQ(call.p4, nullptr) << "no layout output";
  EXPECT_EQ(call.detail, nullptr);
  // This is the context that goes back to the notify callback with each output image, as
  // AllocateOutputs does, so neither null nor a small marker such as 1 will do.
  ASSERT_NE(call.user, nullptr);
  EXPECT_NE(call.user, reinterpret_cast<void*>(1));
  EXPECT_EQ(qtest::Val(out.data), nullptr);
}

// A stand-in cropper that makes its output through the record's callback.
void AllocateOutputs(int count) {
  // Reading last() here works because the call is recorded before the action runs.
  const qtest::Call& call = RecordingEngines::last();
  KEZT_NOTIFY_OUTIMGINFO notify;
  // The duplex crop test uses this helper too, so it relies on the front record sitting at the
  // start of the duplex record with the simplex layout.
  memcpy(&notify, call.param.data() + offsetof(KEZT_CRP_S_CRPALL, NotifyOutImgInfo), sizeof notify);
  for (int i = 0; i < count; ++i) {
    // The geometry has to be filled in before the notification, because the callback receives just
    // this description and the context. Widths of 10 and 11 let the test tell the two outputs
    // apart.
    KEZT_S_IMAGEINFO_EX& out = call.out[i];
    out.nDepth = 8;
    out.nWidth = 10 + i;
    out.nHeight = 3;
    out.nXResolution = 150;
    ASSERT_EQ(notify(&out, call.user), 0);
  }
}

TEST_F(KeztControlTest, CropOutputsReachTheSlotsOnSuccess) {
  RecordingEngines engines(0);
  RecordingEngines::action() = [] { AllocateOutputs(2); };
  Side front(40, 20, 8), back(40, 20, 8);
  keztctl_image in[2] = {front.slot, back.slot};
  keztctl_image out[2] = {};
  // A marker value: a crop fills in the image fields but must leave result as the caller set it,
  // so 77 is expected again below.
  out[0].result = out[1].result = 77;
  KEZT_S_CTL ctl = Ctl(0x4);
  // The opposite of the simplex case: the control says 0, yet both halves of the duplex record
  // must say 1.
  ctl.bADF = 0;
  ASSERT_EQ(kezt_control(&ctl, in, out, tone_), 0);
  const qtest::Call& call = RecordingEngines::last();
  ASSERT_EQ(call.entry, "KeztCrp_DupCropAll");
  _KEZT_CRP_S_DUPCRPALL rec;
  memcpy(&rec, call.param.data(), sizeof rec);
  // Each half gives the size of the whole duplex record, not its own. The simplex record is 88
  // bytes, and 2 * 88 + 4 for nReqSide makes 180.
  EXPECT_EQ(rec.front.cbSize, 180u);
  EXPECT_EQ(rec.back.cbSize, 180u);
  EXPECT_EQ(rec.front.bADF, 1u);
  EXPECT_EQ(memcmp(&rec.front, &rec.back, sizeof rec.front), 0);
  EXPECT_EQ(rec.nReqSide, 2u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(qtest::Val(out[i].data), nullptr);
    EXPECT_EQ(out[i].width, 10u + i);
    EXPECT_EQ(out[i].height, 3u);
    EXPECT_EQ(out[i].depth, 8u);
    EXPECT_EQ(out[i].resolution, 150u);
    // Rows are packed without padding: 3 rows of 10 bytes give 30 and 3 rows of 11 give 33, where
    // rows padded to 4 bytes would give 36 for both.
    EXPECT_EQ(out[i].imageSize, 3u * (10 + i));
    EXPECT_EQ(out[i].result, 77u);
    // Crop outputs are new buffers that belong to the caller after success, and they are released
    // with free.
    free(out[i].data);
  }
}

TEST_F(KeztControlTest, FailedCropReleasesWhatItAllocated) {
  RecordingEngines engines(-5);
  // The engine obtains one image through the callback and then reports -5, so a buffer already
  // exists when the entry takes its failure path. It must free that buffer and leave the slot's
  // pointer null.
  RecordingEngines::action() = [] { AllocateOutputs(1); };
  Side side(40, 20, 8);
  keztctl_image out{};
  KEZT_S_CTL ctl = Ctl(0x1);
  EXPECT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), -5);
  EXPECT_EQ(qtest::Val(out.data), nullptr);  // and the leak checker finds nothing
}

TEST_F(KeztControlTest, ExceptionsNeverLeaveTheEntry) {
  // The preset 0 is not reached when the action throws, so the codes below come from the entry's
  // own handling: -1 for bad_alloc and -5 for the runtime_error.
  RecordingEngines engines(0);
  Side side(40, 20, 8);
  keztctl_image out{};
  KEZT_S_CTL ctl = Ctl(0x1);
  RecordingEngines::action() = [] { throw std::runtime_error("boom"); };
  EXPECT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), -5);
  RecordingEngines::action() = [] { throw std::bad_alloc(); };
  EXPECT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), -1);
}

TEST_F(KeztControlTest, DuplexHoleRemovalDescribesBothInputs) {
  RecordingEngines engines(0);
  // The sides differ in width, height and depth, so a swapped or reused description would show up
  // in the output slots.
  Side front(40, 20, 1), back(48, 10, 24);
  keztctl_image in[2] = {front.slot, back.slot};
  keztctl_image out[2] = {};
  KEZT_S_CTL ctl = Ctl(0x8, 2);
  // These settings separate what is copied from what is fixed. The record must hold 1 for bOVS and
  // bADF despite the zeros, take byHoleMode 3 over, and drop the option 9 in favour of 0.
  ctl.bOVS = 0;
  ctl.bADF = 0;
  ctl.byHoleMode = 3;
  ctl.nHoleOption = 9;
  ASSERT_EQ(kezt_control(&ctl, in, out, tone_), 0);
  const qtest::Call& call = RecordingEngines::last();
  ASSERT_EQ(call.entry, "KeztCrp_DupPunchHoleRemove");
  ASSERT_EQ(call.param.size(), 372u);
  _KEZT_CRP_S_DUPPHRMV rec;
  memcpy(&rec, call.param.data(), sizeof rec);
  EXPECT_EQ(rec.front.cbSize, 372u);
  // Fill 2 becomes this value; the simplex test below uses fill 1 and expects 0xFFFFFF.
  EXPECT_EQ(rec.front.dwHoleRemoveType, 0x80000000u);
  EXPECT_EQ(rec.front.bOVS, 1u);
  EXPECT_EQ(rec.front.bADF, 1u);
  EXPECT_EQ(rec.front.byTransferDataType, 0x83);
  EXPECT_EQ(qtest::Val(rec.front.pbySendData), keztctl::byLUTdata);
  EXPECT_EQ(rec.front.byDetectMode, 3);
  EXPECT_EQ(rec.front.nDetectOption, 0);
  EXPECT_EQ(rec.front.szScanner[0], '\0');
  EXPECT_EQ(memcmp(&rec.front, &rec.back, sizeof rec.front), 0);
  EXPECT_EQ(rec.nReqSide, 2u);
  // Hole removal works in place, so each output slot points at the input pixels. The Side objects
  // still own them, and a free here would release them twice.
  EXPECT_EQ(qtest::Val(out[0].data), front.pixels.data());
  // The size follows each side's own depth: 40 one-bit pixels take 5 bytes a row, and below, 48
  // pixels of 24 bits take 144.
  EXPECT_EQ(out[0].imageSize, 5u * 20);
  EXPECT_EQ(qtest::Val(out[1].data), back.pixels.data());
  EXPECT_EQ(out[1].width, 48u);
  EXPECT_EQ(out[1].depth, 24u);
  EXPECT_EQ(out[1].imageSize, 144u * 10);
}

TEST_F(KeztControlTest, SimplexHoleRemovalRunsTheRemoverInPlace) {
  RecordingEngines engines(0);
  Side side(40, 20, 8, 200);
  keztctl_image out{};
  // The key is chosen to be rewritten on its way into the record: it arrives as Qx-3794Q, the
  // mapping that ModelKeyTest checks on its own.
  KEZT_S_CTL ctl = Ctl(0x10, 1, "Qx-3714QHT");
  ctl.bOVS = 1;
  ctl.byHoleMode = 1;
  ctl.nHoleOption = 5;
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), 0);
  const qtest::Call& call = RecordingEngines::last();
  ASSERT_EQ(call.entry, "KeztCrp_PunchHoleRemove");
  EXPECT_EQ(call.user, nullptr);
  ASSERT_NE(call.detail, nullptr);
  KEZT_CRP_S_PHRMV rec;
  memcpy(&rec, call.param.data(), sizeof rec);
  EXPECT_EQ(rec.cbSize, 184u);
  EXPECT_EQ(rec.bOVS, 1u);
  EXPECT_EQ(rec.dwHoleRemoveType, 0xFFFFFFu);
  EXPECT_STREQ(rec.szScanner, "Qx-3794Q");
  // The simplex remover is given gGammaPattern with type 3, where the crops and the duplex remover
  // get the caller's table in byLUTdata with type 0x83.
  EXPECT_EQ(rec.byTransferDataType, 3);
  EXPECT_EQ(qtest::Val(rec.pbySendData), keztctl::gGammaPattern);
  EXPECT_EQ(rec.nDetectOption, 5);
  EXPECT_EQ(rec.byDetectMode, 1);
  EXPECT_EQ(rec.byDetectSubMode, 0);
  EXPECT_EQ(qtest::Val(out.data), side.pixels.data());
  EXPECT_EQ(out.resolution, 200u);
  EXPECT_EQ(out.width, 40u);
  EXPECT_EQ(out.imageSize, 800u);
}

// A key as it stands in the control, and the string the punch-hole record should carry for it.
struct KeyCase {
  const char* key;
  const char* expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << "key \"" << c.key << "\""; }


class ModelKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ModelKeyTest, PunchHoleRecordKey) {
  // The buffer has the fixed 32 bytes of a key field. Short keys end in zeros, while the
  // 34-character key fills it completely and leaves no terminator.
  char key[32] = {};
  memcpy(key, GetParam().key, std::min(sizeof key, strlen(GetParam().key)));
  char out[32];
  // Filled with non-zero bytes, so the terminator that the comparison needs has to be written by
  // PunchHoleModelKey itself.
  memset(out, 0x7F, sizeof out);
  keztctl::PunchHoleModelKey(key, out);
  EXPECT_STREQ(out, GetParam().expected);
}

// The two-character key falls back to qx-3244, while the four-character Qx-8 is kept as it is. The
// overlong key is cut to 31 characters, leaving the last of the 32 bytes for the terminator.
INSTANTIATE_TEST_SUITE_P(Keys, ModelKeyTest,
                         ::testing::Values(KeyCase{"Qx-3714QHT", "Qx-3794Q"}, KeyCase{"Qx-3704QHT", "Qx-3794Q"},
                                           KeyCase{"Qx", "qx-3244"}, KeyCase{"", "qx-3244"},
                                           KeyCase{"Qx-8", "Qx-8"}, KeyCase{"Qx-8494", "Qx-8494"},
                                           KeyCase{"0123456789012345678901234567890123", "0123456789012345678901234567890"}));

// The engine entry, its extra argument and the two offsets expected for one flag, side and scanner
// key. Outside function 0x200 the offsets are expected as -1 and 0.
struct WBCase {
  uint32_t function;
  uint32_t bySide;
  const char* key;
  int16_t ovs;
  int16_t centerOffset;
  const char* entry;
  int extra;
};

void PrintTo(const WBCase& c, std::ostream* os) { *os << "function 0x" << std::hex << c.function << " side " << c.bySide << " key " << c.key; }


class WhiteBackgroundTest : public KeztControlTest, public ::testing::WithParamInterface<WBCase> {};

TEST_P(WhiteBackgroundTest, RecordAndExtraArgument) {
  const WBCase c = GetParam();
  RecordingEngines engines(-3);
  Side side(40, 20, 8);
  keztctl_image out{};
  KEZT_S_CTL ctl = Ctl(c.function, 0, c.key);
  ctl.bySide = c.bySide;
  // The control says 0 and the record must still say 1: this crop sets the field itself, unlike
  // the simplex classic crop.
  ctl.bADF = 0;
  // Set in every case, although just function 0x100 may pass it on as the extra argument; the
  // others must pass 0.
  ctl.nWBCropOffset = 42;
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), -3);
  const qtest::Call& call = RecordingEngines::last();
  ASSERT_EQ(call.entry, c.entry);
  EXPECT_EQ(call.extra, c.extra);
  KEZT_CRPWB_S_CRPALL rec;
  memcpy(&rec, call.param.data(), sizeof rec);
  EXPECT_EQ(rec.cbSize, 98u);
  EXPECT_EQ(rec.dwFuncFlag, 0u);
  EXPECT_EQ(rec.bADF, 1u);
  // The record keeps the low byte of the side, so 0x102 is stored as 2.
  EXPECT_EQ(rec.bySide, c.bySide & 0xFF);
  EXPECT_STREQ(rec.szScanner, c.key);
  EXPECT_EQ(qtest::Val(rec.NotifyOutImgInfo), &keztctl::callbackFunc);
  EXPECT_EQ(rec.byTransferDataType, 0x83);
  EXPECT_EQ(qtest::Val(rec.pbySendData), keztctl::byLUTdata);
  EXPECT_EQ(rec.sOVS, c.ovs);
  EXPECT_EQ(rec.sCenterOffset, c.centerOffset);
}

// With 0x200 the offsets depend on both key and side. Qx-3774QHT finds the same pair as Qx-3774,
// although the record keeps the full key.
INSTANTIATE_TEST_SUITE_P(
    Forms, WhiteBackgroundTest,
    ::testing::Values(WBCase{0x1000, 1, "Qx-3774", -1, 0, "KeztCrpWB_CropAll", 0},
                      WBCase{0x4000, 2, "Qx-3774", -1, 0, "KeztCrpWB_CropAll", 0},
                      WBCase{0x8000, 0x102, "Qx-3774", -1, 0, "KeztCrpWB_CropAll", 0},
                      WBCase{0x0100, 1, "Qx-3774", -1, 0, "KeztCrpWB_CropAll", 42},
                      // device parameters 1 and 3 for the front, 2 and 4 otherwise, in 0.1 mm
                      WBCase{0x0200, 1, "Qx-3774", 63, 80, "KeztCrpWB_CropAll2", 0},
                      WBCase{0x0200, 2, "Qx-3774", 64, -90, "KeztCrpWB_CropAll2", 0},
                      WBCase{0x0200, 2, "Qx-3774QHT", 64, -90, "KeztCrpWB_CropAll2", 0},
                      WBCase{0x0200, 1, "NV-7706G", 99, -99, "KeztCrpWB_CropAll2", 0},
                      WBCase{0x0200, 1, "ZZ-1", 160, -85, "KeztCrpWB_CropAll2", 0}));

// A test-kit sheet (paper 225 on a backing of 250, the lamp's shadow along
// its leading edge) through the white-background crop of flag 0x1000 and the
// built-in cropper: measured within 4 px wide and 6 px high at 300 dpi.
TEST_F(KeztControlTest, ASheetOnAWhiteBackingIsCutToItsSize) {
  // The sine and cosine tables are set up before the built-in cropper runs on skewed sheets, and
  // released after the last one.
  ASSERT_EQ(kezt_InitSinCos(), 1);
  // Pixels per millimetre at 300 dpi, about 11.8, so the tolerance of 1.0 * mm below is roughly 12
  // pixels.
  const double mm = 300 / 25.4;
  for (double skew : {-5.0, 0.0, 5.0}) {
    const testkit::PageSpec spec = testkit::SheetOnWhiteBacking(300, skew, 8);
    const testkit::Page sheet = testkit::GeneratePage(spec);
    std::vector<uint8_t> pixels(sheet.image.total());
    // Copied row by row because a cv::Mat may pad its rows, while the slot has no stride field and
    // takes its rows packed.
    for (int y = 0; y < sheet.image.rows; ++y)
      memcpy(&pixels[static_cast<size_t>(y) * sheet.image.cols], sheet.image.ptr(y), sheet.image.cols);
    keztctl_image in{pixels.data(), 300, static_cast<uint32_t>(sheet.image.cols),
                     static_cast<uint32_t>(sheet.image.rows), 8, 0, 0};
    keztctl_image out{};
    const KEZT_S_CTL ctl = Ctl(0x1000, 1, "ZZ-100");
    ASSERT_EQ(kezt_control(&ctl, &in, &out, tone_), 0) << skew;
    EXPECT_NEAR(out.width, sheet.truth.document_size.width, 1.0 * mm) << skew;
    EXPECT_NEAR(out.height, sheet.truth.document_size.height, 1.0 * mm) << skew;
    free(out.data);
  }
  kezt_FreeSinCos();
}

TEST_F(KeztControlTest, CropWithOffsetsIgnoresTheTabModifier) {
  RecordingEngines engines(-3);
  Side side(40, 20, 8);
  keztctl_image out{};
  KEZT_S_CTL ctl = Ctl(0x2002);
  // One signed value from the control is spread to all four edges of the record.
  ctl.sCropOffset = -37;
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone_), -3);
  ASSERT_EQ(RecordingEngines::last().entry, "KeztCrp_CropAll2");
  KEZT_CRP_S_CRPALL2 rec;
  memcpy(&rec, RecordingEngines::last().param.data(), sizeof rec);
  EXPECT_EQ(rec.base.cbSize, 100u);
  // The 0x2 bit is set in the request but leaves no trace here, whereas the classic crop record
  // carries 1 for function 0x3.
  EXPECT_EQ(rec.base.dwFuncFlag, 0u);
  EXPECT_EQ(rec.offsets.offsetLeft, -37);
  EXPECT_EQ(rec.offsets.offsetBottom, -37);
  EXPECT_EQ(rec.offsets.offsetRight, -37);
  EXPECT_EQ(rec.offsets.offsetTop, -37);
}

// A classic crop request that also carries the hole bit crops the sheet and
// fills its holes in the one call: one side, with offsets, and both sides.
TEST_F(KeztControlTest, CropWithTheHoleBitCropsAndFillsTheHoles) {
  testkit::PageSpec spec;
  spec.width_mm = 105;
  spec.height_mm = 148;
  spec.canvas_width_mm = 125;
  spec.canvas_height_mm = 168;
  spec.dpi = 150;
  spec.depth = 8;
  spec.content = testkit::Content::Blank;
  spec.document_color = {230, 230, 230};
  spec.background_color = {8, 8, 8};
  spec.holes = {{{12, 34}, 6}, {{12, 114}, 6}};
  const testkit::Page sides[2] = {testkit::GeneratePage(spec), testkit::MakeBackSide(sides[0], 0, 0, 8)};
  const testkit::Page& page = sides[0];
  // The expected size comes from the generated sheet's corners: 0 to 1 runs along the top edge and
  // 0 to 3 down the left one.
  const double sheetWidth = page.truth.corners[1].x - page.truth.corners[0].x;
  const double sheetHeight = page.truth.corners[3].y - page.truth.corners[0].y;
  // An identity table, so that applying it leaves grey values unchanged; the fixture's zeros would
  // turn everything black.
  for (int i = 0; i < 256; ++i) tone_[i] = static_cast<uint8_t>(i);
  for (uint32_t f : {0x11u, 0x13u, 0x2010u, 0x2012u, 0x14u, 0x16u}) {
    SCOPED_TRACE(f);
    std::vector<uint8_t> pixels[2];
    keztctl_image in[2] = {};
    for (int s = 0; s < 2; ++s) {
      const cv::Mat& image = sides[s].image;
      ASSERT_TRUE(image.isContinuous());
      pixels[s].assign(image.data, image.data + image.total());
      in[s] = keztctl_image{pixels[s].data(), 150, static_cast<uint32_t>(image.cols),
                            static_cast<uint32_t>(image.rows), 8, 0, 0};
    }
    keztctl_image out[2] = {};
    // sCropOffset stays 0 here, so the runs with offsets must yield the same sheet size as the
    // plain ones.
    KEZT_S_CTL ctl = Ctl(f, 1);
    ASSERT_EQ(kezt_control(&ctl, in, out, tone_), 0);
    // Bit 0x4 asks for both sides. The other functions are given two inputs as well, but just the
    // first output is examined.
    for (int s = 0; s < ((f & 0x4) ? 2 : 1); ++s) {
      const keztctl_image& o = out[s];
      ASSERT_NE(qtest::Val(o.data), nullptr) << s;
      EXPECT_NEAR(o.width, sheetWidth, 3) << s;
      EXPECT_NEAR(o.height, sheetHeight, 3) << s;
      int dark = 0;
      // The 3-pixel margin matches the size tolerance above, so a sliver of the dark backing at an
      // edge is not taken for a hole. Adding 3 to y instead of subtracting it from the height
      // keeps the unsigned arithmetic from wrapping on a tiny image.
      for (uint32_t y = 3; y + 3 < o.height; ++y)
        for (uint32_t x = 3; x + 3 < o.width; ++x) dark += o.data[size_t{y} * o.width + x] < 128;
      EXPECT_EQ(dark, 0) << s << ": no hole left in the cropped sheet";
      free(o.data);
    }
  }
}

TEST_F(KeztControlTest, AnalysesWriteOnlyTheFirstSlotsResult) {
  RecordingEngines engines(0);
  // Plays the engine's part by writing the verdict into the result structure passed as p4, from
  // which the entry must copy it to the slot.
  RecordingEngines::action() = [] {
    static_cast<KEZT_BPD_S_OUTPARAM*>(RecordingEngines::last().p4)->nResult = 1;
  };
  Side side(40, 20, 24);
  keztctl_image out[2] = {};
  // A marker: an analysis may set result but must leave the other fields of the slot alone.
  out[0].width = 5;
  KEZT_S_CTL ctl = Ctl(0x40);
  ctl.nWLevel = 3;
  ctl.nBLevel = 4;
  ctl.nDetectLevel = -2;
  ASSERT_EQ(kezt_control(&ctl, &side.slot, out, tone_), 0);
  const qtest::Call& call = RecordingEngines::last();
  ASSERT_EQ(call.entry, "BPDExec");
  EXPECT_EQ(call.mode.nKind, 3u);
  EXPECT_EQ(call.mode.nSubMode, 1u);
  EXPECT_EQ(call.out, nullptr);
  KEZT_BPD_S_INPARAM rec;
  memcpy(&rec, call.param.data(), sizeof rec);
  EXPECT_EQ(rec.cbSize, 80u);
  EXPECT_EQ(rec.nWLevel, 3);
  EXPECT_EQ(rec.nBLevel, 4);
  EXPECT_EQ(rec.nDetectLevel, -2);
  EXPECT_EQ(qtest::Val(rec.pbySendData), nullptr);
  EXPECT_EQ(out[0].result, 1u);
  EXPECT_EQ(out[0].width, 5u);
  EXPECT_EQ(qtest::Val(out[0].data), nullptr);
  EXPECT_EQ(out[1].result, 0u);

  RecordingEngines::action() = [] {
    auto* result = static_cast<KEZT_DCM_S_OUTPARAM*>(RecordingEngines::last().p4);
    EXPECT_EQ(result->cbSize, 0u);
    result->nResult = 1;
  };
  // Cleared so that the 1 checked at the end must come from the second analysis.
  out[0].result = 0;
  ctl.dwFunction = 0x20;
  ASSERT_EQ(kezt_control(&ctl, &side.slot, out, tone_), 0);
  EXPECT_EQ(RecordingEngines::last().entry, "DCMExec");
  EXPECT_EQ(RecordingEngines::last().mode.nKind, 1u);
  // The levels set for the blank-page call are still in the control, yet none of them may show up
  // in these first 72 bytes of the best-depth parameter.
  const std::vector<uint8_t> zeros(72, 0);
  EXPECT_EQ(std::vector<uint8_t>(RecordingEngines::last().param.begin(), RecordingEngines::last().param.begin() + 72),
            zeros);
  EXPECT_EQ(out[0].result, 1u);
}

}  // namespace
