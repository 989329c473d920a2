// The generic controller: device identification and the small scan-flow
// hooks (readiness, lamp, paper checks, paper moves, scan start, colour
// detection).
#include "qor_devctl_qxzavrin.h"

#include "device_table.h"
#include "dravo_log.h"
#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"
#include "qx_wire.h"

#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// "ProductID", an ideographic space, the code's name.
constexpr const char* kProductMismatch = "ProductID\xE3\x80\x80QX_ERR_CTL_NOT_SUPPORT";

// The padding is part of the value, because the product string is compared with strcmp.
// "qx-3706wu" therefore carries seven trailing spaces to reach 16 characters, and a row padded to
// another length would never match a 16-character answer.
struct ProductRow {
    int32_t devType;
    const char* product;  // 16 characters, space padded
};

// Device types 25 to 32 have no row. ExpectedProductName then gives an empty string, and
// DoCheckDeviceCondition refuses the device, so a new model needs its row here before it can be
// opened.
constexpr ProductRow kProducts[] = {
    {0, "qx-3706wu       "},  {1, "qx-3794wu       "},  {2, "qx-3794Cwu      "},
    {3, "qx-3714wu       "},  {4, "qx-3006wu       "},  {5, "qx-3094wu       "},
    {6, "qx-3094Cwu      "},  {7, "qx-3014wu       "},  {8, "qx-3794Qwu      "},
    {9, "qx-3714Qwu      "},  {10, "qx-3094Qwu      "}, {11, "qx-3014Qwu      "},
    {12, "qx-3714QHTwu    "}, {13, "qx-3014QHTwu    "}, {14, "qx-3796QHTwu    "},
    {15, "qx-3096QHTwu    "}, {16, "qx-3794QHTwu    "}, {17, "qx-3094QHTwu    "},
    {18, "qx-3706QHTwu    "}, {19, "qx-3006QHTwu    "}, {20, "qx-3704QHTwu    "},
    {21, "qx-3004QHTwu    "}, {22, "NV06            "}, {23, "NV94            "},
    {24, "NV94M           "}, {33, "qx-3774wu       "},
};

// Tests an inclusive numeric range, so it depends on the order of the codes in qx_result_codes.h.
// A code inserted between the two ends becomes a paper condition for DoADFCheck and
// DoCheckPaperJam as well.
bool IsPaperCondition(uint32_t code) { return code >= QX_ERR_CTL_PAPER_JAM && code <= QX_ERR_CTL_DATA_NOT_ENOUGH; }

}  // namespace

// Bases are built before members, so QxCommandSet receives the address of m_managerPort before
// that port is constructed. The base constructor may keep the pointer but must not call through
// it. A given port replaces the manager port for the commands, though m_managerPort is still
// built.
QorDevCtlQxzavrin::QorDevCtlQxzavrin(QxUsbPort* port)
    : QorDevCtl(),
      QxCommandSet(port ? port : &m_managerPort),
      m_managerPort(m_pManagerUsb),
      m_imprinter(this, QxImprinter::Hooks{
                            // Through the slot, so a family's own body is the one asked.
                            [this](uint16_t& type) { return SC_SupportEndoCounterType(type); },
                            SetEndorserInfoForImprinter, &g_dwEndorserCounterType, &fSendEndorser}) {
    SetDeviceType(m_iDevType);
}

uint32_t QorDevCtlQxzavrin::DoImprinterEndorser() { return m_imprinter.DoImprinterEndorser(); }

// The default answer, taken from the imprinter. The hook set up in the constructor calls this
// virtual method, so a family that overrides it changes what m_imprinter is told, without touching
// the imprinter.
uint32_t QorDevCtlQxzavrin::SC_SupportEndoCounterType(unsigned short& counterType) {
    return m_imprinter.SC_SupportEndoCounterType(counterType);
}

QorDevCtlQxzavrin::~QorDevCtlQxzavrin() {
    // The scan thread calls this class's hooks: it must end before the
    // object stops being one.
    m_bIsCancel = 1;
    // The cancel flag has to be up before the join, otherwise this would wait on a scan that
    // nobody has asked to stop.
    JoinScanThread();
}

