// Construction, ownership and copying of bitmaps.
#include "bitmap/abitmap.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace abmp {

// Works in 64 bits so that the products cannot overflow for a large width. A width of 9 gives 2
// bytes at 1 bpp, 8 at 4 bpp (36 bits padded to 64), 20 at 16 bpp and 27 at 24 bpp.
int64_t abmp_default_bpl(int width, int bpp)
{
    const int64_t w = width;
    switch (bpp) {
    case 1: return (w + 7) / 8;
    case 4: return ((w * 4 + 31) / 32) * 4;   // rows padded to 4 bytes
    case 8: return w;
    case 16: return ((w * 16 + 31) / 32) * 4;  // rows padded to 4 bytes
    case 24: return 3 * w;
    default: return -1;
    }
}

uint8_t* abmp_alloc(ABITMAP* out, int width, int height, int bpp, int bpl)
{
    if (out == nullptr || width < 0 || height < 0 || bpl < 0)
        return nullptr;
    int64_t lineBytes = abmp_default_bpl(width, bpp);
    // This test precedes the use of the caller's bpl, so an unsupported depth is refused even when
    // a line length is given.
    if (lineBytes < 0)
        return nullptr;
    if (bpl != 0)
        lineBytes = bpl;
    if (lineBytes > std::numeric_limits<int32_t>::max())
        return nullptr;
    // Both factors fit in 31 bits here, so the 64-bit product cannot overflow.
    const int64_t total = lineBytes * height;
    // calloc(0) may legitimately return null; ask for one byte so that an
    // empty bitmap still has a block to own.
    void* block = std::calloc(total > 0 ? static_cast<size_t>(total) : 1, 1);
    if (block == nullptr)
        return nullptr;
    out->pixels = static_cast<uint8_t*>(block);
    out->size = total;
    out->bpp = static_cast<uint8_t>(bpp);
    out->width = width;
    out->height = height;
    out->bpl = static_cast<int32_t>(lineBytes);
    return out->pixels;
}

CABitmap::CABitmap() = default;

// The member initialisers have already made this an empty non-owner, so the Free inside alloc has
// nothing to release. A copy of a view owns its own pixels; if duplicate fails, the new bitmap is
// empty.
CABitmap::CABitmap(CABitmap const& src)
{
    duplicate(src);
}

CABitmap::~CABitmap()
{
    Free();
}

CABitmap& CABitmap::operator=(CABitmap const& src)
{
    if (this != &src)
        duplicate(src);
    return *this;
}

void CABitmap::Free()
{
    // A view's pixels belong to someone else, so only an owned block is freed. Clearing every
    // field afterwards makes a repeated call harmless.
    if (m_owns)
        std::free(m_block);
    m_width = 0;
    m_height = 0;
    m_bpl = 0;
    m_pixels = nullptr;
    m_size = 0;
    m_bpp = 0;
    m_owns = false;
    m_reserved16[0] = m_reserved16[1] = 0;
    m_reserved64[0] = m_reserved64[1] = 0;
    m_block = nullptr;
}

void CABitmap::set(int width, int height, int bpp, int bpl, void const* pixels)
{
    // The owned block is released before the new pointer is stored, so pixels must not point into
    // that block.
    if (m_owns)
        Free();
    m_width = width;
    m_height = height;
    m_bpp = static_cast<uint8_t>(bpp);
    m_bpl = bpl;
    // A view writes through its pixels (pset, donot) just as the caller's own code would.
    m_pixels = static_cast<uint8_t*>(const_cast<void*>(pixels));
    m_size = static_cast<int64_t>(bpl) * height;
}

void CABitmap::set(ABITMAP const& rec)
{
    set(rec.width, rec.height, rec.bpp, rec.bpl, rec.pixels);
}

void CABitmap::getABITMAP(ABITMAP& rec) const
{
    rec.pixels = m_pixels;
    rec.size = m_size;
    rec.bpp = m_bpp;
    rec.width = m_width;
    rec.height = m_height;
    rec.bpl = m_bpl;
}

// Overwrites m_block without freeing it, so the bitmap must be emptied first, as alloc does.
void CABitmap::takeOwnership(uint8_t* block, ABITMAP const& rec)
{
    m_width = rec.width;
    m_height = rec.height;
    m_bpl = rec.bpl;
    m_pixels = block;
    m_size = rec.size;
    m_bpp = rec.bpp;
    m_owns = true;
    m_block = block;
}

int CABitmap::alloc(int width, int height, int bpp, int bpl)
{
    Free();
    ABITMAP rec{};
    uint8_t* block = abmp_alloc(&rec, width, height, bpp, bpl);
    if (block == nullptr)
        return -1;
    takeOwnership(block, rec);
    return 0;
}

int CABitmap::alloc(CABitmap const& src)
{
    // The geometry is passed by value, so it survives the Free in the other overload even when src
    // is this bitmap.
    return alloc(src.m_width, src.m_height, src.m_bpp, src.m_bpl);
}

int CABitmap::duplicate(CABitmap const& src)
{
    if (&src == this)
        return 0;
    // Read the source's geometry first: alloc empties this bitmap.
    const uint8_t* from = src.m_pixels;
    const int64_t bytes = src.m_size;
    int rc = alloc(src);
    if (rc < 0)
        return rc;
    // alloc was given the source's own line length, so both buffers have the same size. A source
    // with geometry but null pixels yields a zero-filled copy.
    if (bytes > 0 && from != nullptr)
        std::memcpy(m_pixels, from, static_cast<size_t>(bytes));
    return 0;
}

uint8_t* CABitmap::Detach()
{
    if (!m_owns)
        return nullptr;
    uint8_t* block = m_block;
    // m_pixels keeps its address, so the view is valid only until the caller frees the block. A
    // second call returns null.
    m_owns = false;
    m_block = nullptr;
    return block;
}

void CABitmap::take(CABitmap& other)
{
    if (&other == this)
        return;
    Free();
    m_width = other.m_width;
    m_height = other.m_height;
    m_bpl = other.m_bpl;
    m_pixels = other.m_pixels;
    m_size = other.m_size;
    m_bpp = other.m_bpp;
    m_owns = other.m_owns;
    m_block = other.m_block;
    other.m_owns = false;  // so that Free leaves the block alone
    other.Free();
}

}  // namespace abmp
