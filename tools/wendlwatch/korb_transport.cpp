// Open, claim and close the current device, and the command wrapper on its
// bulk pipe.
#include "korb_scanner_ctrl.h"

#include <cerrno>
#include <cstring>

#include "qx_wire.h"

namespace wendlwatch {

// The handle is stored in the record only once the interface is claimed, so a non-null pHandle
// means open and claimed.
int CKorbScannerCtrl::DoDeviceOpen() {
    DeviceRecord* record = GetCurrentActiveDevice();
    if (!record->pDevice) return LIBUSB_ERROR_NO_DEVICE;
    // Cleared so that an EBUSY seen at the end comes from this open or claim and not from an
    // earlier call.
    errno = 0;
    libusb_device_handle* handle = nullptr;
    int result = libusb_open(record->pDevice, &handle);
    if (result == 0) {
        result = libusb_claim_interface(handle, record->iInterfaceNumber);
        if (result == 0) {
            record->pHandle = handle;
            return 0;
        }
        // libusb_close may change errno, and the test for kOpenBusy below still needs the claim's
        // value.
        const int claimErrno = errno;
        libusb_close(handle);
        errno = claimErrno;
    }
    return errno == EBUSY ? kOpenBusy : result;
}

// The interface is released while the handle is still open, and nulling pHandle makes a second
// close do nothing.
void CKorbScannerCtrl::CloseHandle(DeviceRecord* record) {
    if (!record->pHandle) return;
    libusb_release_interface(record->pHandle, record->iInterfaceNumber);
    libusb_close(record->pHandle);
    record->pHandle = nullptr;
}

void CKorbScannerCtrl::DoDeviceClose() { CloseHandle(GetCurrentActiveDevice()); }

bool CKorbScannerCtrl::IsDeviceOpen() const { return GetCurrentActiveDevice()->pHandle != nullptr; }

int CKorbScannerCtrl::BulkTransfer(unsigned char endpoint, unsigned char* data, int length, int* moved,
                                   unsigned timeout) {
    return libusb_bulk_transfer(GetCurrentActiveDevice()->pHandle, endpoint, data, length, moved, timeout);
}

int CKorbScannerCtrl::ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                      unsigned char* data, uint16_t length, unsigned timeout) {
    return libusb_control_transfer(GetCurrentActiveDevice()->pHandle, requestType, request, value, index, data,
                                   length, timeout);
}

int CKorbScannerCtrl::RawWriteCommand(const unsigned char* cdb, unsigned int length) {
    uint8_t block[kQxCommandBlockSize];
    if (!cdb || !BuildCommandBlock(cdb, length, block)) return 0;
    return RawWriteData(block, sizeof block);
}

// A short transfer counts as failure: 9 of 10 bytes moved gives 0 even when libusb reports
// success.
int CKorbScannerCtrl::RawWriteData(const unsigned char* buffer, unsigned int length) {
    const DeviceRecord* record = GetCurrentActiveDevice();
    if (!record->pHandle || (!buffer && length > 0)) return 0;
    int moved = 0;
    const int result = BulkTransfer(static_cast<unsigned char>(record->dwBulkOut), const_cast<unsigned char*>(buffer),
                                    static_cast<int>(length), &moved, m_dwTimeOut);
    return result == 0 && moved == static_cast<int>(length);
}

int CKorbScannerCtrl::RawReadData(unsigned char* buffer, unsigned int length, unsigned int* count) {
    const DeviceRecord* record = GetCurrentActiveDevice();
    if (!record->pHandle || (!buffer && length > 0)) return 0;
    int moved = 0;
    const int result = BulkTransfer(static_cast<unsigned char>(record->dwBulkIn), buffer, static_cast<int>(length),
                                    &moved, m_dwTimeOut);
    // Written before the result is judged, so the caller learns how many bytes came even when the
    // read fails.
    if (count) *count = static_cast<unsigned>(moved);
    return result == 0 && moved == static_cast<int>(length);
}

// A result of 1 says only that the block arrived and parsed; what it reports is in `status`, which
// may be null and keeps its old value on failure.
int CKorbScannerCtrl::RawReadStatus(unsigned char* status) {
    uint8_t block[kQxStatusBlockSize] = {};
    unsigned count = 0;
    if (!RawReadData(block, sizeof block, &count)) return 0;
    uint8_t value = 0;
    if (!ParseStatusBlock(block, count, &value)) return 0;
    if (status) *status = value;
    return 1;
}

// libusb_control_transfer gives the byte count or a negative error code, so one comparison catches
// both errors and short transfers.
int CKorbScannerCtrl::SendControlMsg(unsigned char* buffer, unsigned short length) {
    if (!GetCurrentActiveDevice()->pHandle) return 0;
    const int result = ControlTransfer(0x40, 4, 0, 0, buffer, length, m_dwTimeOut);
    return result == static_cast<int>(length);
}

// The first phase that fails ends the exchange. A result of true does not mean a good status: the
// caller must still look at `status`.
bool CKorbScannerCtrl::Exchange(const unsigned char* cdb, unsigned cdbLength, const DataPhase& phase,
                                unsigned statusTimeOut, uint8_t* status) {
    if (!RawWriteCommand(cdb, cdbLength)) return false;
    if (phase.direction == DataPhase::kOut && !RawWriteData(phase.data, phase.length)) return false;
    if (phase.direction == DataPhase::kIn) {
        unsigned count = 0;
        if (!RawReadData(phase.data, phase.length, &count)) return false;
    }
    // Set after the data phase, because RawReadStatus takes its limit from m_dwTimeOut; the
    // command and data still ran with the previous one.
    SetTimeOut(statusTimeOut);
    return RawReadStatus(status) == 1;
}

}  // namespace wendlwatch
