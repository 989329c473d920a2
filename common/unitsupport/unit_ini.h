// The image units' ini reader. Its rules differ from the backend's reader:
// sections count, only the first section of a name is searched, values lose
// one pair of enclosing quotes, and a read takes at most 254 characters.
#pragma once

#include <cstddef>

namespace unitsupport {

// Copies the value of `key` in `section` of `path` into `buffer` (bounded by
// `size`, always terminated) and returns its length; otherwise the trimmed,
// unquoted default (or the empty string for a null default). A null section
// lists the section names, a null key the key names of the section, each
// name terminated and the list ending with an empty name.
unsigned long GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                      char* buffer, unsigned long size, const char* path);

// The leading decimal number of the value; `defaultValue` only when the value
// is present but empty (a missing file, section or key gives 0).
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path);

}  // namespace unitsupport
