/*
 * Reads and writes whole files as byte vectors; a failed write removes its temporary file and
 * leaves the old file in place.
 */
#include "state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace dravosim {

// A file that opens but is empty gives an empty vector, not the fallback.
std::vector<uint8_t> ReadStateFile(const std::string& path, std::vector<uint8_t> fallback) {
  if (path.empty()) return fallback;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fallback;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteStateFile(const std::string& path, const uint8_t* data, std::size_t size) {
  // The process id keeps two writing processes from sharing one temporary file.
  std::string temporary = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  std::size_t put = 0;
  while (put < size) {
    ssize_t n = ::write(fd, data + put, size - put);
    if (n <= 0) break;
    put += std::size_t(n);
  }
  // The data is synced before the rename, so the new name never points to unwritten bytes.
  bool ok = put == size && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace dravosim
