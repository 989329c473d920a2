// Records shared between the option model and the controllers: the geometry
// of one page side and the last hardware status.
#pragma once

#include <cstdint>

// Geometry of one page side, seven 32-bit words.
struct QX_IMAGEDATA_PARAMETERS {
    int32_t iColor;          // 1 RGB, 0 gray or black and white (SANE frame format)
    int32_t iLastFrame;      // SANE last-frame flag
    int32_t iPixelsPerLine;
    int32_t iLines;
    int32_t iBytesPerLine;
    int32_t iBitsPerSample;  // SANE depth: 8 or 1
    int32_t iDetectedKind;   // scan mode 4: 2 colour, 3 gray, 4 black and white
};
static_assert(sizeof(QX_IMAGEDATA_PARAMETERS) == 28, "seven words");

// The last hardware status, 8 bytes, host byte order.
struct SCInfo {
    uint32_t ulStatus;   // bytes 3-6 of the Get Hardware Status reply
    uint8_t ucError;     // byte 7 of that reply
    uint8_t ucAscq;      // of the last good Request Sense
    uint16_t usKeyAsc;   // (sense key << 8) | ASC
};
static_assert(sizeof(SCInfo) == 8, "8-byte record");
