// Which output slot the reader serves next, and whether a batch still holds
// pages: one rule for the reader, the frame size and what the front-end is
// told about the frame.
#include "qor_devctl.h"

#include "engine/thread_pool.h"
#include "options/backend_flags.h"

namespace {

// Maps one flat slot number to the buffer and geometry of an output, and picks the slot whose
// frame is due from the scan mode, the split and merge settings and the global upper/lower flags.
// Nothing here changes those flags; ReadImgBuf moves them after a frame has been served, so asking
// twice in between gives the same answer unless a page arrives or goes. The waiting and batch
// checks rest on the same numbering, so a new kind of output must be added to Slot() to be seen by
// them.
constexpr uint8_t kScanModeMulti = 5;
constexpr uint8_t kSourceFlatbed = 0;
constexpr uint8_t kSourceAdfFront = 1;
constexpr uint8_t kSourceAdfBack = 2;
constexpr uint8_t kSourceAdfDuplex = 3;

// First places of each group in the output order.
constexpr int kPagePlace = 0;
// Each group starts where the one before it ends, and Slot() tests them in ascending order, so
// moving one place means moving those after it.
constexpr int kUpperPlace = 2;
constexpr int kLowerPlace = 4;
constexpr int kMergedPlace = 6;
constexpr int kMultiPlace = 7;
constexpr int kMultiHalfPlace = 13;

}  // namespace

QorDevCtl::OutputSlot QorDevCtl::Slot(int index) {
    // Callers test the index of the returned slot before they follow its pointers.
    if (index < 0 || index >= kOutputSlotCount) return {};
    if (index < kUpperPlace) return {index, &m_pcOutImage[index], &m_pFrameParam[index]};
    if (index < kLowerPlace) {
        const int side = index - kUpperPlace;
        return {index, &m_pcOutUpper[side], &m_OutUpperParam[side]};
    }
    if (index < kMergedPlace) {
        const int side = index - kLowerPlace;
        return {index, &m_pcOutLower[side], &m_OutLowerParam[side]};
    }
    if (index == kMergedPlace) return {index, &m_pcOutMerged, &m_OutMergedParam};
    if (index < kMultiHalfPlace) {
        const int side = (index - kMultiPlace) / kQorMultiImages, k = (index - kMultiPlace) % kQorMultiImages;
        return {index, &m_pcOutMulti[side][k], &m_OutMultiParam[side][k]};
    }
    // Side varies slowest and image fastest, the order NextFrameSlot() uses for its first index.
    // With three images per half, index 17 gives n = 4: side 0, half 1, image 1.
    const int n = index - kMultiHalfPlace;
    const int side = n / (kQorHalves * kQorMultiImages);
    const int half = n / kQorMultiImages % kQorHalves;
    const int k = n % kQorMultiImages;
    return {index, &m_pcOutMultiHalf[side][half][k], &m_OutMultiHalfParam[side][half][k]};
}

QorDevCtl::OutputSlot QorDevCtl::NextFrameSlot(int side) {
    if (side < 0 || side >= kQorSides) return {};
    const QOR_PROP_INFO& p = m_PropInfo;
    const bool multi = p.ucScanMode == kScanModeMulti;
    // The multi-image outputs are served in order, each while it holds a page.
    auto firstMulti = [this](int first) -> OutputSlot {
        // Only a filled slot is returned, so an empty result means no image is left. ReadImgBuf
        // relies on this to decide when to move on to the next side or half.
        for (int k = 0; k < kQorMultiImages; ++k) {
            const OutputSlot slot = Slot(first + k);
            if (*slot.buffer) return slot;
        }
        return {};
    };
    // Splitting is decided before merging, and merging before multi-image. Outside multi-image
    // mode the slot is returned even when its buffer is null, so callers must check that too.
    if (p.ucSplitImage) {
        const bool upper = (side == 0 ? g_bIsReadFrontUpper : g_bIsReadBackUpper) != 0;
        const int half = upper ? 0 : 1;
        if (multi) return firstMulti(kMultiHalfPlace + (side * kQorHalves + half) * kQorMultiImages);
        return Slot((upper ? kUpperPlace : kLowerPlace) + side);
    }
    if (side == 0 && p.ucFrontBackMerging) return Slot(kMergedPlace);
    if (multi) return firstMulti(kMultiPlace + side * kQorMultiImages);
    return Slot(kPagePlace + side);
}

const QX_IMAGEDATA_PARAMETERS* QorDevCtl::WaitingFrameGeometry(int side) {
    switch (m_PropInfo.ucSource) {
    case kSourceFlatbed:
    case kSourceAdfFront:
    case kSourceAdfBack:
    case kSourceAdfDuplex: break;
    default: return nullptr;
    }
    const OutputSlot slot = NextFrameSlot(side);
    // The pointer leads to the controller's own record, not a copy, so it shows later changes to
    // that slot.
    return slot.index >= 0 && *slot.buffer ? slot.geometry : nullptr;
}

bool QorDevCtl::PageWaiting() const {
    // Slot() hands out writable pointers and so is not const; here they are only read.
    auto* self = const_cast<QorDevCtl*>(this);
    for (int index = 0; index < kOutputSlotCount; ++index)
        if (*self->Slot(index).buffer) return true;
    return false;
}

// The scan may be over while pages are still being processed or waiting to be read, so all three
// are asked. A missing thread pool counts as idle.
bool QorDevCtl::BatchInProgress() const {
    if (ScanThreadStarted() && !ScanThreadEnded()) return true;
    if (m_pThreadPool && !m_pThreadPool->IsEmpty()) return true;
    return PageWaiting();
}
