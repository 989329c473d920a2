// Recognition page set-up: the blocks, table cells, text lines and character
// boxes of a region of a 1-bit tile, from the page segmentation, the ruled-
// table analysis and the labels of the black pixels.
#pragma once

#include <cstdint>

#include "muki_records.h"

namespace muki {

// Largest area of a box taken for dust, and the faded-print mode; set once.
extern int32_t DUSTSQ;
extern int32_t ktjkasure_f;

// One label of the page labelling.
struct KtjLabelBox {
    uint16_t flag;
    int16_t x1, y1, x2, y2;
};

// 0, or -2 (resolution of 140 dpi or less, memory, labelling); the page then
// holds nothing.
int ktj_pginit(tagKTJPAGE* page, KTJBITMAP* bitmap, void* unused);
int ktj_pgfree(tagKTJPAGE* page);

int linechar(tagKTJLINE* lines, int count, KtjLabelBox const* labels, int labelCount, int faded, int option,
             int dpi);
int gather_chinb(tagKTJLINE* line, KtjLabelBox const* labels, int labelCount);
int ktjremove_dust_sq(tagKTJMOJI* boxes, int count, int dpi);
int reduce_ktjm_h(tagKTJMOJI* boxes, int count);
void rwrt_rect(tagKTJPAGE* page, void* unused1, void* unused2);
int blkidcmp(void const* a, void const* b);
int ktjmleft_cmp(void const* a, void const* b);

}  // namespace muki

// Exported with the page set-up's arguments; they do nothing and return 0.
extern "C" {
__attribute__((visibility("default"))) int katuji_pginit(muki::tagKTJPAGE* page, muki::KTJBITMAP* bitmap,
                                                         void* unused);
__attribute__((visibility("default"))) int katuji_pgfree(muki::tagKTJPAGE* page);
}
