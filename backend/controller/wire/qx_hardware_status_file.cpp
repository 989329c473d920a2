#include "qx_hardware_status_file.h"

#include "dravo_log.h"
#include "qx_decode.h"
#include "qx_result_codes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>


namespace {

// Updating the record and writing the file is one step for the scan thread
// and the front-end thread alike.
std::mutex& RecordMutex() {
    static std::mutex mutex;
    return mutex;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A file left in the shared folder by someone else is not ours to write.
bool IsOwnRegularFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool HasStatusFileMode(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && (st.st_mode & 07777) == 0600;
}

ssize_t WriteAll(int fd, const void* data, size_t size) {
    ssize_t written;
    do {
        written = write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    return written;
}

}  // namespace

namespace {
// The file whose record this process holds. The first write to another
// starts from what that file keeps, so that a status read at an open does
// not wipe the sense an earlier process read (the jam the error query tool
// is there to show); each half is still replaced only by its own command.
char g_heldPath[kQxStatusFilePathSize] = "";

bool ReadOwnRecord(const char* path, SCInfo* info);
}  // namespace

void ResetHardwareStatusRecord() {
    std::lock_guard<std::mutex> lock(RecordMutex());
    g_tSCInfo = SCInfo{};
    g_heldPath[0] = '\0';
}

bool BuildHardwareStatusPath(char (&path)[kQxStatusFilePathSize], const char* folder,
                             const char* deviceName, uid_t uid) {
    path[0] = '\0';
    if (!folder || !deviceName || deviceName[0] == '\0') return false;
    if (std::strchr(deviceName, '/') || std::strstr(deviceName, "..")) {
        WriteLogF(LOG_ERROR, "BuildHardwareStatusPath", "device name refused for a file name: %s", deviceName);
        return false;
    }
    const int length = std::snprintf(path, sizeof path, "%s/%s-%u-shm", folder, deviceName,
                                     static_cast<unsigned>(uid));
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    return true;
}

uint32_t WriteHardWareInfo(const char* path, const QX_HARDWARE_STATUS* status, const QX_SENSE* sense) {
    std::lock_guard<std::mutex> lock(RecordMutex());
    if (path && path[0] != '\0' && std::strncmp(g_heldPath, path, sizeof g_heldPath) != 0) {
        SCInfo kept{};
        g_tSCInfo = ReadOwnRecord(path, &kept) ? kept : SCInfo{};
        std::snprintf(g_heldPath, sizeof g_heldPath, "%s", path);
    }
    if (status) {
        g_tSCInfo.ulStatus = HardwareStatusWord(*status);
        g_tSCInfo.ucError = status->ucRaw[4];
    }
    if (sense) {
        g_tSCInfo.ucAscq = sense->ucAscq;
        g_tSCInfo.usKeyAsc = static_cast<uint16_t>((sense->ucSenseKey << 8) | sense->ucASC);
    }
    // The file is a convenience for the error query tool: whatever stands
    // at its name (another user's file, a link, a FIFO), the command that
    // triggered the write has succeeded and the scan goes on. O_NONBLOCK: a
    // FIFO planted under the name must not hang the command.
    const int fd = (path && path[0] != '\0')
                       ? open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600)
                       : -1;
    FileDescriptor file(fd);
    // Truncate only once the file is known to be ours.
    if (fd < 0 || !IsOwnRegularFile(fd) || fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
        WriteLog(LOG_ERROR, "WriteHardWareInfo", "(fpTempFile = fopen(DRAVO_SHM_FILE_NAME, wb+)) == NULL");
        return QX_OK;
    }
    if (WriteAll(fd, &g_tSCInfo, sizeof g_tSCInfo) != static_cast<ssize_t>(sizeof g_tSCInfo)) {
        WriteLog(LOG_ERROR, "WriteHardWareInfo", "(fwrite(&g_tSCInfo, sizeof(SCInfo), 1, fpTempFile)) != 1");
    }
    return QX_OK;
}

namespace {

// Only a file this user wrote counts: anything planted at the name (another
// user's file, one with other rights, a short one) is no record at all.
bool ReadOwnRecord(const char* path, SCInfo* info) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    FileDescriptor file((path && path[0] != '\0') ? open(path, flags) : -1);
    if (file.get() < 0) {
        WriteLog(LOG_ERROR, "ReadHardWareInfo", "(fpTempFile = fopen(DRAVO_SHM_FILE_NAME, rb)) == NULL");
        return false;
    }
    if (!IsOwnRegularFile(file.get()) || !HasStatusFileMode(file.get())) {
        WriteLog(LOG_ERROR, "ReadHardWareInfo", "the status file is not this user's own: ignored");
        return false;
    }
    SCInfo read_back;
    ssize_t got;
    do {
        got = read(file.get(), &read_back, sizeof read_back);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof read_back)) {
        WriteLog(LOG_ERROR, "ReadHardWareInfo", "(fread(&g_tSCInfo, sizeof(SCInfo), 1, fpTempFile)) != 1");
        return false;
    }
    *info = read_back;
    return true;
}

}  // namespace

uint32_t ReadHardWareInfo(const char* path, SCInfo* info) {
    if (!info) {
        WriteLog(LOG_ERROR, "ReadHardWareInfo", "QX_ERR_CTL_ILLEGAL_PARAM");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    // A missing, short or foreign file is not an error: `info` stays as it was.
    ReadOwnRecord(path, info);
    return QX_OK;
}
