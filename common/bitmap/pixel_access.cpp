// Single-pixel access at every depth.
#include "bitmap/abitmap.h"

#include <cmath>
#include <cstring>

namespace abmp {

// Reads and writes one pixel, either as a single number laid out by the bitmap's depth or as three
// separate bytes. Outside the bitmap a read returns -1 and leaves its outputs alone, and a write
// does nothing. Each pget has a pset with the same layout, so a value read can be written back
// unchanged; the two sides must be edited together. The pset taking doubles rounds to a pixel and
// then relies on the integer pset for the bounds test.
int CABitmap::pget(int x, int y, unsigned long& v) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return -1;
    const uint8_t* p = row(y);
    switch (m_bpp) {
    case 1:
        v = p[x / 8] & m_on_mask[x % 8];  // not reduced to 1
        break;
    case 4:
        // Two pixels share a byte, the even column in the high half: x = 5 is the low half of byte
        // 2.
        v = (x % 2 == 0) ? (p[x / 2] >> 4) : (p[x / 2] & 0x0F);
        break;
    case 8:
        v = p[x];
        break;
    case 16: {
        uint16_t w;
        // memcpy reads the value in the machine's own byte order without needing an aligned
        // address.
        std::memcpy(&w, p + 2 * x, sizeof w);
        v = w;
        break;
    }
    case 24:
        p += 3 * x;
        // The first byte is the most significant: 0x12, 0x34, 0x56 reads as 0x123456.
        v = (static_cast<unsigned long>(p[0]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[2];
        break;
    case 32:
        p += 4 * x;
        v = (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
            (static_cast<unsigned long>(p[2]) << 8) | p[3];
        break;
    default:
        break;
    }
    return 0;
}

void CABitmap::pset(int x, int y, unsigned long v) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint8_t* p = row(y);
    switch (m_bpp) {
    case 1:
        // Any non-zero value means black, so the unreduced mask from pget sets the pixel again.
        if (v != 0)
            p[x / 8] |= m_on_mask[x % 8];
        else
            p[x / 8] &= m_off_mask[x % 8];
        break;
    case 4:
        // The other half of the byte belongs to the neighbouring pixel and must survive; v is cut
        // to 0..15.
        if (x % 2 == 0)
            p[x / 2] = static_cast<uint8_t>((p[x / 2] & 0x0F) | ((v & 0x0F) << 4));
        else
            p[x / 2] = static_cast<uint8_t>((p[x / 2] & 0xF0) | (v & 0x0F));
        break;
    case 8:
        p[x] = static_cast<uint8_t>(v);
        break;
    case 16: {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p + 2 * x, &w, sizeof w);
        break;
    }
    case 24:
        p += 3 * x;
        p[0] = static_cast<uint8_t>(v >> 16);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v);
        break;
    case 32:
        p += 4 * x;
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
        break;
    default:
        break;
    }
}

namespace {

// Rounds a coordinate to its pixel; a value that no int holds (NaN included)
// becomes INT32_MAX, which lies outside every bitmap.
int toPixel(double c)
{
    const double shifted = c + 0.5;
    // Written as a negated range test because NaN fails every comparison and so lands in this
    // branch too, before the cast.
    if (!(shifted > -2147483649.0 && shifted < 2147483648.0))
        return 2147483647;
    // 2.6 becomes 3, and -1.2 becomes 0 since -0.7 truncates to 0.
    return static_cast<int>(shifted);  // truncation toward zero
}

}  // namespace

// The three-byte accessors ignore the depth; they also refuse a pixel whose
// bytes would lie past the end of its row, as on a narrower-depth bitmap.
bool CABitmap::holdsThreeBytes(int x, int y) const
{
    // With m_bpl 12, x = 3 needs exactly 12 bytes and passes, while x = 4 needs 15 and is refused.
    return x >= 0 && y >= 0 && x < m_width && y < m_height &&
           3 * static_cast<int64_t>(x) + 3 <= m_bpl;
}

void CABitmap::pset(double x, double y, unsigned long v) const
{
    pset(toPixel(x), toPixel(y), v);
}

int CABitmap::pget(int x, int y, unsigned char& c1, unsigned char& c2, unsigned char& c3) const
{
    if (!holdsThreeBytes(x, y))
        return -1;
    const uint8_t* p = row(y) + 3 * static_cast<int64_t>(x);
    // The bytes come out in reverse, so c3 is the most significant byte of the number the other
    // pget gives at 24 bits.
    c1 = p[2];
    c2 = p[1];
    c3 = p[0];
    return 0;
}

void CABitmap::pset(int x, int y, unsigned char c1, unsigned char c2, unsigned char c3) const
{
    if (!holdsThreeBytes(x, y))
        return;
    uint8_t* p = row(y) + 3 * static_cast<int64_t>(x);
    p[0] = c3;
    p[1] = c2;
    p[2] = c1;
}

}  // namespace abmp
