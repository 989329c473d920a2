/*
 * Judges candidate text lines in two independent ways. The first measures ink runs inside each
 * line's box on a page where ink is 0, and copies the boxes that pass into a compact output array.
 * The second looks beside a line in a connected-component label image for a long thin rule,
 * recording its side and distance or just answering yes or no. Horizontal and vertical lines share
 * the same logic, with positions expressed along and across the line. Running out of memory
 * becomes a return code instead of an exception.
 */
#include "line_verification.h"

#include <algorithm>
#include <new>
#include <vector>

namespace tiltsense {
namespace {

// Mean ink runs across the line. The whole line fails above this value, while a narrow piece
// already counts as heavy when it equals it.
constexpr float kRunLimit = 4.0f;
constexpr float kHeavyPiece = 5.0f;
constexpr double kHalf = 0.5;
constexpr double kSolidFill = 0.8;
// Compared with c1 - c0, which is one less than the pixel count, so the fill test needs a box at
// least 10 pixels across.
constexpr int kSolidMinThickness = 8;
constexpr double kFullRow = 0.9;
// Fractions of the core's length: for a 200-pixel core a row needs 180 labelled columns alone, or
// 190 together with its two neighbours.
constexpr double kFullRowWithNeighbours = 0.95;
// Distance stored for a side where no rule was found.
constexpr int kNoRule = 1000;

// A line's box seen along its length (a) and across it (c), clipped to the page.
struct LineFrame {
    bool vertical;
    unsigned char** rows;
    // Inclusive bounds; a box wholly off the page ends up with a1 < a0 or c1 < c0, and Verify then
    // reports no ink.
    int a0, a1, c0, c1;
    bool Ink(int a, int c) const { return (vertical ? rows[a][c] : rows[c][a]) == 0; }
    unsigned char Pixel(int a, int c) const { return vertical ? rows[a][c] : rows[c][a]; }
};

// A maximal stretch of consecutive inked positions along the line, both ends inclusive and counted
// from a0.
struct Piece {
    int first, last;
};

// Tests run from cheap to costly and the first failure decides the verdict. The two vectors are
// caller-owned scratch space, refilled on each call so their capacity is reused.
int Verify(const LineFrame& f, std::vector<int>& runs, std::vector<Piece>& pieces) {
    const int length = std::max(0, f.a1 - f.a0 + 1);
    runs.assign(static_cast<size_t>(length), 0);
    if (f.vertical) {
        for (int a = f.a0; a <= f.a1; ++a) {
            int count = 0;
            for (int c = f.c0; c <= f.c1; ++c)
                if (f.Ink(a, c) && (c == f.c0 || !f.Ink(a, c - 1))) ++count;
            runs[a - f.a0] = count;
        }
    } else {
        // Across a horizontal line is down the page: count the run starts
        // row by row (ink under no ink), which walks the rows and vectorises.
        int* count = runs.data();
        for (int c = f.c0; c <= f.c1; ++c) {
            const unsigned char* row = f.rows[c] + f.a0;
            // The first row has nothing above it inside the box, so all its ink starts a run, even
            // if the ink continues outside.
            if (c == f.c0) {
                for (int i = 0; i < length; ++i) count[i] += row[i] == 0;
            } else {
                const unsigned char* above = f.rows[c - 1] + f.a0;
                for (int i = 0; i < length; ++i) count[i] += (row[i] == 0) & (above[i] != 0);
            }
        }
    }
    long runSum = 0;
    int inked = 0;
    for (const int count : runs)
        if (count > 0) {
            runSum += count;
            ++inked;
        }
    // Blank positions are left out of the mean, so wide gaps cannot hide stacked text: 41 runs
    // over 10 inked positions give 4.1 and fail, while 40 give exactly 4.0 and pass.
    if (inked > 0 && static_cast<float>(runSum) / static_cast<float>(inked) > kRunLimit) return kVerdictStacked;
    pieces.clear();
    for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
        if (runs[i] == 0) continue;
        if (pieces.empty() || pieces.back().last != i - 1)
            pieces.push_back({i, i});
        else
            pieces.back().last = i;
    }
    if (pieces.empty()) return kVerdictNoInk;
    const int np = static_cast<int>(pieces.size());
    long widths = 0;
    for (const Piece& p : pieces) widths += p.last - p.first + 1;
    // Truncated division; at least one piece exists here, so np is not zero.
    const long avg = widths / np;
    const int thickness = f.c1 - f.c0;
    int narrow = 0, heavy = 0;
    for (const Piece& p : pieces) {
        const int wk = p.last - p.first + 1;
        long sum = 0;
        for (int i = p.first; i <= p.last; ++i) sum += runs[i];
        const float m = static_cast<float>(sum) / static_cast<float>(wk);
        // Only a piece wider than the truncated average can fail here. With widths 10 and 20 the
        // average is 15, so just the second is eligible, and a lone piece never is.
        if (m > kHeavyPiece && wk - 1 >= avg) return kVerdictScribble;
        if (2 * wk <= thickness) {
            ++narrow;
            if (m >= kRunLimit) ++heavy;
        }
    }
    // Both shares must exceed half: of 10 pieces, 6 narrow with 4 of them heavy is rejected, but 5
    // narrow is not.
    if (narrow > kHalf * np && heavy > kHalf * narrow) return kVerdictNarrowHeavy;
    if (thickness > kSolidMinThickness) {
        int solid = 0;
        for (const Piece& p : pieces) {
            auto rowHasInk = [&](int c) {
                for (int i = p.first; i <= p.last; ++i)
                    if (f.Ink(f.a0 + i, c)) return true;
                return false;
            };
            // Shrinks the piece to its own inked extent, so blank margins in the line's box do not
            // dilute the fill ratio.
            int top = f.c0, bottom = f.c1;
            while (top <= f.c1 && !rowHasInk(top)) ++top;
            while (bottom >= top && !rowHasInk(bottom)) --bottom;
            if (bottom < top) continue;
            long ink = 0;
            for (int c = top; c <= bottom; ++c)
                for (int i = p.first; i <= p.last; ++i) ink += 255 - f.Pixel(f.a0 + i, c);
            ink /= 255;
            const long area = static_cast<long>(bottom - top + 1) * (p.last - p.first + 1);
            if (ink > kSolidFill * area) ++solid;
        }
        // Integer form of solid / np >= 0.6: 3 solid pieces out of 5 give 15 >= 15 and reject the
        // line.
        if (5 * solid >= 3 * np) return kVerdictSolid;
    }
    return kVerdictAccepted;
}

// A rule beside the core: per row (column) of one window, how many of the
// core's columns (rows) hold a label, alone and with the rows either side.
struct RuleSearch {
    const CC_IMG& cc;
    bool vertical;
    // Must equal k1 - k0 + 1 before Walk runs, because Walk sizes each flag row by it while Flags
    // writes that many bytes.
    int len;
    int rate;
    int64_t k0, k1;  // the core's extent along the line

