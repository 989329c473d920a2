/*
 * Builds the fixed 16-byte diagnostic frames and the reservation mode page, and leaves the sending
 * to the base's SendDiagnostic, ModeSelect and ReceiveDiagnosticResult.
 */
#include "korb_exp_scanner_ctrl.h"

#include <cstring>

namespace wendlwatch {
namespace {

// The array type takes exactly 16 characters plus the terminator, so a name padded wrongly does
// not compile.
int SendName(CKorbScannerCtrl& controller, const char (&name)[17]) {
    unsigned char frame[16];
    std::memcpy(frame, name, sizeof frame);
    return controller.SendDiagnostic(frame, sizeof frame);
}

}  // namespace

int CKorbExpScannerCtrl::PrepareDiagnostic() { return SendName(*this, "SETUP START     "); }

int CKorbExpScannerCtrl::CleanupDiagnostic() { return SendName(*this, "SETUP END       "); }

int CKorbExpScannerCtrl::DoDeviceReserving(bool reserve) {
    const unsigned char page[8] = {0x2C, 0x06, static_cast<unsigned char>(reserve ? 0x06 : 0x07), 0, 0, 0, 0, 0};
    return ModeSelect(page);
}

int CKorbExpScannerCtrl::GetFirmVersion(unsigned char* buffer, unsigned short length) {
    if (!buffer || length > kFirmVersionBufferSize) return 0;
    TestUnitReady();  // wakes the unit; its answer does not matter here
    if (!SendName(*this, "GET FIRMVERSION ")) return 0;
    // The reply lands here first, so a failed receive leaves the caller's buffer untouched.
    unsigned char work[kFirmVersionBufferSize] = {};
    if (!ReceiveDiagnosticResult(work, length)) return 0;
    std::memcpy(buffer, work, length);
    return 1;
}

}  // namespace wendlwatch
