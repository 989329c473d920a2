// Turns the user's imprinter string into the string the device is sent:
// dates rendered, "%%" and one counter placeholder kept for the device, and
// everything cut to what the imprinter can print.
#pragma once

#include "qx_endorser_table.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t kQxEndoStringSize = 87;   // the device string and its NUL, zero-filled
constexpr std::size_t kQxEndoTakenMax = 81;     // characters taken from the user's string
constexpr std::size_t kQxEndoSourceMax = 251;   // the longest user string read

// Counter-type bits as the device reports them.
constexpr uint16_t kQxCounterTypeMultiField = 0x0404;  // text may follow the counter
constexpr uint16_t kQxCounterTypeEightDigits = 0x0202;
constexpr uint16_t kQxCounterTypeWide = 0x0606;        // the descriptor carries 32 bits

struct QxEndoLimits {
    uint16_t deviceMax;   // longest device string (scanner table column 6)
    uint16_t printedMax;  // longest printed string (scanner table column 7)
};

// Writes the device string for `src` (read up to its NUL, at most
// kQxEndoSourceMax bytes) into `dst` (kQxEndoStringSize bytes, zero-filled
// first), using the table as it stands and the device's counter type.
void BuildEndoString(const char* src, char (&dst)[kQxEndoStringSize], const QxCvTable& table,
                     uint16_t counterType, const QxEndoLimits& limits);