    // Row (column) c's labelled flags over the core's extent; positions off
    // the page are not labelled.
    void Flags(int64_t c, unsigned char* out) const {
        if (k1 < k0) return;
        std::fill(out, out + (k1 - k0 + 1), 0);
        const int64_t across = vertical ? cc.width : cc.height, along = vertical ? cc.height : cc.width;
        if (c < 0 || c >= across) return;
        const int64_t a0 = std::max<int64_t>(k0, 0), a1 = std::min<int64_t>(k1, along - 1);
        // Stepping along a vertical line moves down one page row, hence a stride of a full width.
        const int64_t stride = vertical ? cc.width : 1;
        const int* label = cc.labels + (vertical ? c : c * cc.width) + a0 * stride;
        for (int64_t a = a0; a <= a1; ++a, label += stride) out[a - k0] = *label != 0 ? 1 : 0;
    }
    // Walks window rows w0..w1 starting at `from` in steps of `step`; the
    // accepted rule's row, or -1. Per row: how many of the core's columns
    // hold a label, alone (c1) and with the rows either side (c3, inner rows
    // only); each row's flags are read once.
    int64_t Walk(int64_t w0, int64_t w1, int64_t from, int step) const {
        if (w1 < w0) return -1;
        const size_t size = static_cast<size_t>(w1 - w0 + 1);
        std::vector<int> c1(size), c3(size, 0);
        const size_t extent = len > 0 ? static_cast<size_t>(len) : 0;
        std::vector<unsigned char> flags(size * extent);
        for (size_t r = 0; r < size; ++r) {
            unsigned char* row = flags.data() + r * extent;
            Flags(w0 + static_cast<int64_t>(r), row);
            int n = 0;
            for (size_t a = 0; a < extent; ++a) n += row[a];
            c1[r] = n;
        }
        // The window's outermost rows lack a neighbour inside it, so their c3 stays 0 and they can
        // qualify by c1 alone.
        for (size_t r = 1; r + 1 < size; ++r) {
            const unsigned char* above = flags.data() + (r - 1) * extent;
            const unsigned char* row = above + extent;
            const unsigned char* below = row + extent;
            int n = 0;
            for (size_t a = 0; a < extent; ++a) n += above[a] | row[a] | below[a];
            c3[r] = n;
        }
        for (int64_t c = from; c >= w0 && c <= w1; c += step) {
            const int i = static_cast<int>(c - w0);
            const bool qualifies = c1[i] >= kFullRow * len || (c3[i] >= kFullRowWithNeighbours * len && c1[i] >= len / 2);
            if (!qualifies) continue;
            // Grows the band over adjoining rows that are at least a third labelled, to measure
            // how thick the mark really is; text or a solid block yields a thick band.
            int lo = i, hi = i;
            while (lo - 1 >= 0 && c1[lo - 1] >= len / 3) --lo;
            while (hi + 1 < static_cast<int>(size) && c1[hi + 1] >= len / 3) ++hi;
            // The allowed thickness shrinks as rate grows: 6 rows at rate 1, 3 at rate 2, 1 from
            // rate 6 up. A thicker band does not end the walk, which goes on to later rows.
            if ((hi - lo + 1) * rate <= rate + 5) return c;
        }
        return -1;
    }
};

int DetectUnderline(const CC_IMG& cc, TEXTLINE& line, int rate, bool vertical) try {
    // Distances are reset on each call, but the underlined and rule flags are not, so they keep
    // their earlier values when no rule is found.
    line.dist_above = line.dist_below = line.dist_left = line.dist_right = kNoRule;
    const tagRECT& k = line.core;
    const int64_t c0 = vertical ? k.left : k.top, c1 = vertical ? k.right : k.bottom;
    const int t = static_cast<int>(c1 - c0 + 1);
    RuleSearch search{cc, vertical, 0, rate, vertical ? k.top : k.left, vertical ? k.bottom : k.right};
    search.len = static_cast<int>(search.k1 - search.k0 + 1);
    const int64_t acrossSize = vertical ? cc.width : cc.height;
    // Each window reaches as far as the core is thick. This one is empty when the core starts at
    // the page edge, and Walk then returns -1.
    const int64_t before0 = std::max<int64_t>(0, c0 - t), before1 = c0 - 1;
    const int64_t after0 = c1, after1 = std::min<int64_t>(c1 + t - 1, acrossSize - 1);
    // Both walks go outward from the core, so the nearest acceptable rule wins. All allocation
    // happens in them, before any flag is set.
    const int64_t before = search.Walk(before0, before1, before1, -1);
    const int64_t after = search.Walk(after0, after1, after0, 1);
    unsigned char& ruleBefore = vertical ? line.rule_left : line.rule_above;
    unsigned char& ruleAfter = vertical ? line.rule_right : line.rule_below;
    int& distBefore = vertical ? line.dist_left : line.dist_above;
    int& distAfter = vertical ? line.dist_right : line.dist_below;
    if (before >= 0) {
        line.underlined = 1;
        ruleBefore = 1;
        distBefore = static_cast<int>(t - (before - before0));
    }
    if (after >= 0) {
        line.underlined = 1;
        ruleAfter = 1;
        // 0 when the rule lies on the core's own last row, where this window begins.
        distAfter = static_cast<int>(after - c1);
    }
    if (before >= 0 && after >= 0) {
        // With rules on both sides the nearer one keeps its flag and a tie keeps both; underlined
        // and both distances stay as set.
        if (distBefore > distAfter) ruleBefore = 0;
        if (distAfter > distBefore) ruleAfter = 0;
    }
    return 0;
} catch (const std::bad_alloc&) {
    return kOutOfMemory;
}

}  // namespace

