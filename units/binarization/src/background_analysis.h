// Background analysis of the black-and-white unit: how strongly a textured
// background must be suppressed, as a correction (TextSens, 0 ... 25) in
// result word 2.
#pragma once

namespace binarization {

// 0 with result[2] written, or -1 (nothing written) when a buffer cannot be
// allocated or the page has too few edge points. flags: bit 0, 1, 2 = mode
// bits 0x80, 0x100, 0x200.
int advancedprocess(const unsigned char* image, int height, int width, int divisor, int* params, int* result,
                    int flags);

}  // namespace binarization
