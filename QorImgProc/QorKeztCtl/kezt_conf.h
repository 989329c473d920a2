// kezt.conf: lines of a name and a decimal integer. The dispatcher rereads
// its two debug switches on every call.
#pragma once

#include <string>

namespace keztctl {

// The first pair whose name equals key ignoring case gives its integer (an
// unreadable number counts 0); a missing file or key gives the default.
int CrpprGetPrivateProfileInt(const char* key, int defaultValue, const std::string& path);

// Switches of the current dispatch, read by the analysis modules too.
extern bool g_bLogSaveBitmap;
extern bool g_bLogProc;

// Sets both switches from kezt.conf ("SaveBitmap", "ProcLog"; default 0).
void ReadKeztConfSwitches();

}  // namespace keztctl
