// The imprinter's two records on the wire: the pattern (the string and how
// to print it, sent with Send type 0x90) and the descriptor (side, flags and
// the counter's start, vendor command C1). Both are built here as the bytes
// the device receives, big-endian; nothing is sent.
#pragma once

#include "devices/scanner_table.h"
#include "qx_endo_string.h"

#include <cstddef>
#include <cstdint>

// The imprinter settings the records are built from (the fields of the
// endorser records that the imprinter reads).
struct QxEndorserSettings {
    uint16_t usSide = 0;       // S0: side selection
    uint16_t usFlag = 0;       // S1
    uint8_t ucX6 = 0;          // flag byte
    uint8_t ucX8 = 0;          // 1: the counter counts down
    uint8_t ucX9 = 0;          // counter step magnitude
    uint32_t ulCounter32 = 0;  // C32: the counter's start
    uint16_t usEnable = 0;
    int32_t lOffset = 0;       // print offset, device units
    uint8_t ucPrintMode = 0;
    int32_t lCounter = 0;
    char szEndorseString[81] = {};
    uint16_t usStyle = 0;
    uint8_t ucStyleFlag = 0;
};

// Scanner-table columns 1 to 7 of the device's row, by number.
struct QxImprinterCaps {
    uint16_t t[8] = {};  // t[1] .. t[7]; t[0] unused
    static QxImprinterCaps FromRow(const QOR_SCANNER_TABLE& row);
};

constexpr std::size_t kQxPatternSize = 100;
constexpr std::size_t kQxPatternHeadSize = 18;
constexpr std::size_t kQxDescriptorSize = 6;

struct QxEndorserPattern {
    uint8_t bytes[kQxPatternSize] = {};
    uint16_t length = 0;  // bytes to send
};

struct QxEndorserDescriptor {
    uint8_t bytes[kQxDescriptorSize] = {};
    uint8_t length = 0;  // 6 with the 32-bit counter form, else 4
};

// x / 10, halves rounded up.
uint16_t RoundUp(uint32_t x);

// Counter type and imprinter side from INQUIRY VPD page F0 (`vpd` holds at
// least 100 bytes). `imprinterFlag` is written only when the page says.
uint16_t DecodeEndoCounterType(const uint8_t* vpd, const QxImprinterCaps& caps, uint16_t* imprinterFlag);

// The pattern for the twice-converted device string `deviceString`.
QxEndorserPattern BuildEndorserPattern(const QxEndorserSettings& settings, const QxImprinterCaps& caps,
                                       uint16_t counterType, const char* deviceString);

// The first descriptor, and the second one when the device's side layout
// needs it (returns false when it does not). `deviceString` is the converted
// string; a "%05ud" in it moves a wide counter past 100000.
QxEndorserDescriptor BuildEndorserDescriptor(const QxEndorserSettings& settings, const QxImprinterCaps& caps,
                                             uint16_t counterType, const char* deviceString);
bool BuildSecondEndorserDescriptor(const QxEndorserDescriptor& first, const QxEndorserSettings& settings,
                                   const QxImprinterCaps& caps, uint16_t counterType,
                                   QxEndorserDescriptor* second);
