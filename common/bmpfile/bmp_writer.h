// Uncompressed bottom-up Windows BMP files of raw pixel rows, as the image
// libraries dump them: 1-bit (palette white, black), 8-bit (grey palette) and
// 24-bit pixels; 32-bit rows are written as 24-bit ones.
#pragma once

#include <stdint.h>

namespace bmpfile {

struct BmpSource {
  const uint8_t* pixels = nullptr;
  int depth = 0;  // 1, 8, 24 or 32 bits per pixel
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
  // Bytes of the buffer; the file's first row is the one that ends here (the
  // image's last row), the following ones go upwards.
  int64_t bufferSize = 0;
  int xResolution = 0;  // dots per inch
  int yResolution = 0;
};

// True when the depth is one of the four and every row the writer reads lies
// inside the buffer.
bool CanWrite(const BmpSource& image);

// Writes headers, palette and rows to the open file. The pixels of a 24-bit
// row are written with their first and third bytes exchanged (the file's
// B, G, R order for R, G, B pixels). False when the image cannot be written
// (see CanWrite) or a write fails.
bool WriteBmp(int fd, const BmpSource& image);

}  // namespace bmpfile
