// The parameter file and the diagnostic log, at the installed paths inside a
// private mount namespace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bmp_dump.h"
#include "dravo_paths.h"
#include "entry_log.h"
#include "params.h"
#include "test_images.h"
#include "testkit/namespace.h"
#include "vdl_log.h"

namespace {

// Checks how ini text becomes vdl globals and what the log calls then write, using real files in
// the configuration and log folders. Each test hands a body to RunWithPrivateEtcAndLog, writes the
// ini file, calls LogModeInit to load it, and then looks at a global or reads the log back. That
// order matters, because the log calls act on the levels and limits loaded last. Request and
// Position supply the fixed input whose values reappear in the expected log text.
const std::string kIni = DRAVO_ETC_DIR "/Hx5CrpprVDL.ini";
const std::string kLog = DRAVO_LOG_DIR "/Hx5CrpprVDL.log";

// The path list is a named vector because a braced list written inside a macro call would be split
// at its comma.
void RunWithPrivateEtcAndLog(const std::function<int()>& body) {
  const std::vector<std::string> paths = {DRAVO_ETC_DIR, DRAVO_LOG_DIR};
  EXPECT_ISOLATED(paths, body);
}

// One ini text with the global it should set. The value is held by address, so it is read after
// LogModeInit has run and not when the table is built.
struct IniCase {
  const char* what;
  const char* file;  // null: no file
  const int* value;
  int expected;
};

// The rows share one set of globals, so each load must also undo the one before: the first row
// leaves LogMode at 3, and the second expects 0 although its only line is skipped.
TEST(Parameters, ReaderRulesChecksAndDefaults) {
  TESTKIT_REQUIRE_ISOLATION();
  // 259 '#' + 12 characters of key and value + 29 blanks make 300. The first read ends exactly
  // before "DoYokosuji", so the second starts with the key. The string must outlive the table,
  // which keeps only its c_str().
  const std::string longLine = std::string(259, '#') + "DoYokosuji=7" + std::string(29, ' ') + "\n";
  // Out-of-range values revert to the default and are not clamped: ChippedLength keeps 100, but 0
  // and 101 both give 5. Text without a number differs from no text: "abc" gives 0, while an empty
  // value gives the default 80.
  const IniCase cases[] = {
      {"blanks around key, '=' and value", "  LogMode  =  3  \n", &vdl::g_iLogMode, 3},
      {"two '=' skip the line", "LogMode=3=4\n", &vdl::g_iLogMode, 0},
      {"a foreign section still counts", "[OTHER]\nDoGetDoc2=0\n", &vdl::g_DoGetDoc2, 0},
      {"the first of two lines wins", "DoModLine=0\nDoModLine=1\n", &vdl::g_DoModLine, 0},
      {"missing file: default", nullptr, &vdl::g_ThickPaperLengthZv6, 12160},
      {"missing file: LogMax default", nullptr, &vdl::g_iLogMax, 1},
      {"missing key: default", "Other=1\n", &vdl::g_IsShineAveMaxBack, 230},
      {"IsShineGradThFront -1 reverts", "IsShineGradThFront=-1\n", &vdl::g_IsShineGradThFront, 19},
      {"IsShineGradThFront 127 kept", "IsShineGradThFront=127\n", &vdl::g_IsShineGradThFront, 127},
      {"SecondEdgePosBack 64 reverts", "SecondEdgePosBack=64\n", &vdl::g_SecondEdgePosFromFirstBack, 30},
      {"ChippedLength 0 reverts", "ChippedLength=0\n", &vdl::g_ChippedLength, 5},
      {"ChippedLength 101 reverts", "ChippedLength=101\n", &vdl::g_ChippedLength, 5},
      {"ChippedLength 100 kept", "ChippedLength=100\n", &vdl::g_ChippedLength, 100},
      {"non-numeric gives 0", "CheckThickPaperTh=abc\n", &vdl::g_CheckThickPaperTh, 0},
      {"leading number", "YokoSujiPos3= 40%\n", &vdl::gnYokoSujiCoefficient_Pos3, 40},
      {"empty value: default", "CheckThickPaperRateTh=\n", &vdl::g_ThickPaperRateTh, 80},
      // Lines are read 259 characters at a time: what follows a long comment
      // is read as a line of its own.
      {"a 300-character line", longLine.c_str(), &vdl::g_DoYokosuji, 7},
  };
  RunWithPrivateEtcAndLog([&] {
    int failures = 0;
    for (const IniCase& c : cases) {
      // Without this the "missing file" rows would read the ini left by the row before.
      unlink(kIni.c_str());
      if (c.file != nullptr) vdltest::WriteFile(kIni, c.file);
      // The result is 1 even when there is no ini file, so it does not tell whether one was read.
      EXPECT_EQ(vdl::LogModeInit(), 1);
      EXPECT_EQ(*c.value, c.expected) << c.what;
      failures += *c.value != c.expected;
    }
    return failures;
  });
}

// Fields not set here are zero through r{}. PositionBlocksAtLevelOne spells these values out in
// its expected text, so a change here needs one there.
_HX5GDPINFO Request() {
  _HX5GDPINFO r{};
  r.dSensorPosX = 108.5;
  r.dSensorPosY = 16.0;
  r.nGammaInfo = 1;
  r.nScannerModel = 9;
  r.nScanSide = 1;
  return r;
}

// Corners run UL, DL, DR, UR, the order of the log's Crop Point lines. Y grows upwards, so the
// lower corners have the more negative values (-300 against -20).
_HX5DOCPOS Position() {
  _HX5DOCPOS p{};
  p.dSkew = 1.25;
  p.pt[0] = {10, -20};
  p.pt[1] = {12, -300};
  p.pt[2] = {400, -298};
  p.pt[3] = {398, -18};
  return p;
}

// The log without the process-time figure, which varies.
std::string WithoutTimes(std::string log) {
  const std::string key = "Process Time      : ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    // The scan takes digits and '-', so "Process Time      : 12" becomes "Process Time      : T"
    // and a negative figure is replaced whole.
    size_t end = at + key.size();
    while (end < log.size() && (isdigit(static_cast<unsigned char>(log[end])) || log[end] == '-')) ++end;
    log.replace(at + key.size(), end - at - key.size(), "T");
  }
  return log;
}

