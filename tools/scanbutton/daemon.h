// The daemon's frame: start-up, the environment handed to the applications
// it starts, and the clean-up.
#pragma once

constexpr int kSubProcEnvEntries = 256;
// "NAME=value" for each of DISPLAY, LANG, PATH, HOME, SANE_DEBUG_DLL and
// DRAVO_DEBUG that the daemon's own environment sets, in that order; null
// terminated. The whole environment of every started application.
extern char* g_caSubProcEnv[kSubProcEnvEntries];

void InitSubProcessEnviron();
void FreeSubProcessEnviron();

// Where the clean-up's message about a deleted table goes (the system log).
using SystemLogFunction = void (*)(const char* message);
extern SystemLogFunction g_systemLog;
void WriteSystemLog(const char* message);

// Clean-up after the threads have ended: device names, the table (with the
// system-log message when it was deleted), the USB library, the
// environment.
void CleanUpDaemon();

// The whole daemon: tables, tool search, table attachment, environment,
// threads, clean-up. Always 0.
int RunScanButtonDaemon();
