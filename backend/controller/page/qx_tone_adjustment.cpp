// The generic controller's tone steps: the tables sent to the device before
// a batch, and the per-page tables a worker builds for each page side.
#include "devctl/qor_devctl_qxzavrin.h"

#include "dravo_ini.h"
#include "dravo_log.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"

#include <cstring>

namespace {

// Builds 256-entry tone tables along two separate paths. DoSendLUTTable works from m_PropInfo,
// fills the member tables and sends them to the device. DoToneAdjustment handles one page side and
// writes only into the caller's QxPageTone: custom settings go straight to the curve, presets pass
// through I3ipIpunitProcess_ManualLUT, and automatic mode runs I3ipIpunitProcess_AutoLUT once per
// image. Presets and analysis put the shadow, highlight and gamma they settle on back into
// tone->prop before the curve is computed from them.
constexpr uint8_t kScanModeAutoColor = 4;
constexpr uint8_t kKindBlackAndWhite = 4;
constexpr uint8_t kToneAutomatic = 0;
constexpr uint8_t kToneNormal = 1;
constexpr uint8_t kToneSoft = 2;
constexpr uint8_t kToneSharp = 3;
constexpr uint8_t kToneBright = 4;
constexpr uint8_t kToneCustom = 5;
constexpr uint8_t kBwThresholdCurve = 1;
constexpr uint8_t kBwFixedThreshold = 2;
constexpr uint8_t kBwErrorDiffusion = 3;
// Device-table gamma, in thousandths like every other gamma of the backend.
constexpr long kDeviceGammaLineart = 1000;
constexpr long kDeviceGammaTone = 1600;

void FillIdentity(unsigned char* table) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
}

// The descriptor of one image for the tone analysis; false when its
// geometry gives no depth.
bool Describe(unsigned char* data, const QX_IMAGEDATA_PARAMETERS& g, uint16_t resolution, I3ipImageInfo* info) {
    *info = {};
    // Width and line size must be positive because the depth is a quotient of them; zero lines are
    // accepted and give an empty image. On failure the descriptor stays cleared, data pointer
    // included.
    if (g.iPixelsPerLine <= 0 || g.iBytesPerLine <= 0 || g.iLines < 0) return false;
    // Integer division absorbs small row padding: 2481 pixels in 7444 bytes give 59552 / 2481 =
    // 24.
    const int64_t bits = int64_t(g.iBytesPerLine) * 8 / g.iPixelsPerLine;
    // A depth above 255 becomes 0, which the analysis refuses. A plain cast would wrap, turning
    // 264 into an acceptable 8.
    info->bitsPerPixel = static_cast<uint8_t>(bits > 255 ? 0 : bits);
    info->resolution = resolution;
    info->width = static_cast<uint32_t>(g.iPixelsPerLine);
    info->height = static_cast<uint32_t>(g.iLines);
    info->bytesPerLine = static_cast<uint32_t>(g.iBytesPerLine);
    info->dataSize = static_cast<uint32_t>(int64_t(g.iLines) * g.iBytesPerLine);
    info->data = data;
    return true;
}

bool IsBlackAndWhite(const QX_IMAGEDATA_PARAMETERS& g) { return g.iDetectedKind == kKindBlackAndWhite; }

// Scan mode 4: pages the device judged black and white get no tone table.
bool SkipsToneForDetectedKind(int side, const IMAGEDATA& page, const QOR_PROP_INFO& prop) {
    // Split is tested before merging, the same precedence DoToneAdjustment uses when it picks the
    // images. The halves of a side sit at side and side + 2, so side 1 uses entries 1 and 3. A
    // missing half does not stand in the way, and with both missing the side is skipped.
    if (prop.ucSplitImage) {
        const unsigned char* upper = page.SplitImageData[side];
        const unsigned char* lower = page.SplitImageData[side + 2];
        const bool lowerDone = !lower || IsBlackAndWhite(page.SplitParam[side + 2]);
        if (upper) return IsBlackAndWhite(page.SplitParam[side]) && lowerDone;
        return lowerDone;
    }
    // A merged page is skipped only when both sides are black and white, whichever side was asked
    // for.
    if (prop.ucFrontBackMerging) return IsBlackAndWhite(page.FrontParam) && IsBlackAndWhite(page.BackParam);
    return IsBlackAndWhite(side == 0 ? page.FrontParam : page.BackParam);
}

}  // namespace

