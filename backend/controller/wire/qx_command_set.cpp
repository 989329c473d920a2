/*
 * Turns scanner operations into SCSI-style commands on the USB port and brings back their data and
 * status. A command method checks its arguments, fills a CDB of 6 or 10 bytes and a DataPhase, and
 * passes both to Exchange, which repeats ExchangeOnce while the device answers BUSY. One pass has
 * a fixed order: command block, optional data in one direction, status block. StoreAndTestStatus
 * then keeps the status byte in m_byScsiStatus, where callers can look up why a command was not
 * good. RequestSense and two of the hardware-status reads also update the file whose path
 * SetHardwareStatusFile builds.
 */
#include "qx_command_set.h"

#include "dravo_log.h"
#include "dravo_paths.h"
#include "dravo_process.h"
#include "qx_decode.h"
#include "qx_result_codes.h"
#include "qx_trace_scope.h"
#include "qx_wire.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Largest length that fits the three length bytes PutBe24 fills. One more, 0x1000000, would lose
// its top byte and go out as 0, so callers of PutBe24 with a free length check against this first.
constexpr uint32_t kMax24BitLength = 0xFFFFFF;

// Logs and hands back the code in one call, so an argument check can end with a single return
// before anything reaches the port.
uint32_t IllegalParam(const char* function) {
    WriteLog(LOG_ERROR, function, "QX_ERR_CTL_ILLEGAL_PARAM");
    return QX_ERR_CTL_ILLEGAL_PARAM;
}

// Window ids are 0x00/0x01 (front) and 0x80/0x81 (back).
bool IsWindowId(uint8_t window) { return (window & 0x7E) == 0; }

// Most significant byte first, as the CDB length fields expect: 0x012345 is stored as 01 23 45.
// Bits above the 24th are dropped without notice.
void PutBe24(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 16);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value);
}

// Adapter for the hook type, which returns void, while sleep returns the seconds left when a
// signal cuts it short; that remainder is discarded.
void SleepSeconds(unsigned seconds) { sleep(seconds); }

}  // namespace

// The port is borrowed: nothing here deletes it, so it must outlive this object. Both hooks start
// with working defaults and are therefore callable without SetStopQuicklyHooks.
QxCommandSet::QxCommandSet(QxUsbPort* port)
    : m_port(port), m_underScanManager(&CheckProcess), m_sleepSeconds(&SleepSeconds) {}

// Replaces both hooks together and stores the pointers unchecked, so pass two valid functions.
void QxCommandSet::SetStopQuicklyHooks(int (*underScanManager)(), void (*sleepSeconds)(unsigned)) {
    m_underScanManager = underScanManager;
    m_sleepSeconds = sleepSeconds;
}

// --- framing ---------------------------------------------------------------

uint32_t QxCommandSet::RawWriteCommand(const void* cdb, unsigned int length) {
    QxTraceScope trace("RawWriteCommand", LOG_DETAIL);
    uint8_t block[kQxCommandBlockSize];
    // A null pointer or a CDB that BuildCommandBlock refuses ends here, with nothing written to
    // the device.
    if (!cdb || !BuildCommandBlock(cdb, length, block)) return IllegalParam("RawWriteCommand");
    if (m_port->RawWriteData(block, sizeof block) != 0) {
        WriteLog(LOG_ERROR, "RawWriteCommand", "QX_ERR_CTL_COMMAND");
        return QX_ERR_CTL_COMMAND;
    }
    return QX_OK;
}

// Reads the block that closes an exchange and extracts the one status byte into `status`. QX_OK
// means only that a valid block arrived; whether the command succeeded is decided from the byte
// itself, in StoreAndTestStatus.
uint32_t QxCommandSet::RawReadStatus(void* status) {
    QxTraceScope trace("RawReadStatus", LOG_DETAIL);
    if (!status) return IllegalParam("RawReadStatus");
    uint8_t block[kQxStatusBlockSize] = {};
    uint32_t count = 0;
    // A failed transfer is logged as STATUS1 and an unacceptable block as STATUS2. The returned
    // code is the same for both, so only the log tells them apart.
    if (m_port->RawReadData(block, sizeof block, &count) != 0) {
        WriteLog(LOG_ERROR, "RawReadStatus", "QX_ERR_CTL_STATUS1");
        return QX_ERR_CTL_STATUS;
    }
    // The received count goes along with the block because the buffer was zeroed beforehand:
    // without the count, bytes that never arrived would look like real zeros.
    if (!ParseStatusBlock(block, count, static_cast<uint8_t*>(status))) {
        WriteLog(LOG_ERROR, "RawReadStatus", "QX_ERR_CTL_STATUS2");
        return QX_ERR_CTL_STATUS;
    }
    return QX_OK;
}

