// Rotation of a page side by quarter turns.
#include "qx_page_steps.h"

#include "dravo_log.h"
#include "rowcode/row_code.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// Where the input pixel (x, y) of a W x H image lands.
std::pair<int32_t, int32_t> Target(int rotation, int32_t x, int32_t y, int32_t w, int32_t h) {
    switch (rotation) {
    case QOR_ROTATION_CLOCKWISE: return {h - 1 - y, x};
    case QOR_ROTATION_HALF: return {w - 1 - x, h - 1 - y};
    case QOR_ROTATION_COUNTER: return {y, w - 1 - x};
    default: return {x, y};
    }
}

// Any rotation, any depth, into a frame of any size: pixel by pixel.
void PlaceEachPixel(const _HX5IMG* in, int rotation, _HX5IMG* out, uint8_t* data) {
    const uint32_t bits = in->nBitsPerPixel;
    const int32_t w = in->nWidth, h = in->nHeight;
    const uint32_t pixelBytes = bits / 8;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = in->pData + static_cast<size_t>(y) * in->nBytesPerLine;
        for (int32_t x = 0; x < w; ++x) {
            const auto [tx, ty] = Target(rotation, x, y, w, h);
            // Copying into a differently sized frame keeps what fits.
            if (tx >= out->nWidth || ty >= out->nHeight) continue;
            uint8_t* dst = data + static_cast<size_t>(ty) * out->nBytesPerLine;
            if (bits == 1) {
                if (src[x / 8] & (0x80 >> (x % 8))) dst[tx / 8] |= static_cast<uint8_t>(0x80 >> (tx % 8));
            } else {
                std::memcpy(dst + static_cast<size_t>(tx) * pixelBytes, src + static_cast<size_t>(x) * pixelBytes,
                            pixelBytes);
            }
        }
    }
}

// Colour pixels x to w - 1 of a row turned end for end: pixel x of `row` is
// pixel w - 1 - x of `out`. The row is read forward, `out` written backward
// (reading a row backward takes twice as long). Each pixel moves with a
// four-byte load and store reaching one byte back, into the pixel written
// next; the row's first pixel (whose byte before may lie before the buffer)
// and the last pixel written (whose byte before lies in another row) move
// three.
void ReverseColourPixels(const uint8_t* row, int32_t w, int32_t x, uint8_t* out) {
    if (x >= w) return;
    if (x == 0) {
        std::memcpy(out + size_t(w - 1) * 3, row, 3);
        x = 1;
    }
    const uint8_t* s = row + size_t(x) * 3;
    uint8_t* d = out + size_t(w - 1 - x) * 3;
#pragma GCC unroll 4
    for (; x + 1 < w; ++x, s += 3, d -= 3) std::memcpy(d - 1, s - 1, 4);
    if (x < w) std::memcpy(d, s, 3);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ROTATE_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The 4 pixels (12 bytes) at p, each in a 32-bit lane; reads exactly 12 bytes.
ROTATE_AVX2 __m128i WidenTwelve(const uint8_t* p) {
    int32_t tail;
    std::memcpy(&tail, p + 8, 4);
    const __m128i twelve =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(tail));
    return _mm_shuffle_epi8(twelve, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// The 4 lanes' pixels written as 12 bytes at p.
ROTATE_AVX2 void NarrowTwelve(__m128i lanes, uint8_t* p) {
    const __m128i twelve =
        _mm_shuffle_epi8(lanes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), twelve);
    const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(twelve, 8));
    std::memcpy(p + 8, &tail, 4);
}

// Byte shuffles that turn 16 colour pixels (48 bytes, three vectors) end for
// end: kReverse[v][i] gathers the bytes of output vector v that come from
// input vector i, the others zero (-1).
struct ReverseShuffles {
    int8_t control[3][3][16];
};
constexpr ReverseShuffles MakeReverseShuffles() {
    ReverseShuffles r{};
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 16; ++k) {
            const int o = 16 * v + k;
            const int from = 3 * (15 - o / 3) + o % 3;
            for (int i = 0; i < 3; ++i)
                r.control[v][i][k] = static_cast<int8_t>(from / 16 == i ? from % 16 : -1);
        }
    return r;
}
constexpr ReverseShuffles kReverse = MakeReverseShuffles();

ROTATE_AVX2 __m128i Pick(__m128i in, int v, int i) {
    return _mm_shuffle_epi8(in, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kReverse.control[v][i])));
}

