// Quarter and half turns of a bitmap rectangle.
#include "bitmap/abitmap.h"
#include "bitmap/bit_tables.h"

namespace abmp {
namespace {

// The turns are counted clockwise, so ThreeQuarter is one counter-clockwise quarter.
enum class Turn { Quarter, Half, ThreeQuarter };

struct Place {
    int x;
    int y;
};

// Destination of source pixel (x, y) for a rectangle r.
Place placeOf(Turn turn, ARECT2 const& r, int x, int y)
{
    switch (turn) {
    // Results are relative to the turned rectangle, whose origin is (0, 0). For r = {0, 0, 2, 1},
    // three wide and two high, pixel (0, 0) goes to (1, 0) and (2, 1) goes to (0, 2), so the
    // result is two wide and three high.
    case Turn::Quarter: return Place{r.y2 - y, x - r.x1};  // clockwise
    case Turn::Half: return Place{r.x2 - x, r.y2 - y};
    case Turn::ThreeQuarter: break;
    }
    return Place{y - r.y1, r.x2 - x};  // counter-clockwise
}

// 1 bpp: walks the source bytes once, skipping white bytes, and sets only
// black bits in the zero-filled destination. Bits of the edge bytes outside
// the rectangle are masked off.
void turnBits(CABitmap const& src, CABitmap const& dst, ARECT2 const& r, Turn turn)
{
    const int b1 = r.x1 / 8;
    const int b2 = r.x2 / 8;
    for (int y = r.y1; y <= r.y2; ++y) {
        const uint8_t* p = src.row(y);
        for (int b = b1; b <= b2; ++b) {
            // With x1 = 3 and x2 = 12, byte 0 gives pixels 3..7 and byte 1 gives 0..4. When b1
            // equals b2, both limits apply to the same byte.
            const int first = b == b1 ? r.x1 % 8 : 0;
            const int last = b == b2 ? r.x2 % 8 : 7;
            const uint8_t bits = keepPixels(p[b], first, last);
            if (bits == 0)
                continue;
            for (int k = first; k <= last; ++k) {
                if ((bits & CABitmap::m_on_mask[k]) == 0)
                    continue;
                const Place d = placeOf(turn, r, b * 8 + k, y);
                dst.row(d.y)[d.x / 8] |= CABitmap::m_on_mask[d.x % 8];
            }
        }
    }
}

void turnPixels(CABitmap const& src, CABitmap const& dst, ARECT2 const& r, Turn turn)
{
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            // Reset for each pixel because pget can return success without writing v, as it does
            // for a depth it has no layout for.
            unsigned long v = 0;
            src.pget(x, y, v);
            const Place d = placeOf(turn, r, x, y);
            dst.pset(d.x, d.y, v);
        }
    }
}

// Builds the turned copy beside the source, so that a bitmap may be turned into itself.
int turn(CABitmap& self, CABitmap const& src, ARECT2 const& rect, Turn turn)
{
    ARECT2 r;
    src.clip(r, rect);
    CABitmap out;
    const int w = r.x2 - r.x1 + 1;
    const int h = r.y2 - r.y1 + 1;
    // Stays -1 for an empty rectangle or a source without pixels. Clipping can leave x2 below x1:
    // {0, 0, -4, -4} gives w = -3.
    int rc = -1;
    if (w > 0 && h > 0 && src.pixels() != nullptr) {
        // Quarter turns swap width and height. The last argument 0 asks for the default line
        // length, so the source's own padding is not carried over.
        rc = turn == Turn::Half ? out.alloc(w, h, src.bitsPerPixel(), 0)
                                : out.alloc(h, w, src.bitsPerPixel(), 0);
    }
    if (rc < 0) {
        self.Free();
        return rc;
    }
    if (src.bitsPerPixel() == 1)
        turnBits(src, out, r, turn);
    else
        turnPixels(src, out, r, turn);
    self.take(out);
    return 0;
}

// The returned block is the one out->pixels points to, and the caller owns it: Detach takes it
// from dst, whose destructor then leaves it alone. out is written on success only.
uint8_t* turnRecord(ABITMAP* out, ABITMAP const* in, Turn how)
{
    if (out == nullptr || in == nullptr)
        return nullptr;
    CABitmap src;
    src.set(*in);
    CABitmap dst;
    if (turn(dst, src, src.whole(), how) < 0)
        return nullptr;
    dst.getABITMAP(*out);
    return dst.Detach();
}

}  // namespace

int CABitmap::rotate90(CABitmap const& src, ARECT2 const& r) { return turn(*this, src, r, Turn::Quarter); }
int CABitmap::rotate180(CABitmap const& src, ARECT2 const& r) { return turn(*this, src, r, Turn::Half); }
int CABitmap::rotate270(CABitmap const& src, ARECT2 const& r) { return turn(*this, src, r, Turn::ThreeQuarter); }
int CABitmap::rotate90(CABitmap const& src) { return rotate90(src, src.whole()); }
int CABitmap::rotate180(CABitmap const& src) { return rotate180(src, src.whole()); }
int CABitmap::rotate270(CABitmap const& src) { return rotate270(src, src.whole()); }

uint8_t* abmp_rotate90(ABITMAP* out, ABITMAP const* in) { return turnRecord(out, in, Turn::Quarter); }
uint8_t* abmp_rotate180(ABITMAP* out, ABITMAP const* in) { return turnRecord(out, in, Turn::Half); }
uint8_t* abmp_rotate270(ABITMAP* out, ABITMAP const* in) { return turnRecord(out, in, Turn::ThreeQuarter); }

}  // namespace abmp
