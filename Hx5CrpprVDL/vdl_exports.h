// The library's exported entries (plain names, default visibility).
#pragma once

#include <stdint.h>

#include "records/hx5_records.h"
#include "records/kezt_records.h"

#define HX5_EXPORT extern "C" __attribute__((visibility("default")))

// Releases the sine and cosine table; the next position request builds it
// again.
HX5_EXPORT void Hx5FreeSinCosBuffer(void);

// Builds the table once per load (also the load-time constructor): 0, or the
// table's failure code with gInitialized left 0.
HX5_EXPORT int InitializeHx5CrpprVDL(void);
