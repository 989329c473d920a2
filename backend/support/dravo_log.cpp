/*
 * Keeps two independent logs: a message log that goes to standard error, a file or both, and a
 * trace of USB traffic that goes to its own file. StartLog takes level and destination from the
 * environment, and until it has enabled writing, messages are dropped. StartUsbLog does the same
 * for the trace. Both share one state object and one folder, which is created on demand, and both
 * files are emptied at the same size limit. EndLog closes them.
 */
#include "dravo_log.h"

#include "dravo_paths.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

enum LogPath { PATH_STDERR = 0, PATH_FILE = 1, PATH_BOTH = 2 };

// Owns both streams: a non-null pointer means an open file, which is why closing code also clears
// the pointer.
struct LoggerState {
    int level = 0;
    int path = 0;
    bool writeEnabled = false;
    FILE* logFile = nullptr;
    FILE* usbLogFile = nullptr;
    int usbLevelLog = 0;
    bool lastCommandWasRead = false;
    std::string folder = DRAVO_LOG_DIR;
    std::mutex usbMutex;  // keeps the pieces of one USB trace entry together
};

LoggerState& State() {
    // Built on first use, with initialisation that C++ makes thread-safe, so logging also works
    // from code that runs before main.
    static LoggerState state;
    return state;
}

// Log files: never follow a link planted at the name, never world-writable.
FILE* CreateLogFile(const char* prefix) {
    const DravoSystemTime t = GetSystemTime();
    char path[1024];
    int n = std::snprintf(path, sizeof path, "%s/%s%04d%02d%02d_%02d%02d%02d.txt",
                          State().folder.c_str(), prefix, t.year, t.month, t.day, t.hour,
                          t.minute, t.second);
    // A cut-off path would name a different file, so it is refused instead of opened.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return nullptr;
    int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    // The stream mode has to agree with the read, write and append flags of the descriptor. If
    // fdopen fails, the descriptor still belongs to this function and is closed below.
    FILE* f = fdopen(fd, "a+");
    if (!f) {
        close(fd);
        return nullptr;
    }
    return f;
}

// DRAVO_DEBUG as a decimal of one or two digits; -1 for anything else, so
// that "11junk" or "" never switches logging on.
int ParseDebugValue(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 2) return -1;
    int value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A log that reaches the limit is emptied, as the image library does with
// its own logs, so that a long debugging session cannot fill the disk.
void EmptyWhenFull(FILE* f) {
    // A failed ftell gives -1, which counts as below the limit, so the file is left alone.
    const long size = std::ftell(f);
    if (size < kLogEmptyThreshold) return;
    // Buffered text must reach the file before the cut, or it would be written after it. The
    // rewind then makes ftell count from zero again.
    std::fflush(f);
    if (ftruncate(fileno(f), 0) == 0) std::rewind(f);
}

const char* LevelWord(int level) {
    switch (level) {
        case LOG_ERROR: return "error";
        case LOG_DEBUG: return "debug";
        default: return "trace";
    }
}

const char* UsbCommandName(unsigned char opcode) {
    switch (opcode) {
        case 0x00: return "Test Unit Ready";
        case 0x03: return "Request Sense";
        case 0x12: return "Inquiry";
        case 0x15: return "Mode Select";
        case 0x16: return "Reserve Unit";
        case 0x17: return "Release Unit";
        case 0x1A: return "Mode Sense";
        case 0x1B: return "Scan";
        case 0x1C: return "Receive Diagnostic Result";
        case 0x1D: return "Send Diagnostic";
        case 0x24: return "Set Window";
        case 0x28: return "Read";
        case 0x2A: return "Send";
        case 0x31: return "Object Position";
        case 0xC1: return "Imprinter";
        case 0xC2: return "Get Hardware Status";
        case 0xC3: return "Get Hardware Status 2";
        case 0xC4: return "Get Hardware Status 3";
        case 0xC5: return "Get Hardware Status 4";
        case 0xF1: return "Scanner Control";
        case 0xF2: return "Device Restart";
        case 0xF3: return "Get Button Status";
        default: return "Unknow";
    }
}

