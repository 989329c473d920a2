// Pixel access and pixel buffers of the deskew-and-crop engine. Buffers are
// malloc'ed zero-filled and released with free, so a buffer handed to the
// caller can cross the library boundary.
#pragma once

#include <stdint.h>

#include "deskew_types.h"
#include "records/i3ip_image_info.h"

namespace deskew {

// Copies the pixel at p (three bytes at 24 bits, else one) into v; false
// outside the image.
bool GetPixelValue(const I3ipImageInfo* img, tagPOINT p, uint8_t* v);
bool GetPixelValue(const I3ipImageInfo* img, _EDGE p, uint8_t* v);
bool SetPixelValue(I3ipImageInfo* img, tagPOINT p, const uint8_t* v);
bool SetPixelValue(I3ipImageInfo* img, _EDGE p, const uint8_t* v);

// Rounded length of the image's diagonal in pixels.
int GetDiagonalLength(const I3ipImageInfo* img);

// A zero-filled block: 0, or 34 with *p null.
int AllocMem(uint8_t** p, int64_t size);
void FreeMem(void* p);

// Packed rows for the header's width and depth, then a zero-filled buffer.
int AllocImage(I3ipImageInfo* img);
// The whole descriptor and a private copy of the pixels: 0, or 34 with a
// null pixel pointer.
int CloneImage(const I3ipImageInfo* src, I3ipImageInfo* dst);

// Bytes per pixel the engine reads: three at 24 bits, else one.
inline int BytesPerPixel(const I3ipImageInfo* img) { return img->bitsPerPixel == 24 ? 3 : 1; }

}  // namespace deskew
