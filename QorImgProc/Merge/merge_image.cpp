/*
 * Joins two page images of equal depth into one new image, one above the other or side by side.
 * MergeImage steers the work: it can first turn the second image half round in place, enlarges the
 * smaller image when the edges at the seam differ in length, and hands the fitting pair to
 * MergeImageCore. The enlarged copy lives in a temporary descriptor and is freed before return,
 * while the joined buffer passes to the caller.
 */
#include "merge_image.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace qorimg_merge {
namespace {

constexpr int kResultParameter = 36;

// Computed in 64 bits so that the product can't wrap; adding 7 rounds up to whole bytes. 13 pixels
// of 1 bit give 20 / 8 = 2, and 5 pixels of 24 bits give 127 / 8 = 15.
uint32_t RowBytes(uint32_t bits, uint32_t width) { return static_cast<uint32_t>((uint64_t{bits} * width + 7) / 8); }

uint8_t FillByte(bool whiteFill) { return whiteFill ? 0xFF : 0x00; }

// Copies the header fields that precede the width.
void CopyHeader(const I3ipImageInfo* from, I3ipImageInfo* to) { memcpy(to, from, offsetof(I3ipImageInfo, width)); }

// The joins index rows by their own bytes per line; an image whose rows are
// padded or whose depth is unknown would make them run past a buffer.
bool Usable(const I3ipImageInfo* image) {
  if (!image || !image->data) return false;
  const uint32_t bits = image->bitsPerPixel;
  if (bits != 1 && bits != 8 && bits != 24) return false;
  return image->bytesPerLine == RowBytes(bits, image->width);
}

// Swaps the nibbles, then pairs of bits, then single neighbours: 0x13 becomes 0x31, 0xC4 and at
// last 0xC8.
uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

// Joins one row pair of 1-bit images whose seam falls inside a byte: r valid
// bits in the left row's last byte.
void JoinUnalignedBitRow(const uint8_t* left, uint32_t leftBytes, const uint8_t* right, uint32_t rightBytes,
                         uint32_t r, uint8_t* out, uint32_t outBytes) {
  // With r = 3, kept is 0xE0 and carry is 0x07. r must be 1 to 7; the caller copies whole bytes
  // when it is 0.
  const uint8_t kept = static_cast<uint8_t>(0xFF << (8 - r));
  const uint8_t carry = static_cast<uint8_t>(0xFF >> (8 - r));
  memcpy(out, left, leftBytes - 1);
  uint32_t pos = leftBytes - 1;
  // The left row's pad bits must be cleared, as the right row's pixels are ORed into the same
  // bits.
  out[pos] = left[leftBytes - 1] & kept;
  for (uint32_t i = 0; i < rightBytes && pos < outBytes; ++i) {
    const uint8_t b = right[i];
    out[pos] |= static_cast<uint8_t>(b >> r);
    // The low r bits of b open the next output byte, where the next round ORs in its high part.
    // Left width 3 and right width 4 need one output byte, so there the leftover bits are just
    // padding and are dropped.
    if (pos + 1 < outBytes) out[pos + 1] = static_cast<uint8_t>((b & carry) << (8 - r));
    ++pos;
  }
}

void ReversePixels(uint8_t* row, uint32_t width, uint32_t pixelBytes) {
  // Width 0 would wrap in width - 1.
  if (width < 2) return;
  uint8_t* a = row;
  uint8_t* b = row + (width - 1) * pixelBytes;
  while (a < b) {
    for (uint32_t k = 0; k < pixelBytes; ++k) std::swap(a[k], b[k]);
    a += pixelBytes;
    b -= pixelBytes;
  }
}

}  // namespace

