/*
 * Decides whether the scan settings held by a controller suit one scanner family, and reports the
 * first refusal found. CheckFamilyProperties builds a short-lived FamilyChecker, whose Run goes
 * through the family's first list of checks, the geometry block and then the value list. Each
 * helper returns a Verdict that tests true when it refuses, so a refusal travels straight up and
 * later checks are not reached. Families differ by the data in FamilyPropChecks, while the model's
 * option table can switch some checks off. Settings are read and not corrected, so the property
 * block and m_BaseFrameParam must already be up to date when the check starts.
 */
#include "family_checks.h"

#include "device_table.h"
#include "dravo_log.h"
#include "endorser_info.h"
#include "option_model.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_property_codes.h"
#include "wire/qx_result_codes.h"

#include <cstring>
#include <string>

namespace propchecks {
namespace {

// A refusal: its code (0 when the check passes) and the message it logs.
struct Verdict {
    uint32_t code = QX_OK;
    std::string message;
    // True means refused, the reverse of a success flag. The pattern "if (Verdict v = ...) return
    // v;" relies on this to hand the first refusal upwards.
    explicit operator bool() const { return code != QX_OK; }
};

const Verdict kPass{};

Verdict Refuse(uint32_t code, std::string message) { return {code, std::move(message)}; }

// A fixed-point millimetre limit in the property block's length unit.
double Limit(int32_t fixedMm) { return fixedMm / QOR_LENGTH_UNIT; }

// The model's feeder width, as the property block's unit.
double AdfMaxWidth() { return GetAdfMaxWidth(g_iDevType) * 1.52587890625e-05 / 0.0211639404296875; }

// Fixed-point values here hold millimetres times 65536, so 26 mm is 0x001A0000. Being one step
// lower, the strict comparison in Geometry still accepts a 26 mm side whose stored value comes out
// a hair short.
constexpr int32_t kMinAreaSide = 0x0019FFFF;  // one below 26 mm
constexpr int32_t kMaxTopLeftY = 0x0C800000;  // 3200 mm
constexpr int32_t kMaxPaperWidth = 0x00D80000;  // 216 mm
// Unlike the limits above, this is compared without Limit: 863.6 x 65536 rounds to 56596890, so
// the offset field is read as fixed-point millimetres and not in the length unit.
constexpr double kMaxImprinterOffset = 56596890;  // 863.6 mm, the offset option's maximum
constexpr int32_t kMaxEdgeFiller = 655360;        // 10 mm
// One bit per paper size code. The set bits accept 0, 2, 3, 4, 6, 7 and 10 to 14, and leave out 1,
// 5, 8 and 9.
constexpr int32_t kBrandorPaperSizes = 0x7CDD;
// Lies above the codes PaperGate looks up in the mask, so it is compared separately.
constexpr int32_t kBrandorExtraPaperSize = 16;
constexpr int32_t kDevTypeQx8494 = 44;

// Treats `bits` as a set of accepted codes: 0x05 accepts 0 and 2. The range test comes first
// because a negative shift is undefined and an 8-bit set has no member above 7.
bool Has(uint8_t bits, int value) { return value >= 0 && value < 8 && (bits & (1u << value)) != 0; }
bool Outside(int value, int low, int high) { return value < low || value > high; }

// Tells whether the model has an option at all; checks that ask this pass any value when it does
// not. Without a model table, or for an option not listed here, the answer is no, so those checks
// are skipped rather than refused.
bool Offered(int option) {
    const DEVICE_OPTION_CONTROL* row = g_tpDevCtlInfo;
    if (!row) return false;
    switch (option) {
    case QX_OPT_SOURCE: return row->tSource.iSupport != 0;
    case QX_OPT_BACKGROUND: return row->tBackground.iSupport != 0;
    case QX_OPT_SLEEP: return row->tSleepMode.iSupport != 0;
    default: return false;
    }
}

// Holds references to the controller, its property block and the family row, copying none of them.
// An instance must not outlive these, which holds for the temporary made for a single run.
class FamilyChecker {
public:
    FamilyChecker(const QorDevCtlQxzavrin& ctl, const FamilyPropChecks& family)
        : m_ctl(ctl), m_family(family), p(ctl.m_PropInfo) {}

