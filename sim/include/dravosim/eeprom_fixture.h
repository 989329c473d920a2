// Test fixtures on the device side: an EEPROM image of one family built from
// the values a test wants the settings library and the tool to find, then
// written where a scenario's "eeprom" key points.
#pragma once

#include <cstdint>
#include <string>

#include "dravosim/eeprom_store.h"

namespace dravosim {

class EepromFixture {
public:
    // Counters of the classic families: a 16-bit little-endian count of
    // 500-sheet units, a byte of 10-sheet units and an optional units byte.
    EepromFixture& Classic(std::size_t word500, std::size_t byte10, uint32_t sheets, int unitsByte = -1) {
        const uint32_t units500 = sheets / 500;
        image_[word500] = uint8_t(units500);
        image_[word500 + 1] = uint8_t(units500 >> 8);
        image_[byte10] = uint8_t(sheets % 500 / 10);
        if (unitsByte >= 0) image_[std::size_t(unitsByte)] = uint8_t(sheets % 10);
        return *this;
    }
    // A 32-bit big-endian value (RTOS counters in sheets).
    EepromFixture& Be32(std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) image_[at + std::size_t(i)] = uint8_t(value >> (24 - 8 * i));
        return *this;
    }
    EepromFixture& Byte(std::size_t at, uint8_t value) {
        image_[at] = value;
        return *this;
    }
    // RTOS layout: totals, roller counters and lives (in 10,000 sheets).
    EepromFixture& RtosTotals(uint32_t feeder, uint32_t flatbed) { return Be32(412, feeder).Be32(420, flatbed); }
    EepromFixture& RtosRollers(uint32_t brake, uint32_t pick) { return Be32(400, brake).Be32(404, pick); }
    EepromFixture& RtosLives(uint32_t brake, uint32_t pick) {
        return Be32(464, brake * 10000).Be32(468, pick * 10000);
    }
    EepromFixture& RtosCleaning(uint32_t sheets) { return Be32(424, sheets); }
    // Sleep code in five-minute units (bit 7 set), at the family's byte.
    EepromFixture& SleepMinutes(std::size_t at, unsigned minutes) { return Byte(at, uint8_t(0x80 | minutes / 5)); }
    // Power-off code: bit 7 set disables; 0x04, 0x08, 0x10, 0x20 = 1, 2, 4, 8 hours.
    EepromFixture& PowerOff(std::size_t at, uint8_t code) { return Byte(at, code); }
    EepromFixture& FirstUseDate(uint8_t year, uint8_t month, uint8_t day) {
        return Byte(kFirstReadDateOffset, year).Byte(kFirstReadDateOffset + 1, month).Byte(kFirstReadDateOffset + 2, day);
    }
    EepromFixture& Serial(std::size_t at, const std::string& text) {
        for (std::size_t i = 0; i < text.size() && at + i < image_.size(); ++i) image_[at + i] = uint8_t(text[i]);
        return *this;
    }

    const EepromImage& image() const { return image_; }
    bool Write(const std::string& path) const { return EepromStore::WriteFile(path, image_); }

private:
    EepromImage image_{};
};

}  // namespace dravosim
