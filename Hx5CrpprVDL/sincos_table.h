// The sine and cosine table of the line fitting: 1800 entries for 0.0 to
// 179.9 degrees in tenths, read from "<conf>/SinCos.bin" when that file holds
// exactly the table, computed otherwise.
#pragma once

#include <string>

namespace vdl {

constexpr int kSinCosEntries = 1800;
constexpr long kSinCosFileSize = kSinCosEntries * 16;

std::string SinCosFilePath();

// Builds gpSinCos: 0, or -2 with no table held when memory runs out.
int MakeSinCosTbl();

// Builds gpSinCos from the sines and cosines, never from the file: 0 or -2.
int ComputeSinCosTbl();

// Releases the table; nothing when none is held.
void FreeSinCosTable();

}  // namespace vdl
