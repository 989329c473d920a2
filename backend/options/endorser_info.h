// The imprinter records prepared from the scan-property block, read by the
// controllers' imprinter code.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t QOR_ENDORSE_STRING_MAX = 80;

struct EXT_ENDORSER {
    uint16_t usSide;         // S0: 0 none, 1 front, 2 back
    uint16_t usFlag;         // S1
    uint16_t usCounter;
    uint8_t ucX6;            // flag byte
    uint8_t ucX7;
    uint8_t ucX8;            // 1: the counter counts down
    uint8_t ucX9;            // counter step magnitude
    uint8_t ucReserved1[8];
    uint8_t ucFont;
    uint8_t ucReserved2[2];
    uint8_t ucPrintMode;
    uint8_t ucStringLength;
    char szString[QOR_ENDORSE_STRING_MAX + 1];
};

struct EXT_ENDORSER32 {
    uint16_t usSide;
    uint32_t ulCounter;      // C32
    uint16_t usFlag;
};

struct QR_ENDORSE {
    uint16_t usEnable;
    uint16_t usFlag;
    int32_t lOffset;         // device units
    uint8_t ucPrintMode;     // 1 or 3
    int32_t lCounter;
    uint16_t usStepMagnitude;
    uint16_t usStepSign;
    char szEndorseString[QOR_ENDORSE_STRING_MAX + 1];
    uint16_t usStyle;
    uint8_t ucStyleFlag;     // 0 or 4
    int32_t lSkipCount;
};

extern EXT_ENDORSER extEndorser;
extern EXT_ENDORSER32 extEndorser32;
extern QR_ENDORSE qrEndorse;

// Result codes of this file's functions (the controller's VDL codes).
constexpr uint32_t QOR_VDL_OK = 0;
constexpr uint32_t QOR_VDL_ERR_PARAM = 0xD0000001;

uint32_t SetEndorserInfo();
// Copies src to dst, replacing "%J" by the current Julian date ("%.6f") and
// keeping "%%" as it is; stops at the end of src, after 81 characters, or
// when dst (dstSize bytes) is full. dst is always terminated.
uint32_t MakeJulianString(const char* src, char* dst, std::size_t dstSize);
// The largest counter a "%03ud" .. "%08ud" placeholder can show, else 0.
uint32_t GetImprinterMaxCounter(const char* text);
// 1 when the calling executable is scanimage (not xscanimage).
int IsColorDetectSupport();
