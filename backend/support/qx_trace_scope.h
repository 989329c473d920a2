// Logs "start" on entry and "end" on exit of a function.
#pragma once

#include "dravo_log.h"

class QxTraceScope {
public:
    QxTraceScope(const char* function, int level = LOG_TRACE) : m_function(function), m_level(level) {
        WriteLog(m_level, m_function, "start");
    }
    ~QxTraceScope() { WriteLog(m_level, m_function, "end"); }
    QxTraceScope(const QxTraceScope&) = delete;
    QxTraceScope& operator=(const QxTraceScope&) = delete;

private:
    const char* m_function;
    int m_level;
};
