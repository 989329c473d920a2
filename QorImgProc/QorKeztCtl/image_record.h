// Conversion of the caller's image slots and the allocation callback of the
// crop records.
#pragma once

#include "records/kezt_records.h"

namespace keztctl {

// Fills an image record from a page-side slot: 0, or -2 for a null slot,
// record or pixel pointer, an unhandled depth or a size that does not fit.
int InitImageinfo(const keztctl_image* slot, KEZT_S_IMAGEINFO_EX* info);

// NotifyOutImgInfo of every crop record built here: settles width, bytes per
// line and size by the alignment mode and allocates a zeroed buffer.
int callbackFunc(KEZT_S_IMAGEINFO_EX* out, void* alignMode);

}  // namespace keztctl
