// kezt.conf switches, the text log and the BMP dumps, written into a
// temporary folder that stands in for the installed ones.
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>


#include "QorKeztCtl/bmp_dump.h"
#include "QorKeztCtl/image_record.h"
#include "QorKeztCtl/kezt_conf.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_log.h"
#include "QorKeztCtl/kezt_paths.h"
#include "QorKeztCtl/record_dump.h"
#include "test_support.h"

namespace {

using qtest::ReadFile;
using qtest::RecordingEngines;
using qtest::WriteFile;

// Single-digit hour, minute and second and a two-digit millisecond value make missing zero padding
// visible: 5 must print as 05 and 89 as 089. The BMP names in the dump tests are built from this
// time too.
keztctl::LogTime FixedTime() { return keztctl::LogTime{2026, 12, 14, 5, 6, 7, 89}; }
const char kStamp[] = "[12/14/2026 05:06:07:089]";

// Gives a test its own folder for kezt.conf, the log and the dumps, together with a fixed clock
// and a fixed umask, so that file contents, names and permission bits can be compared exactly. All
// of these are process-wide, so TearDown has to put them back.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The permission check on the log expects 0644, which could come out differently under the
    // caller's own mask: 077, for instance, would strip the group and other read bits.
    oldMask_ = umask(022);
    keztctl::testing::SetPathsForTest(ConfPath(), dir_.path());
    keztctl::testing::SetClockForTest(FixedTime);
  }
  void TearDown() override {
    keztctl::testing::SetPathsForTest("", "");
    keztctl::testing::SetClockForTest(nullptr);
    // The switches are globals that outlive the test. Left on, they would let later tests in the
    // same process write logs or bitmaps.
    keztctl::g_bLogProc = keztctl::g_bLogSaveBitmap = false;
    umask(oldMask_);
  }
  std::string ConfPath() const { return dir_.File("kezt.conf"); }
  std::string LogPath() const { return dir_.File("KEZTCTL.log"); }
  // Source line numbers are the implementer's; compare without them.
  std::string Log() const {
    std::string log = ReadFile(LogPath());
    // Here `at` is the index of the closing bracket. If the opening one stands six places before
    // it, the five characters between them become a single '#', and `at` moves back by 4 to stay
    // on the bracket. After the 25-character stamp and a tab, \"KEZTCTL(\" puts the bracket at 39;
    // after the replacement it is at 35. The test for at >= 6 comes first because the unsigned
    // subtraction would wrap around.
    for (size_t at = log.find("):\t"); at != std::string::npos; at = log.find("):\t", at + 1)) {
      if (at >= 6 && log[at - 6] == '(') log.replace(at - 5, 5, "#"), at -= 4;
    }
    return log;
  }
  // Builds a line in the form Log() returns, with '#' for the source line number, so it matches
  // Log() and not the raw file.
  std::string Line(const char* module, const char* text) const {
    return std::string(kStamp) + "\t" + module + "(#):\t" + text + "\n";
  }

  // Made before SetUp changes the umask and removed after TearDown has taken the paths off it.
  qtest::TempDir dir_;
  mode_t oldMask_ = 0;
};

// defaultValue is expected back when the key is absent from the text; a key that is present
// without a usable number gives 0 instead.
struct ConfCase {
  const char* text;
  const char* key;
  int defaultValue;
  int expected;
};

// Shows the key and the conf text when a case fails, in place of the struct's bytes.
void PrintTo(const ConfCase& c, std::ostream* os) { *os << "key " << c.key << " in \"" << c.text << "\""; }


class KeztConfTest : public LogTest, public ::testing::WithParamInterface<ConfCase> {};

TEST_P(KeztConfTest, ReadsTheFirstMatchingPair) {
  const ConfCase c = GetParam();
  WriteFile(ConfPath(), c.text);
  EXPECT_EQ(keztctl::CrpprGetPrivateProfileInt(c.key, c.defaultValue, ConfPath()), c.expected);
}