// Sixteen bytes go on a row, so 20 bytes give one full row and one of four. Flushing per row keeps
// the finished rows if the process dies.
void WriteHexLines(FILE* f, const unsigned char* data, size_t length) {
    for (size_t i = 0; i < length; i += 16) {
        std::fputs("                 :", f);
        for (size_t j = i; j < length && j < i + 16; ++j) std::fprintf(f, "%02x ", data[j]);
        std::fputs("\n", f);
        std::fflush(f);
    }
}

void WriteUsbTimeLine(FILE* f, const char* direction) {
    const DravoSystemTime t = GetSystemTime();
    std::fprintf(f, "- %s -    %04d/%02d/%02d %02d:%02d:%02d:%03d\n", direction, t.year, t.month,
                 t.day, t.hour, t.minute, t.second, t.milliseconds);
    std::fflush(f);
}

bool IsStatusBlock(const unsigned char* data, size_t length) {
    // The length is compared first, so an empty block is never read, and a match guarantees that
    // byte 9, used for the status, exists.
    return length == 13 && data[0] == 'S';
}

}  // namespace

DravoSystemTime GetSystemTime() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    // Uses the caller's own struct, unlike localtime, whose shared result another thread could
    // overwrite.
    localtime_r(&tv.tv_sec, &local);
    DravoSystemTime t;
    t.weekday = local.tm_wday;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.milliseconds = static_cast<int>(tv.tv_usec / 1000);
    return t;
}

// Opening the directory tests more than existence: a regular file or a directory without read
// permission also gives 0.
int CheckFolder(const char* path) {
    if (!path) return 0;
    DIR* dir = opendir(path);
    if (!dir) return 0;
    closedir(dir);
    return 1;
}

int CreateFolder(const char* path) {
    if (!path || !*path) return 0;
    std::string current;
    const std::string full = path;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash: "/a/b" first yields "/a", then, when
        // no slash is left, the whole path.
        pos = full.find('/', pos + 1);
        current = full.substr(0, pos);
        if (current.empty()) continue;
        // An existing name is accepted even if it is not a directory; the CheckFolder call at the
        // end catches that for the full path.
        if (mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) return 0;
    }
    return CheckFolder(path);
}

// Affects only files opened later; a log that is already open stays where it is. Null restores the
// built-in folder.
void SetLogFolderForTesting(const char* folder) {
    State().folder = folder ? folder : DRAVO_LOG_DIR;
}

// The pointer refers to the stored string and can become invalid when the folder is changed.
const char* GetLogFolder() { return State().folder.c_str(); }

void StartLog() {
    LoggerState& s = State();
    // Reset first, so that a restart with the variable unset or invalid leaves logging off.
    s.level = 0;
    s.path = 0;
    s.writeEnabled = false;
    const char* env = std::getenv("DRAVO_DEBUG");
    if (!env) return;
    const int value = ParseDebugValue(env);
    // The tens digit is the level and the units digit the destination: "31" gives level 3 to the
    // file, while a lone "2" means level 0 to both.
    const int level = value / 10;
    const int path = value - 10 * level;
    if (value < 0 || value >= 50 || path >= 3) {
        std::fprintf(stderr, "[%s] Debug level is invalid!\n", "DRAVO");
        return;
    }
    std::fprintf(stderr, "[%s] Debug: level(%d) path(%d) \n", "DRAVO", level, path);
    s.level = level;
    s.path = path;
    s.writeEnabled = true;
    if (path == PATH_FILE || path == PATH_BOTH) {
        // A repeated start would otherwise lose the earlier stream without closing it.
        if (s.logFile) {
            std::fclose(s.logFile);
            s.logFile = nullptr;
        }
        if (!CreateFolder(s.folder.c_str()) || !(s.logFile = CreateLogFile("dravolog"))) {
            // A folder we cannot write only takes the file away; standard
            // error still gets its lines when asked for.
            if (path == PATH_BOTH) {
                s.path = PATH_STDERR;
            } else {
                s.writeEnabled = false;
            }
        }
    }
}

void EndLog() {
    LoggerState& s = State();
    if (s.logFile) std::fclose(s.logFile);
    if (s.usbLogFile) std::fclose(s.usbLogFile);
    // Clearing the pointers makes a second call harmless and lets later writes skip the files.
    // Writing stays enabled, so standard error can still receive lines.
    s.logFile = nullptr;
    s.usbLogFile = nullptr;
}

