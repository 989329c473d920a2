// The Nurvio family's saturation adjustment: every pixel's saturation is
// lowered to that of an estimate realigned from the rows above and below
// (the colour fringe of the scanner's offset sensor lines), keeping the
// pixel's own hue and lightness. Integer only; below 300 dpi a second pass
// smooths with the three-row mean. Works in place when dst and src are one.
#pragma once

#include "records/kezt_records.h"

#include <cstddef>

namespace nurviosat {

// The allocation of the two-pass records; tests replace it to fail.
using RecordAllocator = void* (*)(std::size_t bytes);
void SetRecordAllocatorForTesting(RecordAllocator allocate);

// 1 when done (also for a descriptor without pixels, or rows shorter than
// three bytes per pixel, which stays as it is), 0 when the records of the
// second pass cannot be had (no pixel touched).
int AdjustSaturation(_HX5IMG* dst, _HX5IMG* src);

}  // namespace nurviosat
