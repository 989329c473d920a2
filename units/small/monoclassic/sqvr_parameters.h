// The threshold-curve parameter table of the legacy binarization and the
// choice of its row.
#pragma once

#include "legacy_records.h"

namespace monoclassic {

// 36 rows: level + 6 * group + band (band 0 up to 300 dpi, 3 above).
extern const SqvrParamRow SQVR_param_pattern[36];

// Two parallel tables: model names of the older product line, "iPrax" and
// the end marker "end"; the group of each (-1 for "end").
constexpr int kScannerEntries = 42;
extern const char* const QxScanner[kScannerEntries];
extern const int SQVR_param_group[kScannerEntries];

// The group the binarization takes: that of "iPrax" (no model name is compared).
int ParameterGroup();

// Index of the row for a level (clamped to 0..2) and an x resolution.
int ParameterRowIndex(int level, int xResolution);

}  // namespace monoclassic
