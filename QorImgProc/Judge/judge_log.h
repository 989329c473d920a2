// Logs and dumps of the white-paper judgement and the best-depth decision.
#pragma once

#include <stdint.h>

#include <string>

#include "Hx5Crppr/bmp_dump.h"
#include "records/kezt_records.h"

namespace hx5judge {

constexpr const char kWhitePaperLog[] = "HX5JDGWP.log";
constexpr const char kDepthLog[] = "HX5DEPTH.log";

// "[time stamp]\t:\t<text>\n" appended to the named file in the log folder.
void AppendJudgeLine(const char* fileName, const std::string& text);

// One printf-formatted line of the white-paper log.
void WhitePaperLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line of the decision log, only while the dispatcher's ProcLog switch is on.
void OutputDebugString(const char* text);
// A formatted line of the decision log when `on` (and the dispatcher's switch) is set.
void DepthLogIf(bool on, const char* format, ...) __attribute__((format(printf, 2, 3)));

// kezt.conf keys the analyses read for themselves.
int ReadConfInt(const char* key, int defaultValue);

// The dump of the analysed image is the Hx5 code's (Hx5Crppr/bmp_dump.h).
using hx5crppr::Hx5Bmp;

// 1-bit bottom-up BMP of a mask (MSB first, set = black) under
// "HX5DEPTH<time>.bmp"; false when nothing was written.
bool SaveDepthMask(const uint8_t* mask, int width, int height, int bytesPerLine);

// A new file in the log folder named by printf pattern with one number,
// trying numbers from *counter on; writes the bytes. False when nothing written.
bool WriteNumberedDump(const char* pattern, int* counter, const std::string& header, const uint8_t* data,
                       size_t size);

}  // namespace hx5judge