// A colour row turned end for end, 16 pixels a step, read forward; the
// pixels left over go as in ReverseColourPixels.
__attribute__((target("avx2"))) void ReverseColourRowAvx2(const uint8_t* row, int32_t w, uint8_t* out) {
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const uint8_t* s = row + size_t(x) * 3;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        // Output vector 0 holds input bytes 30 to 47, 1 bytes 15 to 32, 2 bytes 0 to 17.
        const __m128i o0 = _mm_or_si128(Pick(b, 0, 1), Pick(c, 0, 2));
        const __m128i o1 = _mm_or_si128(_mm_or_si128(Pick(a, 1, 0), Pick(b, 1, 1)), Pick(c, 1, 2));
        const __m128i o2 = _mm_or_si128(Pick(a, 2, 0), Pick(b, 2, 1));
        uint8_t* d = out + size_t(w - 16 - x) * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), o1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), o2);
    }
    ReverseColourPixels(row, w, x, out);
}

// The 4 pixels at p, each in a 32-bit lane, from a 16-byte load.
ROTATE_AVX2 __m128i WidenSixteen(const uint8_t* p) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// The 4 lanes' pixels as the first 12 bytes of a 16-byte store.
ROTATE_AVX2 void NarrowSixteen(__m128i lanes, uint8_t* p) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_shuffle_epi8(lanes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)));
}

// The 4 x 4 blocks of a quarter turn of 24-bit pixels (QuarterTurnColourAvx2).
// The image's fields are copied in: through a pointer to its record, every
// store into the output could change the record, which would be read again.
struct QuarterTurn {
    const uint8_t* pixels;
    size_t inStride;
    int32_t w, h;
    bool clockwise;
    uint8_t* data;
    size_t outStride;

    const uint8_t* Src(int32_t x, int32_t y) const { return pixels + static_cast<size_t>(y) * inStride + size_t(x) * 3; }
    // Clockwise (x, y) -> (h - 1 - y, x); counter-clockwise (x, y) -> (y, w - 1 - x).
    uint8_t* Dst(int32_t x, int32_t y) const {
        return clockwise ? data + static_cast<size_t>(x) * outStride + size_t(h - 1 - y) * 3
                         : data + static_cast<size_t>(w - 1 - x) * outStride + size_t(y) * 3;
    }
    ROTATE_AVX2 __m128i Widen(int32_t x, int32_t row, bool wideLoads) const {
        return wideLoads || row < h - 1 ? WidenSixteen(Src(x, row)) : WidenTwelve(Src(x, row));
    }
    ROTATE_AVX2 void Block(int32_t x, int32_t y, bool wideLoads, bool wideStores) const {
        // The turned rows hold the block's columns: clockwise with the last
        // input row first.
        __m128i r0 = Widen(x, y, wideLoads), r1 = Widen(x, y + 1, wideLoads);
        __m128i r2 = Widen(x, y + 2, wideLoads), r3 = Widen(x, y + 3, wideLoads);
        if (clockwise) {
            std::swap(r0, r3);
            std::swap(r1, r2);
        }
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
        const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
        const __m128i c0 = _mm_unpacklo_epi64(t0, t2), c1 = _mm_unpackhi_epi64(t0, t2);
        const __m128i c2 = _mm_unpacklo_epi64(t1, t3), c3 = _mm_unpackhi_epi64(t1, t3);
        // Column x + k lands in turned row Dst(x + k, .), from the block's
        // lowest output column on.
        const int32_t firstColumnY = clockwise ? y + 3 : y;
        if (wideStores) {
            NarrowSixteen(c0, Dst(x, firstColumnY));
            NarrowSixteen(c1, Dst(x + 1, firstColumnY));
            NarrowSixteen(c2, Dst(x + 2, firstColumnY));
            NarrowSixteen(c3, Dst(x + 3, firstColumnY));
        } else {
            NarrowTwelve(c0, Dst(x, firstColumnY));
            NarrowTwelve(c1, Dst(x + 1, firstColumnY));
            NarrowTwelve(c2, Dst(x + 2, firstColumnY));
            NarrowTwelve(c3, Dst(x + 3, firstColumnY));
        }
    }
    // Block(x, y, true, true) for the blocks from x0 to x1, the turn known
    // and the rows read and written reached by pointers that step along:
    // a step of 4 pixels along the input is 4 rows down (or up) the output.
    template <bool kClockwise>
    ROTATE_AVX2 void WideBlocks(int32_t x0, int32_t x1, int32_t y) const {
        const uint8_t* s = Src(x0, y);
        uint8_t* d = Dst(x0, kClockwise ? y + 3 : y);
        const ptrdiff_t in = static_cast<ptrdiff_t>(inStride);
        const ptrdiff_t down = kClockwise ? static_cast<ptrdiff_t>(outStride) : -static_cast<ptrdiff_t>(outStride);
        for (int32_t x = x0; x < x1; x += 4, s += 12, d += 4 * down) {
            __m128i r0 = WidenSixteen(s), r1 = WidenSixteen(s + in);
            __m128i r2 = WidenSixteen(s + 2 * in), r3 = WidenSixteen(s + 3 * in);
            if (kClockwise) {
                std::swap(r0, r3);
                std::swap(r1, r2);
            }
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
            const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
            NarrowSixteen(_mm_unpacklo_epi64(t0, t2), d);
            NarrowSixteen(_mm_unpackhi_epi64(t0, t2), d + down);
            NarrowSixteen(_mm_unpacklo_epi64(t1, t3), d + 2 * down);
            NarrowSixteen(_mm_unpackhi_epi64(t1, t3), d + 3 * down);
        }
    }
};

