/*
 * Fills the controller's window record from its property record and hands it to SetWindow, with
 * the differences between scanner families read from a FamilyWindow row. SendFamilyWindow runs the
 * steps in a fixed order: resolution and corner, refusal, area, remaining fields, sending. The
 * area comes from AutomaticSize for paper code 15 and from RequestedArea for the other codes that
 * are not refused. The steps pass their results on through m_PropInfo and m_WindowInfo;
 * AutomaticSize writes to both, so the chosen area also replaces the requested one in the
 * properties.
 */
#include "family_window.h"

#include "dravo_log.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_result_codes.h"

#include <algorithm>

using namespace window;

namespace {

constexpr int32_t kCustomPaper = 0;
// Also the highest code a refused set can hold, so it bounds the shift in Refused.
constexpr int32_t kAutoPaperSize = 15;
constexpr uint8_t kCroppingOld = 0;
constexpr uint8_t kCroppingOverscan = 3;
constexpr uint8_t kJpeg444 = 129;
constexpr uint8_t kJpeg422 = 130;
constexpr uint8_t kJpeg411 = 131;
constexpr uint32_t kLengthBlockLines = 8;

// The upper bounds are inclusive: 300 dpi is band 1, 301 dpi is band 2. The result indexes the
// four-entry length tables, so a further band would need a further entry in each of them.
int ResolutionBand(uint16_t dpi) {
    if (dpi <= 200) return 0;
    if (dpi <= 300) return 1;
    if (dpi <= 400) return 2;
    return 3;
}

// Codes outside 0 to 15 have no bit in the set; returning early for them also keeps the shift
// valid. With kLargePapers the set is 2 + 32 + 256 + 512 = 802, so code 8 (256) is refused and
// code 4 (16) is not.
bool Refused(const FamilyWindow& family, const QOR_PROP_INFO& p) {
    if (p.iPaperSize < 0 || p.iPaperSize > kAutoPaperSize) return false;
    if (family.refusedPaperCodes & (1u << p.iPaperSize)) return true;
    return family.refuseAutoSizeWithOverscan && p.iPaperSize == kAutoPaperSize && p.ucCropping == kCroppingOverscan;
}

// ScanModeFlag reads the controller's own state, while the other conditions read the properties.
// Never leaves the length to the later rules of AutomaticSize.
bool FirstRuleHolds(Condition when, const QorDevCtlQxzavrin& ctl) {
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    switch (when) {
        case Condition::Never: return false;
        case Condition::Flatbed: return p.ucSource == QX_SOURCE_FLATBED;
        case Condition::CroppingOld: return p.ucCropping == kCroppingOld;
        case Condition::ScanModeFlag: return ctl.m_bScanMode != 0;
    }
    return false;
}

// Page-auto width and length; the area becomes 0, 0 to that size and the
// window carries it neither aligned nor clamped.
void AutomaticSize(QorDevCtlQxzavrin& ctl, const AutoSize& rules) {
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    const bool colourDetect = p.ucHwColorDetect == 1;
    const bool highResolution = p.SCAN_RES_X > 300;
    double width = rules.width;
    double length = rules.bandLength[ResolutionBand(p.SCAN_RES_X)];
    // The first rule that applies wins, so the order of the branches is their priority; if none
    // applies, the band length stands. With kStandardMergeLength, merging takes about 42309 units
    // at 300 dpi but about 21906 at 301 dpi.
    if (FirstRuleHolds(rules.first.when, ctl)) {
        if (rules.first.width != 0) width = rules.first.width;
        length = rules.first.length;
    } else if (rules.colourDetect == ColourDetectLength::BeforeMerge && colourDetect) {
        length = rules.colourDetectLength;
    } else if (rules.mergeLength && p.ucFrontBackMerging) {
        length = rules.mergeLength[highResolution ? 1 : 0];
    } else if (rules.colourDetect == ColourDetectLength::AfterMergeKeepArea && colourDetect) {
        // Must be read before the area is overwritten below. The same value is then written back,
        // so this rule leaves the bottom edge as it was.
        length = p.dBottomRightY;
    }
    p.dTopLeftX = 0.0;
    p.dTopLeftY = 0.0;
    p.dBottomRightX = width;
    p.dBottomRightY = length;

    QX_WINDOW_INFO& w = ctl.m_WindowInfo;
    w.ulULX = w.ulULY = 0;
    // The record gets whole units while the properties keep the fraction: a band length of
    // 265538.007 is sent as 265538.
    w.ulWidth = w.ulPageWidth = WindowLength(width);
    w.ulLength = w.ulPageLength = WindowLength(length);
}

// 0 stands for an unknown type and makes RequestedArea leave the widths unaligned.
uint32_t JpegBlockPixels(uint8_t jpegType) {
    switch (jpegType) {
        case kJpeg444: return 8;
        case kJpeg422: return 16;
        case kJpeg411: return 32;
        default: return 0;
    }
}

// The requested area, the overscan margin, the JPEG alignment and the
// overscan clamp. False for a reversed area.
bool RequestedArea(QorDevCtlQxzavrin& ctl, const FamilyWindow& family) {
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    QX_WINDOW_INFO& w = ctl.m_WindowInfo;
    const double width = p.dBottomRightX - p.dTopLeftX;
    const double length = p.dBottomRightY - p.dTopLeftY;
    // This has to come before the conversion, because WindowLength turns a negative size into 0
    // and would hide a reversed area. An area of zero size passes.
    if (width < 0 || length < 0) return false;
    w.ulLength = WindowLength(length);
    w.ulPageLength = WindowLength(p.CUST_PAGE_LENGTH);
    w.ulWidth = WindowLength(width);
    w.ulPageWidth = WindowLength(p.CUST_PAGE_WIDTH);
    const bool overscan = p.ucCropping == kCroppingOverscan;
    // The scan area becomes the whole custom page from the origin, replacing the corner that
    // SendFamilyWindow stored. Without this the width and length would stay those of the requested
    // area.
    if (p.iPaperSize == kCustomPaper && (overscan || family.customPaperTakesPage)) {
        w.ulULX = w.ulULY = 0;
        w.ulWidth = w.ulPageWidth;
        w.ulLength = w.ulPageLength;
    }
    // The margin is added before alignment and clamping, so both work on the enlarged size. Area
    // and page grow by the same amount.
    if (overscan) {
        w.ulWidth += family.overscanMargin;
        w.ulPageWidth += family.overscanMargin;
        w.ulLength += family.overscanMargin;
        w.ulPageLength += family.overscanMargin;
    }
    if (p.ucJpegTransfer) {
        if (const uint32_t block = JpegBlockPixels(p.ucJpegType)) {
            w.ulWidth = AlignToBlocks(w.ulWidth, p.SCAN_RES_X, block);
            w.ulPageWidth = AlignToBlocks(w.ulPageWidth, p.SCAN_RES_X, block);
        }
    }
    // Lengths use blocks of 8 lines whatever the JPEG type, so they are aligned even when the type
    // is unknown and the widths are not.
    if (p.ucJpegTransfer || (overscan && family.alignRawOverscanLength)) {
        w.ulLength = AlignToBlocks(w.ulLength, p.SCAN_RES_Y, kLengthBlockLines);
        w.ulPageLength = AlignToBlocks(w.ulPageLength, p.SCAN_RES_Y, kLengthBlockLines);
    }
    // Clamping comes last so that neither the margin nor the rounding can push a size past the
    // family's limits. A width of 10200 with a margin of 624 gives 10824 and is cut to 10448 where
    // that is the maximum.
    if (overscan) {
        const uint32_t maxLength = family.maxLength[ResolutionBand(p.SCAN_RES_X)];
        w.ulWidth = std::min(w.ulWidth, family.maxWidth);
        w.ulPageWidth = std::min(w.ulPageWidth, family.maxWidth);
        w.ulLength = std::min(w.ulLength, maxLength);
        w.ulPageLength = std::min(w.ulPageLength, maxLength);
    }
    return true;
}

// The composition and bits per pixel the scanner makes when it processes
// the image itself; a mode it cannot make gets the colour window.
void CompositionByMode(uint8_t mode, QX_WINDOW_INFO& w) {
    switch (mode) {
        case QX_SCAN_MODE_LINEART: w.ucComposition = 0; w.usBitsPerPixel = 1; break;
        case QX_SCAN_MODE_HALFTONE: w.ucComposition = 1; w.usBitsPerPixel = 1; break;
        case QX_SCAN_MODE_GRAY: w.ucComposition = 2; w.usBitsPerPixel = 8; break;
        default: w.ucComposition = 5; w.usBitsPerPixel = 8; break;
    }
}

void RemainingFields(const FamilyWindow& family, const QOR_PROP_INFO& p, QX_WINDOW_INFO& w) {
    w.usThreshold = p.ucThreshold;
    const bool byMode =
        p.HW_PROCESSING != 0 &&
        (family.composition == Composition::ByModeWithScannerProcessing ||
         (family.composition == Composition::ByModeUnlessColourDetect && p.ucHwColorDetect != 1));
    // The scan mode counts only when HW_PROCESSING is set; otherwise even a line-art scan is sent
    // as composition 5 with 8 bits, whatever the family's rule.
    if (byMode) {
        CompositionByMode(p.ucScanMode, w);
    } else {
        w.ucComposition = 5;
        w.usBitsPerPixel = 8;
    }
    w.usPattern1 = 2;
    w.usPattern2 = 0;
    w.ucJpegType = p.ucJpegTransfer ? p.ucJpegType : 0;
    w.ucJpegQuality = p.ucJpegTransfer ? p.ucJpegQuality : 0;
    // At most one of the two emphasis fields gets the sharpness: line art the first, colour the
    // second. Grey and the other modes get 0 in both.
    w.ucEmphasisBW = p.ucScanMode == QX_SCAN_MODE_LINEART ? p.ucCleanupSharpness : 0;
    w.ucEmphasisColor = p.ucScanMode == QX_SCAN_MODE_COLOR ? p.ucCleanupSharpness : 0;
    w.bDescFlag = p.ucBwMode == 1;
    w.ucVariance = p.ucSqvrVariance;
}

struct SideTexts {
    const char* front;
    const char* back;
    const char* both;
};
constexpr SideTexts kTextsA = {"SetWindow(&m_WindowInfo, NULL)) != VDL_OK", "SetWindow(NULL, &m_WindowInfo)) != VDL_OK",
                               "SetWindow(&m_WindowInfo, &m_WindowInfo)) != VDL_OK"};
constexpr SideTexts kTextsB = {"SetWindow( &m_WindowInfo , &NULL)) != VDL_OK",
                               "SetWindow( &NULL , &m_WindowInfo)) != VDL_OK",
                               "SetWindow( &m_WindowInfo , &m_WindowInfo)) != VDL_OK"};

// Sends the record for the sides the source asks; a source the family
// does not send is no failure.
uint32_t SendWindows(QorDevCtlQxzavrin& ctl, const FamilyWindow& family) {
    // Both sides point to the same record, so a duplex scan has identical windows front and back.
    // A side left null is one the source does not use.
    QX_WINDOW_INFO* const w = &ctl.m_WindowInfo;
    const SideTexts& texts = family.texts == Texts::A ? kTextsA : kTextsB;
    QX_WINDOW_INFO* front = nullptr;
    QX_WINDOW_INFO* back = nullptr;
    const char* failure = nullptr;
    switch (ctl.m_PropInfo.ucSource) {
        case QX_SOURCE_FLATBED:
            if (family.sides == Sides::FeederOnly) return QX_OK;
            front = w;
            failure = texts.front;
            break;
        case QX_SOURCE_ADF_FRONT:
            front = w;
            failure = texts.front;
            break;
        case QX_SOURCE_ADF_BACK:
            if (family.sides == Sides::FrontOnly) return QX_OK;
            back = w;
            failure = texts.back;
            break;
        case QX_SOURCE_ADF_DUPLEX:
            if (family.sides == Sides::FrontOnly) return QX_OK;
            front = back = w;
            failure = texts.both;
            break;
        default: return QX_OK;
    }
    // Each path that gets here has set a side and its failure text, so the log call below has a
    // text to write.
    const uint32_t error = ctl.SetWindow(front, back);
    if (error != QX_OK) WriteLog(LOG_ERROR, family.function, failure);
    return error;
}

}  // namespace

