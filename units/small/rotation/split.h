// Page split: one page image cut into an upper and a lower half, each in a
// zero-filled buffer of its own (calloc; the caller frees both with free).
//
// The upper half gets floor(height / 2) rows, the lower one the rest, so an
// odd row count gives the extra row to the lower half. Rows are copied as
// they stand: bytes per line, row padding and pixel format stay, whatever the
// depth. A half of no bytes gets a null pixel pointer. The copy length
// follows from height and bytes per line alone (the input's data size is not
// read); the input is neither changed nor freed.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "records/i3ip_image_info.h"

namespace rotation_unit {

using Allocator = void* (*)(size_t count, size_t size);

// 0, or 34 when a buffer cannot be had: then neither output is written and
// nothing stays allocated. Null records give 36.
int SplitImage(const I3ipImageInfo* in, I3ipImageInfo* upper, I3ipImageInfo* lower,
               Allocator allocate = &std::calloc);

}  // namespace rotation_unit