int MergeImageCore(I3ipImageInfo* first, I3ipImageInfo* second, int mode, I3ipImageInfo* out) {
  if (!out) return kResultParameter;
  // Zeroed first, so data is null after each failure below.
  memset(out, 0, sizeof(*out));
  if (!Usable(first) || !Usable(second) || mode < 0 || first->bitsPerPixel != second->bitsPerPixel)
    return kResultParameter;
  const bool stacked = mode < kFirstLeft;
  if (stacked ? first->width != second->width : first->height != second->height) return kResultParameter;

  CopyHeader(first, out);
  out->width = first->width;
  out->height = first->height;
  if (stacked)
    out->height = first->height + second->height;
  else
    out->width = first->width + second->width;
  out->bytesPerLine = RowBytes(out->bitsPerPixel, out->width);
  const size_t total = size_t{out->bytesPerLine} * out->height;
  // A size of zero still asks for one byte, so a null result can only mean that memory ran out.
  uint8_t* data = static_cast<uint8_t*>(calloc(total ? total : 1, 1));
  if (!data) return kResultNoMemory;
  out->data = data;
  out->dataSize = static_cast<uint32_t>(total);

  if (stacked) {
    const I3ipImageInfo* top = mode == kFirstAbove ? first : second;
    const I3ipImageInfo* bottom = mode == kFirstAbove ? second : first;
    uint8_t* dst = data;
    for (const I3ipImageInfo* part : {top, bottom}) {
      for (uint32_t y = 0; y < part->height; ++y, dst += out->bytesPerLine)
        memcpy(dst, part->data + size_t{y} * part->bytesPerLine, part->bytesPerLine);
    }
    return 0;
  }

  const I3ipImageInfo* left = mode == kFirstLeft ? first : second;
  const I3ipImageInfo* right = mode == kFirstLeft ? second : first;
  const uint32_t r = left->width % 8;
  // Pixels of 8 and 24 bits fill whole bytes, so just 1-bit rows can have the seam inside one.
  const bool unalignedSeam = left->bitsPerPixel == 1 && r != 0;
  for (uint32_t y = 0; y < left->height; ++y) {
    const uint8_t* l = left->data + size_t{y} * left->bytesPerLine;
    const uint8_t* rt = right->data + size_t{y} * right->bytesPerLine;
    uint8_t* dst = data + size_t{y} * out->bytesPerLine;
    if (unalignedSeam) {
      JoinUnalignedBitRow(l, left->bytesPerLine, rt, right->bytesPerLine, r, dst, out->bytesPerLine);
    } else {
      memcpy(dst, l, left->bytesPerLine);
      memcpy(dst + left->bytesPerLine, rt, right->bytesPerLine);
    }
  }
  return 0;
}

// Fills the new buffer, then lays the old rows over its left side. With white fill the input's own
// pad bits are changed too: for width 13, r is 5 and 0xFF >> 5 = 0x07 sets the three bits behind
// the last pixel.
int MakeImageWider(I3ipImageInfo* in, int width, bool whiteFill, I3ipImageInfo* out) {
  if (!out || !Usable(in) || width < 0 || static_cast<uint32_t>(width) < in->width) return kResultParameter;
  *out = *in;
  out->width = static_cast<uint32_t>(width);
  out->bytesPerLine = RowBytes(in->bitsPerPixel, out->width);
  out->dataSize = out->bytesPerLine * in->height;
  // Cleared so that a failed allocation doesn't leave out pointing at the input's pixels, which
  // MergeImage would then free.
  out->data = nullptr;
  const size_t total = size_t{out->bytesPerLine} * out->height;
  uint8_t* data = static_cast<uint8_t*>(malloc(total ? total : 1));
  if (!data) return kResultNoMemory;
  memset(data, FillByte(whiteFill), total);
  const uint32_t r = in->width % 8;
  for (uint32_t y = 0; y < in->height; ++y) {
    uint8_t* row = in->data + size_t{y} * in->bytesPerLine;
    // The pad bits of the last byte become part of the white margin.
    if (in->bitsPerPixel == 1 && r != 0 && whiteFill && in->bytesPerLine > 0)
      row[in->bytesPerLine - 1] |= static_cast<uint8_t>(0xFF >> r);
    memcpy(data + size_t{y} * out->bytesPerLine, row, in->bytesPerLine);
  }
  out->data = data;
  return 0;
}

int MakeImageLonger(I3ipImageInfo* in, int height, bool whiteFill, I3ipImageInfo* out) {
  if (!out || !Usable(in) || height < 0 || static_cast<uint32_t>(height) < in->height) return kResultParameter;
  *out = *in;
  out->height = static_cast<uint32_t>(height);
  out->bytesPerLine = RowBytes(in->bitsPerPixel, in->width);
  out->dataSize = out->bytesPerLine * out->height;
  out->data = nullptr;
  const size_t total = size_t{out->bytesPerLine} * out->height;
  uint8_t* data = static_cast<uint8_t*>(malloc(total ? total : 1));
  if (!data) return kResultNoMemory;
  memset(data, FillByte(whiteFill), total);
  memcpy(data, in->data, size_t{in->bytesPerLine} * in->height);
  out->data = data;
  return 0;
}

