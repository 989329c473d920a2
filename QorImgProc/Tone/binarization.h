// The binarization entries that the dropout wrappers hand their gray page
// to. They belong to the binarization layer; until it lands, the pending
// definitions answer KEZT_C_ERR_NOTSUPPORT.
#pragma once

#include "records/kezt_records.h"
#include "records/kezt_tone_records.h"

namespace kezttone {

// Legacy binarization; out's pixel buffer must be supplied.
int kezt_Binarization(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATION* record, KEZT_S_IMAGEINFO* out, void* unused);

// Model-tuned binarization; allocates out's pixels (malloc) when null.
int kezt_Binarization2(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATIONEX* record, KEZT_S_IMAGEINFO* out,
                       void* reserved);

}  // namespace kezttone
