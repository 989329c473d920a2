/*
 * Sets up the imprinter for a batch by converting the user's string, sending the pattern and then
 * sending one or two descriptors. DoImprinterEndorser drives this and fills m_settings first,
 * because the later steps read the settings from there. Each conversion refreshes the shared
 * placeholder table and asks for the counter type through a hook. Errors are logged at each level
 * and passed up unchanged.
 */
#include "qx_imprinter.h"

#include "dravo_log.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"

#include <utility>

uint16_t g_wImprinterFlag = 0;

namespace {
void LogFailure(const char* function, const char* message) { WriteLog(LOG_ERROR, function, message); }
}  // namespace

// A hook given by the caller is kept. The default one captures this, which stays valid because the
// class cannot be copied.
QxImprinter::QxImprinter(QxCommandSet* commands, Hooks hooks) : m_commands(commands), m_hooks(std::move(hooks)) {
    if (!m_hooks.supportEndoCounterType)
        m_hooks.supportEndoCounterType = [this](uint16_t& type) { return SC_SupportEndoCounterType(type); };
}

// Without a scanner-table row *caps stays as it was, so callers that ignore the result go on with
// all columns 0.
bool QxImprinter::Caps(QxImprinterCaps* caps) const {
    if (!lpScannerTable) return false;
    *caps = QxImprinterCaps::FromRow(*lpScannerTable);
    return true;
}

// type is cleared first, so it is 0 after a missing row or a failed INQUIRY. The buffer has 100
// bytes because the decoder reads up to index 99.
uint32_t QxImprinter::SC_SupportEndoCounterType(uint16_t& type) {
    QxTraceScope trace("QorDevCtlQxzavrin::SC_SupportEndoCounterType");
    type = 0;
    QxImprinterCaps caps;
    if (!Caps(&caps)) return QX_OK;
    uint8_t vpd[kQxVpdImprinterLength] = {};
    const uint32_t error = m_commands->Inquiry(0x01, kQxVpdImprinterPage, kQxVpdImprinterLength, vpd);
    if (error != QX_OK) {
        LogFailure("QorDevCtlQxzavrin::SC_SupportEndoCounterType",
                   "Inquiry(0x01, 0xf0, dwInqVPDSize, cInqVPD) != VDL_OK");
        return error;
    }
    type = DecodeEndoCounterType(vpd, caps, &g_wImprinterFlag);
    return QX_OK;
}

uint32_t QxImprinter::DoImprinterEndorser() {
    QxTraceScope trace("QorDevCtlQxzavrin::DoImprinterEndorser");
    const char* function = "QorDevCtlQxzavrin::DoImprinterEndorser";
    // State 0 means the batch is already set up. Without the pointer the set-up runs on each call.
    if (m_hooks.sendEndorser && *m_hooks.sendEndorser == 0) return QX_OK;
    uint32_t error = QX_OK;
    // Starts from defaults, so nothing of an earlier batch remains in fields the hook does not
    // fill.
    m_settings = QxEndorserSettings{};
    if (m_hooks.setEndorserInfo && (error = m_hooks.setEndorserInfo(&m_settings)) != QX_OK) {
        LogFailure(function, "SetEndorserInfo() != VDL_OK");
        return error;
    }
    if ((error = SendEndorser()) != QX_OK) {
        LogFailure(function, "SendEndorser() != VDL_OK");
        return error;
    }
    if ((error = EndorserCommand()) != QX_OK) {
        LogFailure(function, "EndorserCommand() != VDL_OK");
        return error;
    }
    // Cleared only after both steps succeed. After a failure the state stays nonzero, and the next
    // call repeats the whole set-up.
    if (m_hooks.sendEndorser) *m_hooks.sendEndorser = 0;
    return QX_OK;
}

uint32_t QxImprinter::MakeSendEndoString(const char* src, char (&dst)[kQxEndoStringSize], int mode) {
    const char* function = "QorDevCtlQxzavrin::MakeSendEndoString";
    QxTraceScope trace(function);
    if (!src || mode != kQxEndoStringMode) {
        LogFailure(function, "QX_ERR_CTL_ILLEGAL_PARAM");
        return QX_ERR_CTL_ILLEGAL_PARAM;
    }
    // Rebuilt before each conversion so that the dates and the counter are current. This
    // overwrites the table used by the previous conversion.
    MakeTblCvEndorsor(m_settings.lCounter);
    uint16_t type = 0;
    const uint32_t error = m_hooks.supportEndoCounterType(type);
    if (error != QX_OK) {
        LogFailure(function, "SC_SupportEndoCounterType(wWCType) != VDL_OK");
        return error;
    }
    QxImprinterCaps caps;
    Caps(&caps);  // without a row the limits are 0 and only plain text is kept
    BuildEndoString(src, dst, tblCvEndorsor, type, QxEndoLimits{caps.t[6], caps.t[7]});
    return QX_OK;
}

