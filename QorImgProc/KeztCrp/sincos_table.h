// The classic cropper's sine and cosine table: 1801 entries, 0 to 180
// degrees in tenths.
#pragma once

#include "records/hx5_records.h"

namespace keztcrp {

constexpr int kSinCosEntries = 1801;

extern "C" __attribute__((visibility("default"))) _SINCOS* gpSinCos;

// Allocates and fills a table into *table: non-zero, or 0 with a null table
// when the allocation fails.
int MakeSinCosTbl(_SINCOS** table);
void FreeSinCosTbl(_SINCOS* table);

// Builds gpSinCos unless it exists: whether it exists afterwards.
bool Initialize();
// Frees gpSinCos and clears it.
void Uninitialize();

}  // namespace keztcrp
