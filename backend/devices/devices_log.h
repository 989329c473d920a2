// Log lines of the device table and its XML readers. They go to the backend
// log unless a test has put its own sink in place.
#pragma once

using DevicesLogSink = void (*)(int level, const char* func, const char* msg);

// Replaces the sink (null restores the backend log) and returns the previous one.
DevicesLogSink SetDevicesLogSink(DevicesLogSink sink);

// printf-style; the message is cut at 4095 characters.
void DevicesLog(int level, const char* func, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

constexpr int DEVICES_LOG_ERROR = 1;
constexpr int DEVICES_LOG_TRACE = 2;
constexpr int DEVICES_LOG_DEBUG = 3;