// The command set builds the path, and the finished path is then copied into the controller's own
// member of the same name. Changing only one of the two would leave the controller and its
// commands looking at different status files.
bool QorDevCtlQxzavrin::UseHardwareStatusFile(const char* folder, const char* deviceName) {
    const bool named = folder ? QxCommandSet::SetHardwareStatusFile(folder, deviceName)
                              : QxCommandSet::SetHardwareStatusFile(deviceName);
    // The memcpy below takes its length from the destination, so a smaller source array would be
    // read past its end. Unequal sizes stop the build here.
    static_assert(sizeof QorDevCtl::m_szHardwareStatusPath == sizeof QxCommandSet::m_szHardwareStatusPath,
                  "one path, two copies");
    // Done even when the name was refused, so both copies stay equal whatever the result.
    std::memcpy(QorDevCtl::m_szHardwareStatusPath, QxCommandSet::m_szHardwareStatusPath,
                sizeof QorDevCtl::m_szHardwareStatusPath);
    return named;
}

const char* QorDevCtlQxzavrin::ExpectedProductName(int32_t devType) {
    // Searches by type instead of indexing, since the types have a gap: type 33 sits at index 25.
    for (const ProductRow& row : kProducts) {
        if (row.devType == devType) return row.product;
    }
    return "";
}

// Reads the global row of the opened model, so the answer is about that model and not about a
// particular controller object. With no row set, or with an option outside the four known ones,
// the setting counts as not offered.
bool QorDevCtlQxzavrin::ModelSupports(int option) {
    const DEVICE_OPTION_CONTROL* row = g_tpDevCtlInfo;
    if (!row) return false;
    switch (option) {
    case QX_OPT_SOURCE: return row->tSource.iSupport != 0;
    case QX_OPT_BACKGROUND: return row->tBackground.iSupport != 0;
    case QX_OPT_PREPICK: return row->tPrepick.iSupport != 0;
    case QX_OPT_SLEEP: return row->tSleepMode.iSupport != 0;
    default: return false;
    }
}

// Confirms that the connected device is the model this controller was set up for, and only then
// keeps its revision. On a failed read or a mismatch, m_PropInfo.szRevision stays as it was.
uint32_t QorDevCtlQxzavrin::DoCheckDeviceCondition() {
    QxTraceScope trace("DoCheckDeviceCondition");
    QX_HARDWARE_INFO info;
    const uint32_t error = GetHardwareInfo(&info);
    if (error != QX_OK) return error;
    const char* expected = ExpectedProductName(m_iDevType);
    // The empty string is tested first, because a type without a row would otherwise match a
    // device that reports an empty product name.
    if (!*expected || std::strcmp(info.szProduct, expected) != 0) {
        WriteLog(LOG_ERROR, "DoCheckDeviceCondition", kProductMismatch);
        return QX_ERR_CTL_NOT_SUPPORT;
    }
    // Copies a fixed number of bytes instead of stopping at a terminator, so the last byte is set
    // by hand afterwards to keep the revision a valid string.
    std::memcpy(m_PropInfo.szRevision, info.szRevision, sizeof m_PropInfo.szRevision - 1);
    m_PropInfo.szRevision[sizeof m_PropInfo.szRevision - 1] = '\0';
    return QX_OK;
}

uint32_t QorDevCtlQxzavrin::DoCreateDevice() {
    QxTraceScope trace("DoCreateDevice");
    const uint32_t error = SetFirstReadDate();
    if (error != QX_OK) WriteLog(LOG_ERROR, "DoCreateDevice", "(ulError = SetFirstReadDate()) != VDL_OK");
    return error;
}

uint32_t QorDevCtlQxzavrin::DoReleaseDevice() {
    QxTraceScope trace("DoReleaseDevice");
    return QX_OK;
}

