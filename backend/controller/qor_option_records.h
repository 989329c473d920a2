// The option model's records as the controllers see them: the scan-property
// block, the frame geometry and the process-wide reader flags.
#pragma once

// The option model and the command set each declare an SCInfo of their own;
// the controllers use the command set's, so the option model's is renamed
// here until the two are one record.
#define SCInfo QorOptionModelSCInfo
#include "options/backend_flags.h"
#include "options/scan_properties.h"
#undef SCInfo
