// The binarization of this library: an 8-bit grey page to 1 bit by a fixed
// threshold, by error diffusion or by the legacy threshold curve, with an
// optional pre-filter.
#pragma once

#include "legacy_records.h"

namespace monoclassic {

// 0, -1 (no memory), -2 (bad records, a method other than 0, 2 and 3, or a
// binarizer refusing the pages), -3 (input not grey), -4 (input colour
// sequence not 0). Allocates the output's pixels (calloc; the caller frees
// them, also after a later failure) when they are null. The library's
// row-end flag is set and the page binarized under one library lock, so
// calls from several threads give what serialised calls give.
int kezt_Binarization(KEZT_S_IMAGEINFO* in, LegacyBinarization* record, KEZT_S_IMAGEINFO* out, void* reserved);

// The extended binarization's name with nothing behind it: 0.
int kezt_Binarization2(KEZT_S_IMAGEINFO*, KEZT_S_BINARIZATIONEX*, KEZT_S_IMAGEINFO*, void*);

}  // namespace monoclassic
