// Placeholder: logging off until the real log is merged.
#include "dravo_log.h"

void WriteLog(int, const char*, const char*) {}

int GetLogLevel() { return 0; }
