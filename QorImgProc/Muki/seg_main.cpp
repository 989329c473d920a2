// Page segmentation: the driver, component collection, merging of broken
// pieces, the character size, classification and the large components.
#include <algorithm>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <new>

#include "muki_alloc.h"
#include "segmenter.h"
#include "union_find.h"

using abmp::ARECT2;
using abmp::CABitmap;

namespace muki {

// One table shared by all objects. It is zero until set_para fills it, and adjust_para copies it
// into an object when a run starts.
int32_t CABunsyoKiridasi::m_katuji_c_org[kSegParaWords] = {};

namespace {

// seg_main refuses pages with a side of this length or more, so page coordinates stay below it.
// That lets step_1 use it as the starting value for a minimum and lets coordinates fit 16-bit
// fields.
constexpr int kMaxSide = 32767;

// Words scaled by dpi / 100 when a call starts.
constexpr int kScaledWords[] = {0, 1, 2, 4, 5, 11, 12, 13, 18, 19, 20, 21, 24, 25, 30, 33, 36, 37};

// Edges are inclusive: boxes sharing one pixel row or column meet, while a box ending at 9 and one
// starting at 10 do not.
bool Meets(int l1, int t1, int r1, int b1, int l2, int t2, int r2, int b2) {
    return l1 <= r2 && l2 <= r1 && t1 <= b2 && t2 <= b1;
}

// A box equal to the outer one counts as inside, which is why erase_utigawa has to be told which
// entry to spare.
bool Inside(tagSEGRECT const& e, int l, int t, int r, int b) {
    return e.left >= l && e.top >= t && e.right <= r && e.bottom <= b;
}

// The entry keeps its slot so that indexes into the list stay valid; later loops skip it by
// testing alive.
void Drop(tagSEGRECT& e) {
    e.alive = 0;
    e.id = -1;
}

// Sum over the strips of a band of the largest profile count in each strip.
// Vertical band (columns x0..x1, rows y0..y1 cut into strips of s rows) or
// horizontal band (rows y0..y1, columns cut into strips of s columns).
int BandStrength(CABitmap const& bmp, int x0, int y0, int x1, int y1, int s, bool vertical, uint16_t* profile) {
    // A full straight line along the band scores the band's length. Taking the maximum per strip
    // lets a slightly slanted line move to another column or row from strip to strip and still
    // score. The step s must be positive or the loop would not advance.
    const int length = vertical ? y1 - y0 + 1 : x1 - x0 + 1;
    const int start = vertical ? y0 : x0;
    int strength = 0;
    for (int from = 0; from < length; from += s) {
        // The last strip is cut short: a length of 120 with s = 50 gives strips of 50, 50 and 20.
        const int to = std::min(from + s, length) - 1;
        ARECT2 r = vertical ? ARECT2{x0, start + from, x1, start + to} : ARECT2{start + from, y0, start + to, y1};
        int best = 0;
        if (vertical) {
            bmp.proj_x(profile, r);
            // The profile is read at page coordinates, not relative to the band, so the buffer
            // must be as long as the page side.
            for (int x = x0; x <= x1; ++x) best = std::max<int>(best, profile[x]);
        } else {
            bmp.proj_y(profile, r);
            for (int y = y0; y <= y1; ++y) best = std::max<int>(best, profile[y]);
        }
        strength += best;
    }
    return strength;
}

// Row index of the merging step; see the driver.
void BuildRowIndex(tagSEGRECT const* entries, int count, int height, int32_t* index) {
    // Expects entries in rising order of top. With tops 2, 2, 5 and height 8, rows 0 to 2 get
    // index 0, rows 3 to 5 get index 2, and rows 6 and 7 get the count, 3.
    int y = 0;
    for (int i = 0; i < count; ++i) {
        if (!entries[i].alive || entries[i].top == y) continue;
        for (int r = y; r <= entries[i].top && r < height; ++r) index[r] = i;
        y = entries[i].top + 1;
    }
    // Rows past the last top get count, so a search bounded by them runs to the end of the list.
    for (int r = std::max(y, 0); r < height; ++r) index[r] = count;
}

// A block record with its box and a new array of the lines found.
int FillBlock(SEG_BLOCK& out, tagSEGRECT const& box, tagSEGRECT const* lines, int count) {
    // The array belongs to the block record and is released by Free. On failure the record is left
    // with a null lines pointer.
    out.lines = static_cast<SEG_GYOU*>(Calloc(count, sizeof(SEG_GYOU)));
    if (out.lines == nullptr) return -1;
    out.left = static_cast<uint16_t>(box.left);
    out.top = static_cast<uint16_t>(box.top);
    out.right = static_cast<uint16_t>(box.right);
    out.bottom = static_cast<uint16_t>(box.bottom);
    for (int k = 0; k < count; ++k)
        out.lines[k] = SEG_GYOU{static_cast<uint16_t>(lines[k].left), static_cast<uint16_t>(lines[k].top),
                                static_cast<uint16_t>(lines[k].right), static_cast<uint16_t>(lines[k].bottom),
                                static_cast<uint16_t>(lines[k].size), 0, 0};
    out.count = static_cast<uint16_t>(count);
    return 0;
}

}  // namespace

CABunsyoKiridasi::CABunsyoKiridasi() = default;

CABunsyoKiridasi::~CABunsyoKiridasi() { Free(); }

// The path is ignored; the values are built in. They are given for 100 dpi and scaled per run by
// adjust_para.
int CABunsyoKiridasi::set_para(char const* /*path*/) {
    int32_t* p = m_katuji_c_org;
    // Words not assigned below stay zero. Among them are 7 and 8, which keeps the re-split step in
    // seg_main switched off.
    std::memset(p, 0, sizeof m_katuji_c_org);
    p[0] = 6;
    p[1] = 45;
    p[2] = 13;
    p[3] = 150;
    p[4] = 5;
    p[5] = 3;
    p[6] = 6;
    p[9] = 150;
    p[10] = 10;
    p[11] = 1;
    p[12] = 4;
    p[13] = 60;
    p[14] = 10;
    p[15] = 4;
    p[16] = 10;
    p[18] = 5;
    p[19] = 2;
    p[20] = 70;
    p[21] = 200;
    p[24] = 5;
    p[25] = 5;
    p[26] = 120;
    p[27] = 90;
    p[28] = 7;
    p[29] = 4;
    p[30] = 150;
    p[33] = 8;
    p[34] = 70;
    p[35] = 80;
    p[36] = 50;
    p[37] = 50;
    p[75] = 7;
    p[76] = 4;
    return 0;
}

void CABunsyoKiridasi::adjust_para() {
    // Scaling starts from a fresh copy of the shared table, so repeated runs at different
    // resolutions do not multiply up.
    std::memcpy(m_para, m_katuji_c_org, sizeof m_para);
    // Lengths are scaled, while percentages and ratios such as words 3, 9, 10 and 35 are left
    // alone. The division truncates: word 1 is 45, which gives 67 at 150 dpi, and small words can
    // become 0 at low resolutions.
    for (int w : kScaledWords) m_para[w] = m_para[w] * m_dpi / 100;
}

// Walks m_blockRoom rather than m_blockFilled, so it relies on unfilled records holding a null
// lines pointer. It also clears the resolution and parameters, so a run must call it before
// setting them.
void CABunsyoKiridasi::Free() {
    if (m_blocks != nullptr)
        for (int i = 0; i < m_blockRoom; ++i) free(m_blocks[i].lines);
    free(m_blocks);
    free(m_tables);
    m_blocks = nullptr;
    m_tables = nullptr;
    m_blockFilled = m_blockRoom = 0;
    m_tableCount = 0;
    std::memset(m_para, 0, sizeof m_para);
    m_dpi = 0;
    m_vertical = 0;
}

// Turns labelled components into a list of boxes. Without labels from the caller it labels the
// rectangle itself. On success the caller owns the returned list, which keeps the label order.
int CABunsyoKiridasi::set_segrect(CABitmap const& bitmap, ARECT2 const& rect, abmp::LBL_DATA* lbl,
                                  tagSEGRECT** entries, int* count) const {
    // Stays empty when the caller supplies labels, so the same release call can stand on the later
    // exit paths without touching the caller's data.
    abmp::LBL_DATA own{};
    abmp::LBL_DATA* labels = lbl;
    if (labels == nullptr) {
        const int rc = abmp::lbl_main2(bitmap, own, rect);
        if (rc < 0) {
            abmp::lbl_free2(&own);
            return rc;
        }
        labels = &own;
    }
    const int64_t n = labels->count;
    // One spare entry keeps the request above zero bytes when there are no labels, so a null
    // result means failure.
    tagSEGRECT* out = static_cast<tagSEGRECT*>(Calloc(static_cast<size_t>(n) + 1, sizeof(tagSEGRECT)));
    if (out == nullptr) {
        abmp::lbl_free2(&own);
        return -1;
    }
    const int unit = m_dpi / 100;
    int kept = 0;
    // Label numbers start at 1; slot 0 is not a component.
    for (int64_t i = 1; i <= n; ++i) {
        abmp::KRECT& k = labels->labels[i];
        const int w = k.x2 - k.x1 + 1;
        const int h = k.y2 - k.y1 + 1;
        // Labels made here already come from the rectangle, so only the caller's labels need the
        // overlap test.
        bool keep = lbl == nullptr || Meets(k.x1, k.y1, k.x2, k.y2, rect.x1, rect.y1, rect.x2, rect.y2);
        // Drops specks but keeps thin strokes that are long enough. At 300 dpi words 11 and 12 are
        // 3 and 12: a 2 by 10 piece goes, a 2 by 13 piece stays.
        keep = keep && (w > m_para[11] || h > m_para[12]) && (h > m_para[11] || w > m_para[12]);
        keep = keep && (w > unit || h > unit);
        // Reports the decision back in the caller's labels: 0 for kept, 1 for dropped.
        if (lbl != nullptr) k.words[1] = keep ? 0 : 1;
        if (!keep) continue;
        tagSEGRECT& e = out[kept++];
        e.left = k.x1;
        e.top = k.y1;
        e.right = k.x2;
        e.bottom = k.y2;
        e.alive = 1;
        e.count = 1;
    }
    abmp::lbl_free2(&own);
    *entries = out;
    *count = kept;
    return 0;
}

// Copies large components to work unchanged, then appends one box per group of small components
// whose boxes meet, directly or through others. Each group holds at least one piece, so the result
// never exceeds count entries.
int CABunsyoKiridasi::step_1(tagSEGRECT* entries, int count, int32_t const* rowIndex, int height, int32_t* groupMap,
                             tagSEGRECT* work) const {
    // The bound is compared with right minus left, one less than the width. At 200 dpi it is 90 *
    // 150 / 100 = 135, so a piece 136 pixels wide is still small.
    const int s = m_para[1] * m_para[3] / 100;
    int m = 0;
    for (int i = 0; i < count; ++i) {
        tagSEGRECT& e = entries[i];
        e.small = (e.right - e.left <= s && e.bottom - e.top <= s) ? 1 : 0;
        e.group = 0;
        if (e.small) continue;
        tagSEGRECT& w = work[m++];
        w = tagSEGRECT{};
        w.left = e.left;
        w.top = e.top;
        w.right = e.right;
        w.bottom = e.bottom;
        w.alive = 1;
        w.count = 1;
    }
    // Group numbers start at 1 and 0 means no group yet, hence the count + 1 slots.
    std::fill(groupMap, groupMap + count + 1, 0);
    int groups = 0;
    for (int i = 0; i < count; ++i) {
        tagSEGRECT& a = entries[i];
        if (!a.small) continue;
        // A piece that meets nothing still gets a number and ends up as a group of its own.
        if (a.group == 0) a.group = ++groups;
        // A small box reaches at most s rows below its top, so the row index can cut the search
        // short. The row is clamped to stay within the index.
        const int bound = rowIndex[std::min(a.top + s, height - 1)];
        for (int j = i + 1; j < bound && j < count; ++j) {
            tagSEGRECT& b = entries[j];
            if (!b.small || b.group == a.group) continue;
            if (!Meets(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom)) continue;
            if (b.group == 0)
                b.group = a.group;
            else
                UniteGroups(groupMap, a.group, b.group);
        }
    }
    // The steps below need the final numbers to run from 1 to finals without gaps, since group g
    // is stored at work[m + g - 1].
    const int finals = lb_kousin000(groupMap, groups);
    for (int i = 0; i < count; ++i)
        if (entries[i].small) entries[i].group = groupMap[entries[i].group];
    for (int g = 0; g < finals; ++g) {
        tagSEGRECT& w = work[m + g];
        w = tagSEGRECT{};
        // Left and top start high while right and bottom start at zero, so the first piece sets
        // all four edges.
        w.left = w.top = kMaxSide;
        w.alive = 1;
        w.count = 1;
    }
    for (int i = 0; i < count; ++i) {
        tagSEGRECT const& e = entries[i];
        if (!e.small) continue;
        tagSEGRECT& w = work[m + e.group - 1];
        w.left = std::min(w.left, e.left);
        w.top = std::min(w.top, e.top);
        w.right = std::max(w.right, e.right);
        w.bottom = std::max(w.bottom, e.bottom);
        ++w.count;
    }
    return m + finals;
}

int CABunsyoKiridasi::lb_kousin000(int32_t* groupMap, int groups) { return RenumberGroups(groupMap, groups); }

// Estimates the character height as the mean height around the fullest histogram bin. At 100 dpi
// heights 10 to 54 are counted in bins of 5. If the bin for 20 to 24 wins, heights 18 to 27 are
// averaged.
int CABunsyoKiridasi::ave_mojisize(tagSEGRECT const* entries, int count, uint16_t* histogram) const {
    const int lo = m_para[2] * 80 / 100;
    const int hi = m_para[1] * 120 / 100;
    // Word 4 can scale down to 0 at a very low resolution, and it is a divisor here.
    const int b = std::max(1, m_para[4]);
    const int bins = hi / b + 1;
    std::fill(histogram, histogram + bins, 0);
    for (int i = count - 1; i >= 0; --i) {
        if (!entries[i].alive) continue;
        const int h = entries[i].bottom - entries[i].top + 1;
        if (h >= lo && h <= hi) ++histogram[h / b];
    }
    int k = 0;
    for (int i = 0; i < bins; ++i)
        if (histogram[i] >= histogram[k]) k = i;
    const int from = std::max(lo, b * k - m_para[5]);
    const int to = std::min(b * (k + 1) + m_para[5], hi);
    int64_t sum = 0;
    int64_t n = 0;
    for (int i = 0; i < count; ++i) {
        if (!entries[i].alive) continue;
        const int h = entries[i].bottom - entries[i].top + 1;
        // Both limits are exclusive, so the margin from word 5 adds one height fewer on the lower
        // side than its value suggests.
        if (h > from && h < to) {
            sum += h;
            ++n;
        }
    }
    // The mean is rounded up. With no usable height the scaled word 2 stands in, so later size
    // tests still have a value.
    return n == 0 ? m_para[2] : static_cast<int>((sum + n - 1) / n);
}

// The first matching test decides, so their order matters. At 100 dpi with cs = 20, a 300 by 30
// box is a horizontal rule, while 300 by 100 is too high for that and becomes a wide figure. The
// totals are not reduced when entries are dropped later.
void CABunsyoKiridasi::bunrui_by_label_size(tagSEGRECT* entries, int count, int cs, KAZU* kazu) const {
    *kazu = KAZU{};
    const int charBound = m_para[1] * m_para[9] / 100;
    for (int i = 0; i < count; ++i) {
        tagSEGRECT& e = entries[i];
        if (!e.alive) continue;
        const int w = e.right - e.left + 1;
        const int h = e.bottom - e.top + 1;
        // Integer division: with word 10 at 10, a box must be at least 11 times as high as wide to
        // pass as a tall stroke. Inclusive edges keep w at 1 or more.
        const int r = h / w;
        e.aspect = r;
        if (r > m_para[10]) {
            e.kind = kKindTallStroke;
            ++kazu->tall;
        } else if (w <= charBound && h <= charBound) {
            e.kind = kKindCharacter;
            ++kazu->moji;
        } else if (w > m_para[14] * cs && h < m_para[15] * cs) {
            e.kind = kKindHorizontalRule;
            ++kazu->yoko;
        } else if (h > m_para[14] * cs && w < m_para[15] * cs) {
            e.kind = kKindVerticalRule;
            ++kazu->tate;
        } else if (w > m_para[16] * cs) {
            e.kind = kKindWideFigure;
            ++kazu->wide;
        } else if (h > m_para[13]) {
            e.kind = kKindTall;
            ++kazu->tall;
        } else {
            e.kind = kKindOther;
            ++kazu->other;
        }
    }
}

// Drops the live entries lying wholly within outer, except the one at index self; callers drop
// that one themselves when needed.
int erase_utigawa(tagSEGRECT* entries, int count, tagSEGRECT const& outer, int self) {
    int dropped = 0;
    for (int i = 0; i < count; ++i) {
        if (i == self || !entries[i].alive) continue;
        if (!Inside(entries[i], outer.left, outer.top, outer.right, outer.bottom)) continue;
        Drop(entries[i]);
        ++dropped;
    }
    return dropped;
}

// Judges a large component. 4 means drop it with its contents, 512 drop it alone, 3 a frame around
// one big white area, 32 a table. Only answer 3 writes inner.
int CABunsyoKiridasi::hyou_ka_douka(CABitmap const& bmp, tagSEGRECT const& e, ARECT2* inner,
                                    uint16_t* profile) const {
    const int x0 = e.left, y0 = e.top, x1 = e.right, y1 = e.bottom;
    const int w = x1 - x0 + 1;
    const int h = y1 - y0 + 1;
    const ARECT2 box{x0, y0, x1, y1};
    // More than half black pixels means a solid area, so the search for frame lines is skipped.
    if (bmp.CountBit(box) > static_cast<int64_t>(w) * h / 2) return 4;

    const int d = m_para[36];
    const int s = std::max(1, m_para[37]);
    const int p = m_para[35];
    // The bands are clamped to the box, so on a small component opposite bands may overlap.
    const int left = BandStrength(bmp, x0, y0, std::min(x0 + d, x1), y1, s, true, profile);
    const int right = BandStrength(bmp, std::max(x0, x1 - d), y0, x1, y1, s, true, profile);
    const int top = BandStrength(bmp, x0, y0, x1, std::min(y0 + d, y1), s, false, profile);
    const int bottom = BandStrength(bmp, x0, std::max(y0, y1 - d), x1, y1, s, false, profile);
    // All four sides must carry a line over p percent of their length: with p = 80, a box 400 wide
    // needs a strength of 320 at top and bottom.
    if (bottom >= p * w / 100 && top >= p * w / 100 && left >= p * h / 100 && right >= p * h / 100) {
        // A framed area: its white regions, labelled as black after an inversion.
        bmp.donot(abmp::CARect2(box));
        abmp::LBL_DATA white{};
        const int rc = abmp::lbl_main2(bmp, white, box);
        // The second inversion restores the pixels, which later steps read again. It comes before
        // rc is examined so that a failed labelling restores them too.
        bmp.donot(abmp::CARect2(box));
        int64_t best = 0;
        int64_t bestIndex = 0;
        if (rc == 0) {
            for (int64_t i = white.count; i >= 1; --i) {
                abmp::KRECT const& k = white.labels[i];
                // White touching the edge of the box is not enclosed by the frame and cannot be
                // its inner area.
                if (k.x1 == x0 || k.y1 == y0 || k.x2 == x1 || k.y2 == y1) continue;
                const int64_t area = static_cast<int64_t>(k.x2 - k.x1 + 1) * (k.y2 - k.y1 + 1);
                if (area > best) {
                    best = area;
                    bestIndex = i;
                }
            }
        }
        int answer = 32;
        // In a 400 by 200 box the largest white region must have a bounding box above 60000
        // pixels. A grid divides the white into smaller cells and so gives 32, as does a failed
        // labelling.
        if (bestIndex != 0 && 100 * best > 75 * static_cast<int64_t>(w) * h) {
            abmp::KRECT const& k = white.labels[bestIndex];
            *inner = ARECT2{k.x1, k.y1, k.x2, k.y2};
            answer = 3;
        }
        abmp::lbl_free2(&white);
        return answer;
    }

    const int W = bmp.width();
    const int H = bmp.height();
    // Looks at the pixel row just outside the box for black amounting to a tenth of the page
    // width, not of the box width. The edge test comes first so that no row outside the page is
    // read.
    const bool touchTop = y0 == 0 || 10 * bmp.CountBit(ARECT2{x0, y0 - 1, x1, y0 - 1}) >= W;
    const bool touchBottom = y1 == H - 1 || 10 * bmp.CountBit(ARECT2{x0, y1 + 1, x1, y1 + 1}) >= W;
    const bool touchLeft = x0 == 0 || 10 * bmp.CountBit(ARECT2{x0 - 1, y0, x0 - 1, y1}) >= H;
    const bool touchRight = x1 == W - 1 || 10 * bmp.CountBit(ARECT2{x1 + 1, y0, x1 + 1, y1}) >= H;
    if (x1 == W - 1) return 512;
    // A component that runs to the page edge or against other black is dropped alone, leaving its
    // contents in the list; an isolated one takes its contents with it.
    return (touchTop || touchBottom || touchLeft || touchRight) ? 512 : 4;
}

// Positive dir means horizontal text and negative means vertical, which is handled in a rotated
// frame. Mode 1 splits the text into blocks; other modes treat the rectangle as one block. Finding
// no text returns 0 with no blocks. The clipped rectangle is written back to rect.
int CABunsyoKiridasi::seg_main(CABitmap const& bitmap, int dpi, ARECT2* rect, abmp::LBL_DATA* lbl, int dir,
                               int mode) {
    const int W = bitmap.width();
    const int H = bitmap.height();
    if (dir == 0 || W >= kMaxSide || H >= kMaxSide || W <= 0 || H <= 0) return -1;
    bitmap.clip(*rect);
    // Must precede the assignments below, because Free zeroes the resolution, direction and
    // parameters.
    Free();
    m_dpi = dpi;
    m_vertical = dir < 0 ? 1 : 0;
    adjust_para();

    tagSEGRECT* entries = nullptr;
    int n = 0;
    const int rc = set_segrect(bitmap, *rect, lbl, &entries, &n);
    if (rc < 0) return rc;

    // One buffer serves as height histogram, as band profile and as scratch space for the line
    // search.
    const int histLength = 3 * std::max(W, H);
    uint16_t* hist = static_cast<uint16_t*>(Calloc(histLength, sizeof(uint16_t)));
    int32_t* rowIndex = static_cast<int32_t*>(Calloc(H, sizeof(int32_t)));
    int32_t* groupMap = static_cast<int32_t*>(Calloc(n + 1, sizeof(int32_t)));
    // The line search writes its lines into the work list too.
    tagSEGRECT* work = static_cast<tagSEGRECT*>(Calloc(std::max(n, kMaxLinesPerBlock), sizeof(tagSEGRECT)));
    tagSEGRECT firstBlock{};
    int textCount = 0;
    bool profiled = false;
    int result = 0;
    // The steps run in a lambda so that an early return still reaches the finishing code and the
    // releases below it.
    [&] {
        if (hist == nullptr || rowIndex == nullptr || groupMap == nullptr || work == nullptr) {
            result = -1;
            return;
        }
        BuildRowIndex(entries, n, H, rowIndex);
        const int m = step_1(entries, n, rowIndex, H, groupMap, work);
        const int cs = ave_mojisize(work, m, hist);
        KAZU kazu{};
        bunrui_by_label_size(work, m, cs, &kazu);

        m_tables = static_cast<SEG_HYOU*>(Calloc(kMaxSegTables, sizeof(SEG_HYOU)));
        if (m_tables == nullptr) {
            result = -1;
            return;
        }
        for (int i = 0; i < m; ++i) {
            tagSEGRECT& e = work[i];
            if (!e.alive) continue;
            if ((e.kind & (kKindTall | 32)) != 0) {
                ARECT2 inner{};
                const int answer = hyou_ka_douka(bitmap, e, &inner, hist);
                if (answer & 4) {
                    erase_utigawa(work, m, e, i);
                    Drop(e);
                } else if (answer & 512) {
                    Drop(e);
                } else if ((answer & 3) == 3) {
                    Drop(e);
                    // Keeps what meets the inner white area as possible text and drops what
                    // belongs to the frame's border.
                    for (int j = 0; j < m; ++j) {
                        tagSEGRECT& x = work[j];
                        if (!x.alive || !Inside(x, e.left, e.top, e.right, e.bottom)) continue;
                        if (!Meets(x.left, x.top, x.right, x.bottom, inner.x1, inner.y1, inner.x2, inner.y2))
                            Drop(x);
                    }
                } else if (answer & 32) {
                    // Beyond the array's room a table is still treated as one, unrecorded.
                    if (m_tableCount < kMaxSegTables) {
                        SEG_HYOU& t = m_tables[m_tableCount++];
                        t.left = static_cast<uint16_t>(e.left);
                        t.top = static_cast<uint16_t>(e.top);
                        t.right = static_cast<uint16_t>(e.right);
                        t.bottom = static_cast<uint16_t>(e.bottom);
                    }
                    erase_utigawa(work, m, e, i);
                    Drop(e);
                }
            } else if ((e.kind & (kKindHorizontalRule | kKindVerticalRule)) != 0) {
                // Anything lying within a rule's box goes with it, so it cannot turn up as text.
                erase_utigawa(work, m, e, i);
                Drop(e);
            }
        }
        // With no table recorded the pointer handed out is null rather than an empty array.
        if (m_tableCount == 0) {
            free(m_tables);
            m_tables = nullptr;
        }
        // These totals date from before the drops, so they are an upper bound on the text entries,
        // and zero means there is nothing to search.
        if (kazu.moji + kazu.other == 0) return;

        // The raw components are no longer needed, so their list is reused for the text entries.
        // It is large enough because step_1 returns no more entries than it was given.
        std::memset(entries, 0, sizeof(tagSEGRECT) * (kazu.moji + kazu.other));
        for (int i = 0; i < m; ++i) {
            tagSEGRECT const& w = work[i];
            if (!w.alive || (w.kind & (kKindCharacter | kKindOther)) == 0) continue;
            tagSEGRECT& e = entries[textCount++];
            e.left = w.left;
            e.top = w.top;
            e.right = w.right;
            e.bottom = w.bottom;
            e.count = w.count;
            e.aspect = w.aspect;
            e.id = kUnassignedText;
            e.alive = 1;
        }
        if ((dir > 0 ? proj(bitmap, entries, textCount) : proj_270(bitmap, entries, textCount)) != 0) {
            result = -1;
            return;
        }
        // Tells the finishing code that the profiles exist and have to be released.
        profiled = true;
        // Page size in the reading frame: the sides swap for vertical text.
        const int fw = dir > 0 ? W : H;
        const int fh = dir > 0 ? H : W;

        if (mode == 1) {
            const int blocks = bunkatu_block(entries, textCount, nullptr, 0, &firstBlock, dir, cs, fw, fh);
            if (blocks <= 0) {
                result = blocks < 0 ? -1 : 0;
                return;
            }
            m_blocks = static_cast<SEG_BLOCK*>(Calloc(blocks, sizeof(SEG_BLOCK)));
            if (m_blocks == nullptr) {
                result = -1;
                return;
            }
            // Set before any record is filled, so that Free visits every record if a later step
            // fails.
            m_blockRoom = static_cast<uint16_t>(blocks);
            for (tagSEGRECT* b = &firstBlock; b != nullptr; b = b->next) {
                const int lines = gyou_sagasu_by_hist(b, entries, textCount, work, kMaxLinesPerBlock, hist,
                                                      histLength, cs, fh, bitmap, dir);
                // A block without lines gets no record, so m_blockFilled can end up below
                // m_blockRoom.
                if (lines <= 0) continue;
                if (m_para[7] != 0 || m_para[8] != 0) {
                    // The re-split runs beside the lines found; its lines are not used.
                    std::vector<tagSEGRECT> aside(kMaxLinesPerBlock);
                    try_sai_bunkatu(entries, textCount, work, lines, aside.data(), kMaxLinesPerBlock, hist,
                                    histLength, cs);
                }
                if (FillBlock(m_blocks[m_blockFilled], *b, work, lines) != 0) {
                    result = -1;
                    return;
                }
                ++m_blockFilled;
            }
            return;
        }

        tagSEGRECT whole{};
        whole.id = kUnassignedText;
        whole.alive = 1;
        if (dir < 0) {
            // Moves the rectangle into the rotated frame, where x becomes y and y becomes W - 1 -
            // x. With W = 1000, columns 100 to 299 become rows 700 to 899.
            whole.left = rect->y1;
            whole.top = W - 1 - rect->x2;
            whole.right = rect->y2;
            whole.bottom = W - 1 - rect->x1;
        } else {
            whole.left = rect->x1;
            whole.top = rect->y1;
            whole.right = rect->x2;
            whole.bottom = rect->y2;
        }
        const int lines = gyou_sagasu_by_hist(&whole, entries, textCount, work, kMaxLinesPerBlock, hist, histLength,
                                              cs, dir > 0 ? H : W, bitmap, dir);
        if (lines <= 0) return;
        m_blocks = static_cast<SEG_BLOCK*>(Calloc(1, sizeof(SEG_BLOCK)));
        if (m_blocks == nullptr) {
            result = -1;
            return;
        }
        m_blockRoom = 1;
        if (FillBlock(m_blocks[0], whole, work, lines) != 0) {
            result = -1;
            return;
        }
        m_blockFilled = 1;
    }();

    // Finishing, whatever happened above.
    if (dir < 0) r270_hyou(W, H);
    // For vertical text the tables were rotated just before this, so blocks and tables share one
    // frame here; both are turned back afterwards. It also runs after a failure or an empty
    // result, when the arrays may be null.
    bunkatu_block2(dir);
    if (dir < 0) {
        // The sides are passed swapped because the rotated page is H wide and W high.
        r90_bun(H, W);
        r90_hyou(H, W);
    }
    if (profiled) proj_free(entries, textCount);
    list_free(&firstBlock);
    free(entries);
    free(hist);
    free(rowIndex);
    free(groupMap);
    free(work);
    // Comes last so that a failed run leaves no partial blocks or tables behind.
    if (result == -1) Free();
    return result;
}

}  // namespace muki

