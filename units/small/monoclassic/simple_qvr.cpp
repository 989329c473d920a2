/*
 * Binarizes a grey page in one pass, left to right and top to bottom. For each pixel SimpleQVR
 * measures the surroundings in the analysis image, derives a mid level and a contrast judgement,
 * and lets NextThreshold turn these into the threshold for that pixel of the input image.
 * CarriedThresholds links the pixels, so the order of the walk is part of the result and rows
 * cannot be worked on independently.
 */
#include "simple_qvr.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Filter/binarize.h"

namespace monoclassic {
namespace {

// The table inside a transfer block starts after this many bytes.
constexpr int kTransferHeader = 10;

uint8_t Sample(const KEZT_S_IMAGEINFO& image, int x, int y) {
    return image.pImageData[static_cast<size_t>(y) * image.nBytesPerLine + x];
}

// Rows that hold width x height 8-bit pixels.
bool Holds(const KEZT_S_IMAGEINFO& image, int width, int height) {
    return image.pImageData != nullptr && image.nWidth >= width && image.nHeight >= height &&
           image.nBytesPerLine >= width;
}

// The gradient contrast of a 5 x 5 window a(row, column), rows and columns 0..4.
template <typename At>
int Gradient(At a) {
    // Four differences: top to bottom, left to right and along both diagonals. Each is at most
    // 510, so the sum stays within 2040 and an eighth of it within 255. A vertical edge from 0 to
    // 200 at the centre column gives 0 + 400 + 400 + 400 = 1200, or 150 after the division.
    return std::abs(a(0, 1) + a(0, 3) - a(4, 1) - a(4, 3)) + std::abs(a(1, 0) - a(1, 4) + a(3, 0) - a(3, 4)) +
           std::abs(a(0, 1) + a(1, 0) - a(3, 4) - a(4, 3)) + std::abs(a(0, 3) + a(1, 4) - a(3, 0) - a(4, 1));
}

// Extremes and gradient contrast of a pixel at least two away from every
// edge: no position is left out or clamped.
struct Window {
    int largest, smallest, gradient;
};
// The unchecked form of Extremes and GradientContrast: c points at the centre pixel, s is the row
// length in bytes. It must visit the same points as they do, or pixels near the edge would be
// judged by another rule than the rest.
inline Window InteriorWindow(const uint8_t* c, ptrdiff_t s, bool pattern, bool gradient) {
    Window w{0, 255, 0};
    auto take = [&](ptrdiff_t offset) {
        const int v = c[offset];
        w.largest = std::max(w.largest, v);
        w.smallest = std::min(w.smallest, v);
    };
    if (!pattern) {
        for (ptrdiff_t dy = -1; dy <= 1; ++dy)
            for (ptrdiff_t dx = -1; dx <= 1; ++dx) take(dy * s + dx);
    } else {
        for (ptrdiff_t dy = -2; dy <= 2; dy += 2)
            for (ptrdiff_t dx = -2; dx <= 2; dx += 2) take(dy * s + dx);
        for (ptrdiff_t dy = -1; dy <= 1; dy += 2)
            for (ptrdiff_t dx = -1; dx <= 1; dx += 2) take(dy * s + dx);
    }
    if (gradient) {
        auto a = [&](ptrdiff_t r, ptrdiff_t col) { return int(c[(r - 2) * s + (col - 2)]); };
        w.gradient = Gradient(a);
    }
    return w;
}

}  // namespace

void Extremes(const KEZT_S_IMAGEINFO& a, int width, int height, int x, int y, bool pattern, int* largest,
              int* smallest) {
    int hi = 0, lo = 255;
    auto take = [&](int px, int py) {
        // Positions off the page are left out. The centre belongs to both point sets, so for a
        // pixel on the page lo never ends above hi.
        if (px < 0 || py < 0 || px >= width || py >= height) return;
        const int v = Sample(a, px, py);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    };
    if (!pattern) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) take(x + dx, y + dy);
    } else {
        for (int dy = -2; dy <= 2; dy += 2)
            for (int dx = -2; dx <= 2; dx += 2) take(x + dx, y + dy);
        for (int dy = -1; dy <= 1; dy += 2)
            for (int dx = -1; dx <= 1; dx += 2) take(x + dx, y + dy);
    }
    *largest = hi;
    *smallest = lo;
}

int GradientContrast(const KEZT_S_IMAGEINFO& image, int width, int height, int x, int y) {
    auto a = [&](int r, int c) {
        // At x = 0 the window's columns 0, 1 and 2 all read the page's column 0.
        return int(Sample(image, std::clamp(x - 2 + c, 0, width - 1), std::clamp(y - 2 + r, 0, height - 1)));
    };
    return Gradient(a);
}

KEZT_S_SQVREX CurveRecord(const SqvrParamRow& row, KEZT_S_IMAGEINFO* unfiltered) {
    KEZT_S_SQVREX p{};
    p.size = sizeof(KEZT_S_SQVREX);
    p.contrastLimit = row.contrastLimit;
    p.neighbourWeight = row.neighbourWeight;
    p.baseThreshold = row.baseThreshold;
    p.riseStep = row.riseStep;
    p.fallStep = row.fallStep;
    p.one = 1;
    p.pattern = row.pattern;
    p.contrastMeasure = row.contrastMeasure;
    p.comparison = row.comparison;
    // The bytes {1, 0, 0, 0} become 1 on a little-endian machine, the value NextThreshold tests
    // for.
    std::memcpy(&p.carry, row.carry, sizeof p.carry);
    p.unfiltered = unfiltered;
    return p;
}

