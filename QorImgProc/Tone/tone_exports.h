// Exported dropout, binarization, emphasis and tone entries of the library
// (plain names, default visibility).
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"
#include "records/kezt_tone_records.h"

// Declares the C entry points through which other modules reach the tone code. C linkage keeps the
// names unmangled, and default visibility exports them even when the library is built with hidden
// symbols. It also means that these names cannot be overloaded, though functions of the same name
// may live in a C++ namespace.
#define KEZT_TONE_EXPORT extern "C" __attribute__((visibility("default")))

KEZT_TONE_EXPORT int kezt_DropoutColorEx(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out,
                                         void* reserved);
KEZT_TONE_EXPORT int kezt_DropoutColor(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out,
                                       void* reserved);
// Shares its parameter record with kezt_DropoutColor but reads just the white mode and, for 24-bit
// input, the kind.
KEZT_TONE_EXPORT int kezt_4bitGray(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out,
                                   void* reserved);
KEZT_TONE_EXPORT int kezt_BinarizationExport(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATION* record,
                                             KEZT_S_IMAGEINFO* out);
KEZT_TONE_EXPORT int kezt_BinarizationEx(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATIONEX* record, KEZT_S_IMAGEINFO* out,
                                         void* reserved);
KEZT_TONE_EXPORT int kezt_SelectEmphasize(KEZT_S_IMAGEINFO* in, KEZT_S_SELECTEMPHA* record, KEZT_S_IMAGEINFO* out);

KEZT_TONE_EXPORT int kezt_GammaCalculate(KEZT_S_GAMMACALC* record);
KEZT_TONE_EXPORT int kezt_GammaForCombineImage(void);
KEZT_TONE_EXPORT int Gam_MakeLUTFront(KEZT_S_LUTPARAM* param, uint8_t* lut);
KEZT_TONE_EXPORT int Gam_MakeLUTBack(KEZT_S_LUTPARAM* param, uint8_t* lut);
// Rewrites the page in place; the 256-entry table is only read.
KEZT_TONE_EXPORT int Gam_LUTProc(KEZT_S_IMAGEINFO* image, uint8_t* lut);
KEZT_TONE_EXPORT int Gam_CombineLUTProc(KEZT_S_IMAGEINFO* image, const char* spec, uint8_t* lutA, uint8_t* lutB);
