// Positions and formulas of the counters and the sleep time in the
// scanner's 512-byte EEPROM image.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kQxEepromSize = 512;

// Counter addresses as the clear command names them.
constexpr uint8_t kQxPickRollerAddress = 0x3C;  // E[60]
constexpr uint8_t kQxPadAssyAddress = 0x7C;     // E[124]
constexpr std::size_t kQxSleepTimeOffset = 298;

struct QxCounters {
    uint32_t scanPages;
    uint32_t pickRoller;
    uint32_t padAssy;
    uint32_t flatbed;
};

QxCounters CountersFromEeprom(const uint8_t (&eeprom)[kQxEepromSize]);
// 0x80 plus minutes / 5, minutes below 5 counting as 5.
uint8_t SleepTimeByte(uint8_t minutes);