using muki::CABunsyoKiridasi;

extern "C" {

// C entry point. On success the arrays in out still belong to the object stored beside them and
// live until seg_free; on failure out is not written. A null rect means the whole page.
int seg_main(abmp::ABITMAP* bitmap, int dpi, abmp::ARECT* rect, abmp::LBL_DATA* lbl, int dir, int mode,
             muki::SEG_DATA* out) {
    if (bitmap == nullptr || out == nullptr) return -1;
    // Exceptions, such as a failed vector allocation, must not cross the C boundary and become -1.
    try {
        CABunsyoKiridasi* object = new (std::nothrow) CABunsyoKiridasi;
        if (object == nullptr) return -1;
        CABitmap view;
        view.set(*bitmap);
        // Converts position and size to inclusive corners: x = 10 with width 5 covers 10 to 14.
        // The copy also keeps the clipping away from the caller's rect.
        ARECT2 area = rect != nullptr ? ARECT2{rect->x, rect->y, rect->x + rect->width - 1, rect->y + rect->height - 1}
                                      : view.whole();
        const int rc = object->seg_main(view, dpi, &area, lbl, dir, mode);
        if (rc < 0) {
            delete object;
            return rc;
        }
        out->blocks = object->m_blocks;
        out->blockCount = object->m_blockFilled;
        out->tables = object->m_tables;
        out->tableCount = object->m_tableCount & 0xFFFF;
        out->object = object;
        return 0;
    } catch (...) {
        return -1;
    }
}

int seg_format(muki::SEG_DATA* d) {
    if (d == nullptr || d->object == nullptr) return 0;
    return d->object->seg_format();
}

// Deleting the object releases the blocks, lines and tables. The record is cleared first, so a
// second call finds a null object and does nothing.
int seg_free(muki::SEG_DATA* d) {
    if (d == nullptr) return 0;
    CABunsyoKiridasi* object = d->object;
    *d = muki::SEG_DATA{};
    delete object;
    return 0;
}

// Takes effect from the next seg_main run, which copies the shared table; objects that have
// already run keep their own scaled values.
int katuji_set_para(char const* path) {
    CABunsyoKiridasi temporary;
    return CABunsyoKiridasi::set_para(path);
}

}  // extern "C"
