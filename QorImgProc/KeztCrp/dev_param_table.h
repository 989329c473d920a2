// Per-model constants of the croppers, keyed by model-name prefixes.
#pragma once

#include "records/hx5_records.h"
#include "records/kezt_records.h"

namespace keztcrp {

// Stores parameter `index` (1..7) of the first row with a key that agrees
// with `name` over the shorter of the two (the last, default row when none
// does): 0, or 35 for a null value pointer or name or an index outside 1..7.
int I3ipCommonGetDevParam(const char* name, int index, int* value);

// The Hx5 scanner series of a model (low byte of parameter 6) and whether it
// is always cropped by the alternate library (bit 8).
void GetScannerSeries(const char* name, int* series, bool* alternate);

// The detector input of a white-background page: sensor position from the
// record's offsets and the page width, side, flags. Fields it does not name
// stay as the caller left them.
void SetGDPInfo(_HX5GDPINFO* info, const char* name, int series, int adjust, const KEZT_S_IMAGEINFO_EX* image,
                const KEZT_CRPWB_S_CRPALL* param);

// The model's overscan margin and sensor-centre offset of the record's side
// (parameters 1 and 3 for the front, 2 and 4 otherwise), in 0.1 mm.
void StoreDeviceOffsets(const char* name, KEZT_CRPWB_S_CRPALL* param);

// A model key copied bounded: the record's field need not hold a NUL.
void CopyModelKey(const char (&field)[32], char (&key)[32]);

}  // namespace keztcrp
