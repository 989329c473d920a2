// Page segmentation: profiles of the text entries, block cutting by recursive
// cuts at white gaps, and the text lines of a block.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "muki_alloc.h"
#include "segmenter.h"

using abmp::ARECT2;
using abmp::CABitmap;

namespace muki {
namespace {

// Larger than real left edges, so the first entry on a line replaces it. A line without entries
// keeps left > right, which is how it is recognised later.
constexpr int kNoLeft = 32767;

// Counts the entry's page box into cols (one per column) and rows.
int32_t CountBox(CABitmap const& bmp, tagSEGRECT const& e, uint16_t* cols, uint16_t* rows) {
    // cols and rows must come in zeroed, with one counter per column and row of the box, and the
    // box must lie inside the bitmap. The edges are inclusive, and bit 7 of a byte is its leftmost
    // pixel.
    int32_t total = 0;
    for (int y = e.top; y <= e.bottom; ++y) {
        uint8_t const* row = bmp.row(y);
        for (int x = e.left; x <= e.right; ++x) {
            if ((row[x >> 3] & (0x80 >> (x & 7))) == 0) continue;
            ++cols[x - e.left];
            ++rows[y - e.top];
            ++total;
        }
    }
    return total;
}

int Width(tagSEGRECT const& e) { return e.right - e.left + 1; }
int Height(tagSEGRECT const& e) { return e.bottom - e.top + 1; }

// A text line while it is being built; height is that of the tallest entry touching it, not of the
// band from top to bottom.
struct Line {
    int top, bottom, left, right, height;
};

}  // namespace

// Both profiles share one block that projX owns, with projY pointing into it. A failure releases
// the profiles of the whole array, including entries not reached yet, so each projX must be null
// or an owned block on entry.
int CABunsyoKiridasi::proj(CABitmap const& bitmap, tagSEGRECT* entries, int count) const {
    for (int i = count - 1; i >= 0; --i) {
        tagSEGRECT& e = entries[i];
        const int w = std::max(0, Width(e));
        const int h = std::max(0, Height(e));
        uint16_t* buffer = static_cast<uint16_t*>(Calloc(w + h, sizeof(uint16_t)));
        if (buffer == nullptr) {
            proj_free(entries, count);
            return -1;
        }
        e.projX = buffer;
        e.projY = buffer + w;
        e.black = h > 0 ? CountBox(bitmap, e, e.projX, e.projY) : 0;
    }
    return 0;
}

// Does what proj does, but in a frame turned so that page point (x, y) becomes (y, W - 1 - x), and
// moves the boxes into that frame. With W = 100, a box 10..14 by 20..29 becomes 20..29 by 85..89.
int CABunsyoKiridasi::proj_270(CABitmap const& bitmap, tagSEGRECT* entries, int count) const {
    const int W = bitmap.width();
    for (int i = count - 1; i >= 0; --i) {
        tagSEGRECT& e = entries[i];
        const int w = std::max(0, Width(e));
        const int h = std::max(0, Height(e));
        uint16_t* buffer = static_cast<uint16_t*>(Calloc(w + h, sizeof(uint16_t)));
        uint16_t* pageCols = static_cast<uint16_t*>(Calloc(w, sizeof(uint16_t)));
        // Neither block is attached to the entry yet, so both are released here and proj_free
        // deals only with the attached ones.
        if (buffer == nullptr || pageCols == nullptr) {
            free(buffer);
            free(pageCols);
            proj_free(entries, count);
            return -1;
        }
        // The page's row counts are the frame's column profile; its column
        // counts, last column first, the frame's row profile.
        e.black = h > 0 ? CountBox(bitmap, e, pageCols, buffer) : 0;
        for (int x = 0; x < w; ++x) buffer[h + x] = pageCols[w - 1 - x];
        free(pageCols);
        e.projX = buffer;
        e.projY = buffer + h;
        // The four edges swap places, so the new ones are worked out from a copy; writing in place
        // would read edges already changed.
        const tagSEGRECT page = e;
        e.left = page.top;
        e.top = W - 1 - page.right;
        e.right = page.bottom;
        e.bottom = W - 1 - page.left;
    }
    return 0;
}

// Freeing projX releases both profiles. Clearing the pointers makes a second call harmless.
void CABunsyoKiridasi::proj_free(tagSEGRECT* entries, int count) {
    for (int i = 0; i < count; ++i) {
        free(entries[i].projX);
        entries[i].projX = nullptr;
        entries[i].projY = nullptr;
    }
}

// The profile counts from the box's own left edge, the histogram from the frame's, so the
// histogram must reach past e.right.
void add_rect_proj_x(tagSEGRECT const& e, uint16_t* histogram) {
    for (int i = 0; i < Width(e); ++i) histogram[e.left + i] = static_cast<uint16_t>(histogram[e.left + i] + e.projX[i]);
}

void add_rect_proj_y(tagSEGRECT const& e, uint16_t* histogram) {
    for (int i = 0; i < Height(e); ++i) histogram[e.top + i] = static_cast<uint16_t>(histogram[e.top + i] + e.projY[i]);
}

// Exactly undoes add_rect_proj_x. Taking off an entry that is not in the histogram would wrap the
// 16-bit counts round to large values that look like ink.
void sub_rect_proj_x(tagSEGRECT const& e, uint16_t* histogram) {
    for (int i = 0; i < Width(e); ++i) histogram[e.left + i] = static_cast<uint16_t>(histogram[e.left + i] - e.projX[i]);
}

void sub_rect_proj_y(tagSEGRECT const& e, uint16_t* histogram) {
    for (int i = 0; i < Height(e); ++i) histogram[e.top + i] = static_cast<uint16_t>(histogram[e.top + i] - e.projY[i]);
}

// A negative dir gives the row profile, any other the column profile. Only id is checked, not
// alive; removed entries stay out because gomi_remove_by_proj sets their id to -1.
void moji_proj(tagSEGRECT const* entries, int count, int dir, int id, uint16_t* histogram, int length) {
    std::fill(histogram, histogram + length, 0);
    for (int i = 0; i < count; ++i) {
        if (entries[i].id != id) continue;
        if (dir < 0)
            add_rect_proj_y(entries[i], histogram);
        else
            add_rect_proj_x(entries[i], histogram);
    }
}

// Finds the first run of non-zero counts within lo..hi. For 0, 0, 3, 5, 0, 2 it gives 2..3, and a
// search from 4 gives 5..5. Without ink it returns 0 and leaves first and last unset.
int find_saisyo_no_kuro(uint16_t const* histogram, int lo, int hi, int* first, int* last) {
    if (hi < lo) return 0;
    int f = lo;
    while (f <= hi && histogram[f] == 0) ++f;
    if (f > hi) return 0;
    int l = f;
    while (l < hi && histogram[l + 1] != 0) ++l;
    *first = f;
    *last = l;
    return 1;
}

// Removes the entries that touch a very narrow run of ink and takes them out of the histogram as
// well, so that specks do not break up the white gaps foo looks for. Returns the number of entries
// removed.
int CABunsyoKiridasi::gomi_remove_by_proj(tagKTJTREE const* node, tagSEGRECT* entries, int count, int dir, int id,
                                          uint16_t* histogram) const {
    const bool rows = dir < 0;
    const int lo = rows ? node->top : node->left;
    const int hi = rows ? node->bottom : node->right;
    const int smallLimit = rows ? m_para[20] : m_para[21];
    const int narrow = hi - lo + 1 < smallLimit ? m_para[19] : m_para[18];
    int removed = 0;
    int first = 0, last = 0;
    for (int pos = lo; find_saisyo_no_kuro(histogram, pos, hi, &first, &last); pos = last + 1) {
        // last - first is one less than the run's length: with narrow = 3 a run 10..12 is removed
        // and 10..13 stays.
        if (last - first >= narrow) continue;
        for (int i = 0; i < count; ++i) {
            tagSEGRECT& e = entries[i];
            if (e.id != id) continue;
            if (rows) {
                if (e.bottom < first || e.top > last) continue;
                sub_rect_proj_y(e, histogram);
            } else {
                // In column runs an entry with 11 or more black pixels is kept, so a thin but real
                // stroke survives. Row runs have no such limit.
                if (e.right < first || e.left > last || e.black >= 11) continue;
                sub_rect_proj_x(e, histogram);
            }
            e.id = -1;
            e.alive = 0;
            ++removed;
        }
    }
    return removed;
}

// Trims the node to its ink, cuts it at the first wide enough white gap and recurses into both
// halves. Returns the number of leaves, or -1 when memory runs out; the tree built so far then
// still hangs from the root, and the caller frees it with tree_free. With first = 1 it may also
// try the other direction once.
int CABunsyoKiridasi::foo(tagKTJTREE* node, tagSEGRECT* entries, int count, tagSEGRECT* unusedList, int unusedCount,
                          int id, int dir, int first, int cs, int fw, int fh, int depth, int deepest, int level,
                          CutContext& ctx) const {
    // Each call reserves an id, even if it ends as a leaf, so the ids are unique within one tree
    // but can have gaps.
    const int newId = level == 0 ? kFirstCutId : ctx.lastId + 1;
    ctx.lastId = newId;
    // Sized for the longer side, because one histogram serves rows and columns alike.
    const int length = std::max(fw, fh);
    uint16_t* hist = static_cast<uint16_t*>(Malloc(sizeof(uint16_t) * length));
    if (hist == nullptr) return -1;

    int g0 = -1, g1 = -1, k = -1;
    for (;;) {
        moji_proj(entries, count, dir, id, hist, length);
        gomi_remove_by_proj(node, entries, count, dir, id, hist);
        const bool rows = dir < 0;
        // References into the node, so the trimming below changes the node's own edges along this
        // axis.
        int& lo = rows ? node->top : node->left;
        int& hi = rows ? node->bottom : node->right;
        int f = lo, l = hi;
        if (hi >= lo) {
            while (f <= hi && hist[f] == 0) ++f;
            while (l >= lo && hist[l] == 0) --l;
        }
        if (hi < lo || f > hi) {
            // No ink is left along this axis. The node becomes a leaf with an extent of one pixel
            // here, and tree_kazoeru decides whether it counts.
            lo = hi = 0;
            free(hist);
            return 1;
        }
        lo = f;
        hi = l;
        if (depth > deepest) {
            free(hist);
            return 1;
        }
        if (node->right - node->left >= m_para[30]) {
            // cs scaled by a percentage: with cs = 40 and a setting of 150, the gap must reach 60.
            const int threshold = cs * (rows ? m_para[26] : m_para[27]) / 100;
            for (int x = lo; x <= hi && g0 < 0; ++x) {
                if (hist[x] != 0) continue;
                int end = x;
                while (end + 1 <= hi && hist[end + 1] == 0) ++end;
                // One less than the number of white lines: white at 10..20 gives 10. Both trimmed
                // ends carry ink, so a gap always lies strictly inside and neither half is empty.
                const int gap = end - x;
                bool use = gap >= threshold;
                if (use && dir > 0)
                    use = node->bottom - node->top >= m_para[28] * cs || gap > m_para[29] * cs;
                if (use) {
                    g0 = x;
                    g1 = end;
                    k = end + 1;
                }
                x = end;
            }
        }
        if (g0 >= 0) break;
        // No gap this way, so the other direction gets one try. Clearing first ends the loop after
        // that.
        if (first == 1) {
            first = 0;
            dir = -dir;
            continue;
        }
        free(hist);
        return 1;
    }
    free(hist);

    // Both children sit in one block, which tree_free relies on when it frees only the first
    // pointer.
    tagKTJTREE* pair = static_cast<tagKTJTREE*>(Calloc(2, sizeof(tagKTJTREE)));
    if (pair == nullptr) return -1;
    node->first = &pair[0];
    node->second = &pair[1];
    tagKTJTREE& a = pair[0];
    tagKTJTREE& b = pair[1];
    a = *node;
    b = *node;
    // The copies took over the child pointers just set in node; left in place, each child would
    // point back at the pair itself.
    a.first = a.second = b.first = b.second = nullptr;
    a.value = id;
    b.value = newId;
    if (dir < 0) {
        a.bottom = g0 - 1;
        b.top = k;
    } else {
        a.right = g0 - 1;
        b.left = k;
    }
    for (int i = 0; i < count; ++i) {
        tagSEGRECT& e = entries[i];
        // Only the starting edge decides. With a gap of 50..60, an entry starting at 61 goes to
        // the second half and one starting at 45 stays in the first.
        if (e.id == id && (dir < 0 ? e.top : e.left) >= g1) e.id = newId;
    }
    // The first half ends at the first usable gap, so it is searched only across the other
    // direction, one level deeper.
    const int n1 = foo(&a, entries, count, unusedList, unusedCount, id, -dir, 0, cs, fw, fh, depth + 1, deepest,
                       level + 1, ctx);
    if (n1 < 0) return -1;
    // The rest may hold more gaps the same way, so it keeps direction and depth. A long row of
    // blocks therefore does not use up the depth limit.
    const int n2 = foo(&b, entries, count, unusedList, unusedCount, newId, dir, 1, cs, fw, fh, depth, deepest,
                       level + 1, ctx);
    if (n2 < 0) return -1;
    return n1 + n2;
}

// Counts the leaves large enough to be blocks and marks the others with -1. It has to run before
// tree_kakunou, which skips by that mark and writes as many leaves as were counted here. The
// height to width ratio matters only when dir is positive.
int tree_kazoeru(tagKTJTREE* node, int dir, double ratioLimit, int leastWidth, int leastHeight) {
    if (node->first != nullptr)
        return tree_kazoeru(node->first, dir, ratioLimit, leastWidth, leastHeight) +
               tree_kazoeru(node->second, dir, ratioLimit, leastWidth, leastHeight);
    const int w = node->right - node->left + 1;
    const int h = node->bottom - node->top + 1;
    const double ratio = w == 0 ? 100.0 : static_cast<double>(h) / w;
    if (w > leastWidth && h > leastHeight && (dir <= 0 || ratio <= ratioLimit)) return 1;
    node->value = -1;
    return 0;
}

// Copies the kept leaves in cutting order, first half before second. The call with depth 0
// restarts the counter in ctx, so out needs room for tree_kazoeru's count.
void tree_kakunou(tagKTJTREE const* node, int depth, tagKTJTREE* out, CutContext& ctx) {
    if (depth == 0) ctx.collected = 0;
    if (node->first != nullptr) {
        tree_kakunou(node->first, depth + 1, out, ctx);
        tree_kakunou(node->second, depth + 1, out, ctx);
        return;
    }
    if (node->value > 0) {
        out[ctx.collected] = *node;
        out[ctx.collected].first = out[ctx.collected].second = nullptr;
        ++ctx.collected;
    }
}

// Leaves node itself alone, as the root lives on bunkatu_block's stack. Both subtrees go before
// the pair that holds them.
void tree_free(tagKTJTREE* node) {
    if (node == nullptr || node->first == nullptr) return;
    tree_free(node->first);
    tree_free(node->second);
    free(node->first);  // the pair
    node->first = node->second = nullptr;
}

// The head belongs to the caller and is kept; only the entries linked behind it are freed.
void list_free(tagSEGRECT* first) {
    tagSEGRECT* e = first->next;
    while (e != nullptr) {
        tagSEGRECT* next = e->next;
        free(e);
        e = next;
    }
    first->next = nullptr;
}

// Returns the number of blocks, listed from first on, 0 if no leaf is large enough, or -1. The
// head is reset without freeing, so an older list must be released beforehand.
int CABunsyoKiridasi::bunkatu_block(tagSEGRECT* entries, int count, tagSEGRECT* unusedList, int unusedCount,
                                    tagSEGRECT* first, int dir, int cs, int fw, int fh) const {
    *first = tagSEGRECT{};
    tagKTJTREE root{0, 0, fw - 1, fh - 1, kUnassignedText, nullptr, nullptr};
    CutContext ctx;
    if (foo(&root, entries, count, unusedList, unusedCount, kUnassignedText, -dir, 1, cs, fw, fh, 0, m_para[6], 0,
            ctx) < 0) {
        tree_free(&root);
        list_free(first);
        return -1;
    }
    const int n = tree_kazoeru(&root, dir, m_para[75], m_para[24], m_para[25]);
    if (n == 0) {
        tree_free(&root);
        return 0;
    }
    tagKTJTREE* leaves = static_cast<tagKTJTREE*>(Calloc(n, sizeof(tagKTJTREE)));
    if (leaves == nullptr) {
        tree_free(&root);
        list_free(first);
        return -1;
    }
    tree_kakunou(&root, 0, leaves, ctx);
    for (int k = 0; k < n; ++k) {
        // Entries move from cut ids to block numbers 1..n. This needs the cut ids to lie outside
        // 1..n, or a later pass would pick up entries already renumbered.
        for (int i = 0; i < count; ++i)
            if (entries[i].id == leaves[k].value) entries[i].id = k + 1;
        leaves[k].value = k + 1;
    }
    tagSEGRECT* tail = first;
    for (int k = 0; k < n; ++k) {
        tagSEGRECT* b = k == 0 ? first : static_cast<tagSEGRECT*>(Calloc(1, sizeof(tagSEGRECT)));
        if (b == nullptr) {
            free(leaves);
            tree_free(&root);
            list_free(first);
            return -1;
        }
        b->left = leaves[k].left;
        b->top = leaves[k].top;
        b->right = leaves[k].right;
        b->bottom = leaves[k].bottom;
        b->id = leaves[k].value;
        b->alive = 1;
        if (k > 0) {
            tail->next = b;
            tail = b;
        }
    }
    free(leaves);
    tree_free(&root);
    return n;
}

// The copies borrow the profiles, so they must not go to proj_free. Everything not set here starts
// at 0, including small, which gyou_sagasu_by_hist uses as a mark.
int kazoete_copy_suru(tagSEGRECT const* entries, int count, tagSEGRECT* dst, int id) {
    int k = 0;
    for (int i = 0; i < count; ++i) {
        tagSEGRECT const& e = entries[i];
        if (!e.alive || e.id != id) continue;
        tagSEGRECT& d = dst[k++];
        d = tagSEGRECT{};
        d.left = e.left;
        d.top = e.top;
        d.right = e.right;
        d.bottom = e.bottom;
        d.alive = 1;
        d.id = e.id;
        d.projX = e.projX;
        d.projY = e.projY;
    }
    return k;
}

// Splits a block into text lines by its row profile and returns their number, with the lines left
// in work. Two arrays of fh rows share the histogram, so it needs at least 2 * fh counters: p
// holds black pixels per row, q the number of entries covering it.
int CABunsyoKiridasi::gyou_sagasu_by_hist(tagSEGRECT const* block, tagSEGRECT* entries, int count, tagSEGRECT* work,
                                          int /*capacity*/, uint16_t* histogram, int histogramLength, int cs, int fh,
                                          CABitmap const& bitmap, int dir) const {
    const int k = kazoete_copy_suru(entries, count, work, block->id);
    std::fill(histogram, histogram + histogramLength, 0);
    uint16_t* p = histogram;
    uint16_t* q = histogram + fh;
    for (int i = 0; i < k; ++i) {
        add_rect_proj_y(work[i], p);
        for (int y = work[i].top; y <= work[i].bottom; ++y) ++q[y];
    }

    Line lines[kMaxLinesPerBlock];
    int n = 0;
    const int t1 = m_para[0] * 70 / 100;
    const int t3 = cs * 70 / 100;
    int lo = block->top;
    const int hi = block->bottom;
    int s = 0, e = 0;
    while (lo <= hi && n < kMaxLinesPerBlock && find_saisyo_no_kuro(p, lo, hi, &s, &e)) {
        if (e - s + 1 < t1) {
            lo = e + 1;
            continue;
        }
        // A band lower than about two characters is taken as one line. A higher one may be two
        // lines joined by a few entries, and the row crossed by the fewest is looked for.
        if (e - s < 2 * cs) {
            lines[n++] = Line{s, e, 0, 0, 0};
            lo = e + 1;
            continue;
        }
        // Keeps the cut away from the band's edges: with cs = 30 and a band 100..170, only rows
        // 121 to 149 are tried.
        const int from = s + t3;
        const int to = std::max(from, e - t3);
        int m = from;
        for (int y = from; y <= to; ++y)
            if (q[y] < q[m]) m = y;
        // Too many entries cross even the best row, so the band stays whole.
        if (q[m] > m_para[76]) {
            lines[n++] = Line{s, e, 0, 0, 0};
            lo = e + 1;
            continue;
        }
        // Several rows in succession can tie; the one with the least ink among them wins.
        if (m + 1 <= to && q[m + 1] == q[m]) {
            int end = m;
            while (end + 1 <= to && q[end + 1] == q[m]) ++end;
            int best = m;
            for (int y = m; y <= end; ++y)
                if (p[y] < p[best]) best = y;
            m = best;
        }
        int cut = 0;
        for (int i = 0; i < k; ++i) {
            tagSEGRECT& c = work[i];
            // Entries with ink on row m are taken out of p, each once thanks to the mark. lo stays
            // put, so the next search finds the band again, now parted at m.
            if (c.small == -1 || c.top > m || c.bottom < m || c.projY[m - c.top] == 0) continue;
            sub_rect_proj_y(c, p);
            c.small = -1;
            ++cut;
        }
        // Without this the same band would come back unchanged and the loop would not end.
        if (cut == 0) {  // nothing left to split the band with
            lines[n++] = Line{s, e, 0, 0, 0};
            lo = e + 1;
        }
    }

    for (int i = 0; i < n; ++i) {
        Line& line = lines[i];
        line.left = kNoLeft;
        line.right = 0;
        line.height = 0;
        // Entries taken out of p still count here, so one that joined two lines widens both.
        for (int j = 0; j < k; ++j) {
            tagSEGRECT const& c = work[j];
            if (c.bottom < line.top || c.top > line.bottom) continue;
            line.left = std::min(line.left, c.left);
            line.right = std::max(line.right, c.right);
            line.height = std::max(line.height, Height(c));
        }
        if (dir <= 0 || line.left > line.right) continue;
        // Looks one and a half character heights beyond each end for ink the entries missed: a
        // height of 20 gives 30 pixels, held inside the block.
        const int x = line.height * 15 / 10;
        const ARECT2 r{std::max(block->left, line.left - x), line.top, std::min(block->right, line.right + x),
                       line.bottom};
        ARECT2 g{};
        bitmap.gaisetu(g, r);
        // An edge equal to the search limit is not taken over, and that side keeps the entries'
        // own extent.
        if (g.x1 != r.x1) line.left = g.x1;
        if (g.x2 != r.x2) line.right = g.x2;
    }
    // The lines overwrite the copied entries only now, because the loop above still reads them.
    // work must have room for the lines as well as the copies.
    for (int i = 0; i < n; ++i) {
        tagSEGRECT& w = work[i];
        w = tagSEGRECT{};
        w.left = lines[i].left;
        w.top = lines[i].top;
        w.right = lines[i].right;
        w.bottom = lines[i].bottom;
        w.size = lines[i].height;
    }
    return n;
}

}  // namespace muki
