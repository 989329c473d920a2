/*
 * Keeps seven capability words for each listed device type and finds a row by a linear search on
 * the type id. GetScannerTable searches again on each call with the current g_iDevType, so its
 * answer follows that global.
 */
#include "scanner_table.h"

#include "device_table.h"

#define ZAVRIN_EVEN(t) {t, {13, 1, 4, 2, 15, 86, 43}}
#define ZAVRIN_ODD(t) {t, {14, 1, 4, 2, 15, 86, 43}}
#define GORVANE(t) {t, {13, 1, 4, 1, 15, 86, 43}}
#define PELLAX(t) {t, {13, 3, 4, 2, 15, 86, 43}}

// The row count comes from the header: too many rows do not compile, but too few would leave zero
// rows that match device type 0.
const QOR_SCANNER_TABLE g_tScannerTable[QOR_SCANNER_TABLE_ROWS] = {
    ZAVRIN_EVEN(28), ZAVRIN_EVEN(30), ZAVRIN_EVEN(34), ZAVRIN_EVEN(36), ZAVRIN_EVEN(38),
    ZAVRIN_EVEN(40), ZAVRIN_EVEN(42), ZAVRIN_EVEN(52), ZAVRIN_EVEN(53), ZAVRIN_EVEN(54),
    ZAVRIN_EVEN(55), ZAVRIN_EVEN(56), ZAVRIN_EVEN(57), ZAVRIN_EVEN(58), ZAVRIN_EVEN(59),
    ZAVRIN_EVEN(60), ZAVRIN_EVEN(61), ZAVRIN_EVEN(62), ZAVRIN_EVEN(63), ZAVRIN_EVEN(64),
    ZAVRIN_EVEN(65), ZAVRIN_EVEN(76), ZAVRIN_EVEN(78), ZAVRIN_EVEN(80), ZAVRIN_EVEN(82),
    ZAVRIN_EVEN(1000),
    ZAVRIN_ODD(29), ZAVRIN_ODD(31), ZAVRIN_ODD(35), ZAVRIN_ODD(37), ZAVRIN_ODD(39),
    ZAVRIN_ODD(41), ZAVRIN_ODD(43),
    GORVANE(45), GORVANE(46), GORVANE(66), GORVANE(67), GORVANE(68),
    PELLAX(85), PELLAX(86), PELLAX(87),
};

#undef ZAVRIN_EVEN
#undef ZAVRIN_ODD
#undef GORVANE
#undef PELLAX

const QOR_SCANNER_TABLE* lpScannerTable = nullptr;

const QOR_SCANNER_TABLE* GetScannerTableFor(int devType) {
    for (const QOR_SCANNER_TABLE& row : g_tScannerTable) {
        // The unsigned id widens to int for the comparison, so -1 matches no row.
        if (row.wDevType == devType) return &row;
    }
    return nullptr;
}

const QOR_SCANNER_TABLE* GetScannerTable() { return GetScannerTableFor(g_iDevType); }
