// This library's forms of the image library's filter and dropout entries:
// the same records, the converter's pixel work, other choices.
#pragma once

#include "legacy_records.h"

namespace monoclassic {

// The image library's filter with the emphasis tables that
// CConv::GetScannerType picks for the record's model name.
int kezt_ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out, void* reserved);

// A 24-bit page to a new 8-bit page of rows of exactly width bytes (malloc;
// the caller frees it), whatever the record's mode: 0, or -2 (bad records,
// depth, kind, rows shorter than the pixels, or no memory).
int kezt_DropoutColorEx(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out, void* reserved);

// The older dropout into the caller's buffer of 4-byte rows (mode 1, kinds 1
// and 5). Mode 0 is not offered: -4 with nothing allocated and the output untouched.
int kezt_DropoutColor(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved);

}  // namespace monoclassic
