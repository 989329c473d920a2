// Text log KEZTCTL.log and the time stamps of logs and dump names.
#pragma once

#include <time.h>

#include <string>

namespace keztctl {

// Local date and time with milliseconds.
struct LogTime {
  int year, month, day, hour, minute, second, millisecond;
};
LogTime Now();

// "[%02d/%02d/%04d %02d:%02d:%02d:%03d]": month, day, year, time, ms.
std::string TimeStamp(const LogTime& t);

// One text line: time stamp, tab, "module(line):", tab, text.
std::string FormatLogLine(const LogTime& t, const char* module, int line, const char* text);

// A log file of this size or more is emptied before the next write.
constexpr long kLogEmptyThreshold = 10240001;

// Appends text to the log file at `path`, emptying it first when it has
// reached kLogEmptyThreshold. A file that cannot be opened is skipped.
void AppendToLogPath(const std::string& path, const std::string& text);
// The same for the named file in the log folder.
void AppendToLogFile(const char* fileName, const std::string& text);

// The path of KEZTCTL.log in the log folder.
std::string KeztCtlLogPath();

// Appends one line to KEZTCTL.log; writes only while ProcLog is on.
void OutputLog(const char* module, int line, const char* text);

constexpr const char kKeztCtlLog[] = "KEZTCTL.log";
constexpr const char kModuleKeztCtl[] = "KEZTCTL";
constexpr const char kModuleCrp[] = "KeztCtl_Crp";
constexpr const char kModuleBpd[] = "KeztCtl_BPD";
constexpr const char kModuleDcm[] = "KeztCtl_DCM";

namespace testing {
// Replaces the clock (null restores the real one).
void SetClockForTest(LogTime (*clock)());
}  // namespace testing

}  // namespace keztctl
