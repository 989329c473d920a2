/*
 * Allocates bitmaps, clips rectangles and labels the 8-connected components of 1-bit images. The
 * lbl_main3 overloads converge on the one taking an area, which clips it, sizes the work tables
 * and calls newlb_xy. That scan writes provisional labels, links those that touch and renumbers
 * them without gaps; lbl_main3 then merges the provisional boxes into one record per component.
 * The shared table changes meaning on the way: parent links during the scan, final numbers
 * afterwards.
 */
#include "bitmap_variants.h"

#include "work_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace binarization {
namespace bmp {
namespace {

// Has to stay below 65536, because labels are held as unsigned short in the table and in 16-bit
// pixels.
constexpr long kMaxLabels = 64000;
constexpr int kMaxCoordinate = 32767;  // boxes keep 16-bit coordinates

bool SupportedDepth(int depth) {
    return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24;
}

// Rounds a row up to a multiple of 4 bytes: width 33 at depth 1 gives 64 / 32 * 4 = 8, width 3 at
// depth 24 gives 96 / 32 * 4 = 12.
long UnitBytesPerLine(int width, int depth) {
    const long q = 31 / depth;
    return ((static_cast<long>(width) + q) * depth) / 32 * 4;
}

// The leftmost pixel is the top bit of its byte: x = 10 tests 0x20 in byte 1.
bool Set(const CABitmap& image, int x, int y) { return (image.row(y)[x / 8] & (0x80u >> (x % 8))) != 0; }

// An entry of 0 marks a root. Join links only larger labels to smaller ones, so the chain strictly
// falls and the loop ends.
unsigned short Root(unsigned short* table, unsigned short label) {
    while (table[label] != 0) label = table[label];
    return label;
}

// Joins two provisional labels; the smaller root stays the root, so a
// component's root is the first of its labels met in reading order.
unsigned short Join(unsigned short* table, unsigned short a, unsigned short b) {
    a = Root(table, a);
    b = Root(table, b);
    if (a == b) return a;
    if (a > b) std::swap(a, b);
    table[b] = a;
    return a;
}

void Widen(abmp::x1y1x2y2& box, int x, int y) {
    box.x1 = static_cast<int16_t>(std::min<int>(box.x1, x));
    box.y1 = static_cast<int16_t>(std::min<int>(box.y1, y));
    box.x2 = static_cast<int16_t>(std::max<int>(box.x2, x));
    box.y2 = static_cast<int16_t>(std::max<int>(box.y2, y));
}

}  // namespace

uint8_t* abmp_alloc(ABITMAP* bm, int width, int height, int bitsPerPixel, int bytesPerLine) {
    if (!bm || !SupportedDepth(bitsPerPixel) || width < 0 || height < 0) return nullptr;
    const long bpl = bytesPerLine != 0 ? bytesPerLine : UnitBytesPerLine(width, bitsPerPixel);
    // A width of 0 without an explicit row length computes to 0 and is refused here; bm is still
    // unchanged at this point.
    if (bpl <= 0 || bpl > INT32_MAX) return nullptr;
    const std::size_t size = static_cast<std::size_t>(height) * static_cast<std::size_t>(bpl);
    // A height of 0 still gets one byte, so that a null pointer can only mean failure.
    uint8_t* block = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!block) return nullptr;
    bm->pixels = block;
    bm->size = static_cast<int64_t>(size);
    bm->bpp = static_cast<uint8_t>(bitsPerPixel);
    bm->width = width;
    bm->height = height;
    bm->bpl = static_cast<int32_t>(bpl);
    return block;
}

int CABitmap::clip(ARECT& r) const {
    if (r.x < width() && r.y < height()) {
        // The far edges are taken before the origin moves, so a cut on the left shortens the
        // width: x = -5, width 10 gives right = 4, then x = 0, width 5. The 64-bit sums keep large
        // rectangles from overflowing.
        const int64_t right = std::min<int64_t>(static_cast<int64_t>(r.x) + r.width - 1, width() - 1);
        const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(r.y) + r.height - 1, height() - 1);
        r.x = std::max(r.x, 0);
        r.y = std::max(r.y, 0);
        r.width = static_cast<int32_t>(right - r.x + 1);
        r.height = static_cast<int32_t>(bottom - r.y + 1);
        return r.height;
    }
    r = ARECT{0, 0, 0, 0};
    return 0;
}

int CABitmap::clip(ARECT& r, const ARECT& src) const {
    r = src;
    return clip(r);
}

