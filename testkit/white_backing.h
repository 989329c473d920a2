// A plain sheet on a scanner's white backing, placed where a feeder scanner's
// sensor margin expects its leading edge.
#pragma once

#include "testkit/page_generator.h"

namespace testkit {

// Paper 225 on a backing of 250; the sheet's top edge `leadingEdgeMm` below
// the top of a canvas 15 mm wider on each side. The lamp's shadow (0.3 mm of
// 220) falls along the sheet's leading edge and inside the lower rim of its
// holes, as on the scanners whose detector turns the page because their
// shadow lies along its top; the sides cast none.
PageSpec SheetOnWhiteBacking(int dpi, double skew_deg, int depth, double leadingEdgeMm = 16.0);

}  // namespace testkit
