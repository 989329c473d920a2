// Send Diagnostic / Receive Diagnostic pairs: EEPROM access, counters,
// the first-read date and the pixel-size setting of colour detection.
#include "qx_command_set.h"

#include "dravo_log.h"
#include "qx_result_codes.h"
#include "qx_trace_scope.h"
#include "qx_wire.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Names go out as exactly 16 bytes, space-padded and without the terminating NUL, which is why the
// sizes asserted below are one larger.
constexpr std::size_t kNameSize = 16;
constexpr uint16_t kMaxParameterList = 0xFFFF;

const char kReadEeprom[] = "DEBUG,E2T,RED  W";
const char kWriteEeprom[] = "DEBUG,E2T,WRT  W";
const char kWriteEepromByte[] = "DEBUG,E2T,WRT   ";
const char kCommitEeprom[] = "DEBUG,E2P,WRT   ";
const char kFirstReadDate[] = "FIRST READ DATE ";
const char kGetFirstDate[] = "GET FIRST DATE  ";
const char kGetPixelSize[] = "GET PIXEL SIZE  ";
static_assert(sizeof kReadEeprom == kNameSize + 1 && sizeof kWriteEeprom == kNameSize + 1 &&
                  sizeof kWriteEepromByte == kNameSize + 1 && sizeof kCommitEeprom == kNameSize + 1 &&
                  sizeof kFirstReadDate == kNameSize + 1 && sizeof kGetFirstDate == kNameSize + 1 &&
                  sizeof kGetPixelSize == kNameSize + 1,
              "diagnostic names are 16 characters");

// Logs the message and returns the same code whatever the text, so callers can reject an argument
// in one return statement.
uint32_t IllegalParam(const char* function, const char* message = "QX_ERR_CTL_ILLEGAL_PARAM") {
    WriteLog(LOG_ERROR, function, message);
    return QX_ERR_CTL_ILLEGAL_PARAM;
}

// Stores the high byte first, as the parameter lists need: 532 (0x0214) becomes 0x02, 0x14.
void PutBe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

}  // namespace

// The two-command diagnostics name the step that failed.
#define QX_TWO_STEP_DIAGNOSTIC(fn)                                                              \
    {                                                                                           \
        fn, {"QX_ERR_CTL_COMMAND1", QX_ERR_CTL_COMMAND}, {"QX_ERR_CTL_DATA_OUT", QX_ERR_CTL_DATA_OUT}, \
            {"QX_ERR_CTL_STATUS1", QX_ERR_CTL_STATUS}, {"QX_ERR_CTL_COMMAND2", QX_ERR_CTL_COMMAND},   \
            {"QX_ERR_CTL_DATA_IN", QX_ERR_CTL_DATA_IN}, {"QX_ERR_CTL_STATUS2", QX_ERR_CTL_STATUS},    \
            {"QX_ERR_CTL_STATUS_NOT_GOOD", QX_ERR_CTL_STATUS_NOT_GOOD}                          \
    }

// Builds the message and code for each point where a send-and-fetch pair can fail, in the order
// DiagnoseOnce meets them, with the not-good status last.
QxCommandSet::DiagnosticSteps QxCommandSet::ReadDiagnosticSteps(const char* function) {
    return {function,
            {"Sending 1st command to device failed", QX_ERR_CTL_COMMAND},
            {"Sending parameter list to device failed", QX_ERR_CTL_STATUS},
            {"Receiving status byte for 1st command failed", QX_ERR_CTL_STATUS},
            {"Sending 2nd command to device failed", QX_ERR_CTL_COMMAND},
            {"Receiving data (in) failed", QX_ERR_CTL_DATA_IN},
            {"Receiving status byte for 2nd command failed", QX_ERR_CTL_STATUS},
            {"Status not good", QX_ERR_CTL_STATUS_NOT_GOOD}};
}

