// Noise analysis of the black-and-white unit: how noisy the page is, which
// median pre-filter level it needs and how far to correct the threshold.
#pragma once

namespace binarization {

// Fills words 0 (noise class), 1 (threshold correction, -30 ... 0), 2
// (pre-filter level 0 ... 4), 4 and 5 (best block position) of the 16-word
// record. The source is not modified. 0, or -1 when a work buffer cannot be
// allocated (record untouched).
int ImageNoiseFilterAnalyzeFunction(const unsigned char* src, int height, int width, int* record);

}  // namespace binarization
