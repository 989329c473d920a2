// Post-filters of the black-and-white unit on two-level pages (0 black,
// 1 white, one byte a pixel): stain removal, coupling and line filters, on
// the calling thread or on horizontal bands in parallel threads.
#pragma once

#include "stain_removal.h"

namespace binarization {

// Runs the filters the parameter block and mode word ask for from src into
// dst: stain removal for params[7] (size min(params[7], 30)), coupling for
// params[5] > 0 with mode bit 0x8 (size min(params[5] + 2, 7)), the line
// filter for params[6] (mode bit 0x10) plus params[12] (mode bit 0x40),
// limited to -6 ... 6. Threads: min(online processors, limit unless flag,
// 4). 0, or -1 when no filter is in force (nothing written), a buffer cannot
// be allocated or a filter fails.
int PostProImage(const unsigned char* src, unsigned char* dst, int height, int width, int* params, int mode,
                 int* result, int flag, int limit);
// The same on a given number of bands (1: the single-band functions on the
// calling thread).
int PostProImageOnBands(const unsigned char* src, unsigned char* dst, int height, int width, const int* params,
                        int mode, int bands);

// Band drivers: the destination already holds a copy of the source. Each
// band writes only its own rows (the stain bands: the components whose
// top-left corner lies in them). 0, or -1 for a size of 0 or when a band
// failed.
int RemoveStainNewEx(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize, int n);
int CouplayFilterIppEx(const unsigned char* src, unsigned char* dst, int height, int width, int k, int n);
int LineFilterIppEx(const unsigned char* src, unsigned char* dst, int height, int width, int p, int n);
// The drivers of the direct-loop forms.
int RemoveStainEx(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize, int n);
int CouplayFilterEx(const unsigned char* src, unsigned char* dst, int height, int width, int k, int n);
int LineFilterEx(const unsigned char* src, unsigned char* dst, int height, int width, int p, int n);

// Band block of the stain removal: the band's rows (its own rows widened by
// the overlap) of source and destination, and margins that leave each
// component to the band whose own rows hold its top-left corner.
struct StainBandBlock {
    const unsigned char* src;
    unsigned char* dst;
    int height;
    int width;
    int maxSize;
    MarginPtXYSize margins;
    int result;
};

// Band block of the coupling and line filters: the band's widened rows of
// source and destination, the filter size and the own rows (from the band's
// first row) that the band stores.
struct FilterBandBlock {
    const unsigned char* src;
    unsigned char* dst;
    int height;
    int width;
    int size;
    int ownFirst;
    int ownRows;
    int result;
};

// Thread bodies of the drivers: each runs its single-band function on one
// band block and leaves the result in it.
void* RemoveStainNewThr(void* block);
void* CouplayFilterIppThr(void* block);
void* LineFilterIppThr(void* block);
void* RemoveStainThr(void* block);
void* CouplayFilterThr(void* block);
void* LineFilterThr(void* block);

}  // namespace binarization
