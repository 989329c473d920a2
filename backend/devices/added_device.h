// Rows appended to the device table at run time (from devicetable.xml). The
// table owns copies of their texts and lists until the rows are removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_table.h"

struct ADDED_OPTION {
    int32_t iSupport = 0;
    bool bHasList = false;           // a list exists, possibly without names
    std::vector<std::string> names;  // in list order
    int32_t iDefault = 0;
};

struct ADDED_DEVICE {
    int32_t iVendorId = 0;
    int32_t iProductId = 0;
    std::optional<std::string> manufacturer;  // nullopt: the row's text is null
    std::optional<std::string> type;
    std::optional<std::string> model;
    int32_t iDevType = 0;
    ADDED_OPTION source;
    ADDED_OPTION background;
    int32_t iPrepickSupport = 0;
    int32_t iIsNet = 0;
    int32_t iIsImprinter = 0;
};

// Appends one row behind all others and returns it. The sleep timer of an
// added row is unsupported and it has no colour profile.
const DEVICE_OPTION_CONTROL* AppendAddedDevice(const ADDED_DEVICE& device);

// Removes every row behind the built-in ones. When the opened device was one
// of them, the opened-device globals go back to "nothing opened".
void RemoveAddedDevices();
