/*
 * Turns a page's components into two cleaned sets of text lines, horizontal and vertical, and
 * decides which way the text runs. Both directions grow from the same components, so crossing
 * lines are gathered into connected groups and each group keeps one side at most. The direction is
 * read from the surviving weight before repeated short lines are removed and overlapping pieces
 * joined. Lines are dropped by clearing valid, so the indexes held by the groups stay usable until
 * the final copy.
 */
#include "text_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include "line_growth.h"
#include "overlap.h"

namespace tiltsense {
namespace {

// Both thresholds count lines found after the seed, so removal takes 22 alike horizontal lines or
// 20 alike vertical ones.
constexpr int kRepeatedHorizontal = 21;
constexpr int kRepeatedVertical = 19;
constexpr int kRepeatedMaxComponents = 9;
constexpr int kRepeatedSeedComponents = 5;
constexpr int kRepeatedEdge = 31;
constexpr int kRepeatedSize = 6;
constexpr double kShortLineShape = 12.0;
constexpr double kConflictRate = 0.1;
constexpr float kMergedShape = 3.0f;
constexpr float kMinShape = 2.0f;

// A line array made by new[] and released with its members.
struct LineArray {
    TEXTLINE* lines = nullptr;
    int count = 0;
    LineArray() = default;
    LineArray(const LineArray&) = delete;
    LineArray& operator=(const LineArray&) = delete;
    ~LineArray() { release_textlines(&lines, count); }
};

int Int(int64_t v) { return static_cast<int>(v); }

bool Crosses(const TEXTLINE& a, const TEXTLINE& b) {
    return is_overlap(Int(a.rect.left), Int(a.rect.right), Int(b.rect.left), Int(b.rect.right)) &&
           is_overlap(Int(a.rect.top), Int(a.rect.bottom), Int(b.rect.top), Int(b.rect.bottom));
}

// Long side over short side, whatever the direction. Edges are inclusive: 0 to 119 by 0 to 39 is
// 120 by 40 and gives 3.0.
float Shape(const tagRECT& r) {
    const int64_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    return static_cast<float>(std::max(w, h)) / static_cast<float>(std::min(w, h));
}

// The side of a crossing group with more component weight (else more lines)
// stays; on a full tie the whole group goes.
void SettleGroup(const MERGE_RECT& group, TEXTLINE* H, TEXTLINE* V) {
    long sumH = 0, sumV = 0;
    for (int i = 0; i < group.n_h; ++i) sumH += H[group.h_lines[i]].n_cc;
    for (int i = 0; i < group.n_v; ++i) sumV += V[group.v_lines[i]].n_cc;
    int keepH = 0, keepV = 0;
    // Equal weights of 12 with 2 horizontal and 3 vertical lines keep the vertical side.
    if (sumH != sumV) {
        keepH = sumH > sumV;
        keepV = !keepH;
    } else if (group.n_h != group.n_v) {
        keepH = group.n_h > group.n_v;
        keepV = !keepH;
    }
    // A line belongs to one group at most, because cells in a shared row or column carry the same
    // label, so no later group overwrites this result.
    for (int i = 0; i < group.n_h; ++i) H[group.h_lines[i]].valid = static_cast<unsigned char>(keepH);
    for (int i = 0; i < group.n_v; ++i) V[group.v_lines[i]].valid = static_cast<unsigned char>(keepV);
}

long ValidWeight(const TEXTLINE* lines, int n) {
    long sum = 0;
    for (int i = 0; i < n; ++i)
        if (lines[i].valid) sum += lines[i].n_cc;
    return sum;
}

// A column of short lines with one edge and one size (item numbers, check
// boxes) is not text. Horizontal lines are matched by left edge and width;
// vertical ones only by count, with a lower threshold.
void RemoveRepeatedShortLines(TEXTLINE* lines, int n, bool vertical) {
    auto start = [&](const TEXTLINE& l) { return vertical ? l.rect.top : l.rect.left; };
    auto length = [&](const TEXTLINE& l) { return vertical ? l.rect.bottom - l.rect.top : l.rect.right - l.rect.left; };
    auto thickness = [&](const TEXTLINE& l) { return vertical ? l.rect.right - l.rect.left : l.rect.bottom - l.rect.top; };
    auto alike = [&](const TEXTLINE& a, const TEXTLINE& b) {
        return std::llabs(start(a) - start(b)) < kRepeatedEdge && std::llabs(length(b) - length(a)) <= kRepeatedSize;
    };
    const int threshold = vertical ? kRepeatedVertical : kRepeatedHorizontal;
    for (int i = 0; i < n; ++i) {
        const TEXTLINE& line = lines[i];
        // Zero thickness would divide by zero. Lines at least 12 times as long as thick are never
        // seeds, though they can still be removed as matches.
        if (thickness(line) == 0 ||
            static_cast<double>(length(line)) / static_cast<double>(thickness(line)) >= kShortLineShape)
            continue;
        int count = 0;
        for (int j = i + 1; j < n; ++j)
            if (line.valid && lines[j].valid && line.n_cc < kRepeatedSeedComponents && alike(line, lines[j])) ++count;
        if (count < threshold) continue;
        const TEXTLINE seed = line;
        // The scan restarts at 0 so that the seed and earlier lines go too. For vertical lines,
        // position and size matter only for the count above; here each one below 9 components is
        // dropped.
        for (int j = 0; j < n; ++j)
            if (lines[j].n_cc < kRepeatedMaxComponents && (vertical || alike(seed, lines[j]))) lines[j].valid = 0;
        return;
    }
}

void Rates(const TEXTLINE& a, const TEXTLINE& b, float& rx, float& ry) {
    int la = 0, lb = 0, inter = 0;
    rx = overlap_rate1(Int(a.rect.left), Int(a.rect.right), Int(b.rect.left), Int(b.rect.right), la, lb, inter);
    ry = overlap_rate1(Int(a.rect.top), Int(a.rect.bottom), Int(b.rect.top), Int(b.rect.bottom), la, lb, inter);
}

}  // namespace

// The order of the three passes matters: joining first rescues pieces of one line that the
// conflict pass would drop as a pair, and the shape test comes last so that it sees the joined
// boxes.
void MergeAndThinLines(TEXTLINE* lines, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            TEXTLINE& a = lines[i];
            TEXTLINE& b = lines[j];
            if (!a.valid || !b.valid) continue;
            float rx, ry;
            Rates(a, b, rx, ry);
            const tagRECT merged = rect_merge(a.rect, b.rect);
            if (rx > kConflictRate && ry > kConflictRate && Shape(merged) >= kMergedShape) {
                // Later lines are compared with this grown box, so a chain of pieces can collapse
                // into line i. Only the counts are summed; b keeps its own members array.
                a.rect = merged;
                a.n_members += b.n_members;
                a.n_cc += b.n_cc;
                b.valid = 0;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (!lines[i].valid || !lines[j].valid) continue;
            float rx, ry;
            Rates(lines[i], lines[j], rx, ry);
            if (rx > kConflictRate && ry > kConflictRate) lines[i].valid = lines[j].valid = 0;
        }
    }
    for (int i = 0; i < n; ++i)
        if (lines[i].valid && Shape(lines[i].rect) < kMinShape) lines[i].valid = 0;
}