// --- one exchange -------------------------------------------------------------

bool QxCommandSet::AnsweredBusy(uint32_t error) const {
    // Both tests are needed. m_byScsiStatus keeps its old value when a transfer fails, so a
    // leftover BUSY from an earlier command must not make a transport error look like a busy
    // device.
    return error == QX_ERR_CTL_STATUS_NOT_GOOD && m_byScsiStatus == QX_STATUS_BUSY;
}

// A BUSY device did not run the command: it is sent again, whole. Once the
// wait is over the caller gets the BUSY status like any other.
uint32_t QxCommandSet::Exchange(const char* function, const uint8_t* cdb, std::size_t cdbLength,
                                int timeoutMs, const DataPhase& data, uint8_t* status, Busy busy) {
    // The deadline is fixed once, before the first try, so it bounds the whole series. It is only
    // checked between tries: a limit of 0 still sends the command once, and a try already running
    // may end after the deadline.
    const auto deadline = std::chrono::steady_clock::now() + m_busyWaitLimit;
    for (;;) {
        const uint32_t error = ExchangeOnce(function, cdb, cdbLength, timeoutMs, data, status);
        // Transport errors are returned at once and never retried; only a completed exchange whose
        // status byte is BUSY can loop. *status is read after the error test because ExchangeOnce
        // leaves it unset on failure.
        if (error != QX_OK || busy == Busy::kToCaller || *status != QX_STATUS_BUSY) return error;
        if (std::chrono::steady_clock::now() >= deadline) {
            WriteLog(LOG_ERROR, function, "the device stayed busy");
            // QX_OK here says that the exchange completed, not that the command ran. *status still
            // holds BUSY, which StoreAndTestStatus turns into QX_ERR_CTL_STATUS_NOT_GOOD.
            return QX_OK;
        }
        WriteLog(LOG_DEBUG, function, "device busy: the command is sent again");
        std::this_thread::sleep_for(m_busyPollInterval);
    }
}

// Carries out one command from command block to status block and stops at the first phase that
// fails, returning that phase's code. Failures inside RawWriteCommand, a refused CDB included, all
// come back as QX_ERR_CTL_COMMAND.
uint32_t QxCommandSet::ExchangeOnce(const char* function, const uint8_t* cdb, std::size_t cdbLength,
                                    int timeoutMs, const DataPhase& data, uint8_t* status) {
    // Held until this function returns, so that the phases of two commands cannot interleave on
    // the port. Exchange sleeps outside this scope, which leaves the port free for others between
    // BUSY tries.
    auto exchange = m_port->LockExchange();
    // Set under the lock, so another thread's exchange cannot change the time-out between this
    // line and the transfers it is meant for.
    if (timeoutMs != kQxKeepTimeout) m_port->SetUsbTimeOut(timeoutMs);
    if (RawWriteCommand(cdb, static_cast<unsigned>(cdbLength)) != QX_OK) {
        WriteLog(LOG_ERROR, function, "QX_ERR_CTL_COMMAND");
        return QX_ERR_CTL_COMMAND;
    }
    // A zero length skips the data phase in either direction, so an Inquiry of length 0 goes
    // straight from command to status.
    if (data.direction == Direction::kOut && data.length > 0 &&
        m_port->RawWriteData(data.out, data.length) != 0) {
        WriteLog(LOG_ERROR, function, "QX_ERR_CTL_DATA_OUT");
        return QX_ERR_CTL_DATA_OUT;
    }
    if (data.direction == Direction::kIn && data.length > 0) {
        uint32_t count = 0;
        // A short read counts as a failure even if the transfer itself succeeded. Callers rely on
        // this: after QX_OK the buffer holds exactly data.length bytes, which is why decoders and
        // GetImageData need no count.
        if (m_port->RawReadData(data.in, data.length, &count) != 0 || count != data.length) {
            WriteLog(LOG_ERROR, function, "QX_ERR_CTL_DATA_IN");
            return QX_ERR_CTL_DATA_IN;
        }
    }
    if (RawReadStatus(status) != QX_OK) {
        WriteLog(LOG_ERROR, function, "QX_ERR_CTL_STATUS");
        return QX_ERR_CTL_STATUS;
    }
    return QX_OK;
}