// A quarter turn of 24-bit pixels in blocks of 4 x 4: each row's 4 pixels
// widened to 32-bit lanes, the block transposed as a 4 x 4 matrix of lanes,
// each turned row narrowed back to 12 bytes; pixels outside whole blocks go
// one at a time, last.
// Rows are read with 16-byte loads, except the image's last row, whose 4
// bytes past the block may lie past the buffer. Turned rows are written with
// 16-byte stores whose last 4 bytes land on the next two pixels of the
// turned row; those come from the next two input rows, so the block rows are
// walked toward them (down counter-clockwise, up clockwise), and the block
// row whose turned rows end within those 4 bytes writes exactly 12.
__attribute__((target("avx2"))) void QuarterTurnColourAvx2(const _HX5IMG* in, bool clockwise, uint8_t* data,
                                                           int32_t outBytesPerLine) {
    const int32_t w = in->nWidth, h = in->nHeight;
    const QuarterTurn turn{in->pData, static_cast<size_t>(in->nBytesPerLine), w, h, clockwise, data,
                           static_cast<size_t>(outBytesPerLine)};
    const int32_t w4 = w & ~3, h4 = h & ~3;
    constexpr int32_t kTile = 64;
    const int32_t tiles = (h4 + kTile - 1) / kTile;
    for (int32_t t = 0; t < tiles; ++t) {
        const int32_t y0 = (clockwise ? tiles - 1 - t : t) * kTile, y1 = std::min(h4, y0 + kTile);
        for (int32_t x0 = 0; x0 < w4; x0 += kTile) {
            const int32_t x1 = std::min(w4, x0 + kTile);
            for (int32_t k = 0; k < y1 - y0; k += 4) {
                const int32_t y = clockwise ? y1 - 4 - k : y0 + k;
                const bool wideLoads = y + 4 < h;
                // The turned rows' 4 bytes past the block stay in them.
                const bool wideStores = clockwise ? y > 0 : y + 6 <= h;
                if (wideLoads && wideStores) {
                    if (clockwise)
                        turn.WideBlocks<true>(x0, x1, y);
                    else
                        turn.WideBlocks<false>(x0, x1, y);
                } else {
                    for (int32_t x = x0; x < x1; x += 4) turn.Block(x, y, wideLoads, wideStores);
                }
            }
        }
    }
    // The columns right of the whole blocks, and the rows below them.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = y < h4 ? w4 : 0; x < w; ++x) std::memcpy(turn.Dst(x, y), turn.Src(x, y), 3);
}
#endif

// The same for 8- or 24-bit pixels when every output byte is written (the
// frame is the turned input): no test per pixel, quarter turns in tiles so
// that the rows read and the rows written both stay in the cache.
template <int kBytes>
void PlaceWholeFrame(const _HX5IMG* in, int rotation, uint8_t* data, int32_t outBytesPerLine) {
    const int32_t w = in->nWidth, h = in->nHeight;
    if (w == 0 || h == 0) return;
    auto src = [&](int32_t x, int32_t y) { return in->pData + static_cast<size_t>(y) * in->nBytesPerLine + size_t(x) * kBytes; };
    auto dst = [&](int32_t x, int32_t y) { return data + static_cast<size_t>(y) * outBytesPerLine + size_t(x) * kBytes; };
    if (rotation == QOR_ROTATION_HALF) {
        for (int32_t y = 0; y < h; ++y) {
            if (kBytes == 3) {
#if defined(__x86_64__) && defined(__GNUC__)
                if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) {
                    ReverseColourRowAvx2(src(0, y), w, dst(0, h - 1 - y));
                    continue;
                }
#endif
                ReverseColourPixels(src(0, y), w, 0, dst(0, h - 1 - y));
                continue;
            }
            const uint8_t* s = src(0, y);
            uint8_t* d = dst(w - 1, h - 1 - y);
            for (int32_t x = 0; x < w; ++x, s += kBytes, d -= kBytes) std::memcpy(d, s, kBytes);
        }
        return;
    }
    if (rotation != QOR_ROTATION_CLOCKWISE && rotation != QOR_ROTATION_COUNTER) {
        for (int32_t y = 0; y < h; ++y) std::memcpy(dst(0, y), src(0, y), size_t(w) * kBytes);
        return;
    }
    constexpr int32_t kTile = 64;
    const bool clockwise = rotation == QOR_ROTATION_CLOCKWISE;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kBytes == 3 && rowcode::Uses(rowcode::SimdLevel::kAvx2))
        return QuarterTurnColourAvx2(in, clockwise, data, outBytesPerLine);