// Corners are inclusive. The return value is the clipped left corner, not a height as in the ARECT
// form; for a rectangle beyond the right or bottom edge it is the x1 passed in.
int CABitmap::clip(ARECT2& r) const {
    if (r.x1 < width() && r.y1 < height()) {
        r.x2 = std::min(r.x2, width() - 1);
        r.y2 = std::min(r.y2, height() - 1);
        r.x1 = std::max(r.x1, 0);
        r.y1 = std::max(r.y1, 0);
        return r.x1;
    }
    const int old = r.x1;
    r = ARECT2{0, 0, 0, 0};
    return old;
}

int CABitmap::clip(ARECT2& r, const ARECT2& src) const {
    r = src;
    return clip(r);
}

int CABitmap::pget(int x, int y, unsigned long& value) const {
    // Returns with value unwritten, so callers must initialise it.
    if (bitsPerPixel() == 32) return 0;
    return abmp::CABitmap::pget(x, y, value);
}

void CABitmap::pset(int x, int y, unsigned long value) const {
    if (bitsPerPixel() == 32) return;
    abmp::CABitmap::pset(x, y, value);
}

int CABitmap::alloc(int width, int height, int bitsPerPixel, int bytesPerLine) {
    if (!SupportedDepth(bitsPerPixel)) {
        Free();
        return -1;
    }
    // The row length is worked out here so that the base class receives this unit's rounding.
    const long bpl = bytesPerLine != 0 ? bytesPerLine : UnitBytesPerLine(width, bitsPerPixel);
    return abmp::CABitmap::alloc(width, height, bitsPerPixel, static_cast<int>(bpl));
}

// table and boxes need limit + 1 entries, since label 0 means background. Boxes use image
// coordinates, while labels is addressed relative to (x1, y1). Returns 1 when the labels ran out.
int newlb_xy(const CABitmap& image, CABitmap& labels, int x1, int y1, int x2, int y2, long* provisional,
             unsigned short* table, abmp::x1y1x2y2* boxes, long limit) {
    long count = 0;
    int stopped = 0;
    auto labelAt = [&](int x, int y) -> unsigned short {
        // No test against y2 is needed, as lookups go only to the current row and the one above.
        if (x < x1 || x > x2 || y < y1) return 0;
        unsigned long v = 0;
        labels.pget(x - x1, y - y1, v);
        return static_cast<unsigned short>(v);
    };
    for (int y = y1; y <= y2 && !stopped; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (!Set(image, x, y)) continue;
            // Neighbours already met: left, and the three above.
            const unsigned short seen[4] = {labelAt(x - 1, y), labelAt(x - 1, y - 1), labelAt(x, y - 1),
                                            labelAt(x + 1, y - 1)};
            unsigned short label = 0;
            for (unsigned short s : seen) {
                if (s == 0) continue;
                // With 2 on the left and 1 at the upper right, label is first 2; Join then sets
                // table[2] = 1 and the pixel gets 1.
                label = label == 0 ? Root(table, s) : Join(table, label, s);
            }
            if (label == 0) {
                // Running out ends the scan only; the renumbering below still covers everything
                // labelled so far.
                if (count >= limit) {
                    stopped = 1;
                    break;
                }
                label = static_cast<unsigned short>(++count);
                table[label] = 0;
                boxes[label] = abmp::x1y1x2y2{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                              static_cast<int16_t>(x), static_cast<int16_t>(y)};
            }
            Widen(boxes[label], x, y);
            labels.pset(x - x1, y - y1, label);
        }
    }
    // Final numbers in the order of the provisional ones: a root starts a new
    // label, every other label takes its root's number.
    std::vector<unsigned short> final(static_cast<std::size_t>(count) + 1, 0);
    unsigned short next = 0;
    for (long i = 1; i <= count; ++i) {
        const unsigned short root = Root(table, static_cast<unsigned short>(i));
        // A root is smaller than the labels under it, so final[root] is already set. If 2 hangs
        // under 1 and 3 is a root, labels 1, 2, 3 become 1, 1, 2.
        final[i] = root == i ? ++next : final[root];
    }
    for (int y = y2 - y1; y >= 0; --y) {
        for (int x = x2 - x1; x >= 0; --x) {
            unsigned long v = 0;
            labels.pget(x, y, v);
            if (v != 0) labels.pset(x, y, final[v]);
        }
    }
    // The parent links may be overwritten only now that no Root call follows.
    for (long i = 1; i <= count; ++i) table[i] = final[i];
    *provisional = count;
    return stopped;
}

