/*
 * Sends the scanner the commands that open a scan: the preparation of a page, the scan command
 * itself and the tone tables. PrepareFamilyScan runs its steps in a fixed order and stops at the
 * first failure; m_bFirstScan, which it clears at the end, decides whether the batch opening, the
 * settings and the table belong to this page. The table functions work in the controller's own
 * buffers and then send them. Checked logs a failed step with its text, and Ended writes the
 * closing trace only on success.
 */
#include "family_start.h"

#include "dravo_log.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "imprinter/qx_imprinter.h"
#include "wire/qx_result_codes.h"
#include "page/qx_tone_curve.h"

namespace familystart {
namespace {

// A step's result: logged at error level with `text` when it failed.
uint32_t Checked(uint32_t error, const char* function, const char* text) {
    if (error != QX_OK) WriteLog(LOG_ERROR, function, text);
    return error;
}

uint32_t Ended(const char* function, uint32_t error) {
    if (error == QX_OK) WriteLog(LOG_TRACE, function, "end");
    return error;
}

uint32_t RunImprinterRule(QorDevCtlQxzavrin& ctl, const FamilyPrepare& family) {
    // Cleared so that a query that leaves the value alone is judged as type 0 and not by an
    // earlier answer.
    g_dwEndorserCounterType = 0;
    uint32_t error = ctl.SC_SupportEndoCounterType(g_dwEndorserCounterType);
    if (error != QX_OK) return Checked(error, family.function, "SC_SupportEndoCounterType(wWCType) != VDL_OK");
    switch (JudgeImprinter(family.imprinter, g_dwEndorserCounterType, g_wImprinterFlag, ctl.m_PropInfo.ucImprinter)) {
        case ImprinterVerdict::Pass: return QX_OK;
        case ImprinterVerdict::Call:
            return Checked(ctl.DoImprinterEndorser(), family.function, "DoImprinterEndorser() != VDL_OK");
        case ImprinterVerdict::Refuse: break;
    }
    WriteLog(LOG_ERROR, family.function, "No Imprinter");
    return QX_ERR_CTL_ILLEGAL_PARAM;
}

uint32_t FirstPageOpening(QorDevCtlQxzavrin& ctl, const FamilyPrepare& family, const std::function<uint32_t()>& init) {
    uint32_t error;
    if ((error = Checked(ctl.DoCheckScanReady(), family.function, "DoCheckScanReady() != VDL_OK")) != QX_OK)
        return error;
    if ((error = Checked(ctl.DoBatch(true), family.function, "DoBatch(true) != VDL_OK ")) != QX_OK) return error;
    // initFailure is text and switch in one: while it is null, init is not called and may be an
    // empty function.
    if (family.initFailure) return Checked(init(), family.function, family.initFailure);
    return QX_OK;
}

uint32_t FirstPageSettings(QorDevCtlQxzavrin& ctl, const FamilyPrepare& family) {
    uint32_t error;
    if (family.lamp &&
        (error = Checked(ctl.DoTryLampOn(), family.function, "DoTryLampOn() != VDL_OK")) != QX_OK)
        return error;
    return Checked(ctl.DoScanModeSetting(), family.function, "DoScanModeSetting() != VDL_OK");
}

// Tone parameters of the tables the scanner applies itself: highlight,
// shadow and gamma in thousandths (1.6 for the tones, 1.0 for line art, as
// the generic table has them).
struct Tone {
    long highlight, shadow, gamma;
};
constexpr Tone kToneGrayColour = {230, 10, 1600};
constexpr Tone kToneHalftone = {255, 0, 1600};
constexpr Tone kToneLineart = {255, 0, 1000};

void FillIdentity(unsigned char* table) {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
}

void Build(const QorDevCtlQxzavrin& ctl, const Tone& tone, unsigned char* table) {
    ApplyLutContrastBrightness(ctl.m_PropInfo.sBrightness, ctl.m_PropInfo.sContrast, tone.highlight, tone.shadow,
                               tone.gamma, table);
}

const char* const kLutFailure = "(ulError = SendLUT(8, m_szLUTTable)) != VDL_OK";
const char* const kGammaFailure = "(ulError = SendGamma(8, m_szLUTTable)) != VDL_OK";

uint32_t SendLut(QorDevCtlQxzavrin& ctl, const char* function) {
    return Checked(ctl.SendLUT(8, reinterpret_cast<const char*>(ctl.m_szLUTTable)), function, kLutFailure);
}

uint32_t SendGamma(QorDevCtlQxzavrin& ctl, const unsigned char* table, const char* function) {
    return Checked(ctl.SendGamma(8, reinterpret_cast<const char*>(table)), function, kGammaFailure);
}

// The tone of a scan mode, or null for the modes whose table is sent as it
// stands (automatic colour, multi-image).
const Tone* ToneOfMode(uint8_t mode) {
    switch (mode) {
        case QX_SCAN_MODE_COLOR:
        case QX_SCAN_MODE_GRAY: return &kToneGrayColour;
        case QX_SCAN_MODE_HALFTONE: return &kToneHalftone;
        case QX_SCAN_MODE_LINEART: return &kToneLineart;
        default: return nullptr;
    }
}

}  // namespace

// Decides from its arguments alone and sends nothing. RunImprinterRule acts on the verdict: Call
// runs the endorser step, Refuse ends the preparation with an illegal-parameter code, and Pass
// goes on without a command.
ImprinterVerdict JudgeImprinter(ImprinterRule rule, uint16_t counterType, uint16_t imprinterSide, uint8_t request) {
    switch (rule) {
        case ImprinterRule::None: return ImprinterVerdict::Pass;
        case ImprinterRule::Gorvane:
            if (counterType == 0) return request == 0 ? ImprinterVerdict::Pass : ImprinterVerdict::Refuse;
            // With a counter type reported, request 2 is refused on side flag 0 and request 1 on
            // side flag 1. Request 1 with flag 0 leads to the call, and so does request 0, which
            // matches neither pair.
            if ((request == 2 && imprinterSide == 0) || (request == 1 && imprinterSide == 1))
                return ImprinterVerdict::Refuse;
            return ImprinterVerdict::Call;
        case ImprinterRule::QxZavrin6:
            if (counterType != 0) return ImprinterVerdict::Call;
            // Without a counter type only request 2 is refused; request 1 passes here, where the
            // Gorvane rule refuses it.
            return request == 2 ? ImprinterVerdict::Refuse : ImprinterVerdict::Pass;
    }
    return ImprinterVerdict::Pass;
}

uint32_t PrepareFamilyScan(QorDevCtlQxzavrin& ctl, const FamilyPrepare& family, const std::function<uint32_t()>& init) {
    WriteLog(LOG_TRACE, family.function, "start");
    // Read once, before any step runs, so that the three first-page blocks agree.
    const bool firstPage = ctl.m_bFirstScan != 0;
    uint32_t error;
    if (firstPage && (error = FirstPageOpening(ctl, family, init)) != QX_OK) return error;
    // The feeder check runs for each page; on the first it comes between the batch opening and the
    // lamp and scan-mode settings.
    if ((error = Checked(ctl.DoADFCheck(), family.function, "DoADFCheck() != VDL_OK")) != QX_OK) return error;
    if (firstPage && (error = FirstPageSettings(ctl, family)) != QX_OK) return error;
    if (family.imprinter != ImprinterRule::None && (error = RunImprinterRule(ctl, family)) != QX_OK) return error;
    if ((error = Checked(ctl.DoSetWindowInfo(), family.function, "DoSetWindowInfo() != VDL_OK")) != QX_OK)
        return error;
    if (firstPage) {
        if ((error = Checked(ctl.DoSendLUTTable(), family.function, "DoSendLUTTable() != VDL_OK")) != QX_OK)
            return error;
        // Cleared only after the last first-page step, so a failure anywhere above makes the next
        // call repeat the whole opening.
        ctl.m_bFirstScan = 0;
    }
    return Ended(family.function, QX_OK);
}

uint32_t SendInitPages(QorDevCtlQxzavrin& ctl, const char* function, InitPages pages) {
    WriteLog(LOG_TRACE, function, "start");
    // Three bytes are given here and in the next array; the language sets the other five to zero.
    static const char kClearCounter[8] = {0x2F, 0x06, 0x01};
    static const char kDefaults[8] = {0x29, 0x06, 0x01};
    uint32_t error;
    if (pages == InitPages::CounterAndDefaults &&
        (error = Checked(ctl.ModeSelect(kClearCounter), function, "failed to clear job paper counter")) != QX_OK)
        return error;
    error = Checked(ctl.ModeSelect(kDefaults), function, "failed to reset parameters of all pages to default values");
    return Ended(function, error);
}

uint32_t StartFamilyScan(QorDevCtlQxzavrin& ctl, const FamilyStart& family) {
    WriteLog(LOG_TRACE, family.function, "start");
    const uint8_t source = ctl.m_PropInfo.ucSource;
    // The bound keeps a source of 4 or more from reading past the table. It then counts as
    // kNoScan, which skips the scan command but not the colour read below.
    const int16_t side = source < 4 ? family.sides[source] : kNoScan;
    if (side != kNoScan) {
        const uint32_t error = ctl.Scan(static_cast<uint8_t>(side));
        // A scan failure is passed on without a log line here.
        if (error != QX_OK) return error;
    }
    if (family.colourRead && ctl.m_PropInfo.ucHwColorDetect == 1) {
        const uint32_t error =
            Checked(ctl.DoGetAutoColorDetectInfo(), family.function, "DoGetAutoColorDetectInfo() error");
        if (error != QX_OK) return error;
    }
    return Ended(family.function, QX_OK);
}

uint32_t SendIdentityTables(QorDevCtlQxzavrin& ctl, const char* function) {
    WriteLog(LOG_TRACE, function, "start");
    FillIdentity(ctl.m_szLUTTable);
    // Both tables become the identity but only m_szLUTTable is sent; m_szLUTTable2 is the one the
    // image-library selection passes to its control call.
    FillIdentity(ctl.m_szLUTTable2);
    return Ended(function, SendLut(ctl, function));
}

uint32_t SendQxzavrin5Tables(QorDevCtlQxzavrin& ctl, const char* function) {
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    // Returns before the trace line because SendIdentityTables writes its own start and end.
    if (p.HW_PROCESSING == 0) return SendIdentityTables(ctl, function);
    WriteLog(LOG_TRACE, function, "start");
    const bool colourDetect = p.ucHwColorDetect == 1;
    const Tone* tone = colourDetect ? &kToneGrayColour : ToneOfMode(p.ucScanMode);
    if (tone) Build(ctl, *tone, ctl.m_szLUTTable);
    uint32_t error = SendLut(ctl, function);
    if (error == QX_OK && colourDetect) {
        // The line-art table is built in the same buffer, so it must wait until the first table
        // has been sent. If that send failed, the buffer keeps the first table and no gamma goes
        // out.
        Build(ctl, kToneLineart, ctl.m_szLUTTable);
        error = SendGamma(ctl, ctl.m_szLUTTable, function);
    }
    return Ended(function, error);
}

// While the scanner processes, the mode chooses the command: colour goes out as a LUT from
// m_szLUTTable, the other modes as a gamma table from m_szLUTTable3. One call sends one table,
// where SendQxzavrin5Tables may send two.
uint32_t SendBrandor3Tables(QorDevCtlQxzavrin& ctl, const char* function) {
    const QOR_PROP_INFO& p = ctl.m_PropInfo;
    if (p.HW_PROCESSING == 0) return SendIdentityTables(ctl, function);
    WriteLog(LOG_TRACE, function, "start");
    if (p.ucScanMode == QX_SCAN_MODE_COLOR) {
        Build(ctl, kToneGrayColour, ctl.m_szLUTTable);
        return Ended(function, SendLut(ctl, function));
    }
    // The other modes go through the gamma table; automatic colour and
    // multi-image send it as it stands.
    if (const Tone* tone = ToneOfMode(p.ucScanMode)) Build(ctl, *tone, ctl.m_szLUTTable3);
    return Ended(function, SendGamma(ctl, ctl.m_szLUTTable3, function));
}

}  // namespace familystart
