// One daemon at a time: the pid file, the liveness test of pid texts, and
// the search for the ps and grep commands (kept for their messages; the
// liveness test itself reads /proc and runs nothing).
#pragma once

#include <string>

// The daemon's own pid as decimal text, written once at start-up.
extern char g_szCurrentPid[256];
extern char g_caPsPath[256];
extern char g_caGrepPath[256];

// The pid of g_szCurrentPid as a number (0 before start-up).
int CurrentPid();
// Writes the own pid into g_szCurrentPid.
void SetCurrentPid();

// The pid file: "<run folder>/dravoscanbutton.pid".
const std::string& PidFilePath();
// Its presence is the daemon's run condition.
bool PidFileExists();

// 1 when the pid text (two characters or more, digits only) names a running
// process, else 0.
int CheckPidIsRunnable(const char* pidText);

// 1 when this instance may run; the pid file then holds its pid. 0 when
// another daemon runs ("dravoscanbutton is already running" on standard
// output), or the pid file cannot be read, replaced or created, or a link
// stands at its place.
int CheckIsRunnable();

// 1 when both ps and grep were found as executables in the first folder or
// else the second; prints "system command '<name>' is not found" for each
// missing one, ps first.
int InitSystemToolPath(const char* firstFolder = "/usr/bin", const char* secondFolder = "/bin");