uint32_t WindowLength(double value) {
    // Written as a negated comparison so that NaN, for which each comparison is false, also gives
    // 0. The upper test is needed because converting a double outside the range of uint32_t is
    // undefined.
    if (!(value > 0)) return 0;
    if (value >= 4294967296.0) return 0xFFFFFFFF;
    return static_cast<uint32_t>(value);
}

uint32_t SendFamilyWindow(QorDevCtlQxzavrin& ctl, const FamilyWindow& family) {
    WriteLog(LOG_TRACE, family.function, "start");
    QOR_PROP_INFO& p = ctl.m_PropInfo;
    QX_WINDOW_INFO& w = ctl.m_WindowInfo;
    w.usXRes = p.SCAN_RES_X;
    w.usYRes = p.SCAN_RES_Y;
    w.ulULX = WindowLength(p.dTopLeftX);
    w.ulULY = WindowLength(p.dTopLeftY);
    // Refusal is decided before AutomaticSize runs, so a refused page keeps its area properties.
    // The resolution and corner of the record have already changed by then.
    if (Refused(family, p)) return QX_ERR_CTL_ILLEGAL_PARAM;
    if (p.iPaperSize == kAutoPaperSize) {
        AutomaticSize(ctl, family.autoSize);
    } else if (!RequestedArea(ctl, family)) {
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    RemainingFields(family, p, w);
    // The end trace is written only on success, which includes a source the family sends no window
    // for.
    const uint32_t error = SendWindows(ctl, family);
    if (error != QX_OK) return error;
    WriteLog(LOG_TRACE, family.function, "end");
    return QX_OK;
}