int GetLogLevel() { return State().level; }

char* SetMessage() {
    // Each thread has its own buffer, so a text stays intact until the same thread fills the
    // buffer again.
    thread_local char buffer[kLogMessageSize];
    return buffer;
}

void WriteLog(int level, const char* function, const char* message) {
    LoggerState& s = State();
    // A higher number means more detail: a message passes when its level is not above the
    // configured one.
    if (level > s.level || !s.writeEnabled) return;
    const DravoSystemTime t = GetSystemTime();
    char line[kLogMessageSize];
    // snprintf returns the length the full line would have had, which is how a cut line is
    // recognised below.
    const int n = std::snprintf(line, sizeof line, "[DRAVO] [%d-%.2d-%.2d %.2d:%.2d:%.2d] [%s] [%s] %s \n", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, LevelWord(level),
                  function ? function : "", message ? message : "");
    // A message cut at the buffer still ends its line.
    if (n >= static_cast<int>(sizeof line)) line[sizeof line - 2] = '\n';
    if (s.path == PATH_STDERR || s.path == PATH_BOTH) std::fputs(line, stderr);
    if ((s.path == PATH_FILE || s.path == PATH_BOTH) && s.logFile) {
        std::fputs(line, s.logFile);
        std::fflush(s.logFile);
        EmptyWhenFull(s.logFile);
    }
}

void WriteLogF(int level, const char* function, const char* format, ...) {
    // Repeats the test made in WriteLog so that a suppressed message costs no formatting.
    if (level > State().level || !State().writeEnabled) return;
    char message[kLogMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    WriteLog(level, function, message);
}

void StartUsbLog(int usbLevelLog) {
    LoggerState& s = State();
    s.usbLevelLog = usbLevelLog;
    // Only the value 1 opens a trace file. A file that is already open is kept, so repeated starts
    // continue the same trace.
    if (usbLevelLog != 1) return;
    if (s.usbLogFile) return;
    if (!CreateFolder(s.folder.c_str()) || !(s.usbLogFile = CreateLogFile("dravousblog"))) {
        // Without a file the level falls back to 0, and the trace calls return at once.
        s.usbLevelLog = 0;
    }
}

void WriteUsbLog(const unsigned char* data, size_t length, int kind) {
    LoggerState& s = State();
    if (!s.usbLevelLog || !data || !s.usbLogFile) return;
    std::lock_guard<std::mutex> lock(s.usbMutex);
    FILE* f = s.usbLogFile;
    switch (kind) {
        case USBLOG_COMMAND: {
            WriteUsbTimeLine(f, "OUT");
            // An empty command has no opcode to read, so 0xFF stands in and falls through to the
            // default name.
            std::fprintf(f, "[Command] : %s\n", UsbCommandName(length ? data[0] : 0xFF));
            std::fputs("            CDB  :", f);
            for (size_t i = 0; i < length; ++i) std::fprintf(f, "%02x ", data[i]);
            std::fputs("\n", f);
            std::fflush(f);
            // Remembered for the receive case, which leaves out the data that answers a Read
            // command.
            s.lastCommandWasRead = length && data[0] == 0x28;
            break;
        }
        case USBLOG_SEND:
            std::fputs("            Data [Send]\n", f);
            std::fflush(f);
            WriteHexLines(f, data, length);
            break;
        case USBLOG_RECEIVE:
            // Status blocks are tested first, so the status after a Read is still logged although
            // its data is not.
            if (IsStatusBlock(data, length)) {
                // The mask drops bit 0 and the top two bits, so 0x03 is logged as 2.
                std::fprintf(f, "            status=%d\n", data[9] & 0x3E);
                std::fflush(f);
            } else if (!s.lastCommandWasRead) {
                WriteUsbTimeLine(f, "IN");
                std::fputs("            Data [Receive]\n", f);
                std::fflush(f);
                WriteHexLines(f, data, length);
            }
            break;
        default:
            break;
    }
    // Checked after the whole entry and still under the lock, so the file is never emptied in the
    // middle of an entry.
    EmptyWhenFull(f);
}
