/*
 * Writes diagnostic lines to a text log that is opened and closed again for each entry. Log goes
 * through Trace, which checks the level before calling LogWrite. Step times pass through
 * g_dwStepStart: a "[TIME_S]" line sets it and "[TIME_E]" lines measure from it, so nested steps
 * share one start.
 */
#include "vdl_log.h"

#include <stdarg.h>
#include <sys/time.h>

#include "params.h"
#include "safefile/safe_file.h"

namespace vdl {

uint32_t g_dwBlockStart = 0;
uint32_t g_dwBlockEnd = 0;
uint32_t g_dwStepStart = 0;

std::string LogFilePath() {
  if (g_szLogPath[0] == '\0') return std::string();
  // No separator is added, so the folder setting has to end with one.
  return std::string(g_szLogPath) + "Hx5CrpprVDL.log";
}

LogStream OpenLog(bool truncate) {
  const std::string path = LogFilePath();
  if (path.empty()) return nullptr;
  safefile::FileDescriptor fd = truncate ? safefile::ReplaceFile(path) : safefile::OpenLogFile(path);
  if (!fd.valid()) return nullptr;
  FILE* f = fdopen(fd.get(), truncate ? "w" : "a");
  if (f == nullptr) return nullptr;
  // The stream owns the descriptor from here on; keeping it in fd as well would close it twice.
  fd.release();
  return LogStream(f);
}

uint32_t NowMs() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

int LogWrite(const char* tag, const char* source, long line, const char* text) {
  const uint32_t now = NowMs();
  const bool stepEnd = std::string(tag) == "[TIME_E]";
  // Unsigned subtraction stays right when the 32-bit clock wraps, about every 49.7 days.
  const int elapsed = stepEnd ? static_cast<int>(now - g_dwStepStart) : 0;
  LogStream log = OpenLog();
  if (!log) return 0;
  fprintf(log.get(), "%-12s%.255s\t%6ld%10d\t%s\n", tag, source, line, elapsed, text);
  log.reset();
  // Stamped after the file is closed so that writing this line is not counted in the step; if the
  // log could not be opened, the old stamp stays.
  if (std::string(tag) == "[TIME_S]") g_dwStepStart = NowMs();
  return 1;
}

bool TraceOn() { return g_iLogMode >= 3; }
bool DumpOn() { return g_iLogMode >= 4; }

void Trace(const char* tag, const char* source, long line, const char* text) {
  if (TraceOn()) LogWrite(tag, source, line, text);
}

int IPP_LogWrite(double skew, double shiftX, double shiftY, int cropWidth, int cropHeight) {
  LogStream log = OpenLog();
  if (!log) return 0;
  fprintf(log.get(),
          "\n[IPP_LOG]\nSkew                   : %lf\nShift                  : (%lf, %lf)\n"
          "CropSize               : (% 5d, % 5d)\n\n",
          skew, shiftX, shiftY, cropWidth, cropHeight);
  return 1;
}

void TRACE(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printf("%s\n", text);
}

void Log(const char* tag, long line, const char* text) { Trace(tag, kSourceCore, line, text); }

}  // namespace vdl
