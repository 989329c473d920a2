/*
 * Checks the imprinter's pattern and descriptor payloads, appends each accepted one to its list,
 * and builds the printed line from the newest of both. A refused payload leaves the lists
 * unchanged.
 */
#include "dravosim/imprinter_model.h"


namespace dravosim {

namespace {

constexpr std::size_t kPatternHead = 18;

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

ImprinterModel::Verdict ImprinterModel::Pattern(const std::vector<uint8_t>& cdb, const std::vector<uint8_t>& out) {
  const std::size_t n = out.size();
  // Bytes 7 and 8 of the command hold the payload length, high byte first, and must match what
  // arrived.
  if (cdb.size() < 10 || n != (std::size_t(cdb[7]) << 8 | cdb[8])) return Verdict::kBadLength;
  ImprinterPattern p;
  if (n < kPatternHead) return Verdict::kBadLength;
  if (n > kPatternHead) {
    // The string: its length in byte 17, then the text and its NUL.
    const std::size_t text = out[17];
    // A five-character text needs 18 + 5 + 1 = 24 bytes. This check must come before the NUL and
    // character reads, which rely on it for their bounds.
    if (n != kPatternHead + text + 1) return Verdict::kBadLength;
    if (out[kPatternHead + text] != 0) return Verdict::kBadField;
    for (std::size_t i = 0; i < text; ++i) {
      const uint8_t c = out[kPatternHead + i];
      if (c < 0x20 || c > 0x7E) return Verdict::kBadField;
    }
    p.has_text = true;
    p.text.assign(out.begin() + kPatternHead, out.begin() + long(kPatternHead + text));
  }
  p.bytes = out;
  p.qualifier = cdb[5];
  p.side = out[0];
  p.flags = out[1];
  p.offset = Be32(&out[6]);
  p.style = out[10];
  p.mode = out[12];
  patterns_.push_back(std::move(p));
  return Verdict::kAccepted;
}

ImprinterModel::Verdict ImprinterModel::Descriptor(const std::vector<uint8_t>& out) {
  if (out.size() != 4 && out.size() != 6) return Verdict::kBadLength;
  ImprinterDescriptor d;
  d.bytes = out;
  d.side = out[0];
  d.flags = out[1];
  d.wide = (out[1] & 0x20) != 0;
  // Flag 0x20 and the size must agree: six bytes carry a 32-bit counter, four bytes a 16-bit one.
  if (d.wide != (out.size() == 6)) return Verdict::kBadField;
  d.counter = d.wide ? Be32(&out[2]) : (uint32_t(out[2]) << 8 | out[3]);
  descriptors_.push_back(std::move(d));
  return Verdict::kAccepted;
}

std::string ImprinterModel::PrintedLine() const {
  if (patterns_.empty()) return "";
  const std::string& text = patterns_.back().text;
  const uint32_t counter = descriptors_.empty() ? 0 : descriptors_.back().counter;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%%") == 0) {
      line.push_back('%');
      ++i;
    } else if (i + 5 <= text.size() && text[i] == '%' && text[i + 1] == '0' && text[i + 2] >= '3' &&
               text[i + 2] <= '8' && text.compare(i + 3, 2, "ud") == 0) {
      // The digit sets both width and wrap: with "%05ud", counter 42 prints 00042 and counter
      // 123456 prints 23456. At most eight digits are allowed, so the modulo fits in 32 bits.
      const int digits = text[i + 2] - '0';
      uint32_t modulo = 1;
      for (int k = 0; k < digits; ++k) modulo *= 10;
      const std::string number = std::to_string(counter % modulo);
      line += std::string(std::size_t(digits) - number.size(), '0') + number;
      // The loop's own increment skips the fifth character of the placeholder.
      i += 4;
    } else {
      line.push_back(text[i]);
    }
  }
  return line;
}

}  // namespace dravosim
