// The backend's ini readers (dravo.ini, simple-scan.conf, the tone presets):
// the shared section-blind reader with lines read through 255 bytes.
#pragma once

#include <cstddef>

#include "inifile/ini_reader.h"

namespace backend {

constexpr std::size_t kIniLineBuffer = 255;

using inifile::GetKeyAndValue;
using inifile::TrimSpaceBothEnds;

// Sections are ignored; see inifile::GetPrivateProfileString.
inline int GetPrivateProfileString(const char* /*section*/, const char* key, const char* defaultValue,
                                   char* out, std::size_t size, const char* file) {
  return inifile::GetPrivateProfileString(key, defaultValue, out, size, file, kIniLineBuffer);
}

// The value as a decimal integer; the default when the file cannot be opened
// or the value is empty; 0 for text that is not a number.
inline int GetPrivateProfileInt(const char* /*section*/, const char* key, int defaultValue, const char* file) {
  return inifile::GetPrivateProfileInt(key, defaultValue, file, kIniLineBuffer);
}

// Pairs of a word and a decimal integer separated by white space ("word 12"
// per line): the integer of the first word equal to `key` ignoring case. The
// default when the file cannot be opened (a FIFO, device, link or huge file
// counts as missing), no word matches, or a pair before the match does not
// read as a word and an integer.
int DevimgGetPrivateProfileInt(const char* key, int defaultValue, const char* file);

}  // namespace backend
