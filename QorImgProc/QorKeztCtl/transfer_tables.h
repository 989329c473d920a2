// Library-wide transfer tables handed to the croppers as their table data.
#pragma once

#include <stdint.h>

#include "records/kezt_records.h"

namespace keztctl {

// Header 00 00 10 00 01 00 01 00 00 00, then the tone table of the last
// kezt_control call (identity until the first call).
extern uint8_t byLUTdata[KEZT_LUT_DATA_SIZE];

// Header 00 00 00 00 01 00 01 00 00 00, then four identity ramps; the table
// data of every punch-hole record.
extern uint8_t gGammaPattern[KEZT_GAMMA_PATTERN_SIZE];

void InitGammaPattern();

// Installs the caller's 256-entry tone table after the header.
void InstallToneTable(const uint8_t* tone);

}  // namespace keztctl
