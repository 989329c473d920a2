// Page segmentation for the recognizer: splits an area of a 1-bit page into
// text blocks, the text lines of each block and the rectangles of ruled
// tables, numbered in reading order. The work is done by CABunsyoKiridasi
// ("cutting out text"); the plain entries seg_main, seg_format, seg_free and
// katuji_set_para are exported.
//
// Coordinates are bitmap pixels, rectangles inclusive. With a negative
// direction the segmenter works in a frame turned a quarter turn, a page
// point (x, y) at frame (y, W - 1 - x), so that vertical writing runs left to
// right; results are turned back to the page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/abitmap.h"
#include "bitmap/label.h"

namespace muki {

constexpr int kSegParaWords = 77;
constexpr int kMaxSegTables = 100;
constexpr int kMaxLinesPerBlock = 120;
constexpr int kUnassignedText = 3000;  // block id of text before cutting
constexpr int kFirstCutId = 3001;

// Working record of every stage: one component, merged group or block.
struct tagSEGRECT {
    int32_t left, top, right, bottom;
    int32_t alive;
    int32_t small;  // merging: 1 small, 0 big; line search: -1 cut away
    int32_t group;
    int32_t kind;
    int32_t id;     // block id; -1 removed
    int32_t black;  // black pixels, with the profiles
    int32_t size;   // character size of a found line
    int32_t count;  // components in it
    uint16_t* projX;  // one count per column (owns the profile storage)
    uint16_t* projY;  // one count per row
    double aspect;
    tagSEGRECT* next;
};

// Class counts.
struct KAZU {
    int32_t tall;   // kinds 256 and 512
    int32_t moji;   // 64
    int32_t yoko;   // 8
    int32_t tate;   // 16
    int32_t wide;   // 36
    int32_t other;  // 128
};

enum SegKind : int32_t {
    kKindHorizontalRule = 8,
    kKindVerticalRule = 16,
    kKindWideFigure = 36,
    kKindCharacter = 64,
    kKindOther = 128,
    kKindTallStroke = 256,
    kKindTall = 512,
};

struct SEG_GYOU {
    uint16_t left, top, right, bottom;
    uint16_t size;
    uint16_t gap;  // to the next line, in units of parameter word 33 (seg_format)
    uint16_t zero;
};

struct SEG_BLOCK {
    uint16_t left, top, right, bottom;
    SEG_GYOU* lines;
    uint16_t count;
    uint16_t zero;
    uint16_t junban;  // reading order, one sequence with the tables
    uint16_t zero2;
};

struct SEG_HYOU {
    uint16_t left, top, right, bottom;
    uint16_t unused;
    uint16_t junban;
};

class CABunsyoKiridasi;

struct SEG_DATA {
    SEG_BLOCK* blocks;
    int32_t blockCount;
    SEG_HYOU* tables;
    int32_t tableCount;
    CABunsyoKiridasi* object;
};

// Node of the block-cutting tree; the two children are allocated as a pair.
struct tagKTJTREE {
    int32_t left, top, right, bottom;
    int32_t value;  // block id; -1 a rejected leaf
    tagKTJTREE* first;
    tagKTJTREE* second;
};

// Reading-order record of one block (kind 66) or table (kind 72).
struct C_R {
    int32_t left, top, right, bottom;
    int32_t kind;
    int32_t group;
    int32_t index;
};

enum : int32_t { kOrderBlock = 66, kOrderTable = 72 };

// State of one block cutting: the last block id handed out and the fill
// position of the leaf collection.
struct CutContext {
    int32_t lastId = 0;
    int32_t collected = 0;
};

class CABunsyoKiridasi {
public:
    CABunsyoKiridasi();
    virtual ~CABunsyoKiridasi();
    CABunsyoKiridasi(CABunsyoKiridasi const&) = delete;
    CABunsyoKiridasi& operator=(CABunsyoKiridasi const&) = delete;

    // The process-wide parameter record (values at 100 dpi where scaled).
    static int32_t m_katuji_c_org[kSegParaWords];
    static int set_para(char const* path);

    int seg_main(abmp::CABitmap const& bitmap, int dpi, abmp::ARECT2* rect, abmp::LBL_DATA* lbl, int dir, int mode);
    int seg_format() const;
    void Free();
    void adjust_para();

    // Stages (Parts of the driver), public for tests.
    int set_segrect(abmp::CABitmap const& bitmap, abmp::ARECT2 const& rect, abmp::LBL_DATA* lbl,
                    tagSEGRECT** entries, int* count) const;
    int step_1(tagSEGRECT* entries, int count, int32_t const* rowIndex, int height, int32_t* groupMap,
               tagSEGRECT* work) const;
    static int lb_kousin000(int32_t* groupMap, int groups);
    int ave_mojisize(tagSEGRECT const* entries, int count, uint16_t* histogram) const;
    void bunrui_by_label_size(tagSEGRECT* entries, int count, int charSize, KAZU* kazu) const;
    int hyou_ka_douka(abmp::CABitmap const& bitmap, tagSEGRECT const& e, abmp::ARECT2* inner,
                      uint16_t* profile) const;

