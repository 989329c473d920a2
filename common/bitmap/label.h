// Connected-component labelling of the black pixels of a 1-bit bitmap.
//
// Black pixels touching at an edge or a corner form one component
// (8-connectivity). Components are numbered from 1 in the order in which
// they are first met reading the rectangle row by row from the top, each row
// from the left, and described by their bounding boxes in bitmap coordinates.
// The bitmap must be smaller than 32768 pixels in each direction.
//
// Memory stays bounded: one pass holds at most 64000 provisional labels. A
// rectangle with more is labelled in bands of rows; the row at which a band
// ends is labelled again as the first row of the next band, with nothing
// above it, so a component crossing a band boundary yields one label per band.
#ifndef DRAVO_BITMAP_LABEL_H
#define DRAVO_BITMAP_LABEL_H

#include "bitmap/abitmap.h"

#include <cstdint>

namespace abmp {

// One label: its bounding box (corners inclusive) and its own number.
struct KRECT {
    uint16_t x1;
    uint16_t y1;
    uint16_t x2;
    uint16_t y2;
    int64_t label;
    // Zero from the labelling. The page segmenter writes its keep mark into
    // words[1] of a caller's labels: 0 kept, 1 dropped.
    uint16_t words[4];
};
static_assert(sizeof(KRECT) == 24, "KRECT is a 24-byte record");

// Labelling result. labels holds count + 1 entries (entry 0 all zero) and is
// released with lbl_free / lbl_free2.
struct LBL_DATA {
    int32_t x1;  // the labelled rectangle, after clipping
    int32_t y1;
    int32_t x2;
    int32_t y2;
    KRECT* labels;
    int64_t count;
    // Largest ((x2 - x1 + 8) / 8) * (y2 - y1 + 1) over the labels: the bytes a
    // 1-bit copy of the biggest box needs; 0 without labels.
    int64_t largest;
    int32_t reserved;  // always zero
};

// Working box of one provisional label.
struct x1y1x2y2 {
    int16_t x1;
    int16_t y1;
    int16_t x2;
    int16_t y2;
};

// Holder that frees its result when it goes.
struct CLbl_data : LBL_DATA {
    CLbl_data();
    ~CLbl_data();
    CLbl_data(CLbl_data const&) = delete;
    CLbl_data& operator=(CLbl_data const&) = delete;
    void Free();
    int64_t extra[4];  // not read by the labelling
};

// Image record of lbl_main2_k: width, height, bytes per line, then the pixels.
struct LBL_IMAGE_K {
    int32_t width;
    int32_t height;
    int32_t bpl;
    uint8_t* pixels;
};

// Labels the clipped rectangle (or the whole bitmap): 0, or -1 when memory
// runs out or the bitmap is too large (the record is then all zero).
int lbl_main2(CABitmap const& bmp, LBL_DATA& out, ARECT2 const& rect);
int lbl_main2(CABitmap const& bmp, LBL_DATA& out);
// Plain form: rect {x, y, w, h} or null for the whole bitmap.
int lbl_main2(ABITMAP const* bmp, ARECT const* rect, LBL_DATA* out);
int lbl_free(LBL_DATA* data);
int lbl_free2(LBL_DATA* data);

// Labels a 1-bit image inside {x1, y1, x2, y2} and sets only the labels
// pointer and count of out (null and 0 on failure); the caller releases them
// with img_mono2label_free.
int img_mono2label(unsigned char* pixels, int bpl, int width, int height, int x1, int y1, int x2,
                   int y2, LBL_DATA* out);
int img_mono2label_free(LBL_DATA* data);
// img_mono2label of the rectangle {x, y, w, h} (null: the whole image).
int lbl_main2_k(LBL_IMAGE_K const* image, ARECT const* rect, LBL_DATA* out);
int lbl_free2_k(LBL_DATA* data);

// One pass over rows *row..y2 of the rectangle; see label.cpp.
int lbefs_xy(CABitmap const& bmp, int x1, int y1, int x2, int y2, int* row, long* provisional,
             long* labels, unsigned char* byteRows, unsigned short* labelRows,
             unsigned short const* rowFlags, unsigned short* table, x1y1x2y2* boxes,
             unsigned short tableSize, unsigned char* groove);
// Renumbers an equivalence table in place; returns the number of components.
long count_actLabel(unsigned short* table, long n);
// Turns the working boxes of one pass into entries 1..m of base, numbered from f.
int lbl_kousin_structRECT(unsigned short const* table, x1y1x2y2 const* boxes, long n, KRECT* base,
                          long m, long f);

}  // namespace abmp

#endif
