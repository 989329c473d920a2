/*
 * Lays a unit's maintenance parameters out as an EEPROM image. BuildParameterImage starts from
 * zeros, fills fixed offsets and calls the helpers for the values that need coding: the date
 * number and the two timers. Nothing is kept between calls.
 */
#include "parameter_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wendlwatch {
namespace {

// The year characters, a year's position being its number.
constexpr char kYearAlphabet[] = "0123456789ABCDEFGHJKLMNPRTUVWY";
constexpr uint32_t kLongestTimer = 481;

void PutLe16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

uint32_t DateNumber(const uint8_t* id) {
    // A zero byte is kept from strchr, which would otherwise match the terminator.
    const char* found = id[4] ? std::strchr(kYearAlphabet, id[4]) : nullptr;
    const int year = found ? static_cast<int>(found - kYearAlphabet) : id[4];
    char text[32];
    std::snprintf(text, sizeof text, "%d%c%c%c%c%c", year, id[5], id[6], id[7], id[8], id[9]);
    // "H" is year 17, so "H03152" becomes 1703152, or 0x19FCF0. Parsing stops at the first
    // non-digit.
    return static_cast<uint32_t>(std::strtoull(text, nullptr, 10)) & 0xFFFFFF;
}

uint8_t SleepCode(uint32_t minutes) {
    if (minutes == 0) return 0x83;
    if (minutes >= kLongestTimer) return 0xE0;
    // 30 minutes gives 0x86 and 480 gives 0xE0, the same code as the cap above.
    if (minutes % 5 == 0) return static_cast<uint8_t>(0x80 + minutes / 5);
    return static_cast<uint8_t>(minutes);
}

uint8_t PowerOffCode(uint32_t minutes) {
    if (minutes == 0) return 0x80;
    if (minutes >= kLongestTimer) return 32;
    // Rounds down to quarter hours: 50 minutes gives 3.
    return static_cast<uint8_t>(minutes / 15);
}

EmulatedImage BuildParameterImage(const MaintenanceParameters& p) {
    EmulatedImage image{};
    // Widened first so that the sum of two 32-bit counters cannot wrap.
    const uint64_t pages = static_cast<uint64_t>(p.counterA) + p.counterB;
    // The page count is split over three places: 12345 stores 24 at 46, 34 here and 5 at 294, as
    // 24 * 500 + 34 * 10 + 5.
    image[38] = static_cast<uint8_t>((pages % 500) / 10);
    image[41] = 10;
    PutLe16(&image[46], static_cast<uint32_t>(pages / 500));
    PutLe16(&image[60], p.consumableCounter / 500);
    image[64] = SleepCode(p.sleepMinutes);
    image[96] = p.firstReadDate[0];
    image[97] = p.firstReadDate[1];
    image[98] = p.firstReadDate[2];
    const uint32_t date = DateNumber(p.identification);
    // Highest byte first, unlike the counters.
    image[100] = static_cast<uint8_t>(date >> 16);
    image[101] = static_cast<uint8_t>(date >> 8);
    image[102] = static_cast<uint8_t>(date);
    image[280] = PowerOffCode(p.powerOffMinutes);
    std::memcpy(&image[284], p.identification, 4);
    image[294] = static_cast<uint8_t>(pages % 500 % 10);
    return image;
}

}  // namespace wendlwatch
