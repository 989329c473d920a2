// Ruled-table analysis: crossings of the ruled lines, their links and
// repairs, the cells as the smallest closed rectangles of links, and the
// table structure with its traced lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "muki_alloc.h"
#include "table_analyzer.h"

namespace muki {
namespace {

// Turns ruled lines into a grid of linked crossings, repairs the links, and reads cells and traced
// lines from them. keisen2kouten fills the nr by nc array that the other grid methods share; a
// line is represented by the up, down, left and right links between positions, and a position can
// carry links without being marked present. butu_butu, soto_waku, hige_kesu and keisen_hokan
// change these links, and kouten2cell then searches them for closed rectangles. kouten2kouzou
// depends on the marks and spans left by kouten2cell, and kouzou_tumeru on the single cell array
// built by kouten2kouzou.
tagAKOUTEN* At(tagAKOUTEN* k, int nc, int r, int c) { return &k[static_cast<size_t>(r) * nc + c]; }
tagAKOUTEN const* At(tagAKOUTEN const* k, int nc, int r, int c) { return &k[static_cast<size_t>(r) * nc + c]; }

// A crossing remembers up to two vertical lines by index, and one match is enough. The -1 tests
// keep two unfilled slots from counting as a shared line.
bool SharesVertical(tagAKOUTEN const& a, tagAKOUTEN const& x) {
    return (x.v1 != -1 && (a.v1 == x.v1 || a.v2 == x.v1)) || (x.v2 != -1 && (a.v1 == x.v2 || a.v2 == x.v2));
}

bool SharesHorizontal(tagAKOUTEN const& a, tagAKOUTEN const& x) {
    return (x.h1 != -1 && (a.h1 == x.h1 || a.h2 == x.h1)) || (x.h2 != -1 && (a.h1 == x.h2 || a.h2 == x.h2));
}

// Sets both directions together. A former partner of either end keeps its own pointer, so callers
// that relink a chain must go through the positions between.
void LinkVertical(tagAKOUTEN* upper, tagAKOUTEN* lower) {
    upper->down = lower;
    lower->up = upper;
}

void LinkHorizontal(tagAKOUTEN* left, tagAKOUTEN* right) {
    left->rightLink = right;
    right->leftLink = left;
}

int Links(tagAKOUTEN const& x) {
    return (x.up != nullptr) + (x.down != nullptr) + (x.leftLink != nullptr) + (x.rightLink != nullptr);
}

// The one link of x, and where the neighbour keeps its link back.
tagAKOUTEN** OnlyLink(tagAKOUTEN* x, tagAKOUTEN*** back) {
    // Needs at least one link: the final case dereferences rightLink without a test. _hige_kesu
    // makes sure of that by checking for exactly one link first.
    if (x->up != nullptr) {
        *back = &x->up->down;
        return &x->up;
    }
    if (x->down != nullptr) {
        *back = &x->down->up;
        return &x->down;
    }
    if (x->leftLink != nullptr) {
        *back = &x->leftLink->rightLink;
        return &x->leftLink;
    }
    *back = &x->rightLink->leftLink;
    return &x->rightLink;
}

void ClearLinks(tagAKOUTEN& x) { x.up = x.down = x.leftLink = x.rightLink = nullptr; }

}  // namespace

// Tests each horizontal line against each vertical one and records the meeting at the grid
// position given by their indexes, then links neighbours that lie on a common ruled line.
// crossings receives the number of grid positions filled, not the number of line pairs, since
// several broken pieces may share one row or column index.
int CATableAnalyzer::keisen2kouten(AKEISEN const* h, int nh, int nr, AKEISEN const* v, int nv, int nc, tagAKOUTEN* k,
                                   int* crossings, TABLE_C const& p) const {
    const int tx = p.w[6];
    const int ty = p.w[7];
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            // The links are not reset here, yet the linking below skips positions whose link is
            // already set. The array must therefore arrive with null links.
            tagAKOUTEN& x = *At(k, nc, r, c);
            x.row = static_cast<int16_t>(r);
            x.column = static_cast<int16_t>(c);
            x.h1 = x.h2 = x.v1 = x.v2 = -1;
            x.present = 0;
            x.mark = 0;
        }
    int count = 0;
    for (int i = 0; i < nh; ++i) {
        AKEISEN const& hl = h[i];
        for (int j = 0; j < nv; ++j) {
            AKEISEN const& vl = v[j];
            // Lines that stop just short of each other still meet. With tx = 3 and a horizontal
            // line starting at x = 100, a vertical line whose right edge is 97 is accepted and one
            // at 96 is not.
            if (vl.right < hl.left - tx || vl.left > hl.right + tx || vl.bottom < hl.top - ty ||
                vl.top > hl.bottom + ty)
                continue;
            tagAKOUTEN& x = *At(k, nc, hl.index, vl.index);
            if (!x.present) {
                // The box takes its columns from the vertical line and its rows from the
                // horizontal one: x 50..53 and y 100..102 give (50, 100, 53, 102).
                x.left = vl.left;
                x.top = hl.top;
                x.right = vl.right;
                x.bottom = hl.bottom;
                x.present = 1;
                x.h1 = static_cast<int16_t>(i);
                x.v1 = static_cast<int16_t>(j);
                ++count;
                continue;
            }
            // Another pair at the same position widens the box, and the second slot takes the
            // first line index that differs from the one already stored.
            x.left = std::min(x.left, vl.left);
            x.right = std::max(x.right, vl.right);
            x.top = std::min(x.top, hl.top);
            x.bottom = std::max(x.bottom, hl.bottom);
            if (x.h2 == -1 && x.h1 != i) x.h2 = static_cast<int16_t>(i);
            if (x.v2 == -1 && x.v1 != j) x.v2 = static_cast<int16_t>(j);
        }
    }
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            tagAKOUTEN* x = At(k, nc, r, c);
            if (!x->present) continue;
            // Searches upwards for the nearest crossing on the same vertical line whose down link
            // is free. The link may jump over absent positions; butu_butu later breaks it into
            // single steps.
            for (int rr = r - 1; rr >= 0; --rr) {
                tagAKOUTEN* a = At(k, nc, rr, c);
                if (!a->present || a->down != nullptr) continue;
                if (SharesVertical(*a, *x)) {
                    LinkVertical(a, x);
                    break;
                }
            }
            for (int cc = c - 1; cc >= 0; --cc) {
                tagAKOUTEN* a = At(k, nc, r, cc);
                if (!a->present || a->rightLink != nullptr) continue;
                if (SharesHorizontal(*a, *x)) {
                    LinkHorizontal(a, x);
                    break;
                }
            }
        }
    *crossings = count;
    return 0;
}

