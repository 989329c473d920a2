/*
 * Builds up to three 256-entry tone tables, composes them into one and maps the page through it in
 * a single pass. PreProImage takes a histogram, has it analysed unless stored values are asked
 * for, and picks gamma and contrast from the analysis or the parameters; brightness comes from the
 * parameters alone. The analysis leaves its findings in the result block even when no table is
 * applied.
 */
#include "pre_processing.h"

#include "bin_params.h"
#include "histogram_analysis.h"
#include "tone_tables.h"
#include "unit_log.h"
#include "work_buffer.h"

#include <cstdint>
#include <cstring>

#include "bytetable/byte_table.h"

namespace binarization {
namespace {

enum ToneFlag : int { kContrastTable = 1, kBrightTable = 2, kGammaTable = 4 };

constexpr unsigned kModeAnalysisFlag = 0x40000000u;
constexpr unsigned kModeStoredTone = 0x80000000u;

}  // namespace

// With first[10] = 20 and second[20] = 35, out[10] is 35. out may be the same array as first but
// not second, whose entries later lookups may still need.
void TabConv(const unsigned char* first, const unsigned char* second, unsigned char* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = second[first[i]];
}

void ImageConv(const unsigned char* src, int height, int width, const unsigned char* table, unsigned char* dst) {
    bytetable::MapBytes(src, dst, PixelCount(height, width), table);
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
    // With stored tone the gamma, contrast and ContX values in result must come from an earlier
    // call. A failed analysis falls back to the gamma and contrast of the parameter block.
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
    // The mask keeps the value within a byte. Contrast applies only from 21 to 239, so 20 or 240
    // leaves the contrast table out.
    const int contX = result[kResContX] & 255;
    const int contrast = automatic ? result[kResContrast] : params[kParamCont];
    if (contrast != 0 && contX >= 21 && contX <= 239) {
        if (CreateContrastLinearTableF(contrast, static_cast<unsigned char>(contX), contrastTable) == 0)
            flags |= kContrastTable;
    }
    unitsupport::I3Log(kLogInfo, "iQVR LUTAnalyze param=[Gam=%d Cont=%d ContX=%d TabConvFg=%d]", gamma, contrast,
                       contX, flags);

    unsigned char combined[256], partial[256];
    // Each flag value names the tables that were built, so no unfilled table is read; gamma with
    // contrast is 4 | 1 = 5. Gamma goes first wherever it takes part.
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
