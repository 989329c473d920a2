// The scan window: settings from the property block, the 64-byte window
// descriptor and the Set Window command.
#include "qor_devctl_qxzavrin.h"

#include "device_group.h"
#include "dravo_log.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"
#include "qx_wire.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kSetWindowTimeoutMs = 15000;
constexpr uint32_t kUnitsPerInch = 1200;

// Writes the high byte first whatever the host's byte order; bits above the low 16 are dropped by
// the casts.
void PutBe16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v >> 8);
    p[1] = static_cast<char>(v);
}
void PutBe32(char* p, uint32_t v) {
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}

// The width in pixels that a JPEG window must be a multiple of. Type 0x81, the remaining type that
// DoCheckPropList accepts, takes the default of 8.
uint32_t JpegBlockPixels(uint8_t jpegType) {
    switch (jpegType) {
    case 0x82: return 16;
    case 0x83: return 32;
    default: return 8;
    }
}

// Codes whose area comes from the corners in the property block. Automatic size is handled apart,
// and codes found in neither group are refused by DoSetWindowInfo.
bool IsFixedAreaPaperSize(int32_t code) {
    switch (code) {
    case 0: case 2: case 3: case 4: case 6: case 7: case 10: case 11: case 12: case 13: case 14: case 16:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Rounds a length in 1/1200 inch so that it covers whole blocks of pixels. At 200 dpi with block
// 16, 10200 units are 1700 pixels, which become 1712 and return as 10272 units. A zero resolution
// returns the length unchanged, which avoids the division below.
uint32_t AlignToBlocks(uint32_t length, uint32_t resolution, uint32_t block) {
    if (resolution == 0) return length;
    // The 64-bit product keeps a long window at high resolution from wrapping.
    uint64_t pixels = static_cast<uint64_t>(length) * resolution / kUnitsPerInch;
    pixels = (pixels + block - 1) / block * block;
    // Rounding up here keeps the pixel count when the units are converted again. At 500 dpi, 416
    // pixels are 998.4 units: 999 converts back to 416 pixels, but 998 would give 415.
    return static_cast<uint32_t>((pixels * kUnitsPerInch + resolution - 1) / resolution);
}

// Fills m_WindowInfo from the property block and sends it for the chosen source. The block is not
// read-only here: automatic size stores its corners back into it. A refused paper size returns
// before anything is sent, though resolution and origin have already been stored.
uint32_t QorDevCtlQxzavrin::DoSetWindowInfo() {
    static const char* const kFunction = "DoSetWindowInfo";
    QxTraceScope trace(kFunction);
    QOR_PROP_INFO& p = m_PropInfo;
    QX_WINDOW_INFO& w = m_WindowInfo;
    w.usXRes = p.SCAN_RES_X;
    w.usYRes = p.SCAN_RES_Y;
    w.ulULX = static_cast<uint32_t>(p.dTopLeftX);
    w.ulULY = static_cast<uint32_t>(p.dTopLeftY);

    if (p.iPaperSize > 16 || p.iPaperSize < 0) return QX_ERR_CTL_ILLEGAL_PARAM;
    if (IsFixedAreaPaperSize(p.iPaperSize)) {
        w.ulLength = static_cast<uint32_t>(p.dBottomRightY - p.dTopLeftY);
        w.ulPageLength = static_cast<uint32_t>(p.CUST_PAGE_LENGTH);
        w.ulWidth = static_cast<uint32_t>(p.dBottomRightX - p.dTopLeftX);
        w.ulPageWidth = static_cast<uint32_t>(p.CUST_PAGE_WIDTH);
        // Widths follow the block size of the JPEG type, while lengths round to 8 in every case.
        // Page sizes are rounded along with the scan area, using the same resolution and block.
        if (p.ucJpegTransfer) {
            const uint32_t block = JpegBlockPixels(p.ucJpegType);
            w.ulWidth = AlignToBlocks(w.ulWidth, p.SCAN_RES_X, block);
            w.ulPageWidth = AlignToBlocks(w.ulPageWidth, p.SCAN_RES_X, block);
            w.ulLength = AlignToBlocks(w.ulLength, p.SCAN_RES_Y, 8);
            w.ulPageLength = AlignToBlocks(w.ulPageLength, p.SCAN_RES_Y, 8);
        }
    } else if (p.iPaperSize == QX_PAPER_SIZE_AUTO) {
        const uint32_t width = m_iDevType == 33 ? 10432 : 10624;
        uint32_t length;
        double storedLength;
        // The order of these tests matters: the flatbed length applies even with detection on, and
        // detection outranks the special case for type 33.
        if (p.ucSource == QX_SOURCE_FLATBED) {
            length = 14032;
            storedLength = length;
        } else if (HwColorDetectOn()) {
            length = 16802;
            storedLength = 16802.16409516943;
        } else if (m_iDevType == 33) {
            length = 17445;
            storedLength = 17445.064167267483;
        } else {
            length = p.SCAN_RES_X <= 200 ? 151504 : 42304;
            storedLength = length;
        }
        p.dTopLeftX = 0;
        p.dTopLeftY = 0;
        p.dBottomRightX = width;
        // The property block keeps the fractional length, for example 17445.064, whereas the
        // window gets the whole number 17445.
        p.dBottomRightY = storedLength;
        w.ulULX = w.ulULY = 0;
        w.ulWidth = w.ulPageWidth = width;
        w.ulLength = w.ulPageLength = length;
    } else {
        return QX_ERR_CTL_ILLEGAL_PARAM;  // codes 1, 5, 8 and 9
    }

    w.usThreshold = p.ucThreshold;
    // Without device processing the window asks for composition 5 at 8 bits whatever the scan
    // mode, the same values as a colour scan.
    if (!p.HW_PROCESSING) {
        w.ucComposition = 5;
        w.usBitsPerPixel = 8;
    } else {
        switch (p.ucScanMode) {
        case QX_SCAN_MODE_LINEART: w.ucComposition = 0; w.usBitsPerPixel = 1; break;
        case QX_SCAN_MODE_HALFTONE: w.ucComposition = 1; w.usBitsPerPixel = 1; break;
        case QX_SCAN_MODE_GRAY: w.ucComposition = 2; w.usBitsPerPixel = 8; break;
        case QX_SCAN_MODE_COLOR: w.ucComposition = 5; w.usBitsPerPixel = 8; break;
        default: break;
        }
    }
    w.usPattern1 = 2;
    w.usPattern2 = 0;
    w.bPropFlag = p.ucRIF;
    w.ucJpegType = p.ucJpegTransfer ? p.ucJpegType : 0;
    w.ucJpegQuality = p.ucJpegTransfer ? p.ucJpegQuality : 0;
    // Each emphasis field is filled only in its own mode. With colour detection on in a colour
    // scan, the colour descriptor therefore carries the sharpness and the lineart one carries 0.
    w.ucEmphasisBW = p.ucScanMode == QX_SCAN_MODE_LINEART ? p.ucCleanupSharpness : 0;
    w.ucEmphasisColor = p.ucScanMode == QX_SCAN_MODE_COLOR ? p.ucCleanupSharpness : 0;
    w.bDescFlag = p.ucRIF == 1;
    w.ucVariance = p.ucSqvrVariance;

    const bool detection = HwColorDetectOn();
    // One side is passed as a null pointer when it is not scanned. Duplex passes the same window
    // twice, so both sides share one set of settings and differ only in the descriptor's window
    // id.
    auto send = [&](QX_WINDOW_INFO* front, QX_WINDOW_INFO* back, const char* windowFailure,
                    const char* detectionFailure) {
        const uint32_t error = detection ? SetAutoColorDetectWindow(front, back) : SetWindow(front, back);
        if (error != QX_OK) WriteLog(LOG_ERROR, kFunction, detection ? detectionFailure : windowFailure);
        return error;
    };
    switch (p.ucSource) {
    case QX_SOURCE_FLATBED:
    case QX_SOURCE_ADF_FRONT:
        return send(&w, nullptr, "SetWindow( &m_WindowInfo , &NULL)) != VDL_OK",
                    "SetAutoColorDetectWindow( &m_WindowInfo , &NULL)) != VDL_OK");
    case QX_SOURCE_ADF_BACK:
        return send(nullptr, &w, "SetWindow( &NULL , &m_WindowInfo)) != VDL_OK",
                    "SetAutoColorDetectWindow( &NULL , &m_WindowInfo)) != VDL_OK");
    case QX_SOURCE_ADF_DUPLEX:
        return send(&w, &w, "SetWindow( &m_WindowInfo , &m_WindowInfo)) != VDL_OK",
                    "SetAutoColorDetectWindow( &m_WindowInfo , &m_WindowInfo)) != VDL_OK");
    default:
        return QX_OK;
    }
}

// Writes only the bytes that apply, so desc must arrive zeroed and with its id in byte 0, as
// WindowList::Next delivers it. Multi-byte fields are big-endian.
void QorDevCtlQxzavrin::MakeWindowDescriptor(char* desc, QX_WINDOW_INFO* window) {
    const QX_WINDOW_INFO& w = *window;
    const QOR_PROP_INFO& p = m_PropInfo;
    PutBe16(desc + 2, w.usXRes);
    PutBe16(desc + 4, w.usYRes);
    PutBe32(desc + 6, w.ulULX);
    PutBe32(desc + 10, w.ulULY);
    PutBe32(desc + 14, w.ulWidth);
    PutBe32(desc + 18, w.ulLength);
    desc[25] = static_cast<char>(w.ucComposition);
    desc[26] = static_cast<char>(w.usBitsPerPixel);
    desc[32] = static_cast<char>(w.ucJpegType);
    desc[33] = static_cast<char>(w.ucJpegQuality);
    if (WendlDeviceGroup().IsPellax(m_iDevType)) desc[34] = 4;

    auto hostImaging = [&] {
        desc[40] = static_cast<char>(0xC1);
        desc[41] = static_cast<char>(0x80);
        desc[42] = 0x01;
        desc[43] = WendlDeviceGroup().IsFendri(m_iDevType) ? 0 : 5;
    };
    // Byte 46 holds the variance here but the emphasis in colour descriptors; lineart emphasis
    // goes into byte 43 instead.
    auto deviceLineart = [&] {
        desc[23] = static_cast<char>(w.usThreshold);
        desc[43] = static_cast<char>(w.ucEmphasisBW);
        desc[62] = static_cast<char>(w.bDescFlag ? 0x80 : 0x00);
        desc[46] = static_cast<char>(w.ucVariance);
        desc[40] = 0x00;
        desc[41] = static_cast<char>(0x80);
    };
    if (!p.HW_PROCESSING) {
        hostImaging();
    } else if (HwColorDetectOn()) {
        // Both descriptors of a detection pair see the same scan mode, so the composition set by
        // addPair is what tells colour from lineart.
        if (w.ucComposition == 5) {
            hostImaging();
            desc[46] = static_cast<char>(w.ucEmphasisColor);
        } else {
            deviceLineart();
        }
    } else if (p.ucScanMode == QX_SCAN_MODE_COLOR) {
        hostImaging();
        desc[46] = static_cast<char>(w.ucEmphasisColor);
    } else if (p.ucScanMode == QX_SCAN_MODE_LINEART) {
        deviceLineart();
    } else if (p.ucScanMode == QX_SCAN_MODE_HALFTONE || p.ucScanMode == QX_SCAN_MODE_GRAY) {
        desc[27] = static_cast<char>(w.usPattern1);
        desc[28] = static_cast<char>(w.usPattern2);
        desc[40] = 0x00;
        desc[41] = static_cast<char>(0x80);
    }
    desc[53] = static_cast<char>(0xC0);
    PutBe32(desc + 54, w.ulPageWidth);
    PutBe32(desc + 58, w.ulPageLength);
}

// The callback is one complete exchange, so any repeat sends the command and the whole list
// afresh. The list stays the caller's and must live until this returns.
uint32_t QorDevCtlQxzavrin::SendWindowList(const unsigned char* list, uint32_t length) {
    return WhileBusy("SetWindow", [&] { return SendWindowListOnce(list, length); });
}

// Runs the three phases of the SCSI Set Window command: command block, parameter list, status.
// Each phase that fails has its own error code and ends the exchange.
uint32_t QorDevCtlQxzavrin::SendWindowListOnce(const unsigned char* list, uint32_t length) {
    static const char* const kFunction = "SetWindow";
    // Bytes 7 and 8 carry the list length, high byte first. Four 64-byte descriptors and the
    // 8-byte header make 264 bytes, sent as 0x01 0x08.
    const unsigned char cdb[10] = {0x24, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length), 0};
    uint8_t status = 0;
    {
        // Held until the closing brace, so that no other exchange on this port can come between
        // the command, its data and its status.
        auto exchange = m_port->LockExchange();
        m_port->SetUsbTimeOut(kSetWindowTimeoutMs);
        if (RawWriteCommand(cdb, sizeof cdb) != QX_OK) {
            WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_COMMAND");
            return QX_ERR_CTL_COMMAND;
        }
        if (m_port->RawWriteData(list, length) != 0) {
            WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_DATA_OUT");
            return QX_ERR_CTL_DATA_OUT;
        }
        if (RawReadStatus(&status) != QX_OK) {
            WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_STATUS");
            return QX_ERR_CTL_STATUS;
        }
    }
    // Updated only once a status has been read; after a transport failure the member keeps the
    // value of an earlier command.
    m_byScsiStatus = status;
    if (status != QX_STATUS_GOOD) {
        WriteLog(LOG_ERROR, kFunction, "QX_ERR_CTL_STATUS_NOT_GOOD");
        return QX_ERR_CTL_STATUS_NOT_GOOD;
    }
    return QX_OK;
}

namespace {

// The parameter list: an 8-byte header naming the descriptor length, then
// up to four descriptors.
struct WindowList {
    // The zero fill is needed, because MakeWindowDescriptor leaves the bytes it does not use
    // untouched.
    unsigned char bytes[kQxWindowHeaderSize + 4 * kQxWindowDescriptorSize] = {};
    uint32_t count = 0;

    WindowList() { bytes[7] = kQxWindowDescriptorSize; }
    // Claims the next slot and stamps its id. There is no bounds check: the array holds four
    // descriptors, exactly what a detection scan of both sides uses.
    char* Next(uint8_t id) {
        char* desc = reinterpret_cast<char*>(bytes + kQxWindowHeaderSize + count++ * kQxWindowDescriptorSize);
        desc[0] = static_cast<char>(id);
        return desc;
    }
    // Counts only the claimed slots, so it must be read after the last Next: one descriptor gives
    // 8 + 64 = 72 bytes.
    uint32_t Length() const { return kQxWindowHeaderSize + count * kQxWindowDescriptorSize; }
};

}  // namespace

// Sends one descriptor per side given, front first. With both sides null there is nothing to
// describe, and the call fails without touching the device.
uint32_t QorDevCtlQxzavrin::SetWindow(QX_WINDOW_INFO* front, QX_WINDOW_INFO* back) {
    QxTraceScope trace("SetWindow");
    if (!front && !back) {
        WriteLog(LOG_ERROR, "SetWindow", "QX_ERR_CTL_ILLEGAL_PARAM");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    WindowList list;
    if (front) MakeWindowDescriptor(list.Next(QX_WINDOW_FRONT), front);
    if (back) MakeWindowDescriptor(list.Next(QX_WINDOW_BACK), back);
    return SendWindowList(list.bytes, list.Length());
}

// Sends two descriptors per side, colour then lineart, so the device has settings ready for either
// outcome of its detection.
uint32_t QorDevCtlQxzavrin::SetAutoColorDetectWindow(QX_WINDOW_INFO* front, QX_WINDOW_INFO* back) {
    QxTraceScope trace("SetAutoColorDetectWindow");
    if (!front && !back) {
        WriteLog(LOG_ERROR, "SetAutoColorDetectWindow", "QX_ERR_CTL_ILLEGAL_PARAM");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    WindowList list;
    // Changes the caller's window in place between the two descriptors. Afterwards it is left at
    // composition 0 and 1 bit, and since DoSetWindowInfo passes m_WindowInfo, that member no
    // longer shows the composition chosen from the scan mode. In duplex both pointers name the
    // same window, which works because each pair sets both fields again before use.
    auto addPair = [&](QX_WINDOW_INFO* window, uint8_t colourId, uint8_t lineartId) {
        window->ucComposition = 5;
        window->usBitsPerPixel = 8;
        MakeWindowDescriptor(list.Next(colourId), window);
        window->ucComposition = 0;
        window->usBitsPerPixel = 1;
        MakeWindowDescriptor(list.Next(lineartId), window);
    };
    if (front) addPair(front, QX_WINDOW_FRONT, QX_WINDOW_FRONT_LINEART);
    if (back) addPair(back, QX_WINDOW_BACK, QX_WINDOW_BACK_LINEART);
    return SendWindowList(list.bytes, list.Length());
}
