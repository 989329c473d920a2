// The backend's text log.
#pragma once

void WriteLog(int level, const char* func, const char* msg);
int GetLogLevel();
