// This library's tone-curve functions. The curve is the image library's
// (window of shadow and highlight, three-piece contrast, brightness offset,
// gamma); these forms take the legacy argument types and derive the gamma
// setting as an unsigned value, so that any gamma from 9.9 up counts as 9.9.
#pragma once

#include <cstdint>

#include "records/kezt_tone_records.h"

namespace monoclassic {

// The gamma setting of a record's gamma: in tenths, gamma * 10 + 0.555
// truncated to an unsigned value (10 is neutral).
uint32_t GammaSetting(double gamma);

// One output level of the curve. The three trailing bytes are not used.
uint8_t CSGetLUTData(uint8_t level, int32_t brightness, uint8_t contrast, uint8_t shadow, uint32_t highlight,
                     uint32_t gamma, uint8_t = 0, uint8_t = 0, uint8_t = 0);

// Rebuilds the record's 256-entry table in place: mode 2 by the brightness
// and contrast tables, any other mode by the curve in front of the old
// table. 0, or -2 for a null record, a size below 76, a null table block or
// a header whose bytes 4 to 7 are not 1, 0, 1, 0 (the table is then untouched).
int kezt_GammaCalculate(KEZT_S_GAMMACALC* record);

}  // namespace monoclassic