    // The order decides which code the caller sees when several settings are bad, so moving a
    // check between the lists, or within one, changes the reported error.
    Verdict Run() const {
        for (Check check : m_family.firstChecks)
            if (Verdict v = Single(check)) return v;
        if (Verdict v = GeometryBlock()) return v;
        for (Check check : m_family.valueChecks)
            if (Verdict v = Single(check)) return v;
        return kPass;
    }

private:
    bool AutoSize() const { return p.iPaperSize == QX_PAPER_SIZE_AUTO; }
    bool Overscan() const { return p.ucCropping == 3; }
    // The cropping codes that count as automatic-size cropping vary by family, so the background
    // and priority checks built on this can apply to one family and not to another for the same
    // settings.
    bool AutoSizeCropping() const { return Has(m_family.autoSizeCroppings, p.ucCropping) && AutoSize(); }
    // A merging request counts only where the family honours it; elsewhere the ordinary custom
    // page limits stay in force even with the setting on.
    bool Merged() const { return m_family.mergingHonoured && p.ucFrontBackMerging != 0; }

    // The page geometry, scan area and custom page are checked unless the
    // page size is found by the scanner.
    bool GeometryApplies() const { return !AutoSize() || Overscan(); }

    // The forms differ in order as well as content. With both a bad area and a bad cropping code,
    // Standard reports the paper size and CroppingFirst reports the cropping. PaperGate does not
    // go through CroppingStep, so its overscan needs are not consulted there.
    Verdict GeometryBlock() const {
        switch (m_family.form) {
        case GeometryForm::Standard:
            if (GeometryApplies())
                if (Verdict v = Geometry()) return v;
            return CroppingStep();
        case GeometryForm::CroppingFirst:
            if (Verdict v = CroppingStep()) return v;
            return GeometryApplies() ? Geometry() : kPass;
        case GeometryForm::PaperGate: return PaperGate();
        }
        return kPass;
    }

    Verdict PaperGate() const {
        const int32_t size = p.iPaperSize;
        // The bounds on `size` must precede the shift, which is undefined for negative counts.
        const bool listed = (size >= 0 && size < 15 && (kBrandorPaperSizes & (1 << size)) != 0) ||
                            size == kBrandorExtraPaperSize;
        if (!listed && size != QX_PAPER_SIZE_AUTO)
            return Refuse(QX_ERR_CTL_PAPER_SIZE, "QX_ERR_CTL_PAPER_SIZE(1st)");
        if (GeometryApplies())
            if (Verdict v = Geometry()) return v;
        // An automatic size with overscan goes through both Geometry above and these checks;
        // without overscan it comes here directly.
        return AutoSize() ? AutoSizeChecks() : kPass;
    }

    Verdict AutoSizeChecks() const {
        if (p.ucPageAutoPriority > 1) return Refuse(QX_ERR_CTL_PAGE_AUTO_PRIORITY, "QX_ERR_CTL_PAGE_AUTO_PRIORITY");
        // The margin is stored unsigned but carries a signed number: 65533 reads as -3 and passes,
        // 65530 reads as -6 and is refused. Without the cast every negative margin would be
        // refused.
        if (Outside(static_cast<int16_t>(p.usCroppingMargin), -5, 5))
            return Refuse(QX_ERR_CTL_CROPPING_MARGIN, "QX_ERR_CTL_CROPPING_MARGIN");
        if (p.ucImageIndexTab > 1) return Refuse(QX_ERR_CTL_IMAGE_INDEX_TAB, "QX_ERR_CTL_IMAGE_INDEX_TAB");
        return kPass;
    }

    Verdict CroppingStep() const {
        if (p.ucCropping > 3) return Refuse(QX_ERR_CTL_CROPPING, "QX_ERR_CTL_CROPPING");
        // The priority matters here just for cropping code 0 with an automatic size; any other
        // combination leaves it unchecked in this step.
        if (m_family.priorityInCroppingStep && p.ucCropping == 0 && AutoSize() && p.ucPageAutoPriority > 1)
            return Refuse(QX_ERR_CTL_PAGE_AUTO_PRIORITY, "QX_ERR_CTL_PAGE_AUTO_PRIORITY");
        if (!Overscan()) return kPass;
        // Overscan demands are bit flags, so a family may require the feeder, a background other
        // than 0, both or neither. The source is judged first.
        if ((m_family.overscanNeeds & kNeedsFeeder) && p.ucSource == QX_SOURCE_FLATBED)
            return Refuse(QX_ERR_CTL_SCAN_FACE, "QX_ERR_CTL_SCAN_FACE");
        if ((m_family.overscanNeeds & kNeedsBlack) && p.ucBackground == 0)
            return Refuse(QX_ERR_CTL_BG_COLOR, "QX_ERR_CTL_BG_COLOR");
        return kPass;
    }

