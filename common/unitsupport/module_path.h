// Where the code runs from, and a checked fopen.
#pragma once

#include <cstddef>
#include <cstdio>

namespace unitsupport {

// Writes the folder of the shared object that holds this code (its loaded
// path up to, not including, the last '/') into `directory`. -1 when the
// address cannot be resolved, the path holds no '/', or the folder does not
// fit in `size` bytes (a path is never cut).
int getModulePath(const char* name, char* directory, std::size_t size);

// Copies the current working directory into `destination` and returns its
// length; a directory of 80 characters or more, or one that does not fit in
// `size`, gives the empty string.
int GetModuleFileName(void* module, char* destination, std::size_t size);

// 0 with the opened file in *file; -1 (and *file null) when an argument is
// null or the file cannot be opened.
int fopen_s(FILE** file, const char* path, const char* mode);

}  // namespace unitsupport
