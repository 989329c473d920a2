// Serving the finished pages to the front-end: one output slot per frame,
// end of file at the end of every frame, and the frame flags that say which
// side and half comes next.
#include "qor_devctl_qxzavrin.h"

#include "dravo_log.h"
#include "options/backend_flags.h"
#include "qx_trace_scope.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFront = 0;
constexpr int kBack = 1;
constexpr int kUpper = 0;
constexpr int kLower = 1;
constexpr uint8_t kScanModeMulti = 5;

// Positions of the slot counts, in the order of the slot members.
constexpr int kPageCount = 0;
// The counts lie in one array: pages at 0 and 1, upper halves at 2 and 3, lower halves at 4 and 5,
// the merged page at 6, then the multi-image blocks.
constexpr int kUpperCount = 2;
constexpr int kLowerCount = 4;
constexpr int kMergedCount = 6;
constexpr int kMultiCount = 7;
constexpr int kMultiHalfCount = 13;

// With three images a side, side 1 and k 2 give 7 + 3 + 2 = 12, just below kMultiHalfCount. A
// larger kQorMultiImages would run into the half counts unless that constant moves as well.
int MultiIndex(int side, int k) { return kMultiCount + side * kQorMultiImages + k; }
int MultiHalfIndex(int side, int half, int k) { return kMultiHalfCount + (side * kQorHalves + half) * kQorMultiImages + k; }

// One output slot: its buffer, the bytes still to serve, its geometry.
struct Slot {
    // The pointers lead into the controller, so a copied Slot still changes the controller's own
    // buffer and count.
    unsigned char** buffer = nullptr;
    int32_t* count = nullptr;
    const QX_IMAGEDATA_PARAMETERS* geometry = nullptr;
};

// Bytes of a slot's frame, never more than its buffer holds.
int32_t FrameBytes(const Slot& slot) {
    if (!*slot.buffer) return 0;
    // The product is taken in 64 bits so that large geometry cannot overflow. With 100 bytes a
    // line, 50 lines and 4104 usable bytes the result is 4104, not 5000; a negative product gives
    // 0. The buffer must come from malloc for its size to be asked.
    const int64_t declared = int64_t(slot.geometry->iBytesPerLine) * int64_t(slot.geometry->iLines);
    const int64_t held = static_cast<int64_t>(malloc_usable_size(*slot.buffer));
    return static_cast<int32_t>(std::clamp<int64_t>(std::min(declared, held), 0, INT32_MAX));
}

void FreeSlot(const Slot& slot) {
    std::free(*slot.buffer);
    *slot.buffer = nullptr;
    *slot.count = 0;
}

// The controller's slots, named by what they hold.
class SlotMap {
public:
    explicit SlotMap(QorDevCtlQxzavrin& c) : m_c(c) {}
    Slot Page(int side) { return {&m_c.m_pcOutImage[side], &m_c.m_OutRemaining[kPageCount + side], &m_c.m_pFrameParam[side]}; }
    Slot Half(int side, int half) {
        return half == kUpper
                   ? Slot{&m_c.m_pcOutUpper[side], &m_c.m_OutRemaining[kUpperCount + side], &m_c.m_OutUpperParam[side]}
                   : Slot{&m_c.m_pcOutLower[side], &m_c.m_OutRemaining[kLowerCount + side], &m_c.m_OutLowerParam[side]};
    }
    Slot Merged() { return {&m_c.m_pcOutMerged, &m_c.m_OutRemaining[kMergedCount], &m_c.m_OutMergedParam}; }
    Slot Multi(int side, int k) {
        return {&m_c.m_pcOutMulti[side][k], &m_c.m_OutRemaining[MultiIndex(side, k)], &m_c.m_OutMultiParam[side][k]};
    }
    Slot MultiHalf(int side, int half, int k) {
        return {&m_c.m_pcOutMultiHalf[side][half][k], &m_c.m_OutRemaining[MultiHalfIndex(side, half, k)],
                &m_c.m_OutMultiHalfParam[side][half][k]};
    }
    // The first multi-image slot of a side (or of a side's half, half >= 0)
    // that holds a buffer; false when none does.
    bool FirstMulti(int side, int half, Slot* slot) {
        // The lowest index wins. ReadImgBuf clears each buffer once it is served, so the next
        // search finds the following image.
        for (int k = 0; k < kQorMultiImages; ++k) {
            const Slot candidate = half < 0 ? Multi(side, k) : MultiHalf(side, half, k);
            if (*candidate.buffer) {
                *slot = candidate;
                return true;
            }
        }
        return false;
    }
    bool AnyMulti(int side, int half) {
        Slot ignored;
        return FirstMulti(side, half, &ignored);
    }

private:
    QorDevCtlQxzavrin& m_c;
};

