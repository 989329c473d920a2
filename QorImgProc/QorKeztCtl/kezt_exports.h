// The library's exported entries (plain names, default visibility).
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

// The definitions omit this macro and take C linkage and visibility from the declarations below,
// so their source files must include this header or the names would be exported mangled.
#define KEZT_EXPORT extern "C" __attribute__((visibility("default")))

KEZT_EXPORT int32_t kezt_control(const KEZT_S_CTL* ctl, keztctl_image* in, keztctl_image* out,
                                 const uint8_t* tone);
KEZT_EXPORT int32_t kezt_InitSinCos(void);
KEZT_EXPORT int32_t kezt_FreeSinCos(void);
KEZT_EXPORT int32_t kezt_ImageProcess(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param,
                                      KEZT_S_IMAGEINFO_EX* out, void* result, void* user, int32_t extra);
