#include "unit_ini.h"

#include "config_file.h"
#include "unit_strings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace unitsupport {
namespace {

// One read takes at most 254 characters; a longer line goes on as the next.
constexpr int kReadSize = 255;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads the next line, stripped of leading and trailing white space.
bool NextLine(FILE* f, char (&line)[kReadSize]) {
    if (!std::fgets(line, kReadSize, f)) return false;
    rmtrail(line);
    rmlead(line);
    return true;
}

bool IsComment(const char* line) { return line[0] == ';'; }

bool IsHeader(const char* line) {
    std::size_t n = std::strlen(line);
    return n >= 2 && line[0] == '[' && line[n - 1] == ']';
}

// The name between the brackets of a header line, unchanged.
bool HeaderNameIs(const char* line, const char* name) {
    std::size_t n = std::strlen(line);
    std::size_t nameLength = std::strlen(name);
    return n - 2 == nameLength && std::strncmp(line + 1, name, nameLength) == 0;
}

// Splits an entry line in place: the key loses trailing white space, the value
// is stripped and loses one pair of quotes. Null value when there is no '='.
void SplitEntry(char* line, char** value) {
    char* equals = std::strchr(line, '=');
    *value = nullptr;
    if (equals) {
        *equals = '\0';
        *value = equals + 1;
        rmtrail(*value);
        rmlead(*value);
        rmquotes(*value);
    }
    rmtrail(line);
}

unsigned long CopyCut(char* buffer, unsigned long size, const char* text) {
    std::size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<unsigned long>(n);
}

unsigned long CopyDefault(char* buffer, unsigned long size, const char* defaultValue) {
    if (!defaultValue) return 0;
    CopyCut(buffer, size, defaultValue);
    rmtrail(buffer);
    rmlead(buffer);
    rmquotes(buffer);
    return static_cast<unsigned long>(std::strlen(buffer));
}

// Appends a terminated name to a list that ends with an empty name; names
// that no longer fit are left out.
void AppendName(char* buffer, unsigned long size, unsigned long* used, const char* name) {
    std::size_t n = std::strlen(name);
    if (*used + n + 2 > size) return;
    std::memcpy(buffer + *used, name, n + 1);
    *used += static_cast<unsigned long>(n + 1);
    buffer[*used] = '\0';
}

unsigned long ListSectionNames(FILE* f, char* buffer, unsigned long size) {
    char line[kReadSize];
    unsigned long used = 0;
    while (NextLine(f, line)) {
        if (!IsHeader(line)) continue;
        line[std::strlen(line) - 1] = '\0';
        AppendName(buffer, size, &used, line + 1);
    }
    return used;
}

// The next entry of `section`, split in place (*value null for a line
// without '='): false once the section or the file ends. *inSection starts
// false and is kept between calls.
bool NextSectionEntry(FILE* f, const char* section, bool* inSection, char (&line)[kReadSize], char** value) {
    while (NextLine(f, line)) {
        if (IsComment(line)) continue;
        if (!*inSection) {
            *inSection = IsHeader(line) && HeaderNameIs(line, section);
            continue;
        }
        if (line[0] == '[') return false;
        SplitEntry(line, value);
        return true;
    }
    return false;
}

unsigned long ListKeyNames(FILE* f, const char* section, char* buffer, unsigned long size) {
    char line[kReadSize];
    unsigned long used = 0;
    bool inSection = false;
    char* value = nullptr;
    while (NextSectionEntry(f, section, &inSection, line, &value))
        if (value) AppendName(buffer, size, &used, line);
    return used;
}

}  // namespace

unsigned long GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                      char* buffer, unsigned long size, const char* path) {
    if (!buffer || !path || size == 0) return 0;
    buffer[0] = '\0';
    // A FIFO, device or huge file in place of the ini counts as missing.
    configfile::ConfigFileState state = configfile::ConfigFileState::kMissing;
    std::string reason;
    File f(configfile::OpenConfigStream(path, &state, &reason));
    if (state == configfile::ConfigFileState::kRefused) configfile::ReportRefusedOnce("I3IP", path, reason);
    if (f && !section) return ListSectionNames(f.get(), buffer, size);
    if (f && !key) return ListKeyNames(f.get(), section, buffer, size);
    if (f) {
        char line[kReadSize];
        bool inSection = false;
        char* value = nullptr;
        while (NextSectionEntry(f.get(), section, &inSection, line, &value)) {
            if (std::strcmp(line, key) != 0) continue;
            if (!value) break;
            return CopyCut(buffer, size, value);
        }
    }
    return CopyDefault(buffer, size, defaultValue);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    char value[1024];
    if (GetPrivateProfileString(section, key, "0", value, sizeof value, path) == 0) return defaultValue;
    errno = 0;
    long number = std::strtol(value, nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

}  // namespace unitsupport
