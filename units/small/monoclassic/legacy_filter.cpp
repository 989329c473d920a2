/*
 * Checks the caller's records and hands the pixel work to keztfilter::ImageFilter or
 * kezttone::CConv. Both dropout entries take the same path: validate, set up a converter on the
 * stack, run the conversion for the wanted kind, then fill the output header with DescribeGray.
 * They differ in row mode and in who supplies the pixels: one hands out a page the converter
 * allocates, the other writes into the caller's buffer. The output header is written only after
 * the conversion has succeeded.
 */
#include "legacy_filter.h"

#include <cstring>

#include "Filter/image_filter.h"
#include "Tone/conv.h"

namespace monoclassic {
namespace {

constexpr uint32_t kPixelTypeGray = 1;
// Row modes for both CalcBytePerLine and SetBoundaryMode; the length check and the conversion of
// one entry must use the same one.
constexpr int kRowsUnpadded = 1;
constexpr int kRowsOf4 = 4;

// A 24-bit input whose rows hold their pixels in the converter's row mode.
bool ColourInput(const KEZT_S_IMAGEINFO& in, int rowMode) {
    // The sign tests come before CalcBytePerLine, so it is not asked about a negative width.
    return in.pImageData != nullptr && in.nDepth == 24 && in.nWidth >= 0 && in.nHeight >= 0 &&
           in.nBytesPerLine >= kezttone::CConv::CalcBytePerLine(in.nWidth, 24, rowMode);
}

// Leaves pImageData alone, since the callers differ in who supplies the pixels.
void DescribeGray(const KEZT_S_IMAGEINFO& in, int bytesPerLine, KEZT_S_IMAGEINFO* out) {
    out->cbSize = kImageInfoSize;
    out->nPixelType = kPixelTypeGray;
    out->nDepth = 8;
    out->nColorSeq = 0;
    out->nWidth = in.nWidth;
    out->nHeight = in.nHeight;
    out->nBytesPerLine = bytesPerLine;
    out->nImageSize = in.nHeight * bytesPerLine;
    out->nXResolution = in.nXResolution;
    out->nYResolution = in.nYResolution;
    std::memcpy(out->reserved, in.reserved, sizeof out->reserved);
}

void SetUp(kezttone::CConv& conv, const KEZT_S_IMAGEINFO& in, int rowMode, int whiteMode) {
    conv.SetSize(in.nWidth, in.nHeight);
    conv.SetColorOrder(static_cast<int>(in.nColorSeq));
    conv.SetBoundaryMode(rowMode, rowMode);
    conv.SetWhiteMode(whiteMode);
}

}  // namespace

int kezt_ImageFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, KEZT_S_IMAGEINFO* out, void*) {
    int scannerType = 0;
    // A null record is still passed on, with scanner type 0, so ImageFilter decides its return
    // code.
    if (filter != nullptr) {
        char model[sizeof filter->szScanner + 1] = {};  // the field may lack its terminator
        std::memcpy(model, filter->szScanner, sizeof filter->szScanner);
        scannerType = kezttone::CConv::GetScannerType(model);
    }
    return keztfilter::ImageFilter(in, filter, out, scannerType);
}

int kezt_DropoutColorEx(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out, void* reserved) {
    if (in == nullptr || param == nullptr || out == nullptr || reserved != nullptr || !TrailingClear(*in) ||
        !ColourInput(*in, kRowsUnpadded))
        return KEZT_C_ERR_PARAMETER;
    kezttone::CConv conv;
    SetUp(conv, *in, kRowsUnpadded, param->sWhiteMode);
    uint8_t* gray;
    // The null first argument makes the converter allocate the page, which then passes to the
    // caller through out.
    switch (param->wKind) {
        case KEZT_DROPOUT_WHITE: gray = conv.WhiteDropOut(nullptr, in->pImageData); break;
        case KEZT_DROPOUT_RED:
        case KEZT_DROPOUT_GREEN:
        case KEZT_DROPOUT_BLUE: gray = conv.SingleDropOut(nullptr, in->pImageData, param->wKind); break;
        case KEZT_DROPOUT_NONE: gray = conv.NoneDropOut(nullptr, in->pImageData); break;
        case KEZT_DROPOUT_SPECIFIED: gray = conv.SpecifiedDropOut(nullptr, in->pImageData, param->pSpecified); break;
        default: return KEZT_C_ERR_PARAMETER;
    }
    // The output record is still untouched here, so MonoClassic has nothing to free after an
    // error.
    if (gray == nullptr) return KEZT_C_ERR_PARAMETER;
    DescribeGray(*in, in->nWidth, out);
    out->pImageData = gray;
    return KEZT_C_ERR_NOERROR;
}

int kezt_DropoutColor(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOR* param, KEZT_S_IMAGEINFO* out, void* reserved) {
    if (in == nullptr || param == nullptr || reserved != nullptr || !TrailingClear(*in) || !ColourInput(*in, kRowsOf4))
        return KEZT_C_ERR_PARAMETER;
    // This answer comes before the kind and the output are looked at, so mode 0 gives -4 even with
    // a null out.
    if (param->nOutputMode == KEZT_DROPOUT_OUT_BINARIZE) return KEZT_C_ERR_NOTSUPPORT;
    if (param->nOutputMode != KEZT_DROPOUT_OUT_GRAY) return KEZT_C_ERR_PARAMETER;
    if (param->wKind != KEZT_DROPOUT_WHITE && param->wKind != KEZT_DROPOUT_NONE) return KEZT_C_ERR_PARAMETER;
    // The grey page goes into the caller's buffer; without one the converter
    // would allocate a page nobody releases.
    if (out == nullptr || out->pImageData == nullptr) return KEZT_C_ERR_PARAMETER;
    kezttone::CConv conv;
    SetUp(conv, *in, kRowsOf4, param->sWhiteMode);
    const uint8_t* gray = param->wKind == KEZT_DROPOUT_WHITE ? conv.WhiteDropOut(out->pImageData, in->pImageData)
                                                             : conv.NoneDropOut(out->pImageData, in->pImageData);
    if (gray == nullptr) return KEZT_C_ERR_PARAMETER;
    // pImageData stays the caller's buffer, which has to hold nHeight rows of this length.
    DescribeGray(*in, kezttone::CConv::CalcBytePerLine(in->nWidth, 8, kRowsOf4), out);
    return KEZT_C_ERR_NOERROR;
}

}  // namespace monoclassic
