// The generic models' limits on the scan properties, checked before anything
// is sent.
#include "qor_devctl_qxzavrin.h"

#include "dravo_log.h"
#include "wire/qx_property_codes.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"

namespace {

// 26 mm, the smallest scan area side, in 1/1200 inch.
constexpr double kMinAreaSide = 1228.5039653929343;
// The limits here are in 1/1200 inch as well: this one is about 8.5 inches.
constexpr double QX_MAX_PAPER_WIDTH = 10206.03893294881;
// About 14 inches, applied to device type 33 at every resolution.
constexpr double kMaxAdfLengthType33 = 16821.064167267483;
// About 125 inches up to 200 dpi; above that the next constant allows about 34 inches.
constexpr double kMaxAdfLengthLowDpi = 150019.3222782985;
constexpr double kMaxAdfLengthHighDpi = 40805.255948089405;

// One row of the check table. A code of 0 means the check passed, so the error codes must be
// non-zero; the name is only the text for the log.
struct Violation {
    uint32_t code;
    const char* name;
};

// Both ends are included, and the int parameters let signed and unsigned property fields share the
// helper: brightness -127 passes, -128 does not.
bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool IsTypeIn(int32_t type, std::initializer_list<int32_t> types) {
    for (int32_t t : types)
        if (t == type) return true;
    return false;
}

}  // namespace

