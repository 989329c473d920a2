// Small 1-bit fixtures drawn as text: '#' black, anything else white.
#ifndef DRAVO_BITMAP_TESTS_BITMAP_FIXTURE_H
#define DRAVO_BITMAP_TESTS_BITMAP_FIXTURE_H

#include "bitmap/abitmap.h"

#include <random>
#include <string>
#include <vector>

namespace abmp::test {

using Rows = std::vector<std::string>;

// Owned 1-bit bitmap drawn from rows of equal length; bpl 0 packs the rows.
inline void draw(CABitmap& bmp, Rows const& rows, int bpl = 0)
{
    const int w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    bmp.alloc(w, static_cast<int>(rows.size()), 1, bpl);
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#')
                bmp.pset(x, y, 1UL);
}

inline Rows text(CABitmap const& bmp)
{
    Rows rows;
    for (int y = 0; y < bmp.height(); ++y) {
        std::string r;
        for (int x = 0; x < bmp.width(); ++x) {
            unsigned long v = 0;
            bmp.pget(x, y, v);
            r += v ? '#' : '.';
        }
        rows.push_back(r);
    }
    return rows;
}

inline bool black(CABitmap const& bmp, int x, int y)
{
    unsigned long v = 0;
    return bmp.pget(x, y, v) == 0 && v != 0;
}

// Random 1-bit bitmap where each pixel is black with the given probability;
// the padding bits are left random too, so that code that must ignore them is tested.
inline void randomBits(CABitmap& bmp, int w, int h, double density, std::mt19937& rng, int bpl = 0)
{
    bmp.alloc(w, h, 1, bpl);
    std::bernoulli_distribution pick(density);
    for (int64_t i = 0; i < bmp.size(); ++i) {
        uint8_t b = 0;
        for (int k = 0; k < 8; ++k)
            if (pick(rng))
                b |= static_cast<uint8_t>(0x80 >> k);
        bmp.pixels()[i] = b;
    }
}

}  // namespace abmp::test

#endif
