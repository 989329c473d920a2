/*
 * Finds 8-connected black components and sets the pixels of the small ones to 1 in dst, while src
 * is only read. One route packs the page to one bit a pixel, lets abmp::lbl_main2 supply boxes,
 * and labels each small box again to pick out the component's pixels. The other labels the whole
 * page once with LabelWindow and erases by label number. The plain entry points copy src to dst
 * and then do the same work as the band forms, which rely on dst being filled beforehand. Each
 * buffer and table lives for one call.
 */
#include "stain_removal.h"

#include "bitmap/abitmap.h"
#include "bitmap/label.h"
#include "work_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace binarization {
namespace {

// Tests the top-left corner alone, so a component that starts in the page body and reaches into a
// margin does not count as inside. The comparisons are strict: with width 100 and a right margin
// of 10, x = 90 gives false and x = 91 gives true.
bool InMargin(const LabelArea& area, int height, int width, const MarginPtXYSize* margins) {
    if (!margins) return false;
    return area.x < margins->left || area.x > width - margins->right || area.y < margins->top ||
           area.y > height - margins->bottom;
}

// 8-connected labelling of the pixels where `black` holds, in reading order:
// provisional labels joined through a table, the smaller root kept.
class Labeller {
public:
    int Root(int label) {
        while (parent_[label] != label) label = parent_[label] = parent_[parent_[label]];
        return label;
    }
    int Join(int a, int b) {
        a = Root(a);
        b = Root(b);
        // The smaller root must win: Numbers relies on no label having a root above itself.
        if (a > b) std::swap(a, b);
        parent_[b] = a;
        return a;
    }
    int New() {
        // A new label is its own root. The table starts with entry 0 for white, so the first label
        // handed out is 1.
        parent_.push_back(static_cast<int>(parent_.size()));
        return static_cast<int>(parent_.size()) - 1;
    }
    // Final numbers 1, 2, ... in the order of the roots.
    std::vector<int> Numbers() {
        std::vector<int> final(parent_.size(), 0);
        int next = 0;
        for (std::size_t i = 1; i < parent_.size(); ++i) {
            const int root = Root(static_cast<int>(i));
            // A root is at most i, so its final number is already set when a joined label asks for
            // it. With 2 joined to 1 and 3 on its own, labels 1, 2, 3 become 1, 1, 2.
            final[i] = root == static_cast<int>(i) ? ++next : final[root];
        }
        return final;
    }

private:
    std::vector<int> parent_{0};
};

// Labels the black pixels of the w x h window at (x0, y0) of src (stride
// `stride`) into `labels` (w x h ints); returns the number of components.
template <typename Labels>
int LabelWindow(const unsigned char* src, int stride, int x0, int y0, int w, int h, Labels& labels) {
    Labeller l;
    auto at = [&](int x, int y) -> int& { return labels[static_cast<std::size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = src + static_cast<std::size_t>(y0 + y) * stride + x0;
        for (int x = 0; x < w; ++x) {
            if (row[x] != 0) {
                at(x, y) = 0;
                continue;
            }
            int label = 0;
            // These four neighbours come earlier in reading order and already hold provisional
            // labels; the rest meet this pixel when their own turn comes. Positions outside the
            // window read as white.
            const int seen[4] = {x > 0 ? at(x - 1, y) : 0, (x > 0 && y > 0) ? at(x - 1, y - 1) : 0,
                                 y > 0 ? at(x, y - 1) : 0, (x + 1 < w && y > 0) ? at(x + 1, y - 1) : 0};
            for (int s : seen) {
                // The first labelled neighbour gives the root and each further one is joined to
                // it. At the foot of a U whose arms were labelled 1 and 2, this merges them under
                // 1.
                if (s != 0) label = label == 0 ? l.Root(s) : l.Join(label, s);
            }
            at(x, y) = label != 0 ? label : l.New();
        }
    }
    const std::vector<int> final = l.Numbers();
    int count = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        // Pixels may still hold a label joined later, so a second pass replaces each by its final
        // number. White stays 0 because final[0] is 0.
        labels[i] = final[labels[i]];
        count = std::max(count, labels[i]);
    }
    return count;
}

// Packs the black pixels of src into a 1-bit bitmap, a set bit for 0.
WorkBuffer<uint8_t> PackBlack(const unsigned char* src, int height, int width, int bytesPerLine) {
    // Zero filling matters, as the loop just sets bits: white pixels and the padding at the end of
    // a row stay clear. The leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1.
    WorkBuffer<uint8_t> packed = AllocateZeroed<uint8_t>(PixelCount(height, bytesPerLine));
    if (!packed) return packed;
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = src + static_cast<std::size_t>(y) * width;
        uint8_t* out = packed.get() + static_cast<std::size_t>(y) * bytesPerLine;
        for (int x = 0; x < width; ++x)
            if (in[x] == 0) out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    }
    return packed;
}