// The ini sets no LogMax, so its default of 1 allows this one block. The whole file is compared,
// which also shows that kNoAdjustModeLine leaves out the ImageAdjustMode line.
TEST(Log, PositionBlocksAtLevelOne) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateEtcAndLog([] {
    vdltest::WriteFile(kIni, "LogMode=1\n");
    vdl::LogModeInit();
    const _HX5GDPINFO request = Request();
    const _HX5DOCPOS position = Position();
    EXPECT_EQ(vdl::WritePositionInput(nullptr, &request, vdl::kNoAdjustModeLine), 1);
    EXPECT_EQ(vdl::WritePositionResult(0, &position), 1);
    const std::string expected =
        "========================== FILE No.1 ==========================\n"
        "[Hx5GetDocPos]\n"
        "(In)Sensor Position(X) : 108.500000\n"
        "(In)Sensor Position(Y) : 16.000000\n"
        "(In)Gamma Info         : 1\n"
        "(In)e-Scan Mode        : 0\n"
        "(In)Scanner Model      : 9\n"
        "(In)Scan Side          : 1\n"
        "\n"
        "\n"
        "(Out)Return Code       : 0\n"
        "(Out)Crop Skew         : 1.250000\n"
        "(Out)Crop Point UL     : (   10,   -20)\n"
        "(Out)Crop Point DL     : (   12,  -300)\n"
        "(Out)Crop Point DR     : (  400,  -298)\n"
        "(Out)Crop Point UR     : (  398,   -18)\n"
        "(Out)Process Time      : T\n"
        "\n";
    EXPECT_EQ(WithoutTimes(vdltest::ReadFile(kLog)), expected);
    struct stat st {};
    EXPECT_EQ(stat(kLog.c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so these must be clear as
    // well.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    return 0;
  });
}

// Mode 2 has a name and gets a line; mode 7 gets none, though its block is still written.
TEST(Log, MultiDocumentInputNamesTheAdjustMode) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateEtcAndLog([] {
    vdltest::WriteFile(kIni, "LogMode=1\nLogMax=3\n");
    vdl::LogModeInit();
    const _HX5GDPINFO request = Request();
    vdl::WritePositionInput(nullptr, &request, 2);
    vdl::WritePositionInput(nullptr, &request, 7);
    const std::string log = vdltest::ReadFile(kLog);
    // The search text starts with the Scan Side line, which pins the mode line directly below it
    // and a blank line after it.
    EXPECT_NE(log.find("(In)Scan Side          : 1\n(In)ImageAdjustMode    : HX5CRPPR_MOD_NO_DESKEW\n\n"),
              std::string::npos);
    // The counter runs up to LogMax and the second block appends.
    EXPECT_NE(log.find("FILE No.1 "), std::string::npos);
    // This also gives the next check its meaning: if "FILE No.2" were absent, that search would
    // start at npos and find nothing whatever the log held.
    EXPECT_NE(log.find("FILE No.2 "), std::string::npos);
    EXPECT_EQ(log.find("ImageAdjustMode", log.find("FILE No.2")), std::string::npos);
    return 0;
  });
}

TEST(Log, LogMaxZeroSuppressesBlocksButNotTraceLines) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateEtcAndLog([] {
    vdltest::WriteFile(kIni, "LogMode=3\nLogMax=0\n");
    vdl::LogModeInit();
    const _HX5GDPINFO request = Request();
    EXPECT_EQ(vdl::WritePositionInput(nullptr, &request, vdl::kNoAdjustModeLine), 0);
    vdl::Trace("[INFO]", vdl::kSourceCore, 42, "Add Right Line");
    // Equality with the whole file proves that the refused block left nothing behind. The tag is
    // padded to 12 characters, the line number to 6 and the elapsed time to 10.
    EXPECT_EQ(vdltest::ReadFile(kLog), "[INFO]      Hx5Crppr_core\t    42         0\tAdd Right Line\n");
    return 0;
  });
}

