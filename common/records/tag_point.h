// A point of pixel coordinates, column then row.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tagPOINT {
  int64_t x;
  int64_t y;
} tagPOINT;

#ifdef __cplusplus
static_assert(sizeof(tagPOINT) == 16, "two 64-bit coordinates");
}
#endif
