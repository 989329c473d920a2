#include "korb_exp_scanner_ctrl.h"

#include <cstring>

namespace wendlwatch {
namespace {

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

}  // namespace wendlwatch
