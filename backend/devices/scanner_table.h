// Imprinter capabilities of the device types that can carry an imprinter.
#pragma once

#include <cstddef>
#include <cstdint>

// Column 0 is the device type id, columns 1 to 7 the capability words.
struct QOR_SCANNER_TABLE {
    uint16_t wDevType;
    uint16_t wColumn[7];
};

constexpr std::size_t QOR_SCANNER_TABLE_ROWS = 41;
extern const QOR_SCANNER_TABLE g_tScannerTable[QOR_SCANNER_TABLE_ROWS];

// The opened device's row, set with the opened device; null without one.
extern const QOR_SCANNER_TABLE* lpScannerTable;

// The first row of the given device type, or null.
const QOR_SCANNER_TABLE* GetScannerTableFor(int devType);
// The first row of g_iDevType, or null.
const QOR_SCANNER_TABLE* GetScannerTable();
