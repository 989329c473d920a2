/*
 * Turns a 24-bit page to grey and, unless grey is the wanted result, passes it through I3keztDCB2
 * to kezt_Binarization. The grey page between the two steps is owned here and freed whatever the
 * binarization returns, while the output's pixels belong to the caller.
 */
#include "mono_classic.h"

#include <cstdlib>
#include <cstring>

#include "legacy_binarization.h"
#include "legacy_filter.h"
#include "sqvr_parameters.h"

namespace monoclassic {
namespace {

constexpr uint32_t kRowEndZeroBits = 1;  // the padding word: second byte 0

}  // namespace

int I3keztDCB2(KEZT_S_IMAGEINFO* gray, KEZT_S_KVOR_BINARIZATION* record, KEZT_S_IMAGEINFO* out, void*) {
    if (gray == nullptr || record == nullptr || out == nullptr) return KEZT_C_ERR_PARAMETER;
    // With the tables in sqvr_parameters.cpp the group is 5, so level 1 gives row 1 + 30 + 0 = 31
    // at 300 dpi and row 34 at 600 dpi. The local copy must live until kezt_Binarization returns,
    // as the record holds its address.
    const SqvrParamRow row = SQVR_param_pattern[ParameterRowIndex(record->nLevel, gray->nXResolution)];

    LegacyBinarization legacy{};
    legacy.control = record->dwControl;
    legacy.fixedThreshold = record->nThreshold;
    legacy.padding = kRowEndZeroBits;
    legacy.row = &row;
    legacy.preFilter = record->pFilter;

    out->cbSize = kImageInfoSize;
    out->nPixelType = 0;
    out->nDepth = 1;
    out->nColorSeq = 0;
    out->nWidth = gray->nWidth;
    out->nHeight = gray->nHeight;
    out->nBytesPerLine = (gray->nWidth + 7) / 8;
    out->nImageSize = out->nHeight * out->nBytesPerLine;
    out->nXResolution = gray->nXResolution;
    out->nYResolution = gray->nYResolution;
    std::memcpy(out->reserved, gray->reserved, sizeof out->reserved);
    return kezt_Binarization(gray, &legacy, out, nullptr);
}

int MonoClassic(KEZT_S_IMAGEINFO* in, KEZT_S_DROPOUTCOLOREX* param, KEZT_S_IMAGEINFO* out, void* reserved) {
    if (in == nullptr || param == nullptr || !TrailingClear(*in) || reserved != nullptr) return KEZT_C_ERR_PARAMETER;
    if (param->nOutputMode == KEZT_DROPOUT_OUT_GRAY) return kezt_DropoutColorEx(in, param, out, nullptr);
    if (param->nOutputMode != KEZT_DROPOUT_OUT_BINARIZE) return KEZT_C_ERR_PARAMETER;
    auto* binarization = reinterpret_cast<KEZT_S_KVOR_BINARIZATION*>(param->pBinarization);
    // Checked before the dropout, so a refusal here leaves no grey page to free.
    if (out == nullptr || binarization == nullptr) return KEZT_C_ERR_PARAMETER;

    KEZT_S_IMAGEINFO gray = *in;
    gray.pImageData = nullptr;
    std::memset(gray.reserved, 0, sizeof gray.reserved);
    const int rc = kezt_DropoutColorEx(in, param, &gray, nullptr);
    // A failed dropout has left gray.pImageData null.
    if (rc != KEZT_C_ERR_NOERROR) return rc;
    const int result = I3keztDCB2(&gray, binarization, out, nullptr);
    std::free(gray.pImageData);
    return result;
}

}  // namespace monoclassic
