// 8-bit gray to 1-bit: fixed threshold, ordered dither, the adaptive
// threshold curve and error diffusion.
//
// Output rows are out->nBytesPerLine bytes, most significant bit first, a
// bit of 1 for a light pixel. The pixel count comes from out (nWidth,
// nHeight); input rows are in->nBytesPerLine apart. Every method refuses
// (-2) an output larger than the input or rows too short for their pixels.
#pragma once

#include <stdint.h>

#include "records/kezt_filter_records.h"

namespace keztfilter {

// Row-end fill: when non-zero, the bits past the last pixel in the last byte
// of every row are set to 1. Set by each binarization entry before it runs.
extern int32_t nPadding;

int FixThreshold(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, int threshold);

// matrix: 64 bytes, row-major 8x8 thresholds.
int Dither(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const uint8_t* matrix);

// toneBlock: null or a transfer block (10-byte header, then a 256-byte
// table) applied to the local mid value. wide selects the 5x5
// neighbourhood; variant 0 is the legacy propagation rule.
int SimpleQVR(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const KEZT_S_SQVREX* params,
              const uint8_t* toneBlock, int wide, int variant, int scannerType);

// Narrow or wide kernel by the record; the wide kernel always uses the
// non-zero-variant rule. Mid-tones get the C library's rand() sequence after
// srand(1), drawn from a private generator (the process's own is untouched).
int ErrorDiffusion(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const KEZT_S_ERROR_DIFFUSION* record,
                   int variant);
int ErrorDiffusionWide(const KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEINFO* out, const KEZT_S_ERROR_DIFFUSION* record);

}  // namespace keztfilter

namespace keztfilter {

// The legacy entry: fixed settings per method, out's pixels supplied.
int Binarization(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATION* record, KEZT_S_IMAGEINFO* out);

// The model-tuned entry: optional pre-filter, allocates out's pixels (with
// calloc; the caller frees them) when they are null.
int Binarization2(KEZT_S_IMAGEINFO* in, KEZT_S_BINARIZATIONEX* record, KEZT_S_IMAGEINFO* out);

}  // namespace keztfilter
