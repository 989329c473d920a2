// The tool library's side of the exclusive-access table: slot names, the
// search for the ps and grep commands, and whether a named process runs.
#pragma once

#include <string>

namespace wendlwatch {

// The slot name of a device-list name: the four models whose names begin
// "NV-7704", "NV-7706", "NV-7794" or "NV-7106" lose their dashes (so the tool
// and the backend name one scanner alike); every name is cut to 63 characters.
std::string SlotName(const char* name);

// Looks for executable "ps" and "grep" in the two folders, the first folder
// first: 1 both found, -1 ps only, 0 grep only, -2 neither. The paths found
// are stored (at most 255 characters each).
int FindSystemTools(const char* firstFolder, const char* secondFolder, std::string* psPath, std::string* grepPath);

// Whether a process whose command name contains `name` runs, read from
// <procRoot>/<pid>/comm.
bool IsActive(const char* name, const char* procRoot = "/proc");

}  // namespace wendlwatch
