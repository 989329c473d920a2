// The legacy threshold curve: an 8-bit page to 1 bit with a threshold that
// follows the page, carried from the pixel to the left and from the same
// column one row up, pulled towards a base threshold each step, and mixed
// with the local mid level where the neighbourhood has contrast.
#pragma once

#include <cstdint>
#include <vector>

#include "legacy_records.h"

namespace monoclassic {

// Largest and smallest analysis value around (x, y) inside width x height:
// the 3 x 3 block, or with `pattern` the 13 points of the 5 x 5 window on
// the even offsets and the four diagonal neighbours.
void Extremes(const KEZT_S_IMAGEINFO& analysis, int width, int height, int x, int y, bool pattern, int* largest,
              int* smallest);

// The gradient contrast of the 5 x 5 window (indices clamped into the page), before the division by 8.
int GradientContrast(const KEZT_S_IMAGEINFO& analysis, int width, int height, int x, int y);

// Thresholds carried through the page: one per column from the row above
// and the one from the pixel to the left.
struct CarriedThresholds {
    explicit CarriedThresholds(int width) : column(static_cast<size_t>(width), 0) {}
    std::vector<int32_t> column;
    int32_t left = 0;
};

// The pulled threshold at (x, y) from the mid level and the contrast
// judgement; stores the carried value (pulled or raw by the carry word).
int32_t NextThreshold(const KEZT_S_SQVREX& params, int x, int y, int mid, bool lowContrast, CarriedThresholds& carried);

// The curve's record from a parameter row, with the analysis image.
KEZT_S_SQVREX CurveRecord(const SqvrParamRow& row, KEZT_S_IMAGEINFO* unfiltered);

// The bits past a row's last pixel are filled with ones when the library's
// row-end flag (keztfilter::nPadding, which kezt_Binarization sets) is 1,
// else with zeros.
// 0, -1 (no memory for the column thresholds) or -2 (a null record or pixel
// pointer, or pages smaller than the output). `toneBlock`: null, or a
// transfer block whose table replaces the mid level. Only mode 0 (the
// carrying described above) is offered.
int SimpleQVR(const KEZT_S_IMAGEINFO* image, KEZT_S_IMAGEINFO* out, const KEZT_S_SQVREX* params,
              const uint8_t* toneBlock, bool pattern, int mode);

}  // namespace monoclassic
