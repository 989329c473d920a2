/*
 * Formats log lines into a fixed buffer and passes them to an atomically swappable sink, which is
 * never null because null is replaced by WriteLog.
 */
#include "devices_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "dravo_log.h"

namespace {

std::atomic<DevicesLogSink> g_sink{&WriteLog};

}  // namespace

DevicesLogSink SetDevicesLogSink(DevicesLogSink sink) {
    return g_sink.exchange(sink ? sink : &WriteLog);
}

void DevicesLog(int level, const char* func, const char* format, ...) {
    char message[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    g_sink.load()(level, func, message);
}
