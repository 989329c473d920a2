// A small 24-bit page for the background-smoothing tests.
#pragma once

#include <cstdint>
#include <vector>

#include "records/i3ip_image_info.h"

// The record's info.data points into bytes, so the object must outlive each use of info. Copying
// it, or making bytes reallocate, leaves a record that points at another buffer.
struct RgbImage {
    RgbImage(uint32_t width, uint32_t height, uint16_t dpi, uint8_t r, uint8_t g, uint8_t b, uint32_t padding = 0,
             uint8_t padValue = 0x99)
        : bytes(size_t(width * 3 + padding) * height, padValue) {
        info.size = 40;
        info.bitsPerPixel = 24;
        info.resolution = dpi;
        info.width = width;
        info.height = height;
        // Width 5 with padding 1 gives 16 bytes a row. Set reaches only the first 15, so the
        // padding keeps padValue.
        info.bytesPerLine = width * 3 + padding;
        info.dataSize = info.bytesPerLine * height;
        info.data = bytes.data();
        // Runs after bytesPerLine is set, because At needs it to find a row.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) Set(x, y, r, g, b);
    }
    uint8_t* At(uint32_t x, uint32_t y) { return &bytes[size_t(y) * info.bytesPerLine + 3 * size_t(x)]; }
    void Set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = At(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    std::vector<uint8_t> bytes;
    I3ipImageInfo info{};
};
