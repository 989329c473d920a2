/*
 * Writes a raw pixel buffer to an open file as an uncompressed BMP. The depth selects a row
 * layout, the image is checked against it, and then the headers go out, followed by one padded row
 * at a time from the last image row to the first. CanWrite runs the same two checks without
 * writing.
 */
#include "bmp_writer.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "safefile/safe_file.h"

namespace bmpfile {
namespace {

struct BmpShape {
  int64_t paddedRow;
  int64_t minSourceRow;  // bytes a source row must hold
  uint32_t pixelOffset;
  uint16_t bitCount;
  uint32_t colorsUsed;
};

// Fills shape only for a supported depth. File rows are padded to 4 bytes: 33 one-bit pixels need
// 5 source bytes and take 8. The pixel offset is 54 header bytes plus 4 for each palette entry, so
// 62 or 1078. The 64-bit width keeps 3 * w and 4 * w from overflowing.
bool ShapeFor(const BmpSource& image, BmpShape* shape) {
  const int64_t w = image.width;
  switch (image.depth) {
    case 1: *shape = {(w + 31) / 32 * 4, (w + 7) / 8, 62, 1, 2}; return true;
    case 8: *shape = {(w + 3) / 4 * 4, w, 1078, 8, 256}; return true;
    case 24: *shape = {(3 * w + 3) / 4 * 4, 3 * w, 54, 24, 0}; return true;
    case 32: *shape = {(3 * w + 3) / 4 * 4, 4 * w, 54, 24, 0}; return true;
    default: return false;
  }
}

bool Describable(const BmpSource& image, const BmpShape& shape) {
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return false;
  // A shorter stride would let FillRow read past the end of a source row.
  if (image.bytesPerLine < shape.minSourceRow) return false;
  return image.bufferSize >= int64_t{image.height} * image.bytesPerLine;
}

void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first, whatever the byte order of the machine.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Headers(const BmpSource& image, const BmpShape& shape) {
  const uint32_t imageBytes = static_cast<uint32_t>(image.height * shape.paddedRow);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  PutU32(b, shape.pixelOffset + imageBytes);
  PutU32(b, 0);
  PutU32(b, shape.pixelOffset);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(image.width));
  // A positive height tells readers that the rows run bottom-up, matching the loop in WriteBmp.
  PutU32(b, static_cast<uint32_t>(image.height));
  PutU16(b, 1);
  PutU16(b, shape.bitCount);
  PutU32(b, 0);
  PutU32(b, imageBytes);
  // Dots per inch become dots per metre, cut to a whole number: 300 gives 11811.
  PutU32(b, static_cast<uint32_t>(static_cast<int32_t>(image.xResolution * 1000 / 25.4)));
  PutU32(b, static_cast<uint32_t>(static_cast<int32_t>(image.yResolution * 1000 / 25.4)));
  PutU32(b, shape.colorsUsed);
  PutU32(b, 0);
  if (image.depth == 1) {
    PutU32(b, 0x00FFFFFF);  // white, then black
    PutU32(b, 0x00000000);
  } else if (image.depth == 8) {
    for (uint32_t i = 0; i < 256; ++i) PutU32(b, i | i << 8 | i << 16);
  }
  return b;
}

void FillRow(const BmpSource& image, const uint8_t* src, std::vector<uint8_t>& row) {
  // The buffer is reused, so clearing it keeps padding and short copies from carrying bytes of the
  // previous row.
  std::fill(row.begin(), row.end(), 0);
  switch (image.depth) {
    case 1:
    case 8:
      // The source stride may be longer or shorter than the padded row, so the smaller size limits
      // the copy.
      memcpy(row.data(), src, std::min<size_t>(row.size(), static_cast<size_t>(image.bytesPerLine)));
      break;
    case 24:
      for (int x = 0; x < image.width; ++x) {
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
      break;
    case 32:
      for (int x = 0; x < image.width; ++x) {
        // The first byte of each 4-byte pixel is dropped and the other three are written in
        // reverse.
        row[3 * x] = src[4 * x + 3];
        row[3 * x + 1] = src[4 * x + 2];
        row[3 * x + 2] = src[4 * x + 1];
      }
      break;
  }
}

}  // namespace

bool CanWrite(const BmpSource& image) {
  BmpShape shape{};
  return ShapeFor(image, &shape) && Describable(image, shape);
}

bool WriteBmp(int fd, const BmpSource& image) {
  BmpShape shape{};
  if (!ShapeFor(image, &shape) || !Describable(image, shape)) return false;
  const std::vector<uint8_t> headers = Headers(image, shape);
  if (!safefile::WriteAll(fd, headers.data(), headers.size())) return false;
  const int64_t stride = image.bytesPerLine;
  std::vector<uint8_t> row(static_cast<size_t>(shape.paddedRow));
  for (int64_t i = 1; i <= image.height; ++i) {
    // Offsets count back from the buffer's end: with 3 rows of 8 bytes in 24 they are 16, 8 and 0.
    // Extra bytes at the front are skipped.
    FillRow(image, image.pixels + (image.bufferSize - i * stride), row);
    // The headers and earlier rows are already out, so a failure here leaves a partial file.
    if (!safefile::WriteAll(fd, row.data(), row.size())) return false;
  }
  return true;
}

}  // namespace bmpfile