int lbl_main3(const CABitmap& image, LBL_DATA& data, CABitmap& labels, const ARECT2& area) {
    data = LBL_DATA{};
    ARECT2 r;
    image.clip(r, area);
    // Tested after clipping, so a larger image is accepted as long as the area ends within the
    // 16-bit box range.
    if (r.x2 > kMaxCoordinate || r.y2 > kMaxCoordinate || image.bitsPerPixel() != 1) return -1;
    // An area wholly left of or above the image comes out of clip with its corners reversed. Such
    // a case succeeds with zero records and a 1 x 1 label image.
    const bool empty = !image.pixels() || r.x2 < r.x1 || r.y2 < r.y1;
    const long width = empty ? 1 : r.x2 - r.x1 + 1;
    const long height = empty ? 1 : r.y2 - r.y1 + 1;
    // Two pixels in one 2 x 2 block touch, so a block starts at most one label. A 5 x 5 area has 9
    // blocks; the formula allows 3 * 4 = 12.
    const long limit = empty ? 0 : std::min<long>(((width + 1) / 2) * ((height + 1) / 2 + 1), kMaxLabels);

    WorkBuffer<unsigned short> table = AllocateZeroed<unsigned short>(static_cast<std::size_t>(limit) + 1);
    WorkBuffer<abmp::x1y1x2y2> boxes = AllocateZeroed<abmp::x1y1x2y2>(static_cast<std::size_t>(limit) + 1);
    if (!table || !boxes || labels.alloc(static_cast<int>(width), static_cast<int>(height), 16, 0) != 0) {
        data = LBL_DATA{};
        return -1;
    }
    long provisional = 0;
    if (!empty) {
        // The vector in newlb_xy can throw; that becomes -1 with data cleared.
        try {
            newlb_xy(image, labels, r.x1, r.y1, r.x2, r.y2, &provisional, table.get(), boxes.get(), limit);
        } catch (...) {
            data = LBL_DATA{};
            return -1;
        }
    }
    long count = 0;
    // Final numbers have no gaps, so the highest one is the number of components.
    for (long i = 1; i <= provisional; ++i) count = std::max<long>(count, table[i]);
    KRECT* records = static_cast<KRECT*>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(KRECT)));
    if (!records) {
        data = LBL_DATA{};
        return -1;
    }
    // Starting from inverted extremes lets the first box replace all four corners.
    for (long i = 1; i <= count; ++i) records[i] = KRECT{32767, 32767, 0, 0, i, 0};
    for (long i = 1; i <= provisional; ++i) {
        // A U shape starts as two labels, one per arm, each with its own box; both map to the same
        // record, which grows to span them.
        KRECT& k = records[table[i]];
        const abmp::x1y1x2y2& b = boxes[i];
        k.x1 = static_cast<uint16_t>(std::min<int>(k.x1, b.x1));
        k.y1 = static_cast<uint16_t>(std::min<int>(k.y1, b.y1));
        k.x2 = static_cast<uint16_t>(std::max<int>(k.x2, b.x2));
        k.y2 = static_cast<uint16_t>(std::max<int>(k.y2, b.y2));
    }
    int64_t largest = 0;
    for (long i = 1; i <= count; ++i) {
        const KRECT& k = records[i];
        // Bytes of the component's box at 1 bit a pixel: x 3 to 11 over 4 rows is (8 + 8) / 8 = 2
        // bytes times 4, so 8.
        largest = std::max<int64_t>(largest, static_cast<int64_t>((k.x2 - k.x1 + 8) / 8) * (k.y2 - k.y1 + 1));
    }
    data.x1 = r.x1;
    data.y1 = r.y1;
    data.x2 = r.x2;
    data.y2 = r.y2;
    data.labels = records;
    data.count = count;
    data.largest = largest;
    return 0;
}

int lbl_main3(const CABitmap& image, LBL_DATA& data, CABitmap& labels) {
    return lbl_main3(image, data, labels, image.whole());
}

int lbl_main3(ABITMAP* image, ARECT* area, void* /*unused*/, LBL_DATA* data) {
    if (!data) return -1;
    if (!image) {
        *data = LBL_DATA{};
        return -1;
    }
    CABitmap view;
    view.set(*image);
    ARECT2 corners = view.whole();
    if (area) {
        // Origin and size become inclusive corners: x = 10, width 5 gives x2 = 14.
        corners = ARECT2{area->x, area->y, static_cast<int32_t>(static_cast<int64_t>(area->x) + area->width - 1),
                         static_cast<int32_t>(static_cast<int64_t>(area->y) + area->height - 1)};
    }
    // The label image is local and goes away on return; this form hands back only the records.
    CABitmap labels;
    return lbl_main3(view, *data, labels, corners);
}

}  // namespace bmp
}  // namespace binarization
