#include "single_instance.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "dravo_paths.h"
#include "exclusive/exclusive_access.h"

char g_szCurrentPid[256];
char g_caPsPath[256];
char g_caGrepPath[256];

namespace {

constexpr char kProgramName[] = "dravoscanbutton";

// The process under `pid` is a scan-button daemon other than this one: a
// pid reused by an unrelated process does not count.
bool IsOtherDaemon(int pid) {
    if (pid == CurrentPid() || !exclusive::IsProcessRunning(pid)) return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == kProgramName;
}

// The first line of the pid file, at most 255 characters; false when it
// cannot be opened (a link at its place included).
bool ReadPidFile(std::string* text) {
    const int fd = open(PidFilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[256] = {};
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n < 0) return false;
    text->assign(buffer, static_cast<std::size_t>(n));
    const std::size_t end = text->find('\n');
    if (end != std::string::npos) text->resize(end);
    return true;
}

// Creates the pid file afresh (never through a link) and writes the pid.
bool CreatePidFile() {
    const int fd = open(PidFilePath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::size_t length = std::strlen(g_szCurrentPid);
    const bool written = write(fd, g_szCurrentPid, length) == static_cast<ssize_t>(length);
    close(fd);
    return written;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FindExecutable(const char* first, const char* second, const char* name, char* path) {
    for (const char* folder : {first, second}) {
        char candidate[256];
        std::snprintf(candidate, sizeof candidate, "%s/%s", folder, name);
        struct stat st;
        if (stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && access(candidate, X_OK) == 0) {
            std::snprintf(path, 256, "%s", candidate);
            return true;
        }
    }
    return false;
}

}  // namespace

int CurrentPid() { return exclusive::ParsePid(g_szCurrentPid, exclusive::kPidSize); }

void SetCurrentPid() { std::snprintf(g_szCurrentPid, sizeof g_szCurrentPid, "%d", static_cast<int>(getpid())); }

const std::string& PidFilePath() {
    static const std::string path = std::string(DRAVO_RUN_DIR) + "/dravoscanbutton.pid";
    return path;
}

bool PidFileExists() {
    struct stat st;
    return lstat(PidFilePath().c_str(), &st) == 0;
}

int CheckPidIsRunnable(const char* pidText) {
    if (!pidText || std::strlen(pidText) < 2) return 0;
    const int pid = exclusive::ParsePid(pidText, exclusive::kPidSize);
    return pid != 0 && exclusive::IsProcessRunning(pid) ? 1 : 0;
}

int CheckIsRunnable() {
    if (CreatePidFile()) return 1;
    if (errno != EEXIST || IsLink(PidFilePath())) return 0;
    std::string text;
    if (!ReadPidFile(&text)) return 0;
    const int pid = text.size() >= 2 ? exclusive::ParsePid(text.c_str(), exclusive::kPidSize) : 0;
    if (pid != 0 && IsOtherDaemon(pid)) {
        std::printf("dravoscanbutton is already running\n");
        std::fflush(stdout);
        return 0;
    }
    // A stale file: replaced, and created again exclusively so that a link
    // slipped in meanwhile is never followed.
    if (unlink(PidFilePath().c_str()) != 0) return 0;
    return CreatePidFile() ? 1 : 0;
}

int InitSystemToolPath(const char* firstFolder, const char* secondFolder) {
    const bool ps = FindExecutable(firstFolder, secondFolder, "ps", g_caPsPath);
    const bool grep = FindExecutable(firstFolder, secondFolder, "grep", g_caGrepPath);
    if (!ps) std::printf("system command 'ps' is not found\n");
    if (!grep) std::printf("system command 'grep' is not found\n");
    std::fflush(stdout);
    return ps && grep ? 1 : 0;
}
