/*
 * Asks an opened scanner over USB whether its button is pressed. CheckButtonStatus chooses the
 * way: second-backend models are read through their interrupt endpoint, the others get a command
 * block on the bulk-out endpoint and answer on bulk-in with a reply and then a status block.
 * Functions find the handle and endpoints by index in g_taActiveDevList, which must be filled
 * beforehand. The transfer helpers return 1 for success and 0 for failure, while the two button
 * checks return 1 for pressed, 0 for not pressed and -1 for failure.
 */
#include "button_query.h"

#include "device_discovery.h"
#include "dravo_usb_ids.h"
#include "qx_wire.h"

#include <libusb.h>

#include <algorithm>
#include <cstdint>

namespace {

// Models whose button query starts with a Test Unit Ready.
constexpr int kTestUnitReadyFirst[] = {
    DRAVO_USB_PID_QX_8734,
    DRAVO_USB_PID_QX_144M,
    DRAVO_USB_PID_QX_8796,
    DRAVO_USB_PID_QX_8794,
    DRAVO_USB_PID_QX_8706,
    DRAVO_USB_PID_QX_8714HT,
    DRAVO_USB_PID_QX_8494,
    DRAVO_USB_PID_QX_8134,
    DRAVO_USB_PID_QX_8124,
    DRAVO_USB_PID_QX_8844N,
    DRAVO_USB_PID_QX_8944GO,
    DRAVO_USB_PID_QX_244L,
    DRAVO_USB_PID_QX_8794RA,
    DRAVO_USB_PID_QX_8794OQ,
    DRAVO_USB_PID_QX_8714RA,
    DRAVO_USB_PID_QX_8714OQ,
    DRAVO_USB_PID_QX_8714J,
    DRAVO_USB_PID_QX_8734OQ,
    DRAVO_USB_PID_QX_8734J,
    DRAVO_USB_PID_QX_8134J,
    DRAVO_USB_PID_QX_834UI,
    DRAVO_USB_PID_QX_824UI,
    DRAVO_USB_PID_QX_834HT,
    DRAVO_USB_PID_QX_824HT,
    DRAVO_USB_PID_QX_8344,
    DRAVO_USB_PID_QX_8844,
    DRAVO_USB_PID_QX_8244,
    DRAVO_USB_PID_QX_8294,
    DRAVO_USB_PID_QX_8544,
    DRAVO_USB_PID_QX_2414,
    DRAVO_USB_PID_QX_2564,
    DRAVO_USB_PID_QX_2594,
    DRAVO_USB_PID_QX_2204,
    DRAVO_USB_PID_QX_2244,
    DRAVO_USB_PID_QX_2244F,
};

// Device types from this number up get the Test Unit Ready whatever their product id.
constexpr int kFirstTestUnitReadyDevType = 1002;
constexpr unsigned char kTestUnitReady[6] = {};
// Get Hardware Status with a transfer length of 12.
constexpr unsigned char kGetHardwareStatus[10] = {0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0};
// Must equal the transfer length in byte 8 of the command (0x0C), because RawReadData rejects a
// reply of any other size.
constexpr int kHardwareStatusLength = 12;
constexpr int kInterruptReportLength = 8;

// Checks the index before the table is touched, so callers need a single null test for a bad index
// and for a closed device.
libusb_device_handle* HandleOf(int index) {
    return index >= 0 && index < kMaxActiveDevices ? g_taActiveDevList[index].handle : nullptr;
}

bool NeedsTestUnitReady(const ACTIVE_DEVICE_INFO& entry) {
    return std::find(std::begin(kTestUnitReadyFirst), std::end(kTestUnitReadyFirst), entry.iProductId) !=
               std::end(kTestUnitReadyFirst) ||
           entry.iDevType >= kFirstTestUnitReadyDevType;
}

}  // namespace

int RawWriteData(const unsigned char* bytes, int length, int index) {
    libusb_device_handle* handle = HandleOf(index);
    if (!handle || !bytes) return 0;
    int sent = 0;
    // libusb takes a non-const buffer for both directions; an outgoing transfer only reads it,
    // hence the const_cast.
    const int result = libusb_bulk_transfer(handle, static_cast<unsigned char>(g_taActiveDevList[index].iBulkOut),
                                            const_cast<unsigned char*>(bytes), length, &sent, kBulkTimeoutMs);
    return result == LIBUSB_SUCCESS && sent == length ? 1 : 0;
}

