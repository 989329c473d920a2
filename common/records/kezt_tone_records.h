// Records of the image library's dropout, binarization, tone and
// white-level entries. Packed and little-endian like every record of the
// library: pointers are 8 bytes and may sit at unaligned offsets.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "records/kezt_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Dropout kinds of KEZT_S_DROPOUTCOLOREX and KEZT_S_DROPOUTCOLOR.
enum {
  KEZT_DROPOUT_WHITE = 1,
  KEZT_DROPOUT_RED = 2,
  KEZT_DROPOUT_GREEN = 3,
  KEZT_DROPOUT_BLUE = 4,
  KEZT_DROPOUT_NONE = 5,  // darkest channel
  KEZT_DROPOUT_SPECIFIED = 6,
};

// Output modes of the dropout entries.
enum {
  KEZT_DROPOUT_OUT_BINARIZE = 0,
  KEZT_DROPOUT_OUT_GRAY = 1,
};

// Flags and table kind of KEZT_S_GAMMA.
#define KEZT_GAMMA_FLAG_LUMINANCE 0x2u
#define KEZT_GAMMA_FLAG_BEFORE_FILTER 0x100u
#define KEZT_GAMMA_FLAG_AFTER_FILTER 0x200u
#define KEZT_GAMMA_KIND_PER_CHANNEL 0x83

// Method of KEZT_S_GAMMACALC.
#define KEZT_GAMMACALC_TABLE_METHOD 2

// Custom dropout table sizes.
#define KEZT_SPECIFIED_TABLE_SIZE 0x1000u
#define KEZT_SPECIFIED_TABLE_UNIT 0x100u

#pragma pack(push, 1)

// Custom dropout table, indexed by (Y>>4)*256 + (Cb>>4)*16 + (Cr>>4).
typedef struct KEZT_S_SPECIFIED_DOC {
  uint32_t reserved;
  uint32_t dwTableSize;  // 4096
  uint32_t dwTableUnit;  // 256
  uint8_t* pbyTable;
} KEZT_S_SPECIFIED_DOC;

// Records owned by the filter and binarization layers; only pointed to here.
struct KEZT_S_SQVREX;
struct KEZT_S_ERROR_DIFFUSION;
struct KEZT_S_IMAGEFILTER;
struct KEZT_S_SELECTEMPHA;

// Record of the legacy binarization.
typedef struct KEZT_S_BINARIZATION {
  uint32_t dwMethod;  // low byte: 0 threshold, 1 dither, 2 error diffusion, 3 curve
  uint32_t nThreshold;
  uint8_t* pbyDither;
  int32_t* pnSqvrParams;
  uint32_t dwFill;  // also the row alignment of a 1-bit dropout output
} KEZT_S_BINARIZATION;

// Record of the model-tuned binarization.
typedef struct KEZT_S_BINARIZATIONEX {
  uint32_t cbSize;
  uint32_t dwFlags;  // low byte: method; 0x1000: pre-filter
  char szScanner[32];
  uint32_t nThreshold;
  uint8_t* pbyDither;
  struct KEZT_S_SQVREX* pSqvr;
  struct KEZT_S_ERROR_DIFFUSION* pErrorDiffusion;
  struct KEZT_S_IMAGEFILTER* pFilter;
  uint32_t dwFill;  // also the row alignment of a 1-bit dropout output
} KEZT_S_BINARIZATIONEX;

// Record of kezt_DropoutColorEx (36 bytes). The legacy-binarization unit
// takes the same layout with pBinarization pointing at a
// KEZT_S_KVOR_BINARIZATION.
typedef struct KEZT_S_DROPOUTCOLOREX {
  uint32_t cbSize;  // 36; not read
  uint16_t wKind;
  int16_t sWhiteMode;
  KEZT_S_SPECIFIED_DOC* pSpecified;  // kind 6 only
  int32_t nOutputMode;
  KEZT_S_BINARIZATIONEX* pBinarization;  // output mode 0
  uint8_t reserved[8];
} KEZT_S_DROPOUTCOLOREX;

// Binarization settings of the legacy-binarization unit (72 bytes), filled
// by the family controllers that use it.
typedef struct KEZT_S_KVOR_BINARIZATION {
  uint32_t dwControl;  // low byte: 0 fixed threshold, 2 error diffusion, 3 threshold curve; 0x1000 pre-filter
  char szScanner[32];  // not read by the unit
  int32_t nLevel;      // threshold-curve level, 0..2 (larger counts as 2, negative as 0)
  uint32_t nThreshold;  // method 0
  uint8_t reserved[20];
  struct KEZT_S_IMAGEFILTER* pFilter;  // with 0x1000: the pre-filter's record
} KEZT_S_KVOR_BINARIZATION;

// Record of kezt_DropoutColor and kezt_4bitGray.
typedef struct KEZT_S_DROPOUTCOLOR {
  uint16_t wKind;
  int16_t sWhiteMode;
  int32_t nOutputMode;
  KEZT_S_BINARIZATION* pBinarization;  // output mode 0
} KEZT_S_DROPOUTCOLOR;

// Record of the tone pass applied to a page.
typedef struct KEZT_S_GAMMA {
  uint32_t cbSize;  // 20
  uint32_t dwFlags;
  uint8_t byTableKind;
  uint8_t reserved[3];
  uint8_t* pbyTransferData;
} KEZT_S_GAMMA;