// Polls TestUnitReady until it succeeds, fails for a reason that waiting cannot cure, or the limit
// runs out. Only a busy status and a "not ready" condition keep the loop going.
uint32_t QorDevCtlQxzavrin::DoCheckScanReady() {
    QxTraceScope trace("DoCheckScanReady");
    // The device may stay busy or not ready; the wait is bounded so that a
    // stuck scanner ends in an error instead of a hang.
    const Clock::time_point deadline = Clock::now() + m_readyWaitLimit;
    for (;;) {
        const uint32_t error = TestUnitReady();
        if (error == QX_OK) return QX_OK;
        if (error != QX_ERR_CTL_STATUS_NOT_GOOD) {
            WriteLog(LOG_ERROR, "DoCheckScanReady", "other error");
            return error;
        }
        // Remembers why the device is being waited for, so that a timeout reports busy or not
        // ready according to the last answer.
        uint32_t waitingFor = QX_ERR_CTL_DEVICE_BUSY;
        if (m_byScsiStatus != QX_STATUS_BUSY) {
            // A busy status already says enough to wait. Any other bad status is first turned into
            // a specific condition, and everything except "not ready", such as a paper fault, goes
            // straight back to the caller.
            const uint32_t condition = DoCheckReturnError(QX_ERR_CTL_STATUS_NOT_GOOD);
            if (condition != QX_ERR_CTL_NOT_READY) {
                WriteLog(LOG_ERROR, "DoCheckScanReady", "QX_ERR_CTL_STATUS_NOT_GOOD");
                return condition;
            }
            waitingFor = QX_ERR_CTL_NOT_READY;
        }
        // Tested after the probe, so even a limit of zero asks the device once, and a device that
        // became ready during the last sleep is still accepted.
        if (Clock::now() >= deadline) {
            WriteLog(LOG_ERROR, "DoCheckScanReady", "the device did not get ready in time");
            return waitingFor;
        }
        std::this_thread::sleep_for(m_readyPollInterval);
    }
}

// Repeats the lamp command while the device answers with a check condition whose sense key is 2,
// which SCSI defines as not ready. Each round sends LampControl again, since a refused command has
// not switched the lamp on.
uint32_t QorDevCtlQxzavrin::DoTryLampOn() {
    QxTraceScope trace("DoTryLampOn");
    const Clock::time_point start = Clock::now();
    for (;;) {
        const uint32_t error = LampControl(true);
        if (error == QX_OK) return QX_OK;
        // Sense data is only worth reading after a check condition. A busy status or a transport
        // error ends the attempt at once with its own code.
        if (error != QX_ERR_CTL_STATUS_NOT_GOOD || m_byScsiStatus != QX_STATUS_CHECK_CONDITION) {
            WriteLog(LOG_ERROR, "DoTryLampOn", "ulError != VDL_OK");
            return error;
        }
        std::this_thread::sleep_for(m_lampPollInterval);
        // The limit is checked after the pause and before the sense read. With the defaults, 121
        // seconds and 50 ms, the last round may overrun by about one pause plus the time of the
        // command.
        if (Clock::now() - start >= m_lampWaitLimit) return QX_ERR_CTL_STATUS_NOT_GOOD;
        QX_SENSE sense;
        const uint32_t senseError = RequestSense(&sense);
        if (senseError != QX_OK) {
            WriteLog(LOG_ERROR, "DoTryLampOn", "RequestSense(&Sense) != VDL_OK");
            return senseError;
        }
        // Sense key 0 means that nothing is wrong any more, so this counts as success without
        // sending the lamp command again.
        if (sense.ucSenseKey == 0) return QX_OK;
        if (sense.ucSenseKey != 2) {
            WriteLog(LOG_ERROR, "DoTryLampOn", "RequestSense(&Sense) == VDL_OK other error");
            return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
        }
    }
}

uint32_t QorDevCtlQxzavrin::DoGHSCheck(QX_HARDWARE_STATUS* status) {
    QxTraceScope trace("DoGHSCheck");
    const uint32_t error = GetHardwareStatus(status);
    if (error != QX_OK) WriteLog(LOG_ERROR, "DoGHSCheck", "(ulError = GetHardwareStatus(&Status)) != VDL_OK");
    return error;
}

