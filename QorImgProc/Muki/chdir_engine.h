// The character-direction engine: for one 1-bit tile, the direction its text
// reads in.
#pragma once

#include "muki_records.h"

namespace muki {

// Engine answers.
enum : int {
    kChdirUndetermined = 0,  // line direction known, up/down not
    kChdirUpright = 1,
    kChdirTurnedCcw = 2,
    kChdirUpsideDown = 3,
    kChdirTurnedCw = 4,
    kChdirNoLineDirection = 9,
    kChdirFailure = -2,
};

int katuji_chdir_e2(tagKTJPAGE* tileRegion, KTJBITMAP* tile, tagKTJPAGE* pageRegion, KTJBITMAP* page);

}  // namespace muki