// The three fetch steps stay null because DiagnoseOnce returns after the first status when there
// is no answer buffer. Use this table only with a null answer, or a failed fetch would log a null
// message.
QxCommandSet::DiagnosticSteps QxCommandSet::WriteDiagnosticSteps(const char* function) {
    return {function,
            {"Sending  command to device failed", QX_ERR_CTL_COMMAND},
            {"Sending parameter list to device (out) failed", QX_ERR_CTL_DATA_OUT},
            {"Receive status byte for  command failed", QX_ERR_CTL_STATUS},
            {nullptr, 0},
            {nullptr, 0},
            {nullptr, 0},
            {"Status not good", QX_ERR_CTL_STATUS_NOT_GOOD}};
}

// Hands the whole exchange to WhileBusy as one unit, so a repeat resends the command and its
// parameters from the start. The parameter and answer buffers must stay valid until this returns.
uint32_t QxCommandSet::Diagnose(const DiagnosticSteps& steps, const uint8_t* parameters,
                                uint16_t parameterLength, int sendTimeoutMs, uint8_t* answer,
                                uint16_t answerLength, int receiveTimeoutMs) {
    return WhileBusy(steps.function, [&] {
        return DiagnoseOnce(steps, parameters, parameterLength, sendTimeoutMs, answer, answerLength,
                            receiveTimeoutMs);
    });
}

// Runs one attempt: command, parameter list and status, then, if an answer buffer is given, a
// second command, its data and its status. The first step that fails ends the attempt, and its
// entry in the table gives the log text and the result.
uint32_t QxCommandSet::DiagnoseOnce(const DiagnosticSteps& steps, const uint8_t* parameters,
                                    uint16_t parameterLength, int sendTimeoutMs, uint8_t* answer,
                                    uint16_t answerLength, int receiveTimeoutMs) {
    auto fail = [&steps](const DiagnosticStep& step) {
        WriteLog(LOG_ERROR, steps.function, step.message);
        return step.code;
    };
    // Held until return, so that another thread's command cannot slip between the phases and take
    // this one's status or data. The mutex is recursive, so a caller may already hold it.
    auto exchange = m_port->LockExchange();
    if (sendTimeoutMs != kQxKeepTimeout) m_port->SetUsbTimeOut(sendTimeoutMs);
    // Send Diagnostic carries the list length in bytes 3 and 4, high byte first. A 512-byte EEPROM
    // write has a 532-byte list, giving 0x02 and 0x14.
    const uint8_t send[6] = {0x1D, 0, 0, static_cast<uint8_t>(parameterLength >> 8),
                             static_cast<uint8_t>(parameterLength), 0};
    if (RawWriteCommand(send, sizeof send) != QX_OK) return fail(steps.command1);
    if (m_port->RawWriteData(parameters, parameterLength) != 0) return fail(steps.parameters);
    uint8_t status = 0;
    if (RawReadStatus(&status) != QX_OK) return fail(steps.status1);
    if (!answer) {
        // Recorded even when good, since DoCheckReturnError reads this member to tell a check
        // condition from a reservation conflict.
        m_byScsiStatus = status;
        return status == 0 ? QX_OK : fail(steps.notGood);
    }
    // A BUSY device ran nothing: the pair is sent again.
    if (status == QX_STATUS_BUSY) {
        // Returned without logging, unlike the other failures here, since nothing has been fetched
        // yet and the answer buffer is untouched.
        m_byScsiStatus = status;
        return QX_ERR_CTL_STATUS_NOT_GOOD;
    }
    // With an answer to fetch, the first status only has to arrive intact.
    if (receiveTimeoutMs != kQxKeepTimeout) m_port->SetUsbTimeOut(receiveTimeoutMs);
    // Receive Diagnostic Results uses the same length layout: a 512-byte answer gives 0x02 and
    // 0x00.
    const uint8_t receive[6] = {0x1C, 0, 0, static_cast<uint8_t>(answerLength >> 8),
                                static_cast<uint8_t>(answerLength), 0};
    if (RawWriteCommand(receive, sizeof receive) != QX_OK) return fail(steps.command2);
    uint32_t count = 0;
    // A short transfer counts as a failure even when the port reports success, so callers never
    // decode a partly filled answer as a good one.
    if (m_port->RawReadData(answer, answerLength, &count) != 0 || count != answerLength) {
        return fail(steps.answer);
    }
    if (RawReadStatus(&status) != QX_OK) return fail(steps.status2);
    // The second status replaces the first as the pair's outcome. The answer has already been
    // stored by now, so a not-good result can still come with data, which DoGetCount relies on.
    m_byScsiStatus = status;
    return status == 0 ? QX_OK : fail(steps.notGood);
}

