// A section-blind ini reader: lines of a key, '=' and a value. Sections,
// comments and quotes have no meaning; a line counts only when it holds
// exactly one '='; the first line of a key wins. Lines are read through a
// buffer of `lineBuffer` bytes, so a longer line is read in pieces of
// lineBuffer - 1 characters, each piece taken as a line of its own.
#pragma once

#include <cstddef>

namespace inifile {

// Returns `s` advanced past leading white space, trailing white space cut in
// place; a null or empty text comes back unchanged.
char* TrimSpaceBothEnds(char* s);

// Splits `line` at the only `separator`, both halves trimmed; false when it
// is absent or repeated, or the line is null or empty.
bool GetKeyAndValue(char* line, char separator, char** key, char** value);

// Copies the value of the first line whose key equals `key` (case-sensitive)
// into `out` (bounded by `size`, always terminated). Returns -1 and copies the
// default when the file cannot be opened; 0 otherwise. With no matching line
// `out` is left as it was.
int GetPrivateProfileString(const char* key, const char* defaultValue, char* out, std::size_t size,
                            const char* file, std::size_t lineBuffer);

// The value as a decimal integer (leading blanks and a sign accepted, the
// conversion stops at the first non-digit, no digits give 0); the default when
// the file cannot be opened or the value is empty.
int GetPrivateProfileInt(const char* key, int defaultValue, const char* file, std::size_t lineBuffer);

}  // namespace inifile
