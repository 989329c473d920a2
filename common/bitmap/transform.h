// Reduction and affine resampling of 1-bit bitmaps (set bit = black).
#ifndef DRAVO_BITMAP_TRANSFORM_H
#define DRAVO_BITMAP_TRANSFORM_H

#include "bitmap/abitmap.h"

namespace abmp {

// Reduces a 1-bit source by n (2, 4 or 8) into a new ceil(w/n) x ceil(h/n)
// bitmap described by dst; the caller frees the returned buffer.
//   mode 1: black when any pixel of the n x n block is black
//   mode 2: black when every pixel is black (n = 8: as mode 1)
//   mode 3: nearest sample, the block's top-left pixel
//   other : the destination stays white
// Pixels of the row padding count as white; a block cut by the last row or
// column holds only the pixels that exist. Null for another n or when memory
// runs out.
uint8_t* abmp_n_small(ABITMAP* dst, ABITMAP* src, int n, int mode);

// Fills the allocated 1-bit dst from the 1-bit src: destination pixel (X, Y)
// takes source pixel (a(X-e) + b(Y-f) + 0.5, c(X-e) + d(Y-f) + 0.5), walked
// in 16.16 fixed point; positions outside the source stay white.
// coef = {a, b, c, d, e, f}.
void abmp_linear_trans(CABitmap const& dst, CABitmap const& src, double const* coef);

}  // namespace abmp

#endif
