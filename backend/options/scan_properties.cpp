/*
 * Converts the option values in g_OptSelected into the record g_PropInfo and works out from it the
 * frame geometry that a front-end is told. GetSelectedInfo runs the two steps in order:
 * FillProperties writes the record, then FrontGeometry reads that record and the device type, not
 * the options. GetParameters reads what the last run left behind, so a changed option shows there
 * only after GetSelectedInfo has run again. When g_pOptionDevice holds a page waiting to be
 * served, that page's geometry takes the place of the estimate. The results live in globals, and
 * nothing here locks them.
 */
#include "scan_properties.h"

#include <algorithm>
#include <cstring>

#include "backend_flags.h"
#include "device_group.h"
#include "device_table.h"
#include "dravo_log.h"
#include "option_device.h"
#include "option_model.h"

// FillProperties updates this record in place and does not rebuild it, so a field it does not
// assign, such as szRevision, keeps its value across refreshes.
QOR_PROP_INFO g_PropInfo;
QX_IMAGEDATA_PARAMETERS g_ImgDataInfo[2];
QX_IMAGEDATA_PARAMETERS g_BaseImgDataInfo[2];

namespace {

// Division by a double keeps the fraction; the cut to whole units happens later, in FrontGeometry.
// 210 mm is 13762560 in SANE fixed point and gives about 9922.54 units.
double Length(SANE_Word fixedMm) { return fixedMm / QOR_LENGTH_UNIT; }

// Amounts in the length units of the record, added to the page size for an overscan and then
// limited. The width has one limit, while the height limit depends on the resolution.
struct OverscanRule {
    int32_t widthAdd;
    int32_t widthMax;
    int32_t heightAdd;
    // Indexed by the result of Band, so it needs exactly four entries. In the tables below the
    // limit falls as the resolution rises.
    int32_t heightCap[4];  // by resolution band
};


// The overscan rule of the device's family, or null for none.
const OverscanRule* FindOverscanRule(int32_t t) {
    // The rules are static because the caller gets a pointer to one of them, which must stay valid
    // after the return. A heightAdd of 0 leaves the height as it is, but heightCap still applies
    // to it.
    static const OverscanRule kZavrin5 = {1504, 10624, 1504, {266400, 260400, 194400, 129960}};
    static const OverscanRule kTolvek = {1504, 14720, 0, {266400, 260400, 194400, 129960}};
    static const OverscanRule kOstrel = {1504, 10624, 0, {266400, 260400, 194400, 129960}};
    static const OverscanRule kGorvane = {1504, 14720, 0, {266400, 260400, 194400, 129960}};
    static const OverscanRule kBrandor = {624, 10448, 624, {264624, 258624, 192624, 128184}};
    static const OverscanRule kNurvio = {624, 10368, 0, {264624, 258624, 192624, 128184}};
    static const OverscanRule kFendri = {1504, 15000, 0, {266400, 151504, 43776, 24768}};
    static const OverscanRule kZavrin6 = {1504, 10624, 0, {301920, 260400, 194400, 129960}};
    static const OverscanRule kPellax = {1504, 14688, 0, {301920, 260400, 194400, 43776}};
    static const OverscanRule kPellaxL = {2272, 14688, 2272, {266400, 151504, 129960, 43776}};
    WendlDeviceGroup g;
    // The tests run from top to bottom and the first match wins, so the order matters if a type
    // could belong to two groups.
    if (g.IsZavrin5(t) || g.IsZavrin5E(t)) return &kZavrin5;
    if (g.IsTolvekME3(t)) return &kTolvek;
    if (g.IsOstrel(t)) return &kOstrel;
    if (g.IsGorvane(t)) return &kGorvane;
    if (g.IsBrandor3(t)) return &kBrandor;
    if (g.IsNurvio(t)) return &kNurvio;
    if (g.IsFendri(t)) return &kFendri;
    if (g.IsZavrin6(t)) return &kZavrin6;
    // Shares the rule of IsBrandor3, so a change to kBrandor affects both groups.
    if (g.IsBrandor4(t)) return &kBrandor;
    if (g.IsPellax(t)) return &kPellax;
    if (g.IsPellaxL(t) || g.IsPellaxLEH(t)) return &kPellaxL;
    // With no rule, FrontGeometry neither enlarges nor limits the overscan size.
    return nullptr;
}

// Upper bounds are inclusive: 300 dpi is band 1 and 301 dpi is band 2. The result stays within 0
// to 3, the valid indexes of heightCap.
int Band(int resolution) {
    if (resolution <= 200) return 0;
    if (resolution <= 300) return 1;
    if (resolution <= 400) return 2;
    return 3;
}

// Maps the option's id, not a number of minutes, to minutes: id 3 gives 240. An id outside 0 to 4
// gives 0, which differs from the 65535 of id 0.
uint16_t PowerOffMinutes(SANE_Int id) {
    switch (id) {
    case 0: return 65535;
    case 1: return 60;
    case 2: return 120;
    case 3: return 240;
    case 4: return 480;
    default: return 0;
    }
}

// The order of the assignments matters, because later fields are derived from earlier ones: the
// threshold and JPEG transfer need HW_PROCESSING, sRGB needs the scan mode and colour detection,
// and edge repair needs the paper size and background. The narrowing casts check no range, so the
// options must already hold values that fit.
void FillProperties() {
    const SANE_Int* o = g_OptSelected;
    QOR_PROP_INFO& p = g_PropInfo;
    const int t = g_iDevType;
    const bool flatbed = o[OPTION_SOURCE] == QOR_SOURCE_FLATBED;
    if (!g_bImageLibraryLoaded) p.HW_PROCESSING = 1;

    p.ucSource = static_cast<uint8_t>(o[OPTION_SOURCE]);
    p.SCAN_RES_X = static_cast<uint16_t>(o[OPTION_RESOLUTION]);
    p.SCAN_RES_Y = static_cast<uint16_t>(o[OPTION_RESOLUTION]);
    // True for croppings 0 and 2. Overscan (3) is left out, so with automatic size on it keeps the
    // chosen paper id instead of 15.
    const bool oldOrAuto = o[OPTION_QOR_CROPPING] == 0 || o[OPTION_QOR_CROPPING] == 2;
    // Without automatic size the flatbed stores 0, whatever paper is chosen. FrontGeometry takes 0
    // in an overscan as the sign to use the page width and length.
    if (!o[OPTION_PAGE_AUTO])
        p.iPaperSize = flatbed ? 0 : o[OPTION_PAPER_SIZE];
    else
        p.iPaperSize = oldOrAuto ? 15 : o[OPTION_PAPER_SIZE];
    p.dTopLeftX = Length(o[OPTION_TL_X]);
    p.dTopLeftY = Length(o[OPTION_TL_Y]);
    p.dBottomRightX = Length(o[OPTION_BR_X]);
    p.dBottomRightY = Length(o[OPTION_BR_Y]);
    // Once simple-scan has set a page size itself, g_bIsAutomatic is 0 and that page size replaces
    // the bottom right corner. The flatbed keeps its scan area.
    if (g_bIsSimpleScan && !g_bIsAutomatic && !flatbed) {
        p.dBottomRightX = Length(o[OPTION_PAGE_WIDTH]);
        p.dBottomRightY = Length(o[OPTION_PAGE_HEIGHT]);
    }
    p.CUST_PAGE_WIDTH = Length(o[OPTION_PAGE_WIDTH]);
    p.CUST_PAGE_LENGTH = Length(o[OPTION_PAGE_HEIGHT]);
    p.ucScanMode = static_cast<uint8_t>(o[OPTION_MODE]);
    // The value also tells who is there to use it: 1 without the image library, 2 with it, 0 when
    // detection is off.
    p.ucHwColorDetect = o[OPTION_HW_COLOR_DETECT] ? (g_bImageLibraryLoaded ? 2 : 1) : 0;
    p.ucThreshold = static_cast<uint8_t>(o[OPTION_THRESHOLD]);
    // A threshold of 0 is raised to 1 when the scanner does the processing, so 0 is not stored in
    // that case.
    if (p.HW_PROCESSING && p.ucThreshold == 0) p.ucThreshold = 1;
    p.ucDropoutColor = static_cast<uint8_t>(o[OPTION_DROP_OUT]);
    p.ucCleanupSharpness = static_cast<uint8_t>(o[OPTION_CLEANUP_SHARPNESS]);
    p.sBrightness = static_cast<int16_t>(o[OPTION_BRIGHTNESS]);
    p.sContrast = static_cast<int16_t>(o[OPTION_CONTRAST]);
    p.ucShadow = static_cast<uint8_t>(o[OPTION_SHADOW]);
    p.ucHighlight = static_cast<uint8_t>(o[OPTION_HIGHLIGHT]);
    // Adding 0.5 rounds to the nearest thousandth. The fixed value 104857 gives 1599.99, which is
    // stored as 1600; plain truncation would give 1599.
    p.usGamma = static_cast<uint16_t>(o[OPTION_GAMMA] * 1000.0 / 65536.0 + 0.5);
    p.ucRIF = static_cast<uint8_t>(o[OPTION_RIF]);
    p.ucJpegTransfer = static_cast<uint8_t>(o[OPTION_JPEG]);
    // When the scanner processes the image, lineart and colour detection switch JPEG transfer off.
    // FrontGeometry reads the corrected value when it decides on the lineart width.
    if (p.HW_PROCESSING && (p.ucScanMode == 0 || p.ucHwColorDetect)) p.ucJpegTransfer = 0;
    p.ucJpegType = static_cast<uint8_t>(o[OPTION_JPEG_TYPE]);
    p.ucJpegQuality = static_cast<uint8_t>(o[OPTION_JPEG_QUALITY]);
    p.ucMultifeedDetection = static_cast<uint8_t>(o[OPTION_DF_ACTION]);
    p.ucMfOverlapping = static_cast<uint8_t>(o[OPTION_MF_OVERLAPPING]);
    p.ucMfLength = static_cast<uint8_t>(o[OPTION_MF_LENGTH]);
    // The flatbed and overscan force black without touching the stored option, so the user's
    // choice counts again once neither applies.
    p.ucBackground = (flatbed || o[OPTION_QOR_CROPPING] == 3)
                         ? static_cast<uint8_t>(QOR_BGCOLOR_BLACK)
                         : static_cast<uint8_t>(o[OPTION_BGCOLOR]);
    p.usPowerOffMinutes = PowerOffMinutes(o[OPTION_POWER_OFF]);
    p.ucPrepick = static_cast<uint8_t>(o[OPTION_PREPICK]);
    // Takes the low byte and rounds it down to a multiple of 5, so 37 becomes 35. 255 is itself a
    // multiple of 5 and so survives as the value for no sleep timer.
    const uint8_t sleepLow = static_cast<uint8_t>(o[OPTION_SLEEPTIMER] & 0xFF);
    p.ucSleepMinutes = static_cast<uint8_t>(sleepLow / 5 * 5);
    p.ucAutofeed = static_cast<uint8_t>(o[OPTION_AUTOFEED]);
    p.ucPaperProtection = flatbed ? 0 : static_cast<uint8_t>(o[OPTION_PAPER_PROTECTION]);
    // Stapled detection reaches the record for types 85 to 87 and skew correction for 85 and 86
    // only; elsewhere and on the flatbed both are 0, whatever the options hold.
    p.ucStapledDetection = (!flatbed && t >= 85 && t <= 87)
                               ? static_cast<uint8_t>(o[OPTION_STAPLED_DOCUMENTS_DETECTION])
                               : 0;
    p.ucSkewCorrection = (!flatbed && (t == 85 || t == 86))
                             ? static_cast<uint8_t>(o[OPTION_AUTOMATIC_SKEW_CORRECTION])
                             : 0;
    p.usCroppingMargin = static_cast<uint16_t>(o[OPTION_CROPPING_MARGIN]);
    p.ucPageAutoPriority = static_cast<uint8_t>(o[OPTION_PAGE_AUTO_PRIORITY]);
    if (flatbed && g_bImageLibraryLoaded) p.ucPageAutoPriority = 1;
    // Raises only a 0, so another priority stays as chosen on these device types.
    if (p.ucPageAutoPriority == 0 &&
        ((t >= 34 && t <= 43) || (t >= 52 && t <= 62) || t == 1001))
        p.ucPageAutoPriority = 1;
    p.ucCropping = static_cast<uint8_t>(o[OPTION_QOR_CROPPING]);
    // On the flatbed, edge repair needs automatic paper size and nothing else; the feeder has
    // further conditions.
    if (flatbed) {
        p.ucEdgeRepair = p.iPaperSize == 15 ? static_cast<uint8_t>(o[OPTION_EDGE_REPAIR]) : 0;
    } else {
        // Reads the option and not p.ucPageAutoPriority, so a priority raised to 1 above does not
        // by itself turn edge repair on. The background test uses the record, where a forced black
        // counts.
        const bool inEffect = oldOrAuto && p.iPaperSize == 15 &&
                              o[OPTION_PAGE_AUTO_PRIORITY] == 1 && p.ucBackground != 0;
        p.ucEdgeRepair = inEffect ? static_cast<uint8_t>(o[OPTION_EDGE_REPAIR]) : 0;
    }
    // Must follow both branches above, because merging overrides either result.
    if (o[OPTION_FRONT_BACK_MERGING]) p.ucEdgeRepair = 0;
    p.ucImageIndexTab = static_cast<uint8_t>(o[OPTION_IMAGE_INDEX_TAB]);
    p.ucBlankPageSkip = static_cast<uint8_t>(o[OPTION_BLANK_PAGE_SKIP]);
    // Shifts the option so that its middle value 3 becomes 0; 1 becomes -2 and 5 becomes 2.
    p.cBlankPageSensitivity = static_cast<int8_t>(o[OPTION_BLANK_PAGE_SENSITIVITY] - 3);
    p.ucBlackDotsRatio = static_cast<uint8_t>(o[OPTION_BLANK_PAGE_BLACK_DOTS]);
    p.ucWhiteDotsRatio = static_cast<uint8_t>(o[OPTION_BLANK_PAGE_WHITE_DOTS]);
    p.ucSRGB = (p.ucScanMode >= 3 || p.ucHwColorDetect) ? static_cast<uint8_t>(o[OPTION_SRGB]) : 0;
    p.ucBwMode = static_cast<uint8_t>(o[OPTION_BW_MODE]);
    p.ucSqvrVariance = static_cast<uint8_t>(o[OPTION_BW_SQVR_VARIANCE]);
    p.cIqvrSensitivity = static_cast<int8_t>(o[OPTION_BW_IQVR_SENSITIVITY]);
    p.cIqvrBackgroundThreshold = static_cast<int8_t>(o[OPTION_BW_IQVR_BACKGROUND]);
    p.ucEdgeFillerColor = static_cast<uint8_t>(o[OPTION_EDGEFILLER_COLOR]);
    p.dEdgeFillerTop = Length(o[OPTION_EDGEFILLER_TOP]);
    p.dEdgeFillerBottom = Length(o[OPTION_EDGEFILLER_BOTTOM]);
    p.dEdgeFillerLeft = Length(o[OPTION_EDGEFILLER_LEFT]);
    p.dEdgeFillerRight = Length(o[OPTION_EDGEFILLER_RIGHT]);
    p.usRotation = static_cast<uint16_t>(o[OPTION_ROTATION]);
    p.ucImprinter = static_cast<uint8_t>(o[OPTION_IMPRINTER]);
    p.dImprinterOffset = o[OPTION_IMPRINTER_OFFSET];
    // At most 250 characters are copied and the rest of the field is zeroed, so the text is
    // terminated and nothing of a longer earlier text remains behind it.
    const std::size_t len = strnlen(g_szEndorsorStr, sizeof p.szImprinterString - 1);
    std::memcpy(p.szImprinterString, g_szEndorsorStr, len);
    std::memset(p.szImprinterString + len, 0, sizeof p.szImprinterString - len);
    p.ulInitialCounter = static_cast<uint32_t>(o[OPTION_IMPRINTER_COUNTER]);
    p.cCounterStep = static_cast<int8_t>(o[OPTION_IMPRINTER_STEP]);
    p.ucFontType = static_cast<uint8_t>(o[OPTION_IMPRINTER_FONT]);
    p.ucFontDirection = static_cast<uint8_t>(o[OPTION_IMPRINTER_DIR]);
    p.ucToneAdjustment = static_cast<uint8_t>(o[OPTION_TONE_ADJUSTMENT]);
    p.ucColorCleanup = static_cast<uint8_t>(o[OPTION_COLOR_CLEANUP]);
    p.sColorCleanupCleanness = static_cast<int16_t>(o[OPTION_COLOR_CLEANUP_CLEANNESS]);
    p.ucSplitImage = static_cast<uint8_t>(o[OPTION_SPLIT_IMAGE]);
    p.ucFrontBackMerging = static_cast<uint8_t>(o[OPTION_FRONT_BACK_MERGING]);
    p.ucBackSideLocation = static_cast<uint8_t>(o[OPTION_BACK_SIDE_LOCATION]);
    p.ucBackSideRotation = static_cast<uint8_t>(o[OPTION_BACK_SIDE_ROTATION]);
    p.ucHolePunchRemoval = static_cast<uint8_t>(o[OPTION_HOLE_PUNCH_REMOVE]);
    p.ucHolePunchFillColor = static_cast<uint8_t>(o[OPTION_HOLE_PUNCH_REMOVE_FILLCOLOR]);
    p.ucHolePunchMode = (t == 33 || t == 44 || t == 51 || t == 1005)
                            ? 0
                            : static_cast<uint8_t>(o[OPTION_HOLE_PUNCH_REMOVE_MODE]);
    p.ucMultiImageOutputList = static_cast<uint8_t>(o[OPTION_MULTI_IMAGE_OUTPUT_LIST]);
}

// Estimates one frame from the record: size in length units, overscan if chosen, then pixels,
// lines and bytes for the scan mode. FillProperties must have run first.
QX_IMAGEDATA_PARAMETERS FrontGeometry() {
    const QOR_PROP_INFO& p = g_PropInfo;
    // The corners are subtracted before the fraction is cut, so only one cut affects each size.
    int32_t width = static_cast<int32_t>(p.dBottomRightX - p.dTopLeftX);
    int32_t height = static_cast<int32_t>(p.dBottomRightY - p.dTopLeftY);
    // For A4 at 200 dpi under kZavrin5, the width 9922 + 1504 = 11426 is cut to 10624 and gives
    // 1770 pixels. The height 14033 + 1504 = 15537 stays under 266400 and gives 2589 lines.
    if (p.ucCropping == 3) {
        if (p.iPaperSize == 0) {
            width = static_cast<int32_t>(p.CUST_PAGE_WIDTH);
            height = static_cast<int32_t>(p.CUST_PAGE_LENGTH);
        }
        if (const OverscanRule* rule = FindOverscanRule(g_iDevType)) {
            width = std::min(width + rule->widthAdd, rule->widthMax);
            height = std::min(height + rule->heightAdd, rule->heightCap[Band(p.SCAN_RES_X)]);
        }
    }
    QX_IMAGEDATA_PARAMETERS g{};
    // Multiplying before dividing keeps the precision, since 200 / 1200 alone would be 0. The
    // product is 64 bits wide because a large resolution on a long page can pass the 32-bit range.
    int64_t pixels = int64_t{p.SCAN_RES_X} * width / 1200;
    const int64_t lines = int64_t{p.SCAN_RES_Y} * height / 1200;
    switch (p.ucScanMode) {
    case 3:
    case 4:
    case 5:
        g.iColor = 1;
        g.iBitsPerSample = 8;
        g.iBytesPerLine = static_cast<int32_t>(3 * pixels);
        break;
    case 2:
        g.iBitsPerSample = 8;
        g.iBytesPerLine = static_cast<int32_t>(pixels);
        break;
    default:
        // Uncompressed lineart processed by the scanner is reported in whole bytes of pixels: 1653
        // becomes 1656. The line stays at 207 bytes either way; only the reported width changes.
        if (!p.ucJpegTransfer && p.HW_PROCESSING) pixels = (pixels + 7) / 8 * 8;
        g.iBitsPerSample = 1;
        g.iBytesPerLine = static_cast<int32_t>((pixels + 7) / 8);
        break;
    }
    g.iPixelsPerLine = static_cast<int32_t>(pixels);
    g.iLines = static_cast<int32_t>(lines);
    g.iLastFrame = 1;
    return g;
}

}  // namespace

