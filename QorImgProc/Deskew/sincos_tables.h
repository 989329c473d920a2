// Sine and cosine tables of the deskew-and-crop engines.
#pragma once

#include "records/hx5_records.h"

namespace deskew {

constexpr int kSinCos1Entries = 1800;  // 0 to 179.9 degrees, pi as 3.141592654
constexpr int kSinCosEntries = 1801;   // 0 to 180 degrees, full-precision pi

extern _SINCOS* gpSinCos_1;
extern _SINCOS* gSinCos;

// Builds gpSinCos_1: 0, or -2 with a null table when allocation fails.
int MakeSinCosTbl();

// Builds gSinCos once: 0 (also when it is already set), or 34.
int CreateSinCosTable();

}  // namespace deskew