// Gives absent positions a box, as later steps may route lines through them or make them present.
// Rows come from the average of the horizontal lines with that index, columns from the vertical
// ones: tops of 100 and 104 give 102. Measured crossings keep their own box, and present is not
// changed.
void CATableAnalyzer::mesh(AKEISEN const* h, int nh, int nr, AKEISEN const* v, int nv, int nc, tagAKOUTEN* k) const {
    for (int r = 0; r < nr; ++r) {
        int sumTop = 0, sumBottom = 0, n = 0;
        for (int i = 0; i < nh; ++i)
            if (h[i].index == r) {
                sumTop += h[i].top;
                sumBottom += h[i].bottom;
                ++n;
            }
        // A row without lines has no average; leaving here also avoids a division by zero.
        if (n == 0) continue;
        for (int c = 0; c < nc; ++c) {
            tagAKOUTEN& x = *At(k, nc, r, c);
            if (x.present) continue;
            x.top = static_cast<int16_t>(sumTop / n);
            x.bottom = static_cast<int16_t>(sumBottom / n);
        }
    }
    for (int c = 0; c < nc; ++c) {
        int sumLeft = 0, sumRight = 0, n = 0;
        for (int j = 0; j < nv; ++j)
            if (v[j].index == c) {
                sumLeft += v[j].left;
                sumRight += v[j].right;
                ++n;
            }
        if (n == 0) continue;
        for (int r = 0; r < nr; ++r) {
            tagAKOUTEN& x = *At(k, nc, r, c);
            if (x.present) continue;
            x.left = static_cast<int16_t>(sumLeft / n);
            x.right = static_cast<int16_t>(sumRight / n);
        }
    }
}