// Call this after options change. The back side gets the same geometry as the front, since one
// area and one resolution serve both.
void GetSelectedInfo() {
    FillProperties();
    g_ImgDataInfo[0] = FrontGeometry();
    g_ImgDataInfo[1] = g_ImgDataInfo[0];
    g_BaseImgDataInfo[0] = g_ImgDataInfo[0];
    g_BaseImgDataInfo[1] = g_ImgDataInfo[1];
}

SANE_Status GetParameters(SANE_Parameters* params) {
    if (params == nullptr) {
        WriteLog(LOG_ERROR, "GetParameters", "spParams == NULL");
        return SANE_STATUS_INVAL;
    }
    // In duplex the side follows g_bIsReadDoubleBack, so the answer can change between front and
    // back page without any option being set. A source outside 0 to 3 is refused.
    int side = 0;
    switch (g_PropInfo.ucSource) {
    case 0:
    case 1: side = 0; break;
    case 2: side = 1; break;
    case 3: side = g_bIsReadDoubleBack ? 1 : 0; break;
    default:
        WriteLog(LOG_ERROR, "GetParameters", "SANE_STATUS_INVAL");
        return SANE_STATUS_INVAL;
    }
    // A page waiting to be served is described as it is; before a page
    // waits, the options' estimate of it.
    const QX_IMAGEDATA_PARAMETERS* waiting = g_pOptionDevice ? g_pOptionDevice->WaitingFrameGeometry(side) : nullptr;
    const QX_IMAGEDATA_PARAMETERS* g = waiting ? waiting : &g_ImgDataInfo[side];
    // With automatic colour and no waiting page, the format, depth and last-frame flag come from
    // the detected geometry, while line size, width and height still come from the estimate in g.
    const QX_IMAGEDATA_PARAMETERS* kind = g;
    if (!waiting && g_PropInfo.ucScanMode == 4 && g_pOptionDevice) {
        if (const QX_IMAGEDATA_PARAMETERS* detected = g_pOptionDevice->DetectedGeometry(side)) kind = detected;
    }
    // Lineart is reported as a gray frame too; its depth of 1 tells it apart.
    params->format = kind->iColor ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    params->last_frame = kind->iLastFrame;
    params->depth = kind->iBitsPerSample;
    params->bytes_per_line = g->iBytesPerLine;
    params->pixels_per_line = g->iPixelsPerLine;
    params->lines = g->iLines;
    return SANE_STATUS_GOOD;
}
