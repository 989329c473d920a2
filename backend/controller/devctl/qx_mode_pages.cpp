// The mode pages that configure the generic models before a batch.
#include "qor_devctl_qxzavrin.h"

#include "dravo_log.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"

namespace {

// Device types whose double-feed page carries the paper-protection bits.
bool HasPaperProtection(int32_t devType) { return devType == 3 || (devType >= 7 && devType <= 21); }

// Codes 2 to 5 each have their own byte. Code 1, the lowest that DoCheckPropList accepts, falls to
// the default and gives 0x00.
uint8_t DropoutColorByte(uint8_t color) {
    switch (color) {
    case 2: return 0x99;
    case 3: return 0x88;
    case 4: return 0xBB;
    case 5: return 0xDD;
    default: return 0x00;
    }
}

}  // namespace

// Sends the pages one by one and returns at the first error, so after a failure the earlier pages
// have already gone out and the later ones have not. Each array starts with a page code and the
// count of bytes after these two: 0x06 in an 8-byte page, 0x08 in the 10-byte one. Bytes not
// listed are zeroed by the initialiser.
uint32_t QorDevCtlQxzavrin::DoScanModeSetting() {
    static const char* const kFunction = "DoScanModeSetting";
    QxTraceScope trace(kFunction);
    const QOR_PROP_INFO& p = m_PropInfo;
    // Callers assign to error inside the argument, so it still holds the code to return once this
    // has logged the text.
    auto failed = [](uint32_t error, const char* text) {
        if (error != QX_OK) WriteLog(LOG_ERROR, kFunction, text);
        return error != QX_OK;
    };
    uint32_t error;

    if (p.ucSource == QX_SOURCE_FLATBED) {
        if (failed(error = ScannerControl(true), "(ulError = ScannerControl(true)) != VDL_OK")) return error;
    } else {
        if (failed(error = ScannerControl(false), "(ulError = ScannerControl(false)) != VDL_OK")) return error;
    }

    if (HwColorDetectOn() &&
        failed(error = SetAutoColor(p.SCAN_RES_X, p.SCAN_RES_Y, p.ucSource), "(ulError = SetAutoColor()) != VDL_OK"))
        return error;
    // Sent in both states, so a batch without detection says so explicitly with 0xA0 instead of
    // keeping an earlier 0xF0.
    const char szModeAutoColorDetection[8] = {0x32, 0x06, static_cast<char>(HwColorDetectOn() ? 0xF0 : 0xA0)};
    if (failed(error = ModeSelect(szModeAutoColorDetection), "(ulError = ModeSelect(szModeAutoColorDetection)) != VDL_OK"))
        return error;

    char szModePageLength[8] = {0x3C, 0x06};
    // With automatic size the four bytes are 00 80 00 C0 when page-auto priority applies and 81 80
    // 80 00 otherwise; the flatbed takes the second set whatever the priority flag says. Other
    // paper sizes send the page with a zero payload.
    if (p.iPaperSize == QX_PAPER_SIZE_AUTO) {
        const bool priority = p.ucSource != QX_SOURCE_FLATBED && p.ucPageAutoPriority;
        const unsigned char bytes[4] = {static_cast<unsigned char>(priority ? 0x00 : 0x81), 0x80,
                                        static_cast<unsigned char>(priority ? 0x00 : 0x80),
                                        static_cast<unsigned char>(priority ? 0xC0 : 0x00)};
        for (int i = 0; i < 4; ++i) szModePageLength[2 + i] = static_cast<char>(bytes[i]);
    }
    if (failed(error = ModeSelect(szModePageLength), "(ulError = ModeSelect(szModePageLength)) != VDL_OK"))
        return error;

    // Note the sense: 0xC0 stands for detection value 0 and 0x80 for the rest. With detection 1,
    // overlapping and length all set, the byte is 0x80 | 0x10 | 0x08 = 0x98.
    uint8_t doubleFeed = p.ucMultifeedDetection == 0 ? 0xC0 : 0x80;
    if (p.ucMfOverlapping) doubleFeed |= 0x10;
    if (p.ucMfLength) doubleFeed |= 0x08;
    uint8_t protection = 0x00;
    if (HasPaperProtection(m_iDevType)) protection = p.ucPaperProtection == 1 ? 0xC0 : 0x80;
    const char szModeDoubleFeed[8] = {0x38, 0x06, static_cast<char>(doubleFeed), static_cast<char>(protection)};
    if (failed(error = ModeSelect(szModeDoubleFeed), "(ulError = ModeSelect(szModeDoubleFeed)) != VDL_OK"))
        return error;

    const char szModeDoubleSideForward[8] = {0x35, 0x06, 0x00, static_cast<char>(0x81)};
    if (failed(error = ModeSelect(szModeDoubleSideForward), "(ulError = ModeSelect(szModeDoubleSideForward)) != VDL_OK"))
        return error;

    const char szModeBaffardScan[8] = {0x3A, 0x06, static_cast<char>(p.ucAutofeed ? 0xC0 : 0x80)};
    if (failed(error = ModeSelect(szModeBaffardScan), "(ulError = ModeSelect(szModeBaffardScan)) != VDL_OK"))
        return error;

    if (ModelSupports(QX_OPT_BACKGROUND)) {
        // An explicit background of 1 wins over automatic size, which only decides between 0x84
        // and 0x80.
        const uint8_t background = p.ucBackground == 1 ? 0xB0 : p.iPaperSize == QX_PAPER_SIZE_AUTO ? 0x84 : 0x80;
        const char szModeBackGround[8] = {0x37, 0x06, static_cast<char>(background)};
        if (failed(error = ModeSelect(szModeBackGround), "(ulError = ModeSelect(szModeBackGround)) != VDL_OK"))
            return error;
    }

    // Colour scans skip this page unless detection is on, because detection also requests a
    // lineart window for each side.
    if (p.HW_PROCESSING && (p.ucScanMode != QX_SCAN_MODE_COLOR || HwColorDetectOn())) {
        const char szModeDropOutColor[10] = {0x39, 0x08, static_cast<char>(DropoutColorByte(p.ucDropoutColor))};
        if (failed(error = ModeSelect(szModeDropOutColor), "(ulError = ModeSelect(szModeDropOutColor)) != VDL_OK"))
            return error;
    }

    if (ModelSupports(QX_OPT_PREPICK)) {
        const char szModePrePick[8] = {0x33, 0x06, static_cast<char>(p.ucPrepick ? 0xC0 : 0x80)};
        if (failed(error = ModeSelect(szModePrePick), "(ulError = ModeSelect(szModePrePick)) != VDL_OK"))
            return error;
    }
    return QX_OK;
}
