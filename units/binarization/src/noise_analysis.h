// Noise analysis of the black-and-white unit: how noisy the page is, which
// median pre-filter level it needs and how far to correct the threshold.
#pragma once

#include "work_buffer.h"

namespace binarization {

// Fills words 0 (noise class), 1 (threshold correction, -30 ... 0), 2
// (pre-filter level 0 ... 4), 4 and 5 (best block position) of the 16-word
// record. The source is not modified. 0, or -1 when a work buffer cannot be
// allocated (record untouched).
int ImageNoiseFilterAnalyzeFunction(const unsigned char* src, int height, int width, int* record);

// The blocks' signal-to-noise histogram: bin k counts the 20 x 20 blocks of
// value k = 45 log10(S / D) (S the block's energy, D its residual against
// the median image; 127 for 128 and more, below 10 not counted), with the
// residual energies summed per bin; bins 128 ... 132 taper bin 127 by 7/8,
// 6/8, 4/8, 3/8 and 2/8. bestX / bestY: the first block of the largest k.
constexpr int kNoiseBins = 133;
struct NoiseBlockHistogram {
    int count[kNoiseBins] = {};
    double energy[kNoiseBins] = {};
    int bestX = 0, bestY = 0;
};
void CountNoiseBlocks(const unsigned char* image, const unsigned char* median, int height, int width,
                      NoiseBlockHistogram* hist);

// Resamples src into dst by `factor` on both axes (linear interpolation).
// The primitive's status.
int ippiResizeFunction(const unsigned char* src, int srcHeight, int srcWidth, unsigned char* dst, int dstHeight,
                       int dstWidth, double factor);

// The page the analyses read: reduced to at most 640 pixels on its shorter
// side (sizes rounded up), or the source itself when it is no larger.
struct ReducedImage {
    const unsigned char* pixels = nullptr;  // null when the copy cannot be had
    int height = 0;
    int width = 0;
    double factor = 1.0;
    WorkBuffer<unsigned char> owned;
};
ReducedImage ReduceForAnalysis(const unsigned char* src, int height, int width);

}  // namespace binarization
