/*
 * Converts raw EEPROM bytes to usage counters and minutes to the sleep byte.
 */
#include "qx_eeprom.h"

QxCounters CountersFromEeprom(const uint8_t (&e)[kQxEepromSize]) {
    QxCounters c;
    // Bytes 2, 3 and 7 give 1037 pages.
    c.scanPages = e[46] * 500u + e[38] * 10u + e[294];
    c.pickRoller = e[kQxPickRollerAddress] * 500u;
    c.padAssy = e[kQxPadAssyAddress] * 500u;
    c.flatbed = e[44] * 500u + e[39] * 10u + e[295];
    return c;
}

uint8_t SleepTimeByte(uint8_t minutes) {
    if (minutes < 5) minutes = 5;
    return static_cast<uint8_t>(0x80 + minutes / 5);
}
