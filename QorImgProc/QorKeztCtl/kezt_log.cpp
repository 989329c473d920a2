/*
 * Formats time-stamped lines and appends them to log files whose size is kept in check. OutputLog
 * tests the ProcLog switch, builds the line from Now and FormatLogLine, and passes it to
 * AppendToLogPath. That function opens and closes the file on every call, so no handle is kept
 * between lines.
 */
#include "kezt_log.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kezt_conf.h"
#include "kezt_paths.h"
#include "safefile/safe_file.h"

namespace keztctl {
namespace {

LogTime (*g_clockForTest)() = nullptr;

}  // namespace

LogTime Now() {
  if (g_clockForTest != nullptr) return g_clockForTest();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // tm counts years from 1900 and months from 0; 999999999 ns becomes 999 ms.
  return LogTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                 local.tm_min,         local.tm_sec,     static_cast<int>(ts.tv_nsec / 1000000)};
}

std::string TimeStamp(const LogTime& t) {
  char buf[64];
  snprintf(buf, sizeof buf, "[%02d/%02d/%04d %02d:%02d:%02d:%03d]", t.month, t.day, t.year, t.hour,
           t.minute, t.second, t.millisecond);
  return buf;
}

std::string FormatLogLine(const LogTime& t, const char* module, int line, const char* text) {
  char head[64];
  snprintf(head, sizeof head, "\t%s(%05d):\t", module, line);
  return TimeStamp(t) + head + text + "\n";
}

void AppendToLogFile(const char* fileName, const std::string& text) {
  AppendToLogPath(LogFolder() + "/" + fileName, text);
}

void AppendToLogPath(const std::string& path, const std::string& text) {
  safefile::FileDescriptor fd = safefile::OpenLogFile(path);
  if (!fd.valid()) return;
  struct stat st {};
  // The size is tested before writing, so one entry may carry the file past the threshold and the
  // next call empties it. If emptying fails the text is dropped, which stops further growth.
  if (fstat(fd.get(), &st) == 0 && st.st_size >= kLogEmptyThreshold) {
    if (ftruncate(fd.get(), 0) != 0) return;
  }
  safefile::WriteAll(fd.get(), text.data(), text.size());
}

std::string KeztCtlLogPath() { return LogFolder() + "/" + kKeztCtlLog; }

void OutputLog(const char* module, int line, const char* text) {
  if (!g_bLogProc) return;
  AppendToLogPath(KeztCtlLogPath(), FormatLogLine(Now(), module, line, text));
}

namespace testing {
void SetClockForTest(LogTime (*clock)()) { g_clockForTest = clock; }
}  // namespace testing

}  // namespace keztctl
