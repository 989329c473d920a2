// Connected-component labelling in bounded passes over bands of rows.
//
// Scan design. Each row is compared with the row above through a label row:
// one 16-bit provisional label per pixel of the previous row. The current
// row is split into black runs, white bytes and all-black bytes being passed
// whole; a run continues the labels found in the label row from one pixel
// left of its start to one pixel right of its end (8-connectivity), merging
// them when there are several, and a run that meets none opens a new
// provisional label. This replaces a table of nibble cases: the runs, merges
// and boxes are the same, and no case table is needed.
//
// Equivalence table rule: a non-zero entry names a smaller provisional label
// of the same component; the smallest label of a component holds 0. Merges
// therefore always hang the larger root under the smaller one.
#include "bitmap/label.h"
#include "bitmap/runlist.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace abmp {
namespace {

constexpr long kMaxProvisional = 64000;
constexpr int kMaxCoordinate = 32767;

// Masks the pixels beside the rectangle that share its edge bytes for the
// length of a pass, and restores them however the pass ends.
class GrooveMask {
public:
    GrooveMask(CABitmap const& bmp, int x1, int y1, int x2, int y2, unsigned char* save)
        : m_bmp(bmp), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_save(save)
    {
        mizo_horu(m_bmp, m_x1, m_y1, m_x2, m_y2, m_save);
    }
    ~GrooveMask() { mizo_umeru(m_bmp, m_x1, m_y1, m_x2, m_y2, m_save); }
    GrooveMask(GrooveMask const&) = delete;
    GrooveMask& operator=(GrooveMask const&) = delete;

private:
    CABitmap const& m_bmp;
    int m_x1, m_y1, m_x2, m_y2;
    unsigned char* m_save;
};

unsigned short findRoot(unsigned short* table, unsigned short label)
{
    unsigned short root = label;
    while (table[root] != 0)
        root = table[root];
    // Point the path straight at the root: still a smaller label of the component.
    while (label != root) {
        const unsigned short next = table[label];
        table[label] = root;
        label = next;
    }
    return root;
}

void widen(x1y1x2y2& box, int xa, int xb, int y)
{
    box.x1 = static_cast<int16_t>(std::min<int>(box.x1, xa));
    box.x2 = static_cast<int16_t>(std::max<int>(box.x2, xb));
    box.y1 = static_cast<int16_t>(std::min<int>(box.y1, y));
    box.y2 = static_cast<int16_t>(std::max<int>(box.y2, y));
}

// State of one pass while it scans rows.
struct PassScan {
    unsigned short* table;
    x1y1x2y2* boxes;
    long count;
    int originX;  // bitmap column of pixel 0 of the byte rows

    // Run of pixels s..e (row positions) in row y; prev and cur hold the label
    // of row position p at index p + 1.
    void run(int s, int e, int y, unsigned short const* prev, unsigned short* cur)
    {
        unsigned short label = 0;
        unsigned short seen = 0;
        for (int q = s; q <= e + 2; ++q) {
            const unsigned short l = prev[q];
            if (l == 0 || l == seen)
                continue;
            seen = l;
            const unsigned short root = findRoot(table, l);
            if (label == 0) {
                label = root;
            } else if (root < label) {
                table[label] = root;
                label = root;
            } else if (root > label) {
                table[root] = label;
            }
        }
        const int xa = originX + s;
        const int xb = originX + e;
        if (label == 0) {
            label = static_cast<unsigned short>(++count);
            table[label] = 0;
            boxes[label] = x1y1x2y2{static_cast<int16_t>(xa), static_cast<int16_t>(y),
                                    static_cast<int16_t>(xb), static_cast<int16_t>(y)};
        } else {
            widen(boxes[label], xa, xb, y);
        }
        std::fill(cur + s + 1, cur + e + 2, label);
    }