// The caller's buffer must hold `size` bytes, the exact amount requested and required back. The
// port's current time-outs are kept.
uint32_t QxCommandSet::GetEEPROMData(uint8_t* buffer, uint16_t size) {
    QxTraceScope trace("GetEEPROMData");
    if (!buffer) return IllegalParam("GetEEPROMData", "byEEPROM == NULL");
    static const DiagnosticSteps kSteps = ReadDiagnosticSteps("GetEEPROMData");
    return Diagnose(kSteps, reinterpret_cast<const uint8_t*>(kReadEeprom), kNameSize, kQxKeepTimeout, buffer,
                    size, kQxKeepTimeout);
}

// Builds one list of name (16 bytes), offset (2), size (2) and data, then sends it without
// fetching an answer. Writing 512 bytes at offset 0 puts 00 00 02 00 in bytes 16 to 19.
uint32_t QxCommandSet::SetEEPROMData(const uint8_t* data, uint16_t size, uint16_t offset) {
    QxTraceScope trace("SetEEPROMData");
    if (!data || size == 0) return IllegalParam("SetEEPROMData", "pbyEEPROM == NULL || usEEPROMSize == 0");
    // The parameter list length is a 16-bit field.
    if (size > kMaxParameterList - 20) return IllegalParam("SetEEPROMData");
    const uint16_t listLength = static_cast<uint16_t>(size + 20);
    // The deleter releases the list on each return path. Because malloc returns null instead of
    // throwing, a failed allocation ends as an error code.
    std::unique_ptr<uint8_t, decltype(&std::free)> list(static_cast<uint8_t*>(std::malloc(listLength)),
                                                         &std::free);
    if (!list) return IllegalParam("SetEEPROMData", "cpDataOut");
    std::memcpy(list.get(), kWriteEeprom, kNameSize);
    PutBe16(list.get() + 16, offset);
    PutBe16(list.get() + 18, size);
    std::memcpy(list.get() + 20, data, size);
    static const DiagnosticSteps kSteps = WriteDiagnosticSteps("SetEEPROMData");
    return Diagnose(kSteps, list.get(), listLength, kQxKeepTimeout, nullptr, 0, kQxKeepTimeout);
}

// Sends the commit name alone, with no data behind it: the same command that DoClearCount issues
// as its second step.
uint32_t QxCommandSet::LockEEPROM() {
    QxTraceScope trace("LockEEPROM");
    static const DiagnosticSteps kSteps = WriteDiagnosticSteps("LockEEPROM");
    return Diagnose(kSteps, reinterpret_cast<const uint8_t*>(kCommitEeprom), kNameSize, kQxKeepTimeout, nullptr,
                    0, kQxKeepTimeout);
}

// Sends the date as four bytes after the name: zero, year, month, day. The device replies with one
// byte, and the call succeeds only if that byte is zero.
uint32_t QxCommandSet::SetSelfTestDate(uint8_t year, uint8_t month, uint8_t day) {
    QxTraceScope trace("SetSelfTestDate");
    uint8_t list[20];
    std::memcpy(list, kFirstReadDate, kNameSize);
    list[16] = 0;
    list[17] = year;
    list[18] = month;
    list[19] = day;
    uint8_t answer[1] = {};
    static const DiagnosticSteps kSteps = QX_TWO_STEP_DIAGNOSTIC("SetSelfTestDate");
    const uint32_t error =
        Diagnose(kSteps, list, sizeof list, kQxLongTimeoutMs, answer, sizeof answer, kQxShortTimeoutMs);
    if (error != QX_OK) return error;
    // The exchange itself went well here; a non-zero reply is the device's refusal and is reported
    // as a data-in error.
    if (answer[0] != 0) {
        WriteLog(LOG_ERROR, "SetSelfTestDate", "QX_ERR_CTL_DATA_IN2");
        return QX_ERR_CTL_DATA_IN;
    }
    return QX_OK;
}

