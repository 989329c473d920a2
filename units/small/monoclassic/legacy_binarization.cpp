/*
 * Turns a grey image into a 1-bit one by fixed threshold, error diffusion or threshold curve, if
 * asked after filtering a private copy of the input. kezt_Binarization checks the arguments,
 * provides output pixels when the caller has none, and then holds one lock through filtering and
 * conversion. The lock matters because the padding choice travels through the global
 * keztfilter::nPadding. Each step returns a KEZT code, and the first failure ends the call.
 */
#include "legacy_binarization.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "Filter/binarize.h"
#include "legacy_filter.h"
#include "simple_qvr.h"

namespace monoclassic {
namespace {

constexpr uint32_t kPixelTypeMono = 0;
constexpr uint32_t kPixelTypeGray = 1;
constexpr uint32_t kEmphasisSkipsPreFilter = 1;
constexpr int kErrorDiffusionFlag = 1;
const KEZT_S_ERROR_DIFFUSION kDiffusion = {20, 0, 2, 200, 40};

// A local static is created on first use, even when several threads arrive at once, and is shared
// by all calls.
std::mutex& BinarizationLock() {
    static std::mutex lock;
    return lock;
}

struct FreeDeleter {
    // The pixels come from calloc, so they must go back through free and not delete.
    void operator()(uint8_t* p) const { std::free(p); }
};

// The pre-filtered copy of the input: its header, its own pixels and, when
// the trailing field points at a 16-byte block, a private copy of the block.
struct FilteredCopy {
    // Points into the two members below, so a FilteredCopy must not be copied or moved while its
    // header is in use.
    KEZT_S_IMAGEINFO header{};
    std::unique_ptr<uint8_t, FreeDeleter> pixels;
    uint8_t block[16] = {};
};

int PreFilter(KEZT_S_IMAGEINFO* in, KEZT_S_IMAGEFILTER* filter, void* reserved, FilteredCopy* copy) {
    // Checked before the cast, which would turn a negative size into a huge one.
    if (in->nImageSize < 0) return KEZT_C_ERR_PARAMETER;
    copy->pixels.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(in->nImageSize) + 1, 1)));
    if (!copy->pixels) return KEZT_C_ERR_OUTOFMEMORY;
    copy->header = *in;
    copy->header.pImageData = copy->pixels.get();
    uint8_t* trailing = nullptr;
    // The first bytes of reserved hold a pointer; memcpy reads it without relying on alignment.
    // When it is not null, 16 bytes must be readable there.
    std::memcpy(&trailing, in->reserved, sizeof trailing);
    if (trailing != nullptr) {
        std::memcpy(copy->block, trailing, sizeof copy->block);
        uint8_t* own = copy->block;
        // Redirects the copied header to the private block, so that writes through it do not reach
        // the caller's block.
        std::memcpy(copy->header.reserved, &own, sizeof own);
    }
    return kezt_ImageFilter(in, filter, &copy->header, reserved);
}

int Binarize(KEZT_S_IMAGEINFO* source, KEZT_S_IMAGEINFO* unfiltered, const LegacyBinarization& record,
             KEZT_S_IMAGEINFO* out) {
    out->nPixelType = kPixelTypeMono;
    out->nDepth = 1;
    // Only bits 8 to 15 count: 0x0100 turns padding on, 0x0200 leaves it off. This writes a
    // global, so the caller must hold the lock.
    keztfilter::nPadding = ((record.padding >> 8) & 0xFF) == 1 ? 1 : 0;
    switch (record.control & 0xFF) {
        case KEZT_BIN_FIXED:
            return keztfilter::FixThreshold(source, out, static_cast<int>(record.fixedThreshold));
        case KEZT_BIN_ERROR_DIFFUSION:
            return keztfilter::ErrorDiffusion(source, out, &kDiffusion, kErrorDiffusionFlag);
        case KEZT_BIN_THRESHOLD_CURVE: {
            if (record.row == nullptr) return KEZT_C_ERR_PARAMETER;
            // The curve parameters are derived from the unfiltered input, while SimpleQVR converts
            // the possibly filtered source.
            const KEZT_S_SQVREX params = CurveRecord(*record.row, unfiltered);
            return SimpleQVR(source, out, &params, nullptr, record.row->pattern != 0, 0);
        }
        default:
            return KEZT_C_ERR_PARAMETER;
    }
}

int AllocateOutput(KEZT_S_IMAGEINFO* out) {
    // The caller must have set the row length and height of out, even when it leaves the pixels to
    // be allocated here.
    if (out->nBytesPerLine < 0 || out->nHeight < 0) return KEZT_C_ERR_PARAMETER;
    const size_t bytes = static_cast<size_t>(out->nBytesPerLine) * static_cast<size_t>(out->nHeight);
    out->pImageData = static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    return out->pImageData != nullptr ? KEZT_C_ERR_NOERROR : KEZT_C_ERR_OUTOFMEMORY;
}

}  // namespace

int kezt_Binarization(KEZT_S_IMAGEINFO* in, LegacyBinarization* record, KEZT_S_IMAGEINFO* out, void* reserved) {
    if (in == nullptr || in->pImageData == nullptr) return KEZT_C_ERR_PARAMETER;
    if (in->nPixelType != kPixelTypeGray) return KEZT_C_ERR_PIXELTYPE;
    if (in->nColorSeq != 0) return KEZT_C_ERR_NOTSUPPORT;
    if (out == nullptr) return KEZT_C_ERR_PARAMETER;
    // The allocated buffer stays in out and belongs to the caller, also when a later step returns
    // an error.
    if (out->pImageData == nullptr) {
        const int rc = AllocateOutput(out);
        if (rc != KEZT_C_ERR_NOERROR) return rc;
    }
    if (record == nullptr) return KEZT_C_ERR_PARAMETER;

    // Taken before the pre-filter and held until return, so no other call can change the padding
    // setting in between.
    const std::lock_guard<std::mutex> hold(BinarizationLock());
    if (!(record->control & KEZT_BIN_PREFILTER)) return Binarize(in, in, *record, out);
    KEZT_S_IMAGEFILTER* filter = record->preFilter;
    if (filter == nullptr || filter->pEmphasis == nullptr) return KEZT_C_ERR_PARAMETER;
    // With this emphasis code the input is converted directly, without a filtered copy.
    if (filter->pEmphasis->dwCode == kEmphasisSkipsPreFilter) return Binarize(in, in, *record, out);
    FilteredCopy copy;
    const int rc = PreFilter(in, filter, reserved, &copy);
    if (rc != KEZT_C_ERR_NOERROR) return rc;
    return Binarize(&copy.header, in, *record, out);
}

int kezt_Binarization2(KEZT_S_IMAGEINFO*, KEZT_S_BINARIZATIONEX*, KEZT_S_IMAGEINFO*, void*) { return 0; }

}  // namespace monoclassic