    void row(unsigned char const* bytes, int nbytes, int y, unsigned short const* prev,
             unsigned short* cur)
    {
        const int end = nbytes * 8;
        int p = 0;
        while (p < end) {
            const unsigned char byte = bytes[p >> 3];
            if ((p & 7) == 0 && byte == 0) {
                p += 8;
                continue;
            }
            if ((byte & CABitmap::m_on_mask[p & 7]) == 0) {
                ++p;
                continue;
            }
            const int start = p;
            while (p < end && (bytes[p >> 3] & CABitmap::m_on_mask[p & 7]) != 0)
                p += ((p & 7) == 0 && bytes[p >> 3] == 0xFF) ? 8 : 1;
            run(start, p - 1, y, prev, cur);
        }
    }
};

void zeroRecord(LBL_DATA& d)
{
    std::memset(&d, 0, sizeof d);
}

int64_t boxBytes(KRECT const& k)
{
    return static_cast<int64_t>((k.x2 - k.x1 + 8) / 8) * (k.y2 - k.y1 + 1);
}

// Result for a rectangle with nothing to label: no labels, one zero entry.
int emptyResult(LBL_DATA& out, ARECT2 const& r)
{
    out.labels = static_cast<KRECT*>(std::calloc(1, sizeof(KRECT)));
    if (out.labels == nullptr)
        return -1;
    out.x1 = r.x1;
    out.y1 = r.y1;
    out.x2 = r.x2;
    out.y2 = r.y2;
    return 0;
}

int labelPasses(CABitmap const& bmp, LBL_DATA& out, ARECT2 const& r)
{
    const long pairs = (r.x2 - r.x1 + 2) / 2;
    const long tableSize =
        std::min<long>(pairs * ((r.y2 - r.y1 + 2) / 2 + 1), kMaxProvisional);
    const size_t lineBytes = static_cast<size_t>(bmp.bytesPerLine()) + 1;

    std::vector<unsigned char> groove(2 * static_cast<size_t>(r.y2 - r.y1 + 1));
    std::vector<unsigned short> rowFlags(static_cast<size_t>(bmp.height()) + 2);
    std::vector<unsigned short> labelRows(2 * lineBytes * 8);
    std::vector<unsigned char> byteRows(2 * lineBytes);
    std::vector<unsigned short> table(static_cast<size_t>(tableSize) + 1);
    std::vector<x1y1x2y2> boxes(static_cast<size_t>(tableSize) + 1);

    const int b1 = r.x1 / 8;
    const int b2 = r.x2 / 8;
    for (int y = r.y1; y <= r.y2; ++y) {
        const unsigned char* p = bmp.row(y);
        rowFlags[static_cast<size_t>(y) + 1] =
            std::any_of(p + b1, p + b2 + 1, [](unsigned char b) { return b != 0; }) ? 1 : 0;
    }

    KRECT* labels = nullptr;
    long total = 0;
    int start = r.y1;
    int more = 1;
    while (more == 1) {
        std::fill(labelRows.begin(), labelRows.end(), 0);
        std::fill(table.begin(), table.end(), 0);
        std::fill(boxes.begin(), boxes.end(), x1y1x2y2{0, 0, 0, 0});
        long provisional = 0;
        long found = 0;
        more = lbefs_xy(bmp, r.x1, r.y1, r.x2, r.y2, &start, &provisional, &found, byteRows.data(),
                        labelRows.data(), rowFlags.data(), table.data(), boxes.data(),
                        static_cast<unsigned short>(tableSize), groove.data());
        void* grown = std::realloc(labels, (static_cast<size_t>(total + found) + 1) * sizeof(KRECT));
        if (grown == nullptr) {
            std::free(labels);
            return -1;
        }
        labels = static_cast<KRECT*>(grown);
        std::memset(labels + total + 1, 0, static_cast<size_t>(found) * sizeof(KRECT));
        lbl_kousin_structRECT(table.data(), boxes.data(), provisional, labels + total, found,
                              total + 1);
        total += found;
    }
    labels[0] = KRECT{};
    int64_t largest = 0;
    for (long i = 1; i <= total; ++i)
        largest = std::max(largest, boxBytes(labels[i]));
    out.x1 = r.x1;
    out.y1 = r.y1;
    out.x2 = r.x2;
    out.y2 = r.y2;
    out.labels = labels;
    out.count = total;
    out.largest = largest;
    return 0;
}

// Corner rectangle of {x, y, w, h}; a far edge beyond the int range is held at its limit.
ARECT2 cornersOf(int x, int y, int w, int h)
{
    auto edge = [](int from, int size) {
        const int64_t e = static_cast<int64_t>(from) + size - 1;
        return static_cast<int32_t>(std::clamp<int64_t>(e, INT32_MIN, INT32_MAX));
    };
    return ARECT2{x, y, edge(x, w), edge(y, h)};
}

}  // namespace

int lbefs_xy(CABitmap const& bmp, int x1, int y1, int x2, int y2, int* row, long* provisional,
             long* labels, unsigned char* byteRows, unsigned short* labelRows,
             unsigned short const* rowFlags, unsigned short* table, x1y1x2y2* boxes,
             unsigned short tableSize, unsigned char* groove)
{
    const long pairs = (x2 - x1 + 2) / 2;
    *provisional = 0;
    *labels = 0;
    // A row adds at most `pairs` labels; a smaller table could not hold one row.
    if (tableSize < pairs) {
        *row = y2 + 1;
        return 0;
    }
    const unsigned short threshold = static_cast<unsigned short>(tableSize - pairs);
    GrooveMask mask(bmp, x1, y1, x2, y2, groove);

    const int b1 = x1 / 8;
    const int nbytes = x2 / 8 - b1 + 1;
    const size_t rowLabels = (static_cast<size_t>(bmp.bytesPerLine()) + 1) * 8;
    unsigned short* prev = labelRows;
    unsigned short* cur = labelRows + rowLabels;
    // Index 0 and nbytes * 8 + 1 of a label row stay zero: the guards beside the row.
    std::fill(prev, prev + nbytes * 8 + 2, 0);
    std::fill(cur, cur + nbytes * 8 + 2, 0);

    PassScan scan{table, boxes, 0, b1 * 8};
    const int first = *row;
    bool prevHasBlack = false;  // the row above the pass counts as white
    int result = 0;
    int y = first;
    for (; y <= y2; ++y) {
        std::memcpy(byteRows, bmp.row(y) + b1, static_cast<size_t>(nbytes));
        if (y > first && static_cast<unsigned long>(scan.count) > threshold) {
            result = 1;
            break;
        }
        const bool hasBlack = rowFlags[y + 1] != 0;
        if (!prevHasBlack && !hasBlack)
            continue;  // the label row above stays all zero
        std::fill(cur + 1, cur + nbytes * 8 + 1, 0);
        scan.row(byteRows, nbytes, y, prev, cur);
        std::swap(prev, cur);
        prevHasBlack = hasBlack;
    }
    *row = result == 1 ? y - 1 : y2 + 1;
    *provisional = scan.count;
    *labels = count_actLabel(table, scan.count);
    return result;
}