#endif
    // Colour pixels move with four-byte loads and stores, whose fourth byte
    // lands on the next pixel of the turned row. That pixel comes from the
    // next input row, so rows are walked toward it (down counter-clockwise,
    // up clockwise); the row that ends the turned rows, and the image's last
    // row (whose last pixel's fourth byte may lie past the buffer), move three.
    const int32_t tiles = (h + kTile - 1) / kTile;
    for (int32_t t = 0; t < tiles; ++t) {
        const int32_t y0 = (clockwise ? tiles - 1 - t : t) * kTile, y1 = std::min(h, y0 + kTile);
        for (int32_t x0 = 0; x0 < w; x0 += kTile) {
            const int32_t x1 = std::min(w, x0 + kTile);
            // Clockwise (x, y) -> (h - 1 - y, x); counter-clockwise (x, y) -> (y, w - 1 - x):
            // a step along the input row is a row down or up the output.
            const ptrdiff_t down = clockwise ? outBytesPerLine : -static_cast<ptrdiff_t>(outBytesPerLine);
            for (int32_t k = 0; k < y1 - y0; ++k) {
                const int32_t y = clockwise ? y1 - 1 - k : y0 + k;
                const uint8_t* s = src(x0, y);
                uint8_t* d = clockwise ? dst(h - 1 - y, x0) : dst(y, w - 1 - x0);
                if (kBytes == 3 && y < h - 1 && !(clockwise && y == 0)) {
                    for (int32_t x = x0; x < x1; ++x, s += kBytes, d += down) std::memcpy(d, s, 4);
                } else {
                    for (int32_t x = x0; x < x1; ++x, s += kBytes, d += down) std::memcpy(d, s, kBytes);
                }
            }
        }
    }
}

}  // namespace

int64_t Hx5RowBytes(uint32_t bits, int32_t width) {
    if (bits == 24) return int64_t{width} * 3;
    if (bits == 8) return width;
    return (int64_t{width} + 7) / 8;
}

int32_t Hx5RecordSize(int64_t rowBytes, int32_t rows) {
    const int64_t bytes = rowBytes * rows;
    return bytes > INT32_MAX ? INT32_MAX : bytes < 0 ? 0 : static_cast<int32_t>(bytes);
}

int Hx5RotatedFrame(const _HX5IMG* in, int rotation, _HX5IMG* out, size_t* bytes) {
    const uint32_t bits = in->nBitsPerPixel;
    if ((bits != 1 && bits != 8 && bits != 24) || in->nWidth < 0 || in->nHeight < 0 ||
        in->nBytesPerLine < Hx5RowBytes(bits, in->nWidth))
        return -2;
    const bool quarter = rotation == QOR_ROTATION_CLOCKWISE || rotation == QOR_ROTATION_COUNTER;
    if (quarter) {
        out->nWidth = in->nHeight;
        out->nHeight = in->nWidth;
        out->nXResolution = in->nYResolution;
        out->nYResolution = in->nXResolution;
    } else {
        if (rotation == QOR_ROTATION_HALF) {
            out->nWidth = in->nWidth;
            out->nHeight = in->nHeight;
        }
        out->nXResolution = in->nXResolution;
        out->nYResolution = in->nYResolution;
    }
    // A turned row longer than the record can describe cannot be served.
    const int64_t rowBytes = Hx5RowBytes(bits, out->nWidth);
    if (out->nWidth < 0 || out->nHeight < 0 || rowBytes > INT32_MAX) return -2;
    out->nBitsPerPixel = bits;
    out->nColorOrder = in->nColorOrder;
    out->nBytesPerLine = static_cast<int32_t>(rowBytes);
    out->nImageSize = Hx5RecordSize(rowBytes, out->nHeight);
    out->nRoiLeft = 0;
    out->nRoiTop = 0;
    out->nRoiRight = out->nWidth - 1;
    out->nRoiBottom = out->nHeight - 1;
    *bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(out->nHeight);
    return 0;
}

