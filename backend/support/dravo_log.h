// The backend's logger: one line per call, to standard error and/or a file
// under the log folder, as DRAVO_DEBUG asks; plus the USB hex trace.
#pragma once

#include <cstddef>

enum DravoLogLevel {
    LOG_ERROR = 1,
    LOG_TRACE = 2,   // entry and exit of every function
    LOG_DEBUG = 3,   // detail
    LOG_DETAIL = 4,  // transport and read-loop detail
};

// Kinds of data handed to WriteUsbLog.
enum DravoUsbLogKind {
    USBLOG_COMMAND = 1,  // the 12 command bytes going out
    USBLOG_SEND = 2,     // data going out
    USBLOG_RECEIVE = 3,  // data or a status block coming in
};

struct DravoSystemTime {
    int weekday;
    int year;
    int month;  // 1-12
    int day;
    int hour;
    int minute;
    int second;
    int milliseconds;
};

void StartLog();
void EndLog();
int GetLogLevel();
void WriteLog(int level, const char* function, const char* message);
// printf-style convenience: formats into the caller's own stack buffer, so
// threads never share a message buffer.
void WriteLogF(int level, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A 4096-byte message buffer of the calling thread.
char* SetMessage();
constexpr std::size_t kLogMessageSize = 4096;
// A log file (the backend log, the USB trace) is emptied once it holds this
// many bytes or more.
constexpr long kLogEmptyThreshold = 10240001;

// usbLevelLog is dravo.ini's UsbLevelLog; the trace is on only when it is 1.
void StartUsbLog(int usbLevelLog);
void WriteUsbLog(const unsigned char* data, std::size_t length, int kind);

// Creates the folder and every missing ancestor (mode 0755). 1 when the
// folder exists afterwards, 0 when a creation failed.
int CreateFolder(const char* path);
int CheckFolder(const char* path);
DravoSystemTime GetSystemTime();

// Tests point the log folder elsewhere; nullptr restores the installed one.
void SetLogFolderForTesting(const char* folder);
const char* GetLogFolder();
