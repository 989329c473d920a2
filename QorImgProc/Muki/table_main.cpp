// Ruled-table analysis: segments, ruled lines, grid rows and columns, border
// lines, and the driver with its entry functions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/runlist.h"
#include "muki_alloc.h"
#include "table_analyzer.h"
#include "union_find.h"

using abmp::ARECT;
using abmp::CABitmap;

namespace muki {
namespace {

// Union-find numbers stay within 16 bits, as the analysis counts them.
constexpr int kMaxItems = 65535;

// Lengths in pixels at 400 dpi, scaled by table_adjust_para before use. Entries 0 and 1 are the
// shortest horizontal and vertical runs kept, 2 and 3 the gaps bridged when segments are joined, 4
// and 5 the tolerances for grouping lines, and 8 the reach used by kasou_keisen.
constexpr int32_t kDefaults[9] = {130, 72, 8, 8, 35, 35, 40, 40, 30};

// Common form of a horizontal or vertical segment, so that one routine serves both directions.
// first and last are inclusive and run along the line, at is the row or column it lies in, and
// group counts from 1, with 0 meaning not yet assigned.
struct FlatSegment {
    int first, last, at, group;
};

// Joins segments (sorted by row or column) into ruled lines: neighbours in
// the same or the next row whose ranges meet, widened by the gap.
int JoinSegments(std::vector<FlatSegment>& segs, int gap, bool horizontal, AKEISEN** lines, int* count) {
    // The input must be sorted by at, since the inner loop stops at the first segment more than
    // one row or column away. On success the caller owns *lines; on -1 neither output has been
    // written.
    const int n = static_cast<int>(segs.size());
    // Groups count from 1, so n + 1 entries are needed for the case where no two segments join.
    int32_t* map = static_cast<int32_t*>(Calloc(n + 1, sizeof(int32_t)));
    if (map == nullptr) return -1;
    int groups = 0;
    for (int i = 0; i < n; ++i) {
        FlatSegment& a = segs[i];
        if (a.group == 0) a.group = ++groups;
        for (int j = i + 1; j < n && segs[j].at - a.at <= 1; ++j) {
            FlatSegment& b = segs[j];
            // With a at 100..200 and a gap of 6, a segment starting at 206 joins and one starting
            // at 207 does not. If b already belongs to another group, the two groups are united in
            // the map, so strands that meet later still end as one line.
            if (b.group == a.group || b.last < a.first - gap || b.first > a.last + gap) continue;
            if (b.group == 0)
                b.group = a.group;
            else
                UniteGroups(map, a.group, b.group);
        }
    }
    // From here on map[g] holds the final number of group g, again counted from 1, hence the - 1
    // at the lookup below.
    const int finals = RenumberGroups(map, groups);
    AKEISEN* out = static_cast<AKEISEN*>(Calloc(finals, sizeof(AKEISEN)));
    if (out == nullptr) {
        free(map);
        return -1;
    }
    // The inverted extremes let the first segment of a line set its four sides through min and
    // max.
    for (int g = 0; g < finals; ++g) {
        out[g].left = out[g].top = INT16_MAX;
        out[g].right = out[g].bottom = INT16_MIN;
        out[g].kind = kLineFound;
    }
    // A line's box is the union of its segments: a slightly skewed rule on rows 50, 51 and 52 gets
    // top 50 and bottom 52.
    for (FlatSegment const& s : segs) {
        AKEISEN& l = out[map[s.group] - 1];
        const int lo = horizontal ? s.first : s.at;
        const int hi = horizontal ? s.last : s.at;
        const int top = horizontal ? s.at : s.first;
        const int bottom = horizontal ? s.at : s.last;
        l.left = static_cast<int16_t>(std::min<int>(l.left, lo));
        l.right = static_cast<int16_t>(std::max<int>(l.right, hi));
        l.top = static_cast<int16_t>(std::min<int>(l.top, top));
        l.bottom = static_cast<int16_t>(std::max<int>(l.bottom, bottom));
    }
    free(map);
    *lines = out;
    *count = finals;
    return 0;
}

// The subtraction is done in int, so two 16-bit coordinates cannot overflow it.
int yoko_COMPARE(void const* a, void const* b) {
    return static_cast<AKEISEN const*>(a)->top - static_cast<AKEISEN const*>(b)->top;
}

int tate_COMPARE(void const* a, void const* b) {
    return static_cast<AKEISEN const*>(a)->left - static_cast<AKEISEN const*>(b)->left;
}

// Groups lines whose extents (top..bottom, or left..right) meet, widened by tol.
int GroupLines(AKEISEN* lines, int count, int tol, bool horizontal) {
    // Writes each line's group into index and returns the number of groups, or -1 without memory.
    // The caller's array is reordered: sorting by position opens the groups from the top or the
    // left, and kasou_keisen reads index 0 as the first border.
    for (int i = 0; i < count; ++i) lines[i].index = 0;
    qsort(lines, count, sizeof(AKEISEN), horizontal ? yoko_COMPARE : tate_COMPARE);
    int32_t* map = static_cast<int32_t*>(Calloc(count + 1, sizeof(int32_t)));
    int32_t* group = static_cast<int32_t*>(Calloc(count + 1, sizeof(int32_t)));
    if (map == nullptr || group == nullptr) {
        free(map);
        free(group);
        return -1;
    }
    int groups = 0;
    // Grouping chains through neighbours. With a tolerance of 26, lines at 100..102, 120..122 and
    // 140..142 form one group, although the first and third are 38 apart, because the middle one
    // reaches both.
    for (int i = 0; i < count; ++i) {
        if (group[i] == 0) group[i] = ++groups;
        const int lo = horizontal ? lines[i].top : lines[i].left;
        const int hi = horizontal ? lines[i].bottom : lines[i].right;
        for (int j = i + 1; j < count; ++j) {
            const int jlo = horizontal ? lines[j].top : lines[j].left;
            const int jhi = horizontal ? lines[j].bottom : lines[j].right;
            if (group[j] == group[i] || jhi < lo - tol || jlo > hi + tol) continue;
            if (group[j] == 0)
                group[j] = group[i];
            else
                UniteGroups(map, group[i], group[j]);
        }
    }
    const int finals = RenumberGroups(map, groups);
    for (int i = 0; i < count; ++i) lines[i].index = static_cast<int16_t>(map[group[i]] - 1);
    free(map);
    free(group);
    return finals;
}

}  // namespace

void CATableAnalyzer::table_adjust_para(TABLE_C const& in, int dpi, TABLE_C& out) const {
    out = in;
    // Integer division rounds down: at 300 dpi 130 becomes 97 and 30 becomes 22.
    for (int i = 0; i <= 8; ++i) out.w[i] = in.w[i] * dpi / 400;
}

int CATableAnalyzer::yoko_senbun_extract(CABitmap const& bmp, ARECT const& r, TABLE_C const& p, AYOKO_SENBUN** rows,
                                         int* total) const {
    *rows = nullptr;
    *total = 0;
    // An empty region is not an error here: the result is 0 with a null array and no segments,
    // which table_main then reports as -2.
    if (r.width <= 0 || r.height <= 0) return 0;
    // Zeroed memory leaves a null segment pointer in rows without segments, and yoko_senbun_free
    // depends on that when the loop stops halfway.
    AYOKO_SENBUN* out = static_cast<AYOKO_SENBUN*>(Calloc(r.height, sizeof(AYOKO_SENBUN)));
    short* runs = static_cast<short*>(Malloc(sizeof(short) * (r.width + 5)));
    // The lower bound of 1 avoids a division by zero in the next line when the scaled length is 0.
    // For a width of 1000 and a minimum of 97 the buffer gets 12 entries, while at most 10 such
    // runs fit with a white pixel between them.
    const int minimum = std::max(1, p.w[0]);
    ASENBUN* work = static_cast<ASENBUN*>(Malloc(sizeof(ASENBUN) * ((r.width + minimum - 1) / minimum + 1)));
    if (out == nullptr || runs == nullptr || work == nullptr) {
        free(out);
        free(runs);
        free(work);
        return -1;
    }
    const int x0 = r.x;
    const int x1 = r.x + r.width - 1;
    for (int i = 0; i < r.height; ++i) {
        const int y = r.y + i;
        abmp::bit2run(bmp.row(y), x0, x1, runs);
        int n = 0;
        // Pairs start at runs[1] and a negative entry ends the list. The second value of a pair is
        // the first pixel after the run: 10 and 110 give a length of 100 and the segment 10..109.
        for (int k = 1; runs[k] >= 0 && runs[k + 1] >= 0; k += 2)
            if (runs[k + 1] - runs[k] >= p.w[0])
                work[n++] = ASENBUN{static_cast<uint16_t>(runs[k]), static_cast<uint16_t>(runs[k + 1] - 1)};
        out[i].y = static_cast<uint16_t>(y);
        out[i].count = static_cast<uint16_t>(n);
        if (n == 0) continue;
        out[i].segments = static_cast<ASENBUN*>(Malloc(sizeof(ASENBUN) * n));
        // The rows filled so far are released together with the array, and *rows is still null, so
        // the caller has nothing to free.
        if (out[i].segments == nullptr) {
            free(runs);
            free(work);
            yoko_senbun_free(out, r.height);
            return -1;
        }
        std::memcpy(out[i].segments, work, sizeof(ASENBUN) * n);
        *total += n;
    }
    free(runs);
    free(work);
    *rows = out;
    return 0;
}

int CATableAnalyzer::tate_senbun_extract(CABitmap const& bmp, ARECT const& r, TABLE_C const& p, ATATE_SENBUN** columns,
                                         int* total) const {
    *columns = nullptr;
    *total = 0;
    if (r.width <= 0 || r.height <= 0) return 0;
    ATATE_SENBUN* out = static_cast<ATATE_SENBUN*>(Calloc(r.width, sizeof(ATATE_SENBUN)));
    // Separate runs in a column need a white pixel between them, so there are at most (height + 1)
    // / 2: for height 5 that is 3, and the buffer holds 4.
    ASENBUN* work = static_cast<ASENBUN*>(Malloc(sizeof(ASENBUN) * (r.height / 2 + 2)));
    if (out == nullptr || work == nullptr) {
        free(out);
        free(work);
        return -1;
    }
    const int y1 = r.y + r.height - 1;
    for (int i = 0; i < r.width; ++i) {
        const int x = r.x + i;
        // The leftmost pixel of a byte is its top bit: x = 10 reads byte 1 with mask 0x20.
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        int n = 0;
        int y = r.y;
        while (y <= y1) {
            if ((bmp.row(y)[x >> 3] & mask) == 0) {
                ++y;
                continue;
            }
            const int ys = y;
            while (y + 1 <= y1 && (bmp.row(y + 1)[x >> 3] & mask) != 0) ++y;
            const int ye = y;
            if (ye - ys + 1 >= p.w[1]) work[n++] = ASENBUN{static_cast<uint16_t>(ys), static_cast<uint16_t>(ye)};
            // Pixel ye + 1 is already known to be white or lies below the region, so the scan
            // resumes one further down.
            y = ye + 2;
        }
        out[i].x = static_cast<uint16_t>(x);
        out[i].count = static_cast<uint16_t>(n);
        if (n == 0) continue;
        out[i].segments = static_cast<ASENBUN*>(Malloc(sizeof(ASENBUN) * n));
        if (out[i].segments == nullptr) {
            free(work);
            tate_senbun_free(out, r.width);
            return -1;
        }
        std::memcpy(out[i].segments, work, sizeof(ASENBUN) * n);
        *total += n;
    }
    free(work);
    *columns = out;
    return 0;
}

int CATableAnalyzer::yoko_senbun2keisen(AYOKO_SENBUN const* rows, int rowCount, int total, TABLE_C const& p,
                                        AKEISEN** lines, int* count) const {
    // Walking the rows from top to bottom yields the order by row that JoinSegments requires.
    std::vector<FlatSegment> segs;
    segs.reserve(total);
    for (int i = 0; i < rowCount; ++i)
        for (int k = 0; k < rows[i].count; ++k)
            segs.push_back(FlatSegment{rows[i].segments[k].first, rows[i].segments[k].last, rows[i].y, 0});
    return JoinSegments(segs, p.w[2], true, lines, count);
}

int CATableAnalyzer::tate_senbun2keisen(ATATE_SENBUN const* columns, int columnCount, int total, TABLE_C const& p,
                                        AKEISEN** lines, int* count) const {
    // Here at is the x position, while first and last are vertical positions.
    std::vector<FlatSegment> segs;
    segs.reserve(total);
    for (int i = 0; i < columnCount; ++i)
        for (int k = 0; k < columns[i].count; ++k)
            segs.push_back(FlatSegment{columns[i].segments[k].first, columns[i].segments[k].last, columns[i].x, 0});
    return JoinSegments(segs, p.w[3], false, lines, count);
}

void CATableAnalyzer::yoko_senbun_free(AYOKO_SENBUN* rows, int rowCount) const {
    if (rows == nullptr) return;
    for (int i = 0; i < rowCount; ++i) free(rows[i].segments);
    free(rows);
}

void CATableAnalyzer::tate_senbun_free(ATATE_SENBUN* columns, int columnCount) const {
    if (columns == nullptr) return;
    for (int i = 0; i < columnCount; ++i) free(columns[i].segments);
    free(columns);
}

// Sorts the lines by top, stores each one's grid row in index and returns the number of grid rows,
// or -1 on failure.
int CATableAnalyzer::yoko_keisen_iroiro(AKEISEN* lines, int count, TABLE_C const& p) const {
    return GroupLines(lines, count, p.w[4], true);
}

int CATableAnalyzer::tate_keisen_iroiro(AKEISEN* lines, int count, TABLE_C const& p) const {
    return GroupLines(lines, count, p.w[5], false);
}

int CATableAnalyzer::kasou_keisen(AKEISEN const* h, int nh, int nr, AKEISEN** v, int* nv, int nc,
                                  TABLE_C const& p) const {
    // Supplies a left or right border where the horizontal lines end close together but no
    // vertical line stands near. index must already be set by the two grouping calls. The result
    // has bit 1 for a left line and bit 2 for a right one; *v may move and *nv grows accordingly.
    const int t = p.w[8];
    // a is the leftmost start over the whole table, b and c the starts of the first and last grid
    // rows. rall, rtop and d are the matching right ends, and top0 to bot is the height given to
    // an added line.
    int a = INT16_MAX, b = INT16_MAX, top0 = INT16_MAX, c = INT16_MAX, d = INT16_MIN, bot = INT16_MIN;
    int rtop = INT16_MIN, rall = INT16_MIN;
    for (int i = 0; i < nh; ++i) {
        AKEISEN const& l = h[i];
        a = std::min<int>(a, l.left);
        rall = std::max<int>(rall, l.right);
        if (l.index == 0) {
            b = std::min<int>(b, l.left);
            top0 = std::min<int>(top0, l.top);
            rtop = std::max<int>(rtop, l.right);
        }
        if (l.index == nr - 1) {
            c = std::min<int>(c, l.left);
            d = std::max<int>(d, l.right);
            bot = std::max<int>(bot, l.bottom);
        }
    }
    int v0l = INT16_MAX, v0r = INT16_MIN, vnl = INT16_MAX, vnr = INT16_MIN;
    for (int i = 0; i < *nv; ++i) {
        AKEISEN const& l = (*v)[i];
        if (l.index == 0) {
            v0l = std::min<int>(v0l, l.left);
            v0r = std::max<int>(v0r, l.right);
        }
        if (l.index == nc - 1) {
            vnl = std::min<int>(vnl, l.left);
            vnr = std::max<int>(vnr, l.right);
        }
    }
    const int lo = a, hi = std::max(b, c);
    const int lo2 = std::min(rtop, d), hi2 = rall;
    // With t = 22, starts of 100 overall, 105 in the first row and 102 in the last give 100..105,
    // a spread of 5. If the first vertical group begins at 400, 105 lies left of 378 and a line is
    // added; if it spans 120..123, none is.
    const bool left = hi - lo < t && (hi < v0l - t || lo > v0r + t);
    const bool right = hi2 - lo2 < t && (hi2 < vnl - t || lo2 > vnr + t);
    const int add = (left ? 1 : 0) + (right ? 1 : 0);
    if (add == 0) return 0;
    AKEISEN* grown = static_cast<AKEISEN*>(Realloc(*v, sizeof(AKEISEN) * (*nv + add)));
    // A failed enlargement counts as nothing added: the old array stays in place and the analysis
    // goes on with it.
    if (grown == nullptr) return 0;
    *v = grown;
    // Added lines carry index 0 on either side, so the vertical lines must be grouped again before
    // their indices are used; table_main does so on a nonzero result.
    if (left)
        grown[(*nv)++] = AKEISEN{static_cast<int16_t>(lo), static_cast<int16_t>(top0), static_cast<int16_t>(hi),
                                 static_cast<int16_t>(bot), 0, 0, kLineAdded, 0};
    if (right)
        grown[(*nv)++] = AKEISEN{static_cast<int16_t>(lo2), static_cast<int16_t>(top0), static_cast<int16_t>(hi2),
                                 static_cast<int16_t>(bot), 0, 0, kLineAdded, 0};
    return (left ? 1 : 0) | (right ? 2 : 0);
}

// A null pointer is accepted, which lets table_main call this after the lines have already been
// released.
void CATableAnalyzer::yoko_keisen_free(AKEISEN* lines) const { free(lines); }
void CATableAnalyzer::tate_keisen_free(AKEISEN* lines) const { free(lines); }

int CATableAnalyzer::table_main(CABitmap const& bmp, ARECT const& rect, int dpi, ATABLE* t,
                                TABLE_C const& para) const {
    // The analysis works on the rectangle clipped to the bitmap. *t is overwritten without being
    // released, so a table that still holds arrays must go through table_free first.
    ARECT r{};
    bmp.clip(r, rect);
    *t = ATABLE{};
    TABLE_C p{};
    table_adjust_para(para, dpi, p);

    AYOKO_SENBUN* rows = nullptr;
    ATATE_SENBUN* columns = nullptr;
    AKEISEN* h = nullptr;
    AKEISEN* v = nullptr;
    tagAKOUTEN* k = nullptr;
    int nh = 0, nv = 0;
    // The lambda gives the steps one common exit, so the releases below follow whichever return is
    // taken. The result is 0 for a table, -1 for a failure and -2 when no table was found.
    const int result = [&]() -> int {
        int totalH = 0, totalV = 0;
        if (yoko_senbun_extract(bmp, r, p, &rows, &totalH) != 0) return -1;
        if (tate_senbun_extract(bmp, r, p, &columns, &totalV) != 0) return -1;
        if (totalH == 0 || totalV == 0 || totalH > kMaxItems || totalV > kMaxItems) return -2;
        if (yoko_senbun2keisen(rows, r.height, totalH, p, &h, &nh) != 0) return -1;
        if (tate_senbun2keisen(columns, r.width, totalV, p, &v, &nv) != 0) return -1;
        if (nh < 2 || nv < 2) return -2;
        yoko_senbun_free(rows, r.height);
        tate_senbun_free(columns, r.width);
        // Set to null so that the common release below does not free the arrays a second time.
        rows = nullptr;
        columns = nullptr;
        const int nr = yoko_keisen_iroiro(h, nh, p);
        int nc = tate_keisen_iroiro(v, nv, p);
        if (nr < 0 || nc < 0) return -1;
        // Two pieces of one broken rule count as two lines but form a single grid row, so the
        // counts are tested again after grouping.
        if (nr < 2 || nc < 2) return -2;
        // An added border can raise nc and shift the column numbers, so this has to happen before
        // the grid of nr x nc crossings is allocated.
        if (kasou_keisen(h, nh, nr, &v, &nv, nc, p) != 0) {
            nc = tate_keisen_iroiro(v, nv, p);
            if (nc < 0) return -1;
        }
        k = static_cast<tagAKOUTEN*>(Calloc(static_cast<size_t>(nr) * nc, sizeof(tagAKOUTEN)));
        if (k == nullptr) return -1;
        int crossings = 0;
        keisen2kouten(h, nh, nr, v, nv, nc, k, &crossings, p);
        mesh(h, nh, nr, v, nv, nc, k);
        butu_butu(k, nr, nc);
        soto_waku(k, nr, nc);
        hige_kesu(k, nr, nc);
        keisen_hokan(h, nr, v, nc, k);
        // keisen_hokan is the last step that reads the lines; the cells are built from the
        // crossings in k.
        yoko_keisen_free(h);
        tate_keisen_free(v);
        h = v = nullptr;
        int cells = 0;
        kouten2cell(k, nr, nc, &cells);
        if (cells == 0) return -2;
        if (kouten2kouzou(k, crossings, cells, nr, nc, t) != 0) return -1;
        if (kouzou_tumeru(t) != 0) return -1;
        if (kouten2hyou(k, nr, nc, t) != 0) return -1;
        return 0;
    }();
    yoko_senbun_free(rows, r.height);
    tate_senbun_free(columns, r.width);
    yoko_keisen_free(h);
    tate_keisen_free(v);
    free(k);
    return result;
}

}  // namespace muki