// Corners are inclusive, hence the + 1 in sizes: x1 = 3 and x2 = 5 span three pixels.
struct Box {
    int x1, y1, x2, y2;
    long Area() const { return static_cast<long>(x2 - x1 + 1) * (y2 - y1 + 1); }
    // LabelArea lists height before width, so the order of these initialisers matters.
    LabelArea AsArea() const { return LabelArea{x1, y1, y2 - y1 + 1, x2 - x1 + 1}; }
};

// Bounding boxes of labels 1 ... count of a w x h label window (entry 0 unused).
std::vector<Box> LabelBoxes(const int* labels, int w, int h, int count) {
    // The boxes start inside out, so the first pixel of a label sets all four sides. Entry 0 keeps
    // that state, and its Area() comes out as w * h, so a search for the largest box must begin at
    // 1.
    std::vector<Box> boxes(static_cast<std::size_t>(count) + 1, Box{w, h, -1, -1});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int label = labels[static_cast<std::size_t>(y) * w + x];
            if (label == 0) continue;
            Box& b = boxes[label];
            b.x1 = std::min(b.x1, x);
            b.y1 = std::min(b.y1, y);
            b.x2 = std::max(b.x2, x);
            b.y2 = std::max(b.y2, y);
        }
    }
    return boxes;
}

int RemoveStains(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                 const MarginPtXYSize* margins) {
    if (maxSize == 0) return -1;
    const int bytesPerLine = (width + 7) / 8;
    abmp::LBL_DATA labels{};
    {
        // The bitmap is set on this buffer's memory, so the buffer has to outlive the labelling
        // call. Both are released at the end of the block, before the removal loop starts.
        WorkBuffer<uint8_t> packed = PackBlack(src, height, width, bytesPerLine);
        if (!packed) return -1;
        abmp::CABitmap bitmap;
        bitmap.set(width, height, 1, bytesPerLine, packed.get());
        if (abmp::lbl_main2(bitmap, labels) != 0) {
            // The label data is freed on the failure path as well as after the loop.
            abmp::lbl_free2(&labels);
            return -1;
        }
    }
    int rc = 0;
    // Labels run from 1 to count inclusive. The first failing removal ends the loop, and
    // components whitened before it stay white in dst.
    for (int64_t i = 1; i <= labels.count && rc == 0; ++i) {
        const abmp::KRECT& k = labels.labels[i];
        const int w = k.x2 - k.x1 + 1;
        const int h = k.y2 - k.y1 + 1;
        // The longer side decides: with maxSize 3 a 3 x 3 box goes and a 4 x 1 box stays.
        if (std::max(w, h) > maxSize) continue;
        LabelArea area;
        area.x = k.x1;
        area.y = k.y1;
        area.width = w;
        area.height = h;
        rc = RemoveObjectNew(src, dst, height, width, area, maxSize, margins);
    }
    abmp::lbl_free2(&labels);
    return rc;
}

}  // namespace

int RemoveStainNew(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                   const MarginPtXYSize* margins) {
    if (maxSize == 0) return -1;
    const int top = margins ? std::clamp(margins->top, 0, height) : 0;
    // The bottom margin is limited to what the top one leaves, so the row count cannot turn
    // negative. Height 100 with margins 30 and 90 gives 30 and 70, and nothing is copied.
    const int bottom = margins ? std::clamp(margins->bottom, 0, height - top) : 0;
    std::memcpy(dst + static_cast<std::size_t>(top) * width, src + static_cast<std::size_t>(top) * width,
                PixelCount(height - top - bottom, width));
    return RemoveStains(src, dst, height, width, maxSize, margins);
}

