// Page segmentation: reading order of blocks and tables, the turns of a
// vertical-writing run, and the gaps between lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "muki_alloc.h"
#include "segmenter.h"
#include "union_find.h"

namespace muki {
namespace {

// Numbers blocks and tables in one reading sequence, turns boxes between page and frame, and
// measures the gaps between lines. bunkatu_block2 copies both kinds into C_R records, sorts them
// with insertion_sort and lets foo2 rearrange them by repeated cuts; a record's final position
// becomes the junban of its block or table. foo2 needs the sort to be stable, since it brings one
// group to the front and leaves the rest in order. The turning routines rewrite the stored boxes
// in place, so a second call would turn them again.
bool OneBlockOneTable(C_R const& a, C_R const& b) {
    return (a.kind == kOrderBlock && b.kind == kOrderTable) || (a.kind == kOrderTable && b.kind == kOrderBlock);
}

template <typename Box>
void Turn90(Box& b, int width) {
    // The copy is needed because left is overwritten before top reads it. With width 100, box (10,
    // 20, 30, 40) becomes (59, 10, 79, 30).
    const Box page = b;
    b.left = static_cast<decltype(b.left)>(width - 1 - page.bottom);
    b.top = page.left;
    b.right = static_cast<decltype(b.left)>(width - 1 - page.top);
    b.bottom = page.right;
}

}  // namespace

int comp_yoko(void const* pa, void const* pb) {
    C_R const& a = *static_cast<C_R const*>(pa);
    C_R const& b = *static_cast<C_R const*>(pb);
    // Records of the same kind compare equal, so the presort leaves them in array order and foo2
    // separates them.
    if (!OneBlockOneTable(a, b)) return 0;
    return a.top != b.top ? a.top - b.top : a.left - b.left;
}

int comp_tate(void const* pa, void const* pb) {
    C_R const& a = *static_cast<C_R const*>(pa);
    C_R const& b = *static_cast<C_R const*>(pb);
    if (!OneBlockOneTable(a, b)) return 0;
    return a.right != b.right ? b.right - a.right : a.top - b.top;
}

int comp1(void const* pa, void const* pb) {
    // Descending: foo2 zeroes the other groups before sorting, so the chosen group moves to the
    // front.
    return static_cast<C_R const*>(pb)->group - static_cast<C_R const*>(pa)->group;
}

// Groups the range by overlap along one axis, takes the group holding the topmost or leftmost
// record, orders it by recursion along the other axis and loops on the rest. A heading above two
// columns comes first because neither column shares its rows; the columns share rows, so the next
// pass switches axis and takes the left one. Returns the number of groups that neither axis
// divides.
int foo2(C_R* records, int total, int lo, int hi, int dir, int first, int32_t* groupMap) {
    int sum = 0;
    for (;;) {
        int m = lo;
        for (int i = lo; i <= hi; ++i)
            if ((dir <= 0 ? records[i].top < records[m].top : records[i].left < records[m].left)) m = i;
        std::fill(groupMap, groupMap + total + 1, 0);
        for (int i = 0; i < total; ++i) records[i].group = 0;
        int groups = 0;
        for (int i = lo; i <= hi; ++i) {
            C_R& a = records[i];
            if (a.group == 0) a.group = ++groups;
            // With dir 0 nothing is joined, so a pass peels off the single topmost record.
            if (dir == 0) continue;
            for (int j = i + 1; j <= hi; ++j) {
                C_R& b = records[j];
                if (b.group == a.group) continue;
                const bool overlap = dir < 0 ? (b.top <= a.bottom && a.top <= b.bottom)
                                             : (b.left <= a.right && a.left <= b.right);
                if (!overlap) continue;
                if (b.group == 0) {
                    b.group = a.group;
                } else {
                    UniteGroups(groupMap, a.group, b.group);
                }
            }
        }
        CABunsyoKiridasi::lb_kousin000(groupMap, groups);
        for (int i = lo; i <= hi; ++i) records[i].group = groupMap[records[i].group];
        const int mine = records[m].group;
        int c = 0;
        for (int i = lo; i <= hi; ++i) {
            if (records[i].group == mine)
                ++c;
            else
                records[i].group = 0;
        }
        insertion_sort(records + lo, hi - lo + 1, sizeof(C_R), comp1);
        const int size = hi - lo + 1;
        if (c < size) {
            sum += foo2(records, total, lo, lo + c - 1, -dir, 0, groupMap);
            // The group holds at least record m and less than the whole range, so the range
            // shrinks but never becomes empty.
            lo += c;
            first = 1;
            continue;
        }
        // An undivided range gets one try along the other axis. The recursion passes 0 because its
        // group is already known to hang together along the caller's axis.
        if (first == 1) {
            first = 0;
            dir = -dir;
            continue;
        }
        return sum + 1;
    }
}

int CABunsyoKiridasi::bunkatu_block2(int dir) {
    const int nb = m_blockFilled;
    const int n = nb + m_tableCount;
    if (n == 0) return 0;
    C_R* records = static_cast<C_R*>(Calloc(n, sizeof(C_R)));
    int32_t* map = static_cast<int32_t*>(Calloc(n + 1, sizeof(int32_t)));
    if (records == nullptr || map == nullptr) {
        free(records);
        free(map);
        return -1;
    }
    for (int i = 0; i < nb; ++i) {
        SEG_BLOCK& b = m_blocks[i];
        // index leads back to the block or table once sorting has mixed the two kinds.
        records[i] = C_R{b.left, b.top, b.right, b.bottom, kOrderBlock, 0, i};
        b.junban = static_cast<uint16_t>(i);
    }
    for (int t = 0; t < m_tableCount; ++t) {
        SEG_HYOU& h = m_tables[t];
        records[nb + t] = C_R{h.left, h.top, h.right, h.bottom, kOrderTable, 0, t};
        h.junban = static_cast<uint16_t>(nb + t);
    }
    // This order decides ties in foo2, which picks the earliest of records with equal coordinates.
    insertion_sort(records, n, sizeof(C_R), dir < 1 ? comp_tate : comp_yoko);
    foo2(records, n, 0, n - 1, -std::abs(dir), 1, map);
    for (int k = 0; k < n; ++k) {
        if (records[k].kind == kOrderBlock)
            m_blocks[records[k].index].junban = static_cast<uint16_t>(k);
        else
            m_tables[records[k].index].junban = static_cast<uint16_t>(k);
    }
    free(records);
    free(map);
    return 0;
}

void CABunsyoKiridasi::r270_hyou(int bitmapWidth, int /*bitmapHeight*/) {
    for (int t = 0; t < m_tableCount; ++t) {
        SEG_HYOU& h = m_tables[t];
        const SEG_HYOU page = h;
        // Inverse of Turn90: with width 100, (59, 10, 79, 30) goes back to (10, 20, 30, 40).
        h.left = page.top;
        h.top = static_cast<uint16_t>(bitmapWidth - 1 - page.right);
        h.right = page.bottom;
        h.bottom = static_cast<uint16_t>(bitmapWidth - 1 - page.left);
    }
}

void CABunsyoKiridasi::r90_bun(int /*bitmapHeight*/, int bitmapWidth) {
    for (int i = 0; i < m_blockFilled; ++i) {
        Turn90(m_blocks[i], bitmapWidth);
        for (int k = 0; k < m_blocks[i].count; ++k) Turn90(m_blocks[i].lines[k], bitmapWidth);
    }
}

void CABunsyoKiridasi::r90_hyou(int /*bitmapHeight*/, int bitmapWidth) {
    for (int t = 0; t < m_tableCount; ++t) Turn90(m_tables[t], bitmapWidth);
}

int CABunsyoKiridasi::seg_format() const {
    // A zero unit becomes 1, as it divides the gap below.
    const int u = m_para[33] != 0 ? m_para[33] : 1;
    const int v = m_para[34] * u / 100;
    for (int b = 0; b < m_blockFilled; ++b) {
        SEG_BLOCK const& block = m_blocks[b];
        if (block.lines == nullptr || block.count < 2) continue;
        for (int i = 0; i + 1 < block.count; ++i) {
            SEG_GYOU& a = block.lines[i];
            SEG_GYOU const& c = block.lines[i + 1];
            // Edges are rebuilt as centre plus or minus half the character size, not taken from
            // the box. Lines at rows 10..30 and 50..70 of size 20 lie 50 - 30 = 20 apart; with u =
            // 10 and v = 5 the gap is 15 / 10 = 1.
            const int g = m_vertical == 0
                              ? ((c.top + c.bottom) / 2 - c.size / 2) - ((a.top + a.bottom) / 2 + a.size / 2) - v
                              : ((a.left + a.right) / 2 - a.size / 2) - ((c.left + c.right) / 2 + c.size / 2) - v;
            if (g > 0) a.gap = static_cast<uint16_t>(g / u);
        }
    }
    return 0;
}

}  // namespace muki

extern "C" void insertion_sort(void* base, size_t count, size_t size, int (*compare)(void const*, void const*)) {
    unsigned char* bytes = static_cast<unsigned char*>(base);
    for (size_t i = 1; i < count; ++i) {
        for (size_t j = i; j > 0; --j) {
            unsigned char* prev = bytes + (j - 1) * size;
            unsigned char* cur = bytes + j * size;
            // Stopping on equality keeps equal records in their incoming order.
            if (compare(prev, cur) <= 0) break;
            for (size_t k = 0; k < size; ++k) std::swap(prev[k], cur[k]);
        }
    }
}
