/*
 * Runs the configured scanning program for a button press. DoScan reads the first line of
 * dravoscanbutton.conf, splits it into words, lets CheckProgram hold the program against
 * cppAppList, and has RunApplication run it in a folder named after the time, waiting until it
 * ends. Afterwards the exit status goes to the log as text, and the folder is removed if empty or
 * its contents are made readable. The child gets the environment of g_caSubProcEnv, so
 * InitSubProcessEnviron has to run first.
 */
#include "scan_launch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "daemon.h"
#include "device_tables.h"
#include "dravo_paths.h"

TimeSource g_timeSource = [] { return std::time(nullptr); };

namespace {

constexpr char kConfFileName[] = "dravoscanbutton.conf";
constexpr int kMaxFolderDepth = 64;

// Uses lstat, so a link to a folder is no folder here, and CreateFolder then fails because mkdir
// finds the name taken.
bool IsFolder(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets `mode` on the entry `name` of the open folder `dirFd`, through a
// descriptor that never follows a link; false when it is no folder or file.
void SetMode(int dirFd, const char* name, bool folder) {
    // O_NONBLOCK keeps the open from hanging should the name be a pipe by now.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : 0);
    const int fd = openat(dirFd, name, flags);
    if (fd < 0) return;
    struct stat st;
    // Tests the opened object itself, as the name may stand for something else since the caller
    // looked it up.
    if (fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) fchmod(fd, folder ? 0755 : 0644);
    close(fd);
}

void ModifyBelow(int dirFd, int depth) {
    if (depth > kMaxFolderDepth) return;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and dirFd stays
    // open for the caller.
    const int own = dup(dirFd);
    if (own < 0) return;
    DIR* dir = fdopendir(own);
    if (!dir) {
        close(own);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
        if (S_ISDIR(st.st_mode)) {
            // Before going down: without the search permission that 0755 brings, the entries
            // inside could not be reached.
            SetMode(dirFd, entry->d_name, true);
            const int child = openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ModifyBelow(child, depth + 1);
                close(child);
            }
        } else if (S_ISREG(st.st_mode)) {
            SetMode(dirFd, entry->d_name, false);
        }
    }
    closedir(dir);
}

void WriteLogText(const char* text) {
    if (!CreateFolder(DRAVO_LOG_DIR)) return;
    const int fd = open(ScanbuttonLogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // The mode given to open is cut by the umask and ignored for an existing file; this sets it in
    // both cases.
    fchmod(fd, 0644);
    const std::size_t length = std::strlen(text);
    if (write(fd, text, length) != static_cast<ssize_t>(length)) {
        // Nothing more to do: the log keeps what it got.
    }
    close(fd);
}

void Report(const char* format, const char* program) {
    char message[kConfLineSize + 64];
    std::snprintf(message, sizeof message, format, program);
    std::fputs(message, stdout);
    std::fflush(stdout);
    WriteToolErrLog(message);
}

// In the child: no descriptor of the daemon beyond the standard three.
void CloseInheritedDescriptors() {
    if (close_range(3, ~0U, 0) == 0) return;
    const long limit = sysconf(_SC_OPEN_MAX);
    // Fallback when close_range fails: a limit of 1024 closes 3 to 1023, while an unknown or very
    // large one stops at 65535.
    for (int fd = 3; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd) close(fd);
}

// Starts the program and waits for it; the exit status, -1 when it ended by
// a signal, -2 when it could not be started.
int RunApplication(const std::vector<std::string>& words, const std::string& workingFolder) {
    // Built before the fork, because in a process with threads the child should not allocate
    // memory: another thread may have held the heap's lock.
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) {
        CloseInheritedDescriptors();
        // execve returns only on failure, so a bad folder or program ends as status 127. _exit
        // leaves the daemon's exit handlers and buffered output alone.
        if (chdir(workingFolder.c_str()) == 0) execve(argv[0], argv.data(), g_caSubProcEnv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

SYSTEM_TIME GetSystemTime() {
    const time_t now = g_timeSource();
    struct tm local {};
    localtime_r(&now, &local);
    return {local.tm_wday, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour, local.tm_min,         local.tm_sec};
}

// Reads only the first line, cut to kConfLineSize - 1 characters, which the buffer must have room
// for. Gives -1 when the file does not open and -2 when that line is empty.
int ReadScanButtonConfFile(const char* path, char* line) {
    FILE* file = std::fopen(path, "re");
    if (!file) return -1;
    line[0] = '\0';
    const bool read = std::fgets(line, kConfLineSize, file) != nullptr;
    std::fclose(file);
    if (!read || line[0] == '\0' || line[0] == '\n') return -2;
    return 0;
}

// Only spaces separate words; quotes and tabs are ordinary characters. At most kMaxArguments - 1
// words fit, leaving a place for the closing null of argv.
bool SplitCommandLine(const char* line, std::vector<std::string>* words) {
    words->clear();
    const char* p = line;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        if (words->size() + 1 >= kMaxArguments) return false;
        words->emplace_back(start, static_cast<std::size_t>(p - start));
    }
    // execve searches no PATH and CheckProgram wants a leading slash, so the bare name is
    // replaced.
    if (!words->empty() && (*words)[0] == "scanimage") (*words)[0] = "/usr/bin/scanimage";
    return true;
}

ProgramCheck CheckProgram(const char* program) {
    struct stat st;
    if (!program || program[0] != '/' || lstat(program, &st) != 0 || S_ISDIR(st.st_mode) ||
        access(program, X_OK) != 0) {
        return ProgramCheck::kNotFound;
    }
    for (char** entry = cppAppList; entry && *entry; ++entry) {
        if (std::strcmp(*entry, program) == 0) return ProgramCheck::kAccepted;
    }
    return ProgramCheck::kNotSupported;
}

// The folder and the name are joined without a separator, so folder has to end in a slash. A time
// of 9:05:07 ends the name in _090507.
std::string WorkingFolderName(const char* folder, const SYSTEM_TIME& time) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d", time.iYear, time.iMonth, time.iDay, time.iHour,
                  time.iMinute, time.iSecond);
    return std::string(folder) + name;
}

int CreateFolder(const char* path) {
    if (IsFolder(path)) return 1;
    return mkdir(path, 0755) == 0 ? 1 : 0;
}

// A folder that cannot be opened also counts as empty; the rmdir that follows in DoScan removes
// nothing but an empty folder.
int DirectoryIsNull(const char* path) {
    if (!path) return 1;
    DIR* dir = opendir(path);
    if (!dir) return 1;
    int empty = 1;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(dir);
    return empty;
}

void ModifyFilePermission(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    ModifyBelow(fd, 0);
    close(fd);
}

const char* getStrstatus(int status) {
    static const char* const kTexts[] = {"Operation completed successfully",
                                         "Operation is not supported",
                                         "Operation was cancelled",
                                         "Device is busy--try later",
                                         "Data or argument is invalid",
                                         "No more data available (end-of-file)",
                                         "Document feeder jammed",
                                         "Document feeder out of documents",
                                         "Scanner cover is open",
                                         "Error during device I/O",
                                         "Out of memory",
                                         "Access to resource has been denied"};
    // 6 gives "Document feeder jammed"; -1, which DoScan passes when the fork failed, and 127 give
    // the unknown text.
    if (status < 0 || status >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return "Unknown SANE status";
    return kTexts[status];
}

std::string ScanbuttonLogPath() {
    return std::string(DRAVO_LOG_DIR) + "/ScanbuttonErrlog_" + std::to_string(static_cast<int>(getuid())) + ".txt";
}

void WriteScanbuttonLog(int status) { WriteLogText(getStrstatus(status)); }

void WriteToolErrLog(const char* message) { WriteLogText(message); }

int DoScan(char* folder, const char* /*device*/) {
    const SYSTEM_TIME time = GetSystemTime();
    if (!folder || !CreateFolder(folder)) return 0;
    const std::string confPath = std::string(DRAVO_ETC_DIR) + "/" + kConfFileName;
    const std::string workingFolder = WorkingFolderName(folder, time);
    char line[kConfLineSize];
    if (ReadScanButtonConfFile(confPath.c_str(), line) != 0) return 0;
    std::size_t length = std::strlen(line);
    while (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (!CreateFolder(workingFolder.c_str())) return 0;

    std::vector<std::string> words;
    if (!SplitCommandLine(line, &words)) return 0;
    const char* program = words.empty() ? "" : words[0].c_str();
    switch (CheckProgram(program)) {
    case ProgramCheck::kNotFound:
        Report("command line tool '%s' is not found\n", program);
        return 0;
    case ProgramCheck::kNotSupported:
        Report("command line tool '%s' is not supported\n", program);
        return 0;
    case ProgramCheck::kAccepted:
        break;
    }
    const int status = RunApplication(words, workingFolder);
    if (status == -2) {
        WriteScanbuttonLog(-1);
        return 0;
    }
    // A program ended by a signal gives -1 and leaves the log as it was.
    if (status >= 0) WriteScanbuttonLog(status);
    if (DirectoryIsNull(workingFolder.c_str())) {
        rmdir(workingFolder.c_str());
    } else {
        ModifyFilePermission(workingFolder.c_str());
    }
    return 0;
}