// The side the next frame comes from: 0 front, 1 back, -1 none.
int ServedSide(uint8_t source) {
    // For duplex the side depends on g_bIsReadDoubleBack, which ReadImgBuf moves at the end of a
    // frame. An unknown source gives -1, which ReadImgBuf answers with end of file.
    switch (source) {
    case QX_SOURCE_FLATBED:
    case QX_SOURCE_ADF_FRONT: return kFront;
    case QX_SOURCE_ADF_BACK: return kBack;
    case QX_SOURCE_ADF_DUPLEX: return g_bIsReadDoubleBack ? kBack : kFront;
    default: return -1;
    }
}

int UpperFlagHalf(int side) {
    const int32_t upper = side == kFront ? g_bIsReadFrontUpper : g_bIsReadBackUpper;
    return upper ? kUpper : kLower;
}

}  // namespace

// Sets the byte counts that ReadImgBuf counts down, choosing slots by the same settings and frame
// flags. ReadImgBuf never works out a count itself, so a slot whose count is still 0 would end
// without data. A split page gets only the current half's count and multi-image output only the
// first held image of a side or half, so later frames need another call.
void QorDevCtlQxzavrin::SetReadImgBufSize() {
    SlotMap slots(*this);
    const QOR_PROP_INFO& p = m_PropInfo;
    const bool multi = p.ucScanMode == kScanModeMulti;
    auto setCount = [](const Slot& slot) { *slot.count = FrameBytes(slot); };
    if (!p.ucSplitImage) {
        if (p.ucFrontBackMerging) {
            setCount(slots.Merged());
        } else if (!multi) {
            setCount(slots.Page(kFront));
            setCount(slots.Page(kBack));
        } else {
            Slot slot;
            if (slots.FirstMulti(kFront, -1, &slot)) setCount(slot);
            if (slots.FirstMulti(kBack, -1, &slot)) setCount(slot);
        }
    } else {
        const int side = ServedSide(p.ucSource);
        if (side >= 0) {
            const int half = UpperFlagHalf(side);
            Slot slot;
            if (!multi) {
                setCount(slots.Half(side, half));
            } else if (slots.FirstMulti(side, half, &slot)) {
                setCount(slot);
            }
        }
    }
    // One offset serves all slots, so it has to start at 0 for each frame.
    m_nReadOffset = 0;
}

