// The EEPROM image of the parameter-protocol models, built from their
// maintenance parameters, as the settings library reads the image of every
// other model.
#pragma once

#include <array>
#include <cstdint>

namespace wendlwatch {

constexpr std::size_t kEmulatedImageSize = 512;
using EmulatedImage = std::array<uint8_t, kEmulatedImageSize>;

struct MaintenanceParameters {
    uint32_t counterA = 0;       // parameter 0
    uint32_t counterB = 0;       // parameter 4; A + B is the page counter
    uint32_t sleepMinutes = 0;   // parameter 60
    uint32_t powerOffMinutes = 0;  // parameter 64
    uint8_t identification[16] = {};  // parameter 168
    uint8_t firstReadDate[4] = {};    // parameter 256
    uint32_t consumableCounter = 0;   // parameter 260
};

// The 24-bit date number of an identification's year character (byte 4) and
// the five characters after it.
uint32_t DateNumber(const uint8_t* identification);

// The image codes of the two timers.
uint8_t SleepCode(uint32_t minutes);
uint8_t PowerOffCode(uint32_t minutes);

EmulatedImage BuildParameterImage(const MaintenanceParameters& parameters);

}  // namespace wendlwatch
