/*
 * Lowers the saturation of pixels that look more colourful than an estimate mixed from their own
 * row and the rows above and below. AdjustSaturation checks the images, copies the edge rows and
 * picks one or two passes by resolution. Each pass converts a pixel to hue, lightness and
 * saturation, and rebuilds it only if the new saturation is lower. Below 300 dpi the first pass
 * leaves one record per pixel, which the second pass reads back in the same order.
 */
#include "nurvio_saturation.h"

#include "dravo_log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nurviosat {
namespace {

constexpr const char* kFunction = "QorDevCtlNurvio::AdjustSATForNurvio";

struct Table {
    int32_t v[256];
};
// Evaluated at compile time, one product for each byte value, so a channel byte is a valid index.
constexpr Table Multiples(int32_t factor) {
    Table t{};
    for (int i = 0; i < 256; ++i) t.v[i] = factor * i;
    return t;
}
constexpr Table MUL_85 = Multiples(85);
constexpr Table MUL_171 = Multiples(171);
constexpr Table MUL_192 = Multiples(192);

// AdjustSaturation releases the records with std::free, so a replacement must return memory from
// malloc or null.
RecordAllocator g_allocate = &std::malloc;

struct Hls {
    int32_t h, l, s;
};

// The scale is 0 to 256. Equal channels return early because black and white would otherwise
// divide by zero. For 200, 100, 100 the lightness is 150, so the result is 25600 / 210 = 121.
int32_t Saturation(int32_t c0, int32_t c1, int32_t c2) {
    const int32_t mx = std::max({c0, c1, c2}), mn = std::min({c0, c1, c2});
    if (mx == mn) return 0;
    const int32_t l = (mx + mn) >> 1;
    return l <= 128 ? ((mx - mn) * 256) / (mx + mn) : ((mx - mn) * 256) / (510 - mx - mn);
}

// The hue circle has 1536 steps, with the first channel centred at 0, the second at 512 and the
// third at 1024. For 200, 100, 150 the hue is -50 * 256 / 100 = -128, which wraps to 1408.
Hls ToHls(int32_t c0, int32_t c1, int32_t c2) {
    const int32_t mx = std::max({c0, c1, c2}), mn = std::min({c0, c1, c2});
    Hls out{0, (mx + mn) >> 1, Saturation(c0, c1, c2)};
    if (mx == mn) return out;
    const int32_t d = mx - mn;
    if (c0 == mx)
        out.h = ((c1 - c2) * 256) / d;
    else if (c1 == mx)
        out.h = ((c2 - c0) * 256) / d + 512;
    else
        out.h = ((c0 - c1) * 256) / d + 1024;
    if (out.h < 0) out.h += 1536;
    return out;
}

// m1 and m2 are the lowest and highest channel levels times 256; the hue ramps between them. The
// clamp matters at full saturation: 255, 3, 3 has saturation 256, and its m2 of 65536 shifts down
// to 256.
uint8_t Channel(int32_t m1, int32_t m2, int32_t h) {
    int32_t v;
    if (h < 256)
        v = m1 + (((m2 - m1) * h) >> 8);
    else if (h < 768)
        v = m2;
    else if (h < 1024)
        v = m1 + (((m2 - m1) * (1024 - h)) >> 8);
    else
        v = m1;
    v >>= 8;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

void Rebuild(const Hls& c, uint8_t* px) {
    if (c.s == 0) {
        px[0] = px[1] = px[2] = static_cast<uint8_t>(c.l);
        return;
    }
    // m1 mirrors m2 around the lightness. Lightness 150 with saturation 121 gives m2 = 51226 and
    // m1 = 25574, so 200, 100, 100 comes back as 200, 99, 99; this rounding is why pixels that
    // need no lowering are not rebuilt.
    const int32_t m2 = c.l <= 128 ? (c.s + 256) * c.l : c.s * 256 + (256 - c.s) * c.l;
    const int32_t m1 = 512 * c.l - m2;
    int32_t h0 = c.h + 512;
    if (h0 >= 1536) h0 -= 1536;
    int32_t h2 = c.h - 512;
    if (h2 < 0) h2 += 1536;
    px[0] = Channel(m1, m2, h0);
    px[1] = Channel(m1, m2, c.h);
    px[2] = Channel(m1, m2, h2);
}

// The saturation of the pixel as realigned from the rows around it.
int32_t RealignedSaturation(const uint8_t* a, const uint8_t* b, const uint8_t* c) {
    // Each set of weights adds up to 256, so the shift returns a byte value and a column of equal
    // values stays unchanged.
    const int32_t r0 = (32 * a[0] + MUL_192.v[b[0]] + 32 * c[0]) >> 8;
    const int32_t r1 = (MUL_85.v[a[1]] + MUL_171.v[b[1]]) >> 8;
    const int32_t r2 = (MUL_171.v[b[2]] + MUL_85.v[c[2]]) >> 8;
    return Saturation(r0, r1, r2);
}

// One pass over rows 1 .. h-2, reading the source while writing the
// destination; `records` (when given) keep each pixel's hue, lightness and
// lowered saturation in row order.
void FirstPass(uint8_t* dst, const uint8_t* src, int32_t w, int32_t h, size_t bpl, Hls* records) {
    // The edge rows lack a neighbour and are skipped. When working in place, the row above has
    // already been adjusted by the time it is read, so the direction of the loop affects the
    // result.
    for (int32_t y = 1; y < h - 1; ++y) {
        const uint8_t* a = src + size_t(y - 1) * bpl;
        const uint8_t* b = src + size_t(y) * bpl;
        const uint8_t* c = src + size_t(y + 1) * bpl;
        uint8_t* out = dst + size_t(y) * bpl;
        for (int32_t x = 0; x < w; ++x, a += 3, b += 3, c += 3, out += 3) {
            const int32_t estimate = RealignedSaturation(a, b, c);
            const Hls own = ToHls(b[0], b[1], b[2]);
            if (records) *records++ = {own.h, own.l, std::min(estimate, own.s)};
            if (estimate < own.s) {
                Rebuild({own.h, own.l, estimate}, out);
            } else if (out != b) {
                std::memcpy(out, b, 3);
            }
        }
    }
}

void SecondPass(uint8_t* dst, int32_t w, int32_t h, size_t bpl, const Hls* records) {
    for (int32_t y = 1; y < h - 1; ++y) {
        const uint8_t* above = dst + size_t(y - 1) * bpl;
        uint8_t* row = dst + size_t(y) * bpl;
        const uint8_t* below = dst + size_t(y + 1) * bpl;
        for (int32_t x = 0; x < w; ++x, above += 3, row += 3, below += 3, ++records) {
            int32_t m[3];
            for (int k = 0; k < 3; ++k) m[k] = (above[k] + row[k] + below[k]) / 3;
            const int32_t smoothed = Saturation(m[0], m[1], m[2]);
            // Hue and lightness come from the record, not from the rebuilt pixel, so rounding does
            // not build up. The loops must match FirstPass for the record to belong to this pixel.
            if (smoothed < records->s) Rebuild({records->h, records->l, smoothed}, row);
        }
    }
}

}  // namespace

void SetRecordAllocatorForTesting(RecordAllocator allocate) { g_allocate = allocate ? allocate : &std::malloc; }

int AdjustSaturation(_HX5IMG* dst, _HX5IMG* src) {
    WriteLog(LOG_TRACE, kFunction, "start");
    // Only the source's geometry is checked and used, so the destination needs the same stride and
    // at least as many rows. The 64-bit product cannot overflow for a large width.
    if (!dst || !src || !dst->pData || !src->pData || src->nWidth <= 0 || src->nHeight <= 0 ||
        int64_t(src->nBytesPerLine) < int64_t(src->nWidth) * 3) {
        WriteLog(LOG_TRACE, kFunction, "end");
        return 1;
    }
    const int32_t w = src->nWidth, h = src->nHeight;
    const size_t bpl = static_cast<size_t>(src->nBytesPerLine);
    // Only the low 16 bits count: 65836 is treated as 300.
    const uint16_t resolution = static_cast<uint16_t>(src->nXResolution & 0xFFFF);
    uint8_t* out = dst->pData;
    const uint8_t* in = src->pData;
    if (out != in) {
        std::memcpy(out, in, bpl);
        std::memcpy(out + size_t(h - 1) * bpl, in + size_t(h - 1) * bpl, bpl);
    }
    if (resolution >= 300) {
        if (h >= 3) FirstPass(out, in, w, h, bpl, nullptr);
        WriteLog(LOG_TRACE, kFunction, "end");
        return 1;
    }
    // Three 32-bit values make 12 bytes per pixel, so a 1000 by 1000 image takes 12,000,000 bytes.
    // The allocation comes before the height test, so it can fail even for an image of one or two
    // rows.
    auto* records = static_cast<Hls*>(g_allocate(size_t(w) * size_t(h) * sizeof(Hls)));
    if (!records) return 0;
    if (h >= 3) {
        FirstPass(out, in, w, h, bpl, records);
        SecondPass(out, w, h, bpl, records);
    }
    std::free(records);
    WriteLog(LOG_TRACE, kFunction, "end");
    return 1;
}

}  // namespace nurviosat
