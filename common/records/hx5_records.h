// Records of the image library's Hx5 cropper and the deskew-and-crop engine
// that cross library boundaries. Packed and little-endian, like the other
// records: their byte offsets are part of the interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

// One point in image coordinates: x the column, y the row (rows downward),
// or in a line frame where a record says so.
typedef struct tagPOINT {
  int64_t x;
  int64_t y;
} tagPOINT;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(tagPOINT) == 16, "tagPOINT is two 64-bit coordinates");
static_assert(offsetof(tagPOINT, y) == 8, "y follows x");
}
#endif