long count_actLabel(unsigned short* table, long n)
{
    long components = 0;
    for (long i = 1; i <= n; ++i) {
        if (table[i] == 0)
            table[i] = static_cast<unsigned short>(++components);
        else
            table[i] = table[table[i]];
    }
    return components;
}

int lbl_kousin_structRECT(unsigned short const* table, x1y1x2y2 const* boxes, long n, KRECT* base,
                          long m, long f)
{
    for (long k = 1; k <= m; ++k)
        base[k] = KRECT{kMaxCoordinate, kMaxCoordinate, 0, 0, f - 1 + k, {0, 0, 0, 0}};
    for (long p = 1; p <= n; ++p) {
        KRECT& d = base[table[p]];
        x1y1x2y2 const& b = boxes[p];
        d.x1 = static_cast<uint16_t>(std::min<int>(d.x1, b.x1));
        d.y1 = static_cast<uint16_t>(std::min<int>(d.y1, b.y1));
        d.x2 = static_cast<uint16_t>(std::max<int>(d.x2, b.x2));
        d.y2 = static_cast<uint16_t>(std::max<int>(d.y2, b.y2));
    }
    return 0;
}

int lbl_main2(CABitmap const& bmp, LBL_DATA& out, ARECT2 const& rect)
{
    zeroRecord(out);
    ARECT2 r;
    bmp.clip(r, rect);
    if (r.x2 > kMaxCoordinate || r.y2 > kMaxCoordinate)
        return -1;  // coordinates are kept in 16 bits
    try {
        int rc;
        if (bmp.pixels() == nullptr || bmp.width() <= 0 || bmp.height() <= 0 || r.x2 < r.x1 ||
            r.y2 < r.y1)
            rc = emptyResult(out, r);
        else
            rc = labelPasses(bmp, out, r);
        if (rc != 0)
            zeroRecord(out);
        return rc;
    } catch (std::bad_alloc const&) {
        zeroRecord(out);
        return -1;
    }
}

int lbl_main2(CABitmap const& bmp, LBL_DATA& out)
{
    return lbl_main2(bmp, out, bmp.whole());
}

int lbl_main2(ABITMAP const* bmp, ARECT const* rect, LBL_DATA* out)
{
    if (out == nullptr)
        return -1;
    if (bmp == nullptr) {
        zeroRecord(*out);
        return -1;
    }
    CABitmap view;
    view.set(*bmp);
    if (rect == nullptr)
        return lbl_main2(view, *out);
    return lbl_main2(view, *out, cornersOf(rect->x, rect->y, rect->width, rect->height));
}

int lbl_free(LBL_DATA* data)
{
    if (data == nullptr)
        return 0;
    std::free(data->labels);
    zeroRecord(*data);
    return 0;
}

int lbl_free2(LBL_DATA* data)
{
    return lbl_free(data);
}

int img_mono2label(unsigned char* pixels, int bpl, int width, int height, int x1, int y1, int x2,
                   int y2, LBL_DATA* out)
{
    if (out == nullptr)
        return -1;
    CABitmap view;
    view.set(width, height, 1, bpl, pixels);
    LBL_DATA own;
    const int rc = lbl_main2(view, own, ARECT2{x1, y1, x2, y2});
    out->labels = own.labels;
    out->count = own.count;
    return rc;
}

int img_mono2label_free(LBL_DATA* data)
{
    return lbl_free2(data);
}

int lbl_main2_k(LBL_IMAGE_K const* image, ARECT const* rect, LBL_DATA* out)
{
    if (image == nullptr) {
        if (out != nullptr) {
            out->labels = nullptr;
            out->count = 0;
        }
        return -1;
    }
    if (rect == nullptr)
        return img_mono2label(image->pixels, image->bpl, image->width, image->height, 0, 0,
                              image->width - 1, image->height - 1, out);
    const ARECT2 r = cornersOf(rect->x, rect->y, rect->width, rect->height);
    return img_mono2label(image->pixels, image->bpl, image->width, image->height, r.x1, r.y1, r.x2,
                          r.y2, out);
}

int lbl_free2_k(LBL_DATA* data)
{
    return img_mono2label_free(data);
}

CLbl_data::CLbl_data() : LBL_DATA{}, extra{0, 0, 0, 0} {}

CLbl_data::~CLbl_data()
{
    Free();
}

void CLbl_data::Free()
{
    lbl_free(this);
}

}  // namespace abmp
