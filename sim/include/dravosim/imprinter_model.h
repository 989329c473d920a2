// The imprinter of a simulated scanner: it checks the pattern (Send type
// 0x90) and the descriptors (vendor command C1) against their layouts and
// keeps every one it accepted, so tests can compare them byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravosim {

struct ImprinterPattern {
  std::vector<uint8_t> bytes;  // as received
  uint8_t qualifier = 0;
  uint8_t side = 0;            // byte 0
  uint8_t flags = 0;           // byte 1
  uint32_t offset = 0;         // bytes 6-9
  uint8_t style = 0;           // byte 10
  uint8_t mode = 0;            // byte 12
  bool has_text = false;       // the short form carries no string
  std::string text;            // bytes 18 .. 18+n
};

struct ImprinterDescriptor {
  std::vector<uint8_t> bytes;  // as received
  uint8_t side = 0;
  uint8_t flags = 0;
  bool wide = false;           // flags 0x20: 32-bit counter
  uint32_t counter = 0;
};

class ImprinterModel {
 public:
  enum class Verdict { kAccepted, kBadLength, kBadField };

  // `cdb` is the 10-byte Send command, `out` its data-out phase.
  Verdict Pattern(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out);
  // `out` is the data-out phase of command C1.
  Verdict Descriptor(const std::vector<uint8_t>& out);

  const std::vector<ImprinterPattern>& patterns() const { return patterns_; }
  const std::vector<ImprinterDescriptor>& descriptors() const { return descriptors_; }

  // The line the imprinter would print with the last pattern and the
  // counter of the last descriptor: "%%" as "%", the counter placeholder
  // "%0Nud" as the counter's last N digits.
  std::string PrintedLine() const;

 private:
  std::vector<ImprinterPattern> patterns_;
  std::vector<ImprinterDescriptor> descriptors_;
};

}  // namespace dravosim