// Last step of each command that goes through Exchange. The status is stored before it is tested,
// so after QX_ERR_CTL_STATUS_NOT_GOOD the caller can read the exact byte in m_byScsiStatus.
// `notGoodLevel` changes only how loudly the failure is logged, not the result.
uint32_t QxCommandSet::StoreAndTestStatus(const char* function, uint8_t status, int notGoodLevel) {
    m_byScsiStatus = status;
    if (status != QX_STATUS_GOOD) {
        WriteLog(notGoodLevel, function, "QX_ERR_CTL_STATUS_NOT_GOOD");
        return QX_ERR_CTL_STATUS_NOT_GOOD;
    }
    return QX_OK;
}

// Shared path for the 10-byte commands without a data phase. They get the long time-out of 120
// seconds, and BUSY is waited out. The array reference in the signature makes the compiler reject
// a CDB of another size, so sizeof yields 10 rather than the size of a pointer.
uint32_t QxCommandSet::NoDataCommand(const char* function, const uint8_t (&cdb)[10]) {
    QxTraceScope trace(function);
    uint8_t status = 0;
    const uint32_t error = Exchange(function, cdb, sizeof cdb, kQxLongTimeoutMs, DataPhase{}, &status);
    if (error != QX_OK) return error;
    return StoreAndTestStatus(function, status, LOG_ERROR);
}

// --- commands -----------------------------------------------------------------

uint32_t QxCommandSet::TestUnitReady() {
    QxTraceScope trace("TestUnitReady");
    const uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    uint8_t status = 0;
    // BUSY is returned after a single try, since a caller polling for readiness wants that answer
    // itself. It arrives as QX_ERR_CTL_STATUS_NOT_GOOD with QX_STATUS_BUSY in m_byScsiStatus.
    const uint32_t error =
        Exchange("TestUnitReady", cdb, sizeof cdb, kQxShortTimeoutMs, DataPhase{}, &status, Busy::kToCaller);
    if (error != QX_OK) return error;
    return StoreAndTestStatus("TestUnitReady", status, LOG_ERROR);
}

// Fetches the sense data, decodes it for the caller and records it in the hardware-status file.
// The result of the file write is the return value, so an error can come from the file although
// the device answered well.
uint32_t QxCommandSet::RequestSense(QX_SENSE* sense) {
    QxTraceScope trace("RequestSense");
    if (!sense) return IllegalParam("RequestSense");
    const uint8_t cdb[6] = {0x03, 0, 0, 0, kQxSenseReplySize, 0};
    uint8_t reply[kQxSenseReplySize] = {};
    uint8_t status = 0;
    const uint32_t error = Exchange("RequestSense", cdb, sizeof cdb, kQxShortTimeoutMs,
                                    DataPhase{Direction::kIn, reply, nullptr, sizeof reply}, &status);
    if (error != QX_OK) return error;
    // Decoding comes before the status test, so `sense` is filled whenever the exchange completed,
    // even if the status was not good. The file is written only after a good status.
    DecodeSense(reply, sense);
    const uint32_t statusError = StoreAndTestStatus("RequestSense", status, LOG_ERROR);
    if (statusError != QX_OK) return statusError;
    return WriteHardWareInfo(nullptr, sense);
}

// `buffer` must have room for `length` bytes. The length is a single CDB byte, so one call fetches
// at most 255.
uint32_t QxCommandSet::Inquiry(uint8_t evpd, uint8_t page, uint8_t length, void* buffer) {
    QxTraceScope trace("Inquiry");
    if (!buffer) return IllegalParam("Inquiry");
    const uint8_t cdb[6] = {0x12, evpd, page, 0, length, 0};
    uint8_t status = 0;
    const uint32_t error =
        Exchange("Inquiry", cdb, sizeof cdb, kQxShortTimeoutMs,
                 DataPhase{Direction::kIn, static_cast<unsigned char*>(buffer), nullptr, length}, &status);
    if (error != QX_OK) return error;
    return StoreAndTestStatus("Inquiry", status, LOG_ERROR);
}

