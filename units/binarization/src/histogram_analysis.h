// Histogram analysis of the black-and-white unit: the page's gray histogram
// on a sparse grid, and the automatic gamma, contrast and histogram class
// read from its shape.
#pragma once

#include <cstdint>

namespace binarization {

// Adds every pixel of a sparse grid to its bin: on pages whose shorter side s
// is at least 200 a 50-pixel margin is skipped and the step is
// (s - 100) / divisor, else the whole page with step s / divisor; the step is
// at least 1. A divisor of 0 counts nothing.
void CreateHist(const unsigned char* src, int height, int width, uint32_t* hist, int divisor);

// Whether CreateHist with these arguments counts every pixel once.
bool CreateHistCountsEveryPixel(int height, int width, int divisor);

// Fills result words 0 (contrast pivot), 1 (contrast), 4 (gamma) and 12
// (histogram class) from the histogram's shape; flag keeps the automatic
// values on pages the analysis would otherwise leave alone. 0, or -1 with
// word 0 = 127 and word 1 = 0 when the histogram holds too few pixels.
int AnalyHist(const uint32_t* hist, int n, int* result, int flag);

// A second reading of the histogram's shape: pivot (word 0, from the deepest
// minimum beside the main maximum, 128 without one), contrast (word 1,
// -70 ... -10 or 0) and gamma (word 4). -1 with word 0 = 127 and words 1
// and 4 = 0 when the smoothed histogram holds too few pixels.
int AnalyHist2(const uint32_t* hist, int n, int* result);

// The first position of the largest count and that count; for a length
// below 1 the maximum is 0 and the position is left alone.
void CreateHistMax(const uint32_t* counts, int length, int* position, uint32_t* maximum);

// Checks a finished two-level page (0 black) against its gray source on a
// sparse grid: sets 0x2 in result word 3 when the gray peaks of black and
// white pixels lie fewer than params[14] groups apart (mode 0x2), 0x4 when
// more than params[15] % of the grid is black (mode 0x4). 0.
int BinAZQK(const unsigned char* gray, const unsigned char* twoLevel, int height, int width, int mode,
            const int* params, int* result, int divisor);

// Colour and grouped-value histograms on a sparse grid (step shorter side /
// divisor, at least 1; a divisor of 0 counts nothing).
void CreateHistRGB(const unsigned char* image, int height, int width, int samples, uint32_t* const* hists,
                   int divisor);
// Only pixels whose squared distance to `reference` is below `limit`.
void CreateHistRGBCdist(const unsigned char* image, int height, int width, int samples, uint32_t* const* hists,
                        const int* reference, int limit, int divisor);
// value >> (256 / ((g - 22) x 2)) into bin + 10; nothing for g <= 22.
void CreateHistF0spec(const unsigned char* image, int height, int width, uint32_t* hist, int g, int divisor);
// The same grouping per channel (at least 3), and after the channel
// histograms three pair histograms of (b0, b1), (b1, b2), (b2, b0) at
// first x g + second.
void CreateHistUVWplusspec(const unsigned char* image, int height, int width, int samples, uint32_t* const* hists,
                           int g, int divisor);

}  // namespace binarization
