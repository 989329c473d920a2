// Reductions of a line's character boxes besides the merge the page set-up
// runs: merges bounded by a largest size along one axis, and the merge of
// horizontally neighbouring boxes. Boxes keep their order; the absorbed ones
// are removed and each function returns the new count.
#pragma once

#include "muki_records.h"

namespace muki {

// Orders boxes by x1, then y1: -1, 0 or 1 (for qsort).
int sort_cmpb(void const* a, void const* b);

// Sorts the boxes (sort_cmpb), then lets each box absorb every other box
// whose x range shares a column with its own while the united box stays at
// most `maxWidth` columns wide; passes repeat until nothing is absorbed.
int reduce_box_with_max(tagKTJMOJI* boxes, int count, int maxWidth);
// The same on the y ranges: the united box at most `maxHeight` rows high.
int reduce_box_y_with_max(tagKTJMOJI* boxes, int count, int maxHeight);

// Lets each box absorb every other box whose rows meet its own and that lies
// at most `gap` empty columns away from it (0: boxes that touch or overlap).
int reduce_near_h(tagKTJMOJI* boxes, int count, int gap);

}  // namespace muki
