/*
 * Loads paper, waits for a sheet fed by hand, and reads and writes the scanner's power-off timer.
 * LoadFamilyPaper calls back into the family for the wait and sends the load when that wait
 * reports the sheet loadable. SetPowerOff reads the current timer first, because ChoosePowerOff
 * may have to keep its time, and then stores the two bytes chosen. Failures come back as result
 * codes, and the log lines carry the function name the caller passed in.
 */
#include "family_paper.h"

#include "dravo_log.h"
#include "devctl/qor_devctl_qxzavrin.h"
#include "wire/qx_result_codes.h"
#include "wire/qx_usb_port.h"

#include <cstring>
#include <thread>

namespace paperfeed {
namespace {

constexpr uint8_t kCheckCondition = 2;
constexpr uint32_t kCancelled = 2;  // the SANE status the scan engine passes on

uint32_t Failed(const char* function, const char* text, uint32_t code) {
    WriteLog(LOG_ERROR, function, text);
    return code;
}

uint32_t Ended(const char* function, uint32_t result) {
    WriteLog(LOG_TRACE, function, "end");
    return result;
}

// The raw hardware-status bits the manual-feed wait judges.
bool HandFeedAsked(const QX_HARDWARE_STATUS& s) { return (s.ucRaw[1] & 0x02) != 0; }  // byte 4 bit 1
bool PaperPresent(const QX_HARDWARE_STATUS& s) { return (s.ucRaw[0] & 0x80) != 0; }   // byte 3 bit 7
bool SheetFed(const QX_HARDWARE_STATUS& s) { return (s.ucRaw[3] & 0x02) != 0; }       // byte 6 bit 1

const char* const kStatusFailure = "(ulError = GetHardwareStatus(&tStatus)) != VDL_OK";

constexpr std::size_t kNameSize = 16;
// Each array is 17 bytes long with its terminating NUL. The exchanges pass kNameSize, so the NUL
// is not sent.
const char kGetPowerOff[] = "GET POWOFF TIME ";
const char kSetPowerOff[] = "SET POWOFF TIME ";
static_assert(sizeof kGetPowerOff == kNameSize + 1 && sizeof kSetPowerOff == kNameSize + 1,
              "diagnostic names are 16 characters");

constexpr uint8_t kSecondByte = 30;
constexpr uint8_t kSpecialSecondByte = 6;
constexpr uint8_t kSpecialTimer = 0x7F;
constexpr uint8_t kDisabled = 0x80;

}  // namespace

uint32_t LoadFamilyPaper(QorDevCtlQxzavrin& ctl, LoadForm form, const char* function,
                         const std::function<uint32_t(bool&)>& wait) {
    WriteLog(LOG_TRACE, function, "start");
    // ManualFeed skips this test and goes on even with the flatbed as the source.
    if (form != LoadForm::ManualFeed && ctl.m_PropInfo.ucSource == QX_SOURCE_FLATBED) return QX_OK;
    if (form != LoadForm::Feeder) {
        bool loadable = false;
        const uint32_t error = wait(loadable);
        if (error != QX_OK) return Failed(function, "(ulError = DoManualFeedTimeOutCheck(bRes)) != VDL_OK", error);
        // A wait that succeeds but leaves loadable false ends the slot with QX_OK, and no load is
        // sent.
        if (!loadable) return Ended(function, QX_OK);
    }
    uint32_t error = ctl.PaperControl(QX_PAPER_LOAD);
    // Status 2 says only that a condition is pending, so GetProperError fetches the code that
    // names it. Other failures of PaperControl pass through unchanged.
    if (error == QX_ERR_CTL_STATUS_NOT_GOOD && ctl.m_byScsiStatus == kCheckCondition) error = ctl.GetProperError();
    return Ended(function, error);
}

uint32_t WaitForManualFeed(QorDevCtlQxzavrin& ctl, const char* function, bool& loadable,
                           const std::function<uint32_t()>& start) {
    WriteLog(LOG_TRACE, function, "start");
    QX_HARDWARE_STATUS status;
    uint32_t error = ctl.GetHardwareStatus(&status);
    if (error != QX_OK) return Failed(function, kStatusFailure, error);
    if (!HandFeedAsked(status)) {
        loadable = true;
        return QX_OK;
    }
    if ((error = start()) != QX_OK) return Failed(function, "DoStartManualFeed() != VDL_OK", error);
    for (;;) {
        // The status is cleared before each poll, so a bit from the last round cannot end the
        // wait.
        status = QX_HARDWARE_STATUS{};
        if ((error = ctl.GetHardwareStatus(&status)) != QX_OK)
            return Ended(function, Failed(function, kStatusFailure, error));
        if (!PaperPresent(status) || SheetFed(status)) {
            loadable = true;
            return Ended(function, QX_OK);
        }
        // Cancel is tested after the sheet, so a sheet found in the same round still counts as
        // loadable. On cancel, loadable keeps the caller's value.
        if (ctl.m_bIsCancel) return Ended(function, kCancelled);
        std::this_thread::sleep_for(ctl.m_manualFeedPollInterval);
    }
}

uint32_t StartManualFeed(QorDevCtlQxzavrin& ctl, QxUsbPort& port, const char* function) {
    WriteLog(LOG_TRACE, function, "start");
    const uint8_t cdb[10] = {0xF1, 0x0C};
    // The lock is held until return, so no other exchange can come between the command and the
    // reading of its status.
    auto exchange = port.LockExchange();
    port.SetUsbTimeOut(kQxLongTimeoutMs);
    if (ctl.RawWriteCommand(cdb, sizeof cdb) != QX_OK) return Failed(function, "QX_ERR_CTL_COMMAND", QX_ERR_CTL_COMMAND);
    uint8_t status = 0;
    if (ctl.RawReadStatus(&status) != QX_OK) return Failed(function, "QX_ERR_CTL_STATUS", QX_ERR_CTL_STATUS);
    // Stored before it is judged, so the controller shows the refusing status to whoever handles
    // the failure.
    ctl.m_byScsiStatus = status;
    if (status != 0) return Failed(function, "QX_ERR_CTL_STATUS_NOT_GOOD", QX_ERR_CTL_STATUS_NOT_GOOD);
    return Ended(function, QX_OK);
}

PowerOffBytes ChoosePowerOff(bool disable, uint32_t minutes, uint8_t current) {
    // Whole steps run from 1 (15 minutes) to 126 (1890 minutes); 127 is left for the special
    // setting. 240 minutes gives 16, or 0x10, and 0x90 when disabled. 65535 is also a multiple of
    // 15, so the upper bound is what keeps it out.
    if (minutes >= 15 && minutes <= 1890 && minutes % 15 == 0) {
        const uint8_t steps = static_cast<uint8_t>(minutes / 15);
        return {static_cast<uint8_t>(disable ? steps | kDisabled : steps), kSecondByte};
    }
    if (minutes == 3) return disable ? PowerOffBytes{0xFF, kSecondByte} : PowerOffBytes{kSpecialTimer, kSpecialSecondByte};
    // For other minutes the scanner's own time is kept and only bit 7 changes: current 0x90
    // becomes 0x10 when enabling. A kept time of 127 needs its own second byte again.
    const uint8_t time = current & 0x7F;
    if (disable) return {static_cast<uint8_t>(time | kDisabled), kSecondByte};
    return {time, time == kSpecialTimer ? kSpecialSecondByte : kSecondByte};
}

uint32_t QueryPowerOff(QorDevCtlQxzavrin& ctl, Diagnostic diagnose, const char* function, uint8_t* timer,
                       uint8_t* second) {
    WriteLog(LOG_TRACE, function, "start");
    if (!timer || !second)
        return Failed(function, "QorDevCtlQxzavrin::DoGetDevicePowerOffTime failed", QX_ERR_CTL_ILLEGAL_PARAM);
    const QxCommandSet::DiagnosticSteps steps = QxCommandSet::ReadDiagnosticSteps(function);
    uint8_t answer[2] = {};
    const uint32_t error = (ctl.*diagnose)(steps, reinterpret_cast<const uint8_t*>(kGetPowerOff), kNameSize,
                                           kQxKeepTimeout, answer, sizeof answer, kQxKeepTimeout);
    // A status that is not good still leaves the bytes the scanner sent.
    if (error == QX_OK || error == QX_ERR_CTL_STATUS_NOT_GOOD) {
        *timer = answer[0];
        *second = answer[1];
    }
    return error == QX_OK ? Ended(function, QX_OK) : error;
}

uint32_t StorePowerOff(QorDevCtlQxzavrin& ctl, Diagnostic diagnose, const char* function, uint8_t timer,
                       uint8_t second) {
    WriteLog(LOG_TRACE, function, "start");
    const QxCommandSet::DiagnosticSteps steps = QxCommandSet::WriteDiagnosticSteps(function);
    // The parameter list is 18 bytes: the 16-character name, then the timer and the second byte.
    uint8_t list[kNameSize + 2];
    std::memcpy(list, kSetPowerOff, kNameSize);
    list[kNameSize] = timer;
    list[kNameSize + 1] = second;
    const uint32_t error =
        (ctl.*diagnose)(steps, list, sizeof list, kQxKeepTimeout, nullptr, 0, kQxKeepTimeout);
    return error == QX_OK ? Ended(function, QX_OK) : error;
}

uint32_t SetPowerOff(const char* function, bool disable, uint32_t minutes,
                     const std::function<uint32_t(uint8_t*, uint8_t*)>& query,
                     const std::function<uint32_t(uint8_t, uint8_t)>& store) {
    WriteLog(LOG_TRACE, function, "start");
    uint8_t current = 0, second = 0;
    uint32_t error = query(&current, &second);
    if (error != QX_OK) return Ended(function, Failed(function, "DoGetDevicePowerOffTime != VDL_OK", error));
    // Of the two bytes read, only the timer goes into the choice; the second byte is worked out
    // anew.
    const PowerOffBytes chosen = ChoosePowerOff(disable, minutes, current);
    error = store(chosen.timer, chosen.second);
    if (error != QX_OK) Failed(function, "DoSetDevicePowerOffTime != VDL_OK", error);
    return Ended(function, error);
}

}  // namespace paperfeed
