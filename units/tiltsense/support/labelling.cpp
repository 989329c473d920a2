#include "labelling.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kept_arrays.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tiltsense {
namespace {

constexpr unsigned char kWhite = 255;
constexpr int kListBoundStart = 10000;

// Provisional labels and their equivalences: entry i holds a label not above
// i; a root is its own entry.
class Equivalences {
public:
    explicit Equivalences(int* table) : table_(table) {}

    int NewLabel() {
        ++last_;
        table_[last_] = last_;
        return last_;
    }
    int Entry(int label) const { return table_[label]; }

    int Root(int label) const {
        while (table_[label] < label) label = table_[label];
        return label;
    }

    // Joins the sets of a and b; returns the smaller root, which every entry
    // on both paths now holds.
    int Merge(int a, int b) {
        if (a == b) return Root(a);
        int m = std::min(Root(a), Root(b));
        Rewrite(a, m);
        Rewrite(b, m);
        return m;
    }

    // Final labels 1..n in order of the first provisional label of each set;
    // table entries become final labels. Returns n.
    int Resolve() {
        for (int i = 1; i <= last_; ++i) table_[i] = table_[table_[i]];
        int n = 0;
        for (int i = 1; i <= last_; ++i) table_[i] = (table_[i] == i) ? ++n : table_[table_[i]];
        return n;
    }

private:
    void Rewrite(int label, int m) {
        for (;;) {
            int next = table_[label];
            table_[label] = m;
            if (next >= label) break;
            label = next;
        }
    }

    int* table_;
    int last_ = 0;
};

// The label of a foreground pixel from its visited neighbours up, up-left,
// up-right and left (`ink` tells which are foreground, `label` gives theirs).
template <typename IsInk, typename LabelOf>
inline __attribute__((always_inline)) int NeighbourLabel(Equivalences& eq, long u, long ul, long ur, long l, IsInk ink, LabelOf label) {
    if (ink(u)) return eq.Entry(label(u));
    if (!ink(ur)) {
        if (ink(ul)) return eq.Entry(label(ul));
        if (ink(l)) return eq.Entry(label(l));
        return eq.NewLabel();
    }
    if (!ink(ul)) return ink(l) ? eq.Merge(label(ur), label(l)) : eq.Entry(label(ur));
    return eq.Merge(label(ur), label(ul));
}

inline void Widen(rect& r, int x, int y) {
    if (x < r.left) r.left = x;
    if (y < r.top) r.top = y;
    if (x > r.right) r.right = x;
    r.bottom = y;
}

}  // namespace

void CLbl::RemoveEdgePixels(int width, int height, unsigned char* image) {
    if (width < 1 || height < 1) return;
    std::memset(image, kWhite, width);
    std::memset(image + static_cast<size_t>(height - 1) * width, kWhite, width);
    for (int y = 0; y < height; ++y) {
        image[static_cast<size_t>(y) * width] = kWhite;
        image[static_cast<size_t>(y) * width + width - 1] = kWhite;
    }
}

namespace {

// A run of ink [start, end) in one row and the provisional label it took.
struct InkRunLabel {
    int start;
    int end;
    int label;
};

// Bit x tells whether pixel x of p (x < count <= 64) is ink (0): sixteen
// bytes a compare where SSE2 is there.
inline uint64_t InkBits(const unsigned char* p, int count) {
    uint64_t bits = 0;
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << x;
    }
#endif
    for (; x < count; ++x) bits |= static_cast<uint64_t>(p[x] == 0) << x;
    return bits;
}

// Calls run(first, end) for each run of ink of a row, left to right, from
// the places where a pixel differs from the one before it, 64 pixels a word.
template <typename Run>
inline __attribute__((always_inline)) void ForEachInkRun(const unsigned char* row, int width, const Run& run) {
    int open = -1;  // the start of a run still going on, else -1
    for (int base = 0; base < width; base += 64) {
        const int count = std::min(64, width - base);
        const uint64_t ink = InkBits(row + base, count);
        // Past `count` the bits are paper, so a run reaching the row's end
        // ends there.
        uint64_t changes = ink ^ ((ink << 1) | (open >= 0 ? 1u : 0u));
        while (changes) {
            const int x = base + __builtin_ctzll(changes);
            changes &= changes - 1;
            if (open < 0) {
                open = x;
            } else {
                run(open, x);
                open = -1;
            }
        }
    }
    if (open >= 0) run(open, width);
}