int RemoveStainNewBand(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                       const MarginPtXYSize* margins) {
    return RemoveStains(src, dst, height, width, maxSize, margins);
}

int RemoveObjectNew(const unsigned char* src, unsigned char* dst, int height, int width, const LabelArea& area,
                    int /*maxSize*/, const MarginPtXYSize* margins) {
    if (InMargin(area, height, width, margins)) return 0;
    // Clips the area to the page while keeping its right and bottom ends: x = -2 with width 5
    // becomes x0 = 0 and w = 3.
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int w = std::min(area.x + area.width, width) - x0;
    const int h = std::min(area.y + area.height, height) - y0;
    if (w < 1 || h < 1) return 0;
    WorkBuffer<int> labels = AllocateZeroed<int>(PixelCount(h, w));
    if (!labels) return -1;
    int* l = labels.get();
    int count = 0;
    try {
        // The label tables are vectors and may throw; the catch turns that into the -1 result.
        count = LabelWindow(src, width, x0, y0, w, h, l);
    } catch (...) {
        return -1;
    }
    if (count == 0) return 0;
    // The component is the label with the largest bounding box.
    int best = 1;
    try {
        const std::vector<Box> boxes = LabelBoxes(l, w, h, count);
        // Parts of other components can fall inside the box, so the label spanning most of it is
        // chosen. The strict comparison keeps the lower number on a tie.
        for (int i = 2; i <= count; ++i)
            if (boxes[i].Area() > boxes[best].Area()) best = i;
    } catch (...) {
        return -1;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (l[static_cast<std::size_t>(y) * w + x] == best) dst[static_cast<std::size_t>(y0 + y) * width + x0 + x] = 1;
    return 0;
}

int GetbwlabelOld(const unsigned char* src, int height, int width, int* labels) {
    try {
        // After a failure the caller's array may hold provisional labels, so its contents mean
        // nothing when -1 is returned.
        return LabelWindow(src, width, 0, 0, width, height, labels);
    } catch (...) {
        return -1;
    }
}

int RemoveObject(const int* labels, unsigned char* dst, int height, int width, int label, const LabelArea& area,
                 const MarginPtXYSize* margins) {
    if (InMargin(area, height, width, margins)) return 0;
    // There is no clipping here: the area must lie within the page. RemoveStainBand meets this by
    // passing boxes measured from the same label array.
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (labels[static_cast<std::size_t>(y) * width + x] == label) dst[static_cast<std::size_t>(y) * width + x] = 1;
    return 0;
}

int RemoveStain(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                const MarginPtXYSize* margins) {
    // Checked before the copy so that a refused call leaves dst untouched.
    if (maxSize == 0) return -1;
    std::memcpy(dst, src, PixelCount(height, width));
    return RemoveStainBand(src, dst, height, width, maxSize, margins);
}

int RemoveStainBand(const unsigned char* src, unsigned char* dst, int height, int width, int maxSize,
                    const MarginPtXYSize* margins) {
    if (maxSize == 0) return -1;
    WorkBuffer<int> labels = AllocateZeroed<int>(PixelCount(height, width));
    if (!labels) return -1;
    const int count = GetbwlabelOld(src, height, width, labels.get());
    if (count < 0) return -1;
    try {
        const std::vector<Box> boxes = LabelBoxes(labels.get(), width, height, count);
        // A negative maxSize makes the limit negative, so no box passes and the result is still 0.
        const int limit = std::min(std::max(height, width), maxSize);
        for (int i = 1; i <= count; ++i) {
            const LabelArea area = boxes[i].AsArea();
            if (std::max(area.width, area.height) <= limit)
                RemoveObject(labels.get(), dst, height, width, i, area, margins);
        }
    } catch (...) {
        return -1;
    }
    return 0;
}

}  // namespace binarization