    // Checks the computed frame first, then the requested area, then the custom page, so an
    // unusable frame is reported with the family's page message whatever the area holds.
    Verdict Geometry() const {
        const QX_IMAGEDATA_PARAMETERS* frame = m_ctl.m_BaseFrameParam;
        // Both sides need at least one pixel and one line, so an unfilled back frame is refused
        // too.
        if (frame[0].iPixelsPerLine < 1 || frame[0].iLines < 1 || frame[1].iPixelsPerLine < 1 || frame[1].iLines < 1)
            return Refuse(QX_ERR_CTL_PAPER_SIZE, m_family.pageGeometryMessage);
        // Overscan of a custom page scans beyond the area: its minimum does not apply.
        if (!(Overscan() && p.iPaperSize == QX_PAPER_SIZE_CUSTOM)) {
            // Swapped corners give a negative difference and fail here as well, so no separate
            // test of corner order is needed.
            if (p.dBottomRightX - p.dTopLeftX < Limit(kMinAreaSide) ||
                p.dBottomRightY - p.dTopLeftY < Limit(kMinAreaSide))
                return Refuse(QX_ERR_CTL_PAPER_SIZE, m_family.areaMessage);
            // Sits inside the same exemption as the minimum area: overscan of a custom page skips
            // the top edge limit too.
            if (m_family.topEdge && p.dTopLeftY > Limit(kMaxTopLeftY))
                return Refuse(QX_ERR_CTL_PAPER_SIZE, "Top Left Y check error");
        }
        return p.iPaperSize == QX_PAPER_SIZE_CUSTOM ? CustomPage() : kPass;
    }

    Verdict CustomPage() const {
        // On the flatbed the family chooses between no limit and a limit on the area's bottom
        // right corner, which ignores the custom width and length. Any other setting falls through
        // to the feeder limits below.
        if (p.ucSource == QX_SOURCE_FLATBED) {
            if (m_family.flatbed == CustomOnFlatbed::Unchecked) return kPass;
            if (m_family.flatbed == CustomOnFlatbed::BottomRight) {
                if (p.dBottomRightX > Limit(m_family.flatbedMaxX) || p.dBottomRightY > Limit(m_family.flatbedMaxY))
                    return Refuse(QX_ERR_CTL_PAPER_SIZE, "bottom right max check error");
                return kPass;
            }
        }
        if (Verdict v = CustomWidthCheck()) return v;
        return CustomLength();
    }

    Verdict CustomWidthCheck() const {
        switch (m_family.width) {
        case CustomWidth::MaxPaperUnlessMerged:
            // Merging lifts the width limit for this family setting; without it the page drops
            // into the plain maximum below.
            if (Merged()) return kPass;
            [[fallthrough]];
        case CustomWidth::MaxPaper:
            if (p.CUST_PAGE_WIDTH > Limit(kMaxPaperWidth))
                return Refuse(QX_ERR_CTL_PAPER_SIZE, "m_PropInfo.CUST_PAGE_WIDTH > (double) QX_MAX_PAPER_WIDTH");
            return kPass;
        case CustomWidth::AdfMax:
            // The limit follows the model in g_iDevType. Its fixed-point width is scaled by
            // 1/65536 to millimetres and then divided by the unit's size: 216 mm would become
            // about 10206 units.
            if (p.CUST_PAGE_WIDTH > AdfMaxWidth())
                return Refuse(QX_ERR_CTL_PAPER_SIZE,
                              "m_PropInfo.CUST_PAGE_WIDTH > SANE_MM_TO_UNIT(QX_SCAN_PAGE_WIDTH_GORVANE_MAX)");
            return kPass;
        }
        return kPass;
    }

