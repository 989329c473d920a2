// The bitmap primitives the library exports under plain names: whole-bitmap
// quarter and half turns into a new buffer that the caller frees.
#include "bitmap/abitmap.h"

#define BITMAP_EXPORT extern "C" __attribute__((visibility("default")))

BITMAP_EXPORT uint8_t* abmp_rotate90(abmp::ABITMAP* out, abmp::ABITMAP const* in) {
  return out && in ? abmp::abmp_rotate90(out, in) : nullptr;
}

BITMAP_EXPORT uint8_t* abmp_rotate180(abmp::ABITMAP* out, abmp::ABITMAP const* in) {
  return out && in ? abmp::abmp_rotate180(out, in) : nullptr;
}

BITMAP_EXPORT uint8_t* abmp_rotate270(abmp::ABITMAP* out, abmp::ABITMAP const* in) {
  return out && in ? abmp::abmp_rotate270(out, in) : nullptr;
}
