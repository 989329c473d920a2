// How the settings library reaches the tool device-access library: it opens
// libwendlwatch in initlibrary and looks each wendlwc_* function up by name
// right before calling it, so that a missing function sends the caller down
// its failure path instead of into a call.
#pragma once

#include "wendlwatch_exports.h"

namespace korb {

// The function of that name in the open libwendlwatch; null when no library
// is open or the name is missing (or hidden by a test).
void* LookupWendl(const char* name);

// The library handle opened from the configured path (lazy binding, local
// scope); null when it cannot be opened.
void* OpenWendlLibrary();
void CloseWendlLibrary(void* handle);

// Pauses of the write-back and the restore (microseconds).
void SleepMicroseconds(unsigned microseconds);

// Test seams: another library in place of the installed one (null restores
// the installed path), names treated as missing, and recorded sleeps.
void SetWendlLibraryPathForTesting(const char* path);
void HideWendlNameForTesting(const char* name);
void ClearHiddenWendlNamesForTesting();
using SleepFunction = void (*)(unsigned microseconds);
void SetSleepForTesting(SleepFunction sleep);

}  // namespace korb

// Looks up a wendlwc_* function with its declared type: KORB_WENDL(wendlwc_GetEEPROM).
#define KORB_WENDL(function) reinterpret_cast<decltype(&function)>(::korb::LookupWendl(#function))
