// Sign images of a 5 x 5 Laplacian-like response (no stage of the pipeline
// uses them).
#pragma once

#include <cstdint>

namespace binarization {

// The sign of the fixed 5 x 5 Laplacian-of-Gaussian response at every pixel
// at least 2 from the edge: 1 positive, 255 negative, 0 zero; the 2-pixel
// frame of dst is 0. 0.
int filter_imLaplacian(const unsigned char* src, unsigned char* dst, int height, int width);

// The sign of the response of a caller's 25-entry kernel as 2-bit codes (1
// positive, 2 negative, 0 zero, and 0 for the two last columns) of columns
// 2 ... width - 1, packed most significant first into 32-bit words of n
// codes. A word is stored after each column whose byte in columnMask is 15;
// a partial word ending a row is shifted left by 2 n - 2 ((width - 2) mod n).
// One row of ceil((width - 2) / n) words a pixel row; the first two and last
// two rows are 0. -1 for n outside 1 ... 16, else 0.
int FilterGaussLaplacianbitspc(const unsigned char* src, const int* kernel25, uint32_t* out, int height, int width,
                               int n, const unsigned char* columnMask);

}  // namespace binarization
