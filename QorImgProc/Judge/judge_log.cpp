/*
 * Writes time-stamped log lines and dump files into the log folder. Printf-style calls pass
 * through Vformat and end in AppendJudgeLine; the decision log also needs g_bLogProc, while the
 * white-paper log and the dumps do not test it. Dumps are created only under names not yet taken,
 * and a taken name leads to another try, up to kMaxNameAttempts.
 */
#include "judge_log.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include <vector>

#include "QorKeztCtl/kezt_conf.h"
#include "QorKeztCtl/kezt_log.h"
#include "QorKeztCtl/kezt_paths.h"
#include "safefile/safe_file.h"

namespace hx5judge {
namespace {

constexpr int kMaxNameAttempts = 100;

std::string Vformat(const char* format, va_list args) {
  // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
  // the second pass.
  va_list copy;
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // The extra byte takes the terminator that vsnprintf writes; the resize below drops it again.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string StampedName(const char* prefix) {
  const keztctl::LogTime t = keztctl::Now();
  char name[96];
  snprintf(name, sizeof name, "/%s%04d%02d%02d_%02d%02d%02d_%03d", prefix, t.year, t.month, t.day, t.hour,
           t.minute, t.second, t.millisecond);
  return keztctl::LogFolder() + name;
}

// Creates "<stem>.bmp", or "<stem>-2.bmp" ... when two dumps share a millisecond.
safefile::FileDescriptor CreateUnique(const std::string& stem, std::string* path) {
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    *path = attempt == 1 ? stem + ".bmp" : stem + "-" + std::to_string(attempt) + ".bmp";
    safefile::FileDescriptor fd = safefile::CreateNewFile(*path);
    // Only a taken name is worth another try; any other error would meet the next name too. errno
    // has to be read before another call can change it.
    if (fd.valid() || errno != EEXIST) return fd;
  }
  return safefile::FileDescriptor();
}

void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  // The low byte goes first, as BMP requires, whatever the byte order of the machine.
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void AppendJudgeLine(const char* fileName, const std::string& text) {
  keztctl::AppendToLogFile(fileName, keztctl::TimeStamp(keztctl::Now()) + "\t:\t" + text + "\n");
}

void WhitePaperLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Vformat(format, args);
  va_end(args);
  AppendJudgeLine(kWhitePaperLog, text);
}

void OutputDebugString(const char* text) {
  if (!keztctl::g_bLogProc || text == nullptr) return;
  AppendJudgeLine(kDepthLog, text);
}

void DepthLogIf(bool on, const char* format, ...) {
  // Testing the switch here as well as in OutputDebugString saves the formatting when nothing
  // would be logged.
  if (!on || !keztctl::g_bLogProc) return;
  va_list args;
  va_start(args, format);
  const std::string text = Vformat(format, args);
  va_end(args);
  OutputDebugString(text.c_str());
}

int ReadConfInt(const char* key, int defaultValue) {
  return keztctl::CrpprGetPrivateProfileInt(key, defaultValue, keztctl::KeztConfPath());
}

bool SaveDepthMask(const uint8_t* mask, int width, int height, int bytesPerLine) {
  if (mask == nullptr || width <= 0 || height <= 0) return false;
  // BMP rows fill whole groups of four bytes: 5 bytes per line become 8, and 8 stay 8.
  const uint32_t padded = static_cast<uint32_t>((bytesPerLine + 3) / 4 * 4);
  const uint32_t imageBytes = padded * static_cast<uint32_t>(height);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // The pixels start at byte 62: 14 bytes of file header, 40 of info header and two palette
  // entries of 4 bytes.
  PutU32(b, 62 + imageBytes);
  PutU32(b, 0);
  PutU32(b, 62);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(width));
  PutU32(b, static_cast<uint32_t>(height));
  PutU16(b, 1);
  PutU16(b, 1);
  PutU32(b, 0);
  PutU32(b, imageBytes);
  // The resolution is in pixels per metre; 1969 is about 50 dpi.
  PutU32(b, 1969);
  PutU32(b, 1969);
  PutU32(b, 2);
  PutU32(b, 0);
  PutU32(b, 0x00FFFFFF);  // white, then black
  PutU32(b, 0x00000000);
  // A positive height in the header means the bottom row is stored first, so the mask is walked
  // upwards.
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * bytesPerLine;
    b.insert(b.end(), row, row + bytesPerLine);
    b.insert(b.end(), padded - bytesPerLine, 0);
  }
  std::string path;
  safefile::FileDescriptor fd = CreateUnique(StampedName("HX5DEPTH"), &path);
  return fd.valid() && safefile::WriteAll(fd.get(), b.data(), b.size());
}

bool WriteNumberedDump(const char* pattern, int* counter, const std::string& header, const uint8_t* data,
                       size_t size) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    char name[64];
    // The counter moves on with each attempt, also past taken numbers: starting at 5 with 5 and 6
    // present, the dump gets 7 and the next call starts at 8. The pattern must hold exactly one
    // int conversion.
    snprintf(name, sizeof name, pattern, (*counter)++);
    safefile::FileDescriptor fd = safefile::CreateNewFile(keztctl::LogFolder() + "/" + name);
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    return safefile::WriteAll(fd.get(), header.data(), header.size()) && safefile::WriteAll(fd.get(), data, size);
  }
  return false;
}

}  // namespace hx5judge