TEST(Log, TimedStepLinesCarryTheElapsedTime) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateEtcAndLog([] {
    vdltest::WriteFile(kIni, "LogMode=3\n");
    vdl::LogModeInit();
    const auto begin = std::chrono::steady_clock::now();
    vdl::Trace("[TIME_S]", vdl::kSourceCore, 7, "GetMiniImg START");
    usleep(30 * 1000);
    vdl::Trace("[TIME_E]", vdl::kSourceCore, 8, "GetMiniImg END");
    // Taken after the second Trace, so it spans both calls. The cast to milliseconds below cuts
    // the fraction, hence the 1 ms of slack in the upper bound.
    const auto wall = std::chrono::steady_clock::now() - begin;
    const std::string log = vdltest::ReadFile(kLog);
    const size_t end = log.find("[TIME_E]    Hx5Crppr_core\t     8");
    EXPECT_EQ(log.rfind("[TIME_S]    Hx5Crppr_core\t     7         0\tGetMiniImg START\n", 0), 0u);
    EXPECT_NE(end, std::string::npos);
    // The text searched for is 32 characters long: 12 for the tag, 13 for the source, a tab and 6
    // for the line number. The 10-character elapsed field follows it.
    const int elapsed = std::stoi(log.substr(end + 32, 10));
    EXPECT_GE(elapsed, 25);
    // In milliseconds: never more than the time the test saw pass around the two lines.
    EXPECT_LE(elapsed, std::chrono::duration_cast<std::chrono::milliseconds>(wall).count() + 1);
    return 0;
  });
}

TEST(Log, EachPositionRequestStartsTheLogAfresh) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateEtcAndLog([] {
    // LogMax is 5, so a missing second block comes from the restart and not from the limit.
    vdltest::WriteFile(kIni, "LogMode=1\nLogMax=5\n");
    _HX5GDPINFO request = Request();
    const _HX5DOCPOS position = Position();
    for (double x : {11.0, 22.0}) {
      // LogModeInit runs before each request here. In MultiDocumentInputNamesTheAdjustMode one
      // call is followed by two inputs, and there the second block appends.
      vdl::LogModeInit();
      request.dSensorPosX = x;
      vdl::WritePositionInput(nullptr, &request, vdl::kNoAdjustModeLine);
      vdl::WritePositionResult(-4, &position);
    }
    const std::string log = vdltest::ReadFile(kLog);
    EXPECT_EQ(log.find("11.000000"), std::string::npos);
    EXPECT_NE(log.find("22.000000"), std::string::npos);
    EXPECT_EQ(log.rfind("========================== FILE No.1 ", 0), 0u);
    // Starting at 40 passes the "FILE No." of the first header, so a hit would mean a second
    // block.
    EXPECT_EQ(log.find("FILE No.", 40), std::string::npos);
    return 0;
  });
}

// A write through one of the links would change "keep" in the target, so its content is checked
// along with the return values. While the log name is a link, even the position block reports 0.
TEST(Log, LinksAtTheLogAndDumpNamesAreNotFollowed) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateEtcAndLog([] {
    const std::string target = DRAVO_ETC_DIR "/target";
    vdltest::WriteFile(target, "keep");
    EXPECT_EQ(symlink(target.c_str(), kLog.c_str()), 0);
    const std::string dump = DRAVO_LOG_DIR "/Hx5CrpprPos001.raw";
    EXPECT_EQ(symlink(target.c_str(), dump.c_str()), 0);
    const std::string step = DRAVO_LOG_DIR "/ST00_01_GetMiniImg.bmp";
    EXPECT_EQ(symlink(target.c_str(), step.c_str()), 0);

    vdltest::WriteFile(kIni, "LogMode=4\n");
    vdl::LogModeInit();
    vdltest::OwnedImage page = vdltest::MakeImage(8, 8, 8, 100, 100, 200);
    const _HX5GDPINFO request = Request();
    EXPECT_EQ(vdl::WritePositionInput(&page.img, &request, vdl::kNoAdjustModeLine), 0);
    EXPECT_EQ(vdl::LogWrite("[INFO]", vdl::kSourceCore, 1, "x"), 0);
    EXPECT_EQ(vdl::LogImage(&page.img, "ST00_01_GetMiniImg.bmp"), 0);
    EXPECT_EQ(vdltest::ReadFile(target), "keep");

    // With the log a regular file again, the level-2 dump is still refused.
    unlink(kLog.c_str());
    // The result is 1 although the dump name is still a link: it reports the log block, and a
    // refused dump does not turn it into a failure.
    EXPECT_EQ(vdl::WritePositionInput(&page.img, &request, vdl::kNoAdjustModeLine), 1);
    EXPECT_EQ(vdltest::ReadFile(target), "keep");
    return 0;
  });
}

}  // namespace