// Replaces links that jump over grid positions by a chain of links between direct neighbours. A
// link from row 0 to row 3 becomes 0-1, 1-2, 2-3, so that later walks can stop at any position on
// the line. Each walk starts at a line's upper or left end.
void CATableAnalyzer::butu_butu(tagAKOUTEN* k, int nr, int nc) const {
    for (int i = nr * nc - 1; i >= 0; --i) {
        tagAKOUTEN* x = &k[i];
        if (x->down != nullptr && x->up == nullptr) {
            tagAKOUTEN* cur = x;
            while (cur->row + 1 < nr) {
                tagAKOUTEN* next = At(k, nc, cur->row + 1, cur->column);
                // Must be read before linking. An untouched position in between has no links, but
                // once linked to cur it would have up without down and look like the end of the
                // line.
                const bool end = next->up != nullptr && next->down == nullptr;
                LinkVertical(cur, next);
                if (end) break;
                cur = next;
            }
        }
        if (x->rightLink != nullptr && x->leftLink == nullptr) {
            tagAKOUTEN* cur = x;
            while (cur->column + 1 < nc) {
                tagAKOUTEN* next = At(k, nc, cur->row, cur->column + 1);
                const bool end = next->leftLink != nullptr && next->rightLink == nullptr;
                LinkHorizontal(cur, next);
                if (end) break;
                cur = next;
            }
        }
    }
}

// Closes the outer frame by linking all neighbours along the four borders, whether or not a line
// was found there. Needs nr and nc of at least 1, as the corners are addressed directly.
void CATableAnalyzer::soto_waku(tagAKOUTEN* k, int nr, int nc) const {
    for (int r = 0; r + 1 < nr; ++r) {
        LinkVertical(At(k, nc, r, 0), At(k, nc, r + 1, 0));
        LinkVertical(At(k, nc, r, nc - 1), At(k, nc, r + 1, nc - 1));
    }
    for (int c = 0; c + 1 < nc; ++c) {
        LinkHorizontal(At(k, nc, 0, c), At(k, nc, 0, c + 1));
        LinkHorizontal(At(k, nc, nr - 1, c), At(k, nc, nr - 1, c + 1));
    }
    // The corners lose any link that points out of the grid and become present, so that each can
    // serve as a cell corner.
    At(k, nc, 0, 0)->up = At(k, nc, 0, 0)->leftLink = nullptr;
    At(k, nc, 0, nc - 1)->up = At(k, nc, 0, nc - 1)->rightLink = nullptr;
    At(k, nc, nr - 1, 0)->down = At(k, nc, nr - 1, 0)->leftLink = nullptr;
    At(k, nc, nr - 1, nc - 1)->down = At(k, nc, nr - 1, nc - 1)->rightLink = nullptr;
    At(k, nc, 0, 0)->present = At(k, nc, 0, nc - 1)->present = 1;
    At(k, nc, nr - 1, 0)->present = At(k, nc, nr - 1, nc - 1)->present = 1;
}

// Removes a loose line end and follows the line inwards until a position has other than one link
// left. For A-B-C with C a junction of three links, A and B go, C keeps two links and the result
// is 2. The return value is nonzero exactly when something was removed.
int CATableAnalyzer::_hige_kesu(tagAKOUTEN* x) const {
    if (Links(*x) != 1) return 0;
    x->present = 0;
    tagAKOUTEN** back = nullptr;
    tagAKOUTEN** link = OnlyLink(x, &back);
    tagAKOUTEN* neighbour = *link;
    // The link was one-way, so there is no back link to cut and the walk ends here.
    if (*back == nullptr) {
        *link = nullptr;
        return 2;
    }
    *back = nullptr;
    // The neighbour's link back is already cut at this point; otherwise it would still count x and
    // the walk would stop too early.
    const int more = _hige_kesu(neighbour);
    *link = nullptr;
    return 1 + more;
}

