// Tone pre-processing of the black-and-white unit: gamma, brightness and
// contrast tables, taken from the parameter block or from the histogram
// analysis, composed and applied to the page.
#pragma once

namespace binarization {

// 0 when a table was applied to the whole page (dst written; dst may be
// src), -1 when no table applies (dst untouched). Mode bit 0: automatic
// gamma and contrast; bit 30: flag of the histogram analysis; bit 31: take
// the automatic values left in `result` instead of analysing.
int PreProImage(const unsigned char* src, int height, int width, int* params, int mode, unsigned char* dst,
                int* result, int histDivisor);

}  // namespace binarization
