/*
 * Turns a big-endian maintenance record into the EEPROM image, whose 16-bit counters are
 * little-endian. ReadControlRecord extracts the values; BuildControlImage splits each counter into
 * units of 500 and, for two of them, a remainder, then adds codes and bytes copied from the
 * record.
 */
#include "control_image.h"

#include <algorithm>
#include <cstring>

namespace wendlwatch {
namespace {

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

void PutLe16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

ControlRecord ReadControlRecord(const uint8_t* r) {
    ControlRecord c;
    c.counterC3 = Be32(r + 4);
    c.counterA = Be32(r + 8) + Be32(r + 12);
    c.counterB = Be32(r + 16);
    c.sleepMinutes = Be16(r + 74);
    // This offset is odd; Be32 reads single bytes, so alignment does not matter.
    c.counterC4 = Be32(r + 77);
    c.powerOffMinutes = Be16(r + 126);
    return c;
}

uint8_t ControlSleepCode(uint32_t minutes) {
    // For example, 7 stays 7 and 62 becomes 60. Zero, multiples of five and times from 481 up go
    // to SleepCode.
    if (minutes != 0 && minutes < 481 && minutes % 5 != 0) return static_cast<uint8_t>(std::min<uint32_t>(minutes, 60));
    return SleepCode(minutes);
}

EmulatedImage BuildControlImage(const uint8_t* r, const uint8_t* errorArea) {
    const ControlRecord c = ReadControlRecord(r);
    EmulatedImage image{};
    // A counterA of 1234 leaves 234 after the 500s: 23 goes here, 4 to byte 294 and 2 to bytes
    // 46-47, and 2 * 500 + 23 * 10 + 4 gives 1234 again.
    image[38] = static_cast<uint8_t>((c.counterA % 500) / 10);
    image[39] = static_cast<uint8_t>((c.counterB % 500) / 10);
    image[41] = 20;
    image[42] = 3;
    PutLe16(&image[44], c.counterB / 500);
    PutLe16(&image[46], c.counterA / 500);
    PutLe16(&image[60], c.counterC4 / 500);
    image[64] = ControlSleepCode(c.sleepMinutes);
    image[96] = static_cast<uint8_t>(r[43] + 0x30);
    image[97] = static_cast<uint8_t>(r[38] + r[39]);
    image[98] = static_cast<uint8_t>(r[40] + r[41]);
    // The date number takes the year character and five characters after it.
    uint8_t identification[10] = {};
    std::memcpy(identification + 4, r + 54, 6);
    const uint32_t date = DateNumber(identification);
    image[100] = static_cast<uint8_t>(date >> 16);
    image[101] = static_cast<uint8_t>(date >> 8);
    image[102] = static_cast<uint8_t>(date);
    PutLe16(&image[124], c.counterC3 / 500);
    image[280] = PowerOffCode(c.powerOffMinutes);
    std::memcpy(&image[284], r + 50, 4);
    image[294] = static_cast<uint8_t>(c.counterA % 500 % 10);
    image[295] = static_cast<uint8_t>(c.counterB % 500 % 10);
    image[352] = errorArea[2];
    return image;
}

}  // namespace wendlwatch
