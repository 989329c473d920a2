#include "noise_removal.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace tiltsense {
namespace {

// Counts the gaps of one label along rows (or columns) of its box: a gap is
// a run without the label that ends just before a pixel of it, measured from
// the previous such pixel or from the start of the box. Rules and bars have
// few short gaps.
int GapTest(const CC_IMG& cc, int label, const rect& b, bool alongRows, int* histogram) {
    const int length = alongRows ? b.right - b.left + 1 : b.bottom - b.top + 1;
    const int half = length / 2;
    if (half <= 0) return kNoiseSpeck;
    const int lines0 = alongRows ? b.top : b.left, lines1 = alongRows ? b.bottom : b.right;
    const int run0 = alongRows ? b.left : b.top, run1 = alongRows ? b.right : b.bottom;
    int total = 0;
    for (int i = run0; i <= run1; ++i) histogram[i] = 0;
    for (int line = lines0; line <= lines1; ++line) {
        int previous = run0 - 1;
        for (int pos = run0; pos <= run1; ++pos) {
            const int x = alongRows ? pos : line, y = alongRows ? line : pos;
            if (cc.labels[static_cast<long>(y) * cc.width + x] != label) continue;
            const int gap = pos - (previous + 1);
            if (gap > 0) {
                ++histogram[run0 + gap];
                ++total;
            }
            previous = pos;
        }
    }
    int shortGaps = 0;
    for (int g = 1; g < half; ++g) shortGaps += histogram[run0 + g];
    return total >= 2 * shortGaps ? kNoiseSpeck : 0;
}

int RowTest(const CC_IMG& cc, int label, const rect& b, int* columnHistogram) {
    if (b.bottom - b.top + 1 >= 11) return kNoiseTall;
    return GapTest(cc, label, b, true, columnHistogram);
}

int ColumnTest(const CC_IMG& cc, int label, const rect& b, int* rowHistogram) {
    if (b.right - b.left + 1 >= 11) return kNoiseTall;
    return GapTest(cc, label, b, false, rowHistogram);
}

int Classify(const CC_IMG& cc, int label, int w, int h, int* columnHistogram, int* rowHistogram) {
    const rect& b = cc.bounds[label];
    const int bw = b.right - b.left + 1, bh = b.bottom - b.top + 1;
    if (bw >= w / 3 || bh >= h / 3) return kNoiseTooLarge;
    if (bw * bh < 7) return kNoiseSpeck;
    if (5 * cc.area[label] < bw * bh) return kNoiseSparse;
    if (bw <= w / 4) {
        if (10 * bh < bw || bw == w / 4) return RowTest(cc, label, b, columnHistogram);
        if (10 * bw >= bh && bh < h / 4) return 0;
        if (bw >= 11) return kNoiseTall;
        return ColumnTest(cc, label, b, rowHistogram);
    }
    if (bh > h / 4) return kNoiseSparse;
    return RowTest(cc, label, b, columnHistogram);
}

}  // namespace

namespace {

// Paints the pixels of the removed labels 255. Every pixel of a label lies
// in its bounds, so only the removed labels' boxes are looked at, unless
// they add up to the page, when one pass over all labels is cheaper.
void PaintRemoved(unsigned char* page, int w, int h, const CC_IMG& cc) {
    const uint64_t pixels = static_cast<uint64_t>(std::max(w, 0)) * std::max(h, 0);
    uint64_t boxed = 0;
    for (int label = 1; label <= cc.count && boxed < pixels; ++label) {
        const rect& b = cc.bounds[label];
        if (cc.status[label] < 0 && b.right >= b.left && b.bottom >= b.top)
            boxed += static_cast<uint64_t>(b.right - b.left + 1) * (b.bottom - b.top + 1);
    }
    if (boxed >= pixels) {
        for (long i = 0; i < static_cast<long>(pixels); ++i) {
            const int label = cc.labels[i];
            if (label > 0 && label <= cc.count && cc.status[label] < 0) page[i] = 255;
        }
        return;
    }
    for (int label = 1; label <= cc.count; ++label) {
        if (cc.status[label] >= 0) continue;
        const rect& b = cc.bounds[label];
        const int x0 = std::max(b.left, 0), x1 = std::min(b.right, w - 1);
        for (int y = std::max(b.top, 0); y <= std::min(b.bottom, h - 1); ++y) {
            const size_t row = static_cast<size_t>(y) * w;
            for (int x = x0; x <= x1; ++x)
                if (cc.labels[row + x] == label) page[row + x] = 255;
        }
    }
}

}  // namespace

int noise_cc_removal_v1(unsigned char* page, int w, int h, CC_IMG& cc, int minSize) {
    // The gap histograms are indexed by page column (row) positions.
    std::unique_ptr<int[]> columns(new (std::nothrow) int[w > 0 ? w : 1]);
    std::unique_ptr<int[]> rows(new (std::nothrow) int[h > 0 ? h : 1]);
    if (!columns || !rows) return kOutOfMemory;
    for (int label = 1; label <= cc.count; ++label) {
        const rect& b = cc.bounds[label];
        if (minSize != 0) {
            if (cc.status[label] == 0 && (b.right - b.left + 1 < minSize || b.bottom - b.top + 1 < minSize))
                cc.status[label] = kNoiseSpeck;
            continue;
        }
        cc.status[label] = 0;
        cc.status[label] = Classify(cc, label, w, h, columns.get(), rows.get());
    }
    PaintRemoved(page, w, h, cc);
    return 0;
}

}  // namespace tiltsense
