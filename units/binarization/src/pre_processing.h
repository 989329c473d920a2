// Tone pre-processing of the black-and-white unit: gamma, brightness and
// contrast tables, taken from the parameter block or from the histogram
// analysis, composed and applied to the page.
#pragma once

#include <cstdint>

namespace binarization {

// 0 when a table was applied to the whole page (dst written; dst may be
// src), -1 when no table applies (dst untouched). Mode bit 0: automatic
// gamma and contrast; bit 30: flag of the histogram analysis; bit 31: take
// the automatic values left in `result` instead of analysing.
// `wholeHistogram`, if given, holds the counts of every pixel of src: it
// stands in for the sampled count where that would count every pixel.
int PreProImage(const unsigned char* src, int height, int width, int* params, int mode, unsigned char* dst,
                int* result, int histDivisor, const uint32_t* wholeHistogram = nullptr);

// out[i] = second[first[i]]: `first` applied before `second`.
void TabConv(const unsigned char* first, const unsigned char* second, unsigned char* out, int n);

// dst[p] = table[src[p]] for every pixel; dst may be src.
void ImageConv(const unsigned char* src, int height, int width, const unsigned char* table, unsigned char* dst);

}  // namespace binarization
