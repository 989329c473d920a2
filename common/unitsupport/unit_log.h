// The image units' text log: one line per call, appended to a file in the
// log folder when the unit's ini file says LogMode=1.
#pragma once

#include <cstddef>

namespace unitsupport {

enum UnitLogLevel {
    I3LOG_ERROR = 1,
    I3LOG_INFO = 4,
    I3LOG_DETAIL = 64,
};

// Size of the per-call message buffer; longer messages are cut.
constexpr std::size_t kI3LogMessageSize = 10240;

// Reads LogMode from section COMMON of the unit's ini file in the etc folder
// and sets the log folder when it is non-zero. I3LogInit uses the
// binarization unit's names; other units pass their own file names.
void I3LogInit();
void I3LogInitFor(const char* iniFileName, const char* logFileName);

// Writes "<time>, 0x<pid>, 0x<level>, <message>". 1 when logging is off, -1
// when the file cannot be opened, else the result of closing it.
int I3Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

int I3LogMode();
const char* I3LogFolder();

// Tests point the etc and log folders elsewhere; null restores the installed
// ones. Takes effect at the next I3LogInit.
void SetUnitFoldersForTesting(const char* etcFolder, const char* logFolder);

}  // namespace unitsupport
