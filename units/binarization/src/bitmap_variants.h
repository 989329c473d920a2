// The black-and-white unit's own forms of a few bitmap functions: rows padded
// to 4 bytes at every depth, clipping that reports a result, pixel access
// without the 32-bit case, and labelling that also returns a label image.
// Everything else of the bitmap and labelling code is common/bitmap's.
#pragma once

#include "bitmap/abitmap.h"
#include "bitmap/label.h"

#include <cstdint>

namespace binarization {
namespace bmp {

using abmp::ABITMAP;
using abmp::ARECT;
using abmp::ARECT2;
using abmp::KRECT;
using abmp::LBL_DATA;

// A zero-filled block of height x bytesPerLine bytes; bytesPerLine 0 becomes
// (((width + 31 / depth) x depth) / 32) x 4, so every row is a multiple of 4
// bytes. Depths 1, 4, 8, 16 and 24; null (record unchanged) otherwise or when
// the block cannot be had.
uint8_t* abmp_alloc(ABITMAP* bm, int width, int height, int bitsPerPixel, int bytesPerLine);

class CABitmap : public abmp::CABitmap {
public:
    using abmp::CABitmap::CABitmap;

    // A rectangle starting inside the bitmap is cut to it: the result is the
    // new height; otherwise it becomes {0, 0, 0, 0} with result 0.
    int clip(ARECT& r) const;
    int clip(ARECT& r, const ARECT& src) const;
    // Corners cut to the bitmap: the new x1; otherwise {0, 0, 0, 0} and the
    // old x1.
    int clip(ARECT2& r) const;
    int clip(ARECT2& r, const ARECT2& src) const;

    // As the common bitmap for 1, 4, 8, 16 and 24 bits; 32 bits: pget returns
    // 0 and leaves the value, pset does nothing.
    int pget(int x, int y, unsigned long& value) const;
    void pset(int x, int y, unsigned long value) const;

    // Allocation through this unit's row rule.
    int alloc(int width, int height, int bitsPerPixel, int bytesPerLine);
};

// The labelling scan with a label image: every set pixel of the area gets
// its final label number (16 bits a pixel, background 0) at (x - x1, y - y1).
// table and boxes hold limit + 1 entries; *provisional receives the number of
// provisional labels. 0, or 1 when the scan stopped early at the limit.
int newlb_xy(const CABitmap& image, CABitmap& labels, int x1, int y1, int x2, int y2, long* provisional,
             unsigned short* table, abmp::x1y1x2y2* boxes, long limit);

// Labels the set pixels of the area (clipped to the bitmap) like lbl_main2
// and writes the label image (x2 - x1 + 1 by y2 - y1 + 1, 16 bits). 0, or -1
// with data cleared when memory runs out.
int lbl_main3(const CABitmap& image, LBL_DATA& data, CABitmap& labels, const ARECT2& area);
int lbl_main3(const CABitmap& image, LBL_DATA& data, CABitmap& labels);
// Plain form: area {x, y, width, height} or null for the whole bitmap; the
// third argument is not read, the label image is released before returning.
int lbl_main3(ABITMAP* image, ARECT* area, void* unused, LBL_DATA* data);

}  // namespace bmp
}  // namespace binarization