// Sends the same opcode as Inquiry with evpd and page at 0, which in SCSI asks for the standard
// inquiry data, then splits the reply into strings through DecodeHardwareInfo.
uint32_t QxCommandSet::GetHardwareInfo(QX_HARDWARE_INFO* info) {
    QxTraceScope trace("GetHardwareInfo");
    if (!info) return IllegalParam("GetHardwareInfo");
    const uint8_t cdb[6] = {0x12, 0, 0, 0, kQxHardwareInfoReplySize, 0};
    uint8_t reply[kQxHardwareInfoReplySize] = {};
    uint8_t status = 0;
    const uint32_t error = Exchange("GetHardwareInfo", cdb, sizeof cdb, kQxShortTimeoutMs,
                                    DataPhase{Direction::kIn, reply, nullptr, sizeof reply}, &status);
    if (error != QX_OK) return error;
    DecodeHardwareInfo(reply, info);
    return StoreAndTestStatus("GetHardwareInfo", status, LOG_ERROR);
}

namespace {
// Bytes each mode page carries after its code byte is counted in; 0 for a
// page the device does not take.
uint8_t ModePageLength(uint8_t code) {
    // These lengths also bound the copy in ModeSelect, whose buffer has room for 18 page bytes. A
    // longer page needs that buffer enlarged as well.
    switch (code) {
    case 0x29: case 0x2C: case 0x2D: case 0x2F: case 0x32: case 0x33:
    case 0x34: case 0x35: case 0x37: case 0x38: case 0x3A: case 0x3C:
        return 8;
    case 0x2B:
        return 18;
    case 0x39:
        return 10;
    default:
        return 0;
    }
}
}  // namespace

// `page` starts with the page code, and that code alone decides how many bytes are read from the
// pointer: 18 for 0x2B, 10 for 0x39, 8 for the other accepted codes. The caller must supply at
// least that many.
uint32_t QxCommandSet::ModeSelect(const char* page) {
    QxTraceScope trace("ModeSelect");
    if (!page) return IllegalParam("ModeSelect");
    const uint8_t pageLength = ModePageLength(static_cast<uint8_t>(page[0]));
    if (pageLength == 0) return QX_ERR_CTL_ILLEGAL_PARAM;
    // Four zero bytes of parameter header come before the page. For code 0x39 the list is 4 + 10 =
    // 14 bytes, and for 0x2B it fills all 22.
    uint8_t list[4 + 18] = {};
    std::memcpy(list + 4, page, pageLength);
    const uint8_t listLength = static_cast<uint8_t>(4 + pageLength);
    const uint8_t cdb[6] = {0x15, 0x10, 0, 0, listLength, 0};
    uint8_t status = 0;
    const uint32_t error = Exchange("ModeSelect", cdb, sizeof cdb, kQxShortTimeoutMs,
                                    DataPhase{Direction::kOut, nullptr, list, listLength}, &status);
    if (error != QX_OK) return error;
    return StoreAndTestStatus("ModeSelect", status, LOG_ERROR);
}

// Common read behind the three hardware-status getters, which differ in time-out, decoder and file
// update. The reply parameter is fixed at 12 bytes, so the callers' arrays compile only while
// kQxHardwareStatusReplySize is 12 too. The status is handed back untested, because each getter
// decodes first and then judges it.
uint32_t QxCommandSet::ReadHardwareStatusReply(const char* function, int timeoutMs, uint8_t (&reply)[12],
                                               uint8_t* status) {
    const uint8_t cdb[10] = {0xC2, 0, 0, 0, 0, 0, 0, 0, kQxHardwareStatusReplySize, 0};
    return Exchange(function, cdb, sizeof cdb, timeoutMs,
                    DataPhase{Direction::kIn, reply, nullptr, sizeof reply}, status);
}

// Full decode, followed by a file update that runs only on a good status. The null sense pointer
// tells WriteHardWareInfo that this call has only hardware status to offer.
uint32_t QxCommandSet::GetHardwareStatus(QX_HARDWARE_STATUS* hardwareStatus) {
    QxTraceScope trace("GetHardwareStatus");
    if (!hardwareStatus) return IllegalParam("GetHardwareStatus");
    uint8_t reply[kQxHardwareStatusReplySize] = {};
    uint8_t status = 0;
    const uint32_t error = ReadHardwareStatusReply("GetHardwareStatus", kQxShortTimeoutMs, reply, &status);
    if (error != QX_OK) return error;
    DecodeHardwareStatus(reply, hardwareStatus);
    const uint32_t statusError = StoreAndTestStatus("GetHardwareStatus", status, LOG_ERROR);
    if (statusError != QX_OK) return statusError;
    return WriteHardWareInfo(hardwareStatus, nullptr);
}