// Fills only shadow, highlight and gamma; the caller zeroes brightness and contrast afterwards.
// Without entries in the preset file, lineart gets 0, 255 and 1000, other modes 10, 230 and 1600.
void QorDevCtlQxzavrin::GetNormalLUTParams(bool lineart, bool errorDiffusion, QOR_PROP_INFO* prop) const {
    QxTraceScope trace("QorDevCtlQxzavrin::GetNormalLUTParams");
    const char* file = PresetLutPath();
    const char* section = lineart ? "NORMAL_BW" : "NORMAL";
    // Read for completeness; the table is built with brightness and contrast 0.
    (void)backend::GetPrivateProfileInt(section, "BRIGHTNESS", 0, file);
    (void)backend::GetPrivateProfileInt(section, "CONTRAST", 0, file);
    prop->ucShadow = static_cast<uint8_t>(backend::GetPrivateProfileInt(section, "SHADOW", lineart ? 0 : 10, file));
    prop->ucHighlight =
        static_cast<uint8_t>(backend::GetPrivateProfileInt(section, "HIGHLIGHT", lineart ? 255 : 230, file));
    // Lineart with error diffusion mixes the sections: shadow and highlight come from NORMAL_BW,
    // but gamma comes from NORMAL, so its defaults are 0, 255 and 1600.
    if (lineart && !errorDiffusion)
        prop->usGamma = static_cast<uint16_t>(backend::GetPrivateProfileInt("NORMAL_BW", "GAMMA_BW", 1000, file));
    else
        prop->usGamma = static_cast<uint16_t>(backend::GetPrivateProfileInt("NORMAL", "GAMMA", 1600, file));
}

void QorDevCtlQxzavrin::I3ipIpunitProcess_ManualLUT(uint8_t scanMode, QxPageTone* tone) const {
    static const char* const kName = "QorDevCtlQxzavrin::I3ipIpunitProcess_ManualLUT";
    QxTraceScope trace(kName);
    QOR_PROP_INFO& prop = tone->prop;
    const uint8_t t = prop.ucToneAdjustment;
    const bool lineart = scanMode == QX_SCAN_MODE_LINEART;
    // Lineart Soft and Sharp copy a built-in curve and return before prop is touched, so the
    // shadow, highlight and gamma in prop do not describe this table.
    if (lineart && (t == kToneSoft || t == kToneSharp)) {
        std::memcpy(tone->lut, DevInternalLUT(t == kToneSoft ? 1 : 2), 256);
        return;
    }
    const bool errorDiffusion = lineart && prop.ucBwMode == kBwErrorDiffusion;
    // Values outside Normal to Bright skip the presets and use the properties as they stand,
    // brightness and contrast included.
    if (t >= kToneNormal && t <= kToneBright) {
        switch (t) {
        case kToneNormal: GetNormalLUTParams(lineart, errorDiffusion, &prop); break;
        case kToneSoft: prop.ucShadow = 10, prop.ucHighlight = 240, prop.usGamma = 1800; break;
        // Worked example: input 95 becomes (95 - 10) / (180 - 10) = 0.5, and 0.5 to the power 1 /
        // 1.6 is about 0.648, which gives level 165. Inputs up to 10 give 0, and from 180 on 255.
        case kToneSharp: prop.ucShadow = 10, prop.ucHighlight = 180, prop.usGamma = 1600; break;
        default: prop.ucShadow = 5, prop.ucHighlight = 215, prop.usGamma = 1900; break;
        }
        prop.sBrightness = 0;
        prop.sContrast = 0;
    }
    WriteLogF(LOG_DEBUG, kName, "func_name: errdif_mode=%d use_special_lut_table=%d", errorDiffusion ? 1 : 0, 0);
    WriteLogF(LOG_DEBUG, kName, "parameters: SHADOW=%d HIGHLIGHT=%d BRGHTNESS=%d CONTRAST=%d GAMMA=%d",
              prop.ucShadow, prop.ucHighlight, prop.sBrightness, prop.sContrast, prop.usGamma);
    ApplyLutContrastBrightness(prop.sBrightness, prop.sContrast, prop.ucHighlight, prop.ucShadow, prop.usGamma,
                               tone->lut);
}

