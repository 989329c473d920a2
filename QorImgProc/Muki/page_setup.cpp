/*
 * Builds the page structure of a bitmap: it labels the connected components, segments the region
 * into text blocks and table candidates, splits tables into cells with their own lines, and gives
 * each line character boxes taken from the labels. SetUpPage does this in a fixed order, because
 * boxes need the line rectangles and the final tightening needs the boxes. The page owns the whole
 * tree. On failure the partly built tree is left attached to it, so that ktj_pginit can release
 * everything through ktj_pgfree, which relies on zeroed records and on the room fields.
 */
#include "page_setup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bitmap/label.h"
#include "muki_alloc.h"
#include "segmenter.h"
#include "table_analyzer.h"

namespace muki {

// Largest box area in pixels that still counts as dust; it is 0 until InitialiseOnce sets it to 5.
int32_t DUSTSQ = 0;
int32_t ktjkasure_f = 0;

namespace {

constexpr int kLowestResolution = 140;  // this or less is refused

bool g_initialised = false;
TABLE_C g_tablePara{};

// The flag is a plain variable, so first calls must not overlap.
void InitialiseOnce() {
    if (g_initialised) return;
    DUSTSQ = 5;
    ktjkasure_f = 0;
    char empty[1] = {0};
    katuji_set_para(empty);
    table_set_para(&g_tablePara);
    g_initialised = true;
}

abmp::ABITMAP AsAbitmap(KTJBITMAP const& k) {
    return abmp::ABITMAP{k.pixels, static_cast<int64_t>(k.height) * k.bytesPerLine, k.bitsPerPixel, k.width, k.height,
                         k.bytesPerLine};
}

// A rectangle narrower than 2 columns is widened to 2.
abmp::ARECT Widened(int left, int top, int right, int bottom, int bitmapWidth) {
    abmp::ARECT r{left, top, right - left + 1, bottom - top + 1};
    if (r.width < 2) {
        const int missing = 2 - r.width;
        // At the last column there is no room to the right, so the rectangle moves left: left =
        // right = 99 in a bitmap 100 wide becomes x = 98, width 2.
        if (r.x >= bitmapWidth - 1) r.x -= missing;
        r.width = 2;
    }
    return r;
}

// Null boxes are fine here, as lines get theirs only in linechar. The children of a line are not
// followed.
void FreeLines(tagKTJLINE* lines, int count) {
    if (lines == nullptr) return;
    for (int i = 0; i < count; ++i) free(lines[i].boxes);
    free(lines);
}

// Lines of the first segmented block, as zeroed line records with their rectangles.
int CopyLines(SEG_GYOU const* src, int count, tagKTJLINE** out) {
    *out = static_cast<tagKTJLINE*>(Calloc(count, sizeof(tagKTJLINE)));
    // Calloc asks for at least one byte, so a count of 0 still gives a buffer and null means that
    // memory ran out.
    if (*out == nullptr) return -2;
    for (int i = 0; i < count; ++i) {
        (*out)[i].x1 = src[i].left;
        (*out)[i].y1 = src[i].top;
        (*out)[i].x2 = src[i].right;
        (*out)[i].y2 = src[i].bottom;
    }
    return 0;
}

// Segments one cell's interior into the cell's lines.
int SegmentCell(abmp::ABITMAP& bmp, int dpi, ATBL_CELL const& cell, tagKTJLINE& out) {
    // The rectangle is stored before any early return, so a cell without an interior still has its
    // position.
    out.x1 = static_cast<uint16_t>(cell.left);
    out.y1 = static_cast<uint16_t>(cell.top);
    out.x2 = static_cast<uint16_t>(cell.right);
    out.y2 = static_cast<uint16_t>(cell.bottom);
    if (cell.right < cell.left || cell.bottom < cell.top) return 0;  // no interior
    abmp::ARECT r = Widened(cell.left, cell.top, cell.right, cell.bottom, bmp.width);
    abmp::LBL_DATA labels{};
    if (abmp::lbl_main2(&bmp, &r, &labels) != 0) return -2;
    SEG_DATA seg{};
    const int rc = seg_main(&bmp, dpi, &r, &labels, 1, 0, &seg);
    // The labels are released before rc is looked at, so both outcomes free them.
    abmp::lbl_free2(&labels);
    if (rc != 0) return -2;
    int result = 0;
    // Only the first segmented block supplies lines; a cell in which nothing was found keeps count
    // 0 and null children.
    if (seg.blockCount > 0 && seg.blocks[0].count > 0) {
        result = CopyLines(seg.blocks[0].lines, seg.blocks[0].count, &out.children);
        if (result == 0) out.count = out.room = seg.blocks[0].count;
    }
    seg_free(&seg);
    return result;
}

// A block takes a segmented area's rectangle and reading-order number.
template <typename Area>
void Describe(tagKTJBLOCK& block, Area const& area, uint8_t type) {
    block.x1 = area.left;
    block.y1 = area.top;
    block.x2 = area.right;
    block.y2 = area.bottom;
    block.id = area.junban;
    block.type = type;
}

// Analyses one table candidate into its block: 0 or -2. Without the
// analysis the candidate stays a block without cells.
int SetUpTable(abmp::ABITMAP& bmp, int dpi, SEG_HYOU const& candidate, bool analyse, tagKTJBLOCK& block) {
    tagKTJLINE* header = static_cast<tagKTJLINE*>(Calloc(1, sizeof(tagKTJLINE)));
    if (header == nullptr) return -2;
    // Attached at once, so that whatever fails below is released with the block.
    block.children = header;
    Describe(block, candidate, kTableBlock);
    if (!analyse) return 0;
    abmp::ARECT r{candidate.left, candidate.top, candidate.right - candidate.left + 1,
                  candidate.bottom - candidate.top + 1};
    ATABLE table{};
    // A result of -2 means that there is no table here and is not an error; any other nonzero
    // result fails the page.
    const int found = table_main(&bmp, &r, dpi, &table, &g_tablePara);
    if (found == -2) {
        table_free(&table);
        return 0;  // no table: a block without cells
    }
    ATABLE dense{};
    int rc = found == 0 ? 0 : -2;
    // The dense form supplies the grid size and the interiors to segment, while the original table
    // still supplies spans and starting positions further down.
    if (rc == 0 && table.rowCount > 0 && table_convert2(&dense, &table) != 0) rc = -2;
    const int rows = dense.rowCount;
    const int columns = dense.columnCount;
    if (rc == 0 && rows > 0 && columns > 0) {
        header->children = static_cast<tagKTJLINE*>(Calloc(static_cast<size_t>(rows) * columns, sizeof(tagKTJLINE)));
        if (header->children == nullptr) rc = -2;
    }
    if (rc == 0 && header->children != nullptr) {
        header->columns = static_cast<int16_t>(columns);
        header->rows = static_cast<int16_t>(rows);
        // The room is set before the cells are filled because FreeBlock walks it; cells not
        // reached after a failure are still zeroed and cost nothing to free.
        block.room = static_cast<uint16_t>(rows * columns);
        block.count = 0;
        for (int row = 0; row < rows && rc == 0; ++row)
            for (int i = 0; i < dense.rows[row].count && rc == 0; ++i) {
                // Cells are stored one after another, row by row, which agrees with the row *
                // columns + column index used below as long as each dense row has one cell per
                // column.
                rc = SegmentCell(bmp, dpi, dense.rows[row].cells[i], header->children[block.count]);
                ++block.count;
            }
        // Every position starts as covered, then those where an analysed cell begins are set to 0.
        // If a cell at row 0, column 0 spans two columns, entry 0 gets status 0 and columnSpan 2,
        // while entry 1 keeps status 1.
        for (int i = 0; i < block.room; ++i) header->children[i].status = 1;
        for (int row = 0; row < table.rowCount && rc == 0; ++row)
            for (int i = 0; i < table.rows[row].count; ++i) {
                ATBL_CELL const& c = table.rows[row].cells[i];
                if (c.row < 0 || c.row >= rows || c.column < 0 || c.column >= columns) continue;
                tagKTJLINE& cell = header->children[c.row * columns + c.column];
                cell.status = 0;
                cell.columnSpan = static_cast<uint16_t>(c.columnSpan);
                cell.rowSpan = static_cast<uint16_t>(c.rowSpan);
            }
    }
    table_free(&table);
    table_free(&dense);
    return rc;
}

// For a table the number of cells is in the block's room, not in the header, and each cell frees
// its lines with their boxes.
void FreeBlock(tagKTJBLOCK& block) {
    if (block.type == kTextBlock) {
        FreeLines(block.children, block.count);
    } else if (block.children != nullptr) {
        tagKTJLINE* header = block.children;
        if (header->children != nullptr) {
            for (int i = 0; i < block.room; ++i) FreeLines(header->children[i].children, header->children[i].count);
            free(header->children);
        }
        free(header);
    }
    block.children = nullptr;
}

// Tightens a line to its character boxes.
void Tighten(tagKTJLINE& line) {
    // A line without boxes keeps the segmenter's rectangle.
    if (line.count == 0 || line.boxes == nullptr) return;
    line.x1 = line.y1 = UINT16_MAX;
    line.x2 = line.y2 = 0;
    for (int i = 0; i < line.count; ++i) {
        tagKTJMOJI const& m = line.boxes[i];
        line.x1 = std::min(line.x1, m.x1);
        line.y1 = std::min(line.y1, m.y1);
        line.x2 = std::max(line.x2, m.x2);
        line.y2 = std::max(line.y2, m.y2);
    }
}

template <typename A, typename B>
void Unite(A& into, B const& r) {
    into.x1 = std::min(into.x1, r.x1);
    into.y1 = std::min(into.y1, r.y1);
    into.x2 = std::max(into.x2, r.x2);
    into.y2 = std::max(into.y2, r.y2);
}

// Returns at the first failure without cleaning up; ktj_pginit releases labels, seg, boxes and the
// page on every path.
int SetUpPage(tagKTJPAGE* page, KTJBITMAP* bitmap, abmp::LBL_DATA& labels, SEG_DATA& seg, KtjLabelBox*& boxes) {
    abmp::ABITMAP bmp = AsAbitmap(*bitmap);
    const int dpi = bitmap->xResolution;
    abmp::ARECT r = Widened(page->left, page->top, page->right, page->bottom, bmp.width);
    if (abmp::lbl_main2(&bmp, &r, &labels) != 0) return -2;
    if (seg_main(&bmp, dpi, &r, &labels, 1, 1, &seg) != 0) return -2;
    const int total = seg.blockCount + seg.tableCount;
    page->blocks = static_cast<tagKTJBLOCK*>(Calloc(total, sizeof(tagKTJBLOCK)));
    if (page->blocks == nullptr) return -2;
    // Set as soon as the array exists, since ktj_pgfree walks room and would otherwise miss blocks
    // already filled.
    page->room = static_cast<uint16_t>(total);
    for (int b = 0; b < seg.blockCount; ++b) {
        SEG_BLOCK const& s = seg.blocks[b];
        tagKTJBLOCK& block = page->blocks[page->count++];
        Describe(block, s, kTextBlock);
        if (CopyLines(s.lines, s.count, &block.children) != 0) return -2;
        block.count = block.room = s.count;
    }
    for (int t = 0; t < seg.tableCount; ++t) {
        tagKTJBLOCK& block = page->blocks[page->count++];
        block.type = kTableBlock;
        if (SetUpTable(bmp, dpi, seg.tables[t], page->tableAnalysis != 0, block) != 0) return -2;
    }
    qsort(page->blocks, page->count, sizeof(tagKTJBLOCK), blkidcmp);
    // The lines were copied, so the segmentation can go. ktj_pginit frees seg and labels again at
    // the end, so both free functions must accept a record that was already released.
    seg_free(&seg);

    boxes = static_cast<KtjLabelBox*>(Calloc(static_cast<size_t>(labels.count) + 1, sizeof(KtjLabelBox)));
    if (boxes == nullptr) return -2;
    const int labelCount = static_cast<int>(labels.count);
    for (int i = 0; i < labelCount; ++i) {
        // Labels count from 1 and boxes from 0, so label 1 goes to boxes[0].
        abmp::KRECT const& k = labels.labels[i + 1];
        boxes[i] = KtjLabelBox{0, static_cast<int16_t>(k.x1), static_cast<int16_t>(k.y1), static_cast<int16_t>(k.x2),
                               static_cast<int16_t>(k.y2)};
    }
    abmp::lbl_free2(&labels);

    for (int b = 0; b < page->count; ++b) {
        tagKTJBLOCK& block = page->blocks[b];
        if (block.type == kTextBlock) {
            if (linechar(block.children, block.count, boxes, labelCount, ktjkasure_f, 0, dpi) != 0) return -2;
        } else if (block.children != nullptr && block.children->children != nullptr) {
            for (int i = 0; i < block.count; ++i) {
                tagKTJLINE& cell = block.children->children[i];
                if (linechar(cell.children, cell.count, boxes, labelCount, ktjkasure_f, 0, dpi) != 0) return -2;
            }
        }
    }
    // Runs once every line has its boxes, because it derives the block rectangles from them.
    rwrt_rect(page, nullptr, nullptr);
    for (int b = 0; b < page->count; ++b) page->blocks[b].status = 1;
    return 0;
}

}  // namespace

int ktj_pginit(tagKTJPAGE* page, KTJBITMAP* bitmap, void* /*unused*/) {
    // 140 dpi is refused and 141 accepted, on both axes. This return comes before blocks is
    // cleared, so the page keeps whatever it held.
    if (bitmap->yResolution <= kLowestResolution || bitmap->xResolution <= kLowestResolution) return -2;
    page->blocks = nullptr;
    page->count = page->room = 0;
    InitialiseOnce();
    abmp::LBL_DATA labels{};
    SEG_DATA seg{};
    KtjLabelBox* boxes = nullptr;
    const int rc = SetUpPage(page, bitmap, labels, seg, boxes);
    free(boxes);
    abmp::lbl_free2(&labels);
    seg_free(&seg);
    if (rc != 0) ktj_pgfree(page);
    return rc;
}

int ktj_pgfree(tagKTJPAGE* page) {
    // Goes by room rather than count to reach every allocated record; those never filled are
    // zeroed and free as empty text blocks.
    if (page->blocks != nullptr)
        for (int b = 0; b < page->room; ++b) FreeBlock(page->blocks[b]);
    free(page->blocks);
    page->blocks = nullptr;
    page->count = 0;
    page->room = 0;
    return 0;
}

// Replaces the line's boxes with the labels that lie mostly inside it, in label order.
int gather_chinb(tagKTJLINE* line, KtjLabelBox const* labels, int labelCount) {
    const int W = line->x2 - line->x1 + 1;
    const int H = line->y2 - line->y1 + 1;
    const bool flat = 100 * H <= 50 * W;
    auto taken = [&](KtjLabelBox const& b) {
        const int w = b.x2 - b.x1 + 1;
        // In a line at most half as high as wide, a label spanning 72% of the width is taken for
        // something other than a character. For a line of 400 x 40, width 288 is rejected and 287
        // may pass.
        if (flat && 100 * w >= 72 * W) return false;
        // Must come before the unsigned overlap sizes below, where a negative difference would
        // turn into a huge number.
        if (b.x2 < line->x1 || b.x1 > line->x2 || b.y2 < line->y1 || b.y1 > line->y2) return false;
        const uint32_t iw = std::min<int>(b.x2, line->x2) - std::max<int>(b.x1, line->x1) + 1;
        const uint32_t ih = std::min<int>(b.y2, line->y2) - std::max<int>(b.y1, line->y1) + 1;
        const uint32_t area = static_cast<uint32_t>(w) * static_cast<uint32_t>(b.y2 - b.y1 + 1);
        // At least 72% of the label's own area must be inside: of a 20 x 30 label, 22 rows inside
        // are enough (44000 against 43200), 21 are not.
        return 100u * iw * ih >= 72u * area;
    };
    int n = 0;
    for (int i = 0; i < labelCount; ++i) n += taken(labels[i]);
    tagKTJMOJI* boxes = static_cast<tagKTJMOJI*>(Calloc(n, sizeof(tagKTJMOJI)));
    if (boxes == nullptr) return -2;
    int k = 0;
    for (int i = 0; i < labelCount; ++i)
        if (taken(labels[i]))
            boxes[k++] = tagKTJMOJI{0, static_cast<uint16_t>(labels[i].x1), static_cast<uint16_t>(labels[i].y1),
                                    static_cast<uint16_t>(labels[i].x2), static_cast<uint16_t>(labels[i].y2)};
    // The old boxes go only after the new buffer exists, so a failed allocation leaves the line as
    // it was.
    free(line->boxes);
    line->boxes = boxes;
    line->count = line->room = static_cast<uint16_t>(n);
    return 0;
}

int ktjremove_dust_sq(tagKTJMOJI* boxes, int count, int /*dpi*/) {
    int kept = 0;
    // Compacts in place and keeps the order: 2 x 2 pixels are dropped, 2 x 3 are kept. The buffer
    // keeps its size, so room may exceed the new count.
    for (int i = 0; i < count; ++i)
        if ((boxes[i].x2 - boxes[i].x1 + 1) * (boxes[i].y2 - boxes[i].y1 + 1) > DUSTSQ) boxes[kept++] = boxes[i];
    return kept;
}

// Merges boxes that share at least one column, such as the dot and stem of an i, and returns how
// many remain. Boxes ending at column 10 and starting at 11 stay apart.
int reduce_ktjm_h(tagKTJMOJI* boxes, int count) {
    constexpr uint16_t kAbsorbed = 8;
    for (int i = 0; i < count; ++i) boxes[i].flags = static_cast<uint16_t>(boxes[i].flags & ~kAbsorbed);
    bool changed = true;
    // A merged box may now reach one it was already compared with, so passes repeat until nothing
    // changes. Columns 0..10, 20..30 and 8..22 end as one box 0..30, held in the second slot.
    while (changed) {
        changed = false;
        for (int i = 0; i < count; ++i) {
            tagKTJMOJI& a = boxes[i];
            if (a.flags & kAbsorbed) continue;
            for (int j = 0; j < count; ++j) {
                tagKTJMOJI& b = boxes[j];
                if (j == i || (b.flags & kAbsorbed) || b.x2 < a.x1 || a.x2 < b.x1) continue;
                Unite(a, b);
                b.flags = static_cast<uint16_t>(b.flags | kAbsorbed);
                changed = true;
            }
        }
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (!(boxes[i].flags & kAbsorbed)) boxes[kept++] = boxes[i];
    return kept;
}

// Gives each line its final boxes, sorted from left to right. Every line ends with at least one
// box.
int linechar(tagKTJLINE* lines, int count, KtjLabelBox const* labels, int labelCount, int /*faded*/, int /*option*/,
             int dpi) {
    for (int i = 0; i < count; ++i) {
        tagKTJLINE& line = lines[i];
        if (gather_chinb(&line, labels, labelCount) != 0) return -1;
        int n = line.count;
        // Dust goes before merging, so that a speck cannot stretch a character box or join two of
        // them.
        if (n > 0) n = ktjremove_dust_sq(line.boxes, n, dpi);
        if (n == 0) {
            // The line itself is its one box.
            if (line.room < 2) {
                tagKTJMOJI* own = static_cast<tagKTJMOJI*>(Calloc(2, sizeof(tagKTJMOJI)));
                if (own == nullptr) return -1;
                free(line.boxes);
                line.boxes = own;
                line.room = 2;
            }
            // With room for two or more, the buffer whose boxes were all dust is reused.
            line.boxes[0] = tagKTJMOJI{0, line.x1, line.y1, line.x2, line.y2};
            line.count = 1;
            continue;
        }
        n = reduce_ktjm_h(line.boxes, n);
        // Merging leaves the survivors in slot order, which need not be left to right.
        qsort(line.boxes, n, sizeof(tagKTJMOJI), ktjmleft_cmp);
        line.count = static_cast<uint16_t>(n);
    }
    return 0;
}

void rwrt_rect(tagKTJPAGE* page, void* /*unused1*/, void* /*unused2*/) {
    for (int b = 0; b < page->count; ++b) {
        tagKTJBLOCK& block = page->blocks[b];
        if (block.type == kTextBlock) {
            for (int i = 0; i < block.count; ++i) {
                Tighten(block.children[i]);
                if (i == 0) {
                    // The first line replaces the segmenter's rectangle and later lines extend it,
                    // so a text block can shrink to its characters; one without lines stays as it
                    // is.
                    block.x1 = block.children[i].x1;
                    block.y1 = block.children[i].y1;
                    block.x2 = block.children[i].x2;
                    block.y2 = block.children[i].y2;
                } else {
                    Unite(block, block.children[i]);
                }
            }
        } else if (block.children != nullptr && block.children->children != nullptr) {
            for (int c = 0; c < block.count; ++c) {
                tagKTJLINE& cell = block.children->children[c];
                for (int i = 0; i < cell.count; ++i) {
                    Tighten(cell.children[i]);
                    // A table's rectangle is only ever enlarged here, so its ruled outline is
                    // kept.
                    Unite(block, cell.children[i]);
                }
            }
        }
    }
}

int blkidcmp(void const* a, void const* b) {
    return static_cast<tagKTJBLOCK const*>(a)->id < static_cast<tagKTJBLOCK const*>(b)->id ? -1 : 1;
}

int ktjmleft_cmp(void const* a, void const* b) {
    // Widened to int for a plain signed comparison; boxes with equal left edges compare as 0, and
    // qsort leaves their order open.
    const int xa = static_cast<tagKTJMOJI const*>(a)->x1;
    const int xb = static_cast<tagKTJMOJI const*>(b)->x1;
    return xa < xb ? -1 : (xa > xb ? 1 : 0);
}

}  // namespace muki

int katuji_pginit(muki::tagKTJPAGE* /*page*/, muki::KTJBITMAP* /*bitmap*/, void* /*unused*/) { return 0; }

int katuji_pgfree(muki::tagKTJPAGE* /*page*/) { return 0; }