// Reads back the four-byte layout that SetSelfTestDate sends, skipping the leading byte. The
// outputs are written only on success.
uint32_t QxCommandSet::GetSelfTestDate(uint8_t* year, uint8_t* month, uint8_t* day) {
    QxTraceScope trace("GetSelfTestDate");
    if (!year || !month || !day) return IllegalParam("GetSelfTestDate");
    uint8_t answer[4] = {};
    static const DiagnosticSteps kSteps = QX_TWO_STEP_DIAGNOSTIC("GetSelfTestDate");
    const uint32_t error = Diagnose(kSteps, reinterpret_cast<const uint8_t*>(kGetFirstDate), kNameSize,
                                    kQxLongTimeoutMs, answer, sizeof answer, kQxShortTimeoutMs);
    if (error != QX_OK) return error;
    *year = answer[1];
    *month = answer[2];
    *day = answer[3];
    return QX_OK;
}

// Sends both resolutions high byte first, then the source. Sources 1 to 3 pass unchanged, while 0
// or 7, for example, becomes 4.
uint32_t QxCommandSet::SetAutoColor(uint16_t xResolution, uint16_t yResolution, uint8_t source) {
    QxTraceScope trace("SetAutoColor");
    uint8_t list[22];
    std::memcpy(list, kGetPixelSize, kNameSize);
    PutBe16(list + 16, xResolution);
    PutBe16(list + 18, yResolution);
    list[20] = (source >= 1 && source <= 3) ? source : 4;  // 4: flatbed
    list[21] = 0x01;
    // Fetched to complete the pair and then dropped; only the result code reaches the caller.
    uint8_t answer[20];
    static const DiagnosticSteps kSteps = QX_TWO_STEP_DIAGNOSTIC("SetAutoColor");
    return Diagnose(kSteps, list, sizeof list, kQxLongTimeoutMs, answer, sizeof answer, kQxShortTimeoutMs);
}

// Stores today's date only if the device holds no plausible one, so an existing first-read date is
// kept on later calls.
uint32_t QxCommandSet::SetFirstReadDate() {
    QxTraceScope trace("SetFirstReadDate");
    uint8_t year = 0, month = 0, day = 0;
    uint32_t error = GetSelfTestDate(&year, &month, &day);
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, "SetFirstReadDate", "err_handle");
        return error;
    }
    // Month and day alone decide: a stored month of 0 leads to a write, whereas the year is not
    // examined.
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) return QX_OK;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so March 2025 (125 and 2) is sent as year 25,
    // month 3.
    error = SetSelfTestDate(static_cast<uint8_t>(local.tm_year % 100), static_cast<uint8_t>(local.tm_mon + 1),
                            static_cast<uint8_t>(local.tm_mday));
    if (error != QX_OK) WriteLog(LOG_ERROR, "SetFirstReadDate", "err_handle");
    return error;
}

