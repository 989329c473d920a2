// A plain sheet on a scanner's white backing, placed where a feeder scanner's
// sensor margin expects its leading edge.
#pragma once

#include "testkit/page_generator.h"

namespace testkit {

// Paper 225 on a backing of 250 with the lamp's thin outline shadow; the
// sheet's top edge `leadingEdgeMm` below the top of a canvas 15 mm wider on
// each side.
PageSpec SheetOnWhiteBacking(int dpi, double skew_deg, int depth, double leadingEdgeMm = 16.0);

}  // namespace testkit
