// The diagnostic text log "Hx5CrpprVDL.log" in the log folder: trace lines,
// the crop step's rotation block, and the millisecond stamps of the entry
// blocks and traced steps.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>

namespace vdl {

// Source names printed in the trace lines.
constexpr const char* kSourceCore = "Hx5Crppr_core";
constexpr const char* kSourceCropping = "Hx5Crppr_cropping";
constexpr const char* kSourceAdjust = "Hx5Crppr_adjust";

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using LogStream = std::unique_ptr<FILE, FileCloser>;

// The log file's path; empty while no log folder is set.
std::string LogFilePath();

// Opens the log for appending, or emptied when `truncate`; null when it
// cannot be opened (no folder set, no writable folder, a link or a
// non-regular file under the name).
LogStream OpenLog(bool truncate = false);

// Wall-clock milliseconds, kept in 32 bits.
uint32_t NowMs();

extern uint32_t g_dwBlockStart;  // set at the end of each entry input block
extern uint32_t g_dwBlockEnd;    // set at the start of each result block
extern uint32_t g_dwStepStart;   // set by a "[TIME_S]" line

// One trace line: tag padded to 12 characters, source name, tab, line number
// ("%6d"), milliseconds since the last "[TIME_S]" for "[TIME_E]" (else 0,
// "%10d"), tab, text. 1 written, 0 the log could not be opened. Checks no
// level: callers do.
int LogWrite(const char* tag, const char* source, long line, const char* text);

// LogWrite at log level 3 or more.
void Trace(const char* tag, const char* source, long line, const char* text);
bool TraceOn();  // log level 3 or more

// A trace line of the detection steps (source kSourceCore).
void Log(const char* tag, long line, const char* text);
bool DumpOn();   // log level 4 or more

// The "[IPP_LOG]" block of a rotated crop. 1 written, 0 not.
int IPP_LogWrite(double skew, double shiftX, double shiftY, int cropWidth, int cropHeight);

// Formats like printf into at most 511 characters and prints them with a
// newline on standard output.
void TRACE(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vdl
