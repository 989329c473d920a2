// The automatic black-and-white pipeline: noise analysis and median
// pre-filter, tone pre-processing, background analysis, gray-to-binary
// conversion, post-filters and packing, over the parameter block, mode word
// and result block of bin_params.h.
#pragma once

#include "work_buffer.h"

#include <cstdint>

namespace binarization {

// The built-in 5 x 5 Laplacian kernel (sum 0, centre -52) handed to the
// conversion for sensitivities below 6.
extern const int kBuiltInKernel[25];

// 8-bit gray `in` (height x width, rows contiguous) to packed 1-bit `out`
// (height x ((width + 7) / 8) bytes, 1 white). With margin m > 0 the stages
// run on a copy grown by m replicated pixels on every side. `in` serves as
// working memory; `params` (Connect) and `result` are written. `table` is
// not read. 0, or -1 for any failure (a page below 9 x 9 gets a cleared
// `out`).
int TBinary2(unsigned char* in, unsigned char* out, int height, int width, int margin, int* params, int mode,
             int* result, int* table);

// The orientation unit's form: no margin, no post-filters, and `out`
// receives the 0 / 1 bytes of the conversion (width x height).
// `inHistogram`, if given, holds the counts of every pixel of `in`, so that
// a caller that has counted them already spares the tone analysis its count.
int TBinaryOrientation(unsigned char* in, unsigned char* out, int height, int width, int margin, int* params,
                       int mode, int* result, int* table, const uint32_t* inHistogram = nullptr);

// A (height + 2m) x (width + 2m) copy of src: rows and columns beyond the
// page repeat the nearest page pixel. Null when it cannot be allocated.
WorkBuffer<unsigned char> LayOutMargin(const unsigned char* src, int height, int width, int margin);

}  // namespace binarization
