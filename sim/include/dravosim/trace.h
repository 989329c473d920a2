// Wire trace: one line per USB exchange, written to DRAVO_SIM_TRACE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravosim {

class Trace {
 public:
  // An empty path writes nothing. `limit` bounds the bytes written per line.
  explicit Trace(const std::string& path, std::size_t limit = 1024);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // "OUT 43 00 ..." / "IN 53 ..." / "CTRL ..."; longer data ends in "... (+N bytes)".
  void Exchange(const char* direction, const uint8_t* data, std::size_t length);
  // "OUT ERROR TIMEOUT" and the like: an exchange that moved no data.
  void Failure(const char* direction, const char* error_name);
  // "# ..." lines: opens, closes, faults fired. Readers skip them.
  void Note(const std::string& text);

  static std::string Hex(const uint8_t* data, std::size_t length, std::size_t limit);

 private:
  void WriteLine(const std::string& line);
  int fd_ = -1;
  std::size_t limit_;
};

}  // namespace dravosim