// Repeats until a whole pass removes nothing. Each removal clears a link, so the loop ends.
void CATableAnalyzer::hige_kesu(tagAKOUTEN* k, int nr, int nc) const {
    int removed = 0;
    do {
        removed = 0;
        for (int i = nr * nc - 1; i >= 0; --i) removed += _hige_kesu(&k[i]);
    } while (removed != 0);
}

// Completes L-shaped corners inside the grid. A position with exactly one vertical and one
// horizontal link cannot separate rectangular cells on all its sides, so both arms are extended
// through it to the opposite side. Fewer than three rows leave no inner position to examine.
int CATableAnalyzer::keisen_hokan(AKEISEN const* /*h*/, int nr, AKEISEN const* /*v*/, int nc, tagAKOUTEN* k) const {
    if (nr < 3) return 0;
    int total = 0;
    int changes = 0;
    // Another pass is needed because an extended arm can stop at the end of a crossing line and
    // form a new L there.
    do {
        changes = 0;
        for (int r = 1; r <= nr - 2; ++r)
            for (int c = 1; c <= nc - 2; ++c) {
                tagAKOUTEN* x = At(k, nc, r, c);
                const bool vertical = (x->up != nullptr) != (x->down != nullptr);
                const bool horizontal = (x->leftLink != nullptr) != (x->rightLink != nullptr);
                if (!vertical || !horizontal || Links(*x) != 2) continue;
                // Walks away from the existing link: a corner linked down and right is extended up
                // and left, and ends with all four links.
                const int dr = x->down != nullptr ? -1 : 1;
                for (tagAKOUTEN* cur = x; cur->row + dr >= 0 && cur->row + dr < nr;) {
                    tagAKOUTEN* next = At(k, nc, cur->row + dr, c);
                    if (dr < 0)
                        LinkVertical(next, cur);
                    else
                        LinkVertical(cur, next);
                    // The arm stops at the first position carrying a horizontal link, or at the
                    // edge of the grid. That position becomes present because two lines now meet
                    // there.
                    if (next->leftLink != nullptr || next->rightLink != nullptr) {
                        next->present = 1;
                        break;
                    }
                    cur = next;
                }
                const int dc = x->rightLink != nullptr ? -1 : 1;
                for (tagAKOUTEN* cur = x; cur->column + dc >= 0 && cur->column + dc < nc;) {
                    tagAKOUTEN* next = At(k, nc, r, cur->column + dc);
                    if (dc < 0)
                        LinkHorizontal(next, cur);
                    else
                        LinkHorizontal(cur, next);
                    if (next->up != nullptr || next->down != nullptr) {
                        next->present = 1;
                        break;
                    }
                    cur = next;
                }
                ++changes;
            }
        total += changes;
    } while (changes != 0);
    return 0;
}

