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

// Fills result words 0 (contrast pivot), 1 (contrast), 4 (gamma) and 12
// (histogram class) from the histogram's shape; flag keeps the automatic
// values on pages the analysis would otherwise leave alone. 0, or -1 with
// word 0 = 127 and word 1 = 0 when the histogram holds too few pixels.
int AnalyHist(const uint32_t* hist, int n, int* result, int flag);

}  // namespace binarization