uint32_t QorDevCtlQxzavrin::DoGetCurrentHDStatus(QX_HARDWARE_STATUS* status) {
    QxTraceScope trace("DoGetCurrentHDStatus");
    const uint32_t error = GetCurrentHardwareStatus(status);
    if (error != QX_OK)
        WriteLog(LOG_ERROR, "DoGetCurrentHDStatus", "(ulError = GetCurrentHardwareStatus(pHDStatus)) != VDL_OK");
    return error;
}

// Reports only paper conditions. Whatever else GetProperError returns is treated here as no
// obstacle, and the method answers QX_OK.
uint32_t QorDevCtlQxzavrin::DoADFCheck() {
    QxTraceScope trace("DoADFCheck");
    QX_HARDWARE_STATUS status;
    const uint32_t error = GetHardwareStatus(&status);
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, "DoADFCheck", "(ulError = GetHardwareStatus(&Status)) != VDL_OK");
        return error;
    }
    // Taken on the first scan only, so later sheets of the batch keep the same mode. It is stored
    // before the paper check and is therefore set even when that check fails.
    if (m_bFirstScan) m_bScanMode = status.ucRaw[0] & 0x01;
    const uint32_t condition = GetProperError();
    if (IsPaperCondition(condition)) {
        WriteLog(LOG_ERROR, "DoADFCheck", "ulError = GetProperError();");
        return condition;
    }
    return QX_OK;
}

// Runs after a sheet, unlike DoADFCheck, so "no paper" is accepted both when the status read
// succeeds and when it ends in a check condition.
uint32_t QorDevCtlQxzavrin::DoCheckPaperJam() {
    QxTraceScope trace("DoCheckPaperJam");
    QX_HARDWARE_STATUS status;
    const uint32_t error = GetHardwareStatus(&status);
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, "DoCheckPaperJam", "(ulError = GetHardwareStatus(&Status)) != VDL_OK");
        // The sheet has been read whole: a status read that answers with an
        // empty feeder tells the end of the stack after it, as below, and
        // must not cost the page.
        if (error != QX_ERR_CTL_STATUS_NOT_GOOD || m_byScsiStatus != QX_STATUS_CHECK_CONDITION) return error;
        // On this path the code is not filtered by IsPaperCondition. The status read itself
        // failed, so every answer except "no paper" is passed on.
        const uint32_t answer = GetProperError();
        return answer == QX_ERR_CTL_NO_PAPER ? QX_OK : answer;
    }
    const uint32_t condition = GetProperError();
    // An empty feeder after a page is the normal end, not a fault.
    if (IsPaperCondition(condition) && condition != QX_ERR_CTL_NO_PAPER) {
        WriteLog(LOG_ERROR, "DoCheckPaperJam", "ulError = GetProperError();");
        return condition;
    }
    return QX_OK;
}

// Shared body of the load, eject and reverse hooks. The flatbed has no paper path, so the request
// succeeds there without a command being sent.
uint32_t QorDevCtlQxzavrin::PaperMove(int action, bool ejecting) {
    if (m_PropInfo.ucSource == QX_SOURCE_FLATBED) return QX_OK;
    uint32_t error = PaperControl(action);
    if (error == QX_ERR_CTL_STATUS_NOT_GOOD && m_byScsiStatus == QX_STATUS_CHECK_CONDITION) {
        // Replaces the general "status not good" with the specific cause. Other failures, a busy
        // status among them, keep the code from PaperControl.
        error = GetProperError();
        // Ejecting from an empty path already has the wanted result. For loading or reversing, the
        // missing sheet is a real error and stays one.
        if (ejecting && error == QX_ERR_CTL_NO_PAPER) error = QX_OK;
    }
    return error;
}

uint32_t QorDevCtlQxzavrin::DoLoadPaper() {
    QxTraceScope trace("DoLoadPaper");
    return PaperMove(QX_PAPER_LOAD, false);
}

uint32_t QorDevCtlQxzavrin::DoEjectPaper() {
    QxTraceScope trace("DoEjectPaper");
    return PaperMove(QX_PAPER_EJECT, true);
}

