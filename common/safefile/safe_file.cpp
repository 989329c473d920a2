#include "safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {
namespace {

constexpr mode_t kLogFileMode = 0644;
// Dumps are pages of the users' documents.
constexpr mode_t kDumpFileMode = 0600;
constexpr mode_t kFolderMode = 0755;

// Refuses anything but a regular file (a FIFO or device planted under the
// log name must not block or receive the log).
FileDescriptor OpenRegular(const std::string& path, int flags, mode_t mode) {
  FileDescriptor fd(open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
  if (!fd.valid()) return fd;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return FileDescriptor();
  return fd;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor OpenLogFile(const std::string& path) {
  return OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, kLogFileMode);
}

FileDescriptor CreateNewFile(const std::string& path) {
  return OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL, kDumpFileMode);
}

FileDescriptor ReplaceFile(const std::string& path) {
  return OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, kLogFileMode);
}

FileDescriptor ReplaceDumpFile(const std::string& path) {
  FileDescriptor fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, kDumpFileMode);
  // A dump left by an earlier run may have wider rights.
  if (fd.valid() && fchmod(fd.get(), kDumpFileMode) != 0) return FileDescriptor();
  return fd;
}

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace safefile
