/*
 * Turns an image record into a complete bitmap in memory and writes it to a newly created file.
 * The entry without a path makes a name from the local time and passes it to the one with a path,
 * trying numbered names while errno reports a clash. Both check the record before use; the byte
 * builder does not, so a direct caller must pass valid data and a supported depth.
 */
#include "bmp_dump.h"

#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "QorKeztCtl/kezt_paths.h"
#include "safefile/safe_file.h"

namespace hx5crppr {
namespace {

constexpr uint32_t kPixelOffset = 1078;  // headers and a 1024-byte palette at every depth
constexpr int kMaxNameAttempts = 100;

void PutU16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v));
  b.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

// File rows are padded to 4 bytes: 33 pixels at 1 bit take 8 bytes, 5 pixels at 24 bits take 16.
// Depth 32 is sized as 24 because its fourth byte is dropped. The -1 is what makes the record
// check refuse other depths.
int64_t FileRowSize(const _HX5IMG* image) {
  const int64_t w = image->nWidth;
  switch (image->nBitsPerPixel) {
    case 1: return ((w + 31) >> 5) * 4;
    case 8: return (w + 3) & ~int64_t{3};
    case 24:
    case 32: return (3 * w + 3) & ~int64_t{3};
    default: return -1;
  }
}

void Palette(const _HX5IMG* image, std::string& b) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = 0;
    if (image->nBitsPerPixel == 8) entry = i | i << 8 | i << 16;
    if (image->nBitsPerPixel == 1 && i == 0) entry = 0x00FFFFFF;  // set bits are black
    PutU32(b, entry);
  }
}

// One file row from a source row holding bytesPerLine bytes.
void FileRow(const _HX5IMG* image, const uint8_t* src, std::string& row) {
  // The row buffer is reused, so clearing it keeps the previous row out of the padding and out of
  // columns a short source row does not reach.
  std::fill(row.begin(), row.end(), '\0');
  const int64_t bytes = image->nBytesPerLine;
  switch (image->nBitsPerPixel) {
    case 1:
    case 8:
      memcpy(&row[0], src, static_cast<size_t>(std::min<int64_t>(bytes, row.size())));
      break;
    case 24:
      // Bitmaps store blue first, so the three bytes of each pixel are written in reverse.
      for (int64_t x = 0; x < std::min<int64_t>(image->nWidth, bytes / 3); ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<char>(src[3 * x + 2 - c]);
      break;
    case 32:
      // Byte 0 of each pixel is skipped; bytes 3, 2 and 1 are written in that order.
      for (int64_t x = 0; x < std::min<int64_t>(image->nWidth, bytes / 4); ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<char>(src[4 * x + 3 - c]);
      break;
  }
}

std::string StampedStem() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char name[64];
  snprintf(name, sizeof name, "/QORBPD_%04d%02d%02d_%02d%02d%02d_%03d", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec & 0xFFFF));
  return keztctl::LogFolder() + name;
}

// A zero width or height passes and gives a file of headers and palette only.
bool Dumpable(const _HX5IMG* image) {
  return image != nullptr && image->pData != nullptr && FileRowSize(image) >= 0 && image->nWidth >= 0 &&
         image->nHeight >= 0 && image->nBytesPerLine >= 0;
}

}  // namespace

std::string Hx5BmpBytes(const _HX5IMG* image) {
  const int64_t rowSize = FileRowSize(image);
  std::string b;
  b.append("BM");
  PutU32(b, static_cast<uint32_t>(image->nImageSize) + kPixelOffset);
  PutU32(b, 0);
  PutU32(b, kPixelOffset);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(image->nWidth));
  PutU32(b, static_cast<uint32_t>(image->nHeight));
  PutU16(b, 1);
  PutU16(b, static_cast<uint16_t>(image->nBitsPerPixel == 32 ? 24 : image->nBitsPerPixel));
  PutU32(b, 0);
  PutU32(b, static_cast<uint32_t>(image->nImageSize));
  // Dots per inch become dots per metre: 300 * 3937 / 100 = 11811. The product is taken in 64 bits
  // so that it cannot overflow.
  const uint32_t perMetre = static_cast<uint32_t>(static_cast<int64_t>(image->nXResolution) * 3937 / 100);
  PutU32(b, perMetre);
  PutU32(b, perMetre);
  PutU32(b, 0);
  PutU32(b, 0);
  Palette(image, b);
  std::string row(static_cast<size_t>(rowSize), '\0');
  // A positive height in the header means bottom-up rows, so the last source row goes first.
  for (int64_t r = image->nHeight - 1; r >= 0; --r) {
    FileRow(image, image->pData + r * image->nBytesPerLine, row);
    b += row;
  }
  return b;
}

int WriteHx5Bmp(const _HX5IMG* image, const std::string& path) {
  if (!Dumpable(image)) return 0;
  safefile::FileDescriptor fd = safefile::CreateNewFile(path);
  if (!fd.valid()) return 0;
  const std::string bytes = Hx5BmpBytes(image);
  return safefile::WriteAll(fd.get(), bytes.data(), bytes.size()) ? 1 : 0;
}

int Hx5Bmp(const _HX5IMG* image) {
  if (!Dumpable(image)) return 0;
  const std::string stem = StampedStem();
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string path = attempt == 1 ? stem + ".bmp" : stem + "-" + std::to_string(attempt) + ".bmp";
    // Cleared so that an EEXIST left by an earlier call is not taken for a name clash.
    errno = 0;
    if (WriteHx5Bmp(image, path) == 1) return 1;
    if (errno != EEXIST) return 0;
  }
  return 0;
}

}  // namespace hx5crppr