namespace {

// Copies the valid lines into a new array as they leave the builder.
void Output(const TEXTLINE* lines, int n, TEXTLINE** out, int* count) {
    // Counting first gives an array of the exact size. With nothing kept it is still a non-null
    // array that must be released.
    int kept = 0;
    for (int i = 0; i < n; ++i) kept += lines[i].valid ? 1 : 0;
    TEXTLINE* result = new TEXTLINE[kept];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (!lines[i].valid) continue;
        TEXTLINE& copy = result[k++];
        copy_built_line(copy, lines[i]);
        copy.width = Int(copy.rect.right - copy.rect.left + 1);
        copy.height = Int(copy.rect.bottom - copy.rect.top + 1);
        copy.aspect = Shape(copy.rect);
    }
    *out = result;
    *count = kept;
}

int Build(CC* cc, int n, TEXTLINE** outH, int* nH, TEXTLINE** outV, int* nV, int** labelRows, int w, int h,
          int rate, int& dir, char* name1, char* name2, int coverageCheck) {
    LineArray hLines, vLines;
    int r = cc2textline_horizontal_init_v4(cc, n, &hLines.lines, &hLines.count, labelRows, nullptr, w, h, rate, name1,
                                           name2, coverageCheck);
    if (r != 0) return r;
    // Both growths work on the same components, so the flags left by the horizontal one are
    // cleared before the vertical one starts.
    for (int i = 0; i < n; ++i) cc[i].in_line = 0;
    r = cc2textline_vertical_init_v4(cc, n, &vLines.lines, &vLines.count, labelRows, nullptr, w, h, rate, name1,
                                     name2, coverageCheck);
    if (r != 0) return r;
    TEXTLINE* H = hLines.lines;
    TEXTLINE* V = vLines.lines;
    const int nh = hLines.count, nv = vLines.count;

    // Groups share no rows or columns, so there are at most min(nh, nv) of them; the extra entry
    // keeps the array non-empty when both counts are 0.
    std::vector<MERGE_RECT> groups(static_cast<size_t>(nh) + nv + 1);
    int nGroups = 0;
    r = hv_overlap_textline_detection(H, nh, V, nv, groups.data(), nGroups);
    if (r != 0) return r;
    for (int g = 0; g < nGroups; ++g) SettleGroup(groups[g], H, V);

    // Taken before the cleaning below, which could otherwise change the direction. Lines that lost
    // their group no longer weigh in; equal sums, including two empty sets, give -1.
    const long weightH = ValidWeight(H, nh), weightV = ValidWeight(V, nv);
    dir = weightV < weightH ? 0 : weightH < weightV ? 1 : -1;

    RemoveRepeatedShortLines(H, nh, false);
    RemoveRepeatedShortLines(V, nv, true);
    MergeAndThinLines(H, nh);
    MergeAndThinLines(V, nv);

    // Results are handed over only once both copies exist. If the second allocation throws, the
    // first is released here and the caller's pointers stay null.
    LineArray resultH, resultV;
    Output(H, nh, &resultH.lines, &resultH.count);
    Output(V, nv, &resultV.lines, &resultV.count);
    std::swap(*outH, resultH.lines);
    std::swap(*nH, resultH.count);
    std::swap(*outV, resultV.lines);
    std::swap(*nV, resultV.count);
    return 0;
}

}  // namespace

