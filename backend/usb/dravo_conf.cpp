#include "dravo_conf.h"

#include "dravo_log.h"
#include "config_file.h"
#include "dravo_paths.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kConfigLineSize = 4096;
constexpr std::size_t kMaxDirectoryLength = 4083;
constexpr std::size_t kIdTokenLength = 6;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A folder from the environment, usable only when 1 to 4083 characters long.
bool ConfigPathFromEnvironment(const char* variable, std::string* path) {
    const char* dir = std::getenv(variable);
    if (!dir) return false;
    const std::size_t length = std::strlen(dir);
    if (length < 1 || length > kMaxDirectoryLength) return false;
    *path = dir;
    if (path->back() != '/') *path += '/';
    *path += "dravo.conf";
    return true;
}

// Opens the first of the places that holds a readable dravo.conf. A place
// whose dravo.conf is a FIFO, a device, a link or too large counts as
// missing (logged), so the search goes on to the next place.
std::unique_ptr<configfile::ConfigFile> OpenConfigFile() {
    static const char kFunction[] = "OpenConfigFile";
    auto open = [](const std::string& path) {
        auto file = std::make_unique<configfile::ConfigFile>(path.c_str());
        if (file->state() == configfile::ConfigFileState::kRefused) {
            WriteLogF(LOG_ERROR, kFunction, "%s ignored: %s", path.c_str(), file->reason().c_str());
        }
        return *file ? std::move(file) : nullptr;
    };
    std::string path;
    if (ConfigPathFromEnvironment("DRAVO_CONFIG_DIR", &path)) {
        WriteLogF(LOG_DEBUG, kFunction, "try to open:%s", path.c_str());
        if (auto file = open(path)) return file;
    } else {
        WriteLog(LOG_DEBUG, kFunction, "VANDRLEL_CONFIG_DIR is NULL");
    }
    if (ConfigPathFromEnvironment("PWD", &path)) {
        WriteLog(LOG_DEBUG, kFunction, "try to open current directory's configuration file");
        if (auto file = open(path)) return file;
    } else {
        WriteLog(LOG_DEBUG, kFunction, "CURRENT_FILE_ENV is NULL");
    }
    static const char* const kFixed[][2] = {
        {DRAVO_SANE_CONFIG_DIR "/dravo.conf", "try to open /etc/ configuration file"},
        {"/usr/local/etc/sane.d/dravo.conf", "try to open /usr/local/ configuration file"},
        {DRAVO_ETC_DIR "/dravo.conf", "try to open /opt/dravo/etc/ configuration file"},
    };
    for (const auto& fixed : kFixed) {
        WriteLog(LOG_DEBUG, kFunction, fixed[1]);
        if (auto file = open(fixed[0])) return file;
    }
    WriteLog(LOG_ERROR, kFunction, "open configure file failed");
    return nullptr;
}

}  // namespace

std::vector<std::string> ConfigFileCandidates() {
    std::vector<std::string> candidates;
    std::string path;
    if (ConfigPathFromEnvironment("DRAVO_CONFIG_DIR", &path)) candidates.push_back(path);
    if (ConfigPathFromEnvironment("PWD", &path)) candidates.push_back(path);
    candidates.push_back(DRAVO_SANE_CONFIG_DIR "/dravo.conf");
    candidates.push_back("/usr/local/etc/sane.d/dravo.conf");
    candidates.push_back(DRAVO_ETC_DIR "/dravo.conf");
    return candidates;
}

char* ReadConfigFile(int size, FILE* file, char* line, int* kind) {
    if (!file || !line || size < 2) return nullptr;
    if (!std::fgets(line, size, file)) {
        if (std::ferror(file)) {
            WriteLog(LOG_ERROR, "ReadConfigFile", "read configure file failed");
        } else {
            WriteLog(LOG_DEBUG, "ReadConfigFile", "read configure file EOF");
        }
        return nullptr;
    }
    char* start = line;
    while (*start && IsBlank(*start)) ++start;
    std::size_t length = std::strlen(start);
    while (length > 0 && IsBlank(start[length - 1])) start[--length] = '\0';
    std::memmove(line, start, length + 1);
    if (kind) *kind = CONFIG_LINE_OTHER;
    if (std::strncmp(line, "usb", 3) == 0 && IsBlank(line[3])) {
        char* rest = line + 3;
        while (*rest && IsBlank(*rest)) ++rest;
        std::memmove(line, rest, std::strlen(rest) + 1);
        if (kind) *kind = CONFIG_LINE_USB;
    }
    return line;
}

bool GetUsbID(std::string* vendor, std::string* product, const char* line) {
    if (!vendor || !product || !line) return false;
    const char* p = line;
    auto nextToken = [&p]() {
        while (*p && IsBlank(*p)) ++p;
        const char* begin = p;
        while (*p && !IsBlank(*p)) ++p;
        return std::string(begin, p);
    };
    *vendor = nextToken();
    if (vendor->size() != kIdTokenLength) {
        WriteLog(LOG_ERROR, "GetUsbID", "get Vendor id failed");
        return false;
    }
    *product = nextToken();
    if (product->size() != kIdTokenLength) {
        WriteLog(LOG_ERROR, "GetUsbID", "get Product id failed");
        return false;
    }
    return true;
}

int SaveConfigFile(std::vector<qor_cfg_info>* list) {
    if (!list) return 4;
    const std::unique_ptr<configfile::ConfigFile> file = OpenConfigFile();
    if (!file) return 4;
    char line[kConfigLineSize];
    int kind = CONFIG_LINE_OTHER;
    while (ReadConfigFile(sizeof line, file->get(), line, &kind)) {
        if (kind != CONFIG_LINE_USB) continue;
        std::string vendor;
        std::string product;
        if (!GetUsbID(&vendor, &product, line)) continue;
        list->push_back({static_cast<int>(std::strtol(vendor.c_str(), nullptr, 0)),
                         static_cast<int>(std::strtol(product.c_str(), nullptr, 0))});
    }
    return 0;
}
