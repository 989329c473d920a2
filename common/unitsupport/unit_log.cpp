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

int g_iI3LogMode = 0;
std::string g_szI3LogPath;   // log folder with its trailing '/', or empty
std::string g_logFileName = "I3ipBinarization.log";
std::string g_etcFolder = DRAVO_ETC_DIR;
std::string g_logFolder = DRAVO_LOG_DIR;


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
    std::string ini = g_etcFolder + "/" + (iniFileName ? iniFileName : "");
    g_logFileName = logFileName ? logFileName : "";
    g_iI3LogMode = GetPrivateProfileInt("COMMON", "LogMode", 0, ini.c_str());
    g_szI3LogPath = g_iI3LogMode != 0 ? g_logFolder + "/" : std::string();
}

int I3Log(int level, const char* format, ...) {
    if (g_iI3LogMode != 1) return 1;
    FILE* f = OpenLogFile(g_szI3LogPath + g_logFileName);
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

const char* I3LogFolder() { return g_szI3LogPath.c_str(); }

void SetUnitFoldersForTesting(const char* etcFolder, const char* logFolder) {
    g_etcFolder = etcFolder ? etcFolder : DRAVO_ETC_DIR;
    g_logFolder = logFolder ? logFolder : DRAVO_LOG_DIR;
}

}  // namespace unitsupport