    // Block cutting and line search.
    int proj(abmp::CABitmap const& bitmap, tagSEGRECT* entries, int count) const;
    int proj_270(abmp::CABitmap const& bitmap, tagSEGRECT* entries, int count) const;
    static void proj_free(tagSEGRECT* entries, int count);
    int foo(tagKTJTREE* node, tagSEGRECT* entries, int count, tagSEGRECT* unusedList, int unusedCount, int id,
            int dir, int first, int charSize, int frameWidth, int frameHeight, int depth, int deepest, int level,
            CutContext& ctx) const;
    int gomi_remove_by_proj(tagKTJTREE const* node, tagSEGRECT* entries, int count, int dir, int id,
                            uint16_t* histogram) const;
    int bunkatu_block(tagSEGRECT* entries, int count, tagSEGRECT* unusedList, int unusedCount, tagSEGRECT* first,
                      int dir, int charSize, int frameWidth, int frameHeight) const;
    int gyou_sagasu_by_hist(tagSEGRECT const* block, tagSEGRECT* entries, int count, tagSEGRECT* work, int capacity,
                            uint16_t* histogram, int histogramLength, int charSize, int frameHeight,
                            abmp::CABitmap const& bitmap, int dir) const;

    // The optional re-split of a block's lines (parameter words 7 and 8,
    // both 0 by default): lines higher than word 8 percent of the character
    // size are cut at every run of empty rows of their entries' row
    // profiles; with word 7 set, lines lower than word 7 percent of it are
    // dropped. The lines go to `out` (at most `capacity`); the count is
    // returned. The segmentation's own results are not changed.
    int try_sai_bunkatu(tagSEGRECT const* entries, int count, tagSEGRECT const* lines, int lineCount, tagSEGRECT* out,
                        int capacity, uint16_t* histogram, int histogramLength, int charSize) const;
    // The character size (as ave_mojisize) of the alive entries of block `id`.
    int ave_mojisize_id(tagSEGRECT const* entries, int count, uint16_t* histogram, int id) const;

    // Reading order.
    int bunkatu_block2(int dir);
    void r270_hyou(int bitmapWidth, int bitmapHeight);
    void r90_bun(int bitmapHeight, int bitmapWidth);
    void r90_hyou(int bitmapHeight, int bitmapWidth);

    // Results, in the record's order.
    SEG_BLOCK* m_blocks = nullptr;
    uint16_t m_blockFilled = 0;
    uint16_t m_blockRoom = 0;
    SEG_HYOU* m_tables = nullptr;
    int32_t m_tableCount = 0;
    int32_t m_para[kSegParaWords] = {};
    int32_t m_dpi = 0;
    int32_t m_vertical = 0;
};

// File-level routines of the stages.
int erase_utigawa(tagSEGRECT* entries, int count, tagSEGRECT const& outer, int self);
void add_rect_proj_x(tagSEGRECT const& e, uint16_t* histogram);
void add_rect_proj_y(tagSEGRECT const& e, uint16_t* histogram);
void sub_rect_proj_x(tagSEGRECT const& e, uint16_t* histogram);
void sub_rect_proj_y(tagSEGRECT const& e, uint16_t* histogram);
void moji_proj(tagSEGRECT const* entries, int count, int dir, int id, uint16_t* histogram, int length);
int find_saisyo_no_kuro(uint16_t const* histogram, int lo, int hi, int* first, int* last);
int tree_kazoeru(tagKTJTREE* node, int dir, double ratioLimit, int leastWidth, int leastHeight);
void tree_kakunou(tagKTJTREE const* node, int depth, tagKTJTREE* out, CutContext& ctx);
void tree_free(tagKTJTREE* node);
void list_free(tagSEGRECT* first);
int kazoete_copy_suru(tagSEGRECT const* entries, int count, tagSEGRECT* dst, int id);
int foo2(C_R* records, int total, int lo, int hi, int dir, int first, int32_t* groupMap);
int comp_yoko(void const* a, void const* b);
int comp_tate(void const* a, void const* b);
int comp1(void const* a, void const* b);
// The re-split's helpers: the alive entries meeting a line's box (copied to
// `out`, their count returned); the row histogram of entries' row profiles
// (cleared first; the number of entries added); the lines at least
// `leastHeight` rows high, kept in order (the new count).
int segrect_tg(tagSEGRECT const* entries, int count, tagSEGRECT const& line, tagSEGRECT* out);
int gyou_hist(tagSEGRECT const* entries, int count, uint16_t* histogram, int length);
int hikui_gyou_wo_remove(tagSEGRECT* lines, int count, int leastHeight);

}  // namespace muki

extern "C" {

__attribute__((visibility("default"))) int seg_main(abmp::ABITMAP* bitmap, int dpi, abmp::ARECT* rect,
                                                    abmp::LBL_DATA* lbl, int dir, int mode, muki::SEG_DATA* out);
__attribute__((visibility("default"))) int seg_format(muki::SEG_DATA* d);
__attribute__((visibility("default"))) int seg_free(muki::SEG_DATA* d);
__attribute__((visibility("default"))) int katuji_set_para(char const* path);
// Stable ascending sort of count records of size bytes.
__attribute__((visibility("default"))) void insertion_sort(void* base, size_t count, size_t size,
                                                           int (*compare)(void const*, void const*));
}