// Cells hold 0 or a group label. The first non-zero cell in row order picks the group, and its
// cells are zeroed as they are taken so that the next call finds the next group.
int find_merged_rect_v3(TEXTLINE* H, int nH, TEXTLINE* V, int nV, int** matrix, MERGE_RECT* group) {
    int i0 = -1, j0 = -1;
    for (int i = 0; i < nH && i0 < 0; ++i)
        for (int j = 0; j < nV; ++j)
            if (matrix[i][j] != 0) {
                i0 = i;
                j0 = j;
                break;
            }
    if (i0 < 0) return -1;
    const int value = matrix[i0][j0];
    group->h_lines[0] = i0;
    group->v_lines[0] = j0;
    group->n_h = group->n_v = 1;
    group->box = rect_union_v3(H[i0].rect, V[j0].rect);
    matrix[i0][j0] = 0;
    auto listed = [](const int* list, int count, int line) { return std::find(list, list + count, line) != list + count; };
    for (int i = i0; i < nH; ++i) {
        for (int j = 0; j < nV; ++j) {
            if (matrix[i][j] != value) continue;
            group->box = rect_union(group->box, rect_union_v3(H[i].rect, V[j].rect));
            // Tested before the lookup, so a full list stops the group even when this cell would
            // add no new line.
            if (group->n_h >= kMergeListSize || group->n_v >= kMergeListSize) return kTableFull;
            if (!listed(group->h_lines, group->n_h, i)) group->h_lines[group->n_h++] = i;
            if (!listed(group->v_lines, group->n_v, j)) group->v_lines[group->n_v++] = j;
            matrix[i][j] = 0;
        }
    }
    return 0;
}

int hv_overlap_textline_detection(TEXTLINE* H, int nH, TEXTLINE* V, int nV, MERGE_RECT* groups, int& nGroups) try {
    nGroups = 0;
    if (nH <= 0 || nV <= 0) return 0;
    if (static_cast<size_t>(nH) > std::numeric_limits<size_t>::max() / sizeof(int) / static_cast<size_t>(nV))
        return kOutOfMemory;
    std::vector<int> cells(static_cast<size_t>(nH) * nV, 0);
    std::vector<int*> matrix(nH);
    for (int i = 0; i < nH; ++i) matrix[i] = cells.data() + static_cast<size_t>(i) * nV;
    // Using i + 1 keeps row 0 distinct from an empty cell.
    for (int i = 0; i < nH; ++i)
        for (int j = 0; j < nV; ++j)
            if (H[i].valid && V[j].valid && Crosses(H[i], V[j])) matrix[i][j] = i + 1;

    // Propagating the smallest value through shared columns (and rows) until
    // nothing changes gives every connected group its smallest row number:
    // the same labelling done with a union of rows per column.
    std::vector<int> root(nH);
    std::iota(root.begin(), root.end(), 0);
    auto find = [&](int i) {
        while (root[i] != i) i = root[i] = root[root[i]];
        return i;
    };
    // Rows meeting in one column are joined under the smaller root. If column 1 crosses rows 0 and
    // 2, and column 4 crosses rows 2 and 3, the roots of 2 and 3 become 0 and all four cells are
    // later labelled 1.
    for (int j = 0; j < nV; ++j) {
        int first = -1;
        for (int i = 0; i < nH; ++i) {
            if (matrix[i][j] == 0) continue;
            if (first < 0) {
                first = i;
                continue;
            }
            const int a = find(first), b = find(i);
            if (a != b) root[std::max(a, b)] = std::min(a, b);
        }
    }
    for (int i = 0; i < nH; ++i)
        for (int j = 0; j < nV; ++j)
            if (matrix[i][j] != 0) matrix[i][j] = find(i) + 1;

    // Each successful call clears at least one cell, so the loop ends. A group that overflows its
    // lists is not counted in nGroups.
    for (;;) {
        const int r = find_merged_rect_v3(H, nH, V, nV, matrix.data(), &groups[nGroups]);
        if (r == -1) return 0;
        if (r != 0) return r;
        ++nGroups;
    }
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

// dir keeps the caller's value when line growth or grouping fails, so read it only after a return
// of 0.
int cc2textline(CC* cc, int n, TEXTLINE** outH, int* nH, TEXTLINE** outV, int* nV, int** labelRows, unsigned char*,
                int w, int h, int rate, int& dir, char* name1, char* name2, int coverageCheck) {
    *outH = *outV = nullptr;
    *nH = *nV = 0;
    try {
        return Build(cc, n, outH, nH, outV, nV, labelRows, w, h, rate, dir, name1, name2, coverageCheck);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

}  // namespace tiltsense