// Same request, decoding and file update as GetHardwareStatus, but each transfer may take up to
// 120 seconds instead of 15.
uint32_t QxCommandSet::GetHardwareStatusForProperError(QX_HARDWARE_STATUS* hardwareStatus) {
    QxTraceScope trace("GetHardwareStatusForProperError");
    if (!hardwareStatus) return IllegalParam("GetHardwareStatusForProperError");
    uint8_t reply[kQxHardwareStatusReplySize] = {};
    uint8_t status = 0;
    const uint32_t error =
        ReadHardwareStatusReply("GetHardwareStatusForProperError", kQxLongTimeoutMs, reply, &status);
    if (error != QX_OK) return error;
    DecodeHardwareStatus(reply, hardwareStatus);
    const uint32_t statusError = StoreAndTestStatus("GetHardwareStatusForProperError", status, LOG_ERROR);
    if (statusError != QX_OK) return statusError;
    return WriteHardWareInfo(hardwareStatus, nullptr);
}

// Refreshes only the first four raw bytes of the caller's record and does not touch the
// hardware-status file. The decoded flags keep whatever they held before the call.
uint32_t QxCommandSet::GetCurrentHardwareStatus(QX_HARDWARE_STATUS* hardwareStatus) {
    QxTraceScope trace("GetCurrentHardwareStatus");
    if (!hardwareStatus) return IllegalParam("GetCurrentHardwareStatus");
    uint8_t reply[kQxHardwareStatusReplySize] = {};
    uint8_t status = 0;
    const uint32_t error =
        ReadHardwareStatusReply("GetCurrentHardwareStatus", kQxShortTimeoutMs, reply, &status);
    if (error != QX_OK) return error;
    DecodeCurrentHardwareStatus(reply, hardwareStatus);
    return StoreAndTestStatus("GetCurrentHardwareStatus", status, LOG_ERROR);
}

// Opcode 0xF1 is shared by several operations, and byte 1 selects which one: 0x01 and 0x00 here,
// with other values in the lamp, cancel, scan-end and readiness commands.
uint32_t QxCommandSet::ScannerControl(bool on) {
    const uint8_t cdb[10] = {0xF1, static_cast<uint8_t>(on ? 0x01 : 0x00), 0, 0, 0, 0, 0, 0, 0, 0};
    return NoDataCommand("ScannerControl", cdb);
}

uint32_t QxCommandSet::LampControl(bool on) {
    const uint8_t cdb[10] = {0xF1, static_cast<uint8_t>(on ? 0x05 : 0x03), 0, 0, 0, 0, 0, 0, 0, 0};
    return NoDataCommand("LampControl", cdb);
}

uint32_t QxCommandSet::CancelReadImageData() {
    const uint8_t cdb[10] = {0xF1, 0x04, 0, 0, 0, 0, 0, 0, 0, 0};
    return NoDataCommand("CancelReadImageData", cdb);
}

// A BUSY answer is waited out by Exchange, so the call can block up to the busy limit plus the try
// in progress.
uint32_t QxCommandSet::WaitForScanEnd() {
    const uint8_t cdb[10] = {0xF1, 0x09, 0, 0, 0, 0, 0, 0, 0, 0};
    return NoDataCommand("WaitForScanEnd", cdb);
}

// Asks whether `length` bytes are ready for a window. The length travels in bytes 6 to 8, so
// 0x010000 becomes 01 00 00. BUSY goes back to the polling caller instead of being waited out
// here.
uint32_t QxCommandSet::CheckImageDataIsReady(uint8_t window, uint32_t length) {
    QxTraceScope trace("CheckImageDataIsReady");
    if (!IsWindowId(window) || length > kMax24BitLength) return IllegalParam("CheckImageDataIsReady");
    uint8_t cdb[10] = {0xF1, 0x10, window, 0, 0, 0, 0, 0, 0, 0};
    PutBe24(&cdb[6], length);
    uint8_t status = 0;
    const uint32_t error =
        Exchange("CheckImageDataIsReady", cdb, sizeof cdb, kQxLongTimeoutMs, DataPhase{}, &status, Busy::kToCaller);
    if (error != QX_OK) return error;
    // Polled while the device is still scanning: not-ready is routine.
    return StoreAndTestStatus("CheckImageDataIsReady", status, LOG_DEBUG);
}