// Copies the next piece of a frame and moves the offset and count along. End of file comes on the
// call after the last bytes: 10 bytes read with a max of 4 give 4, 4 and 2, then SANE_STATUS_EOF
// with a length of 0.
SANE_Status QorDevCtlQxzavrin::ReadPageBuf(char* data, int* remaining, unsigned char* buf, int max, int* len) {
    static const char* const kFunction = "ReadPageBuf";
    QxTraceScope trace(kFunction, LOG_DETAIL);
    if (!data || !remaining || !buf || !len || max < 0) {
        WriteLog(LOG_DETAIL, kFunction, "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    *len = 0;
    if (*remaining == 0) {
        WriteLog(LOG_DEBUG, kFunction, "end[SANE_STATUS_EOF]");
        return SANE_STATUS_EOF;
    }
    if (*remaining < 0) return SANE_STATUS_GOOD;
    if (max < *remaining) {
        std::memcpy(buf, data + m_nReadOffset, static_cast<size_t>(max));
        m_nReadOffset += max;
        *remaining -= max;
        *len = max;
    } else {
        std::memcpy(buf, data + m_nReadOffset, static_cast<size_t>(*remaining));
        *len = *remaining;
        m_nReadOffset = 0;
        *remaining = 0;
    }
    return SANE_STATUS_GOOD;
}

// Serves the current frame piece by piece. When it ends, the buffer is freed and the frame flags
// move on, so the front-end must read up to SANE_STATUS_EOF to reach the next frame.
SANE_Status QorDevCtlQxzavrin::ReadImgBuf(unsigned char* buf, int max, int* len) {
    static const char* const kFunction = "ReadImgBuf";
    QxTraceScope trace(kFunction, LOG_DETAIL);
    if (!buf || !len) {
        WriteLog(LOG_DETAIL, kFunction, "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    SlotMap slots(*this);
    const QOR_PROP_INFO& p = m_PropInfo;
    const bool multi = p.ucScanMode == kScanModeMulti;
    const bool split = p.ucSplitImage != 0;
    const bool duplex = p.ucSource == QX_SOURCE_ADF_DUPLEX;

    if (m_bIsCancel) {
        // Cancelling drops the pages not yet served, but only in the slots that the present split,
        // merge and scan mode settings use.
        for (int side = kFront; side <= kBack; ++side) {
            if (split && multi) {
                for (int half = kUpper; half <= kLower; ++half)
                    for (int k = 0; k < kQorMultiImages; ++k) FreeSlot(slots.MultiHalf(side, half, k));
            } else if (split) {
                FreeSlot(slots.Half(side, kUpper));
                FreeSlot(slots.Half(side, kLower));
            } else if (p.ucFrontBackMerging) {
                // There is a single merged slot for both sides, so it is released on the first
                // pass only.
                if (side == kFront) FreeSlot(slots.Merged());
            } else if (multi) {
                for (int k = 0; k < kQorMultiImages; ++k) FreeSlot(slots.Multi(side, k));
            } else {
                FreeSlot(slots.Page(side));
            }
        }
        WriteLog(LOG_ERROR, kFunction, "m_bIsCancel == true");
        return SANE_STATUS_CANCELLED;
    }

    // A frame with nothing behind it ends at once, so a front-end reading it
    // does not spin on empty good reads.
    auto nothingToServe = [len] {
        *len = 0;
        return SANE_STATUS_EOF;
    };
    const int side = ServedSide(p.ucSource);
    if (side < 0) return nothingToServe();
    // Without a split, -1 makes the multi-image search look at the whole side.
    const int half = split ? UpperFlagHalf(side) : -1;
    Slot slot;
    bool servingMulti = false;
    if (split) {
        if (multi) {
            if (!slots.FirstMulti(side, half, &slot)) return nothingToServe();
            servingMulti = true;
        } else {
            slot = slots.Half(side, half);
        }
    } else if (side == kFront && p.ucFrontBackMerging) {
        slot = slots.Merged();
    } else if (multi) {
        if (!slots.FirstMulti(side, -1, &slot)) return nothingToServe();
        servingMulti = true;
    } else {
        slot = slots.Page(side);
    }

    const SANE_Status status = ReadPageBuf(reinterpret_cast<char*>(*slot.buffer), slot.count, buf, max, len);
    if (status != SANE_STATUS_EOF) return status;

    std::free(*slot.buffer);
    *slot.buffer = nullptr;
    // Multi-image output: the frame flags move once the last image of the
    // side (or half) has been served.
    if (servingMulti && slots.AnyMulti(side, split ? half : -1)) return SANE_STATUS_EOF;
    // For a split duplex page starting at the front's upper half the flags give the order front
    // upper, front lower, back upper, back lower. Finishing a lower half sets the other side's
    // upper flag, so that side starts at its upper half.
    if (side == kFront) {
        if (!split) {
            // A merged frame already holds both sides, so the flag stays at the front.
            if (duplex) g_bIsReadDoubleBack = p.ucFrontBackMerging ? 0 : 1;
        } else if (half == kUpper) {
            g_bIsReadFrontUpper = 0;
        } else {
            g_bIsReadBackUpper = 1;
            if (duplex) g_bIsReadDoubleBack = 1;
        }
    } else {
        if (!split) {
            if (duplex) g_bIsReadDoubleBack = 0;
        } else if (half == kUpper) {
            g_bIsReadBackUpper = 0;
        } else {
            g_bIsReadFrontUpper = 1;
            if (duplex) g_bIsReadDoubleBack = 0;
        }
    }
    return SANE_STATUS_EOF;
}
