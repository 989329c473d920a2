/*
 * Looks up one key in an ini file and hands back its value as text or as an integer. Each call
 * opens the file afresh and keeps nothing afterwards. GetPrivateProfileString reads line by line,
 * lets GetKeyAndValue split and trim each one inside the line buffer, and copies out the first
 * match. GetPrivateProfileInt runs the same lookup and converts the text.
 */
#include "ini_reader.h"

#include "config_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace inifile {
namespace {

// A null text counts as empty and a longer one is cut to size - 1 characters; without room for the
// terminator nothing is written.
void CopyBounded(char* out, std::size_t size, const char* text) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%s", text ? text : "");
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

char* TrimSpaceBothEnds(char* s) {
  if (!s || !*s) return s;
  while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
  // For a text of blanks only, s already stands on the terminator, so end equals s and the loop
  // below does nothing.
  char* end = s + std::strlen(s);
  while (end > s && std::isspace(static_cast<unsigned char>(end[-1]))) *--end = '\0';
  return s;
}

bool GetKeyAndValue(char* line, char separator, char** key, char** value) {
  if (!line || !*line) return false;
  char* first = std::strchr(line, separator);
  // Checked before anything is written, so a refused line such as "a=b=c" stays intact. On success
  // both results point into the line and last only as long as its content.
  if (!first || std::strchr(first + 1, separator)) return false;
  *first = '\0';
  *key = TrimSpaceBothEnds(line);
  *value = TrimSpaceBothEnds(first + 1);
  return true;
}

int GetPrivateProfileString(const char* key, const char* defaultValue, char* out, std::size_t size,
                            const char* file, std::size_t lineBuffer) {
  // A FIFO, device, link or huge file in place of the ini counts as missing.
  configfile::ConfigFileState state = configfile::ConfigFileState::kMissing;
  std::string reason;
  std::unique_ptr<FILE, FileCloser> f(configfile::OpenConfigStream(file, &state, &reason));
  if (state == configfile::ConfigFileState::kRefused) configfile::ReportRefusedOnce("ini", file, reason);
  if (!f) {
    CopyBounded(out, size, defaultValue);
    return -1;
  }
  // Below 2 there is room for the terminator only, and fgets could never advance through the file.
  if (lineBuffer < 2) return 0;
  std::unique_ptr<char[]> line(new char[lineBuffer]);
  while (std::fgets(line.get(), static_cast<int>(lineBuffer), f.get())) {
    char* name = nullptr;
    char* value = nullptr;
    if (!GetKeyAndValue(line.get(), '=', &name, &value)) continue;
    if (key && std::strcmp(name, key) == 0) {
      CopyBounded(out, size, value);
      break;
    }
  }
  return 0;
}

int GetPrivateProfileInt(const char* key, int defaultValue, const char* file, std::size_t lineBuffer) {
  // Zero-filled because the lookup leaves the buffer alone when no line matches; the value then
  // reads as empty and the default is returned.
  std::unique_ptr<char[]> value(new char[lineBuffer + 1]());
  if (GetPrivateProfileString(key, "", value.get(), lineBuffer + 1, file, lineBuffer) == -1) {
    return defaultValue;
  }
  if (value[0] == '\0') return defaultValue;
  // Base 10 is fixed, so "010" gives 10 and "0x1F" gives 0.
  return static_cast<int>(std::strtol(value.get(), nullptr, 10));
}

}  // namespace inifile