uint32_t QxCommandSet::PaperControl(int action) {
    // Load becomes 1 and reverse 2; every other value, QX_PAPER_EJECT among them, becomes 0.
    const uint8_t code = action == QX_PAPER_LOAD ? 1 : action == QX_PAPER_REVERSE ? 2 : 0;
    const uint8_t cdb[10] = {0x31, code, 0, 0, 0, 0, 0, 0, 0, 0};
    return NoDataCommand("PaperControl", cdb);
}

// Reads exactly `length` image bytes into `buffer`, which must be that large. *received is set
// once the exchange completes and before the status is tested, so it can be nonzero next to an
// error return; check the return value first. When the transfer fails it is left as it was.
uint32_t QxCommandSet::GetImageData(uint8_t window, char* buffer, uint32_t length, uint32_t* received) {
    QxTraceScope trace("GetImageData");
    if (!buffer || !received || !IsWindowId(window) || length > kMax24BitLength) {
        return IllegalParam("GetImageData");
    }
    uint8_t cdb[10] = {0x28, 0, 0, 0, 0, window, 0, 0, 0, 0};
    PutBe24(&cdb[6], length);
    uint8_t status = 0;
    const uint32_t error = Exchange(
        "GetImageData", cdb, sizeof cdb, kQxLongTimeoutMs,
        DataPhase{Direction::kIn, reinterpret_cast<unsigned char*>(buffer), nullptr, length}, &status,
        Busy::kToCaller);
    if (error != QX_OK) return error;
    *received = length;
    return StoreAndTestStatus("GetImageData", status, LOG_ERROR);
}

uint32_t QxCommandSet::GetImageDataInfo(uint8_t window, QX_IMAGEDATA_INFO* info) {
    QxTraceScope trace("GetImageDataInfo");
    if (!info || !IsWindowId(window)) return IllegalParam("GetImageDataInfo");
    // Byte 2 selects what opcode 0x28 returns: 0 for image data, 0x80 for this record, 0x82 for
    // the colour detection result. Byte 5 names the window.
    const uint8_t cdb[10] = {0x28, 0, 0x80, 0, 0, window, 0, 0, kQxImageDataInfoReplySize, 0};
    uint8_t reply[kQxImageDataInfoReplySize] = {};
    uint8_t status = 0;
    const uint32_t error = Exchange("GetImageDataInfo", cdb, sizeof cdb, kQxLongTimeoutMs,
                                    DataPhase{Direction::kIn, reply, nullptr, sizeof reply}, &status);
    if (error != QX_OK) return error;
    DecodeImageDataInfo(reply, info);
    return StoreAndTestStatus("GetImageDataInfo", status, LOG_ERROR);
}

// Takes no window, because one reply describes both sides; DecodeAutoColorDetectInfo separates
// them.
uint32_t QxCommandSet::GetAutoColorDetectInfo(QX_AUTO_COLOR_DETECT_INFO* info) {
    QxTraceScope trace("GetAutoColorDetectInfo");
    if (!info) return IllegalParam("GetAutoColorDetectInfo");
    const uint8_t cdb[10] = {0x28, 0, 0x82, 0, 0, 0, 0, 0, kQxAutoColorReplySize, 0};
    uint8_t reply[kQxAutoColorReplySize] = {};
    uint8_t status = 0;
    const uint32_t error = Exchange("GetAutoColorDetectInfo", cdb, sizeof cdb, kQxLongTimeoutMs,
                                    DataPhase{Direction::kIn, reply, nullptr, sizeof reply}, &status);
    if (error != QX_OK) return error;
    DecodeAutoColorDetectInfo(reply, info);
    return StoreAndTestStatus("GetAutoColorDetectInfo", status, LOG_ERROR);
}

// The window ids travel as the data phase, one byte each, and `count` is both the CDB length in
// byte 4 and the number of bytes sent, so the two cannot disagree.
uint32_t QxCommandSet::SendWindowIds(const char* function, const uint8_t* ids, uint8_t count) {
    const uint8_t cdb[6] = {0x1B, 0, 0, 0, count, 0};
    uint8_t status = 0;
    const uint32_t error = Exchange(function, cdb, sizeof cdb, kQxLongTimeoutMs,
                                    DataPhase{Direction::kOut, nullptr, ids, count}, &status);
    if (error != QX_OK) return error;
    return StoreAndTestStatus(function, status, LOG_ERROR);
}