uint32_t QorDevCtlQxzavrin::DoReversePaper() {
    QxTraceScope trace("DoReversePaper");
    return PaperMove(QX_PAPER_REVERSE, false);
}

// Starts either a plain scan or one with colour detection in the device. The argument selects the
// side: the flatbed shares the front's value, and duplex uses 0xFF in both forms. Detection uses
// 0x01 and 0x81, equal to the lineart window constants, where the plain scan uses 0x00 and 0x80.
uint32_t QorDevCtlQxzavrin::DoStartScan() {
    QxTraceScope trace("DoStartScan");
    const uint8_t source = m_PropInfo.ucSource;
    if (!HwColorDetectOn()) {
        switch (source) {
        case QX_SOURCE_FLATBED:
        case QX_SOURCE_ADF_FRONT: return Scan(0x00);
        case QX_SOURCE_ADF_BACK: return Scan(0x80);
        case QX_SOURCE_ADF_DUPLEX: return Scan(0xFF);
        default: return QX_OK;
        }
    }
    uint32_t error = QX_OK;
    switch (source) {
    case QX_SOURCE_FLATBED:
    case QX_SOURCE_ADF_FRONT: error = AutoColorDetectScan(0x01); break;
    case QX_SOURCE_ADF_BACK: error = AutoColorDetectScan(0x81); break;
    case QX_SOURCE_ADF_DUPLEX: error = AutoColorDetectScan(0xFF); break;
    default: break;
    }
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, "DoStartScan", "AutoColorDetectScan() error");
        return error;
    }
    // Blocks until the device has judged the page, so m_AutoColorDetectInfo is filled in before a
    // successful detection scan returns to the caller.
    error = DoGetAutoColorDetectInfo();
    if (error != QX_OK) WriteLog(LOG_ERROR, "DoStartScan", "DoGetAutoColorDetectInfo() error");
    return error;
}

uint32_t QorDevCtlQxzavrin::DoGetAutoColorDetectInfo() {
    static const char* const kFunction = "DoGetAutoColorDetectInfo";
    QxTraceScope trace(kFunction);
    const Clock::time_point start = Clock::now();
    QX_AUTO_COLOR_DETECT_INFO info;
    uint32_t error;
    for (;;) {
        // Cleared for each attempt, so flags from a failed answer cannot pass for part of the next
        // one.
        info = QX_AUTO_COLOR_DETECT_INFO{};
        error = GetAutoColorDetectInfo(&info);
        // Only "status not good" means the result is still pending. Success and all other errors
        // leave the loop and are told apart below.
        if (error != QX_ERR_CTL_STATUS_NOT_GOOD) break;
        WriteLog(LOG_TRACE, kFunction, "ulError = GetAutoColorDetectInfo() != VDL_OK continue");
        if (Clock::now() - start > m_colorDetectWaitLimit) return QX_ERR_CTL_DEVICE_BUSY;
        // A short pause keeps the poll off the bus between answers.
        std::this_thread::sleep_for(m_colorDetectPollInterval);
    }
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, kFunction, "ulError = GetAutoColorDetectInfo() != VDL_OK");
        WriteLog(LOG_ERROR, kFunction, "!m_AutoColorInfo.bFImg");
        return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
    }
    const uint8_t source = m_PropInfo.ucSource;
    // Each scanned side must have its flag set: the back alone for a back scan, the front for
    // flatbed and front, both for duplex. These checks come before m_AutoColorDetectInfo is
    // written, so an incomplete answer leaves the previous result in place.
    if (source == QX_SOURCE_ADF_BACK) {
        if (!info.bBImg) {
            WriteLog(LOG_ERROR, kFunction, "!m_AutoColorInfo.bBImg");
            return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
        }
    } else {
        if (!info.bFImg) {
            WriteLog(LOG_ERROR, kFunction, "!m_AutoColorInfo.bFImg");
            return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
        }
        if (source == QX_SOURCE_ADF_DUPLEX && !info.bBImg) {
            WriteLog(LOG_ERROR, kFunction, "!m_AutoColorInfo.bBImg");
            return QX_ERR_CTL_NOT_UNDERSTAND_EXCEPTION;
        }
    }

    QOR_AUTO_COLOR_DETECT_INFO& d = m_AutoColorDetectInfo;
    d.ucFWinID = info.ucFWinID;
    d.ucBWinID = info.ucBWinID;
    // The window the device chose carries its verdict. A front window of 0x00 gives 3, logged
    // below as colour, while 0x01 gives 0, logged as lineart. The back works the same way with
    // 0x80 and 0x81.
    d.ucFResult = info.ucFWinID == QX_WINDOW_FRONT ? 3 : 0;
    d.ucBResult = info.ucBWinID == QX_WINDOW_BACK ? 3 : 0;
    // Detection counts as failed only when both flags of a side are set; one flag alone is still a
    // success.
    d.bFDetectFailed = info.bFFlagA && info.bFFlagB;
    d.bBDetectFailed = info.bBFlagA && info.bBFlagB;
    d.ucFLevel = info.ucFLevel;
    d.ucBLevel = info.ucBLevel;

    if (source != QX_SOURCE_ADF_BACK) {
        if (d.bFDetectFailed) {
            WriteLog(LOG_TRACE, kFunction, "HardWare Front Page Detect Failure");
        } else {
            WriteLog(LOG_TRACE, kFunction, "HardWare Front Page Detect Success");
            WriteLog(LOG_TRACE, kFunction, d.ucFResult == 3 ? "Front Page Detect Is Color" : "Front Page Detect Is Lineart");
        }
    }
    // Relies on the numbering of the sources: back is 2 and duplex 3, while flatbed (0) and front
    // (1) have no back page to report.
    if (source >= QX_SOURCE_ADF_BACK) {
        if (d.bBDetectFailed) {
            WriteLog(LOG_TRACE, kFunction, "HardWare Back Page Detect Failure");
        } else {
            WriteLog(LOG_TRACE, kFunction, "HardWare Back Page Detect Success");
            WriteLog(LOG_TRACE, kFunction, d.ucBResult == 3 ? "Back Page Detect Is Color" : "Back Page Detect Is Lineart");
        }
    }
    return QX_OK;
}