    Verdict CustomLength() const {
        if (Merged()) {
            // A merged page ignores the family's length table and has two limits: 300 takes the
            // first, 301 the second.
            const bool low = p.SCAN_RES_X <= 300;
            if (p.CUST_PAGE_LENGTH > Limit(low ? kMm863_6 : kMm431_8))
                return Refuse(QX_ERR_CTL_PAPER_SIZE,
                              low ? "m_PropInfo.CUST_PAGE_LENGTH > SANE_MM_TO_UNIT(QX_SCAN_ADF_HEIGHT_300_DPI_MAX)"
                                  : "m_PropInfo.CUST_PAGE_LENGTH > SANE_MM_TO_UNIT(QX_SCAN_ADF_HEIGHT_600_DPI_MAX)");
            return kPass;
        }
        static const char* const kBandNames[] = {"50_200", "201_300", "301_400", "401_600"};
        // The horizontal resolution alone picks the band: 200 gives 0, 201 gives 1, 400 gives 2
        // and 401 gives 3. Larger values stay in band 3, so the index cannot run past the four
        // names, and the family's table needs four entries to match.
        const int band = p.SCAN_RES_X <= 200 ? 0 : p.SCAN_RES_X <= 300 ? 1 : p.SCAN_RES_X <= 400 ? 2 : 3;
        if (p.CUST_PAGE_LENGTH > Limit(m_family.lengths.max[band]))
            return Refuse(QX_ERR_CTL_PAPER_SIZE, std::string("m_PropInfo.CUST_PAGE_LENGTH > SANE_MM_TO_UNIT(") +
                                                     "QX_SCAN_ADF_HEIGHT_MAX_" + m_family.lengths.word + "_" +
                                                     kBandNames[band] + ")");
        return kPass;
    }

    Verdict Imprinter() const {
        // Code 0 must be in the family's set as well, or even a switched-off imprinter is refused.
        // Once accepted, 0 ends the check and the remaining imprinter fields may hold anything.
        if (!Has(m_family.imprinters, p.ucImprinter)) return Refuse(QX_ERR_CTL_IMPRINTER, "QX_ERR_CTL_IMPRINTER");
        if (p.ucImprinter == 0) return kPass;
        if (p.dImprinterOffset > kMaxImprinterOffset)
            return Refuse(QX_ERR_CTL_IMPRINTER_OFFSET, "QX_ERR_CTL_IMPRINTER_OFFSET");
        // The text is read within its field: one without a NUL ends at the
        // field's last byte.
        char text[sizeof p.szImprinterString + 1];
        std::memcpy(text, p.szImprinterString, sizeof p.szImprinterString);
        text[sizeof p.szImprinterString] = '\0';
        // The cast matters where char is signed: a byte such as 0xC3 would be negative and slip
        // past the comparison. An empty text passes.
        for (const char* c = text; *c; ++c)
            if (static_cast<unsigned char>(*c) > 0x7F)
                return Refuse(QX_ERR_CTL_IMPRINTER_STRING, "QX_ERR_CTL_IMPRINTER_STRING");
        const uint32_t maxCounter = GetImprinterMaxCounter(text);
        // A maximum of 0 means no limit is applied. Otherwise the start value may equal it: with
        // 999, a counter of 999 passes and 1000 is refused.
        if (maxCounter != 0 && maxCounter < p.ulInitialCounter)
            return Refuse(QX_ERR_CTL_IMPRINTER_COUNTER_VAL, "QX_ERR_CTL_IMPRINTER_COUNTER_VAL");
        if (Outside(p.cCounterStep, -2, 2))
            return Refuse(QX_ERR_CTL_IMPRINTER_COUNTER_STEP, "QX_ERR_CTL_IMPRINTER_COUNTER_STEP");
        if (p.ucFontType > 4) return Refuse(QX_ERR_CTL_IMPRINTER_FONT, "QX_ERR_CTL_IMPRINTER_FONT");
        if (p.ucFontDirection > 1) return Refuse(QX_ERR_CTL_IMPRINTER_FONT_DIR, "QX_ERR_CTL_IMPRINTER_FONT_DIR");
        return kPass;
    }

    // The fill-colour refusal carries the code of an occupied device, as
    // the scanner family's tools know it.
    Verdict HolePunchFillColor() const {
        // The colour is judged only while removal is on, so a stale value does no harm when it is
        // off.
        if (p.ucHolePunchRemoval && p.ucHolePunchFillColor > 1)
            return Refuse(QX_ERR_CTL_ALREADY_OCCUPIED, "QX_ERR_CTL_HOLE_PUNCH_REMOVE_FILLCOLOR");
        return kPass;
    }

