/*
 * Picks the backend library that fits the processor, loads it and prints one status value of the
 * first scanner listed. RunGetScError sets the order: find uname, read its answer, choose the
 * path, bind the entry points, then start the backend and query it. The steps share the global
 * path, library handle, entry pointers and scanner handle, so each relies on the ones before it.
 * Failures go to standard error, and backend statuses are folded into the range 0 to 11 for the
 * exit status.
 */
#include "getscerror.h"

#include "loader/dravo_dlopen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Filled by InitSystemToolPath and executed by GetArchitecture, so the first must have succeeded
// before the second runs.
char g_caUnamePath[256];
void* g_pLibsane = nullptr;
// LoadDrvofQOR fills this pointer and the six others below. Unloading does not clear them, so none
// may be called after UnloadDrvOfQOR.
int (*g_fcp_sane_dravo_init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
int (*g_fcp_sane_dravo_get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
int (*g_fcp_sane_dravo_open)(SANE_String_Const, SANE_Handle*) = nullptr;
const SANE_Option_Descriptor* (*g_fcp_sane_dravo_get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
int (*g_fcp_sane_dravo_control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
void (*g_fcp_sane_dravo_exit)() = nullptr;
void (*g_fcp_sane_dravo_close)(SANE_Handle) = nullptr;
SANE_Handle g_pScannerHandle = nullptr;

// Indexed by SANE status; go through ConvertToSaneErr first, since a raw backend status may lie
// beyond the last entry.
const char* const QOR_ERROR_MESSAGES[12] = {
    "Success",
    "Operation not supported",
    "Operation was cancelled",
    "Device busy",
    "Invalid argument",
    "End of file reached",
    "Document feeder jammed",
    "Document feeder out of documents",
    "Scanner cover is open",
    "Error during device I/O",
    "Out of memory",
    "Access to resource has been denied",
};

namespace {

constexpr const char* kOptionName = "get-sc-error";

struct ArchitectureRow {
    const char* name;
    const char* path;
};

// The backend's folder on each processor architecture; the last row is the
// fallback for any other.
constexpr ArchitectureRow kArchitectures[] = {
    {"x86_64", "/usr/lib/x86_64-linux-gnu/sane/libsane-dravo.so"},
    {"aarch64", "/usr/lib/aarch64-linux-gnu/sane/libsane-dravo.so"},
    {"mips64", "/usr/lib/mips64el-linux-gnuabi64/sane/libsane-dravo.so"},
    {"loongarch64", "/lib/loongarch64-linux-gnu/sane/libsane-dravo.so"},
    {"", "/usr/lib/sane/libsane-dravo.so.1.1.24"},
};
constexpr const char* kMips64OtherPath = "/usr/lib/mips64el-linux-gnu/sane/libsane-dravo.so";

// A status of 40 becomes entry 9, "Error during device I/O"; a negative one turns into a huge
// unsigned number and ends there too.
const char* StatusText(int status) {
    return QOR_ERROR_MESSAGES[ConvertToSaneErr(static_cast<unsigned int>(status))];
}

// The attribute lets the compiler check the arguments against the format. Text beyond 511
// characters is cut.
__attribute__((format(printf, 1, 2))) void ShowErrMsgF(const char* format, ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    ShowErrMsg(message);
}

bool FileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The index of the first option named "get-sc-error", or 0 when there is none.
SANE_Int FindScErrorOption(SANE_Int count) {
    // Option 0 holds the option count and is itself counted, so a count of 4 means that options 1
    // to 3 are searched.
    for (SANE_Int option = 1; option < count; ++option) {
        const SANE_Option_Descriptor* descriptor = g_fcp_sane_dravo_get_option_descriptor(g_pScannerHandle, option);
        // A missing descriptor or an option without a name is passed over rather than ending the
        // search.
        if (descriptor && descriptor->name && std::strcmp(descriptor->name, kOptionName) == 0) return option;
    }
    return 0;
}

}  // namespace

void ShowErrMsg(const char* message) {
    if (message) std::fprintf(stderr, "dravogetscerror: %s\n", message);
}

int ConvertToSaneErr(unsigned int status) { return status < 12 ? static_cast<int>(status) : 9; }

int InitSystemToolPath() {
    for (const char* folder : {"/usr/bin", "/bin"}) {
        // Candidates are built in a local buffer, so g_caUnamePath changes only once an executable
        // has been found.
        char path[sizeof g_caUnamePath];
        std::snprintf(path, sizeof path, "%s/uname", folder);
        if (access(path, X_OK) == 0) {
            std::snprintf(g_caUnamePath, sizeof g_caUnamePath, "%s", path);
            return 1;
        }
    }
    return 0;
}

void GetArchitecture(char* buffer) {
    // The caller's buffer needs 256 bytes, 255 characters and the NUL. Ending it here makes every
    // early return leave an empty string.
    buffer[0] = '\0';
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    // uname is run from an argument vector: nothing of the path passes a shell.
    char* const argv[] = {g_caUnamePath, const_cast<char*>("-m"), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        // The duplicate on standard output does not inherit the close-on-exec flag, so it survives
        // execv while both original pipe ends are closed.
        if (dup2(pipeEnds[1], STDOUT_FILENO) < 0) _exit(127);
        execv(g_caUnamePath, argv);
        // Reached only when execv failed. Using _exit keeps the child from flushing output buffers
        // copied from the parent.
        _exit(127);
    }
    // While the parent held the write end open, read would never report the end of the data. This
    // also covers a failed fork.
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return;
    }
    // The first line, line feed included, as fgets into 256 bytes keeps it.
    size_t length = 0;
    constexpr size_t kLimit = 255;
    char c;
    while (length < kLimit) {
        const ssize_t got = read(pipeEnds[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // When uname could not be started the pipe ends without data, length stays 0 and the
        // result is empty.
        if (got <= 0) break;
        buffer[length++] = c;
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    // Closed before the wait, so a child with more to write gets an error instead of blocking on a
    // full pipe and holding up waitpid.
    close(pipeEnds[0]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string BackendPathForArchitecture(const char* unameLine,
                                       const std::function<bool(const char*)>& fileExists) {
    const size_t answer = std::strlen(unameLine);
    // Guards the subtraction: for an empty answer, 0 - 1 would wrap to a huge length.
    const size_t length = answer > 0 ? answer - 1 : 0;
    const ArchitectureRow* row = std::end(kArchitectures) - 1;
    // Comparing zero characters always matches, so without this test a lone line feed would pick
    // the first row instead of the last.
    if (length > 0) {
        for (const ArchitectureRow& candidate : kArchitectures) {
            // Only the answer's length is compared, so "x86" picks the x86_64 row and "mips" the
            // mips64 one. The first match wins, which makes the order of the rows matter.
            if (std::strncmp(candidate.name, unameLine, length) == 0) {
                row = &candidate;
                break;
            }
        }
    }
    if (std::strcmp(row->name, "mips64") == 0 && !fileExists(row->path)) return kMips64OtherPath;
    return row->path;
}

int LoadDrvofQOR(const char* path) {
    // RTLD_DEEPBIND makes the backend prefer its own symbols over others of the same name already
    // loaded in the process.
    g_pLibsane = dravo::OpenLibrary(path, RTLD_LAZY | RTLD_DEEPBIND);
    if (!g_pLibsane) return 0;
    // Binding stops at the first missing entry and leaves the library open, so the caller must
    // unload after a 0 as well.
    const bool bound = dravo::BindSymbol(g_pLibsane, "sane_dravo_init", g_fcp_sane_dravo_init) &&
                       dravo::BindSymbol(g_pLibsane, "sane_dravo_get_devices", g_fcp_sane_dravo_get_devices) &&
                       dravo::BindSymbol(g_pLibsane, "sane_dravo_open", g_fcp_sane_dravo_open) &&
                       dravo::BindSymbol(g_pLibsane, "sane_dravo_get_option_descriptor",
                                         g_fcp_sane_dravo_get_option_descriptor) &&
                       dravo::BindSymbol(g_pLibsane, "sane_dravo_control_option", g_fcp_sane_dravo_control_option) &&
                       dravo::BindSymbol(g_pLibsane, "sane_dravo_exit", g_fcp_sane_dravo_exit) &&
                       dravo::BindSymbol(g_pLibsane, "sane_dravo_close", g_fcp_sane_dravo_close);
    return bound ? 1 : 0;
}

void UnloadDrvOfQOR() {
    if (g_pLibsane) dlclose(g_pLibsane);
    g_pLibsane = nullptr;
}

// value needs room for kScErrorValueSize bytes and may come back without a NUL, so it must not be
// read as a plain C string.
int GetScannerInfo(char* value) {
    const SANE_Device** devices = nullptr;
    int status = g_fcp_sane_dravo_get_devices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD || !devices || !devices[0]) {
        ShowErrMsg("no SANE devices found");
        return status;
    }
    // Keeps a null name away from both the open call and the %s of the message.
    const char* name = devices[0]->name ? devices[0]->name : "";
    status = g_fcp_sane_dravo_open(name, &g_pScannerHandle);
    if (status != SANE_STATUS_GOOD) {
        ShowErrMsgF("open of device %s failed: %s", name, StatusText(status));
        return status;
    }
    SANE_Int count = 0;
    status = g_fcp_sane_dravo_control_option(g_pScannerHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    if (status != SANE_STATUS_GOOD) {
        ShowErrMsg("unable to determine option count");
        return status;
    }
    const SANE_Int option = FindScErrorOption(count);
    if (option == 0) {
        ShowErrMsgF("get the value of option %s failed: %s", kOptionName, StatusText(SANE_STATUS_INVAL));
        return SANE_STATUS_INVAL;
    }
    // The backend writes as many bytes as its descriptor announces: never
    // fewer than that room, whatever the tool prints of it.
    const SANE_Option_Descriptor* descriptor = g_fcp_sane_dravo_get_option_descriptor(g_pScannerHandle, option);
    // A descriptor size of 17 gives 17 bytes; a missing descriptor or a size of 0 gives 11. The
    // copy of 11 bytes below therefore stays inside the buffer.
    const size_t room = std::max<size_t>(kScErrorValueSize, descriptor && descriptor->size > 0 ? descriptor->size : 0);
    std::vector<char> buffer(room, '\0');
    status = g_fcp_sane_dravo_control_option(g_pScannerHandle, option, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
    if (status != SANE_STATUS_GOOD) {
        ShowErrMsgF("get the value of option %s failed: %s", kOptionName, StatusText(status));
        return status;
    }
    std::memcpy(value, buffer.data(), kScErrorValueSize);
    // The length is bounded because a value may fill all 11 bytes without a NUL.
    std::printf("%.*s\n", static_cast<int>(strnlen(value, kScErrorValueSize)), value);
    return SANE_STATUS_GOOD;
}

int RunGetScError() {
    if (!InitSystemToolPath()) {
        ShowErrMsgF("system command '%s' is not found", "uname");
        return 9;
    }
    char architecture[256];
    GetArchitecture(architecture);
    const std::string path = BackendPathForArchitecture(architecture, FileExists);
    if (!LoadDrvofQOR(path.c_str())) {
        ShowErrMsg("SANE initialize failed");
        UnloadDrvOfQOR();
        return 9;
    }
    int exitStatus = 0;
    SANE_Int version = 0;
    const int init = g_fcp_sane_dravo_init(&version, nullptr);
    if (init != SANE_STATUS_GOOD) {
        ShowErrMsg("SANE initialize failed");
        exitStatus = ConvertToSaneErr(static_cast<unsigned int>(init));
    } else {
        char value[kScErrorValueSize] = {};
        const int status = GetScannerInfo(value);
        exitStatus = status == SANE_STATUS_GOOD ? 0 : ConvertToSaneErr(static_cast<unsigned int>(status));
        // Also after a failed open: the backend's close gives back whatever
        // device that open left behind and does nothing otherwise.
        g_fcp_sane_dravo_close(g_pScannerHandle);
    }
    std::fflush(stdout);
    // The entry pointers lead into the library, so the handle is closed and the backend ended
    // before the library is unloaded.
    g_fcp_sane_dravo_exit();
    UnloadDrvOfQOR();
    return exitStatus;
}
