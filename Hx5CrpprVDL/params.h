// The tuning values of "Hx5CrpprVDL.ini", read afresh at every position
// request, and the log settings read with them.
#pragma once

#include <cstddef>
#include <string>

namespace vdl {

constexpr std::size_t kIniLineBuffer = 260;
constexpr std::size_t kLogPathSize = 260;

extern int g_iLogMode;
extern int g_iLogMax;
extern int g_iLogCount;
extern char g_szLogPath[kLogPathSize];  // the log folder with a trailing '/', empty until logging starts

extern int g_DoGetDoc2;
extern int g_DoModLine;
extern int g_DoYokosuji;
extern int g_DoRecieptCrop;
extern int g_ChippedLength;
extern int g_NonSepDocPos;
extern int g_CheckThickPaperTh;
extern int g_ThickPaperBackGroundTh;
extern int g_ThickPaperLength;
extern int gnYokoSujiCoefficient_Pos1;
extern int gnYokoSujiCoefficient_Pos2;
extern int gnYokoSujiCoefficient_Pos3;
extern int gnYokoSujiCoefficient_Pos4;
extern int gnYokoSujiCoefficient_Pos5;
extern int g_CheckThickPaperThZv6;
extern int g_ThickPaperBackGroundThZv6;
extern int g_ThickPaperLengthZv6;
extern int g_DetectThickPaperWithSide;
extern int g_ThickPaperRateTh;
extern int g_ThickPaperJudgeMode;
extern int g_IsShineLengthThFront;
extern int g_IsShineGradThFront;
extern int g_IsShineAveMinFront;
extern int g_IsShineAveMaxFront;
extern int g_SecondEdgePosFromFirstFront;
extern int g_IsShineLengthThBack;
extern int g_IsShineGradThBack;
extern int g_IsShineAveMinBack;
extern int g_IsShineAveMaxBack;
extern int g_SecondEdgePosFromFirstBack;

// "<etc>/Hx5CrpprVDL.ini".
std::string IniPath();

// Resets the log level, limit and counter, reads every key with its default,
// puts out-of-range values back to their defaults and, with a non-zero log
// level, sets and creates the log folder (0755). Always 1.
int LogModeInit();

// The parameters' built-in defaults, as before the first request (log level
// and limit 0). For tests.
void ResetParametersForTest();

}  // namespace vdl