int32_t NextThreshold(const KEZT_S_SQVREX& p, int x, int y, int mid, bool lowContrast, CarriedThresholds& carried) {
    const int32_t base = p.baseThreshold;
    int32_t raw;
    if (x == 0 && y == 0) {
        raw = base;
    } else if (x == 0) {
        raw = (base + carried.column[0]) / 2;
    } else if (y == 0) {
        raw = (carried.left + base) / 2;
    } else {
        // Until the store below, column[x] still holds the value from the row above. With weight
        // 6, sum 256 and mid 100 the mix is (1536 + 400) / 16 = 121; low contrast ignores mid and
        // gives 128.
        const int32_t sum = carried.column[x] + carried.left;
        raw = lowContrast ? sum / 2 : (p.neighbourWeight * sum + (8 - p.neighbourWeight) * 2 * mid) / 16;
    }
    // The pull stops at the base: with base 160, rise 48 and fall 16, a raw 200 becomes 184, 100
    // becomes 148 and 150 becomes 160.
    const int32_t pulled = raw > base ? std::max(raw - p.fallStep, base) : std::min(raw + p.riseStep, base);
    carried.column[x] = carried.left = p.carry == 1 ? pulled : raw;
    return pulled;
}

int SimpleQVR(const KEZT_S_IMAGEINFO* image, KEZT_S_IMAGEINFO* out, const KEZT_S_SQVREX* params,
              const uint8_t* toneBlock, bool pattern, int mode) {
    if (image == nullptr || out == nullptr || params == nullptr || image->pImageData == nullptr ||
        out->pImageData == nullptr || mode != 0)
        return KEZT_C_ERR_PARAMETER;
    const KEZT_S_IMAGEINFO* unfiltered = params->unfiltered;
    const KEZT_S_IMAGEINFO& analysis =
        unfiltered != nullptr && unfiltered->pImageData != nullptr ? *unfiltered : *image;
    const int width = out->nWidth, height = out->nHeight;
    if (width < 0 || height < 0 || out->nBytesPerLine < (width + 7) / 8 || !Holds(*image, width, height) ||
        !Holds(analysis, width, height))
        return KEZT_C_ERR_PARAMETER;
    // Built empty and sized inside the try, so a failed allocation becomes a return code. The
    // zeros are never read: the first row works from left and the base, and fills column for the
    // next.
    CarriedThresholds carried(0);
    try {
        carried.column.assign(static_cast<size_t>(width), 0);
    } catch (const std::bad_alloc&) {
        return KEZT_C_ERR_OUTOFMEMORY;
    }
    const bool fillOnes = keztfilter::nPadding == 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out->pImageData + static_cast<size_t>(y) * out->nBytesPerLine;
        unsigned byte = 0;
        for (int x = 0; x < width; ++x) {
            const bool gradient = params->contrastMeasure != 0;
            Window w;
            if (x >= 2 && y >= 2 && x + 2 < width && y + 2 < height) {
                w = InteriorWindow(analysis.pImageData + static_cast<size_t>(y) * analysis.nBytesPerLine + x,
                                   analysis.nBytesPerLine, pattern, gradient);
            } else {
                Extremes(analysis, width, height, x, y, pattern, &w.largest, &w.smallest);
                w.gradient = gradient ? GradientContrast(analysis, width, height, x, y) : 0;
            }
            int mid = (w.largest + w.smallest) / 2;
            if (toneBlock != nullptr) mid = toneBlock[kTransferHeader + mid];
            // With limit 20 a gradient sum of 159 counts as low contrast (19), 160 does not (20).
            const bool lowContrast = gradient ? w.gradient / 8 < params->contrastLimit
                                              : w.largest - w.smallest < params->contrastLimit;
            const int32_t threshold = NextThreshold(*params, x, y, mid, lowContrast, carried);
            const int pixel = Sample(*image, x, y);
            // Both forms agree when the base is 128. With base 160, threshold 150 and pixel 120
            // the second sets the bit (130 >= 128), the first does not.
            const bool set = params->comparison == 1 ? pixel >= threshold
                                                     : pixel + params->baseThreshold - threshold >= 128;
            byte = (byte << 1) | (set ? 1u : 0u);
            if (x % 8 == 7) {
                row[x / 8] = static_cast<uint8_t>(byte);
                byte = 0;
            }
        }
        // For width 10 the two leftover bits move up by 6 and the fill is 0x3F. A width divisible
        // by 8 must skip this, since row[width / 8] would lie past the packed row.
        if (const int rest = width % 8) {
            byte <<= 8 - rest;
            if (fillOnes) byte |= (1u << (8 - rest)) - 1u;
            row[width / 8] = static_cast<uint8_t>(byte);
        }
    }
    return KEZT_C_ERR_NOERROR;
}

}  // namespace monoclassic
