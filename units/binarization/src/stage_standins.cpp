// Stages not built yet: each answers "nothing done".
#include "background_analysis.h"
#include "median_prefilter.h"
#include "noise_analysis.h"
#include "pre_processing.h"
#include "work_buffer.h"

#include <cstring>

namespace binarization {

int ImageNoiseFilterAnalyzeFunction(const unsigned char*, int, int, int*) { return -1; }

void FilterMedianIpp(const unsigned char* src, unsigned char* dst, int height, int width, int, int) {
    std::memcpy(dst, src, PixelCount(height, width));
}

int PreProImage(const unsigned char*, int, int, int*, int, unsigned char*, int*, int) { return -1; }

int advancedprocess(const unsigned char*, int, int, int, int*, int*, int) { return -1; }

}  // namespace binarization
