// Projections, counts, crossings and the bounding box of black pixels.
#include "bitmap/abitmap.h"
#include "bitmap/bit_tables.h"

namespace abmp {
namespace {

// Measures the black pixels of a 1-bit bitmap: counts per column, per row or in total, black runs
// along a line, and the tight box around the black pixels. The methods that take a rectangle clip
// it first, stop if it is empty, and mostly read rows through forEachByte, whose masking keeps row
// padding and neighbouring columns out of the result. The forms without a rectangle pass whole()
// to the same code. cross_x and cross_y test single pixels and do not clip, so their caller must
// stay inside the bitmap.
bool isEmpty(ARECT2 const& r)
{
    return r.x2 < r.x1 || r.y2 < r.y1;
}

// Calls fn(byteIndex, maskedByte, firstPixelOfByte) for every byte of row y
// that holds a pixel of the columns x1..x2; bits outside the columns are cleared.
template <typename Fn>
void forEachByte(CABitmap const& bmp, int y, int x1, int x2, Fn&& fn)
{
    const uint8_t* p = bmp.row(y);
    const int b1 = x1 / 8;
    const int b2 = x2 / 8;
    for (int b = b1; b <= b2; ++b) {
        // Only the two end bytes are cut: columns 3..12 give pixels 3..7 of byte 0 and 0..4 of
        // byte 1. If both ends fall in one byte, both limits apply to it.
        const int first = b == b1 ? x1 % 8 : 0;
        const int last = b == b2 ? x2 % 8 : 7;
        fn(b, keepPixels(p[b], first, last));
    }
}

}  // namespace

void CABitmap::proj_x(unsigned short* px, ARECT2 const& rect) const
{
    ARECT2 r;
    clip(r, rect);
    if (isEmpty(r))
        return;
    // px is indexed by bitmap column, not from the rectangle's left edge, so it must reach r.x2.
    // Entries outside the clipped columns keep their old values.
    for (int x = r.x1; x <= r.x2; ++x)
        px[x] = 0;
    for (int y = r.y1; y <= r.y2; ++y) {
        forEachByte(*this, y, r.x1, r.x2, [&](int b, uint8_t bits) {
            if (bits == 0)
                return;
            for (int k = 0; k < 8; ++k)
                if (bits & m_on_mask[k])
                    ++px[b * 8 + k];
        });
    }
}

void CABitmap::proj_y(unsigned short* py, ARECT2 const& rect) const
{
    ARECT2 r;
    clip(r, rect);
    if (isEmpty(r))
        return;
    for (int y = r.y1; y <= r.y2; ++y) {
        unsigned count = 0;
        forEachByte(*this, y, r.x1, r.x2, [&](int, uint8_t bits) { count += m_cbit[bits]; });
        py[y] = static_cast<unsigned short>(count);
    }
}

void CABitmap::proj(unsigned short* px, unsigned short* py, ARECT2 const& r) const
{
    proj_x(px, r);
    proj_y(py, r);
}

void CABitmap::proj_x(unsigned short* px) const { proj_x(px, whole()); }
void CABitmap::proj_y(unsigned short* py) const { proj_y(py, whole()); }
void CABitmap::proj(unsigned short* px, unsigned short* py) const { proj(px, py, whole()); }

int64_t CABitmap::CountBit(ARECT2 const& rect) const
{
    ARECT2 r;
    clip(r, rect);
    if (isEmpty(r) || m_pixels == nullptr)
        return 0;
    int64_t count = 0;
    for (int y = r.y1; y <= r.y2; ++y)
        forEachByte(*this, y, r.x1, r.x2, [&](int, uint8_t bits) { count += m_cbit[bits]; });
    return count;
}

int64_t CABitmap::CountBit() const
{
    return CountBit(whole());
}

// Counts the changes from white to black, reading the pixel before x1 as white, so a run already
// under way at x1 counts once. Black, black, white, black gives 2; x2 < x1 gives 0.
int CABitmap::cross_x(int x1, int x2, int y) const
{
    const uint8_t* p = row(y);
    bool black = false;
    int count = 0;
    for (int x = x1; x <= x2; ++x) {
        const bool now = (p[x / 8] & m_on_mask[x % 8]) != 0;
        if (now && !black)
            ++count;
        black = now;
    }
    return count;
}

int CABitmap::cross_y(int y1, int y2, int x) const
{
    bool black = false;
    int count = 0;
    for (int y = y1; y <= y2; ++y) {
        const bool now = (row(y)[x / 8] & m_on_mask[x % 8]) != 0;
        if (now && !black)
            ++count;
        black = now;
    }
    return count;
}

// Returns 1 with the tight box in out, or 0 if there is no black pixel; out then still holds the
// clipped rectangle.
int CABitmap::gaisetu(ARECT2& out, ARECT2 const& in) const
{
    clip(out, in);
    const ARECT2 r = out;
    if (isEmpty(r) || m_pixels == nullptr)
        return 0;
    auto rowHasBlack = [&](int y) {
        bool any = false;
        forEachByte(*this, y, r.x1, r.x2, [&](int, uint8_t bits) { any = any || bits != 0; });
        return any;
    };
    int top = r.y1;
    while (top <= r.y2 && !rowHasBlack(top))
        ++top;
    if (top > r.y2)
        return 0;
    int bottom = r.y2;
    // Needs no lower bound: row top is known to hold black, so the search ends there at the
    // latest.
    while (!rowHasBlack(bottom))
        --bottom;

    // OR the rows' bytes together, then find the outermost black bits.
    const int b1 = r.x1 / 8;
    const int b2 = r.x2 / 8;
    auto columnByte = [&](int b) {
        const int first = b == b1 ? r.x1 % 8 : 0;
        const int last = b == b2 ? r.x2 % 8 : 7;
        uint8_t acc = 0;
        for (int y = top; y <= bottom && acc != 0xFF; ++y)
            acc |= row(y)[b];
        return keepPixels(acc, first, last);
    };
    int left = b1;
    uint8_t leftBits = columnByte(left);
    // Some row in top..bottom has a black pixel within the columns, so this scan and the one from
    // the right both meet a non-zero byte before leaving b1..b2.
    while (leftBits == 0)
        leftBits = columnByte(++left);
    int right = b2;
    uint8_t rightBits = columnByte(right);
    while (rightBits == 0)
        rightBits = columnByte(--right);
    int k = 0;
    while ((leftBits & m_on_mask[k]) == 0)
        ++k;
    // With left 2 and the first black pixel at position 3 of that byte, x1 is 19.
    out.x1 = left * 8 + k;
    k = 7;
    while ((rightBits & m_on_mask[k]) == 0)
        --k;
    out.x2 = right * 8 + k;
    out.y1 = top;
    out.y2 = bottom;
    return 1;
}

int CABitmap::gaisetu(ARECT2& out) const
{
    return gaisetu(out, whole());
}

}  // namespace abmp
