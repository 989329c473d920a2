// Entry points of libqorimgproc2 that callers bind by name with dlsym.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// dlsym returns an untyped address, so neither compiler nor linker checks these signatures: one
// that differs from the library's export still builds, and calling through it is undefined
// behaviour.
typedef int32_t (*KEZT_CONTROL_FN)(const KEZT_S_CTL* ctl, keztctl_image* in, keztctl_image* out,
                                   const uint8_t* tone);
typedef int32_t (*KEZT_INITSINCOS_FN)(void);
typedef int32_t (*KEZT_FREESINCOS_FN)(void);
typedef int32_t (*KEZT_IMAGEPROCESS_FN)(KEZT_S_IP_MODE* mode, KEZT_S_IMAGEINFO_EX* in, void* param,
                                        KEZT_S_IMAGEINFO_EX* out, void* result, void* user, int32_t extra);

#ifdef __cplusplus
}
#endif
