// Exported entries of the text-orientation recognizer of libqorimgproc2.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MUKI_EXPORT __attribute__((visibility("default")))

// Direction codes written by HX5CMUKI_recog.
enum {
    MUKI_DIR_UNKNOWN = 0,
    MUKI_DIR_UPRIGHT = 1,      // horizontal lines, upright
    MUKI_DIR_TURN_CCW = 2,     // vertical lines; upright after a quarter turn counter-clockwise
    MUKI_DIR_UPSIDE_DOWN = 3,  // horizontal lines, upside down
    MUKI_DIR_TURN_CW = 4       // vertical lines; upright after a quarter turn clockwise
};

enum {
    MUKI_ERR_ARGUMENT = -1001,
    MUKI_ERR_MEMORY = -1002,
    MUKI_ERR_IMAGE = -1003
};

// Tells the direction of the printed text of a 1-, 8- or 24-bit page. 0 when
// the call completed (*direction written, 0 when undetermined), else one of
// MUKI_ERR_*. Writes the region fix-up (right, bottom of 0 or less become the
// last column and row) into *image. Serialised: one recognition at a time.
MUKI_EXPORT int32_t HX5CMUKI_recog(_HX5IMG* image, int32_t* direction, int32_t* languages, int16_t count,
                                   uint16_t* requests);
MUKI_EXPORT int32_t HX5CMUKI_init(void);
MUKI_EXPORT int32_t HX5CMUKI_init_H(void);
MUKI_EXPORT int32_t HX5CMUKI_end(void);
MUKI_EXPORT int32_t HX5CMUKI_end_H(void);

// Blank judgement of an 8-bit page's region: 1 blank, 0 not blank, -1003 for
// another depth or an x resolution below 25 dpi. level -2..2 (others as 0).
MUKI_EXPORT int32_t Hx5JugWhitePaper_ForMUKI(_HX5IMG* image, int32_t* level, void* unused1, void* unused2);

#ifdef __cplusplus
}
#endif