    // The edge-filler refusals carry the codes of the two iQVR checks.
    Verdict EdgeFiller() const {
        // Each margin may run from 0 to 10 mm inclusive, and the first one outside ends the check.
        for (double margin : {p.dEdgeFillerTop, p.dEdgeFillerBottom, p.dEdgeFillerLeft, p.dEdgeFillerRight})
            if (margin < 0 || margin > Limit(kMaxEdgeFiller))
                return Refuse(QX_ERR_CTL_BW_IQVR_SENSITIVITY, "QX_ERR_CTL_EDGEFILLER");
        return kPass;
    }

    Verdict Emphasis() const {
        const int code = p.ucCleanupSharpness;
        // The mask 0x9F ignores bits 5 and 6, so lineart accepts 0x00, 0x20, 0x40 and 0x60, plus
        // 0xA0 by exception. 0x80 is refused.
        if (p.ucScanMode == QX_SCAN_MODE_LINEART && (code & 0x9F) != 0 && code != 0xA0)
            return Refuse(QX_ERR_CTL_EMPHASIS, "QX_ERR_CTL_EMPHASIS");
        // Colour also accepts 0x80 under the mask, hence 0x80, 0xA0, 0xC0 and 0xE0 besides the
        // four low codes; 0x10 is refused. Modes other than lineart and colour are not checked.
        if (p.ucScanMode == QX_SCAN_MODE_COLOR && (code & 0x9F) != 0 && (code & 0x9F) != 0x80)
            return Refuse(QX_ERR_CTL_EMPHASIS, "QX_ERR_CTL_EMPHASIS1");
        return kPass;
    }

    static Verdict When(bool refused, uint32_t code, const char* message) {
        return refused ? Refuse(code, message) : kPass;
    }

