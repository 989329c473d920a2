// The segmenter's optional re-split pass and the per-block character size.
// The pass runs only when parameter word 7 or 8 is set (both 0 by default)
// and works on a copy: what the segmentation delivers never changes.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "muki_alloc.h"
#include "segmenter.h"

namespace muki {
namespace {

// Cuts overly high text lines at their empty rows, drops lines that are too low, and measures the
// character size of a single block. For a line above the limit, try_sai_bunkatu collects the
// entries meeting it with segrect_tg, sums their row profiles with gyou_hist and turns each run of
// filled rows into a piece. The caller's histogram is scratch space, rebuilt for each line that is
// cut. Boxes are inclusive, so two that share a single edge pixel overlap.
bool Overlaps(tagSEGRECT const& a, tagSEGRECT const& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

// out needs room for count records. The copies share the profile storage of the originals.
int segrect_tg(tagSEGRECT const* entries, int count, tagSEGRECT const& line, tagSEGRECT* out) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (entries[i].alive && Overlaps(entries[i], line)) out[n++] = entries[i];
    return n;
}

int gyou_hist(tagSEGRECT const* entries, int count, uint16_t* histogram, int length) {
    std::fill(histogram, histogram + length, 0);
    int added = 0;
    for (int i = 0; i < count; ++i) {
        tagSEGRECT const& e = entries[i];
        // add_rect_proj_y is given no length, so entries whose rows do not fit the histogram are
        // left out here.
        if (e.projY == nullptr || e.top < 0 || e.bottom >= length || e.bottom < e.top) continue;
        add_rect_proj_y(e, histogram);
        ++added;
    }
    return added;
}

int hikui_gyou_wo_remove(tagSEGRECT* lines, int count, int leastHeight) {
    int kept = 0;
    // Compacts in place: kept never runs ahead of i, so no unread line is overwritten.
    for (int i = 0; i < count; ++i)
        if (lines[i].bottom - lines[i].top + 1 >= leastHeight) lines[kept++] = lines[i];
    return kept;
}

int CABunsyoKiridasi::ave_mojisize_id(tagSEGRECT const* entries, int count, uint16_t* histogram, int id) const {
    std::vector<tagSEGRECT> members;
    for (int i = 0; i < count; ++i)
        if (entries[i].alive && entries[i].id == id) members.push_back(entries[i]);
    return ave_mojisize(members.data(), static_cast<int>(members.size()), histogram);
}

int CABunsyoKiridasi::try_sai_bunkatu(tagSEGRECT const* entries, int count, tagSEGRECT const* lines, int lineCount,
                                      tagSEGRECT* out, int capacity, uint16_t* histogram, int histogramLength,
                                      int charSize) const {
    // With word 8 at 150 and a character size of 20 the limit is 30: a line of 30 rows is copied
    // unchanged, one of 31 is cut.
    const int tallLimit = m_para[8] * charSize / 100;
    const int lowLimit = m_para[7] * charSize / 100;
    // segrect_tg may return all entries, hence room for count.
    std::vector<tagSEGRECT> members(static_cast<size_t>(std::max(count, 1)));
    int n = 0;
    for (int k = 0; k < lineCount && n < capacity; ++k) {
        tagSEGRECT const& line = lines[k];
        const int height = line.bottom - line.top + 1;
        if (m_para[8] <= 0 || height <= tallLimit) {
            out[n++] = line;
            continue;
        }
        // Cut the line at every run of empty rows between its first and last black row.
        const int found = segrect_tg(entries, count, line, members.data());
        gyou_hist(members.data(), found, histogram, histogramLength);
        int y = line.top;
        const int last = std::min(line.bottom, histogramLength - 1);
        // A line at 10..40 with rows 19..23 empty gives pieces 10..18 and 24..40, of size 9 and
        // 17. A line without filled rows gives none.
        while (y <= last && n < capacity) {
            while (y <= last && histogram[y] == 0) ++y;
            if (y > last) break;
            const int start = y;
            while (y <= last && histogram[y] != 0) ++y;
            // The piece keeps the line's left and right; just its rows and size change.
            tagSEGRECT piece = line;
            piece.top = start;
            piece.bottom = y - 1;
            piece.size = piece.bottom - piece.top + 1;
            out[n++] = piece;
        }
    }
    return m_para[7] > 0 ? hikui_gyou_wo_remove(out, n, lowLimit) : n;
}

}  // namespace muki
