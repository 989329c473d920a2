// Reduction by 2, 4 or 8 and affine resampling of 1-bit bitmaps.
#include "bitmap/transform.h"
#include "bitmap/bit_tables.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace abmp {
namespace {

// The rows of one block of source rows, combined byte by byte; bits past the
// width are cleared so that padding always reads as white.
void combineRows(ABITMAP const& src, int y0, int rows, bool all, std::vector<uint8_t>& out)
{
    // The caller sizes out to the source bytes that hold pixels, (width + 7) / 8, which can be
    // less than bpl.
    const size_t nb = out.size();
    // A width of 13 uses index 4, which keeps the five pixels in use in the last byte.
    const uint8_t tail = (src.width % 8) != 0 ? r_mask0[(src.width - 1) % 8] : 0xFF;
    for (int i = 0; i < rows; ++i) {
        const uint8_t* p = src.pixels + static_cast<int64_t>(y0 + i) * src.bpl;
        for (size_t b = 0; b < nb; ++b) {
            uint8_t v = p[b];
            if (b + 1 == nb)
                v &= tail;
            // The first row overwrites what the previous block left, so the caller can reuse the
            // buffer without clearing it.
            if (i == 0)
                out[b] = v;
            else if (all)
                out[b] &= v;
            else
                out[b] |= v;
        }
    }
}

// Packs the combined row into destination bytes: `per` source bytes (reduced
// through `table` to 8/per bits each) make one destination byte.
void packRow(std::vector<uint8_t> const& comb, std::array<uint8_t, 256> const& table, int per,
             uint8_t* out)
{
    // With per 2 the shifts are 4 and 0, with per 4 they are 6, 4, 2 and 0, so the leftmost source
    // byte lands in the highest bits. Bits are only ORed in, so the destination row must start out
    // white.
    const int shift = 8 / per;
    const size_t nb = comb.size();
    for (size_t b = 0; b < nb; ++b) {
        const int slot = static_cast<int>(b % per);
        out[b / per] |= static_cast<uint8_t>(table[comb[b]] << (8 - shift * (slot + 1)));
    }
}

void packRowBy8(std::vector<uint8_t> const& comb, uint8_t* out)
{
    // At n = 8 one combined source byte is one destination pixel, black if any pixel of its 8 by 8
    // block is black.
    for (size_t b = 0; b < comb.size(); ++b)
        if (comb[b] != 0)
            out[b / 8] |= CABitmap::m_on_mask[b % 8];
}

void reduceByTables(ABITMAP const& src, ABITMAP const& dst, int n, int mode)
{
    // Mode 2 wants every row of a block black, mode 1 any row. At n = 8 both modes take the
    // any-black path, which uses no table.
    const bool all = mode == 2 && n != 8;
    std::array<uint8_t, 256> const* table = nullptr;
    if (n == 2)
        table = all ? &and_table2 : &or_table2;
    else if (n == 4)
        table = all ? &and_table4 : &or_table4;
    std::vector<uint8_t> comb(static_cast<size_t>((static_cast<int64_t>(src.width) + 7) / 8));
    for (int Y = 0; Y < dst.height; ++Y) {
        const int y0 = Y * n;
        // The last block may be short: height 10 with n = 4 leaves rows 8 and 9 for Y = 2, and
        // only those are combined.
        const int rows = std::min(n, src.height - y0);
        combineRows(src, y0, rows, all, comb);
        uint8_t* out = dst.pixels + static_cast<int64_t>(Y) * dst.bpl;
        if (table != nullptr)
            packRow(comb, *table, n, out);
        else
            packRowBy8(comb, out);
    }
}

// Fixed-point value of a coefficient product, truncated toward zero and kept
// within a range where the walk cannot overflow.
int64_t toFixed(double v)
{
    const double scaled = v * 65536.0;
    constexpr double limit = 4503599627370496.0;  // 2^52
    // NaN must be caught first: it would pass both limit tests and reach the cast, which is
    // undefined for it.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= limit)
        return static_cast<int64_t>(limit);
    if (scaled <= -limit)
        return -static_cast<int64_t>(limit);
    return static_cast<int64_t>(scaled);
}

int64_t addSaturated(int64_t a, int64_t b)
{
    int64_t r;
    // Overflow needs both operands of one sign, so the sign of b tells which end to stop at.
    // Wrapping instead could bring a far-off coordinate back inside the source.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

}  // namespace

// Returns the new pixel block, which the caller then owns, or null on failure. dst is written only
// on success, so a failed call leaves it as it was.
uint8_t* abmp_n_small(ABITMAP* dst, ABITMAP* src, int n, int mode)
{
    if (dst == nullptr || src == nullptr || (n != 2 && n != 4 && n != 8))
        return nullptr;
    const ABITMAP in = *src;  // dst may be the same record
    if (in.pixels == nullptr || in.width < 0 || in.height < 0)
        return nullptr;
    ABITMAP out{};
    // Sizes round up so that a partial block still gets a pixel: width 13 with n = 4 gives 4
    // columns.
    uint8_t* block = abmp_alloc(&out, (in.width + n - 1) / n, (in.height + n - 1) / n, 1, 0);
    if (block == nullptr)
        return nullptr;
    if (mode == 1 || mode == 2) {
        reduceByTables(in, out, n, mode);
    } else if (mode == 3) {
        CABitmap from;
        from.set(in);
        CABitmap to;
        to.set(out);
        // A pure scale by n without offset, so mode 3 samples the top-left pixel of each block:
        // with n = 4, X = 3 reads source column 12.
        const double coef[6] = {static_cast<double>(n), 0, 0, static_cast<double>(n), 0, 0};
        abmp_linear_trans(to, from, coef);
    }
    *dst = out;
    return block;
}

// Whatever the bitmap held is freed even when the reduction fails, so after -1 the old pixels are
// gone.
int CABitmap::n_small(CABitmap const& src, int n, int mode)
{
    ABITMAP in{};
    src.getABITMAP(in);
    ABITMAP out{};
    uint8_t* block = abmp_n_small(&out, &in, n, mode);
    Free();  // after the reduction: src may be this bitmap
    if (block == nullptr)
        return -1;
    takeOwnership(block, out);
    return 0;
}

// Walks the destination and looks up one source pixel for each position, with no averaging. The
// source column is a*(X - e) + b*(Y - f) and the row c*(X - e) + d*(Y - f), so (e, f) is where the
// source origin lands. The two bitmaps must not share pixels, because the destination is cleared
// first.
void abmp_linear_trans(CABitmap const& dst, CABitmap const& src, double const* coef)
{
    if (dst.pixels() == nullptr || dst.size() <= 0)
        return;
    std::memset(dst.pixels(), 0, static_cast<size_t>(dst.size()));
    if (src.pixels() == nullptr || coef == nullptr)
        return;
    const double a = coef[0], b = coef[1], c = coef[2], d = coef[3], e = coef[4], f = coef[5];
    const int64_t stepXx = toFixed(a);
    const int64_t stepXy = toFixed(c);
    const int64_t stepYx = toFixed(b);
    const int64_t stepYy = toFixed(d);
    // Positions are 16.16 fixed point, so 1.5 is held as 98304. The added 0.5 makes the later
    // shift by 16 round to the nearest pixel.
    int64_t rowX = toFixed(-e * a - f * b + 0.5);
    int64_t rowY = toFixed(-e * c - f * d + 0.5);
    const int64_t limitX = static_cast<int64_t>(src.width()) << 16;
    const int64_t limitY = static_cast<int64_t>(src.height()) << 16;
    for (int Y = 0; Y < dst.height(); ++Y) {
        uint8_t* out = dst.row(Y);
        int64_t sx = rowX;
        int64_t sy = rowY;
        for (int X = 0; X < dst.width(); ++X) {
            // Tested before the shift, so px and py fit an int and index real source pixels;
            // positions outside the source stay white.
            if (sx >= 0 && sx < limitX && sy >= 0 && sy < limitY) {
                const int px = static_cast<int>(sx >> 16);
                const int py = static_cast<int>(sy >> 16);
                if (src.row(py)[px / 8] & CABitmap::m_on_mask[px % 8])
                    out[X / 8] |= CABitmap::m_on_mask[X % 8];
            }
            sx = addSaturated(sx, stepXx);
            sy = addSaturated(sy, stepXy);
        }
        // Row starts advance on their own rather than from where the last row's walk ended, so a
        // saturated walk does not spoil the next row.
        rowX = addSaturated(rowX, stepYx);
        rowY = addSaturated(rowY, stepYy);
    }
}

}  // namespace abmp
