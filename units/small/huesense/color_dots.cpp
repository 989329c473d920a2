/*
 * Decides from the number and grouping of coloured pixels whether a reduced page needs depth 24 or
 * 1. FindColorDot turns three-byte pixels into a 1-bit image and a count, and JudgeColor takes
 * both. Very few or very many dots are settled by the count alone; only the range between is
 * labelled and searched for a large enough cluster away from the margins. The caller owns the dot
 * image's buffer and frees it after the judgement.
 */
#include <algorithm>
#include <cstdlib>

#include "bitmap/label.h"
#include "hue_sense.h"

namespace huesense {
namespace {

// Pixels whose largest channel is this or less are never colour dots.
constexpr int kDarkLimit = 60;

// Below 25 dpi a millimetre step would be 0; the step is at least one pixel.
int32_t MillimetreStep(int32_t resolution) { return std::max(resolution / 25, 1); }

// The margin band on one axis: 4 millimetre steps, 16 on a page of 158 steps or more.
int32_t Margin(int32_t extent, int32_t resolution) {
    const int32_t step = MillimetreStep(resolution);
    // At 50 dpi a step is 2 pixels: an extent of 100 is 50 steps and gives a margin of 8, an
    // extent of 320 is 160 steps and gives 32.
    return extent / step < 158 ? 4 * step : 16 * step;
}

// Frees a label table when it goes.
struct Labels {
    abmp::LBL_DATA data{};
    ~Labels() { abmp::lbl_free2(&data); }
};

}  // namespace

int FindColorDot(const _HX5IMG* reduced, _HX5IMG* dots, uint8_t threshold, unsigned* count) {
    _HX5IMG d{};
    d.nBitsPerPixel = 1;
    d.nWidth = reduced->nWidth;
    d.nHeight = reduced->nHeight;
    // Rows are rounded up to whole 32-bit words: 100 pixels take 131 / 32 = 4 words, 16 bytes.
    d.nBytesPerLine = (reduced->nWidth + 31) / 32 * 4;
    d.nImageSize = d.nBytesPerLine * d.nHeight;
    d.nXResolution = reduced->nXResolution;
    d.nYResolution = reduced->nYResolution;
    d.nRoiRight = d.nWidth - 1;
    d.nRoiBottom = d.nHeight - 1;
    // Zeroed memory means "no dot", so the loop only has to set bits. The extra byte keeps the
    // request above zero for an empty page, where null would otherwise be ambiguous.
    d.pData = static_cast<uint8_t*>(std::calloc(size_t(d.nBytesPerLine) * size_t(d.nHeight) + 1, 1));
    if (!d.pData) return kHx5OutOfMemory;
    *count = 0;
    for (int32_t y = 0; y < d.nHeight; ++y) {
        const uint8_t* px = reduced->pData + size_t(y) * size_t(reduced->nBytesPerLine);
        uint8_t* bits = d.pData + size_t(y) * size_t(d.nBytesPerLine);
        for (int32_t x = 0; x < d.nWidth; ++x, px += 3) {
            const int largest = std::max({px[0], px[1], px[2]});
            const int smallest = std::min({px[0], px[1], px[2]});
            if (largest - smallest >= threshold && largest > kDarkLimit) {
                bits[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                ++*count;
            }
        }
    }
    *dots = d;
    return 0;
}

int JudgeColor(const _HX5IMG* dots, int32_t count, int32_t minCluster, int* depth) {
    // A skipped dot search arrives here as count 0 with an empty record, and leaves before its
    // null pixel pointer is used.
    if (count < 11) {
        *depth = 1;
        return 0;
    }
    // On 100 x 100 pixels the limit is 10000 / 50 = 200 dots, wherever they lie. The product is
    // taken in 64 bits so that it cannot overflow.
    if (int64_t(count) >= int64_t(dots->nWidth) * dots->nHeight / 50) {
        *depth = 24;
        return 0;
    }
    const int32_t left = Margin(dots->nWidth, dots->nXResolution);
    const int32_t top = Margin(dots->nHeight, dots->nYResolution);
    // Origin and size, not two corners: a width of 100 with a margin of 8 gives 84 columns
    // starting at 8.
    const abmp::ARECT inner{left, top, dots->nWidth - 2 * left, dots->nHeight - 2 * top};
    *depth = 1;
    if (inner.width <= 0 || inner.height <= 0) return 0;  // no inner area

    abmp::ABITMAP bitmap{dots->pData, int64_t(dots->nImageSize), 1, dots->nWidth, dots->nHeight,
                         dots->nBytesPerLine};
    Labels labels;
    if (abmp::lbl_main2(&bitmap, &inner, &labels.data) < 0) return kHx5OutOfMemory;
    // Label numbers start at 1 and run up to and including count.
    for (int64_t i = 1; i <= labels.data.count; ++i) {
        const abmp::KRECT& box = labels.data.labels[i];
        // Corners are inclusive, hence the + 1: rows 50 to 52 are 3 high.
        const int boxHeight = std::abs(int(box.y2) - int(box.y1)) + 1;
        const int boxWidth = std::abs(int(box.x2) - int(box.x1)) + 1;
        if (boxHeight >= minCluster && boxWidth >= minCluster) {
            *depth = 24;
            break;
        }
    }
    return 0;
}

}  // namespace huesense