int textline_verification(unsigned char** rows, int w, int h, TEXTLINE* lines, int n, TEXTLINE* out, int& nOut,
                          int vertical) try {
    nOut = 0;
    std::vector<int> runs;
    std::vector<Piece> pieces;
    // Enough for a line along either page dimension, so runs does not reallocate inside the loop.
    runs.reserve(static_cast<size_t>(w) + h);
    pieces.reserve(2 * (static_cast<size_t>(w) + h));
    for (int i = 0; i < n; ++i) {
        TEXTLINE& line = lines[i];
        // Skipped invalid lines also carry this verdict, so it does not by itself mean that a line
        // was copied to the output.
        line.verdict = kVerdictAccepted;
        if (!line.valid) continue;
        const tagRECT& r = line.rect;
        const int left = static_cast<int>(std::max<int64_t>(0, r.left));
        const int right = static_cast<int>(std::min<int64_t>(w - 1, r.right));
        const int top = static_cast<int>(std::max<int64_t>(0, r.top));
        const int bottom = static_cast<int>(std::min<int64_t>(h - 1, r.bottom));
        const LineFrame frame = vertical ? LineFrame{true, rows, top, bottom, left, right}
                                         : LineFrame{false, rows, left, right, top, bottom};
        line.verdict = Verify(frame, runs, pieces);
        if (line.verdict != kVerdictAccepted) continue;
        // The output needs room for up to n lines. Fields not assigned below, the verdict among
        // them, keep what the output array already held.
        TEXTLINE& accepted = out[nOut];
        accepted.rect = line.rect;
        accepted.core = line.core;
        accepted.index = nOut;
        // Sizes come from the unclipped box, unlike the frame that was tested.
        accepted.width = static_cast<int>(r.right - r.left + 1);
        accepted.height = static_cast<int>(r.bottom - r.top + 1);
        accepted.aspect = vertical ? static_cast<float>(accepted.height) / static_cast<float>(accepted.width)
                                   : static_cast<float>(accepted.width) / static_cast<float>(accepted.height);
        ++nOut;
    }
    return 0;
} catch (const std::bad_alloc&) {
    nOut = 0;
    return kOutOfMemory;
}

