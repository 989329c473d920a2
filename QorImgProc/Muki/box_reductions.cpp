/*
 * Shrinks a list of character boxes in place by letting boxes swallow others that meet them or lie
 * near. The exported reductions differ in the test they pass to Reduce, which does the merging,
 * and in sorting: the two bounded ones sort first, while reduce_near_h takes the boxes in the
 * order given.
 */
#include "box_reductions.h"

#include <algorithm>
#include <cstdlib>

namespace muki {
namespace {

constexpr uint16_t kAbsorbed = 16;  // marks a box while merging

void Unite(tagKTJMOJI& into, tagKTJMOJI const& other) {
    into.x1 = std::min(into.x1, other.x1);
    into.y1 = std::min(into.y1, other.y1);
    into.x2 = std::max(into.x2, other.x2);
    into.y2 = std::max(into.y2, other.y2);
}

// Merges until a pass absorbs nothing; `absorbs(a, b)` tells whether a takes b.
template <typename Absorbs>
int Reduce(tagKTJMOJI* boxes, int count, Absorbs absorbs) {
    // A mark left over from earlier use would hide a box from the merge.
    for (int i = 0; i < count; ++i) boxes[i].flags = static_cast<uint16_t>(boxes[i].flags & ~kAbsorbed);
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < count; ++i) {
            tagKTJMOJI& a = boxes[i];
            if (a.flags & kAbsorbed) continue;
            for (int j = 0; j < count; ++j) {
                tagKTJMOJI& b = boxes[j];
                if (j == i || (b.flags & kAbsorbed) || !absorbs(a, b)) continue;
                // The grown box may now meet boxes already passed over, so a further pass follows
                // any change.
                Unite(a, b);
                b.flags = static_cast<uint16_t>(b.flags | kAbsorbed);
                changed = true;
            }
        }
    }
    // kept can't run ahead of i, so the survivors move down in place; entries past the new count
    // are leftovers.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (!(boxes[i].flags & kAbsorbed)) boxes[kept++] = boxes[i];
    return kept;
}

bool Meet(int a1, int a2, int b1, int b2) { return b2 >= a1 && a2 >= b1; }

}  // namespace

int sort_cmpb(void const* a, void const* b) {
    auto const& p = *static_cast<tagKTJMOJI const*>(a);
    auto const& q = *static_cast<tagKTJMOJI const*>(b);
    if (p.x1 != q.x1) return p.x1 < q.x1 ? -1 : 1;
    if (p.y1 != q.y1) return p.y1 < q.y1 ? -1 : 1;
    return 0;
}

int reduce_box_with_max(tagKTJMOJI* boxes, int count, int maxWidth) {
    if (count <= 0) return 0;
    std::qsort(boxes, static_cast<size_t>(count), sizeof *boxes, sort_cmpb);
    return Reduce(boxes, count, [maxWidth](tagKTJMOJI const& a, tagKTJMOJI const& b) {
        // Ends are inclusive, hence the + 1: columns 10-19 and 15-29 unite to 20 columns, which
        // passes with maxWidth 20 but not with 19.
        return Meet(a.x1, a.x2, b.x1, b.x2) && std::max(a.x2, b.x2) - std::min(a.x1, b.x1) + 1 <= maxWidth;
    });
}

int reduce_box_y_with_max(tagKTJMOJI* boxes, int count, int maxHeight) {
    if (count <= 0) return 0;
    std::qsort(boxes, static_cast<size_t>(count), sizeof *boxes, sort_cmpb);
    return Reduce(boxes, count, [maxHeight](tagKTJMOJI const& a, tagKTJMOJI const& b) {
        return Meet(a.y1, a.y2, b.y1, b.y2) && std::max(a.y2, b.y2) - std::min(a.y1, b.y1) + 1 <= maxHeight;
    });
}

int reduce_near_h(tagKTJMOJI* boxes, int count, int gap) {
    if (count <= 0) return 0;
    return Reduce(boxes, count, [gap](tagKTJMOJI const& a, tagKTJMOJI const& b) {
        // With gap 2, columns 10-19 are widened to 7-22: a box starting at 22 leaves columns 20
        // and 21 empty and is absorbed, one starting at 23 is not.
        return Meet(a.y1, a.y2, b.y1, b.y2) && Meet(a.x1 - gap - 1, a.x2 + gap + 1, b.x1, b.x2);
    });
}

}  // namespace muki
