// Text-line direction of a region of a 1-bit tile: nine windows of the
// reduced tile vote, by how often the projections of their character-sized
// components are broken by empty stretches, for horizontal or vertical lines.
#pragma once

#include <cstdint>

#include "bitmap/abitmap.h"
#include "bitmap/label.h"

namespace muki {

enum : int { kLinesHorizontal = 1, kLinesVertical = 2, kLinesUndetermined = 3 };

// 1, 2 or 3; -1 when memory or a labelling fails; the reduction's negative
// result when it fails. region is {x, y, w, h} in tile pixels.
int mojiretu_no_muki(abmp::ABITMAP const* tile, abmp::ARECT const* region, int xResolution);

// Deselects (label number 0) labels 1..count that cannot be characters for
// the character unit t.
void sentaku(abmp::KRECT* labels, int64_t count, int t);
void xr_hist(uint16_t* columns, abmp::KRECT const* labels, int64_t count);
void yr_hist(uint16_t* rows, abmp::KRECT const* labels, int64_t count);
// 1 horizontal, 2 vertical, 0 no decision for the window {x, y, w, h}.
int yoko_or_tate(uint16_t const* columns, uint16_t const* rows, abmp::ARECT const& window, int t);

// The decision from the window votes: 1, 2, 3, or 0 when a wider retry is due.
int LineDirectionFromVotes(int horizontal, int vertical, int64_t labelTotal, bool retry);

}  // namespace muki
