/*
 * Finds the line direction of a region by reducing the tile, labelling nine overlapping windows
 * and letting each cast a vote. In every window sentaku drops boxes that cannot be characters, the
 * two histogram functions project the rest onto columns and rows, and yoko_or_tate compares the
 * gaps. One pair of profile buffers, indexed in reduced-tile coordinates, serves all windows. A
 * tie among few labels leads to a second round with the outer windows closer to the region's
 * edges.
 */
#include "line_direction.h"

#include <algorithm>
#include <cstdlib>

#include "muki_alloc.h"

using abmp::ARECT;
using abmp::ARECT2;
using abmp::CABitmap;
using abmp::KRECT;

namespace muki {
namespace {

// The label total only has to show whether the region holds much or little, so counting stops once
// it reaches this.
constexpr int64_t kLabelTotalLimit = 10000;
constexpr int64_t kEnoughLabels = 50;

// Segments of d entries (and a last shorter one) that hold an empty entry.
int BrokenSegments(uint16_t const* profile, int from, int length, int d) {
    // Each segment counts once however many gaps it has. With length 300 and d = 44 there are
    // seven segments, the last of 36 entries.
    int broken = 0;
    for (int start = 0; start < length; start += d) {
        const int end = std::min(start + d, length);
        for (int i = start; i < end; ++i)
            if (profile[from + i] == 0) {
                ++broken;
                break;
            }
    }
    return broken;
}

struct Votes {
    int horizontal = 0;
    int vertical = 0;
};

// Nine windows; the outer origins at the shares near and far of the region.
int VoteWindows(CABitmap const& reduced, int X, int Y, int W, int H, int r, int t, double near, double far,
                uint16_t* columns, uint16_t* rows, Votes& votes, int64_t* labelTotal) {
    // With X = 0, W = 1000 and r = 150, shares 0.15 and 0.85 give origins 150, 350 and 550 for
    // windows 300 wide.
    const int xs[3] = {static_cast<int>(near * W + X), W / 2 + X - r, static_cast<int>(far * W + X) - 2 * r};
    const int ys[3] = {static_cast<int>(near * H + Y), H / 2 + Y - r, static_cast<int>(far * H + Y) - 2 * r};
    for (int wy = 0; wy < 3; ++wy)
        for (int wx = 0; wx < 3; ++wx) {
            ARECT window{xs[wx], ys[wy], 2 * r, 2 * r};
            reduced.clip(window);
            abmp::LBL_DATA labels{};
            const ARECT2 corners{window.x, window.y, window.x + window.width - 1, window.y + window.height - 1};
            if (window.width > 0 && window.height > 0 && abmp::lbl_main2(reduced, labels, corners) != 0) {
                abmp::lbl_free2(&labels);
                return -1;
            }
            // Taken before sentaku, so the total includes the labels it deselects.
            if (labelTotal != nullptr && *labelTotal < kLabelTotalLimit) *labelTotal += labels.count;
            sentaku(labels.labels, labels.count, t);
            // The profiles are cleared over their full length because the previous window filled
            // another stretch of them.
            std::fill(columns, columns + reduced.width(), 0);
            std::fill(rows, rows + reduced.height(), 0);
            xr_hist(columns, labels.labels, labels.count);
            yr_hist(rows, labels.labels, labels.count);
            const int vote = yoko_or_tate(columns, rows, window, t);
            if (vote == kLinesHorizontal) ++votes.horizontal;
            if (vote == kLinesVertical) ++votes.vertical;
            abmp::lbl_free2(&labels);
        }
    return 0;
}

}  // namespace

void sentaku(KRECT* labels, int64_t count, int t) {
    // For t = 22 a box goes when both differences reach 28, or when either reaches 66.
    const int t13 = t * 130 / 100;
    for (int64_t i = 1; i <= count; ++i) {
        KRECT& k = labels[i];
        const int w = k.x2 - k.x1;
        const int h = k.y2 - k.y1;
        if ((w >= t13 && h >= t13) || w >= 3 * t || h >= 3 * t) k.label = 0;
    }
    // Oversized boxes are already out, so a frame around the text cannot remove the characters
    // inside it. Of two identical boxes the earlier one survives, since a deselected box removes
    // nothing.
    for (int64_t i = 1; i <= count; ++i) {
        KRECT const& a = labels[i];
        if (a.label == 0) continue;
        for (int64_t j = 1; j <= count; ++j) {
            KRECT& b = labels[j];
            if (j == i || b.label == 0) continue;
            if (b.x1 >= a.x1 && b.y1 >= a.y1 && b.x2 <= a.x2 && b.y2 <= a.y2) b.label = 0;
        }
    }
}

void xr_hist(uint16_t* columns, KRECT const* labels, int64_t count) {
    for (int64_t i = 1; i <= count; ++i) {
        KRECT const& k = labels[i];
        if (k.label == 0) continue;
        // The whole box height is added for every column it spans, not the ink, so a zero entry
        // means that no selected box crosses that column.
        for (int x = k.x1; x <= k.x2; ++x) columns[x] = static_cast<uint16_t>(columns[x] + (k.y2 - k.y1 + 1));
    }
}

void yr_hist(uint16_t* rows, KRECT const* labels, int64_t count) {
    for (int64_t i = 1; i <= count; ++i) {
        KRECT const& k = labels[i];
        if (k.label == 0) continue;
        for (int y = k.y1; y <= k.y2; ++y) rows[y] = static_cast<uint16_t>(rows[y] + (k.x2 - k.x1 + 1));
    }
}

int yoko_or_tate(uint16_t const* columns, uint16_t const* rows, ARECT const& window, int t) {
    const int d = std::max(1, 2 * t);
    const int gx = BrokenSegments(columns, window.x, window.width, d);
    const int gy = BrokenSegments(rows, window.y, window.height, d);
    // Horizontal lines leave empty rows between them while their characters together cover most
    // columns, so the row profile is broken more often. Equal counts give no vote.
    if (gx < gy) return kLinesHorizontal;
    if (gy < gx) return kLinesVertical;
    return 0;
}

int LineDirectionFromVotes(int horizontal, int vertical, int64_t labelTotal, bool retry) {
    if (horizontal > vertical) return kLinesHorizontal;
    if (vertical > horizontal) return kLinesVertical;
    // A tie with 50 or more labels is final; with fewer, the first round returns 0 to ask for the
    // retry.
    return retry || labelTotal >= kEnoughLabels ? kLinesUndetermined : 0;
}

int mojiretu_no_muki(abmp::ABITMAP const* tile, ARECT const* region, int xResolution) {
    // At 300 dpi this gives f = 2, r = 150 and t = 22; 600 dpi gives the same r and t through f =
    // 4.
    const int f = xResolution <= 300 ? 2 : 4;
    const int r = xResolution / f;
    const int t = r * 60 / 400;
    CABitmap source;
    source.set(*tile);
    CABitmap reduced;
    const int rc = reduced.n_small(source, f, 1);
    if (rc < 0) return rc;
    uint16_t* columns = static_cast<uint16_t*>(Calloc(reduced.width(), sizeof(uint16_t)));
    uint16_t* rows = static_cast<uint16_t*>(Calloc(reduced.height(), sizeof(uint16_t)));
    // Stays -1 when a profile buffer could not be had or the first round fails.
    int result = -1;
    if (columns != nullptr && rows != nullptr) {
        const int X = region->x / f, Y = region->y / f, W = region->width / f, H = region->height / f;
        Votes votes;
        int64_t total = 0;
        if (VoteWindows(reduced, X, Y, W, H, r, t, 0.15, 0.85, columns, rows, votes, &total) == 0) {
            result = LineDirectionFromVotes(votes.horizontal, votes.vertical, total, false);
            if (result == 0) {
                Votes wide;
                result = VoteWindows(reduced, X, Y, W, H, r, t, 0.02, 0.98, columns, rows, wide, nullptr) == 0
                             ? LineDirectionFromVotes(wide.horizontal, wide.vertical, total, true)
                             : -1;
            }
        }
    }
    free(columns);
    free(rows);
    return result;
}

}  // namespace muki
