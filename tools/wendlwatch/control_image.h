// The EEPROM image of the control-transfer model (NV-7106), built from its
// maintenance record (device item 105) and its error-code area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter_image.h"

namespace wendlwatch {

constexpr std::size_t kMaintenanceRecordSize = 255;
constexpr std::size_t kErrorCodeAreaSize = 16;

// The values of the maintenance record the image and the write emulation use.
struct ControlRecord {
    uint32_t counterC3 = 0, counterA = 0, counterB = 0, counterC4 = 0;
    uint32_t sleepMinutes = 0, powerOffMinutes = 0;
};
ControlRecord ReadControlRecord(const uint8_t* record);

// The sleep code of this model: like the parameter models', except that a
// time that is not a multiple of five is limited to 60.
uint8_t ControlSleepCode(uint32_t minutes);

EmulatedImage BuildControlImage(const uint8_t* record, const uint8_t* errorArea);

}  // namespace wendlwatch
