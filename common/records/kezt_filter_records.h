// Records of the image library's filter, emphasis and binarization entries.
// Packed and little-endian like every record of the library: pointers are
// 8 bytes and may sit at unaligned offsets.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"
#include "records/kezt_tone_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Filter modes in KEZT_S_IMAGEFILTER.dwFlags (with the gamma bit cleared).
#define KEZT_FILTER_EMPHASIS 1u
#define KEZT_FILTER_WHITELEVEL 2u
#define KEZT_FILTER_WHITELEVEL_EMPHASIS 3u
#define KEZT_FILTER_GAMMA 4u

// Code bits of KEZT_S_IMAGEEMPHASIS.dwCode.
#define KEZT_EMPHA_LIGHT 1u
#define KEZT_EMPHA_EMPHASIS 2u
#define KEZT_EMPHA_SMOOTH 4u
#define KEZT_EMPHA_EXTRACT 16u

// Methods (low byte) and flags of the binarization records.
enum {
  KEZT_BIN_FIXED = 0,
  KEZT_BIN_DITHER = 1,
  KEZT_BIN_ERROR_DIFFUSION = 2,
  KEZT_BIN_THRESHOLD_CURVE = 3,
};
#define KEZT_BIN_PREFILTER 0x1000u
#define KEZT_BIN_FILL_MASK 0xFF00u
#define KEZT_BIN_FILL_ON 0x100u

// Photo methods of KEZT_S_SELECTEMPHA.
enum {
  KEZT_SELECT_DITHER = 1,
  KEZT_SELECT_ERROR_DIFFUSION = 2,
};

#pragma pack(push, 1)

// Emphasis, smoothing or edge extraction of an 8-bit image.
typedef struct KEZT_S_IMAGEEMPHASIS {
  uint32_t cbSize;  // not read
  uint32_t dwCode;  // bits 2 emphasis, 4 smoothing, 1 light emphasis, 16 extraction
  uint32_t dwTableKind;  // 0..7; 1 threshold-curve tables, 4 and 5 selective emphasis
  uint32_t dwEmphasisLevel;  // 0..2, with code 2
  uint32_t dwSmoothLevel;    // 0..3, with code 4
  uint32_t dwExtract;        // must be 1 with code 16
} KEZT_S_IMAGEEMPHASIS;

// Record of kezt_ImageFilter (72 bytes).
typedef struct KEZT_S_IMAGEFILTER {
  uint32_t cbSize;   // 72; not read
  uint32_t dwFlags;  // bits 0-1 mode; bit 2 a gamma record is present
  char szScanner[32];
  KEZT_S_IMAGEEMPHASIS* pEmphasis;      // modes 1 and 3
  KEZT_S_WHITELVFOLLOW* pWhiteLvFollow;  // modes 2 and 3
  KEZT_S_GAMMA* pGamma;                  // with bit 2
  uint8_t reserved[8];
} KEZT_S_IMAGEFILTER;

// Error diffusion parameters (20 bytes).
typedef struct KEZT_S_ERROR_DIFFUSION {
  uint32_t cbSize;    // 20
  uint32_t dwKernel;  // 2 wide; 0 wide from 301 dpi, narrow below; else narrow
  uint32_t dwClip;    // 2 = clipping on
  uint32_t dwWhite;   // low byte: above it a pixel counts as 255 when clipping
  uint32_t dwBlack;   // low byte: below it a pixel counts as 0 when clipping
} KEZT_S_ERROR_DIFFUSION;

// Threshold-curve parameters (36 bytes).
typedef struct KEZT_S_SQVREX {
  uint32_t cbSize;  // 36
  int32_t nContrast;   // K
  int32_t nWeight;     // W, 0..8
  int32_t nBase;       // B
  int32_t nUpper;      // H
  int32_t nLower;      // D
  uint32_t dwNeighbourhood;  // 0 by resolution, 2 = 5x5, else 3x3
  KEZT_S_IMAGEINFO* pReference;  // written by the entry
} KEZT_S_SQVREX;

// Record of the area-dependent binarization (68 bytes).
typedef struct KEZT_S_SELECTEMPHA {
  uint32_t cbSize;  // not read
  uint32_t dwPhotoMethod;  // 1 dither, 2 error diffusion
  uint8_t reserved[32];
  uint32_t nTextThreshold;
  uint8_t* pbyDither;  // 64 bytes, method 1
  KEZT_S_ERROR_DIFFUSION* pErrorDiffusion;  // method 2
  KEZT_S_IMAGEFILTER* pFilter;
} KEZT_S_SELECTEMPHA;

#pragma pack(pop)

// Entries bound by name with dlsym.
typedef int (*KEZT_IMAGEFILTER_FN)(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out,
                                   void* reserved);
typedef int (*KEZT_SELECTEMPHASIZE_FN)(KEZT_S_IMAGEINFO* in, KEZT_S_SELECTEMPHA* select, KEZT_S_IMAGEINFO* out);

#ifdef __cplusplus
}
#endif
