// The image descriptor the backend hands to its tone analysis and the image
// units: 40 packed bytes, rows not padded.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct I3ipImageInfo {
    uint32_t size;  // 40 for units; the tone analysis leaves it 0
    uint8_t reserved1;
    uint8_t bitsPerPixel;  // 1, 8 or 24 (R, G, B)
    uint8_t outputFlag;
    uint8_t formatCode;
    uint16_t resolution;
    uint16_t reserved2;
    uint32_t extra;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerLine;
    uint32_t dataSize;
    unsigned char* data;
};
#pragma pack(pop)
static_assert(sizeof(I3ipImageInfo) == 40, "40-byte descriptor");
