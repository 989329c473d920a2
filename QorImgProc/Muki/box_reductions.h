// Reductions of a line's character boxes besides the merge the page set-up
// runs: merges bounded by a largest size along one axis, and the merge of
// horizontally neighbouring boxes. Boxes keep their order; the absorbed ones
// are removed and each function returns the new count.
#pragma once

#include <algorithm>
#include <cstdint>

#include "muki_records.h"

namespace muki {

// The merge loop they share with the page set-up: each box not yet absorbed
// absorbs every other such box that `absorbs(a, b)` lets it take, growing to
// the union; passes repeat until one absorbs nothing. `mark` is the flag bit
// that marks absorbed boxes meanwhile. Returns the count of the boxes kept,
// which stay in order at the front.
template <typename Absorbs>
int ReduceBoxes(tagKTJMOJI* boxes, int count, uint16_t mark, Absorbs absorbs) {
    for (int i = 0; i < count; ++i) boxes[i].flags = static_cast<uint16_t>(boxes[i].flags & ~mark);
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < count; ++i) {
            tagKTJMOJI& a = boxes[i];
            if (a.flags & mark) continue;
            for (int j = 0; j < count; ++j) {
                tagKTJMOJI& b = boxes[j];
                if (j == i || (b.flags & mark) || !absorbs(a, b)) continue;
                a.x1 = std::min(a.x1, b.x1);
                a.y1 = std::min(a.y1, b.y1);
                a.x2 = std::max(a.x2, b.x2);
                a.y2 = std::max(a.y2, b.y2);
                b.flags = static_cast<uint16_t>(b.flags | mark);
                changed = true;
            }
        }
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (!(boxes[i].flags & mark)) boxes[kept++] = boxes[i];
    return kept;
}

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
