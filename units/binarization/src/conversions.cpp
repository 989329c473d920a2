/*
 * Converts between packed, one-byte and three-byte pixel forms, reading one unpadded buffer and
 * writing another that the caller has sized. The functions share no state and can be called in any
 * order. bin2pac works row by row because its output rows end on a byte boundary; the others treat
 * the image as one run of PixelCount pixels.
 */
#include "conversions.h"

#include "work_buffer.h"

#include <cstddef>

namespace binarization {

void bin2pac(const unsigned char* src, unsigned char* dst, int height, int width) {
    if (height < 1 || width < 1) return;
    // Width 10 gives rowBytes 2 and whole 1, so two pixels remain for the tail; width 16 gives 2
    // and 2, and the tail step is skipped.
    const std::size_t rowBytes = static_cast<std::size_t>(width - 1) / 8 + 1;
    const std::size_t whole = static_cast<std::size_t>(width) / 8;
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = src + static_cast<std::size_t>(y) * width;
        unsigned char* out = dst + static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t i = 0; i < whole; ++i, in += 8) {
            out[i] = static_cast<unsigned char>((in[0] != 0) << 7 | (in[1] != 0) << 6 | (in[2] != 0) << 5 |
                                                (in[3] != 0) << 4 | (in[4] != 0) << 3 | (in[5] != 0) << 2 |
                                                (in[6] != 0) << 1 | (in[7] != 0));
        }
        // The inner loop has already moved in past the whole groups, so in[0] is the first
        // leftover pixel and goes to bit 7.
        if (whole < rowBytes) {
            unsigned char last = 0;
            for (int bit = 0; bit < width % 8; ++bit) last |= static_cast<unsigned char>((in[bit] != 0) << (7 - bit));
            out[whole] = last;
        }
    }
}

void rgb2y(const unsigned char* rgb, unsigned char* gray, int height, int width, int kind, int* weights) {
    // Kinds 0 and 2 overwrite the caller's weights array, which must therefore be writable.
    if (kind == 0) {
        weights[0] = 0;
        weights[1] = 102400;
        weights[2] = 0;
    } else if (kind == 2) {
        weights[0] = 30608;
        weights[1] = 60068;
        weights[2] = 11722;
    }
    const std::size_t n = PixelCount(height, width);
    for (std::size_t i = 0; i < n; ++i) {
        // Kind 2 weights add up to 102398, so a pixel of 255, 255, 255 gives 26111490 / 102400,
        // cut to 254.
        const long long sum = static_cast<long long>(weights[0]) * rgb[3 * i] +
                              static_cast<long long>(weights[1]) * rgb[3 * i + 1] +
                              static_cast<long long>(weights[2]) * rgb[3 * i + 2];
        gray[i] = sum >= 26214400 ? 255 : static_cast<unsigned char>(sum / 102400);
    }
}

void y2rgb(const unsigned char* gray, unsigned char* rgb, int height, int width) {
    const std::size_t n = PixelCount(height, width);
    // The buffers must not overlap from the same start: pixel 0 already writes bytes 0 to 2,
    // before gray[1] is read.
    for (std::size_t i = 0; i < n; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = gray[i];
}

void plane2rgb(const unsigned char* r, const unsigned char* g, const unsigned char* b, unsigned char* rgb, int height,
               int width) {
    const std::size_t n = PixelCount(height, width);
    for (std::size_t i = 0; i < n; ++i) {
        rgb[3 * i] = r[i];
        rgb[3 * i + 1] = g[i];
        rgb[3 * i + 2] = b[i];
    }
}

void bin2byte(const unsigned char* src, unsigned char* dst, int height, int width) {
    const std::size_t n = PixelCount(height, width);
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] = src[i] ? 255 : 0;
    }
}

void bin2rgb(const unsigned char* src, unsigned char* rgb, int height, int width) {
    const std::size_t n = PixelCount(height, width);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char v = src[i] ? 255 : 0;
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = v;
    }
}

}  // namespace binarization
