// Records of the text-orientation recognizer: the tile bitmap handed to the
// character-direction engine, the language table, and the page structure
// (blocks, lines, table cells, character boxes) the engine reads.
#pragma once

#include <cstdint>

namespace muki {

// Bitmap handed to the character-direction engine; every other byte zero.
struct KTJBITMAP {
    uint16_t width;
    uint16_t height;
    uint16_t bytesPerLine;
    uint8_t* pixels;
    uint16_t xResolution;
    uint16_t yResolution;
    int64_t imageSize;
    uint8_t bitsPerPixel;
};

// One row of the language table. Lookups compare codes only.
struct LANG_BOX {
    char name[20];
    int32_t code;
};

constexpr int kLanguageTableRows = 13;

// One character box of a text line.
struct tagKTJMOJI {
    uint16_t flags;
    uint16_t x1, y1, x2, y2;
};

// One node of the page structure, in three uses: a text line (rectangle and
// its character boxes), a table header (grid size and its cells) or a table
// cell (status, spans, interior and the cell's text lines).
struct tagKTJLINE {
    uint16_t x1, y1, x2, y2;
    tagKTJMOJI* boxes;     // text line
    tagKTJLINE* children;  // table header: cells; cell: text lines
    uint16_t count;
    uint16_t room;
    int16_t columns;  // table header
    int16_t rows;
    uint8_t status;  // cell: 0 where a cell of the analysed table starts, else 1
    uint16_t columnSpan;
    uint16_t rowSpan;
    uint8_t kind;  // written by get_mojilines only
};

enum : uint8_t { kTextBlock = 0, kTableBlock = 1 };

// One block of a page: a text block with its lines, or a ruled table with
// one header line.
struct tagKTJBLOCK {
    uint16_t id;  // reading-order number; blocks are sorted by it
    uint8_t status;
    uint16_t x1, y1, x2, y2;
    tagKTJLINE* children;
    uint16_t count;
    uint16_t room;
    uint8_t type;
};

// A page: its region (inclusive) and its blocks. Also the region record of
// the engine's callers, who set only the rectangle.
struct tagKTJPAGE {
    int32_t left, top, right, bottom;
    tagKTJBLOCK* blocks;
    uint16_t count;
    uint16_t room;
    uint8_t tableAnalysis;  // ruled-table analysis on
};

}  // namespace muki