// Reports one violation per call, the first in table order, and changes no properties.
uint32_t QorDevCtlQxzavrin::DoCheckPropList() {
    QxTraceScope trace("DoCheckPropList");
    const QOR_PROP_INFO& p = m_PropInfo;
    // Automatic size waives the frame and corner checks, since DoSetWindowInfo then writes its own
    // corners over the ones in the property block.
    const bool autoSize = p.iPaperSize == QX_PAPER_SIZE_AUTO;
    // The page width and length limits concern custom sizes fed through the ADF; a flatbed scan is
    // not measured against them.
    const bool customAdf = p.iPaperSize == QX_PAPER_SIZE_CUSTOM && p.ucSource != QX_SOURCE_FLATBED;
    // Both base frames need at least one pixel and one line, even when the chosen source scans a
    // single side.
    const bool frameEmpty = m_BaseFrameParam[0].iPixelsPerLine < 1 || m_BaseFrameParam[0].iLines < 1 ||
                            m_BaseFrameParam[1].iPixelsPerLine < 1 || m_BaseFrameParam[1].iLines < 1;
    // Only the horizontal resolution counts, with 200 itself on the low side, the same split that
    // DoSetWindowInfo uses for its automatic ADF length.
    const bool lowDpi = p.SCAN_RES_X <= 200;
    const bool deviceDoesImaging = p.HW_PROCESSING && (autoSize || HwColorDetectOn());
    // Masks out bits 0x60. Lineart accepts values that mask to 0, such as 0x20, and 0xA0 as an
    // explicit exception although it masks to 0x80. Colour accepts anything that masks to 0 or
    // 0x80, so a plain 0x80 passes in colour and fails in lineart.
    const int emphasisBits = p.ucCleanupSharpness & 0x9F;

    // Every row is evaluated while the array is built, before any result is looked at, so a
    // condition cannot rely on an earlier row having passed. Row order decides which code the
    // caller sees: SCAN_RES_X 40 with contrast 200 yields QX_ERR_CTL_RES_X. The two rows with
    // device type lists cap the resolution when the device does the imaging for automatic size or
    // colour detection: type 8 at 300 dpi fails its limit of 200, while type 7 at 300 dpi just
    // passes.
    const Violation checks[] = {
        {ModelSupports(QX_OPT_SOURCE) && p.ucSource > 3 ? QX_ERR_CTL_SCAN_FACE : 0, "QX_ERR_CTL_SCAN_FACE"},
        {p.ucScanMode > 3 ? QX_ERR_CTL_SCAN_MODO : 0, "QX_ERR_CTL_SCAN_MODO"},
        {!InRange(p.SCAN_RES_X, 50, 600) ? QX_ERR_CTL_RES_X : 0, "QX_ERR_CTL_RES_X"},
        {!InRange(p.SCAN_RES_Y, 50, 600) ? QX_ERR_CTL_RES_Y : 0, "QX_ERR_CTL_RES_Y"},
        {!autoSize && frameEmpty ? QX_ERR_CTL_PAPER_SIZE : 0, "QX_ERR_CTL_PAPER_SIZE"},
        {!autoSize && p.dBottomRightX - p.dTopLeftX < kMinAreaSide ? QX_ERR_CTL_PAPER_SIZE : 0, "26m check error"},
        {!autoSize && p.dBottomRightY - p.dTopLeftY < kMinAreaSide ? QX_ERR_CTL_PAPER_SIZE : 0, "26m check error"},
        {customAdf && p.CUST_PAGE_WIDTH > QX_MAX_PAPER_WIDTH ? QX_ERR_CTL_PAPER_SIZE : 0,
         "m_PropInfo.CUST_PAGE_WIDTH > (double) QX_MAX_PAPER_WIDTH"},
        {customAdf && m_iDevType == 33 && p.CUST_PAGE_LENGTH > kMaxAdfLengthType33 ? QX_ERR_CTL_PAPER_SIZE : 0,
         "m_PropInfo.CUST_PAGE_LENGTH > SANE_MM_TO_UNIT(QX_SCAN_ADF_HEIGHT_HIGH_DPI_MAX)"},
        {customAdf && m_iDevType != 33 && lowDpi && p.CUST_PAGE_LENGTH > kMaxAdfLengthLowDpi ? QX_ERR_CTL_PAPER_SIZE
                                                                                             : 0,
         "m_PropInfo.CUST_PAGE_LENGTH > SANE_MM_TO_UNIT(QX_SCAN_ADF_HEIGHT_LOW_DPI_MAX)"},
        {customAdf && m_iDevType != 33 && !lowDpi && p.CUST_PAGE_LENGTH > kMaxAdfLengthHighDpi
             ? QX_ERR_CTL_PAPER_SIZE
             : 0,
         "m_PropInfo.CUST_PAGE_LENGTH > SANE_MM_TO_UNIT(QX_SCAN_ADF_HEIGHT_HIGH_DPI_MAX)"},
        {!InRange(p.sBrightness, -127, 127) ? QX_ERR_CTL_BRIGHTNESS : 0, "QX_ERR_CTL_BRIGHTNESS"},
        {!InRange(p.sContrast, -127, 127) ? QX_ERR_CTL_CONTRAST : 0, "QX_ERR_CTL_CONTRAST"},
        {!InRange(p.ucJpegType, 0x81, 0x83) ? QX_ERR_CTL_JPEG_TYPE : 0, "QX_ERR_CTL_JPEG_TYPE"},
        {!InRange(p.ucJpegQuality, 1, 7) ? QX_ERR_CTL_JPEG_QUALITY : 0, "QX_ERR_CTL_JPEG_QUALITY"},
        {p.ucMultifeedDetection > 1 ? QX_ERR_CTL_DF : 0, "QX_ERR_CTL_DF"},
        {ModelSupports(QX_OPT_BACKGROUND) && p.ucBackground > 1 ? QX_ERR_CTL_BG_COLOR : 0, "QX_ERR_CTL_BG_COLOR"},
        {p.ucPaperProtection > 2 ? QX_ERR_CTL_PAPER_PROTECTION_MODE : 0, "QX_ERR_CTL_PAPER_PROTECTION_MODE"},
        {!InRange(p.ucDropoutColor, 1, 5) ? QX_ERR_CTL_DROPOUT_COLOR : 0, "QX_ERR_CTL_DROPOUT_COLOR"},
        {ModelSupports(QX_OPT_SLEEP) && !InRange(p.ucSleepMinutes, 5, 60) ? QX_ERR_CTL_SLEEP_TIMER : 0,
         "QX_ERR_CTL_SLEEP_TIMER"},
        {p.ucScanMode == QX_SCAN_MODE_LINEART && emphasisBits != 0 && p.ucCleanupSharpness != 0xA0
             ? QX_ERR_CTL_EMPHASIS
             : 0,
         "QX_ERR_CTL_EMPHASIS"},
        {p.ucScanMode == QX_SCAN_MODE_COLOR && emphasisBits != 0 && emphasisBits != 0x80 ? QX_ERR_CTL_EMPHASIS : 0,
         "QX_ERR_CTL_EMPHASIS1"},
        {autoSize && p.ucPageAutoPriority > 1 ? QX_ERR_CTL_PAGE_AUTO_PRIORITY : 0, "QX_ERR_CTL_PAGE_AUTO_PRIORITY"},
        {p.ucHolePunchMode > 2 ? QX_ERR_CTL_HOLE_PUNCH_REMOVE_MODE : 0, "QX_ERR_CTL_HOLE_PUNCH_REMOVE_MODE"},
        {!InRange(p.cBlankPageSensitivity, -2, 2) ? QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY : 0,
         "QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY"},
        {p.ucBlackDotsRatio > 3 ? QX_ERR_CTL_BLANK_PAGE_SKIP_BLACK_DOTS_RATIO : 0,
         "QX_ERR_CTL_BLANK_PAGE_SKIP_BLACK_DOTS_RATIO"},
        {p.ucWhiteDotsRatio > 3 ? QX_ERR_CTL_BLANK_PAGE_SKIP_WHITE_DOTS_RATIO : 0,
         "QX_ERR_CTL_BLANK_PAGE_SKIP_WHITE_DOTS_RATIO"},
        {p.ucSqvrVariance != 1 && p.ucSqvrVariance != 96 && p.ucSqvrVariance != 192 ? QX_ERR_CTL_BW_SQVR_VARIANCE : 0,
         "QX_ERR_CTL_BW_SQVR_VARIANCE"},
        {deviceDoesImaging && IsTypeIn(m_iDevType, {8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}) &&
                 p.SCAN_RES_X > 200
             ? QX_ERR_CTL_PAPER_SIZE
             : 0,
         "(m_iDevType == QX3794Q || m_iDevType == QX3094Q) && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_200"},
        {deviceDoesImaging && IsTypeIn(m_iDevType, {3, 7, 9, 11}) && p.SCAN_RES_X > 300 ? QX_ERR_CTL_PAPER_SIZE : 0,
         "(m_iDevType == QX3x14Q || m_iDevType == QX3x14) && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_300"},
        {p.ucShadow == 255 || p.ucShadow >= p.ucHighlight ? QX_ERR_CTL_SHADOW : 0, "QX_ERR_CTL_SHADOW"},
        {!InRange(p.usGamma, 100, 10000) ? QX_ERR_CTL_GAMMA : 0, "QX_ERR_CTL_GAMMA"},
    };
    // Stops at the first non-zero code, so later violations are neither logged nor returned.
    for (const Violation& v : checks) {
        if (v.code != 0) {
            WriteLog(LOG_ERROR, "DoCheckPropList", v.name);
            return v.code;
        }
    }
    return QX_OK;
}