// The target table is a separate argument because a split or merged page needs one table per
// image, while all of them share tone->prop. On a nonzero return neither the table nor prop has
// been changed.
int QorDevCtlQxzavrin::I3ipIpunitProcess_AutoLUT(uint8_t scanMode, I3ipImageInfo* image, uint8_t* lut,
                                                  QxPageTone* tone) const {
    static const char* const kName = "QorDevCtlQxzavrin::I3ipIpunitProcess_AutoLUT";
    QxTraceScope trace(kName);
    if (!image) {
        WriteLog(LOG_ERROR, kName, "pstI3ipImageInfo == NULL");
        return -2;
    }
    QOR_PROP_INFO& prop = tone->prop;
    const uint8_t method = prop.ucBwMode;
    // The black-and-white method counts only in lineart mode and only from 1 to 3. Otherwise all
    // three flags below are false and the analysis runs with its general parameter set.
    const bool lineart = scanMode == QX_SCAN_MODE_LINEART && method >= 1 && method <= 3;
    const bool fixedThreshold = lineart && method == kBwFixedThreshold;
    const bool errorDiffusion = lineart && method == kBwErrorDiffusion;
    const bool thresholdCurve = lineart && method == kBwThresholdCurve;
    WriteLogF(LOG_DEBUG, kName, "func_name: Threshold=%d SQVR_mode=%d Halftone_mode=%d Errdif_mode=%d",
              fixedThreshold, thresholdCurve, errorDiffusion, errorDiffusion);
    // A fixed threshold needs no analysis: the full range, gamma 1.0 and neutral brightness and
    // contrast make the table an identity. The image is not examined, so its depth does not matter
    // here.
    if (fixedThreshold) {
        prop.ucShadow = 0;
        prop.ucHighlight = 255;
        prop.usGamma = 1000;
    } else {
        Oh_ALut_ctl ctl{};
        // The same flag is passed twice because SetupAutoLutParams picks its error diffusion set
        // only when both are true.
        SetupAutoLutParams(&ctl, errorDiffusion, errorDiffusion, thresholdCurve);
        Oh_ALut_out out{};
        const int ret = Oh_do_ALUT(image, &ctl, nullptr, &out);
        if (ret != 0) {
            WriteLog(LOG_ERROR, kName, "iRet != 0");
            return ret;
        }
        // The analysis takes the midpoint between the found level and the default, so both results
        // fit a byte: an upper level of 235 with a default of 215 gives 225.
        prop.ucShadow = static_cast<uint8_t>(out.iShadow);
        prop.ucHighlight = static_cast<uint8_t>(out.iHighlight);
        // Rounds to the nearest thousandth, so 1.8734 becomes 1873. The cap comes before the
        // integer conversion, which is undefined for a double outside the target's range.
        const double milli = out.dGamma * 1000.0 + 0.5;
        prop.usGamma = static_cast<uint16_t>(static_cast<int64_t>(milli < 1e15 ? milli : 1e15) & 0xFFFF);
    }
    prop.sBrightness = 0;
    prop.sContrast = 0;
    WriteLogF(LOG_DEBUG, kName, "parameters: SHADOW=%d HIGHLIGHT=%d BRGHTNESS=%d CONTRAST=%d GAMMA=%d",
              prop.ucShadow, prop.ucHighlight, prop.sBrightness, prop.sContrast, prop.usGamma);
    ApplyLutContrastBrightness(prop.sBrightness, prop.sContrast, prop.ucHighlight, prop.ucShadow, prop.usGamma,
                               lut);
    return 0;
}

