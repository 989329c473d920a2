// Emphasis, smoothing and edge extraction of an 8-bit image with an adaptive
// 5x5 window, and the per-pixel text/photo judgement built on that window.
#pragma once

#include <stdint.h>

#include "records/kezt_filter_records.h"

namespace keztfilter {

// One pass with a single code (1, 2, 4 or 16). out null: in place; otherwise
// out's pixels (at least the image's size) receive the result and out's
// header a copy of the image's. Returns 0, -2 on a bad record, -1 when the
// working copy cannot be allocated.
int ImageEmphasis(KEZT_S_IMAGEINFO* image, const KEZT_S_IMAGEEMPHASIS* emphasis, KEZT_S_IMAGEINFO* out,
                  int scannerType);

// Front end of the filter entry: picks the main code from the code bits and
// runs edge extraction after it when bit 16 is set.
int PreImageEmphasis(KEZT_S_IMAGEINFO* image, const KEZT_S_IMAGEEMPHASIS* emphasis, KEZT_S_IMAGEINFO* out,
                     int scannerType);

// The filter entry's colour emphasis, for a record that asks for one pass:
// each row's luminance (the luminance split's) is filtered and the row
// rebuilt from it and its own colour difference, giving the bytes of the
// split, ImageEmphasis on the luminance plane and the rebuild, without the
// plane. 24-bit rows of page->nBytesPerLine bytes, in place. Returns 0; on
// any error the page is untouched: -2 for a bad record, -4 (not supported)
// for a record that needs two passes, -1 when working rows cannot be
// allocated.
int LuminanceEmphasis(KEZT_S_IMAGEINFO* page, const KEZT_S_IMAGEEMPHASIS* emphasis, int scannerType);

// Area map values.
constexpr uint8_t kAreaEdge = 2;
constexpr uint8_t kAreaFlat = 3;

// Fills map (width x height bytes) with kAreaEdge where the 3x3 edge measure
// reaches 160, kAreaFlat elsewhere. Returns 0, -2 for a bad image, -1 when
// the working copy cannot be allocated.
int ImageAreaSeparateJudge(const KEZT_S_IMAGEINFO* image, uint8_t* map);

}  // namespace keztfilter
