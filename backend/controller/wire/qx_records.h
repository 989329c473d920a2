// Records decoded from the scanner's replies (in-memory layouts, fields in
// the order the rest of the backend reads them).
#pragma once

#include "options/frame_records.h"

#include <cstdint>

// Request Sense.
struct QX_SENSE {
    uint8_t bEOM = 0;
    uint8_t bILI = 0;
    uint32_t ulInformation = 0;
    uint8_t ucSenseKey = 0;
    uint8_t ucASC = 0;
    uint8_t ucAscq = 0;
};

// Get Hardware Status; R[n] is reply byte n.
struct QX_HARDWARE_STATUS {
    uint8_t ucReserved0 = 0;  // never written by the decoder
    uint8_t bR3Bit7Clear = 0;
    uint8_t bR3Bit5 = 0;
    uint8_t bR4Bit7 = 0;
    uint8_t ucReserved4 = 0;  // never written by the decoder
    uint8_t bR4Bit0 = 0;
    uint8_t bR6Bit7 = 0;
    uint8_t bR6Bit0 = 0;
    int32_t iR7 = 0;
    uint8_t ucRaw[5] = {};  // R[3..7] unchanged
};

// Standard INQUIRY data.
struct QX_HARDWARE_INFO {
    char szVendor[9] = {};
    char szProduct[17] = {};
    char szRevision[5] = {};
};

// Image-data information of one window (24-byte reply).
struct QX_IMAGEDATA_INFO {
    uint32_t ulPixels = 0;
    uint32_t ulLines = 0;
    uint32_t ulDetectPixels = 0;
    uint32_t ulDetectLines = 0;
    uint32_t ulFlagA = 0;
    uint32_t ulFlagB = 0;
};

// Automatic colour detection result (8-byte reply).
struct QX_AUTO_COLOR_DETECT_INFO {
    uint32_t bFImg = 0;
    uint32_t bBImg = 0;
    uint8_t ucFWinID = 0;
    uint8_t ucBWinID = 0;
    uint32_t bFFlagA = 0;
    uint32_t bFFlagB = 0;
    uint32_t bBFlagA = 0;
    uint32_t bBFlagB = 0;
    uint8_t ucFLevel = 0;
    uint8_t ucBLevel = 0;
};

// SCInfo, the last hardware status and sense of a device, is shared with the
// option model (options/frame_records.h).

