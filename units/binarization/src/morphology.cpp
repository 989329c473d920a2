/*
 * Erodes and dilates images of 0 and 1 in two ways: through primitives, with neighbour rules for
 * sizes 1 and 2, and through plain loops. Morphology chooses between the rules and
 * SquareMorphology by size, while DirectMorphology serves the loop forms. The coupling and line
 * filters only combine these calls. The two ways differ at the border: the primitive path leaves
 * the frame of its target alone, whereas the loop path fills it with 1, and the coupling filters
 * depend on this.
 */
#include "morphology.h"

#include "primitive_table.h"
#include "work_buffer.h"

#include <algorithm>
#include <cstring>

namespace binarization {
namespace {

enum class Op { Erode, Dilate };

// The eight neighbours of an interior pixel, true where they hold `on`.
struct Neighbours {
    bool l, r, u, d, ul, ur, dl, dr;
    // Reads one row and one column on each side of p, so p must not lie on the image edge.
    Neighbours(const unsigned char* p, int width, unsigned char on)
        : l(p[-1] == on), r(p[1] == on), u(p[-width] == on), d(p[width] == on), ul(p[-width - 1] == on),
          ur(p[-width + 1] == on), dl(p[width - 1] == on), dr(p[width + 1] == on) {}
};

// The flags add as integers, so three of the four direct neighbours are enough. Otherwise two
// adjacent sides and the diagonal opposite their corner must be set, such as left, up and lower
// right.
bool OneLineRule(const Neighbours& n) {
    return (n.l + n.r + n.u + n.d) >= 3 || (n.l && n.u && n.dr) || (n.l && n.d && n.ur) || (n.r && n.d && n.ul) ||
           (n.r && n.u && n.dl);
}

// Looser than OneLineRule: two opposite sides are enough. Three set sides always include such a
// pair and the corner patterns are repeated here, so whatever the one-line rule flips, this one
// flips too.
bool TwoLineRule(const Neighbours& n) {
    return (n.l && n.r) || (n.u && n.d) || (n.ul && n.dl && n.r) || (n.dl && n.dr && n.u) || (n.ur && n.dr && n.l) ||
           (n.ul && n.ur && n.d) || (n.l && n.u && n.dr) || (n.l && n.d && n.ur) || (n.r && n.d && n.ul) ||
           (n.r && n.u && n.dl) || (n.ul && n.ur && n.dl && n.dr);
}

// A pixel of value 1 - flipTo becomes flipTo when its neighbours holding
// flipTo match the rule; every decision reads the unchanged source.
template <typename Rule>
int TextLineRule(const unsigned char* src, unsigned char* dst, int height, int width, unsigned char flipTo,
                 Rule rule) {
    // The copy gives the outer pixels and those that do not flip their values. src and dst must be
    // separate buffers, because memcpy forbids overlap and the rule has to see unflipped
    // neighbours.
    std::memcpy(dst, src, PixelCount(height, width));
    const unsigned char target = flipTo ? 0 : 1;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (src[i] == target && rule(Neighbours(src + i, width, flipTo))) dst[i] = flipTo;
        }
    }
    return 0;
}

// Sizes 3 and more through libcvbridge. Its morphology reads beyond the
// region (a column and a row for odd sizes, and OpenCV's border handling up
// to a mask further), so it runs on copies grown by white columns and rows
// on the right and at the bottom.
int SquareMorphology(Op op, const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    // Limits k to 7, since the square has side k - 1; k = 8 would need side 7 and is refused
    // before the mask is filled.
    constexpr int kMaskSide = 6;
    const int side = k - 1;
    if (side > kMaskSide) return -1;
    // For k = 5 the square has side 4, the inset is 2, the anchor is (1, 1) and the region loses 4
    // columns and 4 rows.
    const int inset = (k - 1) / 2;
    const int regionW = width - 2 * inset;
    const int regionH = height - 2 * inset;
    // An image too small for the region counts as success, and dst is not written at all.
    if (regionW < 1 || regionH < 1) return 0;

    unsigned char mask[kMaskSide * kMaskSide] = {};
    // The mask is packed with side as its line step, so only the first side x side bytes are used.
    // The primitives are called without a null test here, so the table must be filled beforehand.
    if (gPrimitives.ipp.Set_8u_C1R(1, mask, side, IppiSize{side, side}) != 0) return -1;

    constexpr int kGrowth = kMaskSide + 1;
    const int grownW = width + kGrowth;
    const std::size_t grown = PixelCount(height + kGrowth, grownW);
    WorkBuffer<unsigned char> in = AllocateZeroed<unsigned char>(grown);
    WorkBuffer<unsigned char> out = AllocateZeroed<unsigned char>(grown);
    if (!in || !out) return -1;
    // Must come before the row copies, which overwrite the page part and leave only the added
    // columns and rows white.
    std::memset(in.get(), 1, grown);
    for (int y = 0; y < height; ++y)
        std::memcpy(in.get() + static_cast<std::size_t>(y) * grownW, src + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width));

    const std::size_t origin = static_cast<std::size_t>(inset) * grownW + inset;
    const IppiPoint anchor{(k - 2) / 2, (k - 2) / 2};
    const auto primitive = op == Op::Erode ? gPrimitives.ipp.Erode_8u_C1R : gPrimitives.ipp.Dilate_8u_C1R;
    if (primitive(in.get() + origin, grownW, out.get() + origin, grownW, IppiSize{regionW, regionH}, mask,
                  IppiSize{side, side}, anchor) != 0)
        return -1;
    // Only the region goes back, so the caller decides what the frame of dst holds by what it put
    // there before.
    for (int y = inset; y < inset + regionH; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * width + inset,
                    out.get() + static_cast<std::size_t>(y) * grownW + inset, static_cast<std::size_t>(regionW));
    return 0;
}

