// The back side of a duplex sheet: the front's page seen from behind.
#pragma once

#include "testkit/page_generator.h"

namespace testkit {

// The front's page mirrored left to right about x = width / 2 (pixel column c
// shows the front's column width - c) and then moved by a gap in pixels:
// gap_x to the right, gap_y up. Uncovered pixels take `fill` (every channel).
// The truth (corners, hole centres, skew) is mirrored and moved the same way;
// the corners keep their names as seen from the back: the back's top-left is
// the front's top-right.
Page MakeBackSide(const Page& front, int gap_x, int gap_y, uint8_t fill);

}  // namespace testkit
