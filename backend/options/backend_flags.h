// Process-wide state of the backend that the option model reads but other
// parts own: the calling front-end, start-up configuration, which image
// library entries were bound, and the reader's frame position. Defined here
// so that the entry points, the loader and the reader share one copy.
#pragma once

#include <cstdint>

// dravo.ini values, in file order.
struct DRAVO_INI {
    int32_t iBpsDotOptionOfOldDriver = 0;
    int32_t iUsbOpenSleep = 0;
    int32_t iUsbLevelLog = 0;
    int32_t iSqvrKvor = 1;
    int32_t iUsedMemRate = 60;
    int32_t iImgAccCount = 6;
};

// simple-scan.conf values.
struct SIMPLE_SCAN_CONF {
    int32_t iPageAuto = 0;
    int32_t iPaperSize = 0;
};

extern DRAVO_INI g_stDravoIni;
extern SIMPLE_SCAN_CONF g_tSimpleScanConf;

// The calling front-end, found at init.
extern int32_t g_bIsScanimage;
extern int32_t g_bIsXsane;
// Set when the option list is built.
extern int32_t g_bIsSimpleScan;
extern int32_t g_bHasFlatbed;
// simple-scan bookkeeping of the entry points: 1 until simple-scan sets the
// page width or height; cleared when simple-scan asks for the default source;
// set when simple-scan asks for a page taller than 355.6 mm.
extern int32_t g_bIsAutomatic;
extern int32_t g_bIsAutoFeed;
extern int32_t g_bIsGTMax;

// Which parts of the image library the loader bound.
extern int32_t g_bImageLibraryLoaded;  // libqorimgproc2 is open
extern int32_t g_bHasBPDFunction;      // Hx5JugWhitePaper
extern int32_t g_bHasSRGBFunction;     // Hx5ConvToSrgb (never exported)

// What the reader serves next: the upper half of a split front or back page,
// and the back side of a duplex page.
extern int32_t g_bIsReadFrontUpper;
extern int32_t g_bIsReadBackUpper;
extern int32_t g_bIsReadDoubleBack;
// The reader's position at the start of a batch: a front, upper halves first.
void ResetReaderPosition();
