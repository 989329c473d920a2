// The image descriptor exchanged between the backend, the image units, the
// deskew-and-crop engine and MergeImage, with the entry types that take it.
#pragma once

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 40 bytes. Rows are not padded: (width + 7) / 8 bytes at 1 bit, width at
// 8 bits, width * 3 (R, G, B) at 24 bits.
typedef struct I3ipImageInfo {
  uint32_t size;          // 40
  uint8_t reserved1;
  uint8_t bitsPerPixel;   // 1, 8 or 24
  uint8_t outputFlag;     // the units set 1 in descriptors they fill
  uint8_t formatCode;     // 3: the binarization input carries a 3-pixel margin on every side
  uint16_t resolution;    // dots per inch, both axes
  uint16_t reserved2;
  uint32_t extra;         // copied to its outputs by the split unit
  uint32_t width;
  uint32_t height;
  uint32_t bytesPerLine;
  uint32_t dataSize;      // bytesPerLine * height
  uint8_t* data;          // top row first
} I3ipImageInfo;

#ifdef __cplusplus
static_assert(sizeof(I3ipImageInfo) == 40, "descriptor of 40 bytes");
static_assert(offsetof(I3ipImageInfo, width) == 16, "width after the header block");
static_assert(offsetof(I3ipImageInfo, data) == 32, "pixel pointer last");
#endif

// The deskew-and-crop engine's request, zero-filled by the caller.
typedef struct _I3IP_CROP_INFO {
  uint32_t words[32];  // [0] 1 output wanted / 2 not, [1] flags, [7] and [15] edge repair
} _I3IP_CROP_INFO;

// Unit results the backend tells apart.
enum {
  I3IP_RESULT_OK = 0,
  I3IP_RESULT_NO_MEMORY = 34,
  I3IP_RESULT_PARAMETER = 36,
  I3IP_RESULT_BINARIZATION_FAILED = 47,
  I3IP_RESULT_ENGINE_PARAMETER = 52,
};

typedef int (*DESKEW_AND_CROPPING_FN)(I3ipImageInfo* in, _I3IP_CROP_INFO* request, I3ipImageInfo* out,
                                      int* toneEdgeResult);
typedef int (*MERGE_IMAGE_FN)(I3ipImageInfo* first, I3ipImageInfo* second, int mode, bool rotateSecond,
                              bool whiteFill, I3ipImageInfo* out);
typedef int (*BG_SMOOTHING_FN)(I3ipImageInfo* in, int mode, int level, I3ipImageInfo* out);
typedef int (*SPLIT_FN)(I3ipImageInfo* in, I3ipImageInfo* upper, I3ipImageInfo* lower);
typedef int (*BIN_AUTO_FN)(I3ipImageInfo* in, I3ipImageInfo* out, int params[4]);
typedef int (*HUE_SENSE_FN)(I3ipImageInfo* in, int* io);

#ifdef __cplusplus
}
#endif
