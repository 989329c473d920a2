// Blank-page kind of the dispatcher: black-and-white pages by their share of
// set bits, gray and colour pages by the white-paper judgement.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace hx5judge {

// 0, or KEZT_C_ERR_PARAMETER.
int CheckImageinfoEx(const KEZT_S_IMAGEINFO_EX* info);
int CheckInParam(const KEZT_BPD_S_INPARAM* param, uint32_t pixelType);
int CheckParamBPD(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param);

// gray = (77 R + 151 G + 28 B) >> 8; source rows of 3 x width + extra bytes.
int ConvertColorToGrayscale(const uint8_t* rgb, uint8_t* gray, int width, int height, int extraBytesPerRow);

// The white-paper judgement of an 8- or 24-bit record at its detect level:
// 1, 0, or -1002, -1003, -2.
int CheckColorBlanckPage(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param);

// KEZT_C_ERR_* code; the verdict goes to result->nResult.
int JugBlankPage(const KEZT_S_IMAGEINFO_EX* in, const KEZT_BPD_S_INPARAM* param, KEZT_S_IMAGEINFO_EX* out,
                 KEZT_BPD_S_OUTPARAM* result);

}  // namespace hx5judge