// Takes each present position in row order as a possible top-left corner and looks for the closest
// rectangle of links. Spans and interior go into the position itself, and mark ends as 1 for a
// cell and 0 otherwise. It also cuts links inside cells that span several bands, so the crossing
// array is changed for whatever reads it afterwards.
int CATableAnalyzer::kouten2cell(tagAKOUTEN* k, int nr, int nc, int* cells) const {
    for (int i = 0; i < nr * nc; ++i) k[i].mark = k[i].present ? -1 : 0;
    int count = 0;
    for (int r = 0; r + 1 < nr; ++r)
        for (int c = 0; c + 1 < nc; ++c) {
            tagAKOUTEN* t = At(k, nc, r, c);
            if (t->mark != -1) continue;
            tagAKOUTEN* corner = nullptr;
            if (t->down != nullptr)
                for (tagAKOUTEN* a = t->rightLink; a != nullptr && corner == nullptr; a = a->rightLink)
                    for (tagAKOUTEN* b = a->down; b != nullptr && corner == nullptr; b = b->down) {
                        tagAKOUTEN* l = b;
                        while (l != nullptr && l->column > c) l = l->leftLink;
                        if (l == nullptr || l->column != c) continue;
                        tagAKOUTEN* u = l;
                        while (u != nullptr && u->row > r) u = u->up;
                        if (u != nullptr && u->row == r) corner = b;
                    }
            if (corner == nullptr) {
                t->mark = 0;
                continue;
            }
            tagAKOUTEN* b = corner;
            t->mark = 1;
            t->columnSpan = static_cast<int16_t>(b->column - c);
            t->rowSpan = static_cast<int16_t>(b->row - r);
            // The interior begins one pixel past the top-left crossing and ends one before the
            // bottom-right one: right edge 53 and left edge 150 give columns 54..149.
            t->cellLeft = static_cast<int16_t>(t->right + 1);
            t->cellTop = static_cast<int16_t>(t->bottom + 1);
            t->cellRight = static_cast<int16_t>(b->left - 1);
            t->cellBottom = static_cast<int16_t>(b->top - 1);
            // Cuts the links that lead from the cell's borders into it. Otherwise a later search
            // could follow a stub inside and find a cell overlapping this one.
            if (t->columnSpan > 1)
                for (int cc = c + 1; cc < b->column; ++cc) {
                    At(k, nc, r, cc)->down = nullptr;
                    At(k, nc, b->row, cc)->up = nullptr;
                }
            if (t->rowSpan > 1)
                for (int rr = r + 1; rr < b->row; ++rr) {
                    At(k, nc, rr, c)->rightLink = nullptr;
                    At(k, nc, rr, b->column)->leftLink = nullptr;
                }
            for (int rr = r + 1; rr < b->row; ++rr)
                for (int cc = c + 1; cc < b->column; ++cc) {
                    tagAKOUTEN* inside = At(k, nc, rr, cc);
                    if (!inside->present) continue;
                    // Inner positions come later in the scan, so clearing the mark here stops them
                    // from opening a cell of their own.
                    inside->mark = 0;
                    ClearLinks(*inside);
                }
            ++count;
        }
    *cells = count;
    return 0;
}

// Copies the marked positions, row by row, into one contiguous cell array with a row table
// pointing into it. cells must be the count from kouten2cell for the same marks, because the fill
// does not check it. Needs nr of at least 2, as the first row is written directly. On failure the
// table is left with no rows and -1 is returned.
int CATableAnalyzer::kouten2kouzou(tagAKOUTEN const* k, int /*crossings*/, int cells, int nr, int nc,
                                   ATABLE* t) const {
    ATBL_ROW* rows = static_cast<ATBL_ROW*>(Calloc(nr - 1, sizeof(ATBL_ROW)));
    ATBL_CELL* all = static_cast<ATBL_CELL*>(Calloc(cells, sizeof(ATBL_CELL)));
    if (rows == nullptr || all == nullptr) {
        free(rows);
        free(all);
        t->rows = nullptr;
        t->rowCount = t->columnCount = 0;
        return -1;
    }
    int n = 0;
    for (int r = 0; r + 1 < nr; ++r) {
        ATBL_CELL* first = all + n;
        int inRow = 0;
        for (int c = 0; c + 1 < nc; ++c) {
            tagAKOUTEN const& x = *At(k, nc, r, c);
            if (x.mark != 1) continue;
            all[n++] = ATBL_CELL{x.columnSpan, x.rowSpan, static_cast<int16_t>(r), static_cast<int16_t>(c),
                                 x.cellLeft,   x.cellTop, x.cellRight,             x.cellBottom};
            ++inRow;
        }
        rows[r].count = static_cast<int16_t>(inRow);
        // A band in which no cell starts gets a null pointer and a count of 0.
        rows[r].cells = inRow > 0 ? first : nullptr;
    }
    // The first band always points at the cell array, which is released through it.
    rows[0].cells = all;
    t->rows = rows;
    t->rowCount = static_cast<int16_t>(nr - 1);
    t->columnCount = static_cast<int16_t>(nc - 1);
    return 0;
}

