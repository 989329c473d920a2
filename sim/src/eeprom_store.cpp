/*
 * Keeps a working EEPROM image in memory and, when a path is set, a stored copy in a file: Commit
 * saves the whole working image, while WriteThrough changes one range in both copies without
 * saving other pending edits.
 */
#include "dravosim/eeprom_store.h"

#include "state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace dravosim {

EepromStore::EepromStore(std::string path) : path_(std::move(path)) { Reload(); }

void EepromStore::Reload() {
  if (path_.empty()) return;
  EepromImage image{};
  if (ReadFile(path_, &image)) working_ = image;
}

void EepromStore::Opened() {
  if (!uncommitted_) Reload();
}

bool EepromStore::Commit() {
  if (!path_.empty() && !WriteFile(path_, working_)) return false;
  uncommitted_ = false;
  return true;
}

bool EepromStore::WriteThrough(std::size_t offset, const uint8_t* data, std::size_t length) {
  // Subtracting from kEepromSize, instead of adding offset and length, keeps a huge length from
  // wrapping past the check.
  if (offset > kEepromSize || length > kEepromSize - offset) return false;
  std::copy(data, data + length, working_.begin() + offset);
  if (path_.empty()) return true;
  EepromImage stored{};
  ReadFile(path_, &stored);
  std::copy(data, data + length, stored.begin() + offset);
  return WriteFile(path_, stored);
}

bool EepromStore::ReadFile(const std::string& path, EepromImage* image) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Bytes that a short file doesn't supply stay zero, and the read still counts as a success.
  image->fill(0);
  std::size_t got = 0;
  while (got < image->size()) {
    ssize_t n = ::read(fd, image->data() + got, image->size() - got);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  return true;
}

bool EepromStore::WriteFile(const std::string& path, const EepromImage& image) {
  return WriteStateFile(path, image.data(), image.size());
}

}  // namespace dravosim