int detect_horizontal_underline(CC_IMG components, TEXTLINE& line, int rate) {
    return DetectUnderline(components, line, rate, false);
}

int detect_vertical_underline(CC_IMG components, TEXTLINE& line, int rate) {
    return DetectUnderline(components, line, rate, true);
}

// Works on a copy and reports nothing but the answer. Unlike the detectors above, it demands a
// single component that extends past both ends of the line.
bool is_underlined_textline(CC_IMG cc, TEXTLINE line) {
    const int64_t L = line.rect.left, T = line.rect.top, R = line.rect.right, B = line.rect.bottom;
    const int64_t lw = R - L + 1, lh = B - T + 1;
    const int64_t W = cc.width, H = cc.height;
    auto label = [&](int64_t x, int64_t y) {
        return (x < 0 || y < 0 || x >= W || y >= H) ? 0 : cc.labels[y * W + x];
    };
    auto spans = [&](int l, bool alongRows) {
        if (l <= 0 || l > cc.count) return false;
        // Bounds are indexed by the label itself; 0 is background and was refused above.
        const rect& b = cc.bounds[l];
        return alongRows ? (b.left < L && b.right > R) : (b.top < T && b.bottom > B);
    };
    // The first spanning label met walking the window's first line; it must
    // occur in every column (row) of the line within the window.
    auto side = [&](bool alongRows, int64_t from, int64_t to, int64_t occursFrom) {
        // Only the first spanning label is followed up; if it has a gap, the side fails without
        // trying another.
        int found = 0;
        for (int64_t p = from; p <= to && !found; ++p) {
            const int l = alongRows ? label(L, p) : label(p, T);
            if (l != 0 && spans(l, alongRows)) found = l;
            else if (l != 0) continue;
        }
        if (!found) return false;
        const int64_t q0 = alongRows ? L : T, q1 = alongRows ? R - 1 : B - 1;
        for (int64_t q = q0; q <= q1; ++q) {
            bool occurs = false;
            for (int64_t p = occursFrom; p <= to && !occurs; ++p)
                occurs = (alongRows ? label(q, p) : label(p, q)) == found;
            if (!occurs) return false;
        }
        return true;
    };
    // A square box takes the vertical branch.
    if (lh < lw) {
        const int64_t y1 = B + lh < H ? B + lh : H - 1;
        const int64_t above0 = std::max<int64_t>(0, T - lh);
        return side(true, above0, T - 1, above0) || side(true, B + 1, y1 - 1, B);
    }
    const int64_t x1 = R + lw < W ? R + lw : W - 1;
    const int64_t left0 = std::max<int64_t>(0, L - lw);
    return side(false, left0, L - 1, left0) || side(false, R, x1 - 1, R);
}

}  // namespace tiltsense