// Swaps rows from the outside in and mirrors the pixels of each, which together make a half turn.
// Rows may be padded here; only the pixel bytes move. Depths other than 1, 8 and 24 return 0 with
// the image unchanged.
int FlipImage(I3ipImageInfo* image) {
  if (!image || !image->data) return kResultParameter;
  if (image->bitsPerPixel == 1) return RotateImageBW180(image);
  if (image->bitsPerPixel != 8 && image->bitsPerPixel != 24) return 0;
  const uint32_t pixelBytes = image->bitsPerPixel / 8;
  const uint32_t rowBytes = image->width * pixelBytes;
  if (rowBytes > image->bytesPerLine) return kResultParameter;
  uint8_t* scratch = static_cast<uint8_t*>(malloc(rowBytes ? rowBytes : 1));
  if (!scratch) return kResultNoMemory;
  // bottom is one past the lower row. With height 5 the pairs are rows 0 and 4, then 1 and 3; row
  // 2 has no partner and is mirrored after the loop.
  for (uint32_t top = 0, bottom = image->height; top + 1 < bottom; ++top, --bottom) {
    uint8_t* a = image->data + size_t{top} * image->bytesPerLine;
    uint8_t* b = image->data + size_t{bottom - 1} * image->bytesPerLine;
    memcpy(scratch, a, rowBytes);
    memcpy(a, b, rowBytes);
    memcpy(b, scratch, rowBytes);
    ReversePixels(a, image->width, pixelBytes);
    ReversePixels(b, image->width, pixelBytes);
  }
  if (image->height % 2 == 1)
    ReversePixels(image->data + size_t{image->height / 2} * image->bytesPerLine, image->width, pixelBytes);
  free(scratch);
  return 0;
}

int RotateImageBW180(I3ipImageInfo* image) {
  if (!image || !image->data) return kResultParameter;
  if (image->bitsPerPixel != 1) return kNotOneBit;
  const uint32_t rowBytes = RowBytes(1, image->width);
  if (rowBytes > image->bytesPerLine) return kResultParameter;
  const size_t total = size_t{rowBytes} * image->height;
  uint8_t* work = static_cast<uint8_t*>(calloc(total ? total : 1, 1));
  if (!work) return kResultNoMemory;

  // Reversing the bytes and their bits puts the row's pad bits first; a
  // shift by their count realigns the pixels to the row start.
  const uint32_t shift = (8 - image->width % 8) % 8;
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint8_t* src = image->data + size_t{image->height - 1 - y} * image->bytesPerLine;
    uint8_t* dst = work + size_t{y} * rowBytes;
    for (uint32_t j = 0; j < rowBytes; ++j) {
      const uint8_t here = ReverseBits(src[rowBytes - 1 - j]);
      if (shift == 0) {
        dst[j] = here;
        continue;
      }
      // For width 13 the shift is 3: a target byte takes the low 5 bits of one reversed byte and
      // the top 3 of the next. Zeros follow the last byte, so the new pad bits are 0.
      const uint8_t next = j + 1 < rowBytes ? ReverseBits(src[rowBytes - 2 - j]) : 0;
      dst[j] = static_cast<uint8_t>(here << shift | next >> (8 - shift));
    }
  }

  if (image->dataSize >= total) {
    memcpy(image->data, work, total);
    image->bytesPerLine = rowBytes;
    free(work);
  } else {
    // The caller still holds the old block and must take this one from the
    // descriptor; the old one stays with whoever allocated it.
    image->data = work;
    image->bytesPerLine = rowBytes;
    image->dataSize = static_cast<uint32_t>(total);
  }
  return 0;
}

}  // namespace qorimg_merge

// A negative mode is turned down before the half turn, so such a call leaves second as it was. The
// turn works on the caller's own second image, not on a copy.
extern "C" int MergeImage(I3ipImageInfo* first, I3ipImageInfo* second, int mode, bool rotateSecond, bool whiteFill,
                          I3ipImageInfo* out) {
  using namespace qorimg_merge;
  try {
    if (!first || !second || !out) return kResultParameter;
    memset(out, 0, sizeof(*out));
    if (mode < 0) return kResultParameter;
    if (rotateSecond) {
      const int flipped = FlipImage(second);
      if (flipped != 0) return flipped;
    }
    I3ipImageInfo temporary{};
    I3ipImageInfo* a = first;
    I3ipImageInfo* b = second;
    int result = 0;
    if (mode < kFirstLeft && first->width != second->width) {
      // A reference to the pointer a or b, so the assignment below redirects just that side and
      // the two keep their order for the mode.
      I3ipImageInfo*& narrower = first->width < second->width ? a : b;
      result = MakeImageWider(narrower, static_cast<int>(std::max(first->width, second->width)), whiteFill,
                              &temporary);
      narrower = &temporary;
    } else if (mode >= kFirstLeft && first->height != second->height) {
      I3ipImageInfo*& shorter = first->height < second->height ? a : b;
      result = MakeImageLonger(shorter, static_cast<int>(std::max(first->height, second->height)), whiteFill,
                               &temporary);
      shorter = &temporary;
    }
    if (result == 0) result = MergeImageCore(a, b, mode, out);
    // Here data is the enlarged copy or null, even after a failed step.
    free(temporary.data);
    return result;
  } catch (...) {
    // An exception must not cross the C interface, so it is reported as a failed allocation.
    return kResultNoMemory;
  }
}