// Appends the runs of ink of row y to `runs`, each with its provisional label
// from the runs of the row above that touch it (8-connected: columns start - 1
// .. end). `above` holds the runs of row y - 1. Returns the number appended.
inline __attribute__((always_inline)) int LabelRowRuns(int width, int y, const unsigned char* image,
                                                     Equivalences& eq, const InkRunLabel* above, int aboveCount,
                                                     InkRunLabel* runs) {
    int count = 0, a = 0;
    ForEachInkRun(image + static_cast<size_t>(y) * width, width, [&](int first, int last) {
        while (a < aboveCount && above[a].end < first) ++a;
        int label = 0;
        // Runs above that end past this one touch the next run of this row too.
        for (int k = a; k < aboveCount && above[k].start <= last; ++k)
            label = label ? eq.Merge(label, above[k].label) : eq.Entry(above[k].label);
        if (!label) label = eq.NewLabel();
        runs[count++] = InkRunLabel{first, last, label};
    });
    return count;
}

// The labelling's working arrays, kept for the next page's: the table and
// the runs are megabytes on a page.
struct LabellingArrays {
    KeptArray<int> table;
    KeptArray<InkRunLabel> runs;
    KeptArray<size_t> rows;
};

// Every labelling in one body: with or without the labels written, with or
// without the bounds. The first pass joins runs of ink rather than pixels and
// keeps them; the second gives each run its final label. A component's first
// run in raster order takes its smallest provisional label, so labels still
// come in the raster order of each component's first pixel.
template <bool kLabels, bool kBounds>
int Label8(int width, int height, const unsigned char* image, int* labels, int* sizes, rect* rectangles) {
    const size_t pixels = static_cast<size_t>(width) * height;
    if (pixels == 0) return 0;
    BorrowedArrays<LabellingArrays> kept;
    if (!kept) return kLabellingNoMemory;
    int* table = kept->table.Reserve(pixels + 1);
    // A row holds at most width / 2 + 1 runs; rows[y] .. rows[y + 1] - 1 are row y's.
    const size_t rowRuns = static_cast<size_t>(width) / 2 + 1;
    InkRunLabel* runs = kept->runs.Reserve(rowRuns * height);
    size_t* rows = kept->rows.Reserve(static_cast<size_t>(height) + 1);
    if (!table || !runs || !rows) return kLabellingNoMemory;
    Equivalences eq(table);
    rows[0] = 0;
    for (int y = 0; y < height; ++y) {
        const InkRunLabel* above = runs + (y > 0 ? rows[y - 1] : 0);
        const int aboveCount = y > 0 ? static_cast<int>(rows[y] - rows[y - 1]) : 0;
        rows[y + 1] = rows[y] + LabelRowRuns(width, y, image, eq, above, aboveCount, runs + rows[y]);
    }
    const int n = eq.Resolve();
    for (int l = 1; l <= n; ++l) sizes[l] = 0;
    if (kBounds)
        for (int l = 1; l <= n; ++l) rectangles[l] = rect{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        int* row = kLabels ? labels + static_cast<size_t>(y) * width : nullptr;
        int paper = 0;  // labels from here to the next run are zero
        for (size_t r = rows[y]; r < rows[y + 1]; ++r) {
            const InkRunLabel& run = runs[r];
            const int label = eq.Entry(run.label);
            if (kLabels) {
                // Each label written once: the paper before the run, then the run.
                std::fill(row + paper, row + run.start, 0);
                std::fill(row + run.start, row + run.end, label);
                paper = run.end;
            }
            sizes[label] += run.end - run.start;
            if (kBounds) {
                Widen(rectangles[label], run.start, y);
                if (run.end - 1 > run.start) Widen(rectangles[label], run.end - 1, y);
            }
        }
        if (kLabels) std::fill(row + paper, row + width, 0);
    }
    return n;
}

}  // namespace