// Record of kezt_GammaCalculate.
typedef struct KEZT_S_GAMMACALC {
  uint32_t cbSize;    // at least 76
  uint32_t dwMethod;  // 2 table method, else curve method
  uint8_t reserved[32];
  uint32_t bKeepEnds;
  uint32_t dwBrightness;  // 0 neutral, else 1..255 with 128 neutral
  uint32_t dwContrast;    // 0 neutral, else 1..255 with 128 neutral
  uint32_t dwShadow;
  uint32_t dwHighlight;
  double dGamma;
  uint8_t* pbyTransferData;
} KEZT_S_GAMMACALC;

// Record of Gam_MakeLUTFront and Gam_MakeLUTBack.
typedef struct KEZT_S_LUTPARAM {
  int32_t nBrightness;
  int32_t nContrast;
  int32_t nShadow;
  int32_t nHighlight;
  int32_t nGamma;  // tenths
} KEZT_S_LUTPARAM;

// Record of the white-level follower; the two checked words must be 1.
typedef struct KEZT_S_WHITELVFOLLOW {
  uint32_t cbSize;
  uint32_t dwCheck1;
  uint32_t dwCheck2;
} KEZT_S_WHITELVFOLLOW;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(KEZT_S_SPECIFIED_DOC) == 20 && offsetof(KEZT_S_SPECIFIED_DOC, pbyTable) == 12, "table record");
static_assert(sizeof(KEZT_S_BINARIZATION) == 28 && offsetof(KEZT_S_BINARIZATION, pbyDither) == 8 &&
                  offsetof(KEZT_S_BINARIZATION, pnSqvrParams) == 16 && offsetof(KEZT_S_BINARIZATION, dwFill) == 24,
              "legacy binarization record");
static_assert(sizeof(KEZT_S_BINARIZATIONEX) == 80 && offsetof(KEZT_S_BINARIZATIONEX, nThreshold) == 40 &&
                  offsetof(KEZT_S_BINARIZATIONEX, pbyDither) == 44 && offsetof(KEZT_S_BINARIZATIONEX, pSqvr) == 52 &&
                  offsetof(KEZT_S_BINARIZATIONEX, pErrorDiffusion) == 60 &&
                  offsetof(KEZT_S_BINARIZATIONEX, pFilter) == 68 && offsetof(KEZT_S_BINARIZATIONEX, dwFill) == 76,
              "model-tuned binarization record");
static_assert(sizeof(KEZT_S_DROPOUTCOLOR) == 16 && offsetof(KEZT_S_DROPOUTCOLOR, nOutputMode) == 4 &&
                  offsetof(KEZT_S_DROPOUTCOLOR, pBinarization) == 8,
              "older dropout record");
static_assert(sizeof(KEZT_S_GAMMA) == 20 && offsetof(KEZT_S_GAMMA, byTableKind) == 8 &&
                  offsetof(KEZT_S_GAMMA, pbyTransferData) == 12,
              "tone record");
static_assert(sizeof(KEZT_S_GAMMACALC) == 76 && offsetof(KEZT_S_GAMMACALC, bKeepEnds) == 40 &&
                  offsetof(KEZT_S_GAMMACALC, dwBrightness) == 44 && offsetof(KEZT_S_GAMMACALC, dwContrast) == 48 &&
                  offsetof(KEZT_S_GAMMACALC, dwShadow) == 52 && offsetof(KEZT_S_GAMMACALC, dwHighlight) == 56 &&
                  offsetof(KEZT_S_GAMMACALC, dGamma) == 60 && offsetof(KEZT_S_GAMMACALC, pbyTransferData) == 68,
              "gamma-calculation record");
static_assert(sizeof(KEZT_S_LUTPARAM) == 20 && sizeof(KEZT_S_WHITELVFOLLOW) == 12, "table settings records");
static_assert(sizeof(KEZT_S_DROPOUTCOLOREX) == 36, "dropout record of 36 bytes");
static_assert(offsetof(KEZT_S_DROPOUTCOLOREX, wKind) == 4, "dropout kind");
static_assert(offsetof(KEZT_S_DROPOUTCOLOREX, sWhiteMode) == 6, "white mode");
static_assert(offsetof(KEZT_S_DROPOUTCOLOREX, pSpecified) == 8, "table record");
static_assert(offsetof(KEZT_S_DROPOUTCOLOREX, nOutputMode) == 16, "output mode");
static_assert(offsetof(KEZT_S_DROPOUTCOLOREX, pBinarization) == 20, "binarization record");
static_assert(offsetof(KEZT_S_DROPOUTCOLOREX, reserved) == 28, "reserved tail");
static_assert(sizeof(KEZT_S_KVOR_BINARIZATION) == 72, "legacy binarization settings of 72 bytes");
static_assert(offsetof(KEZT_S_KVOR_BINARIZATION, szScanner) == 4, "model name");
static_assert(offsetof(KEZT_S_KVOR_BINARIZATION, nLevel) == 36, "level");
static_assert(offsetof(KEZT_S_KVOR_BINARIZATION, nThreshold) == 40, "fixed threshold");
static_assert(offsetof(KEZT_S_KVOR_BINARIZATION, reserved) == 44, "unread block");
static_assert(offsetof(KEZT_S_KVOR_BINARIZATION, pFilter) == 64, "pre-filter record");
#endif

// Entry of the dropout step, bound by name by the backend.
typedef int (*KEZT_DROPOUTCOLOREX_FN)(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param,
                                      KEZT_S_IMAGEINFO* out, void* reserved);

#ifdef __cplusplus
}
#endif
