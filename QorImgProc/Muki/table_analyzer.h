// Ruled-table analysis for the recognizer: finds the horizontal and vertical
// rules inside a rectangle of a 1-bit page, groups them into the rows and
// columns of a grid, completes missing borders, links the crossings and
// delivers the cells with their spans and the traced table lines. The work
// is done by CATableAnalyzer (no state); the plain entries are exported.
//
// Coordinates are page pixels, boxes inclusive.
#pragma once

#include <cstdint>

#include "bitmap/abitmap.h"

namespace muki {

constexpr int kTableParaWords = 32;

// Parameters: words 0..8 are lengths at 400 dpi, scaled per call.
struct TABLE_C {
    int32_t w[kTableParaWords];
};

struct ASENBUN {
    uint16_t first;
    uint16_t last;
};

// Segments of one row (first and last x) or one column (first and last y).
struct AYOKO_SENBUN {
    uint16_t y;
    uint16_t count;
    ASENBUN* segments;
};
struct ATATE_SENBUN {
    uint16_t x;
    uint16_t count;
    ASENBUN* segments;
};

// A ruled line; index is its grid row (horizontal) or column (vertical).
struct AKEISEN {
    int16_t left, top, right, bottom;
    int16_t zero;
    int16_t index;
    int16_t kind;  // 1 found in the image, 3 an added border line
    int16_t zero2;
};
using AYOKO_KEISEN = AKEISEN;
using ATATE_KEISEN = AKEISEN;

enum : int16_t { kLineFound = 1, kLineAdded = 3 };

struct ATBL_CELL {
    int16_t columnSpan;
    int16_t rowSpan;
    int16_t row;
    int16_t column;
    int16_t left, top, right, bottom;  // interior
};

struct ATBL_ROW {
    int16_t count;
    ATBL_CELL* cells;
};

struct ATBL_LINE {
    int16_t left, top, right, bottom;
};

struct ATABLE {
    ATBL_ROW* rows;  // rows[0].cells is the start of the one cell array
    int16_t rowCount;
    int16_t columnCount;
    ATBL_LINE* horizontal;
    int32_t horizontalCount;
    ATBL_LINE* vertical;
    int32_t verticalCount;
};

// One grid position of the crossing array (row by row).
struct tagAKOUTEN {
    int16_t left, top, right, bottom;
    tagAKOUTEN* up;
    tagAKOUTEN* down;
    tagAKOUTEN* leftLink;
    tagAKOUTEN* rightLink;
    int16_t zero1, zero2;
    int16_t present;
    int16_t mark;  // -1 present not examined, 1 top-left of a cell, 0 otherwise
    int16_t h1, h2, v1, v2;
    int16_t row, column;
    int16_t cellLeft, cellTop, cellRight, cellBottom;
    int16_t columnSpan, rowSpan;
};

// Opaque inputs of the table_main2 stub.
struct ATBL_YOKO_SEN;
struct ATBL_TATE_SEN;

class CATableAnalyzer {
public:
    void table_adjust_para(TABLE_C const& in, int dpi, TABLE_C& out) const;
    int yoko_senbun_extract(abmp::CABitmap const& bmp, abmp::ARECT const& r, TABLE_C const& p,
                            AYOKO_SENBUN** rows, int* total) const;
    int tate_senbun_extract(abmp::CABitmap const& bmp, abmp::ARECT const& r, TABLE_C const& p,
                            ATATE_SENBUN** columns, int* total) const;
    int yoko_senbun2keisen(AYOKO_SENBUN const* rows, int rowCount, int total, TABLE_C const& p, AKEISEN** lines,
                           int* count) const;
    int tate_senbun2keisen(ATATE_SENBUN const* columns, int columnCount, int total, TABLE_C const& p,
                           AKEISEN** lines, int* count) const;
    void yoko_senbun_free(AYOKO_SENBUN* rows, int rowCount) const;
    void tate_senbun_free(ATATE_SENBUN* columns, int columnCount) const;
    int yoko_keisen_iroiro(AKEISEN* lines, int count, TABLE_C const& p) const;
    int tate_keisen_iroiro(AKEISEN* lines, int count, TABLE_C const& p) const;
    int kasou_keisen(AKEISEN const* h, int nh, int nr, AKEISEN** v, int* nv, int nc, TABLE_C const& p) const;
    int keisen2kouten(AKEISEN const* h, int nh, int nr, AKEISEN const* v, int nv, int nc, tagAKOUTEN* k,
                      int* crossings, TABLE_C const& p) const;
    void mesh(AKEISEN const* h, int nh, int nr, AKEISEN const* v, int nv, int nc, tagAKOUTEN* k) const;
    void butu_butu(tagAKOUTEN* k, int nr, int nc) const;
    void soto_waku(tagAKOUTEN* k, int nr, int nc) const;
    void hige_kesu(tagAKOUTEN* k, int nr, int nc) const;
    int _hige_kesu(tagAKOUTEN* x) const;
    int keisen_hokan(AKEISEN const* h, int nr, AKEISEN const* v, int nc, tagAKOUTEN* k) const;
    int kouten2cell(tagAKOUTEN* k, int nr, int nc, int* cells) const;
    int kouten2kouzou(tagAKOUTEN const* k, int crossings, int cells, int nr, int nc, ATABLE* t) const;
    int kouzou_tumeru(ATABLE* t) const;
    int kouten2hyou(tagAKOUTEN const* k, int nr, int nc, ATABLE* t) const;
    int table_convert2(ATABLE* dst, ATABLE const* src) const;
    int table_convert(ATABLE* t) const;
    void yoko_keisen_free(AKEISEN* lines) const;
    void tate_keisen_free(AKEISEN* lines) const;

    int table_main(abmp::CABitmap const& bmp, abmp::ARECT const& rect, int dpi, ATABLE* t, TABLE_C const& para) const;
};

}  // namespace muki

extern "C" {
__attribute__((visibility("default"))) int table_set_para(muki::TABLE_C* p);
__attribute__((visibility("default"))) int table_main(abmp::ABITMAP* bitmap, abmp::ARECT* rect, int dpi,
                                                      muki::ATABLE* table, muki::TABLE_C* para);
__attribute__((visibility("default"))) int table_convert2(muki::ATABLE* dst, muki::ATABLE* src);
__attribute__((visibility("default"))) int table_convert(muki::ATABLE* t);
__attribute__((visibility("default"))) int table_free(muki::ATABLE* t);
__attribute__((visibility("default"))) int table_main2(muki::ATBL_YOKO_SEN* h, int nh, muki::ATBL_TATE_SEN* v, int nv,
                                                       int unused, muki::ATABLE* table, muki::TABLE_C* para);
}
