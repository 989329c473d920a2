// Bitmap type of the image analysis code: a view of, or the owner of, a block
// of pixel rows, with its plain record and the rectangle records.
//
// Pixel layout: rows top to bottom, row y at pixels + y * bytes per line.
//   1 bpp  bit (7 - x % 8) of byte x / 8; a set bit is black
//   4 bpp  byte x / 2, even x in the high nibble
//   8 bpp  byte x
//  16 bpp  bytes 2x, 2x+1 as one native (little-endian) value
//  24 bpp  bytes 3x..3x+2, byte 3x most significant
//  32 bpp  bytes 4x..4x+3, byte 4x most significant
#ifndef DRAVO_BITMAP_ABITMAP_H
#define DRAVO_BITMAP_ABITMAP_H

#include <array>
#include <cstdint>

namespace abmp {

// Plain bitmap record of the plain-function interface.
struct ABITMAP {
    uint8_t* pixels;
    int64_t size;  // bytes per line * height
    uint8_t bpp;
    int32_t width;
    int32_t height;
    int32_t bpl;
};

// Rectangle by position and size.
struct ARECT {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Rectangle by corners, both inclusive: {0, 0, 0, 0} is the top-left pixel.
struct ARECT2 {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

// The same corners as a class; accepted wherever an ARECT2 is.
class CARect2 : public ARECT2 {
public:
    CARect2() : ARECT2{0, 0, 0, 0} {}
    CARect2(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2) : ARECT2{ax1, ay1, ax2, ay2} {}
    CARect2(ARECT2 const& r) : ARECT2(r) {}  // NOLINT: implicit on purpose
};

// Allocates height * bytes-per-line zeroed bytes with calloc and fills the
// record; bpl 0 picks the depth's row rule. Null for a depth other than
// 1, 4, 8, 16, 24 or when memory runs out (the record is then untouched).
uint8_t* abmp_alloc(ABITMAP* out, int width, int height, int bpp, int bpl);

// Bytes per line abmp_alloc picks for a depth, or -1 for an unsupported depth.
int64_t abmp_default_bpl(int width, int bpp);

class CABitmap {
public:
    // Bit of pixel x % 8, its complement, set bits per byte value, bit-reversed byte.
    static const uint8_t m_on_mask[8];
    static const uint8_t m_off_mask[8];
    static const std::array<uint8_t, 256> m_cbit;
    static const std::array<uint8_t, 256> m_rbit;

    CABitmap();
    CABitmap(CABitmap const& src);
    virtual ~CABitmap();
    CABitmap& operator=(CABitmap const& src);

    // Releases an owned block and empties the bitmap.
    virtual void Free();

    // View of pixels owned elsewhere; nothing is copied.
    void set(int width, int height, int bpp, int bpl, void const* pixels);
    void set(ABITMAP const& rec);
    void getABITMAP(ABITMAP& rec) const;

    // Owner of a new zero-filled buffer: 0, or -1 (then empty).
    int alloc(int width, int height, int bpp, int bpl);
    int alloc(CABitmap const& src);
    int duplicate(CABitmap const& src);
    // Hands the owned block (or null) to the caller, who frees it; the bitmap stays a view.
    uint8_t* Detach();
    // Empties this bitmap, then moves everything of other (ownership included)
    // into it; other is left empty.
    void take(CABitmap& other);

    // Pixel access; coordinates outside the bitmap are refused.
    int pget(int x, int y, unsigned long& v) const;
    void pset(int x, int y, unsigned long v) const;
    void pset(double x, double y, unsigned long v) const;
    int pget(int x, int y, unsigned char& c1, unsigned char& c2, unsigned char& c3) const;
    void pset(int x, int y, unsigned char c1, unsigned char c2, unsigned char c3) const;

    // Clipping against the bitmap, in place or from an input rectangle.
    void clip(ARECT& r) const;
    void clip(ARECT& out, ARECT const& in) const;
    void clip(ARECT2& r) const;
    void clip(ARECT2& out, ARECT2 const& in) const;

    // Inverts the 1-bit pixels of the clipped rectangle (nothing when it is
    // empty): 0, or -1 when not 1 bpp.
    int donot(CARect2 const& r) const;
    // Inverts every byte of the buffer, padding included.
    int donot() const;

    // Quarter and half turns of a clipped rectangle (or the whole source) into
    // this bitmap, at 1, 4, 8, 16 or 24 bpp: 0, or negative when the buffer
    // cannot be made, the depth is another or the clipped rectangle is empty
    // (this bitmap is then empty). The source may be this bitmap.
    int rotate90(CABitmap const& src, ARECT2 const& r);
    int rotate180(CABitmap const& src, ARECT2 const& r);
    int rotate270(CABitmap const& src, ARECT2 const& r);
    int rotate90(CABitmap const& src);
    int rotate180(CABitmap const& src);
    int rotate270(CABitmap const& src);

    // 1-bit reduction by n = 2, 4, 8 (see abmp_n_small): 0, or -1 (then empty).
    int n_small(CABitmap const& src, int n, int mode);

    // Measurements of 1-bit bitmaps. Rectangles are clipped first; a clipped
    // rectangle that is empty counts nothing and writes no array entry.
    // Black-pixel projections into arrays indexed by absolute coordinates;
    // entries outside the rectangle are left alone, counts wrap above 65535.
    void proj_x(unsigned short* px, ARECT2 const& r) const;
    void proj_y(unsigned short* py, ARECT2 const& r) const;
    void proj(unsigned short* px, unsigned short* py, ARECT2 const& r) const;
    void proj_x(unsigned short* px) const;
    void proj_y(unsigned short* py) const;
    void proj(unsigned short* px, unsigned short* py) const;
    int64_t CountBit(ARECT2 const& r) const;
    int64_t CountBit() const;
    // White-to-black transitions along a row or a column, starting from white.
    int cross_x(int x1, int x2, int y) const;
    int cross_y(int y1, int y2, int x) const;
    // Bounding box of the black pixels: 1, or 0 with the clipped input in out.
    int gaisetu(ARECT2& out, ARECT2 const& in) const;
    int gaisetu(ARECT2& out) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerLine() const { return m_bpl; }
    int bitsPerPixel() const { return m_bpp; }
    uint8_t* pixels() const { return m_pixels; }
    int64_t size() const { return m_size; }
    bool owns() const { return m_owns; }
    uint8_t* row(int y) const { return m_pixels + static_cast<int64_t>(y) * m_bpl; }
    ARECT2 whole() const { return ARECT2{0, 0, m_width - 1, m_height - 1}; }

private:
    bool holdsThreeBytes(int x, int y) const;
    void takeOwnership(uint8_t* block, ABITMAP const& rec);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bpl = 0;
    uint8_t* m_pixels = nullptr;
    int64_t m_size = 0;
    uint8_t m_bpp = 0;
    bool m_owns = false;
    uint16_t m_reserved16[2] = {0, 0};
    int64_t m_reserved64[2] = {0, 0};
    uint8_t* m_block = nullptr;
};

// Whole-bitmap turns into a new buffer that the caller frees; null on
// failure, the output record then unchanged.
uint8_t* abmp_rotate90(ABITMAP* out, ABITMAP const* in);
uint8_t* abmp_rotate180(ABITMAP* out, ABITMAP const* in);
uint8_t* abmp_rotate270(ABITMAP* out, ABITMAP const* in);

}  // namespace abmp

#endif
