// The backend's ini readers (dravo.ini, simple-scan.conf, the tone presets).
// Sections are ignored; a line counts only with exactly one '='.
#pragma once

#include <cstddef>

namespace backend {

// Copies the value of the first line whose key equals `key` (case-sensitive)
// into `out` (bounded by `size`, always terminated). Returns -1 and copies the
// default when the file cannot be opened; 0 otherwise. With no matching line
// `out` is left as it was.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* out, std::size_t size, const char* file);

// The value as a decimal integer; the default when the file cannot be opened
// or the value is empty; 0 for text that is not a number.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// Returns `s` advanced past leading white space, trailing white space cut.
char* TrimSpaceBothEnds(char* s);
// Splits `line` at the only `separator`; false when it is absent or repeated.
bool GetKeyAndValue(char* line, char separator, char** key, char** value);

}  // namespace backend