using muki::ATABLE;
using muki::CATableAnalyzer;
using muki::TABLE_C;

extern "C" {

int table_set_para(TABLE_C* p) {
    if (p == nullptr) return 0;
    *p = TABLE_C{};
    std::memcpy(p->w, muki::kDefaults, sizeof muki::kDefaults);
    return 0;
}

int table_main(abmp::ABITMAP* bitmap, abmp::ARECT* rect, int dpi, ATABLE* table, TABLE_C* para) {
    if (bitmap == nullptr || rect == nullptr || table == nullptr || para == nullptr) return -1;
    // The vectors used in the analysis can throw when memory runs out, and no exception may leave
    // a C function, so it becomes -1.
    try {
        CABitmap view;
        view.set(*bitmap);
        return CATableAnalyzer().table_main(view, *rect, dpi, table, *para);
    } catch (...) {
        return -1;
    }
}

int table_convert2(ATABLE* dst, ATABLE* src) {
    if (dst == nullptr || src == nullptr) return -1;
    return CATableAnalyzer().table_convert2(dst, src);
}

int table_convert(ATABLE* t) {
    if (t == nullptr) return -1;
    return CATableAnalyzer().table_convert(t);
}

int table_free(ATABLE* t) {
    if (t == nullptr) return 0;
    // The cells are released through the first row's pointer, which has to be read before the rows
    // themselves go. The reset at the end leaves null pointers, so a second call on the same table
    // has nothing left to free.
    if (t->rows != nullptr && t->rowCount > 0) free(t->rows[0].cells);
    free(t->rows);
    free(t->horizontal);
    free(t->vertical);
    *t = ATABLE{};
    return 0;
}

int table_main2(muki::ATBL_YOKO_SEN*, int, muki::ATBL_TATE_SEN*, int, int, ATABLE*, TABLE_C*) { return 0; }

}  // extern "C"
