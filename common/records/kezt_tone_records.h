// Records of the image library's dropout, binarization, tone and
// white-level entries. Packed and little-endian like every record of the
// library: pointers are 8 bytes and may sit at unaligned offsets.
#pragma once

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

// Record of kezt_DropoutColorEx.
typedef struct KEZT_S_DROPOUTCOLOREX {
  uint32_t cbSize;  // not read
  uint16_t wKind;
  int16_t sWhiteMode;
  KEZT_S_SPECIFIED_DOC* pSpecified;  // kind 6 only
  int32_t nOutputMode;
  KEZT_S_BINARIZATIONEX* pBinarization;  // output mode 0
} KEZT_S_DROPOUTCOLOREX;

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

// Entry of the dropout step, bound by name by the backend.
typedef int (*KEZT_DROPOUTCOLOREX_FN)(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param,
                                      KEZT_S_IMAGEINFO* out, void* reserved);

#ifdef __cplusplus
}
#endif
