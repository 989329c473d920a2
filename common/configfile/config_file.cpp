/*
 * Opens a path once and makes the checks of type and size on that descriptor, so the object
 * examined is the object read even if the path is replaced meanwhile. ReadConfigFile goes from
 * open through fstat to a bounded read loop, and a refusal leaves its text empty. OpenConfigStream
 * writes that text into a memory stream, so a parser works on a finished copy and not on the file.
 * ReportRefusedOnce stands apart: its set of reported paths is shared by the whole process under a
 * mutex.
 */
#include "config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace configfile {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

ConfigFileState Refuse(std::string* reason, const char* why) {
    if (reason) *reason = why;
    return ConfigFileState::kRefused;
}

}  // namespace

ConfigFileState ReadConfigFile(const char* path, std::string* text, std::string* reason) {
    text->clear();
    if (reason) reason->clear();
    if (!path || !*path) return ConfigFileState::kMissing;
    // O_NONBLOCK lets a FIFO without a writer open at once, to be refused by its type below.
    // O_NOFOLLOW concerns the last part of the path, where a link gives ELOOP.
    Descriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ConfigFileState::kMissing;
        if (errno == ELOOP) return Refuse(reason, "a symbolic link");
        if (reason) *reason = std::strerror(errno);
        return ConfigFileState::kRefused;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return Refuse(reason, "cannot be examined");
    if (!S_ISREG(st.st_mode)) return Refuse(reason, "not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > kMaxConfigFileSize) return Refuse(reason, "larger than 1 MiB");
    // The size may change while we read: never take more than the bound.
    text->resize(kMaxConfigFileSize + 1);
    std::size_t got = 0;
    while (got < text->size()) {
        const ssize_t n = read(fd.get(), &(*text)[got], text->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text->clear();
            return Refuse(reason, "cannot be read");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The buffer holds one byte more than the bound: exactly 1048576 bytes pass, while a file that
    // grew during the read stops the loop at 1048577 and is refused.
    if (got > kMaxConfigFileSize) {
        text->clear();
        return Refuse(reason, "larger than 1 MiB");
    }
    text->resize(got);
    return ConfigFileState::kRead;
}

void ReportRefusedOnce(const char* who, const char* path, const std::string& reason) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    // Keyed by path alone: a second refusal stays silent even if its reason differs.
    if (!reported.insert(path ? path : "").second) return;
    std::fprintf(stderr, "[%s] %s ignored: %s\n", who, path ? path : "", reason.c_str());
}

FILE* OpenConfigStream(const char* path, ConfigFileState* state, std::string* reason) {
    std::string text;
    const ConfigFileState read = ReadConfigFile(path, &text, reason);
    if (state) *state = read;
    if (read != ConfigFileState::kRead) return nullptr;
    // A buffer of fmemopen's own (freed by fclose), at least one byte long:
    // reads end where the writes ended, so an empty file reads as empty.
    FILE* stream = fmemopen(nullptr, text.size() + 1, "w+");
    if (!stream) return nullptr;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        std::fclose(stream);
        return nullptr;
    }
    std::rewind(stream);
    return stream;
}

}  // namespace configfile