// Removes grid bands in which no cell starts and lowers positions and spans to match. If bands 1
// and 4 are empty, a cell at row 3 with rowSpan 2 moves to row 2 with rowSpan 1. If memory runs
// out the table is unchanged and -1 is returned.
int CATableAnalyzer::kouzou_tumeru(ATABLE* t) const {
    const int nr = t->rowCount;
    const int nc = t->columnCount;
    int16_t* rowStarts = static_cast<int16_t*>(Calloc(nr + 1, sizeof(int16_t)));
    int16_t* colStarts = static_cast<int16_t*>(Calloc(nc + 1, sizeof(int16_t)));
    if (rowStarts == nullptr || colStarts == nullptr) {
        free(rowStarts);
        free(colStarts);
        return -1;
    }
    int cells = 0;
    for (int r = 0; r < nr; ++r) cells += t->rows[r].count;
    // Through the first row all cells can be read as one array, since kouten2kouzou stores them
    // without gaps.
    ATBL_CELL* all = nr > 0 ? t->rows[0].cells : nullptr;
    for (int i = 0; i < cells; ++i) {
        ++rowStarts[all[i].row];
        ++colStarts[all[i].column];
    }
    auto emptyBetween = [](int16_t const* starts, int from, int to) {
        int n = 0;
        for (int b = from; b < to; ++b) n += starts[b] == 0;
        return n;
    };
    for (int i = 0; i < cells; ++i) {
        ATBL_CELL& cell = all[i];
        // Spans are adjusted before row and column, because the bands they cover are counted from
        // the cell's old position.
        cell.rowSpan = static_cast<int16_t>(cell.rowSpan - emptyBetween(rowStarts, cell.row + 1, cell.row + cell.rowSpan));
        cell.columnSpan = static_cast<int16_t>(cell.columnSpan -
                                               emptyBetween(colStarts, cell.column + 1, cell.column + cell.columnSpan));
        cell.row = static_cast<int16_t>(cell.row - emptyBetween(rowStarts, 0, cell.row));
        cell.column = static_cast<int16_t>(cell.column - emptyBetween(colStarts, 0, cell.column));
    }
    int kept = 0;
    for (int r = 0; r < nr; ++r)
        if (t->rows[r].count > 0) t->rows[kept++] = t->rows[r];
    t->rowCount = static_cast<int16_t>(kept);
    t->columnCount = static_cast<int16_t>(nc - emptyBetween(colStarts, 0, nc));
    free(rowStarts);
    free(colStarts);
    return 0;
}

