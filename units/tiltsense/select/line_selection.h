// Choice of the few lines the direction vote reads: the thickest lines by
// contrast, then lines of regular text blocks, then any elongated line, each
// checked to hold one unbroken line of text.
#pragma once

#include "text_records.h"

namespace tiltsense {

constexpr int kMaxPicks = 25;
constexpr int kMaxBlockLines = 200;
constexpr int kMaxBlocks = 200;

struct TEXT_PARA {
    int count;
    int lines[kMaxBlockLines];
    unsigned char flag;
    tagRECT rect;
    float size;
};

// A candidate of the contrast stage.
struct TL_INDEX {
    int direction;  // 0 horizontal, 1 vertical
    int index;
    int thickness;
};

// hPicked / vPicked have room for 25 pointers each; picks point into the
// line arrays, which are re-sorted in place. 0; 65535 (counts 0); or a
// block grouping failure with the counts so far.
int textline_selection_v2(unsigned char* page, int W, int H, unsigned char* gray, unsigned char* binary, int w, int h,
                          int rate, TEXTLINE* hLines, int nH, TEXTLINE* vLines, int nV, int verticalFirst,
                          TEXTLINE** hPicked, int* nHPicked, TEXTLINE** vPicked, int* nVPicked);
// As v2, first marking underlined lines, which are never picked.
int textline_selection_v3(unsigned char* page, int W, int H, unsigned char* gray, unsigned char* binary, int w, int h,
                          CC_IMG components, int rate, TEXTLINE* hLines, int nH, TEXTLINE* vLines, int nV,
                          int verticalFirst, TEXTLINE** hPicked, int* nHPicked, TEXTLINE** vPicked, int* nVPicked);

// Groups lines into blocks of at least three similar, close lines and marks
// their members `in_block`. 0, or 65532 when a table overflows.
int search_horizontal_textblocks(TEXTLINE* lines, int n, int rate, TEXT_PARA* paras, int* nParas);
int search_vertical_textblocks(TEXTLINE* lines, int n, int rate, TEXT_PARA* paras, int* nParas);

// 1 when the box holds more than one line of text or cannot be judged (also
// when it does not lie inside w x h), else 0.
int is_multi_line_v2(unsigned char** rows, int w, int h, tagRECT box);
// The profile tests: 0 with *multi set, 65532 (no usable peaks, *multi 0) or
// 65535 (memory, *multi unset).
int is_multi_line_v1(unsigned char** rows, int w, int h, tagRECT box, bool* multi);
int is_multi_line_v1_strict(unsigned char** rows, int w, int h, tagRECT box, bool* multi);

// The character size of a line crop (ink 0) in full-resolution pixels.
int likelyhood_size(unsigned char* crop, int w, int h, int scale, float* size);

// qsort-style comparators; differences truncated to int.
int sort_textline_topdown(const void* a, const void* b);
int sort_textline_rightleft(const void* a, const void* b);
int sort_para_by_size(const void* a, const void* b);
int sort_tlindex_size(const void* a, const void* b);

// A stable insertion sort by a qsort comparator: elements that compare
// equal keep their order, and ties need not be transitive.
template <typename T>
void stable_sort_by(T* items, int n, int (*compare)(const void*, const void*)) {
    for (int i = 1; i < n; ++i) {
        T item = items[i];
        int j = i;
        while (j > 0 && compare(&items[j - 1], &item) > 0) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = item;
    }
}

}  // namespace tiltsense