// Needs m_settings filled. The string is converted twice, the second pass reading the output of
// the first, and the pattern carries the second result.
uint32_t QxImprinter::SendEndorser() {
    const char* function = "QorDevCtlQxzavrin::SendEndorser";
    QxTraceScope trace(function);
    char first[kQxEndoStringSize] = {};
    char output[kQxEndoStringSize] = {};
    uint32_t error = MakeSendEndoString(m_settings.szEndorseString, first, kQxEndoStringMode);
    if (error == QX_OK) error = MakeSendEndoString(first, output, kQxEndoStringMode);
    if (error != QX_OK) {
        LogFailure(function, "MakeSendEndoString( g_tQrEndorser.szEndorseString, &szOutputWk[0], 2) != VDL_OK");
        return error;
    }
    QxImprinterCaps caps;
    Caps(&caps);
    // The record takes the counter type from the hook's pointer, 0 if there is none, and not the
    // type the conversion asked for.
    const QxEndorserPattern pattern = BuildEndorserPattern(m_settings, caps, CurrentCounterType(), output);
    // With usEnable 0 the pattern is not sent, but QX_OK still lets DoImprinterEndorser go on to
    // the descriptors.
    if (m_settings.usEnable == 0) return QX_OK;
    if ((error = SC_SendEndorserPattern(0, pattern)) != QX_OK) {
        LogFailure(function, "SC_SendEndorserPattern(0 , wSendLen, &erSend) != VDL_OK");
        return error;
    }
    return QX_OK;
}

// Converts the string once, not twice as SendEndorser does; here the text itself is not sent and
// only decides whether the counter is moved by 100000.
uint32_t QxImprinter::EndorserCommand() {
    const char* function = "QorDevCtlQxzavrin::EndorserCommand";
    QxTraceScope trace(function);
    char output[kQxEndoStringSize] = {};
    uint32_t error = MakeSendEndoString(m_settings.szEndorseString, output, kQxEndoStringMode);
    if (error != QX_OK) {
        LogFailure(function, "MakeSendEndoString(g_tQrEndorser.szEndorseString, &szOutput[0], 2) != VDL_OK");
        return error;
    }
    QxImprinterCaps caps;
    Caps(&caps);
    const uint16_t type = CurrentCounterType();
    const QxEndorserDescriptor first = BuildEndorserDescriptor(m_settings, caps, type, output);
    if ((error = SC_SetEndorser(first)) != QX_OK) {
        LogFailure(function, "SC_SetEndorser(&edSet) != VDL_OK");
        return error;
    }
    QxEndorserDescriptor second;
    if (!BuildSecondEndorserDescriptor(first, m_settings, caps, type, &second)) return QX_OK;
    // The first descriptor has already gone out here. If this one fails, nothing takes the first
    // back; the error leaves the send state set, so a later call sends both again.
    if ((error = SC_SetEndorser(second)) != QX_OK) {
        LogFailure(function, "SC_SetEndorser(&edSet) != VDL_OK");
        return error;
    }
    return QX_OK;
}

uint32_t QxImprinter::SC_SetEndorser(const QxEndorserDescriptor& descriptor) {
    const uint32_t error = m_commands->SetEndorser(descriptor.bytes, descriptor.length);
    if (error != QX_OK) LogFailure("QorDevCtlQxzavrin::SC_SetEndorser", "SetEndorser(desc) != VDL_OK");
    return error;
}

// Passes pattern.length, not the array size, so the unused tail of the 100 bytes is not counted: a
// bare head is 18.
uint32_t QxImprinter::SC_SendEndorserPattern(uint16_t qualifier, const QxEndorserPattern& pattern) {
    const uint32_t error = m_commands->SendEndorserPattern(qualifier, pattern.length, pattern.bytes);
    if (error != QX_OK)
        LogFailure("QorDevCtlQxzavrin::SC_SendEndorserPattern", "SendEndorserPattern(rec) != VDL_OK");
    return error;
}
