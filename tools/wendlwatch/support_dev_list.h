// The tool library's table of supported devices: the built-in rows, then one
// row per device of devicetable.xml.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wendlwatch {

struct DEVICE_OPTION_CONTROL {
    uint32_t dwVendorId;
    uint32_t dwProductId;
    const char* pszManufacturer;  // borrowed: constant data or the parsed devicetable.xml
    const char* pszType;
    const char* pszProduct;
    int32_t iDevType;  // 0 for the built-in rows
    int32_t iIsNet;
    int32_t iIsFlatbed;
};

using SupportDevList = std::vector<DEVICE_OPTION_CONTROL>;

constexpr std::size_t kBuiltinRowCount = 86;

// The built-in rows, in table order.
const DEVICE_OPTION_CONTROL* BuiltinRows();

// The first row with both ids; null when none has them.
const DEVICE_OPTION_CONTROL* FindRowByIds(const SupportDevList& list, uint32_t vendorId, uint32_t productId);

}  // namespace wendlwatch
