/*
 * Gives the backend's shared flags and configuration records their start values, and sets the
 * reader back to a front page's upper half for a new batch.
 */
#include "backend_flags.h"

DRAVO_INI g_stDravoIni;
SIMPLE_SCAN_CONF g_tSimpleScanConf;

int32_t g_bIsScanimage = 0;
int32_t g_bIsXsane = 0;
int32_t g_bIsSimpleScan = 0;
int32_t g_bHasFlatbed = 0;
int32_t g_bIsAutomatic = 1;
int32_t g_bIsAutoFeed = 1;
int32_t g_bIsGTMax = 0;

int32_t g_bImageLibraryLoaded = 0;
int32_t g_bHasBPDFunction = 0;
int32_t g_bHasSRGBFunction = 0;

int32_t g_bIsReadFrontUpper = 1;
int32_t g_bIsReadBackUpper = 1;
int32_t g_bIsReadDoubleBack = 0;

void ResetReaderPosition() {
    g_bIsReadDoubleBack = 0;
    g_bIsReadFrontUpper = 1;
    g_bIsReadBackUpper = 1;
}