// With false, nothing is sent to the device and the call succeeds.
uint32_t QorDevCtlQxzavrin::DoClearDeviceDataBuf(bool clear) {
    QxTraceScope trace("DoClearDeviceDataBuf");
    return clear ? CancelReadImageData() : QX_OK;
}

// The qualified name is essential in this and the following forwarders: an unqualified call would
// find this override again and recurse without end. They connect the controller's virtual hooks to
// the command set's implementations.
uint32_t QorDevCtlQxzavrin::DoCheckReturnError(unsigned int error) { return QxCommandSet::DoCheckReturnError(error); }

// The counters come back through the four pointers, which are handed on as given, so the command
// set decides how a null one is treated.
uint32_t QorDevCtlQxzavrin::DoGetCount(unsigned int* scanPages, unsigned int* pickRoller, unsigned int* padAssy,
                                       unsigned int* flatbed) {
    return QxCommandSet::DoGetCount(scanPages, pickRoller, padAssy, flatbed);
}

uint32_t QorDevCtlQxzavrin::DoClearCount(unsigned char which) { return QxCommandSet::DoClearCount(which); }

uint32_t QorDevCtlQxzavrin::DoScanButtonSend(void* bytes, unsigned int length) {
    return QxCommandSet::DoScanButtonSend(bytes, length);
}

uint32_t QorDevCtlQxzavrin::DoScanButtonRecieve(void* buffer, unsigned int length) {
    return QxCommandSet::DoScanButtonRecieve(buffer, length);
}

uint32_t QorDevCtlQxzavrin::GetSleepTime(unsigned char* sleepByte) { return QxCommandSet::GetSleepTime(sleepByte); }

uint32_t QorDevCtlQxzavrin::SetSleepTime(unsigned char minutes) { return QxCommandSet::SetSleepTime(minutes); }

uint32_t QorDevCtlQxzavrin::ReadHardWareInfo(SCInfo* info) { return QxCommandSet::ReadHardWareInfo(info); }