// Keys match without regard to case, and a space or a tab may separate key and value. With a
// repeated key the first line wins, so \"ProcLog 0\" followed by \"ProcLog 1\" gives 0. A value of
// \"abc\" or no value at all reads as 0 rather than the default, a negative number is kept, and
// the last line needs no newline.
INSTANTIATE_TEST_SUITE_P(Lines, KeztConfTest,
                         ::testing::Values(ConfCase{"ProcLog 1\n", "ProcLog", 0, 1},
                                           ConfCase{"pROClog\t1\n", "ProcLog", 0, 1},
                                           ConfCase{"ProcLog 0\nProcLog 1\n", "ProcLog", 5, 0},
                                           ConfCase{"SaveBitmap abc\nProcLog 3\n", "SaveBitmap", 9, 0},
                                           ConfCase{"SaveBitmap abc\nProcLog 3\n", "ProcLog", 9, 3},
                                           ConfCase{"SaveBitmap 1\n", "DoCrop", 1, 1},
                                           ConfCase{"DoCrop -7", "DoCrop", 1, -7},
                                           ConfCase{"ProcLog", "ProcLog", 4, 0},
                                           ConfCase{"", "ProcLog", 4, 4}));

TEST_F(LogTest, MissingConfLeavesBothSwitchesOff) {
  // Both start as true, so the test tells switching off apart from merely leaving the old values
  // alone.
  keztctl::g_bLogProc = keztctl::g_bLogSaveBitmap = true;
  keztctl::ReadKeztConfSwitches();
  EXPECT_FALSE(keztctl::g_bLogProc);
  EXPECT_FALSE(keztctl::g_bLogSaveBitmap);
  KEZT_S_IP_MODE mode{12, 5, 1};
  EXPECT_EQ(kezt_ImageProcess(&mode, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -4);
  // Neither a log nor a bitmap may appear, even though the call before it ended in an error.
  EXPECT_TRUE(qtest::ListFolder(dir_.path()).empty());
}

TEST_F(LogTest, UnknownKindLogsEnterUserErrorExit) {
  WriteFile(ConfPath(), "procLOG 1\n");
  KEZT_S_IP_MODE mode{12, 5, 1};
  // The pointer-sized user parameter is an opaque number here; the log prints 42 in decimal and
  // nothing reads through it.
  EXPECT_EQ(kezt_ImageProcess(&mode, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(42), 0), -4);
  // \\xC2\\xA5 is the yen sign in UTF-8 and the n after it is an ordinary letter, so the marker is
  // text inside the line and not a line break. The hex escape ends there because n is no hex
  // digit; a letter from a to f would have been taken into it.
  EXPECT_EQ(Log(), Line("KEZTCTL", "Enter kezt_ImageProcess()") +
                       Line("KEZTCTL", "\xC2\xA5n---------- UserParam : 42 ----------\xC2\xA5n") +
                       Line("KEZTCTL", "Error kezt_ImageProcess() NOTSUPPORT") +
                       Line("KEZTCTL", "Exit kezt_ImageProcess()"));
  struct stat st {};
  ASSERT_EQ(stat(LogPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(LogTest, NullModeLogsParameterErrorWithoutExitLine) {
  WriteFile(ConfPath(), "ProcLog 1\n");
  EXPECT_EQ(kezt_ImageProcess(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -2);
  // The null mode is turned away before the user-parameter line is written, and the early return
  // also skips the exit line that the unknown kind still gets.
  EXPECT_EQ(Log(), Line("KEZTCTL", "Enter kezt_ImageProcess()") +
                       Line("KEZTCTL", "Error kezt_ImageProcess() PARAMETER"));
}

TEST_F(LogTest, FullLogIsEmptiedAtTheThreshold) {
  keztctl::g_bLogProc = true;
  // Formatted with the same module, line number and text as the OutputLog call below, so the raw
  // file can be compared without Log() and its '#'.
  const std::string line = keztctl::FormatLogLine(FixedTime(), "KEZTCTL", 1, "x");
  // The size is judged before the new line is added: a file of exactly 10240000 bytes still grows
  // past the limit, and one byte more makes it start afresh with just the new line.
  for (long size : {10240000L, 10240001L}) {
    WriteFile(LogPath(), std::string(size, 'a'));
    keztctl::OutputLog("KEZTCTL", 1, "x");
    const std::string log = ReadFile(LogPath());
    if (size == 10240000L) {
      EXPECT_EQ(log.size(), size + line.size());
      EXPECT_EQ(log.substr(size), line);
    } else {
      EXPECT_EQ(log, line);
    }
  }
}

TEST_F(LogTest, LogNeverFollowsALink) {
  keztctl::g_bLogProc = true;
  WriteFile(dir_.File("victim"), "keep");
  // The link sits at the log's own path, so an open that followed it would add the line to the
  // victim file and its content would no longer be \"keep\".
  ASSERT_EQ(symlink(dir_.File("victim").c_str(), LogPath().c_str()), 0);
  keztctl::OutputLog("KEZTCTL", 1, "x");
  EXPECT_EQ(ReadFile(dir_.File("victim")), "keep");
}

TEST_F(LogTest, MissingLogFolderOnlyLosesTheText) {
  // Only the log folder is missing. The conf stays in dir_, so both switches are really turned on
  // and the log has to fail at its own open.
  keztctl::testing::SetPathsForTest(ConfPath(), dir_.File("absent"));
  WriteFile(ConfPath(), "ProcLog 1\nSaveBitmap 1\n");
  // Kind 4 with sub-mode 1 returns 0 without an engine, so any other result would come from the
  // failed logging.
  KEZT_S_IP_MODE mode{12, 4, 1};
  EXPECT_EQ(kezt_ImageProcess(&mode, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST(RecordDump, ImageRecordAndResultBlock) {
  KEZT_S_IMAGEINFO_EX info{};
  info.cbSize = 76;
  // A made-up address wider than 32 bits: the dump must print just its low half, 0x34abcdef
  // without the leading 12, and must not read pixels through it.
  info.pImageData = reinterpret_cast<uint8_t*>(uintptr_t{0x1234ABCDEF});
  info.nPixelType = 1;
  info.nDepth = 8;
  info.nWidth = 10;
  // A negative height shows that the field is printed as a signed number.
  info.nHeight = -3;
  info.nBytesPerLine = 10;
  info.nImageSize = 30;
  info.nXResolution = 300;
  info.nYResolution = 200;
  info.Rect.nHeight = 4;
  EXPECT_EQ(keztctl::DumpImageInfo(&info),
            "cbSize             =76\n"
            "pImageData         =0x34abcdef\n"
            "nPixelType         =1\n"
            "nDepth             =8\n"
            "nColorSeq          =0\n"
            "nWidth             =10\n"
            "nHeight            =-3\n"
            "nBytesPerLine      =10\n"
            "nImageSize         =30\n"
            "nXResolution       =300\n"
            "nYResolution       =200\n"
            "Rect.nXOffset      =0\n"
            "Rect.nYOffset      =0\n"
            "Rect.nWidth        =0\n"
            "Rect.nHeight       =4\n"
            "nPixelFlavor       =0\n");
  // The null image text ends in a newline, while the null layout text checked further down has
  // none; the expected log blocks depend on that difference.
  EXPECT_EQ(keztctl::DumpImageInfo(nullptr), "NULL\n");
}

// Each block writer appends its block, time stamp first, to the file it is
// given; the log steps write the same blocks to KEZTCTL.log while ProcLog is on.
TEST_F(LogTest, BlockWritersAppendTheirBlocksToTheGivenFile) {
  const std::string path = dir_.File("blocks.log");
  const std::string stamp = std::string(kStamp) + "\n";
  const std::string sep = "------------------------------\n";
  // The sub-mode decides whether a writer has anything to describe. Sub-mode 1 stands for a crop,
  // 2 for the punch holes, and the blank-page modes differ only in being 1 or 0.
  const KEZT_S_IP_MODE cropAll{12, 2, 1}, punchHoles{12, 2, 2}, bpdRun{12, 3, 1}, bpdOther{12, 3, 0};
  const KEZT_BPD_S_OUTPARAM blank{8, 1};
  KEZT_S_IMAGEINFO_EX image{};
  image.cbSize = 76;
  KEZT_CRP_S_DUAL_LAYOUT layout{};
  KEZT_BPD_S_INPARAM bpdIn{};
  bpdIn.cbSize = 80;
  // Taken from the dumper itself, whose exact text the ImageRecordAndResultBlock test pins, so the
  // cases below check the framing around it.
  const std::string imageDump = keztctl::DumpImageInfo(&image);
  // The lambdas hold the locals by reference and run before the function ends. A sub-mode without
  // a block of its own still leaves the time stamp, as with crop input 0, crop output 2 and
  // blank-page output 0. Missing parameters print as NULL, and in the crop output the separator
  // follows NULL directly, since that dump adds no newline.
  struct Case {
    const char* name;
    std::function<void()> write;
    std::string expected;
  } cases[] = {
      {"result -4", [&] { keztctl::OutputKEZTResultLog(path, -4); },
       stamp + "---------KEZT_Result----------\nResult     KEZT_C_ERR_NOTSUPPORT\n" + sep},
      {"result 0", [&] { keztctl::OutputKEZTResultLog(path, 0); },
       stamp + "---------KEZT_Result----------\nResult     KEZT_C_ERR_NOERROR\n" + sep},
      {"result 7", [&] { keztctl::OutputKEZTResultLog(path, 7); },
       stamp + "---------KEZT_Result----------\nUnknownResult    7\n" + sep},
      {"crop input, sub-mode 0", [&] { keztctl::OutputKEZTCropLog(path, KEZT_S_IP_MODE{12, 2, 0}, &image, nullptr); },
       stamp},
      {"crop input, sub-mode 2 without parameters", [&] { keztctl::OutputKEZTCropLog(path, punchHoles, &image, nullptr); },
       stamp + "--------PHRmv  InImage-------\n" + imageDump + sep + "--------PHRmv InParam---------\nNULL\n" + sep},
      {"crop output, sub-mode 1", [&] { keztctl::OutputKEZTCropOutParamLog(path, cropAll, &image, nullptr); },
       stamp + "-------CRP OutImage------\n" + imageDump + sep + "--------CRP OutParam----------\nNULL" + sep},
      {"crop output, sub-mode 2", [&] { keztctl::OutputKEZTCropOutParamLog(path, punchHoles, &image, &layout); },
       stamp},
      {"blank-page input", [&] { keztctl::OutputKEZTBPDLog(path, nullptr, &bpdIn); },
       stamp + "--------BPD InImage-----------\nNULL\n" + sep + "--------BPD InParam-----------\n" +
           keztctl::DumpBpdInParam(bpdIn) + sep},
      {"blank-page output, sub-mode 1", [&] { keztctl::OutputKEZTOutputLog(path, bpdRun, &blank); },
       stamp + "--------BPD OutParam----------\n" + keztctl::DumpBpdOutParam(blank) + sep},
      {"blank-page output, sub-mode 0", [&] { keztctl::OutputKEZTOutputLog(path, bpdOther, &blank); }, stamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Existing text in the file exposes a writer that truncates instead of appending, and
    // rewriting it keeps one case's block out of the next.
    WriteFile(path, "before\n");
    c.write();
    EXPECT_EQ(ReadFile(path), "before\n" + c.expected);
  }
  EXPECT_NE(access(LogPath().c_str(), F_OK), 0) << "the writers touch only the file they are given";

  // The log steps: nothing while ProcLog is off, then KEZTCTL.log.
  auto steps = [&] {
    // The user parameter is a pointer holding -3, and the log has to show it as a signed decimal.
    keztctl::OutputUserParamLog(reinterpret_cast<void*>(-3));
    keztctl::OutputCropLog(KEZT_S_IP_MODE{12, 2, 0}, &image, nullptr);
    keztctl::OutputCropOutParamLog(punchHoles, &image, nullptr);
    keztctl::OutputBPDLog(nullptr, &bpdIn);
    keztctl::OutputBPDResultLog(bpdOther, &blank);
    keztctl::OutputResultLog(-1);
  };
  // The first run has ProcLog off and must not even create the file; the same calls are repeated
  // with the switch on.
  steps();
  EXPECT_NE(access(LogPath().c_str(), F_OK), 0);
  keztctl::g_bLogProc = true;
  steps();
  // The blocks follow the order of the calls. Crop input with sub-mode 0, crop output with
  // sub-mode 2 and the blank-page result with sub-mode 0 add a bare stamp each, which explains the
  // stamps standing side by side.
  EXPECT_EQ(Log(), Line("KEZTCTL", "\xC2\xA5n---------- UserParam : -3 ----------\xC2\xA5n") + stamp + stamp +
                       stamp + "--------BPD InImage-----------\nNULL\n" + sep + "--------BPD InParam-----------\n" +
                       keztctl::DumpBpdInParam(bpdIn) + sep + stamp + stamp +
                       "---------KEZT_Result----------\nResult     KEZT_C_ERR_OUTOFMEMORY\n" + sep);
}

TEST(RecordDump, BlankPageResultAndLayout) {
  const std::string slashes(48, '/');
  EXPECT_EQ(keztctl::DumpBpdOutParam(KEZT_BPD_S_OUTPARAM{8, 1}),
            "cbSize              =8\nnResult             =1\n" + slashes +
                "\n/// Blank Page Detect Result : Blank Page    ///\n" + slashes + "\n");
  EXPECT_EQ(keztctl::DumpBpdOutParam(KEZT_BPD_S_OUTPARAM{0, 0}),
            "cbSize              =0\nnResult             =0\n" + slashes +
                "\n/// Blank Page Detect Result : No Blank Page ///\n" + slashes + "\n");
  // Results other than 0 and 1 have no verdict text; 5 stands for them and gives the error line
  // between the same rules of 48 slashes.
  EXPECT_EQ(keztctl::DumpBpdOutParam(KEZT_BPD_S_OUTPARAM{0, 5}),
            "cbSize              =0\nnResult             =5\n" + slashes + "\nnResult error!!\n" + slashes + "\n");

  // Different numbers in the fields that are set make a swapped corner or a mixed-up half of the
  // record visible, and -1 checks the sign. The dump goes round the corners as LT, LB, RB, RT.
  KEZT_CRP_S_DUAL_LAYOUT layout{};
  layout.layoutCrop.dSkew = 1.5;
  layout.layoutCrop.cornerPts.ptLT = {3, 4};
  layout.layoutCrop.cornerPts.ptRT = {30, 5};
  layout.layoutCrop.sizeRectangle = {27, 40};
  layout.layoutHoleRemove.cornerPts.ptRB = {-1, 9};
  EXPECT_EQ(keztctl::DumpLayout(&layout),
            "layoutCrop.dSkew             =  1.500000\n"
            "layoutCrop.cornerPts.ptLT    = ( x= 3, y= 4 )\n"
            "layoutCrop.cornerPts.ptLB    = ( x= 0, y= 0 )\n"
            "layoutCrop.cornerPts.ptRB    = ( x= 0, y= 0 )\n"
            "layoutCrop.cornerPts.ptRT    = ( x= 30, y= 5 )\n"
            "layoutCrop.sizeRectangle     = ( x= 27, y= 40 )\n"
            "layoutHoleRemove.dSkew             =  0.000000\n"
            "layoutHoleRemove.cornerPts.ptLT    = ( x= 0, y= 0 )\n"
            "layoutHoleRemove.cornerPts.ptLB    = ( x= 0, y= 0 )\n"
            "layoutHoleRemove.cornerPts.ptRB    = ( x= -1, y= 9 )\n"
            "layoutHoleRemove.cornerPts.ptRT    = ( x= 0, y= 0 )\n"
            "layoutHoleRemove.sizeRectangle     = ( x= 0, y= 0 )\n");
  EXPECT_EQ(keztctl::DumpLayout(nullptr), "NULL");
}

TEST(RecordDump, PunchHoleRecordWithTableData) {
  // Ten leading bytes and then 256 entries, 266 in all. The entries count up from 0, so a row
  // printed from the wrong offset differs at once.
  uint8_t table[266] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
  for (int i = 0; i < 256; ++i) table[10 + i] = static_cast<uint8_t>(i);
  KEZT_CRP_S_PHRMV r{};
  r.cbSize = 184;
  r.bOVS = 1;
  // The dump mixes number bases: this field appears in hexadecimal, while the 0xFFFF of the next
  // one must come out as the unsigned decimal 65535.
  r.dwHoleRemoveType = 0xFFFFFF;
  r.wFBCropSearchWidth = 0xFFFF;
  r.wBlackBkThreshold = 64;
  // Nine bytes are the eight characters and the terminator.
  memcpy(r.szScanner, "Qx-3794Q", 9);
  r.byTransferDataType = 3;
  r.pbySendData = table;
  const std::string dump = keztctl::DumpPunchHole(r);
  const std::string head =
      "cbSize              =184\n"
      "wAccPH              =0\n"
      "bOVS                =1\n"
      "dwHoleRemoveType    =0xffffff\n"
      "bADF                =0\n"
      "wFBCropSearchWidth  =65535\n"
      "wFBCropIgnoreLength =0\n"
      "wBlackBkThreshold   =64\n"
      "szScanner[32]       =Qx-3794Q\n"
      "byTransferDataType  =0x3\n"
      "pbySendData         =0x";
  // The comparison stops after \"0x\" because the address of the table changes from run to run.
  ASSERT_EQ(dump.substr(0, head.size()), head);
  const size_t table_at = dump.find("-----------TABLE DATA---------------\n");
  ASSERT_NE(table_at, std::string::npos);
  // The ten leading bytes have a line of their own, followed by sixteen rows of sixteen entries.
  std::string expected = "-----------TABLE DATA---------------\n0x00,0x00,0x00,0x00,0x01,0x00,0x01,0x00,0x00,0x00,\n";
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      // An item such as \"0xff,\" takes five characters and the terminator, so eight bytes are
      // enough for values up to 255.
      char item[8];
      snprintf(item, sizeof item, "0x%02x,", row * 16 + col);
      expected += item;
    }
    expected += "\n";
  }
  EXPECT_EQ(dump.substr(table_at), expected);
  // The transfer type still says 3, so the null pointer alone must lead to the replacement text.
  r.pbySendData = nullptr;
  EXPECT_NE(keztctl::DumpPunchHole(r).find("-----------TABLE DATA---------------\nNo TableData!!\n"), std::string::npos);
}

TEST_F(LogTest, CropRunLogsItsBlocksThroughTheControlEntry) {
  WriteFile(ConfPath(), "ProcLog 1\n");
  qtest::Side side(40, 20, 8);
  keztctl_image out{};
  uint8_t tone[256] = {};
  KEZT_S_CTL ctl{};
  ctl.dwFunction = 0x3;
  ctl.bADF = 1;
  // No RecordingEngines is set up here, so the call runs through the real crop, and the log must
  // hold the blocks on both sides of a failing engine.
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone), -5);  // a uniform page shows no document
  const std::string log = Log();
  const std::string stamp = std::string(kStamp) + "\n";
  // The pieces are searched for one by one, which leaves their order unchecked except where two
  // lines are joined in one string. The image size is 40 x 20 = 800 bytes, and the scanner name is
  // empty because the control record was zeroed.
  for (const std::string& expected : std::vector<std::string>{
           Line("KEZTCTL", "Start CRPExec()"),
           stamp + "--------CropAll InImage-------\ncbSize             =76\n",
           std::string("nWidth             =40\nnHeight            =20\nnBytesPerLine      =40\nnImageSize         =800\n"),
           std::string("------------------------------\n--------CropAll InParam-------\ncbSize              =88\n"
                       "dwFuncFlag          =0x1\n"),
           std::string("szScanner[32]       =\n"),
           std::string("byTransferDataType  =0x83\n"),
           Line("KeztCtl_Crp", "Start KeztCrp_CropAll()") + Line("KeztCtl_Crp", "End KeztCrp_CropAll()"),
           stamp + "---------KEZT_Result----------\nResult     KEZT_C_ERR_UNEXPECTED_ERROR\n",
           Line("KEZTCTL", "End CRPExec()") + Line("KEZTCTL", "Exit kezt_ImageProcess()")}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(log.find("CRP OutImage"), std::string::npos) << "no output block after a failure";
}

// Reads four bytes, lowest first, as BMP headers store them: 23 2E 00 00 gives 0x2E23 = 11811. The
// uint8_t casts stop a signed char from spreading its sign bit, and the top byte is widened to
// unsigned before the shift because a value of 128 or more would overflow an int. The caller must
// make sure that at + 3 lies inside the string.
uint32_t U32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST_F(LogTest, OneBitDumpHasFourByteRowsAndWhiteFirst) {
  uint8_t pixels[4] = {0xFF, 0xC0, 0x80, 0x40};  // two rows of 10 pixels
  KEZT_S_IMAGEINFO_EX info{};
  info.pImageData = pixels;
  info.nDepth = 1;
  info.nWidth = 10;
  info.nHeight = 2;
  info.nBytesPerLine = 2;
  info.nImageSize = 4;
  info.nXResolution = 300;
  info.nYResolution = 200;
  ASSERT_TRUE(keztctl::CreateBMP(dir_.File("a.bmp"), &info));
  const std::string bmp = ReadFile(dir_.File("a.bmp"));
  // 14 + 40 bytes of headers and a palette of two 4-byte entries put the pixels at 62. Ten 1-bit
  // pixels need two bytes, padded to four, so two rows add 8 and the file has 70.
  ASSERT_EQ(bmp.size(), 70u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32(bmp, 2), 70u);
  EXPECT_EQ(U32(bmp, 10), 62u);
  EXPECT_EQ(U32(bmp, 14), 40u);
  EXPECT_EQ(U32(bmp, 18), 10u);
  EXPECT_EQ(U32(bmp, 22), 2u);
  EXPECT_EQ(bmp[28], 1);
  EXPECT_EQ(U32(bmp, 34), 8u);
  // Resolution is stored in pixels per metre: 300 / 0.0254 is about 11811, and 200 / 0.0254 about
  // 7874.
  EXPECT_EQ(U32(bmp, 38), 11811u);
  EXPECT_EQ(U32(bmp, 42), 7874u);
  EXPECT_EQ(U32(bmp, 46), 2u);
  // Palette entry 0 is white and entry 1 black, so the bits can be copied without being inverted.
  EXPECT_EQ(U32(bmp, 54), 0x00FFFFFFu);
  EXPECT_EQ(U32(bmp, 58), 0u);
  // The length is given explicitly because the literal holds zero bytes, at which a plain
  // conversion to std::string would stop.
  EXPECT_EQ(bmp.substr(62), std::string("\x80\x40\0\0\xFF\xC0\0\0", 8)) << "bottom row first";
  struct stat st {};
  ASSERT_EQ(stat(dir_.File("a.bmp").c_str(), &st), 0);
  // The fixture's umask would let 0644 through, so 0600 has to come from the mode the dump itself
  // asks for.
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "dumps hold the users' documents";
  EXPECT_FALSE(keztctl::CreateBMP(dir_.File("a.bmp"), &info)) << "an existing file is never reused";
}

TEST_F(LogTest, ColourDumpSwapsRedAndBlueAndGrayHasAFullPalette) {
  uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, rows of 6 bytes
  KEZT_S_IMAGEINFO_EX info{};
  info.pImageData = rgb;
  info.nDepth = 24;
  info.nWidth = 2;
  info.nHeight = 2;
  info.nBytesPerLine = 6;
  info.nImageSize = 12;
  ASSERT_TRUE(keztctl::CreateBMP(dir_.File("c.bmp"), &info));
  const std::string bmp = ReadFile(dir_.File("c.bmp"));
  // A row of two pixels is 6 bytes, padded to 8, and two rows follow the 54 bytes of headers. The
  // lower row 7 to 12 comes first, with 7 8 9 turned into 9 8 7.
  ASSERT_EQ(bmp.size(), 54u + 16);
  EXPECT_EQ(bmp.substr(54), std::string("\x09\x08\x07\x0C\x0B\x0A\0\0\x03\x02\x01\x06\x05\x04\0\0", 16));

  // The same twelve bytes now serve as a gray image of two rows, five pixels wide with a sixth
  // byte that belongs to the row pitch.
  info.nDepth = 8;
  info.nWidth = 5;
  info.nBytesPerLine = 6;
  ASSERT_TRUE(keztctl::CreateBMP(dir_.File("g.bmp"), &info));
  const std::string gray = ReadFile(dir_.File("g.bmp"));
  // 256 palette entries of 4 bytes take 1024, so the pixels start at 54 + 1024 = 1078, and five
  // pixels are padded to rows of 8.
  ASSERT_EQ(gray.size(), 1078u + 16);
  EXPECT_EQ(U32(gray, 54 + 4 * 200), 0x00C8C8C8u);
  // The sixth byte, 0x0C, is carried over from the source row although it lies past the width; the
  // zeros begin after the source pitch.
  EXPECT_EQ(gray.substr(1078, 8), std::string("\x07\x08\x09\x0A\x0B\x0C\0\0", 8));

  info.nDepth = 16;
  EXPECT_FALSE(keztctl::CreateBMP(dir_.File("x.bmp"), &info));
  info.nDepth = 24;
  info.nImageSize = 11;  // rows would start before the buffer
  EXPECT_FALSE(keztctl::CreateBMP(dir_.File("y.bmp"), &info));
}

TEST_F(LogTest, DuplexCropDumpsBothInputsAndBothOutputs) {
  WriteFile(ConfPath(), "SaveBitmap 1\nProcLog 1\n");
  RecordingEngines engines(0);
  // Plays the part of the engine: it fills in the size of both results and hands them over through
  // callbackFunc with the user pointer it was given. Without these calls there would be no output
  // images to dump.
  RecordingEngines::action() = [] {
    const qtest::Call& call = RecordingEngines::last();
    for (int i = 0; i < 2; ++i) {
      KEZT_S_IMAGEINFO_EX& out = call.out[i];
      out.nDepth = 8;
      out.nWidth = 4;
      out.nHeight = 2;
      ASSERT_EQ(keztctl::callbackFunc(&out, call.user), 0);
    }
  };
  qtest::Side front(8, 4, 8), back(8, 4, 8);
  keztctl_image in[2] = {front.slot, back.slot};
  keztctl_image out[2] = {};
  uint8_t tone[256] = {};
  KEZT_S_CTL ctl{};
  ctl.dwFunction = 0x4;
  ASSERT_EQ(kezt_control(&ctl, in, out, tone), 0);
  // The output buffers belong to the caller of kezt_control and are released with free.
  free(out[0].data);
  free(out[1].data);
  std::vector<std::string> files = qtest::ListFolder(dir_.path());
  // The log and the conf share the folder with the dumps and are taken out, so the list compares
  // bitmaps alone.
  files.erase(std::remove(files.begin(), files.end(), "KEZTCTL.log"), files.end());
  files.erase(std::remove(files.begin(), files.end(), "kezt.conf"), files.end());
  // In byte order '-' sorts before '.', and '.' before '_', which is why the second input's \"-2\"
  // file is listed ahead of the first input's.
  EXPECT_EQ(files, (std::vector<std::string>{"KEZTCTL_20261214_050607_089-2.bmp", "KEZTCTL_20261214_050607_089.bmp",
                                             "KEZTCTL_20261214_050607_089_dupcrp1.bmp",
                                             "KEZTCTL_20261214_050607_089_dupcrp2.bmp"}));
  const std::string log = Log();
  EXPECT_NE(log.find(Line("KEZTCTL", "KEZT DupCrop SaveResultImage_1st") +
                     Line("KEZTCTL", "KEZT DupCrop SaveResultImage_2st")),
            std::string::npos);
  EXPECT_NE(log.find("--------DupCropAll InParam2---\n"), std::string::npos);
  EXPECT_NE(log.find("nReqSide           =2\n"), std::string::npos);
}

TEST_F(LogTest, FailedCropLogsThatNoImageWasSaved) {
  WriteFile(ConfPath(), "SaveBitmap 1\nProcLog 1\n");
  qtest::Side side(8, 4, 8);
  keztctl_image out{};
  uint8_t tone[256] = {};
  KEZT_S_CTL ctl{};
  ctl.dwFunction = 0x1000;
  // The input was already dumped when the crop failed, so the folder listing below holds one
  // bitmap and no result image.
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone), -5);
  EXPECT_NE(Log().find(Line("KEZTCTL", "KEZT CropWB NotResultImage")), std::string::npos);
  EXPECT_EQ(qtest::ListFolder(dir_.path()),
            (std::vector<std::string>{"KEZTCTL.log", "KEZTCTL_20261214_050607_089.bmp", "kezt.conf"}));
}

}  // namespace

namespace {

TEST_F(LogTest, BlankPageRunLogsItsBlocks) {
  WriteFile(ConfPath(), "ProcLog 1\n");
  qtest::Side side(16, 4, 8);
  keztctl_image out{};
  uint8_t tone[256] = {};
  KEZT_S_CTL ctl{};
  ctl.dwFunction = 0x40;
  // A negative level is printed as its 32-bit pattern, so -2 has to appear as 0xfffffffe.
  ctl.nDetectLevel = -2;
  ctl.nWLevel = 7;
  // 0 means that the judgement ran, not that the page is blank; the verdict is in the result
  // block, which must read nResult 0.
  ASSERT_EQ(kezt_control(&ctl, &side.slot, &out, tone), 0);  // narrower than its margins: not blank
  const std::string log = Log();
  const std::string stamp = std::string(kStamp) + "\n";
  // Joined strings tie a block to its time stamp or to the lines next to it, but the blocks
  // themselves may stand in any order. The table part must read \"No TableData!!\" even though a
  // tone table is passed to kezt_control.
  for (const std::string& expected : std::vector<std::string>{
           Line("KEZTCTL", "Start BPDExec()"),
           stamp + "--------BPD InImage-----------\ncbSize             =76\n",
           std::string("--------BPD InParam-----------\ncbSize              =80\nnWLevel             =7\n"
                       "nBLevel             =0\nnDetectLevel        =0xfffffffe\n"),
           std::string("-----------TABLE DATA---------------\nNo TableData!!\n------------------------------\n"),
           stamp + "--------BPD OutParam----------\ncbSize              =0\nnResult             =0\n",
           std::string("/// Blank Page Detect Result : No Blank Page ///\n"),
           stamp + "---------KEZT_Result----------\nResult     KEZT_C_ERR_NOERROR\n",
           Line("KEZTCTL", "End BPDExec()")}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