int Hx5Rotate(const _HX5IMG* in, int rotation, _HX5IMG* out, PageBufferPool* pool) {
    if (!in || !out || !in->pData) return -2;
    size_t total = 0;
    if (Hx5RotatedFrame(in, rotation, out, &total) != 0) return -2;
    const uint32_t bits = in->nBitsPerPixel;
    const bool quarter = rotation == QOR_ROTATION_CLOCKWISE || rotation == QOR_ROTATION_COUNTER;
    const bool wholeFrame = bits != 1 && (quarter ? out->nWidth == in->nHeight && out->nHeight == in->nWidth
                                                  : out->nWidth == in->nWidth && out->nHeight == in->nHeight);
    uint8_t* data = static_cast<uint8_t*>(AcquirePageBuffer(pool, total ? total : 1));
    if (!data) {
        out->pData = nullptr;
        return -1;
    }
    if (bits == 24 && wholeFrame) {
        PlaceWholeFrame<3>(in, rotation, data, out->nBytesPerLine);
    } else if (bits == 8 && wholeFrame) {
        PlaceWholeFrame<1>(in, rotation, data, out->nBytesPerLine);
    } else {
        std::memset(data, 0, total ? total : 1);
        PlaceEachPixel(in, rotation, out, data);
    }
    out->pData = data;
    return 0;
}

int QxPageSteps::DoRotate(QOR_SCAN_ROTATION rotation, int side, char*** images, bool upperHalf, IMAGEDATA* page,
                          bool wholePage, bool processed, _MULTI_IMAGE index) {
    static const char* const kFunc = "QorDevCtlQxzavrin::DoRotate";
    const bool multi = m_stepProps.ucScanMode == 5;
    const int which = index >= 0 && index < kQorMultiImages ? index : 0;
    if (!page || !images || side < 0 || side > 1 || !images[side] || !*images[side]) {
        WriteLog(LOG_ERROR, kFunc, "parameter error");
        return -5;
    }
    uint32_t bits = 24;
    if (processed) {
        if (m_stepProps.ucScanMode == 4 || multi)
            bits = which == MULTI_IMAGE_GRAY ? 8 : which == MULTI_IMAGE_BW ? 1 : 24;
        else
            bits = m_stepProps.ucScanMode == 0 ? 1 : m_stepProps.ucScanMode == 2 ? 8 : 24;
    }
    const int half = upperHalf ? 0 : 1;
    QX_IMAGEDATA_PARAMETERS* geometry;
    if (m_stepProps.ucSplitImage && !wholePage)
        geometry = multi ? &page->MultiHalfParam[side][half][which] : &HalfGeometry(page, side, upperHalf);
    else
        geometry = multi ? &page->MultiParam[side][which] : &SideGeometry(page, side);

    _HX5IMG in{};
    in.pData = reinterpret_cast<uint8_t*>(*images[side]);
    in.nBitsPerPixel = bits;
    in.nColorOrder = 0;
    in.nWidth = geometry->iPixelsPerLine;
    in.nHeight = geometry->iLines;
    in.nBytesPerLine = geometry->iBytesPerLine;
    in.nImageSize = Hx5RecordSize(geometry->iBytesPerLine, geometry->iLines);
    in.nXResolution = m_stepProps.SCAN_RES_X;
    in.nYResolution = m_stepProps.SCAN_RES_Y;
    in.nRoiLeft = 0;
    in.nRoiTop = 0;
    in.nRoiRight = in.nWidth - 1;
    in.nRoiBottom = in.nHeight - 1;
    _HX5IMG out = in;
    out.pData = nullptr;

    const int result = Hx5Rotate(&in, rotation, &out, m_pool);
    if (result == 0) {
        ReleasePageBuffer(m_pool, *images[side]);
        *images[side] = reinterpret_cast<char*>(out.pData);
        geometry->iPixelsPerLine = out.nWidth;
        geometry->iLines = out.nHeight;
        geometry->iBytesPerLine = out.nBytesPerLine;
        return 0;
    }
    if (result == -1) {
        WriteLog(LOG_ERROR, kFunc, "out of memory");
        return -1;
    }
    WriteLog(LOG_ERROR, kFunc, "unexpected error");
    return -5;
}
