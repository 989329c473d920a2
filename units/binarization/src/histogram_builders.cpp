// Histogram builders of colour and grouped values, and the quality check of
// a finished two-level page against its gray source.
#include "histogram_analysis.h"

#include <algorithm>
#include <cstdlib>

namespace binarization {
namespace {

// The sparse grid of the colour builders: whole page, step shorter / divisor.
int GridStep(int height, int width, int divisor) { return std::max(1, std::min(height, width) / divisor); }

// How far a grouping value g shifts a sample right: 256 / ((g - 22) x 2);
// -1 for a g that groups nothing.
int GroupShift(int g) {
    const int span = (g - 22) * 2;
    // The builders turn this -1 into an early return before they shift by it.
    if (span <= 0) return -1;
    // g = 54 gives 256 / 64 = 4, so 256 levels fall into 16 groups. The cap matters for small g:
    // 23 would give 128, an undefined shift for an int, while 8 already puts a byte into group 0.
    return std::min(8, 256 / span);
}

}  // namespace

void CreateHistRGB(const unsigned char* image, int height, int width, int samples, uint32_t* const* hists,
                   int divisor) {
    if (divisor == 0 || height <= 0 || width <= 0) return;
    const int step = GridStep(height, width, divisor);
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            // Samples are interleaved and rows follow without padding. hists must supply one
            // 256-bin array per sample.
            const unsigned char* px = image + (static_cast<std::size_t>(y) * width + x) * samples;
            for (int c = 0; c < samples; ++c) ++hists[c][px[c]];
        }
}

void CreateHistRGBCdist(const unsigned char* image, int height, int width, int samples, uint32_t* const* hists,
                        const int* reference, int limit, int divisor) {
    if (divisor == 0 || height <= 0 || width <= 0) return;
    const int step = GridStep(height, width, divisor);
    // At most three samples enter the distance, but a pixel that passes is counted in all its
    // channels.
    const int channels = std::min(samples, 3);
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            const unsigned char* px = image + (static_cast<std::size_t>(y) * width + x) * samples;
            long distance = 0;
            for (int c = 0; c < channels; ++c) distance += static_cast<long>(px[c] - reference[c]) * (px[c] - reference[c]);
            // The limit itself is excluded: differences of 10, 0 and -20 give 500, which passes
            // with limit 501 but not with 500.
            if (distance >= limit) continue;
            for (int c = 0; c < samples; ++c) ++hists[c][px[c]];
        }
}

void CreateHistF0spec(const unsigned char* image, int height, int width, uint32_t* hist, int g, int divisor) {
    const int shift = GroupShift(g);
    if (divisor == 0 || shift < 0 || height <= 0 || width <= 0) return;
    const int step = GridStep(height, width, divisor);
    // With g = 54 the level 255 lands in bin 15 + 10 = 25. hist needs (255 >> shift) + 11 entries.
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) ++hist[(image[static_cast<std::size_t>(y) * width + x] >> shift) + 10];
}

void CreateHistUVWplusspec(const unsigned char* image, int height, int width, int samples, uint32_t* const* hists,
                           int g, int divisor) {
    const int shift = GroupShift(g);
    // The pair histograms read three samples, hence the minimum; hists must hold samples + 3
    // arrays.
    if (divisor == 0 || shift < 0 || samples < 3 || height <= 0 || width <= 0) return;
    const int step = GridStep(height, width, divisor);
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            const unsigned char* px = image + (static_cast<std::size_t>(y) * width + x) * samples;
            for (int c = 0; c < samples; ++c) ++hists[c][(px[c] >> shift) + 10];
            const int b0 = px[0] >> shift, b1 = px[1] >> shift, b2 = px[2] >> shift;
            // Pair bins carry no offset of 10: with g = 54, groups 15 and 3 share bin 15 x 54 + 3
            // = 813.
            ++hists[samples][b0 * g + b1];
            ++hists[samples + 1][b1 * g + b2];
            ++hists[samples + 2][b2 * g + b0];
        }
}

int BinAZQK(const unsigned char* gray, const unsigned char* twoLevel, int height, int width, int mode,
            const int* params, int* result, int divisor) {
    if (divisor == 0 || height <= 0 || width <= 0) return 0;
    const int shortSide = std::min(height, width);
    const int margin = shortSide >= 50 ? 50 : 0;
    const int step = std::max(1, (shortSide - 2 * margin) / divisor);
    uint32_t black[64] = {}, white[64] = {};
    long blackCount = 0;
    for (int y = margin; y < height - margin; y += step)
        for (int x = margin; x < width - margin; x += step) {
            const std::size_t p = static_cast<std::size_t>(y) * width + x;
            if (twoLevel[p] == 0) {
                ++black[gray[p] / 4];
                ++blackCount;
            } else {
                ++white[gray[p] / 4];
            }
        }
    // A side without any pixels ends with peak 0, as CreateHistMax starts from the first bin.
    int blackPeak = 0, whitePeak = 0;
    uint32_t blackMax = 0, whiteMax = 0;
    CreateHistMax(black, 64, &blackPeak, &blackMax);
    CreateHistMax(white, 64, &whitePeak, &whiteMax);
    // Peaks are compared in groups of 4 gray levels, so params[14] = 10 asks for 40 levels of
    // distance. The bits are OR-ed in, so flags already in word 3 survive.
    if (std::abs(blackPeak - whitePeak) < params[14] && (mode & 2)) result[3] |= 2;
    const long area = static_cast<long>(height - 2 * margin) * (width - 2 * margin);
    // The number of grid points is estimated from the area: 2000 x 3000 inside the margins at step
    // 10 gives 60000, and with params[15] = 30 the flag needs more than 18000 black points.
    if (blackCount >= 1 && area / (static_cast<long>(step) * step) * params[15] / 100 < blackCount && (mode & 4))
        result[3] |= 4;
    return 0;
}

}  // namespace binarization
