// The option model's records as the controllers see them: the scan-property
// block, the frame geometry and the process-wide reader flags.
#pragma once

#include "options/backend_flags.h"
#include "options/scan_properties.h"
