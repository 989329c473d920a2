/*
 * Finds a dravo.conf and turns its usb lines into pairs of numbers. OpenConfigFile tries the
 * candidates in order and gives the first stream that opens, which the caller must close.
 * ReadUsbIds then pulls lines through ReadConfigLine, which trims and classifies them in the
 * caller's buffer, and passes the usb ones to SplitUsbIds. A bad line is reported and skipped, so
 * it does not end the reading.
 */
#include "dravoconf/dravo_conf_file.h"

#include "config_file.h"
#include "dravo_paths.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace dravoconf {
namespace {

constexpr std::size_t kMaxDirectoryLength = 4083;
constexpr std::size_t kIdTokenLength = 6;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// "/etc" and "/etc/" both give "/etc/dravo.conf". On false the path is left as it was.
bool PathFromVariable(const char* variable, std::string* path) {
    const char* dir = std::getenv(variable);
    if (!dir) return false;
    const std::size_t length = std::strlen(dir);
    if (length < 1 || length > kMaxDirectoryLength) return false;
    *path = dir;
    if (path->back() != '/') *path += '/';
    *path += "dravo.conf";
    return true;
}

}  // namespace

std::vector<Candidate> ConfigFileCandidates() {
    std::vector<Candidate> candidates;
    std::string path;
    if (PathFromVariable("DRAVO_CONFIG_DIR", &path)) candidates.push_back({Place::kConfigDirVariable, path});
    if (PathFromVariable("PWD", &path)) candidates.push_back({Place::kWorkingDirVariable, path});
    candidates.push_back({Place::kFixed, DRAVO_SANE_CONFIG_DIR "/dravo.conf"});
    candidates.push_back({Place::kFixed, "/usr/local/etc/sane.d/dravo.conf"});
    candidates.push_back({Place::kFixed, DRAVO_ETC_DIR "/dravo.conf"});
    return candidates;
}

FILE* OpenCandidate(const std::string& path, void (*onRefused)(const char* path, const char* reason)) {
    configfile::ConfigFileState state = configfile::ConfigFileState::kMissing;
    std::string reason;
    FILE* file = configfile::OpenConfigStream(path.c_str(), &state, &reason);
    // A missing file is passed over in silence; only a refused one is reported.
    if (state == configfile::ConfigFileState::kRefused && onRefused) onRefused(path.c_str(), reason.c_str());
    return file;
}

FILE* OpenConfigFile(void (*onRefused)(const char* path, const char* reason)) {
    for (const Candidate& candidate : ConfigFileCandidates()) {
        // The first stream ends the search even if its file is empty or has no usb line: files are
        // not merged.
        if (FILE* file = OpenCandidate(candidate.path, onRefused)) return file;
    }
    return nullptr;
}

char* ReadConfigLine(int size, FILE* file, char* line, int* kind) {
    if (!file || !line || size < 2) return nullptr;
    // A line longer than size - 1 characters comes in pieces, each returned by its own call as if
    // it were a line.
    if (!std::fgets(line, size, file)) return nullptr;
    char* start = line;
    while (*start && IsBlank(*start)) ++start;
    std::size_t length = std::strlen(start);
    while (length > 0 && IsBlank(start[length - 1])) start[--length] = '\0';
    // The ranges overlap, hence memmove; the extra byte carries the terminator. A blank line
    // becomes an empty string and not null, so callers' loops go on.
    std::memmove(line, start, length + 1);
    if (kind) *kind = kLineOther;
    // "usb" alone stays kLineOther, since line[3] is then the terminator. "usb  0xDA70 0x1000"
    // becomes "0xDA70 0x1000".
    if (std::strncmp(line, "usb", 3) == 0 && IsBlank(line[3])) {
        char* rest = line + 3;
        while (*rest && IsBlank(*rest)) ++rest;
        std::memmove(line, rest, std::strlen(rest) + 1);
        if (kind) *kind = kLineUsb;
    }
    return line;
}

UsbIdResult SplitUsbIds(const char* line, std::string* vendor, std::string* product) {
    if (!line || !vendor || !product) return UsbIdResult::kBadVendor;
    const char* p = line;
    // Moves p along, so the second call starts where the first token ended.
    auto nextToken = [&p]() {
        while (*p && IsBlank(*p)) ++p;
        const char* begin = p;
        while (*p && !IsBlank(*p)) ++p;
        return std::string(begin, p);
    };
    *vendor = nextToken();
    // Only the length is checked here, not the digits; text after the second token is ignored.
    if (vendor->size() != kIdTokenLength) return UsbIdResult::kBadVendor;
    *product = nextToken();
    if (product->size() != kIdTokenLength) return UsbIdResult::kBadProduct;
    return UsbIdResult::kOk;
}

std::vector<UsbId> ReadUsbIds(FILE* file, void (*onBadLine)(UsbIdResult)) {
    std::vector<UsbId> ids;
    char line[kConfigLineSize];
    int kind = kLineOther;
    while (ReadConfigLine(sizeof line, file, line, &kind)) {
        if (kind != kLineUsb) continue;
        std::string vendor;
        std::string product;
        const UsbIdResult result = SplitUsbIds(line, &vendor, &product);
        if (result != UsbIdResult::kOk) {
            if (onBadLine) onBadLine(result);
            continue;
        }
        // Base 0 follows the prefix: "0xDA70" gives 55920 and "0x1000" gives 4096.
        ids.push_back({static_cast<int>(std::strtol(vendor.c_str(), nullptr, 0)),
                       static_cast<int>(std::strtol(product.c_str(), nullptr, 0))});
    }
    return ids;
}

}  // namespace dravoconf
