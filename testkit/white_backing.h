// A plain sheet on a scanner's white backing, placed where a feeder scanner's
// sensor margin expects its leading edge.
#pragma once

#include "testkit/page_generator.h"

namespace testkit {

// How a white backing reads around a sheet: brighter than paper (225 on a
// backing of 250), with the lamp's shadow (0.3 mm of 220) along the sheet's
// leading edge and inside the lower rim of its holes, as on the scanners
// whose detector turns the page because their shadow lies along its top;
// the sides cast none.
struct WhiteBackingLook {
  uint8_t paper = 225;
  uint8_t backing = 250;
  OutlineShadow shadow{0.3, 220, ShadowSide::Leading};
};

// The sheet's top edge `leadingEdgeMm` below the top of a canvas 15 mm wider
// on each side.
PageSpec SheetOnWhiteBacking(int dpi, double skew_deg, int depth, double leadingEdgeMm = 16.0);

// Paints the backing and the sheet's shadow on `canvas` (8-bit, 1 or 3
// channels) around the upright sheet lying at `sheet` (canvas pixels; it may
// reach beyond the canvas), leaving the sheet's own pixels as they are.
void PaintWhiteBacking(cv::Mat& canvas, const cv::Rect& sheet, double px_per_mm,
                       const WhiteBackingLook& look = WhiteBackingLook());
// The same around a sheet of any outline: `alpha` (8-bit, the canvas's
// size) is 128 or more on the sheet.
void PaintWhiteBacking(cv::Mat& canvas, const cv::Mat& alpha, double px_per_mm,
                       const WhiteBackingLook& look = WhiteBackingLook());

}  // namespace testkit