// Reads the whole EEPROM image into a local buffer and derives the four counters from it, leaving
// m_byEEPROM alone.
uint32_t QxCommandSet::DoGetCount(uint32_t* scanPages, uint32_t* pickRoller, uint32_t* padAssy,
                                  uint32_t* flatbed) {
    QxTraceScope trace("DoGetCount");
    if (!scanPages || !pickRoller || !padAssy || !flatbed) return IllegalParam("DoGetCount");
    uint8_t eeprom[kQxEepromSize] = {};
    static const DiagnosticSteps kSteps = QX_TWO_STEP_DIAGNOSTIC("DoGetCount");
    const uint32_t error = Diagnose(kSteps, reinterpret_cast<const uint8_t*>(kReadEeprom), kNameSize,
                                    kQxLongTimeoutMs, eeprom, sizeof eeprom, kQxShortTimeoutMs);
    // Other failures leave the outputs untouched. After a not-good status the counters are still
    // filled and the error is returned with them; the zeroed buffer keeps them defined.
    if (error != QX_OK && error != QX_ERR_CTL_STATUS_NOT_GOOD) return error;
    const QxCounters counters = CountersFromEeprom(eeprom);
    *scanPages = counters.scanPages;
    *pickRoller = counters.pickRoller;
    *padAssy = counters.padAssy;
    *flatbed = counters.flatbed;
    return error;
}

// Takes 1 for the pick roller and 2 for the pad assembly; other values are refused before anything
// is sent.
uint32_t QxCommandSet::DoClearCount(uint8_t which) {
    QxTraceScope trace("DoClearCount");
    uint8_t address;
    if (which == 1) {
        address = kQxPickRollerAddress;
    } else if (which == 2) {
        address = kQxPadAssyAddress;
    } else {
        return IllegalParam("DoClearCount");
    }
    static const DiagnosticSteps kSteps = {
        "DoClearCount",
        {"QX_ERR_CTL_COMMAND", QX_ERR_CTL_COMMAND},
        {"QX_ERR_CTL_DATA_OUT", QX_ERR_CTL_DATA_OUT},
        {"QX_ERR_CTL_STATUS", QX_ERR_CTL_STATUS},
        {nullptr, 0},
        {nullptr, 0},
        {nullptr, 0},
        {"QX_ERR_CTL_STATUS_NOT_GOOD", QX_ERR_CTL_STATUS_NOT_GOOD}};
    uint8_t list[20] = {};
    std::memcpy(list, kWriteEepromByte, kNameSize);
    list[16] = address;
    list[17] = 2;
    // Spans the write and the commit, so no other thread's exchange falls between them. Diagnose
    // locks again on this thread, which the recursive mutex permits.
    auto exchange = m_port->LockExchange();
    const uint32_t error = Diagnose(kSteps, list, sizeof list, kQxLongTimeoutMs, nullptr, 0, kQxKeepTimeout);
    // A failed write returns here, so the commit is never sent for it.
    if (error != QX_OK) return error;
    // The change takes effect only once committed.
    return Diagnose(kSteps, reinterpret_cast<const uint8_t*>(kCommitEeprom), kNameSize, kQxLongTimeoutMs,
                    nullptr, 0, kQxKeepTimeout);
}

// Refreshes m_byEEPROM from the device and hands out the encoded byte, not minutes: 0x83 stands
// for 15 minutes.
uint32_t QxCommandSet::GetSleepTime(uint8_t* sleepByte) {
    QxTraceScope trace("GetSleepTime");
    if (!sleepByte) return IllegalParam("GetSleepTime");
    const uint32_t error = GetEEPROMData(m_byEEPROM, kQxEepromSize);
    if (error != QX_OK) return error;
    *sleepByte = m_byEEPROM[kQxSleepTimeOffset];
    return QX_OK;
}

uint32_t QxCommandSet::SetSleepTime(uint8_t minutes) {
    QxTraceScope trace("SetSleepTime");
    // Covers the read, the change and the write, so another thread using this lock cannot alter
    // the EEPROM or the shared m_byEEPROM in between.
    auto exchange = m_port->LockExchange();
    // The whole image is written back: start from what the device holds, so
    // the counters and settings around the sleep byte survive.
    uint32_t error = GetEEPROMData(m_byEEPROM, kQxEepromSize);
    if (error != QX_OK) return error;
    // Rounds down to a multiple of five minutes: 17 is stored as 0x83, the same as 15.
    m_byEEPROM[kQxSleepTimeOffset] = SleepTimeByte(minutes);
    return SetEEPROMData(m_byEEPROM, kQxEepromSize, 0);
}
