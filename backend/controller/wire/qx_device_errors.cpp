// From a failed command to the device condition behind it.
#include "qx_command_set.h"

#include "dravo_log.h"
#include "qx_result_codes.h"
#include "qx_sense_table.h"
#include "qx_trace_scope.h"
#include "qx_wire.h"

namespace {
constexpr unsigned kStopQuicklyPauseSeconds = 3;
}

// Turns the sense key, ASC and ASCQ of a fresh Request Sense into a table row, which supplies both
// the logged text and the returned code. If the request itself fails, that failure's code is
// returned instead.
uint32_t QxCommandSet::GetProperError() {
    QxTraceScope trace("GetProperError");
    QX_SENSE sense;
    const uint32_t error = RequestSense(&sense);
    if (error != QX_OK) {
        WriteLog(LOG_ERROR, "GetProperError", "RequestSense(&Sense)) != VDL_OK");
        return error;
    }
    const QxSenseRow& row = LookupSense(sense.ucSenseKey, sense.ucASC, sense.ucAscq);
    WriteLog(LOG_ERROR, "GetProperError", row.name);
    // Under the scan manager the device needs a moment after a stop.
    if (row.code == QX_ERR_CTL_STOP_QUICKLY && m_underScanManager && m_underScanManager()) {
        m_sleepSeconds(kStopQuicklyPauseSeconds);
    }
    return row.code;
}

// Refines only a not-good status: CHECK CONDITION is replaced by the sense lookup, RESERVATION
// CONFLICT by its own code, and other errors pass through.
uint32_t QxCommandSet::DoCheckReturnError(uint32_t error) {
    QxTraceScope trace("DoCheckReturnError");
    if (error == QX_OK) return QX_OK;
    uint32_t refined = error;
    // Sense is fetched before the hardware status is asked for, because a SCSI device may drop
    // pending sense data once another command arrives.
    if (error == QX_ERR_CTL_STATUS_NOT_GOOD && m_byScsiStatus == QX_STATUS_CHECK_CONDITION) {
        refined = GetProperError();
    } else if (error == QX_ERR_CTL_STATUS_NOT_GOOD && m_byScsiStatus == QX_STATUS_RESERVATION_CONFLICT) {
        refined = QX_ERR_CTL_RESERVATION_CONFLICT;
    }
    QX_HARDWARE_STATUS status;
    GetHardwareStatusForProperError(&status);  // only recorded; its result does not change the answer
    if ((m_commandDevType == kQxCoverAsPaperDevType || m_commandDevType == kQxCoverAsPaperAddedDevType) &&
        status.bR3Bit5 && error == QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER) {
        return QX_ERR_CTL_COVER_OPEN;
    }
    return refined;
}
