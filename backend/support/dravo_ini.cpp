/*
 * Reads key=value files by scanning them from the top on every lookup and taking the first line
 * whose key matches, whatever section it stands in. The integer reader is built on the string
 * reader, which splits each line in place and copies the value out bounded.
 */
#include "dravo_ini.h"

#include "config_file.h"
#include "dravo_log.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace backend {
namespace {

constexpr int kMaxLineLength = 254;

void CopyBounded(char* out, std::size_t size, const char* text) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

}  // namespace

// Cuts the tail in place and returns a pointer into the same buffer, past any leading space, so
// the result lives only as long as that buffer.
char* TrimSpaceBothEnds(char* s) {
    if (!s || !*s) return s;
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    char* end = s + std::strlen(s);
    while (end > s && std::isspace(static_cast<unsigned char>(end[-1]))) *--end = '\0';
    return s;
}

bool GetKeyAndValue(char* line, char separator, char** key, char** value) {
    if (!line || !*line) return false;
    char* first = std::strchr(line, separator);
    // Exactly one separator is accepted: "a=b=c" is rejected, and the line is still unmodified at
    // that point.
    if (!first || std::strchr(first + 1, separator)) return false;
    *first = '\0';
    *key = TrimSpaceBothEnds(line);
    *value = TrimSpaceBothEnds(first + 1);
    return true;
}

int GetPrivateProfileString(const char* /*section*/, const char* key, const char* defaultValue,
                            char* out, std::size_t size, const char* file) {
    const configfile::ConfigFile config(file);
    if (!config) {
        if (config.state() == configfile::ConfigFileState::kRefused) {
            WriteLogF(LOG_ERROR, "GetPrivateProfileString", "%s ignored: %s", file, config.reason().c_str());
        }
        CopyBounded(out, size, defaultValue);
        return -1;
    }
    char line[kMaxLineLength + 1];
    while (std::fgets(line, sizeof line, config.get())) {
        char* name = nullptr;
        char* value = nullptr;
        if (!GetKeyAndValue(line, '=', &name, &value)) continue;
        if (key && std::strcmp(name, key) == 0) {
            CopyBounded(out, size, value);
            break;
        }
    }
    return 0;
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    // Zeroed because a file without the key leaves the buffer untouched and still returns 0; the
    // empty string then selects the default.
    char value[255] = {};
    if (GetPrivateProfileString(section, key, "", value, sizeof value, file) == -1) {
        return defaultValue;
    }
    if (value[0] == '\0') return defaultValue;
    return std::atoi(value);
}

}  // namespace backend
