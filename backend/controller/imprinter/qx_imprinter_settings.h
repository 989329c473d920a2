// The imprinter settings of the current scan, from the option model.
#pragma once

#include "qx_endorser_records.h"

#include <cstdint>

// Runs the option model's SetEndorserInfo and hands over the fields the
// imprinter reads.
uint32_t SetEndorserInfoForImprinter(QxEndorserSettings* settings);
