// Kernels and parameter tables of the adaptive 5x5 window filter.
//
// A table row holds 11 values: gains of detector results 0-3, their
// divisors, and the thresholds of detectors 0-2 in units of 8 (a stored 255,
// used as 2040, switches the detector off; 0 chooses the detector at once).
#pragma once

#include <stdint.h>

namespace keztfilter {

constexpr int kRowValues = 11;
using EmphasisRow = int32_t[kRowValues];

// Laplacian kernels; both share the denominator 8.
extern const int32_t Fi3x3[25];
extern const int32_t Fi5x5[25];
constexpr int Fi3x3_bunbo = 8;
constexpr int Fi5x5_bunbo = 8;

extern const EmphasisRow tblSqvrTEMK2[8];
extern const EmphasisRow tblNormalTEMK2[8];
extern const EmphasisRow tblHighResoTEMK2[8];
extern const EmphasisRow tblSqvrDARVEN[8];
extern const EmphasisRow tblSelectEmphaDARVEN[8];
extern const EmphasisRow tblNormalDARVEN[8];
extern const EmphasisRow tblExtractDARVEN[1];

// From this x resolution on the 5x5 kernel and detectors are used.
constexpr int kHighResolution = 301;

// Scanner type that selects the TEMK2 family; any other value selects DARVEN.
constexpr int kScannerTypeTEMK2 = 2;

// The table of one emphasis pass (code 1, 2, 4 or 16; table kind 0..7).
const EmphasisRow* SelectEmphasisTable(uint32_t code, uint32_t tableKind, int scannerType, int xResolution);

}  // namespace keztfilter
