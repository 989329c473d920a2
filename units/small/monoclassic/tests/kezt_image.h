// Image records over vectors for the legacy-binarization tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/kezt_records.h"

struct KeztImage {
    // depth 8: grey; depth 24: colour in `sequence` (1 R,G,B; 6 B,G,R); bytesPerLine 0: unpadded.
    KeztImage(int width, int height, int depth, uint8_t fill, int bytesPerLine = 0, uint32_t sequence = 1)
        : pixels(size_t(bytesPerLine ? bytesPerLine : width * depth / 8) * height, fill) {
        info.cbSize = 56;
        info.nPixelType = depth == 24 ? 2 : 1;
        info.nDepth = depth;
        info.nColorSeq = depth == 24 ? sequence : 0;
        info.nWidth = width;
        info.nHeight = height;
        info.nBytesPerLine = bytesPerLine ? bytesPerLine : width * depth / 8;
        info.nImageSize = info.nBytesPerLine * height;
        info.nXResolution = info.nYResolution = 300;
        info.pImageData = pixels.data();
    }
    uint8_t* At(int x, int y) { return &pixels[size_t(y) * info.nBytesPerLine + size_t(x) * info.nDepth / 8]; }
    void SetRgb(int x, int y, uint8_t a, uint8_t b, uint8_t c) {
        uint8_t* p = At(x, y);
        p[0] = a, p[1] = b, p[2] = c;
    }
    std::vector<uint8_t> pixels;
    KEZT_S_IMAGEINFO info{};
};

// The pixel pointer by value: the packed record's member cannot be bound to
// a reference (the test macros take references).
inline uint8_t* Pixels(const KEZT_S_IMAGEINFO& image) { return image.pImageData; }

// A 1-bit output described for width x height, pixels supplied or not.
inline KEZT_S_IMAGEINFO MonoOutput(int width, int height, uint8_t* pixels = nullptr) {
    KEZT_S_IMAGEINFO out{};
    out.cbSize = 56;
    out.nDepth = 1;
    out.nWidth = width;
    out.nHeight = height;
    out.nBytesPerLine = (width + 7) / 8;
    out.nImageSize = out.nBytesPerLine * height;
    out.pImageData = pixels;
    return out;
}

// Bit of pixel x in a 1-bit row (most significant bit first).
inline int Bit(const KEZT_S_IMAGEINFO& mono, int x, int y) {
    return (mono.pImageData[size_t(y) * mono.nBytesPerLine + x / 8] >> (7 - x % 8)) & 1;
}

// An output record whose image the unit allocated; freed with it.
struct Owned {
    ~Owned() { std::free(out.pImageData); }
    KEZT_S_IMAGEINFO out{};
};