// Automatic results land in tone->lut for a plain page, in workTables 0 and 1 for split halves,
// and in 2 and 3 for merged sides. Custom and preset adjustments fill tone->lut alone, even for
// split or merged pages.
uint32_t QorDevCtlQxzavrin::DoToneAdjustment(int side, char*** images, IMAGEDATA* page, QxPageTone* tone) const {
    static const char* const kName = "QorDevCtlQxzavrin::DoToneAdjustment";
    QxTraceScope trace(kName);
    QOR_PROP_INFO& prop = tone->prop;
    const uint8_t scanMode = prop.ucScanMode;
    if (!page || side < 0 || side > 1) {
        WriteLog(LOG_ERROR, kName, "stpImageData == NULL");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    // Returns success with every table left as it was, so QX_OK alone does not mean that a table
    // was built.
    if (scanMode == kScanModeAutoColor && SkipsToneForDetectedKind(side, *page, prop)) return QX_OK;

    switch (prop.ucToneAdjustment) {
    case kToneCustom:
        ApplyLutContrastBrightness(prop.sBrightness, prop.sContrast, prop.ucHighlight, prop.ucShadow, prop.usGamma,
                                   tone->lut);
        return QX_OK;
    case kToneAutomatic: break;
    default: I3ipIpunitProcess_ManualLUT(scanMode, tone); return QX_OK;
    }

    // Automatic: one analysis per image, both analysed before a failure counts.
    const uint16_t resolution = prop.SCAN_RES_X;
    auto analyse = [&](unsigned char* data, const QX_IMAGEDATA_PARAMETERS& g, uint8_t* lut) {
        I3ipImageInfo info;
        // With unusable geometry the cleared descriptor still goes on, and the analysis rejects it
        // with -2.
        if (!Describe(data, g, resolution, &info)) info.bitsPerPixel = 0;
        return I3ipIpunitProcess_AutoLUT(scanMode, &info, lut, tone);
    };
    // Both stay 0 for images that are absent, so a split side without halves succeeds and leaves
    // its tables alone.
    int first = 0, second = 0;
    if (prop.ucFrontBackMerging && !prop.ucSplitImage) {
        if (!images || !images[0] || !*images[0] || !images[1] || !*images[1]) {
            WriteLog(LOG_ERROR, kName,
                     "capImageData == NULL || capImageData[SITE_FRONT] == NULL || *capImageData[SITE_FRONT] == NULL "
                     "|| capImageData[SITE_BACK] == NULL || *capImageData[SITE_BACK] == NULL");
            return QX_ERR_CTL_ILLEGAL_PARAM;
        }
        first = analyse(reinterpret_cast<unsigned char*>(*images[0]), page->FrontParam, tone->workTables[2]);
        // Each successful run overwrites the derived fields in tone->prop, so after both succeed
        // they describe the back side; the front's values survive only in its table.
        second = analyse(reinterpret_cast<unsigned char*>(*images[1]), page->BackParam, tone->workTables[3]);
    } else if (prop.ucSplitImage) {
        if (page->SplitImageData[side])
            first = analyse(page->SplitImageData[side], page->SplitParam[side], tone->workTables[0]);
        if (page->SplitImageData[side + 2])
            second = analyse(page->SplitImageData[side + 2], page->SplitParam[side + 2], tone->workTables[1]);
    } else {
        if (!images || !images[side] || !*images[side]) {
            WriteLog(LOG_ERROR, kName,
                     "capImageData == NULL || capImageData[iScanFace] == NULL || *capImageData[iScanFace] == NULL");
            return QX_ERR_CTL_ILLEGAL_PARAM;
        }
        const QX_IMAGEDATA_PARAMETERS& g = side == 0 ? page->FrontParam : page->BackParam;
        first = analyse(reinterpret_cast<unsigned char*>(*images[side]), g, tone->lut);
    }
    // Either failure rejects the page, though the other image's table may already be written.
    if ((first != 0 ? first : second) != 0) {
        WriteLog(LOG_ERROR, kName, "parameter error");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    return QX_OK;
}

uint32_t QorDevCtlQxzavrin::DoSendLUTTable() {
    static const char* const kName = "QorDevCtlQxzavrin::DoSendLUTTable";
    QxTraceScope trace(kName);
    const QOR_PROP_INFO& prop = m_PropInfo;
    if (prop.HW_PROCESSING != 0) {
        switch (prop.ucScanMode) {
        case QX_SCAN_MODE_GRAY:
        case QX_SCAN_MODE_COLOR:
            // With neutral brightness and contrast, input 120 becomes (120 - 10) / 220 = 0.5 and,
            // after gamma 1.6, level 165.
            ApplyLutContrastBrightness(prop.sBrightness, prop.sContrast, 230, 10, kDeviceGammaTone, m_szLUTTable);
            break;
        case QX_SCAN_MODE_LINEART:
            ApplyLutContrastBrightness(prop.sBrightness, prop.sContrast, 255, 0, kDeviceGammaLineart, m_szLUTTable);
            break;
        case QX_SCAN_MODE_HALFTONE:
            ApplyLutContrastBrightness(prop.sBrightness, prop.sContrast, 255, 0, kDeviceGammaTone, m_szLUTTable);
            break;
        default: break;  // sent as it stands
        }
    } else {
        // Without hardware processing the device gets a table that changes nothing; of the two
        // tables reset here, only the first is sent below.
        FillIdentity(m_szLUTTable);
        FillIdentity(m_szLUTTable2);
    }
    uint32_t error = SendLUT(8, reinterpret_cast<const char*>(m_szLUTTable));
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, kName, "(ulError = SendLUT(8, m_szLUTTable)) != VDL_OK");
        return error;
    }
    if (HwColorDetectOn()) {
        // Reuses the buffer, so this must follow SendLUT, or the device would receive this curve
        // as its tone table. Brightness and contrast enter here even when HW_PROCESSING is 0, and
        // m_szLUTTable keeps this curve afterwards.
        ApplyLutContrastBrightness(prop.sBrightness, prop.sContrast, 255, 0, kDeviceGammaLineart, m_szLUTTable);
        error = SendGamma(8, reinterpret_cast<const char*>(m_szLUTTable));
        if (error != QX_OK) {
            WriteLog(LOG_ERROR, kName, "(ulError = SendGamma(8, m_szLUTTable)) != VDL_OK");
            return error;
        }
    }
    return QX_OK;
}
