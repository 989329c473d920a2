/*
 * Gives bounds-checked access to single pixels and makes or copies the buffers behind an image
 * header. The accessors for both point types share one template that turns a point into an
 * address, or null outside the image. AllocImage and CloneImage both get their memory from
 * AllocMem and pass on its status of 34.
 */
#include "image_buffers.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <limits>

namespace deskew {
namespace {

template <typename Point>
uint8_t* PixelAt(const I3ipImageInfo* img, const Point& p) {
  // Checked while still signed: cast to size_t below, a negative coordinate would become a huge
  // offset.
  if (p.x < 0 || p.y < 0 || p.x >= static_cast<int64_t>(img->width) || p.y >= static_cast<int64_t>(img->height))
    return nullptr;
  return img->data + static_cast<size_t>(p.y) * img->bytesPerLine + static_cast<size_t>(p.x) * BytesPerPixel(img);
}

template <typename Point>
bool Get(const I3ipImageInfo* img, const Point& p, uint8_t* v) {
  const uint8_t* px = PixelAt(img, p);
  if (px == nullptr) return false;
  memcpy(v, px, BytesPerPixel(img));
  return true;
}

template <typename Point>
bool Set(I3ipImageInfo* img, const Point& p, const uint8_t* v) {
  uint8_t* px = PixelAt(img, p);
  if (px == nullptr) return false;
  memcpy(px, v, BytesPerPixel(img));
  return true;
}

}  // namespace

bool GetPixelValue(const I3ipImageInfo* img, tagPOINT p, uint8_t* v) { return Get(img, p, v); }
bool GetPixelValue(const I3ipImageInfo* img, _EDGE p, uint8_t* v) { return Get(img, p, v); }
bool SetPixelValue(I3ipImageInfo* img, tagPOINT p, const uint8_t* v) { return Set(img, p, v); }
bool SetPixelValue(I3ipImageInfo* img, _EDGE p, const uint8_t* v) { return Set(img, p, v); }

int GetDiagonalLength(const I3ipImageInfo* img) {
  const int64_t w = img->width, h = img->height;
  return static_cast<int>(sqrt(static_cast<double>(w * w + h * h)) + 0.5);
}

// A request for zero bytes still takes one, so null means failure and not an empty image.
int AllocMem(uint8_t** p, int64_t size) {
  *p = nullptr;
  if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / 2) return 34;
  *p = static_cast<uint8_t*>(calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
  return *p != nullptr ? 0 : 34;
}

void FreeMem(void* p) { free(p); }

int AllocImage(I3ipImageInfo* img) {
  const uint64_t w = img->width;
  const uint64_t bpl = img->bitsPerPixel == 1 ? (w + 7) / 8 : img->bitsPerPixel == 8 ? w : w * 3;
  const uint64_t size = bpl * img->height;
  // On failure bytesPerLine and dataSize keep their old values; only the pixel pointer is reset.
  if (bpl > std::numeric_limits<uint32_t>::max() || size > std::numeric_limits<uint32_t>::max()) {
    img->data = nullptr;
    return 34;
  }
  img->bytesPerLine = static_cast<uint32_t>(bpl);
  img->dataSize = static_cast<uint32_t>(size);
  return AllocMem(&img->data, static_cast<int64_t>(size));
}

int CloneImage(const I3ipImageInfo* src, I3ipImageInfo* dst) {
  *dst = *src;
  // The header copy has put the source's pointer into dst. AllocMem overwrites it on success and
  // on failure, so the two headers do not end up sharing pixels.
  if (AllocMem(&dst->data, src->dataSize) != 0) return 34;
  if (src->dataSize > 0) memcpy(dst->data, src->data, src->dataSize);
  return 0;
}

}  // namespace deskew
