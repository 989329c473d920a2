// The built-in models: names, ids, device type ids and option set numbers.
#pragma once

#include "device_table.h"

struct BUILTIN_DEVICE_ROW {
    const char* pszModelName;
    int32_t iDevType;
    int32_t iVendorId;
    int32_t iProductId;
    int32_t iOptionSet;  // 1 to 11, see option_sets.h
    const char* pszIccProfile;
};

extern const BUILTIN_DEVICE_ROW QOR_BUILTIN_DEVICE_ROWS[QOR_BUILTIN_DEVICE_COUNT];