int CLbl::LabelingScan8(int width, int height, unsigned char* image, int* labels, int* sizes) {
    RemoveEdgePixels(width, height, image);
    return Label8<true, false>(width, height, image, labels, sizes, nullptr);
}

int CLbl::LabelingScan8(int width, int height, unsigned char* image, int* labels, int* sizes, rect* rectangles) {
    RemoveEdgePixels(width, height, image);
    return Label8<true, true>(width, height, image, labels, sizes, rectangles);
}

void ReleaseKeptLabellingArrays() { BorrowedArrays<LabellingArrays>::DropKept(); }

int CLbl::ComponentSizesAndBounds(int width, int height, unsigned char* image, int* sizes, rect* rectangles) {
    RemoveEdgePixels(width, height, image);
    return Label8<false, true>(width, height, image, nullptr, sizes, rectangles);
}

void CLbl::GetBound(int width, int height, const int* labels, int n, rect* rectangles) {
    for (int l = 1; l <= n; ++l) rectangles[l] = rect{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const int* row = labels + static_cast<size_t>(y) * width;
        int x = 0;
        while (x < width) {
            // Eight labels at a time past the paper (labels are not negative).
            if (x + 8 <= width) {
                int any = 0;
                for (int j = 0; j < 8; ++j) any |= row[x + j];
                if (any == 0) {
                    x += 8;
                    continue;
                }
            }
            if (row[x] <= 0) {
                ++x;
                continue;
            }
            // A run of one label widens its box by its two ends alone.
            const int l = row[x];
            int last = x;
            while (last + 1 < width && row[last + 1] == l) ++last;
            Widen(rectangles[l], x, y);
            if (last > x) Widen(rectangles[l], last, y);
            x = last + 1;
        }
    }
}

int CachePixels2(int width, int height, unsigned char* image, unsigned char foreground, int* list) {
    const unsigned char paper = static_cast<unsigned char>(255 - foreground);
    if (width < 1 || height < 1) return 0;
    std::memset(image, paper, width);
    std::memset(image + static_cast<size_t>(height - 1) * width, paper, width);
    if (height <= 2) return 0;
    int count = 0;
    for (int y = 1; y < height - 1; ++y) {
        unsigned char* row = image + static_cast<size_t>(y) * width;
        row[0] = paper;
        row[width - 1] = paper;
        for (int x = 0; x < width; ++x)
            if (row[x] == foreground) list[count++] = y * width + x;
    }
    return count;
}

int LabelObjects2(int count, const int* list, int width, const unsigned char* image, int* labels, int* sizes) {
    if (count <= 0) return 0;
    const unsigned char foreground = image[list[0]];
    std::vector<int> table(static_cast<size_t>(count) + 1);
    Equivalences eq(table.data());
    auto ink = [&](long i) { return image[i] == foreground; };
    auto label = [&](long i) { return labels[i]; };
    for (int k = 0; k < count; ++k) {
        const long p = list[k];
        labels[p] = NeighbourLabel(eq, p - width, p - width - 1, p - width + 1, p - 1, ink, label);
    }
    const int n = eq.Resolve();
    for (int l = 1; l <= n; ++l) sizes[l] = 0;
    for (int k = 0; k < count; ++k) {
        const int p = list[k];
        labels[p] = eq.Entry(labels[p]);
        ++sizes[labels[p]];
    }
    return n;
}

void BoundObjects2(int count, const int* list, int width, const int* labels, int n, rect* rectangles) {
    for (int l = 1; l <= n; ++l) rectangles[l] = rect{kListBoundStart, kListBoundStart, 0, 0};
    for (int k = 0; k < count; ++k) {
        const int p = list[k];
        Widen(rectangles[labels[p]], p % width, p / width);
    }
}

}  // namespace tiltsense
