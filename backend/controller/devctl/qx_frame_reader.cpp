// Serving the finished pages to the front-end: one output slot per frame,
// end of file at the end of every frame, and the frame flags that say which
// side and half comes next.
#include "qor_devctl_qxzavrin.h"

#include "dravo_log.h"
#include "options/backend_flags.h"
#include "qx_trace_scope.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFront = 0;
constexpr int kBack = 1;

// The side the next frame comes from: 0 front, 1 back, -1 none.
int ServedSide(uint8_t source) {
    switch (source) {
    case QX_SOURCE_FLATBED:
    case QX_SOURCE_ADF_FRONT: return kFront;
    case QX_SOURCE_ADF_BACK: return kBack;
    case QX_SOURCE_ADF_DUPLEX: return g_bIsReadDoubleBack ? kBack : kFront;
    default: return -1;
    }
}

}  // namespace

// Bytes of a slot's frame: what its geometry describes, never more than the
// page slots' buffers hold. The other outputs are made by the page steps,
// which allocate exactly what their geometry describes.
int32_t QorDevCtlQxzavrin::FrameBytes(const OutputSlot& slot) const {
    if (slot.index < 0 || !*slot.buffer) return 0;
    const QX_IMAGEDATA_PARAMETERS& g = *slot.geometry;
    int64_t bytes = g.iBytesPerLine > 0 && g.iLines > 0 ? int64_t(g.iBytesPerLine) * g.iLines : 0;
    if (slot.index < kQorSides) bytes = std::min<int64_t>(bytes, m_ulOutImageSize[slot.index]);
    return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

void QorDevCtlQxzavrin::SetReadImgBufSize() {
    const QOR_PROP_INFO& p = m_PropInfo;
    auto setCount = [this](const OutputSlot& slot) {
        if (slot.index >= 0) m_OutRemaining[slot.index] = FrameBytes(slot);
    };
    if (!p.ucSplitImage) {
        // Both sides' frames are counted at once; the merged page is one frame.
        setCount(NextFrameSlot(kFront));
        if (!p.ucFrontBackMerging) setCount(NextFrameSlot(kBack));
    } else {
        const int side = ServedSide(p.ucSource);
        if (side >= 0) setCount(NextFrameSlot(side));
    }
    m_nReadOffset = 0;
}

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

SANE_Status QorDevCtlQxzavrin::ReadImgBuf(unsigned char* buf, int max, int* len) {
    static const char* const kFunction = "ReadImgBuf";
    QxTraceScope trace(kFunction, LOG_DETAIL);
    if (!buf || !len) {
        WriteLog(LOG_DETAIL, kFunction, "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    const QOR_PROP_INFO& p = m_PropInfo;
    const bool multi = p.ucScanMode == QX_SCAN_MODE_MULTI;
    const bool split = p.ucSplitImage != 0;
    const bool duplex = p.ucSource == QX_SOURCE_ADF_DUPLEX;

    if (m_bIsCancel) {
        for (int index = 0; index < kOutputSlotCount; ++index) {
            const OutputSlot slot = Slot(index);
            std::free(*slot.buffer);
            *slot.buffer = nullptr;
            m_OutRemaining[index] = 0;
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
    const OutputSlot slot = NextFrameSlot(side);
    if (slot.index < 0 || !*slot.buffer) return nothingToServe();

    const SANE_Status status =
        ReadPageBuf(reinterpret_cast<char*>(*slot.buffer), &m_OutRemaining[slot.index], buf, max, len);
    if (status != SANE_STATUS_EOF) return status;

    // Served whole: the next pages of the batch may have its memory.
    m_pagePool.Release(*slot.buffer);
    *slot.buffer = nullptr;
    if (slot.index < kQorSides) m_ulOutImageSize[slot.index] = 0;
    // Multi-image output: the frame flags move once the last image of the
    // side (or half) has been served.
    if (multi && NextFrameSlot(side).index >= 0) return SANE_STATUS_EOF;
    const bool upper = (side == kFront ? g_bIsReadFrontUpper : g_bIsReadBackUpper) != 0;
    if (side == kFront) {
        if (!split) {
            if (duplex) g_bIsReadDoubleBack = p.ucFrontBackMerging ? 0 : 1;
        } else if (upper) {
            g_bIsReadFrontUpper = 0;
        } else {
            g_bIsReadBackUpper = 1;
            if (duplex) g_bIsReadDoubleBack = 1;
        }
    } else {
        if (!split) {
            if (duplex) g_bIsReadDoubleBack = 0;
        } else if (upper) {
            g_bIsReadBackUpper = 0;
        } else {
            g_bIsReadFrontUpper = 1;
            if (duplex) g_bIsReadDoubleBack = 0;
        }
    }
    return SANE_STATUS_EOF;
}
