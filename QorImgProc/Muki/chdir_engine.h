// The character-direction engine: for one 1-bit tile, the direction its text
// reads in. It asks for the line direction of the tile, turns a tile of
// vertical lines a quarter turn clockwise, builds the text lines and lets
// the up/down judgement decide.
#pragma once

#include <cstdint>

#include "bitmap/abitmap.h"
#include "muki_records.h"
#include "records/kezt_records.h"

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
// The engine variants with the line gathering without ruled tables
// (get_mojilines_g) and the earlier up/down judgement (is_updown_e2):
// katuji_chdir_e3 asks for the line direction as katuji_chdir_e2 does;
// katuji_chdir_e takes every tile for horizontal lines (answers 1, 3, 0, -2).
int katuji_chdir_e3(tagKTJPAGE* tileRegion, KTJBITMAP* tile, tagKTJPAGE* pageRegion, KTJBITMAP* page);
int katuji_chdir_e(tagKTJPAGE* tileRegion, KTJBITMAP* tile, tagKTJPAGE* pageRegion, KTJBITMAP* page);

// 1 horizontal, 2 vertical, 3 undetermined, -2 failure.
int jdge_linedir(KTJBITMAP* tile, abmp::ARECT const* region);
// The text lines of a region as one list (see tagKTJBLOCK): 0 or -2. The
// caller frees lines->children.
int get_mojilines(KTJBITMAP* bitmap, abmp::ARECT const* region, uint8_t kind, tagKTJBLOCK* lines);
// The same with the ruled-table analysis off: table candidates stay blocks
// without cells and give no lines.
int get_mojilines_g(KTJBITMAP* bitmap, abmp::ARECT const* region, uint8_t kind, tagKTJBLOCK* lines);
// 1 upright, 2 upside down, 3 undetermined, -2 failure.
int is_updown_e3(uint8_t const* pixels, int bytesPerLine, tagKTJBLOCK const* lines, _HX5IMG const* page);
// The same answers from the earlier judgement (tstchdir_e), which reads no
// page record.
int is_updown_e2(uint8_t const* pixels, int bytesPerLine, tagKTJBLOCK const* lines, _HX5IMG const* page);
// Rewrites an inclusive rectangle for the bitmap (of height `height` before
// the turn) turned a quarter turn clockwise.
void pv_rect_rot90(uint16_t* rect, int width, int height);
void copystruct_ktjbmp2abmp(KTJBITMAP const* in, abmp::ABITMAP* out);
void copystruct_abmp2ktjbmp(abmp::ABITMAP const* in, KTJBITMAP* out);

}  // namespace muki
