// Result codes to SANE status.
#include "qor_devctl.h"

#include "wire/qx_result_codes.h"
#include "qx_trace_scope.h"

#include <cerrno>

namespace {

struct CodeStatus {
    uint32_t code;
    SANE_Status status;
};

// Codes with a status other than SANE_STATUS_IO_ERROR.
constexpr CodeStatus kCodeStatus[] = {
    {QX_ERR_CTL_ILLEGAL_PARAM, SANE_STATUS_INVAL},
    {QX_ERR_CTL_NOT_SUPPORT, SANE_STATUS_UNSUPPORTED},
    {QX_ERR_CTL_NO_MEM, SANE_STATUS_NO_MEM},
    {QX_ERR_CTL_DEVICE_BUSY, SANE_STATUS_DEVICE_BUSY},
    {QX_ERR_CTL_ACCESS_DENIED, SANE_STATUS_ACCESS_DENIED},
    {QX_ERR_CTL_PAPER_JAM, SANE_STATUS_JAMMED},
    {QX_ERR_CTL_COVER_OPEN, SANE_STATUS_COVER_OPEN},
    {QX_ERR_CTL_NO_PAPER, SANE_STATUS_NO_DOCS},
    {QX_ERR_CTL_DOUBLE_FEED, SANE_STATUS_JAMMED},
    {QX_ERR_CTL_DATA_NOT_ENOUGH, SANE_STATUS_JAMMED},
    {QX_ERR_CTL_STOP_QUICKLY, SANE_STATUS_CANCELLED},
    {QX_ERR_CTL_PAUSE_BY_HOST, SANE_STATUS_CANCELLED},
    {QX_ERR_CTL_DUPLICATE_EXIST_OF_PAPER, SANE_STATUS_JAMMED},
    {QX_ERR_CTL_ALREADY_OCCUPIED, SANE_STATUS_DEVICE_BUSY},
};

constexpr uint32_t kLastSaneStatus = SANE_STATUS_ACCESS_DENIED;

// A failed transfer says only that the transfer failed; the operating
// system's errno may tell why (device taken, no permission).
bool CodeLeavesCauseToErrno(uint32_t code) {
    return code >= QX_ERR_CTL_COMMAND && code <= QX_ERR_CTL_DATA_IN;
}

}  // namespace

SANE_Status QorDevCtl::ConvertToSaneErr(uint32_t code) {
    const int osError = errno;  // before logging can change it
    QxTraceScope trace("ConvertToSaneErr");
    if (code <= kLastSaneStatus) return static_cast<SANE_Status>(code);
    for (const CodeStatus& row : kCodeStatus) {
        if (row.code == code) return row.status;
    }
    if (CodeLeavesCauseToErrno(code)) {
        if (osError == EBUSY) return SANE_STATUS_DEVICE_BUSY;
        if (osError == EPERM || osError == EACCES) return SANE_STATUS_ACCESS_DENIED;
    }
    return SANE_STATUS_IO_ERROR;
}
