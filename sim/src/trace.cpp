/*
 * Appends a text log of the traffic, one line for each exchange, failure or note. The public calls
 * build a line and hand it to WriteLine, which writes straight to the descriptor without
 * buffering. While no file is open they return before formatting anything.
 */
#include "dravosim/trace.h"

#include <fcntl.h>
#include <unistd.h>

namespace dravosim {

Trace::Trace(const std::string& path, std::size_t limit) : limit_(limit) {
  if (!path.empty())
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
}

Trace::~Trace() {
  if (fd_ >= 0) ::close(fd_);
}

// At most `limit` bytes are shown and the rest counted: five bytes with limit 2 give "12 34 ...
// (+3 bytes)".
std::string Trace::Hex(const uint8_t* data, std::size_t length, std::size_t limit) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::size_t shown = length < limit ? length : limit;
  std::string text;
  text.reserve(shown * 3 + 24);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) text += ' ';
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0F];
  }
  if (shown < length) text += " ... (+" + std::to_string(length - shown) + " bytes)";
  return text;
}

void Trace::Exchange(const char* direction, const uint8_t* data, std::size_t length) {
  if (fd_ < 0) return;
  std::string line = direction;
  if (length) line += " " + Hex(data, length, limit_);
  WriteLine(line);
}

void Trace::Failure(const char* direction, const char* error_name) {
  if (fd_ < 0) return;
  WriteLine(std::string(direction) + " ERROR " + error_name);
}

void Trace::Note(const std::string& text) {
  if (fd_ < 0) return;
  WriteLine("# " + text);
}

void Trace::WriteLine(const std::string& line) {
  // One write per line: with O_APPEND, lines of several processes never interleave.
  std::string out = line + "\n";
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    // A failed write drops the rest of the line without telling the caller.
    if (n <= 0) return;
    p += n;
    left -= std::size_t(n);
  }
}

}  // namespace dravosim
