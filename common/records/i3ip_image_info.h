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

// Allocates the pixel buffer of an output image whose header is filled: 0 on
// success.
typedef int32_t (*I3IP_ALLOC_IMAGE_FN)(I3ipImageInfo* image, void* context);

// The deskew-and-crop engine's request (80 bytes), zero-filled by the caller.
typedef struct _I3IP_CROP_INFO {
  uint32_t uAnalysisFlags;  // I3IP_ANALYSIS_* bits
  uint32_t uCropMode;       // bits 0-1 the crop, I3IP_CROP_MODE_* bits
  uint32_t uReserved1[5];
  int32_t nFillMode;        // 4: torn-edge processing on
  uint32_t uReserved2[7];
  int32_t nTornEdgeFill;    // the torn-edge fill colour kind
  I3IP_ALLOC_IMAGE_FN pfnAllocImage;
  void* pAllocContext;
} _I3IP_CROP_INFO;

#ifdef __cplusplus
static_assert(sizeof(_I3IP_CROP_INFO) == 80, "crop request of 80 bytes");
static_assert(offsetof(_I3IP_CROP_INFO, uCropMode) == 4, "crop mode at byte 4");
static_assert(offsetof(_I3IP_CROP_INFO, nFillMode) == 28, "fill mode at byte 28");
static_assert(offsetof(_I3IP_CROP_INFO, nTornEdgeFill) == 60, "torn-edge fill at byte 60");
static_assert(offsetof(_I3IP_CROP_INFO, pfnAllocImage) == 64, "allocation function at byte 64");
static_assert(offsetof(_I3IP_CROP_INFO, pAllocContext) == 72, "allocation context at byte 72");
#endif

// Bits of uAnalysisFlags.
enum {
  I3IP_ANALYSIS_SUBTRACT_BACKGROUND = 0x1,  // no frame: the backing level is subtracted
  I3IP_ANALYSIS_FRAMED = 0x2,               // read by no engine; the backend's flatbed value
  I3IP_ANALYSIS_USE_RESAMPLED = 0x4,
  I3IP_ANALYSIS_BOTTOM_REFERENCE = 0x10,
  I3IP_ANALYSIS_LONG_PAGE_17 = 0x20,
  I3IP_ANALYSIS_TOP_BOTTOM_ONLY = 0x40,
};

// uCropMode: bits 0-1 and flags.
enum {
  I3IP_CROP_MODE_MASK = 0x3,       // 0 none, 1 crop and fill, 2 no output, 3 crop
  I3IP_CROP_MODE_CROP = 0x3,
  I3IP_CROP_MODE_SECOND_SET = 0x4,
  I3IP_CROP_MODE_COPY_INPUT = 0x10,
  I3IP_CROP_MODE_TORN = 0x20,
  I3IP_CROP_MODE_TORN_FILL = 0x40,  // torn edges on, input copied, filled with four sides
  I3IP_CROP_MODE_INNER = 0x80,
};

// nFillMode and nTornEdgeFill values the backend uses.
enum {
  I3IP_FILL_MODE_BACKEND = 2,
  I3IP_FILL_MODE_TORN = 4,
  I3IP_TORN_FILL_NEIGHBOURING = 3,
};

// Unit results the backend tells apart.
enum {
  I3IP_RESULT_OK = 0,
  I3IP_RESULT_NO_MEMORY = 34,
  I3IP_RESULT_PARAMETER = 36,
  I3IP_RESULT_BINARIZATION_FAILED = 47,
  I3IP_RESULT_ENGINE_PARAMETER = 52,
  I3IP_RESULT_NO_SIDES = 54,  // the deskew engine found no usable document sides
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
