/*
 * Helpers for the lifetime, copying and box arithmetic of line records. A line owns its members
 * array, which is freed before the array of lines that holds it.
 */
#include "text_records.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace tiltsense {

void init_textline(TEXTLINE* line) {
    // An inverted box: the first merge with a real box, say 40, 10, 90, 30, yields exactly that
    // box.
    line->rect = tagRECT{100001, 100001, -1, -1};
    line->in_block = 0;
    line->index = -1;
    line->picked = 0;
}

void release_textline(TEXTLINE* line) {
    if (!line) return;
    delete[] line->members;
    line->members = nullptr;
}

void release_textlines(TEXTLINE** lines, int n) {
    if (!lines || !*lines) return;
    for (int i = 0; i < n; ++i) release_textline(&(*lines)[i]);
    delete[] *lines;
    *lines = nullptr;
}

// The members array is not copied, so it stays with the source. valid becomes 1 whatever the
// source holds.
void copy_built_line(TEXTLINE& to, const TEXTLINE& from) {
    to.rect = from.rect;
    to.core = from.core;
    to.n_members = from.n_members;
    to.n_cc = from.n_cc;
    to.valid = 1;
    to.output_flag = 0;
}

tagRECT rect_merge(tagRECT a, tagRECT b) {
    return tagRECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

rect rect_union(rect a, rect b) {
    return rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Narrows to int, so the merged coordinates must fit.
rect rect_union_v3(tagRECT a, tagRECT b) {
    const tagRECT m = rect_merge(a, b);
    return rect{static_cast<int>(m.left), static_cast<int>(m.top), static_cast<int>(m.right),
                static_cast<int>(m.bottom)};
}

// Touching edges count as inside, so equal boxes contain each other.
int is_inside(tagRECT a, tagRECT b) {
    return (a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom) ? 1 : 0;
}

int barcode_removal(TEXT_IMAGE* image) {
    const int size = image->vertical ? image->width : image->height;
    std::unique_ptr<int[]> profile(new (std::nothrow) int[size > 0 ? size : 1]);
    return profile ? 0 : kOutOfMemory;
}

}  // namespace tiltsense
