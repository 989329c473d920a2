#include "pre_processing.h"

#include "bin_params.h"
#include "histogram_analysis.h"
#include "tone_tables.h"
#include "unit_log.h"
#include "work_buffer.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rowcode/row_code.h"

namespace binarization {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The table as sixteen rows of sixteen, looked up by byte shuffles instead of
// gathers: sixty-four pixels a step, up to the last whole step; returns the
// pixels done. Each row is stored XORed with the row before it (the first of
// each half as it is), so that XORing the rows up to the pixel's own gives its
// entry. A pixel below 128 counts down its rows by saturating subtraction:
// a row above it leaves bit 7 set, which shuffles in 0, and a pixel of the
// upper half stays negative throughout; the upper half does the same with
// bit 7 flipped.
__attribute__((target("avx2"))) std::size_t ImageConvAvx2(const unsigned char* src, std::size_t pixels,
                                                        const unsigned char* table, unsigned char* dst) {
    alignas(32) unsigned char rows[16][32];
    for (int r = 0; r < 16; ++r)
        for (int i = 0; i < 16; ++i) {
            const int before = r % 8 == 0 ? 0 : table[16 * (r - 1) + i];
            rows[r][i] = rows[r][16 + i] = static_cast<unsigned char>(table[16 * r + i] ^ before);
        }
    const __m256i sixteen = _mm256_set1_epi8(16), flip = _mm256_set1_epi8(static_cast<char>(0x80));
    std::size_t p = 0;
    for (; p + 64 <= pixels; p += 64) {
        __m256i low[2], high[2], out[2];
        for (int k = 0; k < 2; ++k) {
            low[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + p + 32 * k));
            high[k] = _mm256_xor_si256(low[k], flip);
            out[k] = _mm256_setzero_si256();
        }
        for (int r = 0; r < 8; ++r) {
            const __m256i lowRow = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows[r]));
            const __m256i highRow = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows[8 + r]));
            for (int k = 0; k < 2; ++k) {
                out[k] = _mm256_xor_si256(out[k], _mm256_shuffle_epi8(lowRow, low[k]));
                out[k] = _mm256_xor_si256(out[k], _mm256_shuffle_epi8(highRow, high[k]));
                low[k] = _mm256_subs_epi8(low[k], sixteen);
                high[k] = _mm256_subs_epi8(high[k], sixteen);
            }
        }
        // Stored after both loads: src may be dst.
        for (int k = 0; k < 2; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + p + 32 * k), out[k]);
    }
    return p;
}
#endif

enum ToneFlag : int { kContrastTable = 1, kBrightTable = 2, kGammaTable = 4 };

constexpr unsigned kModeAnalysisFlag = 0x40000000u;
constexpr unsigned kModeStoredTone = 0x80000000u;

}  // namespace

void TabConv(const unsigned char* first, const unsigned char* second, unsigned char* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = second[first[i]];
}

void ImageConv(const unsigned char* src, int height, int width, const unsigned char* table, unsigned char* dst) {
    const std::size_t pixels = PixelCount(height, width);
    std::size_t p = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (rowcode::Uses(rowcode::SimdLevel::kAvx2)) p = ImageConvAvx2(src, pixels, table, dst);
#endif
    // Eight a step: the loop's count and branch shared by eight look-ups.
    // Each byte is read before its own is written, so src may be dst.
    for (; p + 8 <= pixels; p += 8) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) dst[p + i] = table[src[p + i]];
    }
    for (; p < pixels; ++p) dst[p] = table[src[p]];
}

int PreProImage(const unsigned char* src, int height, int width, int* params, int mode, unsigned char* dst,
                int* result, int histDivisor, const uint32_t* wholeHistogram) {
    const unsigned bits = static_cast<unsigned>(mode);
    uint32_t histogram[256] = {};
    if (wholeHistogram && CreateHistCountsEveryPixel(height, width, histDivisor))
        std::memcpy(histogram, wholeHistogram, sizeof histogram);
    else
        CreateHist(src, height, width, histogram, histDivisor);

    int gamma = params[kParamGam];
    bool automatic = (bits & kModeAutoTone) != 0;
    if (!(bits & kModeStoredTone)) {
        const int ok = AnalyHist(histogram, 256, result, (bits & kModeAnalysisFlag) ? 1 : 0);
        if (ok != 0) automatic = false;
    }
    if (automatic) gamma = result[kResGamma];

    unsigned char gammaTable[256], brightTable[256], contrastTable[256];
    int flags = 0;
    if (gamma != 0) {
        CreateGammaTableF(gamma, gammaTable);
        flags |= kGammaTable;
    }
    if (params[kParamBright] != 0) {
        CreateBrightTableF(params[kParamBright], brightTable);
        flags |= kBrightTable;
    }
    const int contX = result[kResContX] & 255;
    const int contrast = automatic ? result[kResContrast] : params[kParamCont];
    if (contrast != 0 && contX >= 21 && contX <= 239) {
        if (CreateContrastLinearTableF(contrast, static_cast<unsigned char>(contX), contrastTable) == 0)
            flags |= kContrastTable;
    }
    unitsupport::I3Log(kLogInfo, "iQVR LUTAnalyze param=[Gam=%d Cont=%d ContX=%d TabConvFg=%d]", gamma, contrast,
                       contX, flags);

    unsigned char combined[256], partial[256];
    switch (flags) {
    case kContrastTable: std::memcpy(combined, contrastTable, 256); break;
    case kBrightTable: std::memcpy(combined, brightTable, 256); break;
    case kGammaTable: std::memcpy(combined, gammaTable, 256); break;
    case kBrightTable | kContrastTable: TabConv(brightTable, contrastTable, combined, 256); break;
    case kGammaTable | kContrastTable: TabConv(gammaTable, contrastTable, combined, 256); break;
    case kGammaTable | kBrightTable: TabConv(gammaTable, brightTable, combined, 256); break;
    case kGammaTable | kBrightTable | kContrastTable:
        // Brightness last here, unlike brightness with contrast alone.
        TabConv(gammaTable, contrastTable, partial, 256);
        TabConv(partial, brightTable, combined, 256);
        break;
    default: return -1;
    }
    ImageConv(src, height, width, combined, dst);
    return 0;
}

}  // namespace binarization
