/*
 * Holds the tuning values as globals and fills them from the ini file through one table that ties
 * each key to its variable, its default and, for some keys, an allowed range. LogModeInit walks
 * the table to read the values, then CheckIniValues walks it again to undo those out of range;
 * ResetParametersForTest walks it to restore the defaults. The globals are shared state that a new
 * read overwrites in place, so their users see whichever read came last.
 */
#include "params.h"

#include <cstdio>

#include "dravo_paths.h"
#include "inifile/ini_reader.h"
#include "safefile/safe_file.h"

namespace vdl {

int g_iLogMode = 0;
// Starts at 0 although its key defaults to 1; the other keyed values start at the default kKeys
// gives them, so a changed default has to be changed in both places.
int g_iLogMax = 0;
int g_iLogCount = 0;
char g_szLogPath[kLogPathSize] = "";

int g_DoGetDoc2 = 1;
int g_DoModLine = 1;
int g_DoYokosuji = 1;
int g_DoRecieptCrop = 1;
int g_ChippedLength = 5;
int g_NonSepDocPos = 0;
int g_CheckThickPaperTh = 10;
int g_ThickPaperBackGroundTh = 185;
int g_ThickPaperLength = 10160;
int gnYokoSujiCoefficient_Pos1 = 0;
int gnYokoSujiCoefficient_Pos2 = 0;
int gnYokoSujiCoefficient_Pos3 = 0;
int gnYokoSujiCoefficient_Pos4 = 0;
int gnYokoSujiCoefficient_Pos5 = 0;
int g_CheckThickPaperThZv6 = 10;
int g_ThickPaperBackGroundThZv6 = 185;
int g_ThickPaperLengthZv6 = 12160;
int g_DetectThickPaperWithSide = 1;
int g_ThickPaperRateTh = 80;
int g_ThickPaperJudgeMode = 0;
int g_IsShineLengthThFront = 8;
int g_IsShineGradThFront = 19;
int g_IsShineAveMinFront = 215;
int g_IsShineAveMaxFront = 236;
int g_SecondEdgePosFromFirstFront = 25;
int g_IsShineLengthThBack = 10;
int g_IsShineGradThBack = 21;
int g_IsShineAveMinBack = 210;
int g_IsShineAveMaxBack = 230;
int g_SecondEdgePosFromFirstBack = 30;

namespace {

// One key of the ini file. The value pointer leads to the global itself, so a pass over the table
// writes straight into the live parameters.
struct IniKey {
  const char* key;
  int* value;
  int defaultValue;
  bool checked;  // values outside [low, high] revert to the default
  // Both bounds are allowed values and count only when checked is true; unchecked rows carry 0 and
  // 0.
  int low;
  int high;
};

// In reading order.
const IniKey kKeys[] = {
    {"LogMode", &g_iLogMode, 0, false, 0, 0},
    {"LogMax", &g_iLogMax, 1, false, 0, 0},
    {"DoGetDoc2", &g_DoGetDoc2, 1, false, 0, 0},
    {"DoModLine", &g_DoModLine, 1, false, 0, 0},
    {"DoYokosuji", &g_DoYokosuji, 1, false, 0, 0},
    {"DoRecieptCrop", &g_DoRecieptCrop, 1, false, 0, 0},
    {"ChippedLength", &g_ChippedLength, 5, true, 1, 100},
    {"NonSepDocPosMode", &g_NonSepDocPos, 0, false, 0, 0},
    {"CheckThickPaperTh", &g_CheckThickPaperTh, 10, false, 0, 0},
    {"CheckThickPaperBGTh", &g_ThickPaperBackGroundTh, 185, false, 0, 0},
    {"CheckThickPaperLength", &g_ThickPaperLength, 10160, false, 0, 0},
    {"YokoSujiPos1", &gnYokoSujiCoefficient_Pos1, 0, false, 0, 0},
    {"YokoSujiPos2", &gnYokoSujiCoefficient_Pos2, 0, false, 0, 0},
    {"YokoSujiPos3", &gnYokoSujiCoefficient_Pos3, 0, false, 0, 0},
    {"YokoSujiPos4", &gnYokoSujiCoefficient_Pos4, 0, false, 0, 0},
    {"YokoSujiPos5", &gnYokoSujiCoefficient_Pos5, 0, false, 0, 0},
    {"CheckThickPaperThZv6", &g_CheckThickPaperThZv6, 10, false, 0, 0},
    {"CheckThickPaperBGThZv6", &g_ThickPaperBackGroundThZv6, 185, false, 0, 0},
    {"CheckThickPaperLengthZv6", &g_ThickPaperLengthZv6, 12160, false, 0, 0},
    {"CheckThickPaperWithSide", &g_DetectThickPaperWithSide, 1, false, 0, 0},
    {"CheckThickPaperRateTh", &g_ThickPaperRateTh, 80, false, 0, 0},
    {"ThickPaperDetection", &g_ThickPaperJudgeMode, 0, false, 0, 0},
    {"IsShineLengthThFront", &g_IsShineLengthThFront, 8, true, 0, 15},
    {"IsShineGradThFront", &g_IsShineGradThFront, 19, true, 0, 127},
    {"IsShineAveMinFront", &g_IsShineAveMinFront, 215, true, 0, 255},
    {"IsShineAveMaxFront", &g_IsShineAveMaxFront, 236, true, 0, 255},
    {"SecondEdgePosFront", &g_SecondEdgePosFromFirstFront, 25, true, 0, 63},
    {"IsShineLengthThBack", &g_IsShineLengthThBack, 10, true, 0, 15},
    {"IsShineGradThBack", &g_IsShineGradThBack, 21, true, 0, 127},
    {"IsShineAveMinBack", &g_IsShineAveMinBack, 210, true, 0, 255},
    {"IsShineAveMaxBack", &g_IsShineAveMaxBack, 230, true, 0, 255},
    {"SecondEdgePosBack", &g_SecondEdgePosFromFirstBack, 30, true, 0, 63},
};

// A value out of range is replaced, not clamped: a ChippedLength of 150 becomes 5, not 100.
void CheckIniValues() {
  for (const IniKey& k : kKeys) {
    if (k.checked && (*k.value < k.low || *k.value > k.high)) *k.value = k.defaultValue;
  }
}

}  // namespace

std::string IniPath() { return DRAVO_ETC_DIR "/Hx5CrpprVDL.ini"; }

int LogModeInit() {
  g_iLogMode = 0;
  // The counter has no key in the table, so it needs its own reset at each read.
  g_iLogCount = 0;
  g_iLogMax = 0;
  const std::string path = IniPath();
  for (const IniKey& k : kKeys) {
    *k.value = inifile::GetPrivateProfileInt(k.key, k.defaultValue, path.c_str(), kIniLineBuffer);
  }
  // Has to follow the read, since it judges the values already stored in the globals.
  CheckIniValues();
  if (g_iLogMode != 0) {
    std::snprintf(g_szLogPath, sizeof g_szLogPath, "%s/", DRAVO_LOG_DIR);
    // A folder that cannot be made leaves the later log opens failing quietly.
    safefile::MakeFolder(DRAVO_LOG_DIR);
  }
  return 1;
}

void ResetParametersForTest() {
  for (const IniKey& k : kKeys) *k.value = k.defaultValue;
  // Comes after the loop, which has just set g_iLogMax to its key's default of 1.
  g_iLogMode = 0;
  g_iLogMax = 0;
  g_iLogCount = 0;
  g_szLogPath[0] = '\0';
}

}  // namespace vdl