// Erosion of white is expressed as flipping 1 to 0, dilation as flipping 0 to 1, so one rule
// routine serves both.
int Morphology(Op op, const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    if (k < 1) return -1;
    const unsigned char flipTo = op == Op::Erode ? 0 : 1;
    if (k == 1) return TextLineRule(src, dst, height, width, flipTo, OneLineRule);
    if (k == 2) return TextLineRule(src, dst, height, width, flipTo, TwoLineRule);
    return SquareMorphology(op, src, dst, height, width, k);
}

// The direct loop: min (erosion) or max (dilation) over a centred k x k
// square; the frame it does not reach is set to 1.
int DirectMorphology(Op op, const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    if (k < 1) return -1;
    // An even size reaches one pixel further right and down: k = 4 gives 1 before and 2 after, k =
    // 3 gives 1 and 1.
    const int before = (k - 1) / 2;
    const int after = k - 1 - before;
    for (int y = before; y < height - after; ++y) {
        for (int x = before; x < width - after; ++x) {
            // Starts at the neutral value for pixels of 0 and 1: 1 cannot lower a minimum and 0
            // cannot raise a maximum.
            unsigned char v = op == Op::Erode ? 1 : 0;
            for (int dy = -before; dy <= after; ++dy) {
                const unsigned char* row = src + static_cast<std::size_t>(y + dy) * width;
                for (int dx = -before; dx <= after; ++dx)
                    v = op == Op::Erode ? std::min(v, row[x + dx]) : std::max(v, row[x + dx]);
            }
            dst[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    Set4SideMemery(dst, height, width, k, 1);
    return 0;
}

}  // namespace

int imageErodeFIpp(const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    return Morphology(Op::Erode, src, dst, height, width, k);
}

int imageDilateFIpp(const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    return Morphology(Op::Dilate, src, dst, height, width, k);
}

int imageTextLine1LDilateF(const unsigned char* src, unsigned char* dst, int height, int width) {
    return TextLineRule(src, dst, height, width, 1, OneLineRule);
}

int imageTextLine2LDilateF(const unsigned char* src, unsigned char* dst, int height, int width) {
    return TextLineRule(src, dst, height, width, 1, TwoLineRule);
}

int imageTextLine1LErodeF(const unsigned char* src, unsigned char* dst, int height, int width) {
    return TextLineRule(src, dst, height, width, 0, OneLineRule);
}

int imageTextLine2LErodeF(const unsigned char* src, unsigned char* dst, int height, int width) {
    return TextLineRule(src, dst, height, width, 0, TwoLineRule);
}

int CouplayFilterIpp(const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    if (k == 0) return -1;
    const std::size_t pixels = PixelCount(height, width);
    WorkBuffer<unsigned char> work = AllocateZeroed<unsigned char>(pixels);
    if (!work) return -1;
    // For k >= 3 the erosion leaves the frame of its target alone, so without this copy the frame
    // would stay at the buffer's zeros and the dilation would read it as black.
    std::memcpy(work.get(), src, pixels);
    if (imageErodeFIpp(src, work.get(), height, width, k) != 0) return -1;
    // Sizes 1 and 2 stop after the erosion. For larger sizes the frame of dst keeps what the
    // caller had there.
    if (k >= 3) return imageDilateFIpp(work.get(), dst, height, width, k);
    std::memcpy(dst, work.get(), pixels);
    return 0;
}

int LineFilterIpp(const unsigned char* src, unsigned char* dst, int height, int width, int p) {
    if (p == 0) return -1;
    // The sign picks the operation and the magnitude the size: p = -3 dilates with size 3.
    return p > 0 ? imageErodeFIpp(src, dst, height, width, p) : imageDilateFIpp(src, dst, height, width, -p);
}

void Set4SideByteMemery2(unsigned char* image, int height, int width, int k, unsigned char value) {
    if (k < 1) return;
    // Keeps the fills inside each row: with k = 10 on an image 4 wide and 20 high, k becomes 4 and
    // every row is filled whole.
    k = std::min({k, height, width});
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image + static_cast<std::size_t>(y) * width;
        if (y < k || y >= height - k) {
            std::memset(row, value, static_cast<std::size_t>(width));
        } else {
            std::memset(row, value, static_cast<std::size_t>(k));
            std::memset(row + width - k, value, static_cast<std::size_t>(k));
        }
    }
}

int imageErodeF(const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    return DirectMorphology(Op::Erode, src, dst, height, width, k);
}

int imageDilateF(const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    return DirectMorphology(Op::Dilate, src, dst, height, width, k);
}

// Needs no copy of the source, unlike CouplayFilterIpp, because the loop erosion fills its own
// frame with 1. Size 1 passes the image through unchanged, as the window is the pixel itself.
int CouplayFilter(const unsigned char* src, unsigned char* dst, int height, int width, int k) {
    if (k == 0) return -1;
    WorkBuffer<unsigned char> work = AllocateZeroed<unsigned char>(PixelCount(height, width));
    if (!work) return -1;
    if (imageErodeF(src, work.get(), height, width, k) != 0) return -1;
    return imageDilateF(work.get(), dst, height, width, k);
}

int LineFilter(const unsigned char* src, unsigned char* dst, int height, int width, int p) {
    if (p == 0) return -1;
    return p > 0 ? imageErodeF(src, dst, height, width, p) : imageDilateF(src, dst, height, width, -p);
}

void Set4SideMemery(unsigned char* image, int height, int width, int k, unsigned char value) {
    // k = 5 gives a frame of 2 pixels; k = 1 or 2 gives 0, and the call then does nothing.
    Set4SideByteMemery2(image, height, width, (k - 1) / 2, value);
}

}  // namespace binarization