    // Maps one entry of a family's list to its test. Whether a test applies to a family is settled
    // by its presence in the list, and a value without a case passes.
    Verdict Single(Check check) const {
        switch (check) {
        case Check::Source:
            return When(Offered(QX_OPT_SOURCE) && !Has(m_family.sources, p.ucSource), QX_ERR_CTL_SCAN_FACE,
                        "QX_ERR_CTL_SCAN_FACE");
        case Check::Mode:
            return When(!Has(m_family.modes, p.ucScanMode), QX_ERR_CTL_SCAN_MODO, m_family.modeMessage);
        case Check::ResX: return When(Outside(p.SCAN_RES_X, 50, 600), QX_ERR_CTL_RES_X, "QX_ERR_CTL_RES_X");
        case Check::ResY: return When(Outside(p.SCAN_RES_Y, 50, 600), QX_ERR_CTL_RES_Y, "QX_ERR_CTL_RES_Y");
        case Check::ToneAdjustment:
            return When(p.ucToneAdjustment > 5, QX_ERR_CTL_TONE_ADJUSTMENT, "QX_ERR_CTL_TONE_ADJUSTMENT");
        case Check::Brightness:
            return When(Outside(p.sBrightness, -127, 127), QX_ERR_CTL_BRIGHTNESS, "QX_ERR_CTL_BRIGHTNESS");
        case Check::Contrast:
            return When(Outside(p.sContrast, -127, 127), QX_ERR_CTL_CONTRAST, "QX_ERR_CTL_CONTRAST");
        case Check::BwModeLineart:
            return When(p.ucScanMode == QX_SCAN_MODE_LINEART && p.ucBwMode > 3, QX_ERR_CTL_BW_MODE,
                        "QX_ERR_CTL_BW_MODE");
        case Check::BwMode: return When(p.ucBwMode > 3, QX_ERR_CTL_BW_MODE, "QX_ERR_CTL_BW_MODE");
        case Check::JpegType:
            return When(Outside(p.ucJpegType, 129, 131), QX_ERR_CTL_JPEG_TYPE, "QX_ERR_CTL_JPEG_TYPE");
        // Tests the same field and range as JpegType and returns the same code; only the logged
        // text differs.
        case Check::HtType: return When(Outside(p.ucJpegType, 129, 131), QX_ERR_CTL_JPEG_TYPE, "QX_ERR_CTL_HT_TYPE");
        case Check::JpegQuality:
            return When(Outside(p.ucJpegQuality, 1, 7), QX_ERR_CTL_JPEG_QUALITY, "QX_ERR_CTL_JPEG_QUALITY");
        case Check::Df: return When(p.ucMultifeedDetection > 1, QX_ERR_CTL_DF, "QX_ERR_CTL_DF");
        case Check::BgColor:
            return When(Offered(QX_OPT_BACKGROUND) && p.ucBackground > 1, QX_ERR_CTL_BG_COLOR, "QX_ERR_CTL_BG_COLOR");
        case Check::BgColorAutoSize:
            // Automatic-size cropping accepts background 1 alone, where BgColor would also accept
            // 0. It too is skipped on a model without the background option.
            return When(Offered(QX_OPT_BACKGROUND) && AutoSizeCropping() && p.ucBackground != 1, QX_ERR_CTL_BG_COLOR,
                        "QX_ERR_CTL_BG_COLOR");
        case Check::PaperProtection:
            return When(p.ucPaperProtection > m_family.paperProtectionMax, QX_ERR_CTL_PAPER_PROTECTION_MODE,
                        "QX_ERR_CTL_PAPER_PROTECTION_MODE");
        case Check::DropoutColor:
            return When(Outside(p.ucDropoutColor, 1, 5), QX_ERR_CTL_DROPOUT_COLOR, "QX_ERR_CTL_DROPOUT_COLOR");
        case Check::SleepTimer:
            return When(Offered(QX_OPT_SLEEP) && Outside(p.ucSleepMinutes, 5, 60), QX_ERR_CTL_SLEEP_TIMER,
                        "QX_ERR_CTL_SLEEP_TIMER");
        case Check::Emphasis: return Emphasis();
        case Check::PageAutoPriority:
            return When(AutoSizeCropping() && p.ucPageAutoPriority > 1, QX_ERR_CTL_PAGE_AUTO_PRIORITY,
                        "QX_ERR_CTL_PAGE_AUTO_PRIORITY");
        case Check::BlankSensitivity:
            return When(Outside(p.cBlankPageSensitivity, -2, 2), QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY,
                        "QX_ERR_CTL_BLANK_PAGE_SKIP_SENSITIVITY");
        case Check::BlackDotsRatio:
            return When(p.ucBlackDotsRatio > 3, QX_ERR_CTL_BLANK_PAGE_SKIP_BLACK_DOTS_RATIO,
                        "QX_ERR_CTL_BLANK_PAGE_SKIP_BLACK_DOTS_RATIO");
        case Check::WhiteDotsRatio:
            return When(p.ucWhiteDotsRatio > 3, QX_ERR_CTL_BLANK_PAGE_SKIP_WHITE_DOTS_RATIO,
                        "QX_ERR_CTL_BLANK_PAGE_SKIP_WHITE_DOTS_RATIO");
        case Check::IqvrSensitivity:
            return When(Outside(p.cIqvrSensitivity, -50, 50), QX_ERR_CTL_BW_IQVR_SENSITIVITY,
                        "QX_ERR_CTL_BW_IQVR_SENSITIVITY");
        case Check::IqvrBackground:
            return When(Outside(p.cIqvrBackgroundThreshold, -50, 50), QX_ERR_CTL_BW_IQVR_BACKGROUND_THRESHOLD,
                        "QX_ERR_CTL_BW_IQVR_BACKGROUND_THRESHOLD");
        case Check::SqvrVariance:
            // The setting takes three separate values, not a range, so 2 or 95 is refused.
            return When(p.ucSqvrVariance != 1 && p.ucSqvrVariance != 96 && p.ucSqvrVariance != 192,
                        QX_ERR_CTL_BW_SQVR_VARIANCE, "QX_ERR_CTL_BW_SQVR_VARIANCE");
        case Check::AutoSizePair:
            if (p.ucCropping != 0 || !AutoSize()) return kPass;
            if (Outside(static_cast<int16_t>(p.usCroppingMargin), -5, 5))
                return Refuse(QX_ERR_CTL_CROPPING_MARGIN, "QX_ERR_CTL_CROPPING_MARGIN");
            return When(p.ucImageIndexTab > 1, QX_ERR_CTL_IMAGE_INDEX_TAB, "QX_ERR_CTL_IMAGE_INDEX_TAB");
        case Check::Shadow:
            // Highlight must be strictly above shadow: with shadow 100, highlight 100 is refused
            // and 101 passes.
            return When(p.ucShadow == 255 || p.ucHighlight <= p.ucShadow, QX_ERR_CTL_SHADOW, "QX_ERR_CTL_SHADOW");
        case Check::Gamma: return When(Outside(p.usGamma, 100, 10000), QX_ERR_CTL_GAMMA, "QX_ERR_CTL_GAMMA");
        case Check::Imprinter: return Imprinter();
        case Check::HolePunchPair:
            // Fill colour goes before mode, so it is the one reported when both are bad.
            if (Verdict v = HolePunchFillColor()) return v;
            return When(p.ucHolePunchRemoval && p.ucHolePunchMode > 1, QX_ERR_CTL_HOLE_PUNCH_REMOVE_MODE,
                        "QX_ERR_CTL_HOLE_PUNCH_REMOVE_MODE");
        case Check::HolePunchFillColor: return HolePunchFillColor();
        case Check::BackSidePair:
            // Looks at the merging setting itself, not at Merged, so it applies even where the
            // family does not honour merging for page limits.
            if (!p.ucFrontBackMerging) return kPass;
            if (p.ucBackSideLocation > 3) return Refuse(QX_ERR_CTL_BACK_SIDE_LOCATION, "QX_ERR_CTL_BACK_SIDE_LOCATION");
            return When(p.ucBackSideRotation > 1, QX_ERR_CTL_BACK_SIDE_ROTATION, "QX_ERR_CTL_BACK_SIDE_ROTATION");
        case Check::ColorCleanup:
            return When(p.ucColorCleanup > 2, QX_ERR_CTL_COLOR_CLEANUP, "QX_ERR_CTL_COLOR_CLEANUP");
        case Check::ColorCleanupCleanness:
            return When(p.ucColorCleanup != 0 && Outside(p.sColorCleanupCleanness, -5, 5),
                        QX_ERR_CTL_COLOR_CLEANUP_CLEANNESS, "QX_ERR_CTL_COLOR_CLEANUP_CLEANNESS");
        case Check::EdgeFiller: return EdgeFiller();
        case Check::EdgeFillerColor:
            return When(p.ucEdgeFillerColor > 1, QX_ERR_CTL_BW_IQVR_BACKGROUND_THRESHOLD, "QX_ERR_CTL_EDGEFILLER_COLOR");
        case Check::StapleDetection:
            return When(p.ucStapledDetection > 2, QX_ERR_CTL_STAPLED_DOCUMENTS_DETECTION_MODE,
                        "QX_ERR_CTL_STAPLED_DOCUMENTS_DETECTION_MODE");
        case Check::SkewCorrection:
            return When(p.ucSkewCorrection > 2, QX_ERR_CTL_AUTOMATIC_SKEW_CORRECTION_MODE,
                        "QX_ERR_CTL_AUTOMATIC_SKEW_CORRECTION_MODE");
        case Check::HwProcessingResolution:
            // Returns the paper size code although a resolution is tested. The limit binds when
            // the scanner does the processing and also finds the page size or colour: 400 passes,
            // 401 is refused. The device types in the message are not tested here.
            return When(p.HW_PROCESSING && (AutoSize() || p.ucHwColorDetect != 0) && p.SCAN_RES_X > 400,
                        QX_ERR_CTL_PAPER_SIZE,
                        "(m_iDevType == QX8x34 || m_iDevType == QX8x24) && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_400");
        case Check::ModelResolution:
            // Applies to one device type: with scanner processing and an automatic size, 300
            // passes and 301 is refused.
            return When(p.HW_PROCESSING && AutoSize() && m_ctl.m_iDevType == kDevTypeQx8494 && p.SCAN_RES_X > 300,
                        QX_ERR_CTL_RES_X, "m_iDevType == QX8494 && m_PropInfo.SCAN_RES_X > QX_SCAN_DPI_300");
        }
        return kPass;
    }

    const QorDevCtlQxzavrin& m_ctl;
    const FamilyPropChecks& m_family;
    const QOR_PROP_INFO& p;
};

}  // namespace

// Returns 0 when every listed check passes, otherwise the code of the first refusal after logging
// its message. The "end" trace is written on success alone, so a log with "start" and an error
// shows a refused call.
uint32_t CheckFamilyProperties(const QorDevCtlQxzavrin& ctl, const FamilyPropChecks& family) {
    WriteLog(LOG_TRACE, family.function, "start");
    Verdict verdict = FamilyChecker(ctl, family).Run();
    if (verdict) {
        WriteLog(LOG_ERROR, family.function, verdict.message.c_str());
        return verdict.code;
    }
    WriteLog(LOG_TRACE, family.function, "end");
    return QX_OK;
}

}  // namespace propchecks