// `side` is a selector, not always a window id: 0x00 and 0x80 start that one window, while 0xFF
// starts both with the list 00 80. Other values are refused before anything is sent.
uint32_t QxCommandSet::Scan(uint8_t side) {
    QxTraceScope trace("Scan");
    static const uint8_t kFront[] = {0x00};
    static const uint8_t kBack[] = {0x80};
    static const uint8_t kBoth[] = {0x00, 0x80};
    switch (side) {
    case 0x00: return SendWindowIds("Scan", kFront, sizeof kFront);
    case 0x80: return SendWindowIds("Scan", kBack, sizeof kBack);
    case 0xFF: return SendWindowIds("Scan", kBoth, sizeof kBoth);
    default: return IllegalParam("Scan");
    }
}

// Each selected side contributes two windows here: 0x01 sends 00 01 and 0x81 sends 80 81. 0xFF
// sends 00 80 01 81, which keeps front before back within each pair. Unlike in Scan, 0x00 and 0x80
// are refused.
uint32_t QxCommandSet::AutoColorDetectScan(uint8_t side) {
    QxTraceScope trace("AutoColorDetectScan");
    static const uint8_t kFront[] = {0x00, 0x01};
    static const uint8_t kBack[] = {0x80, 0x81};
    static const uint8_t kBoth[] = {0x00, 0x80, 0x01, 0x81};
    switch (side) {
    case 0x01: return SendWindowIds("AutoColorDetectScan", kFront, sizeof kFront);
    case 0x81: return SendWindowIds("AutoColorDetectScan", kBack, sizeof kBack);
    case 0xFF: return SendWindowIds("AutoColorDetectScan", kBoth, sizeof kBoth);
    default: return IllegalParam("AutoColorDetectScan");
    }
}

// Sends a lookup or gamma table behind a 10-byte header. `table` must hold 256 bytes for 8 bits or
// 1024 for 10 bits; the size is taken from `bits` alone, so a shorter table would be read past its
// end.
uint32_t QxCommandSet::SendTable(const char* function, uint8_t type, uint8_t bits, const char* table) {
    QxTraceScope trace(function);
    if (!table || (bits != 8 && bits != 10)) return IllegalParam(function);
    constexpr uint32_t kHeaderSize = 10;
    const uint32_t tableSize = bits == 8 ? 256 : 1024;
    uint8_t data[kHeaderSize + 1024] = {};
    if (type == 0x83) data[2] = 0x10;
    // With the zero byte after it this reads big-endian as 0x0100 = 256 or 0x0400 = 1024, the same
    // number as tableSize.
    data[4] = bits == 8 ? 0x01 : 0x04;
    data[6] = 0x01;
    std::memcpy(data + kHeaderSize, table, tableSize);
    const uint32_t length = kHeaderSize + tableSize;
    uint8_t cdb[10] = {0x2A, 0, type, 0, 0, 0, 0, 0, 0, 0};
    // The length covers header and table: 266 bytes go out as 00 01 0A, and 1034 as 00 04 0A.
    PutBe24(&cdb[6], length);
    uint8_t status = 0;
    const uint32_t error = Exchange(function, cdb, sizeof cdb, kQxShortTimeoutMs,
                                    DataPhase{Direction::kOut, nullptr, data, length}, &status);
    if (error != QX_OK) return error;
    return StoreAndTestStatus(function, status, LOG_ERROR);
}

uint32_t QxCommandSet::SendLUT(uint8_t bits, const char* table) { return SendTable("SendLUT", 0x83, bits, table); }

uint32_t QxCommandSet::SendGamma(uint8_t bits, const char* table) {
    return SendTable("SendGamma", 0x03, bits, table);
}

