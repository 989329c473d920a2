// The legacy binarization unit's entry: a 24-bit page to grey by dropout
// colour and, unless grey only is asked for, to 1 bit by the legacy
// threshold methods with this library's threshold-curve parameters.
#pragma once

#include "legacy_records.h"

namespace monoclassic {

// Mode 1: a new grey page in `out`. Mode 0: a 1-bit page in `out` (its
// pixels allocated when null). The image library's codes; every buffer
// handed out is the caller's to free, also after a failure.
int MonoClassic(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out, void* reserved);

// Binarizes a grey page with the parameter row of the record's level and
// the page's resolution into a 1-bit page of (width + 7) / 8 bytes per line.
int I3keztDCB2(KEZT_S_IMAGEINFO* gray, KEZT_S_KVOR_BINARIZATION* record, KEZT_S_IMAGEINFO* out, void*);

}  // namespace monoclassic
