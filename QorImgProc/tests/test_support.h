// Shared helpers of the image library's tests: page sides, a temporary
// folder, and stand-in engines that record what the dispatcher handed them.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QorKeztCtl/kezt_engines.h"
#include "records/kezt_records.h"

namespace qtest {

// A copy of a field: packed records hold pointers at unaligned offsets, to
// which no reference may bind.
template <typename T>
T Val(T value) {
  return value;
}

// A page side with its own pixel buffer.
struct Side {
  std::vector<uint8_t> pixels;
  keztctl_image slot{};
  Side(uint32_t width, uint32_t height, uint32_t depth, uint32_t resolution = 300) {
    pixels.assign((size_t{depth} * width + 7) / 8 * height + 1, 0x5A);
    slot = keztctl_image{pixels.data(), resolution, width, height, depth, 0, 0};
  }
};

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kezt_test_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
std::vector<std::string> ListFolder(const std::string& path);

// What the last engine call received.
struct Call {
  std::string entry;  // "" when nothing was called
  KEZT_S_IP_MODE mode{};
  const KEZT_S_IMAGEINFO_EX* in = nullptr;
  KEZT_S_IMAGEINFO_EX inCopy[2] = {};
  std::vector<uint8_t> param;  // bytes of the parameter record as received
  void* paramPtr = nullptr;
  KEZT_S_IMAGEINFO_EX* out = nullptr;
  void* p4 = nullptr;  // layout or the entry's fourth pointer
  void* user = nullptr;
  int extra = -12345;
  int* detail = nullptr;
  int count = 0;
};

// Replaces the engine table for the life of the object; every recorded
// entry answers `result` after running `action` (if set).
class RecordingEngines {
 public:
  explicit RecordingEngines(int result = 0);
  ~RecordingEngines();
  static Call& last();
  static int& result();
  // Runs inside the entry (for example to allocate outputs or throw).
  static std::function<void()>& action();
};

}  // namespace qtest
