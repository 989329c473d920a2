// Log and dump files: logs created 0644, dumps (pages of the users'
// documents) 0600, never through a symbolic link, only regular files,
// closed on exec.
#pragma once

#include <stddef.h>

#include <string>

namespace safefile {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Gives up ownership (for fdopen).
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens (creating when missing) a log file for appending.
FileDescriptor OpenLogFile(const std::string& path);

// Creates a new dump file, mode 0600; fails when the name exists.
FileDescriptor CreateNewFile(const std::string& path);

// Creates a file or empties an existing regular one (a fixed dump or log
// name that is written afresh).
FileDescriptor ReplaceFile(const std::string& path);

// The same for a dump: mode 0600, also when the file existed.
FileDescriptor ReplaceDumpFile(const std::string& path);

// Creates one folder level with mode 0755; true when it exists afterwards.
bool MakeFolder(const std::string& path);

// Writes everything; false on a short or failed write.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace safefile
