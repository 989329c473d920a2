/*
 * Shrinks a 24-bit image by averaging square blocks of source pixels into one pixel each.
 * ReductionFactor picks the block side from the x resolution, and ResizeImage uses that side on
 * both axes. It adds up the channels for one reduced row at a time, then divides and writes that
 * row. On success the caller owns the new pixels; on failure the output record is left untouched.
 */
#include <cstdlib>
#include <vector>

#include "hue_sense.h"

namespace huesense {

// The limits rise, so the first match wins: 299 dpi gives 4 and a result of 74 dpi, 300 gives 6
// and 50 dpi.
int ReductionFactor(int32_t resolution) {
    if (resolution < 100) return 1;
    if (resolution < 150) return 2;
    if (resolution < 200) return 3;
    if (resolution < 300) return 4;
    if (resolution < 400) return 6;
    if (resolution < 600) return 8;
    return 12;
}

int ResizeImage(const _HX5IMG* source, _HX5IMG* reduced) {
    const int f = ReductionFactor(source->nXResolution);
    // Only whole blocks count: 5 columns at factor 2 give 2, and the fifth is never read. A size
    // of zero or less gives an empty result.
    const int32_t width = source->nWidth > 0 ? source->nWidth / f : 0;
    const int32_t height = source->nHeight > 0 ? source->nHeight / f : 0;
    _HX5IMG r{};
    r.nBitsPerPixel = source->nBitsPerPixel;
    r.nColorOrder = source->nColorOrder;
    r.nWidth = width;
    r.nHeight = height;
    r.nBytesPerLine = 3 * width;
    r.nImageSize = height * 3 * width;
    r.nXResolution = source->nXResolution / f;
    r.nYResolution = source->nYResolution / f;
    r.nRoiRight = width - 1;
    r.nRoiBottom = height - 1;

    const size_t rowBytes = size_t(3) * size_t(width);
    // One byte at least, so that an empty reduction still owns a buffer.
    r.pData = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(height) + 1));
    if (!r.pData) return kHx5OutOfMemory;

    // Block sums of one reduced row, channel by channel: each source row is
    // read once, left to right.
    std::vector<uint32_t> sums;
    // The vector reports lack of memory by throwing; catching it here lets the pixel buffer be
    // freed and a code returned.
    try {
        sums.resize(rowBytes);
    } catch (...) {
        std::free(r.pData);
        return kHx5OutOfMemory;
    }
    // The largest sum is 144 pixels of 255, or 36720, which fits easily in 32 bits.
    const uint32_t area = uint32_t(f) * uint32_t(f);
    for (int32_t y = 0; y < height; ++y) {
        // Without this reset each row would also contain the sums of the rows above it.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < f; ++dy) {
            // Steps by the source's own row length, so row padding is skipped.
            const uint8_t* row = source->pData + size_t(y * f + dy) * size_t(source->nBytesPerLine);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* block = row + size_t(x) * f * 3;
                uint32_t* sum = &sums[size_t(x) * 3];
                for (int dx = 0; dx < f; ++dx, block += 3) {
                    sum[0] += block[0];
                    sum[1] += block[1];
                    sum[2] += block[2];
                }
            }
        }
        uint8_t* out = r.pData + size_t(y) * rowBytes;
        // Integer division drops the fraction; the mean never exceeds 255, so the cast loses
        // nothing.
        for (size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<uint8_t>(sums[i] / area);
    }
    *reduced = r;
    return 0;
}

}  // namespace huesense
