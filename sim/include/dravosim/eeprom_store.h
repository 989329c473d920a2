// The device's 512-byte EEPROM, kept in a file so that one process sees
// what another committed. Commits write a temporary file and rename it over
// the old one, so a reader never sees half an image.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dravosim {

constexpr std::size_t kEepromSize = 512;
using EepromImage = std::array<uint8_t, kEepromSize>;

// Where the device keeps the first-read date inside its image (year, month, day).
constexpr std::size_t kFirstReadDateOffset = 496;

class EepromStore {
 public:
  explicit EepromStore(std::string path);  // empty path: memory only

  // Reloads the working copy from the file (a missing file reads as zeros).
  void Reload();
  // The host opened the device: the working copy is reread unless it holds
  // writes not yet committed, which the device keeps across opens.
  void Opened();
  // The host wrote into the working copy.
  void MarkWritten() { uncommitted_ = true; }
  // Writes the working copy to the file; false when it cannot be written.
  bool Commit();
  // Writes bytes into the working copy and straight into the file (the
  // file's other bytes stay as they are there).
  bool WriteThrough(std::size_t offset, const uint8_t* data, std::size_t length);

  EepromImage& working() { return working_; }
  const EepromImage& working() const { return working_; }

  static bool ReadFile(const std::string& path, EepromImage* image);
  static bool WriteFile(const std::string& path, const EepromImage& image);

 private:
  std::string path_;
  EepromImage working_{};
  bool uncommitted_ = false;
};

}  // namespace dravosim
