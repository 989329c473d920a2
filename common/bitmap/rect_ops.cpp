// Rectangle clipping and inversion of 1-bit pixels.
#include "bitmap/abitmap.h"
#include "bitmap/bit_tables.h"

#include <algorithm>

namespace abmp {

// Limits rectangles to the bitmap and inverts 1-bit pixels. The in-place clips do the work and the
// two-argument forms copy first. A clipped rectangle can be empty, so callers such as donot test
// for that before touching rows.
void CABitmap::clip(ARECT& r) const
{
    if (r.x >= m_width || r.y >= m_height) {
        r = ARECT{0, 0, 0, 0};
        return;
    }
    // 64-bit edges: a huge width must not wrap around.
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(r.x) + r.width - 1, m_width - 1);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(r.y) + r.height - 1, m_height - 1);
    // The far edges were taken from the unclipped origin, so moving the origin shortens the size:
    // x = -5, width 20 on a bitmap 10 wide gives x = 0, width 10. A rectangle wholly to the left
    // ends with width 0 or less.
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    r.width = static_cast<int32_t>(std::max<int64_t>(right - r.x + 1, INT32_MIN));
    r.height = static_cast<int32_t>(std::max<int64_t>(bottom - r.y + 1, INT32_MIN));
}

void CABitmap::clip(ARECT& out, ARECT const& in) const
{
    out = in;
    clip(out);
}

void CABitmap::clip(ARECT2& r) const
{
    if (r.x1 >= m_width || r.y1 >= m_height) {
        r = ARECT2{0, 0, 0, 0};
        return;
    }
    r.x2 = std::min(r.x2, m_width - 1);
    r.y2 = std::min(r.y2, m_height - 1);
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
}

void CABitmap::clip(ARECT2& out, ARECT2 const& in) const
{
    out = in;
    clip(out);
}

int CABitmap::donot(CARect2 const& rect) const
{
    if (m_bpp != 1)
        return -1;
    ARECT2 r;
    clip(r, rect);
    if (r.x2 < r.x1 || r.y2 < r.y1)
        return 0;  // nothing inside the bitmap
    const int b1 = r.x1 / 8;
    const int b2 = r.x2 / 8;
    const uint8_t first = l_mask0[r.x1 % 8];
    // For columns 3..12, first covers pixels 3..7 of byte 0 and last covers pixels 0..4 of byte 1.
    // The index reaches 8 when x2 ends a byte, so the table needs nine entries.
    const uint8_t last = static_cast<uint8_t>(~l_mask0[r.x2 % 8 + 1]);
    for (int y = r.y1; y <= r.y2; ++y) {
        uint8_t* p = row(y);
        if (b1 == b2) {
            // The masks are joined before the XOR; applied one after the other they would flip
            // their shared pixels twice, back to the old state.
            p[b1] ^= first & last;
            continue;
        }
        p[b1] ^= first;
        for (int b = b1 + 1; b < b2; ++b)
            p[b] = static_cast<uint8_t>(~p[b]);
        p[b2] ^= last;
    }
    return 0;
}

int CABitmap::donot() const
{
    // Flips whole bytes at any depth, row padding included.
    for (int64_t i = 0; i < m_size; ++i)
        m_pixels[i] = static_cast<uint8_t>(~m_pixels[i]);
    return 0;
}

}  // namespace abmp