int RawReadData(unsigned char* buffer, int length, int* received, int index) {
    libusb_device_handle* handle = HandleOf(index);
    if (!handle || !buffer) return 0;
    int got = 0;
    const int result = libusb_bulk_transfer(handle, static_cast<unsigned char>(g_taActiveDevList[index].iBulkIn),
                                            buffer, length, &got, kBulkTimeoutMs);
    // A short reply counts as a failure, and *received is then left as it was.
    if (result != LIBUSB_SUCCESS || got != length) return 0;
    if (received) *received = got;
    return 1;
}

int RawWriteCommand(const unsigned char* command, int length, int index) {
    // A negative length must be refused before the cast below, which would turn it into a huge
    // size.
    if (!command || length < 0) return 0;
    uint8_t block[kQxCommandBlockSize];
    if (!BuildCommandBlock(command, static_cast<std::size_t>(length), block)) return 0;
    // The whole fixed-size block is sent, whether the command has 6 bytes or 10.
    return RawWriteData(block, kQxCommandBlockSize, index);
}

// Returns 1 when a status block was read and parsed, whatever its value; judging the value is left
// to the caller.
int RawReadStatus(unsigned char* status, int index) {
    unsigned char block[kQxStatusBlockSize] = {};
    int received = 0;
    if (!RawReadData(block, kQxStatusBlockSize, &received, index)) return 0;
    uint8_t value = 0;
    if (!ParseStatusBlock(block, static_cast<std::size_t>(received), &value)) return 0;
    if (status) *status = value;
    return 1;
}

int TestUnitReady(int index) {
    unsigned char status = 0xFF;
    // Stops at the first failure, so no status is awaited for a command that was not sent.
    return RawWriteCommand(kTestUnitReady, sizeof kTestUnitReady, index) && RawReadStatus(&status, index) &&
                   status == QX_STATUS_GOOD
               ? 1
               : 0;
}

// Reads in the order the device sends: reply first, then status. Leaving the status unread would
// put it in front of the next command's reply.
int DoScanButtonRecieve(unsigned char* buffer, int length, int index) {
    if (!buffer) return 0;
    int received = 0;
    unsigned char status = 0;
    // The status after the reply is read but not judged.
    return RawReadData(buffer, length, &received, index) && RawReadStatus(&status, index) ? 1 : 0;
}

int RawReadInterruptData(unsigned char* buffer, int length, int* received, int index) {
    libusb_device_handle* handle = HandleOf(index);
    if (!handle || !buffer) return 0;
    int got = 0;
    const int result = libusb_interrupt_transfer(
        handle, static_cast<unsigned char>(g_taActiveDevList[index].iInterruptIn), buffer, length, &got,
        kInterruptTimeoutMs);
    // A timeout counts as success but leaves *received unwritten, so the caller must set it to 0
    // beforehand to recognize it.
    if (result == LIBUSB_ERROR_TIMEOUT) return 1;
    if (result != LIBUSB_SUCCESS || got != length) return 0;
    if (received) *received = got;
    return 1;
}

int GetScanButtonStatusOfNV77(int index) {
    unsigned char report[kInterruptReportLength] = {};
    int received = 0;
    if (!RawReadInterruptData(report, kInterruptReportLength, &received, index)) return -1;
    if (received == 0) return 0;  // timed out: no press reported
    // Both bytes must match: a report starting 0x0A 0x01 gives 1, while 0x0A 0x00 or 0x0B 0x01
    // gives 0.
    if (report[0] != 0x0A) return 0;
    return report[1] == 0x01 ? 1 : 0;
}

int CheckButtonStatus(int index) {
    // Also guards the table access on the next line against an index out of range.
    if (!HandleOf(index)) return -1;
    const ACTIVE_DEVICE_INFO& entry = g_taActiveDevList[index];
    if (DRAVO_USB_IS_SECOND_BACKEND_PID(entry.iProductId)) return GetScanButtonStatusOfNV77(index);
    // A device that is not ready gives -1, which PollDevices treats as a failed poll and
    // TakeDevices as a failed attempt.
    if (NeedsTestUnitReady(entry) && TestUnitReady(index) != 1) return -1;
    if (!RawWriteCommand(kGetHardwareStatus, sizeof kGetHardwareStatus, index)) return -1;
    unsigned char reply[kHardwareStatusLength] = {};
    if (!DoScanButtonRecieve(reply, kHardwareStatusLength, index)) return -1;
    // Bit 0 of byte 4 is the answer and the other bits are masked off: 0x81 gives 1, 0x80 gives 0.
    return reply[4] & 0x01;
}
