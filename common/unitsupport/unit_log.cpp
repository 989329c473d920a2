#include "unit_log.h"

#include "dravo_paths.h"
#include "unit_ini.h"
#include "unit_time.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace unitsupport {
namespace {

// Plain character arrays, constant-initialised: a unit's load-time
// constructor starts the log before any dynamic initialiser of this file
// could have run.
constexpr std::size_t kPathSize = 4096;
int g_iI3LogMode = 0;
char g_szI3LogPath[kPathSize] = "";  // log folder with its trailing '/', or empty
char g_logFileName[kPathSize] = "I3ipBinarization.log";
char g_etcFolder[kPathSize] = DRAVO_ETC_DIR;
char g_logFolder[kPathSize] = DRAVO_LOG_DIR;

// Copies text into a fixed field, cut to fit.
void Store(char (&field)[kPathSize], const char* text) {
    std::snprintf(field, sizeof field, "%s", text ? text : "");
}

// Appends to the log without following a link planted in the log folder.
FILE* OpenLogFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "a");
    if (!f) close(fd);
    return f;
}

}  // namespace

void I3LogInit() { I3LogInitFor("I3ipBinarization.ini", "I3ipBinarization.log"); }

void I3LogInitFor(const char* iniFileName, const char* logFileName) {
    const std::string ini = std::string(g_etcFolder) + "/" + (iniFileName ? iniFileName : "");
    Store(g_logFileName, logFileName);
    g_iI3LogMode = GetPrivateProfileInt("COMMON", "LogMode", 0, ini.c_str());
    Store(g_szI3LogPath, g_iI3LogMode != 0 ? (std::string(g_logFolder) + "/").c_str() : "");
}

int I3Log(int level, const char* format, ...) {
    if (g_iI3LogMode != 1) return 1;
    FILE* f = OpenLogFile(std::string(g_szI3LogPath) + g_logFileName);
    if (!f) return -1;

    char message[kI3LogMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    char stamp[kLocaleTimeSize];
    getLocaleTime(stamp);

    std::fprintf(f, "%s, 0x%04X, 0x%02X, %s\n", stamp, static_cast<unsigned>(getpid()),
                 static_cast<unsigned>(level), message);
    return std::fclose(f);
}

int I3LogMode() { return g_iI3LogMode; }

const char* I3LogFolder() { return g_szI3LogPath; }

void SetUnitFoldersForTesting(const char* etcFolder, const char* logFolder) {
    Store(g_etcFolder, etcFolder ? etcFolder : DRAVO_ETC_DIR);
    Store(g_logFolder, logFolder ? logFolder : DRAVO_LOG_DIR);
}

}  // namespace unitsupport