// Traces the links back into whole lines: a horizontal line starts where there is a right link but
// no left one and ends where it is the other way round; vertical lines follow the same rule
// downwards. The starts are counted first to size the two arrays.
int CATableAnalyzer::kouten2hyou(tagAKOUTEN const* k, int nr, int nc, ATABLE* t) const {
    int nh = 0, nv = 0;
    for (int i = 0; i < nr * nc; ++i) {
        nh += k[i].leftLink == nullptr && k[i].rightLink != nullptr;
        nv += k[i].up == nullptr && k[i].down != nullptr;
    }
    ATBL_LINE* hl = static_cast<ATBL_LINE*>(Calloc(nh, sizeof(ATBL_LINE)));
    ATBL_LINE* vl = static_cast<ATBL_LINE*>(Calloc(nv, sizeof(ATBL_LINE)));
    if (hl == nullptr || vl == nullptr) {
        free(hl);
        free(vl);
        return -1;
    }
    auto widen = [](ATBL_LINE& l, tagAKOUTEN const& x) {
        l.left = std::min(l.left, x.left);
        l.top = std::min(l.top, x.top);
        l.right = std::max(l.right, x.right);
        l.bottom = std::max(l.bottom, x.bottom);
    };
    int h = 0;
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            tagAKOUTEN const& s = *At(k, nc, r, c);
            if (s.leftLink != nullptr || s.rightLink == nullptr) continue;
            ATBL_LINE& l = hl[h++];
            l = ATBL_LINE{s.left, s.top, s.right, s.bottom};
            for (int e = c + 1; e < nc; ++e) {
                tagAKOUTEN const& x = *At(k, nc, r, e);
                if (x.leftLink == nullptr || x.rightLink != nullptr) continue;
                // Only the two end positions shape the box: (50, 100, 53, 102) and (200, 99, 203,
                // 101) give (50, 99, 203, 102).
                widen(l, x);
                // Resumes after the end just found, so a row can deliver several separate lines.
                c = e;
                break;
            }
        }
    int v = 0;
    for (int c = 0; c < nc; ++c)
        for (int r = 0; r < nr; ++r) {
            tagAKOUTEN const& s = *At(k, nc, r, c);
            if (s.up != nullptr || s.down == nullptr) continue;
            ATBL_LINE& l = vl[v++];
            l = ATBL_LINE{s.left, s.top, s.right, s.bottom};
            for (int e = r + 1; e < nr; ++e) {
                tagAKOUTEN const& x = *At(k, nc, e, c);
                if (x.up == nullptr || x.down != nullptr) continue;
                widen(l, x);
                r = e;
                break;
            }
        }
    t->horizontal = hl;
    t->horizontalCount = h;
    t->vertical = vl;
    t->verticalCount = v;
    return 0;
}

// Builds a full grid with one 1 by 1 cell per position and copies each source box to the position
// where its cell starts. A cell spanning two columns fills the first position, and the second
// keeps a zero box. dst is cleared before src is read, so the two must be different tables. An
// empty source gives an empty dst and 0.
int CATableAnalyzer::table_convert2(ATABLE* dst, ATABLE const* src) const {
    *dst = ATABLE{};
    const int n = src->rowCount;
    const int m = src->columnCount;
    if (n <= 0 || m <= 0) return 0;
    ATBL_ROW* rows = static_cast<ATBL_ROW*>(Calloc(n, sizeof(ATBL_ROW)));
    ATBL_CELL* cells = static_cast<ATBL_CELL*>(Calloc(static_cast<size_t>(n) * m, sizeof(ATBL_CELL)));
    if (rows == nullptr || cells == nullptr) {
        free(rows);
        free(cells);
        return -1;
    }
    for (int r = 0; r < n; ++r) {
        rows[r].count = static_cast<int16_t>(m);
        rows[r].cells = cells + static_cast<size_t>(r) * m;
        for (int c = 0; c < m; ++c)
            rows[r].cells[c] = ATBL_CELL{1, 1, static_cast<int16_t>(r), static_cast<int16_t>(c), 0, 0, 0, 0};
    }
    for (int r = 0; r < n; ++r) {
        for (int i = 0; i < src->rows[r].count; ++i) {
            ATBL_CELL const& s = src->rows[r].cells[i];
            // Cells that start outside the grid are skipped, as their position would index past
            // the array.
            if (s.row < 0 || s.row >= n || s.column < 0 || s.column >= m) continue;
            ATBL_CELL& d = cells[static_cast<size_t>(s.row) * m + s.column];
            d.left = s.left;
            d.top = s.top;
            d.right = s.right;
            d.bottom = s.bottom;
        }
    }
    dst->rows = rows;
    dst->rowCount = static_cast<int16_t>(n);
    dst->columnCount = static_cast<int16_t>(m);
    return 0;
}

// Builds the dense form beside the original, so a failure leaves t as it was. On success t takes
// over the new arrays; the traced lines are not carried over, and their pointers and counts become
// zero.
int CATableAnalyzer::table_convert(ATABLE* t) const {
    ATABLE dense{};
    const int rc = table_convert2(&dense, t);
    if (rc < 0) return rc;
    ::table_free(t);
    *t = dense;
    return 0;
}

}  // namespace muki