uint32_t QxCommandSet::SendEndorserPattern(uint16_t qualifier, uint16_t length, const void* pattern) {
    QxTraceScope trace("SendEndorserPattern");
    if (!pattern) return IllegalParam("SendEndorserPattern");
    // A 16-bit length needs only bytes 7 and 8, so byte 6 stays 0: 300 is 0x012C and is sent as 01
    // 2C.
    const uint8_t cdb[10] = {0x2A, 0, 0x90, 0, 0, static_cast<uint8_t>(qualifier), 0,
                             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
    uint8_t status = 0;
    const uint32_t error = Exchange(
        "SendEndorserPattern", cdb, sizeof cdb, kQxShortTimeoutMs,
        DataPhase{Direction::kOut, nullptr, static_cast<const unsigned char*>(pattern), length}, &status);
    if (error != QX_OK) return error;
    return StoreAndTestStatus("SendEndorserPattern", status, LOG_ERROR);
}

// Only descriptors of 4 or 6 bytes are accepted, and the bytes go out exactly as given.
uint32_t QxCommandSet::SetEndorser(const void* descriptor, uint8_t length) {
    QxTraceScope trace("SetEndorser");
    if (!descriptor || (length != 4 && length != 6)) return IllegalParam("SetEndorser");
    const uint8_t cdb[10] = {0xC1, 0, 0, 0, 0, 0, 0, 0, length, 0};
    uint8_t status = 0;
    const uint32_t error = Exchange(
        "SetEndorser", cdb, sizeof cdb, kQxShortTimeoutMs,
        DataPhase{Direction::kOut, nullptr, static_cast<const unsigned char*>(descriptor), length}, &status);
    if (error != QX_OK) return error;
    return StoreAndTestStatus("SetEndorser", status, LOG_ERROR);
}

// --- raw option commands ---------------------------------------------------

uint32_t QxCommandSet::DoScanButtonSend(void* bytes, unsigned int length) {
    QxTraceScope trace("DoScanButtonSend", LOG_DETAIL);
    // The command block carries at most 12 CDB bytes; a longer command is
    // refused whole rather than cut.
    if (!bytes || length > kQxMaxCdbLength) return IllegalParam("DoScanButtonSend");
    // The lock covers only this write. The matching DoScanButtonRecieve takes it again, so a
    // caller using the pair must itself keep other commands from running in between.
    auto exchange = m_port->LockExchange();
    m_port->SetUsbTimeOut(kQxShortTimeoutMs);
    return RawWriteCommand(bytes, length);
}

// Second half of a raw command: reads exactly `length` bytes, or none when it is 0, and then the
// status block. A short read is an error.
uint32_t QxCommandSet::DoScanButtonRecieve(void* buffer, unsigned int length) {
    QxTraceScope trace("DoScanButtonRecieve", LOG_DETAIL);
    if (!buffer) return IllegalParam("DoScanButtonRecieve");
    auto exchange = m_port->LockExchange();
    m_port->SetUsbTimeOut(kQxShortTimeoutMs);
    if (length > 0) {
        uint32_t count = 0;
        if (m_port->RawReadData(static_cast<unsigned char*>(buffer), length, &count) != 0 || count != length) {
            WriteLog(LOG_ERROR, "DoScanButtonRecieve", "QX_ERR_CTL_STATUS1");
            return QX_ERR_CTL_STATUS;
        }
    }
    // Read so that the exchange is complete. The byte is neither returned nor stored, so
    // m_byScsiStatus still describes an earlier command.
    uint8_t status = 0;
    if (RawReadStatus(&status) != QX_OK) {
        WriteLog(LOG_ERROR, "DoScanButtonRecieve", "QX_ERR_CTL_STATUS2");
        return QX_ERR_CTL_STATUS;
    }
    return QX_OK;
}

// --- hardware-status file --------------------------------------------------

bool QxCommandSet::SetHardwareStatusFile(const char* deviceName) {
    return SetHardwareStatusFile(DRAVO_SHM_DIR, deviceName);
}

// The real user id is one of the inputs of the path. Call this before any command that writes the
// file, and check the result, since a refused name returns false.
bool QxCommandSet::SetHardwareStatusFile(const char* folder, const char* deviceName) {
    return BuildHardwareStatusPath(m_szHardwareStatusPath, folder, deviceName, getuid());
}

uint32_t QxCommandSet::WriteHardWareInfo(const QX_HARDWARE_STATUS* status, const QX_SENSE* sense) {
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes two arguments.
    return ::WriteHardWareInfo(m_szHardwareStatusPath, status, sense);
}

uint32_t QxCommandSet::ReadHardWareInfo(SCInfo* info) {
    QxTraceScope trace("ReadHardWareInfo");
    return ::ReadHardWareInfo(m_szHardwareStatusPath, info);
}
