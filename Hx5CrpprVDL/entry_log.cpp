/*
 * Formats the text blocks that record a library call in the log, and takes the time stamps around
 * the work. An input writer tests BlocksOn, prints the arguments, closes the log and then sets
 * g_dwBlockStart; a result writer goes through OpenResultBlock, which sets g_dwBlockEnd, and
 * WriteProcessTime prints the difference. The stamps are shared globals, so an input writer has to
 * run before its result writer with no other timed block in between. The image dumps are separate
 * files, written after the log stream is closed.
 */
#include "entry_log.h"

#include <stdio.h>

#include "bmp_dump.h"
#include "params.h"
#include "vdl_log.h"

namespace vdl {
namespace {

// A g_iLogMax outside the range switches the blocks off instead of being clamped: 100 still logs,
// 101 logs nothing.
bool BlocksOn() { return g_iLogMode >= 1 && g_iLogMax >= 1 && g_iLogMax <= 100; }

// The names follow the order of the pt array, which runs UL, DL, DR, UR, so index 2 is DR and
// index 3 is UR. WriteCropPosition relies on the same order.
void WritePoints(FILE* f, const char* direction, const tagPOINT* pt) {
  static const char* const kNames[4] = {"UL", "DL", "DR", "UR"};
  for (int i = 0; i < 4; ++i) {
    fprintf(f, "(%s)Crop Point %s     : (% 5d, % 5d)\n", direction, kNames[i], static_cast<int>(pt[i].x),
            static_cast<int>(pt[i].y));
  }
}

// The crop position lines, the empty line and the start stamp.
void WriteCropPosition(FILE* f, double skew, const tagPOINT* pt) {
  fprintf(f, "(In)Crop Skew          : %lf\n", skew);
  fprintf(f, "(In)Crop Point UL      : (% 5d, % 5d)\n", static_cast<int>(pt[0].x), static_cast<int>(pt[0].y));
  fprintf(f, "(In)Crop Point DL      : (% 5d, % 5d)\n", static_cast<int>(pt[1].x), static_cast<int>(pt[1].y));
  fprintf(f, "(In)Crop Point DR      : (% 5d, % 5d)\n", static_cast<int>(pt[2].x), static_cast<int>(pt[2].y));
  fprintf(f, "(In)Crop Point UR      : (% 5d, % 5d)\n", static_cast<int>(pt[3].x), static_cast<int>(pt[3].y));
  fprintf(f, "\n");
}

// A null answer, as for kNoAdjustModeLine (-1), makes WritePositionInput leave the mode line out.
const char* AdjustModeText(int mode) {
  switch (mode) {
    case 0: return "HX5CRPPR_MOD_NORMAL";
    case 1: return "HX5CRPPR_MOD_EXPAND";
    case 2: return "HX5CRPPR_MOD_NO_DESKEW";
    case 3: return "HX5CRPPR_MOD_OVERWRITE";
    default: return nullptr;
  }
}

// An image without pixels is skipped silently; the text block is already written by then and still
// counts as a success.
void DumpInputImage(const _HX5IMG* image, const char* pattern) {
  if (image == nullptr || image->pData == nullptr) return;
  char path[kLogPathSize + 64];
  // The pattern must take the log path first and may take the counter second. The "03_" patterns
  // have no place for the counter, and printf formatting ignores the surplus argument, so those
  // dumps overwrite the previous one.
  snprintf(path, sizeof path, pattern, g_szLogPath, g_iLogCount);
  BmpWrite(image, path);
}

// Shared body of the two crop inputs. The second crop entry has no mode and passes null, which
// drops the mode line.
int WriteCropInputBlock(const _HX5IMG* image, const char* title, const uint32_t* mode, double skew,
                        const tagPOINT* pt) {
  if (!BlocksOn()) return 0;
  LogStream log = OpenLog();
  if (!log) return 0;
  fprintf(log.get(), "%s\n", title);
  if (mode != nullptr) fprintf(log.get(), "(In)Crop Mode          : %d\n", static_cast<int>(*mode));
  WriteCropPosition(log.get(), skew, pt);
  log.reset();
  // Stamped after the text is written, so that writing the block is not timed. The dump below
  // comes after the stamp, so at level 4 or more its time is part of the printed process time.
  g_dwBlockStart = NowMs();
  if (g_iLogMode >= 4) DumpInputImage(image, "%s03_Hx5CrpprCut.raw");
  return 1;
}

// Takes the end stamp, opens the log and writes the result code.
LogStream OpenResultBlock(int result) {
  // The end stamp comes before the log is opened, which keeps the opening and writing of the
  // result block out of the process time.
  g_dwBlockEnd = NowMs();
  LogStream log = OpenLog();
  if (log) fprintf(log.get(), "\n(Out)Return Code       : %d\n", result);
  return log;
}

void WriteProcessTime(FILE* f) {
  fprintf(f, "(Out)Process Time      : %d\n", static_cast<int>(g_dwBlockEnd - g_dwBlockStart));
}

}  // namespace

int WritePositionInput(const _HX5IMG* image, const _HX5GDPINFO* request, int adjustMode) {
  if (!BlocksOn()) return 0;
  // The counter runs from 1 to g_iLogMax and starts over: with a maximum of 3 it gives 1, 2, 3, 1.
  // It moves before the log is opened, so a failed opening still uses up a number.
  g_iLogCount = g_iLogCount < g_iLogMax ? g_iLogCount + 1 : 1;
  LogStream log = OpenLog(g_iLogCount == 1);
  if (!log) return 0;
  FILE* f = log.get();
  fprintf(f, "========================== FILE No.%d ==========================\n", g_iLogCount);
  fprintf(f, "[Hx5GetDocPos]\n");
  fprintf(f, "(In)Sensor Position(X) : %lf\n", request->dSensorPosX);
  fprintf(f, "(In)Sensor Position(Y) : %lf\n", request->dSensorPosY);
  fprintf(f, "(In)Gamma Info         : %d\n", request->nGammaInfo);
  fprintf(f, "(In)e-Scan Mode        : %d\n", request->nEScanMode);
  fprintf(f, "(In)Scanner Model      : %d\n", static_cast<int>(request->nScannerModel));
  fprintf(f, "(In)Scan Side          : %d\n", static_cast<int>(request->nScanSide));
  if (const char* text = AdjustModeText(adjustMode)) fprintf(f, "(In)ImageAdjustMode    : %s\n", text);
  fprintf(f, "\n");
  log.reset();
  g_dwBlockStart = NowMs();
  if (g_iLogMode >= 2) DumpInputImage(image, "%sHx5CrpprPos%03d.raw");
  return 1;
}

// The position is printed whatever the result code is, so after a failure the lines show what the
// structure holds at that moment.
int WritePositionResult(int result, const _HX5DOCPOS* position) {
  if (!BlocksOn()) return 0;
  LogStream log = OpenResultBlock(result);
  if (!log) return 0;
  fprintf(log.get(), "(Out)Crop Skew         : %lf\n", position->dSkew);
  WritePoints(log.get(), "Out", position->pt);
  WriteProcessTime(log.get());
  fprintf(log.get(), "\n");
  return 1;
}

int WriteMultiResult(int result, const _HX5MULTIDOCPOS* documents) {
  if (!BlocksOn()) return 0;
  LogStream log = OpenResultBlock(result);
  if (!log) return 0;
  FILE* f = log.get();
  fprintf(f, "(Out)Crop Document Num : %d\n", documents->nCount);
  // The line above prints the count as reported, while the loop is held to the size of the
  // nCondition and docs arrays. A negative count prints no documents.
  const int count = documents->nCount < HX5_MULTI_MAX_DOCS ? documents->nCount : HX5_MULTI_MAX_DOCS;
  for (int i = 0; i < count; ++i) {
    fprintf(f, "\n(Out)Result Image No   : %d\n", i);
    fprintf(f, "(Out)Crop Condition    : %d\n", documents->nCondition[i]);
    fprintf(f, "(Out)Crop Skew         : %lf\n", documents->docs[i].dSkew);
    WritePoints(f, "Out", documents->docs[i].pt);
    fprintf(f, "\n");
  }
  WriteProcessTime(f);
  fprintf(f, "\n");
  return 1;
}

int WriteCropInput(const _HX5IMG* image, const _HX5CRPINFO* crop) {
  return WriteCropInputBlock(image, "[Hx5Cropping]", &crop->dwMode, crop->dSkew, crop->pt);
}

int WriteCrop2Input(const _HX5IMG* image, const _HX5DOCPOS* position) {
  return WriteCropInputBlock(image, "[Hx5Cropping2]", nullptr, position->dSkew, position->pt);
}

int WriteCropResult(int result, const _HX5IMG* output) {
  if (!BlocksOn()) return 0;
  LogStream log = OpenResultBlock(result);
  if (!log) return 0;
  WriteProcessTime(log.get());
  fprintf(log.get(), "\n");
  log.reset();
  // The result is tested as well as the pointer, so that pixels are dumped after a successful crop
  // alone.
  if (g_iLogMode >= 4 && result == 0 && output->pData != nullptr) {
    DumpInputImage(output, "%s03_Hx5CrpprResult.raw");
  }
  return 1;
}

int WriteCropPrmInput(const _HX5DOCPOS* position) {
  if (!BlocksOn()) return 0;
  LogStream log = OpenLog();
  if (!log) return 0;
  fprintf(log.get(), "[Hx5GetCropPrm2]\n");
  WriteCropPosition(log.get(), position->dSkew, position->pt);
  log.reset();
  g_dwBlockStart = NowMs();
  return 1;
}

int WriteCropPrmResult(int result, const _HX5IMG* output) {
  if (!BlocksOn()) return 0;
  LogStream log = OpenResultBlock(result);
  if (!log) return 0;
  WriteProcessTime(log.get());
  fprintf(log.get(), "(OUT)Image Height      : %d\n(OUT)Image Width       : %d\n\n", output->nHeight,
          output->nWidth);
  return 1;
}

// Takes no stamps, so a start stamp set by an earlier input block stays as it is.
int WriteFreeBlock() {
  if (!BlocksOn()) return 0;
  LogStream log = OpenLog();
  if (!log) return 0;
  fprintf(log.get(), "[Hx5FreeCroppedImg]\n\n");
  return 1;
}

}  // namespace vdl
