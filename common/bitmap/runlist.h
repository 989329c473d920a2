// Run lists of 1-bit rows and the masking of a column range's edge bytes.
#ifndef DRAVO_BITMAP_RUNLIST_H
#define DRAVO_BITMAP_RUNLIST_H

#include "bitmap/abitmap.h"

namespace abmp {

// Run list of pixels x0..x1 of a row: x0, then every position where the
// colour changes (white before x0, so odd entries open black runs and even
// entries close them), then x1 + 1, -1, -1. Needs (x1 - x0) + 5 entries.
void bit2run(unsigned char const* row, int x0, int x1, short* runs);

// Sets the bits of every black run [runs[1], runs[2]), [runs[3], runs[4]), ...
// up to the first pair whose end is negative; other bits are unchanged.
void run2bit(unsigned char* row, short const* runs);

// For rows y0..y1 saves the bytes holding columns x0 and x1 into save
// (2 * (y1 - y0 + 1) bytes), then clears the pixels left of x0 and right of x1
// in those bytes. mizo_umeru puts every saved byte back.
void mizo_horu(CABitmap const& bmp, int x0, int y0, int x1, int y1, unsigned char* save);
void mizo_umeru(CABitmap const& bmp, int x0, int y0, int x1, int y1, unsigned char* save);

}  // namespace abmp

#endif
