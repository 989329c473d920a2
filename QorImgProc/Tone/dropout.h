// The dropout, packed-gray and binarization wrappers: each builds one
// converter for the call. Gray pages handed to the caller are malloc'd; the
// caller frees them.
#pragma once

#include "records/kezt_records.h"
#include "records/kezt_tone_records.h"

namespace kezttone {

int DropoutColorEx(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out, void* reserved);
int DropoutColor(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved);
int Gray4bit(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved);

}  // namespace kezttone
